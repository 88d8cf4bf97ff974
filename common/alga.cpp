#include "alga.hpp"

namespace Alga {

// The instances over the integer and the float kind.
template struct Alga<Number::Int>;
template struct Alga<Number::Float>;

}  // namespace Alga
