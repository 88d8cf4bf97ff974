#include "simplify.hpp"
