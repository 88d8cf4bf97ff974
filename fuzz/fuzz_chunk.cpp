// The chunk file reader: the input cut at NUL bytes is a chunk file and the
// tree files t1, t2, ... (up to t6) beside it, which the chunk file's lines
// may name; reading it gives its pairs of tree lists or one of the readers'
// failures (a named file that does not exist is one).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "failure.hpp"
#include "fuzz_io.hpp"
#include "score.hpp"

namespace {

constexpr size_t max_tree_files = 6;

// Relative names in the chunk file resolve in the private directory.
void enter_scratch_dir() {
  static const bool entered = [] {
    if (::chdir(Fuzz_io::scratch_dir().c_str()) != 0) {
      std::perror("chdir");
      std::abort();
    }
    return true;
  }();
  (void)entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enter_scratch_dir();
  const std::vector<std::string_view> parts = Fuzz_io::parts(Fuzz_io::text(data, size), max_tree_files + 1);
  for (size_t i = 1; i <= max_tree_files; ++i) {
    const std::string name = "t" + std::to_string(i);
    if (i < parts.size())
      Fuzz_io::write(name, parts[i]);
    else
      Fuzz_io::remove(name);
  }
  Fuzz_io::write("chunk", parts[0]);
  try {
    (void)Score::chunk_pairs_of_file("chunk");
  } catch (const Exn&) {
  }
  return 0;
}
