/*
 * Instantiates Alga for both number kinds and defines their two instances.
 */
#include "alga.hpp"

namespace Alga {

template struct Alga<Number::Int>;
template struct Alga<Number::Float>;

const Alga<Number::Int> int_instance;
const Alga<Number::Float> float_instance;

}  // namespace Alga
