// Tree shapes: rooted, ordered, strictly bifurcating, unlabelled.
//
// Every shape is interned in one process-wide, append-only table of inner
// nodes, so a shape is an index: equal shapes are equal indices, the leaf is
// index 0, and both children of a node always have smaller indices than the
// node. Shapes are never freed (the table only grows), so they are shared
// freely and compared in constant time, and nothing walks a shape to destroy
// it. Code over shapes is iterative: a caterpillar from a data file nests as
// deep as it has leaves.
//
// The module also holds the Newick reader and writers, the reader of tree
// files (files of named Newick trees), the enumeration of all shapes with n
// leaves in their fixed order, and the bottom-up application of functions
// over a shape.
#pragma once
#include <cstdint>
#include <functional>
#include <fstream>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure.hpp"

namespace Btree {

using btree = uint32_t;
inline constexpr btree Leaf = 0;

// Node(l, r).
btree join(btree l, btree r);
inline bool is_leaf(btree t) { return t == Leaf; }

namespace detail {
// One property of every interned shape, indexed by shape: a contiguous array
// that only grows. Its storage is address space reserved up front and touched
// as it fills, so growing never copies it (it moves only when a reservation
// runs out). Pointers from data() last until the next join.
template <class T>
class Column {
 public:
  constexpr Column(T* first) : p_(first), n_(1), cap_(1) {}
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;
  const T* data() const { return p_; }
  size_t size() const { return n_; }
  const T& operator[](size_t i) const { return p_[i]; }

  // For the table itself.
  T* p_;
  size_t n_, cap_;
};
// Index 0 (the leaf) holds 0, 0, 1 and 0.
extern Column<btree> lefts, rights;
extern Column<int> leaf_counts, depths;
}  // namespace detail
inline btree left(btree t) { return detail::lefts[t]; }
inline btree right(btree t) { return detail::rights[t]; }
// The number of distinct shapes interned so far, the leaf included; every
// shape is below it.
inline size_t table_size() { return detail::lefts.size(); }

// ---- Builders and measures ----

// The caterpillar with n leaves: every node's right subtree is a leaf.
// Invalid_argument "Btree.comb" when n < 1.
btree comb(int n);
// The balanced shape with n leaves; the larger half goes left.
// Invalid_argument "Btree.balanced" when n < 1.
btree balanced(int n);
// The integer parts of ceil(x) and floor(x).
int round_up(double x);
int round_down(double x);

// Number of leaves; height (0 for a leaf). Constant time.
inline int n_leaves(btree t) { return detail::leaf_counts[t]; }
inline int depth(btree t) { return detail::depths[t]; }

// ---- Newick writers ----

// Every leaf written "x", then ";": "((x,x),x);".
std::string to_newick(btree t);
// s with k zeros in front (s itself when k <= 0).
std::string add_zeroes(const std::string& s, int k);
// The decimal text of n, zero-padded on the left to w characters; Failure
// "String already too wide in int_to_string_of_width" when it is longer.
std::string int_to_string_of_width(int n, int w);
// Leaves numbered 1..n from left to right, all with as many digits as n:
// "((x01,x02),...,x12);".
std::string to_newick_numbered(btree t);
// to_newick t and a line end on standard output (not flushed).
void print_newick(btree t);

// ---- Bottom-up application ----

namespace detail {
// Working stacks of app_rec, one set per value-vector type, reused from call
// to call so that a warm evaluation allocates only its result.
template <class V>
struct App_rec_work {
  std::vector<uint64_t> frames;  // shape << 1 | (children done)
  std::vector<int32_t> vals;     // -1: the leaf vector; k >= 0: pool[k]
  std::vector<V> pool;           // node vectors, used as a stack
  bool busy = false;
};
template <class V>
App_rec_work<V>& app_rec_work() {
  static App_rec_work<V> w;
  return w;
}
}  // namespace detail

// The vector of the root of t, computed bottom-up: a leaf has the vector
// `leaf`; a node Node(l, r) has [f1(vl, vr), ..., fk(vl, vr)] for the
// functions fs = [f1, ..., fk] in order, vl and vr the vectors of l and r.
// The right subtree is computed before the left one, so when several calls
// would fail, the first failure in that order surfaces unchanged. No check
// relates the number of functions to the length of `leaf`.
//
// V is a vector type (std::vector<T>); each f is callable as
// f(const V&, const V&) and returns a T. Iterative, whatever the depth of t.
template <class Fs, class V>
V app_rec(const Fs& fs, const V& leaf, btree t) {
  if (is_leaf(t)) return leaf;
  auto& shared = detail::app_rec_work<V>();
  // A function of fs may itself evaluate with the same vector type: it then
  // gets stacks of its own.
  detail::App_rec_work<V> local;
  auto& w = shared.busy ? local : shared;
  struct Release {
    detail::App_rec_work<V>& w;
    ~Release() { w.busy = false; }
  } release{w};
  w.busy = true;
  w.frames.clear();
  w.vals.clear();
  size_t top = 0;  // pool entries in use, all referenced from vals
  w.frames.push_back(static_cast<uint64_t>(t) << 1);
  while (!w.frames.empty()) {
    uint64_t fr = w.frames.back();
    w.frames.pop_back();
    btree n = static_cast<btree>(fr >> 1);
    if (is_leaf(n)) {
      w.vals.push_back(-1);
    } else if (!(fr & 1)) {
      w.frames.push_back(fr | 1);
      w.frames.push_back(static_cast<uint64_t>(left(n)) << 1);
      w.frames.push_back(static_cast<uint64_t>(right(n)) << 1);  // taken first
    } else {
      int32_t li = w.vals.back();
      w.vals.pop_back();
      int32_t ri = w.vals.back();
      w.vals.pop_back();
      if (w.pool.size() <= top) w.pool.resize(top + 1);
      V& out = w.pool[top];
      out.clear();
      const V& lv = li < 0 ? leaf : w.pool[li];
      const V& rv = ri < 0 ? leaf : w.pool[ri];
      for (const auto& f : fs) out.push_back(f(lv, rv));
      size_t freed = (li >= 0) + (ri >= 0);
      size_t slot = top - freed;
      if (freed) std::swap(w.pool[slot], w.pool[top]);
      w.vals.push_back(static_cast<int32_t>(slot));
      top = slot + 1;
    }
  }
  return std::move(w.pool[0]);
}

// The distinct shapes reachable from the roots (the roots, their subtrees,
// the leaf), each once, in increasing index order: children before parents.
std::vector<btree> distinct_subshapes(const std::vector<btree>& roots);

// ---- Newick reader ----

// The shape of one Newick text. Labels, branch lengths, blanks and line
// breaks are dropped and empty leaves filled; only bifurcating trees are
// accepted. Failures (Failure):
//   "Btree.of_newick: your tree appears to contain strange characters: "
//   "Btree.of_newick: your tree appears to be badly formed. Please check parens: "
//   (both followed by the normalised text),
//   "Btree.of_newick: subroutine only accepts bifurcating trees. The offending tree is: "
//   (followed by the text as given).
btree of_newick(std::string_view text);
// The text reduced to the characters x ( ) , ; and ' (leaves become x).
std::string normalise_newick(std::string_view text);

// ---- Tree files ----

// (name, text): the text of one tree without whitespace and without its ";";
// the name from a preceding ">" line, or the text followed by ";".
using named_tree_text = std::pair<std::string, std::string>;
using named_tree = std::pair<std::string, btree>;

// The trees of a tree file in file order; reads the channel to its end and
// flushes standard output. Never fails on content; a failed read is Sys_error
// with the system's reason.
std::vector<named_tree_text> tree_str_list_of_newick_channel(std::istream& ch);
// The same, every text turned into a shape by of_newick (the first bad text
// in file order ends the reading with its failure).
std::vector<named_tree> tree_list_of_newick_channel(std::istream& ch);

// Opens the file for reading (Sys_error "name: reason" when it cannot be
// opened or read), applies f to the channel and returns its result.
template <class F>
auto file_fun_of_ch_fun(F f, const std::string& name);
std::vector<named_tree_text> tree_str_list_of_newick_file(const std::string& name);
std::vector<named_tree> tree_list_of_newick_file(const std::string& name);
// The shapes of tree_list_of_newick_channel / _file without their names, which
// are never built: the same trees and the same failures.
std::vector<btree> tree_shapes_of_newick_channel(std::istream& ch);
std::vector<btree> tree_shapes_of_newick_file(const std::string& name);

// ---- All shapes of n leaves ----

// Builds the shapes of every size k = 2..n in their fixed order and calls
// f(k, shapes of size k) for each k in increasing order. Invalid_argument
// "Btree.iter_over_all_up_to" when n < 0.
void iter_over_all_up_to(int n, const std::function<void(int, const std::vector<btree>&)>& f);
// Every shape with n leaves once, in the fixed order; [Leaf] for n < 2.
// Invalid_argument "Btree.generate_all" when n < 0.
std::vector<btree> generate_all(int n);
// "#all trees of size n:", one to_newick line per shape, an empty line.
void print_all_trees(std::ostream& ch, int n);
// The same into a created or truncated file.
void all_trees_to_file(int n, const std::string& name);

// ---- Template definitions ----

namespace detail {
// The file opened for reading; Sys_error "name: reason" when it cannot be.
void open_in(std::ifstream& ch, const std::string& name);
}  // namespace detail

template <class F>
auto file_fun_of_ch_fun(F f, const std::string& name) {
  std::ifstream ch;
  detail::open_in(ch, name);
  try {
    return f(static_cast<std::istream&>(ch));
  } catch (const Sys_error& e) {
    Failures::name_channel_error(ch, name, e);
    throw;
  }
}

}  // namespace Btree
