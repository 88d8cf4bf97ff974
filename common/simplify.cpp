#include "simplify.hpp"

namespace Simplify {

// The module's own instances over the native integer and the float kind.
template struct Simp<Number::Int>;
template struct Simp<Number::Float>;

}  // namespace Simplify
