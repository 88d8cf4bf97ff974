// The tree-file reader: any text is a list of named trees or one of the
// reader's failures, read alike from a channel and from a file; the reader
// that drops the names gives the same shapes and the same failure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "btree.hpp"
#include "failure.hpp"
#include "fuzz_io.hpp"

namespace {

// The failure's fatal-line text, or "" when f succeeds.
template <class F>
std::string outcome(F&& f) {
  try {
    f();
    return "";
  } catch (const Exn& e) {
    return e.to_string();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(Fuzz_io::text(data, size));

  {
    std::istringstream ch(text);
    (void)Btree::tree_str_list_of_newick_channel(ch);
  }

  std::vector<Btree::named_tree> named;
  std::vector<Btree::btree> shapes, file_shapes;
  std::string named_fail = outcome([&] {
    std::istringstream ch(text);
    named = Btree::tree_list_of_newick_channel(ch);
  });
  std::string shapes_fail = outcome([&] {
    std::istringstream ch(text);
    shapes = Btree::tree_shapes_of_newick_channel(ch);
  });
  const std::string file = Fuzz_io::write("trees", text);
  std::string file_fail = outcome([&] { file_shapes = Btree::tree_shapes_of_newick_file(file); });

  if (named_fail != shapes_fail || shapes_fail != file_fail) std::abort();
  if (named.size() != shapes.size() || shapes != file_shapes) std::abort();
  for (size_t i = 0; i < named.size(); ++i) {
    if (named[i].second != shapes[i]) std::abort();
    (void)Btree::to_newick(shapes[i]);
  }
  return 0;
}
