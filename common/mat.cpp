#include "mat.hpp"
