#include "alga.hpp"
