// The statistic reader over population files: every line is skipped, read as
// a statistic, or ends the reading with one of the reader's failures, alike
// from a channel and from a file. Every statistic read prints (which reads the
// printed text back), its printed text reads again, and it evaluates on a few
// shapes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "btree.hpp"
#include "failure.hpp"
#include "fuzz_io.hpp"
#include "number.hpp"
#include "treeAE.hpp"

namespace {

using Stat = TreeAE::Stat<Number::Float>;

const std::vector<Btree::btree>& shapes() {
  static const std::vector<Btree::btree> s = {Btree::Leaf, Btree::join(Btree::Leaf, Btree::Leaf),
                                              Btree::comb(5), Btree::balanced(8)};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(Fuzz_io::text(data, size));
  std::vector<std::pair<std::string, Stat::stat>> stats;
  try {
    std::istringstream ch(text);
    stats = Stat::stat_list_of_channel(ch);
  } catch (const Exn&) {
  }
  try {
    (void)Stat::stat_list_of_file(Fuzz_io::write("pop", text));
  } catch (const Exn&) {
  }
  for (const auto& [token, st] : stats) {
    try {
      (void)Stat::to_string_safe(st);
      (void)Stat::of_string(Stat::to_string(st));
    } catch (const Exn&) {
    }
    try {
      Stat::tree_fun f = Stat::eval(st);
      for (Btree::btree t : shapes()) (void)f(t);
    } catch (const Exn&) {
    }
  }
  return 0;
}
