// The expression reader, for real and integer expressions: any text is an
// expression or one of the reader's failures, and an expression that was read
// prints (which reads the printed text back).
#include <cstddef>
#include <cstdint>
#include <string>

#include "algexp.hpp"
#include "failure.hpp"
#include "fuzz_io.hpp"
#include "number.hpp"

namespace {

template <class N>
void read_and_print(const std::string& text) {
  using E = Algexp::Tvs<N>;
  try {
    auto e = E::of_string(text);
    (void)E::to_string_safe(e);
    (void)E::to_string_unsafe(e);
    (void)E::to_string(e);
    (void)E::extremes_of_var_indices(e);
  } catch (const Exn&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(Fuzz_io::text(data, size));
  read_and_print<Number::Float>(text);
  read_and_print<Number::Int>(text);
  return 0;
}
