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
  // What a read gives: both printed forms of the matrix, or the failure.
  auto outcome = [](auto&& read) -> std::string {
    try {
      M::t m = read();
      std::ostringstream out;
      M::write(out, m);
      M::write_tabbed(out, m);
      return out.str();
    } catch (const Exn& e) {
      return "!" + e.to_string();
    }
  };
  const std::string from_channel = outcome([&] {
    std::istringstream ch(text);
    return M::of_channel(ch);
  });
  const std::string from_file = outcome([&] { return M::of_file(Fuzz_io::write("matrix", text)); });
  if (from_channel != from_file) std::abort();
  return 0;
}
