// The statistic reader over population files: every line is skipped, read as
// a statistic, or ends the reading with one of the reader's failures, alike
// from a channel and from a file. Every statistic read prints (which reads the
// printed text back), its printed text reads again, and it evaluates on a few
// shapes, as does its simplified copy; simplifying completely reaches the
// expression that single steps reach.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "btree.hpp"
#include "failure.hpp"
#include "fuzz_io.hpp"
#include "number.hpp"
#include "simplify.hpp"
#include "treeAE.hpp"

namespace {

using Stat = TreeAE::Stat<Number::Float>;
using Simp = Simplify::Simp<Number::Float>;

const std::vector<Btree::btree>& shapes() {
  static const std::vector<Btree::btree> s = {Btree::Leaf, Btree::join(Btree::Leaf, Btree::Leaf),
                                              Btree::comb(5), Btree::balanced(8)};
  return s;
}

// The same tree, constants bit for bit (any NaN matching any NaN).
bool same(const Algexp::Node<Number::Float>* a, const Algexp::Node<Number::Float>* b) {
  if (a->tag != b->tag) return false;
  switch (a->tag) {
    case Algexp::Tag::Const:
      return (a->value != a->value && b->value != b->value) || std::memcmp(&a->value, &b->value, sizeof a->value) == 0;
    case Algexp::Tag::Var: return a->side == b->side && a->index == b->index;
    case Algexp::Tag::Symm: return a->kind == b->kind && same(a->a.get(), b->a.get());
    default:
      if (Algexp::is_binary(a->tag) && !same(a->b.get(), b->b.get())) return false;
      return same(a->a.get(), b->a.get());
  }
}

// Each expression simplified completely is the fixed point that single steps
// from the root reach; the simplified statistic evaluates like any other.
void check_simplified(const Stat::stat& st) {
  std::vector<Simp::e_t> done;
  for (const auto& e : Stat::get_ae(st)) {
    Simp::e_t once = Simp::completely(e);
    Simp::e_t stepped = e;
    for (auto step = Simp::simplify(stepped); step.first; step = Simp::simplify(stepped))
      stepped = std::move(step.second);
    if (!same(once.get(), stepped.get())) __builtin_trap();
    done.push_back(std::move(once));
  }
  try {
    Stat::tree_fun f = Stat::eval(Stat::create(Stat::get_s(st), std::move(done)));
    for (Btree::btree t : shapes()) (void)f(t);
  } catch (const Exn&) {
  }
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
    check_simplified(st);
    try {
      Stat::tree_fun f = Stat::eval(st);
      for (Btree::btree t : shapes()) (void)f(t);
    } catch (const Exn&) {
    }
  }
  return 0;
}
