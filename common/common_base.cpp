#include "common_base.hpp"
