#include "resolution.hpp"
