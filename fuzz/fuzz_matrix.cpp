// The matrix text reader for the dense float matrices: any text is a matrix
// or one of the reader's failures, alike from a channel and from a file, and
// a matrix read prints.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "failure.hpp"
#include "fuzz_io.hpp"
#include "mat.hpp"

namespace {

using M = Mat::MatC;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(Fuzz_io::text(data, size));
  std::string from_channel, from_file;
  try {
    std::istringstream ch(text);
    M::t m = M::of_channel(ch);
    std::ostringstream out;
    M::write(out, m);
    M::write_tabbed(out, m);
    from_channel = out.str();
  } catch (const Exn& e) {
    from_channel = "!" + e.to_string();
  }
  try {
    M::t m = M::of_file(Fuzz_io::write("matrix", text));
    std::ostringstream out;
    M::write(out, m);
    M::write_tabbed(out, m);
    from_file = out.str();
  } catch (const Exn& e) {
    from_file = "!" + e.to_string();
  }
  if (from_channel != from_file) std::abort();
  return 0;
}
