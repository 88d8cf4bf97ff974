#include "algexp.hpp"
