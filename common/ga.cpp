/*
 * Clamps negative doubles to zero, keeping NaN as is.
 */
#include "ga.hpp"

namespace Ga {

double zero_cutoff(double x) { return x < 0.0 ? 0.0 : x; }

}  // namespace Ga
