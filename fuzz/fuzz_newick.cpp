// The Newick reader: any text is a shape or one of the reader's failures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "btree.hpp"
#include "failure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    Btree::btree t = Btree::of_newick(text);
    (void)Btree::n_leaves(t);
  } catch (const Exn&) {
  }
  return 0;
}
