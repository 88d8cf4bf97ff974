// The readers of lists files and of singles and lists pairs: the input cut at
// its first NUL byte is a singles file (a tree file) and a lists file (groups
// of Newick lines); each reading gives its trees or one of the readers'
// failures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure.hpp"
#include "fuzz_io.hpp"
#include "score.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = Fuzz_io::parts(Fuzz_io::text(data, size), 2);
  const std::string lists = Fuzz_io::write("data.l", parts.back());
  try {
    (void)Score::tree_list_list_of_file(lists);
  } catch (const Exn&) {
  }
  if (parts.size() == 2) {
    const std::string singles = Fuzz_io::write("data.s", parts[0]);
    try {
      (void)Score::get_singles_lists(singles, lists);
    } catch (const Exn&) {
    }
  }
  return 0;
}
