// The compiled evaluation of statistics, one tree at a time and over tree
// sets, against the plain evaluation: the bottom-up application with the
// expression evaluator at every node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "btree.hpp"
#include "shape_helpers.hpp"
#include "stat_helpers.hpp"
#include "treeAE.hpp"

namespace {

using Number::Float;
using Number::Int;
using S = TreeAE::Stat<Float>;
using SI = TreeAE::Stat<Int>;
using T = Algexp::Tvs<Float>;
using Algexp::Tag;
using Algexp::symm_kind;
using Btree::btree;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Equal bits, or both NaN (a NaN's sign and payload are not part of a value).
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same(int a, int b) { return a == b; }

// Every ordered shape of 1 to max_leaves leaves (Node(a, b) and Node(b, a)
// both), by leaf count.
std::vector<btree> all_shapes(int max_leaves) {
  std::vector<std::vector<btree>> by_size{{}, {Btree::Leaf}};
  for (int n = 2; n <= max_leaves; ++n) {
    std::vector<btree> v;
    for (int k = 1; k < n; ++k)
      for (btree l : by_size[static_cast<size_t>(k)])
        for (btree r : by_size[static_cast<size_t>(n - k)]) v.push_back(Btree::join(l, r));
    by_size.push_back(std::move(v));
  }
  std::vector<btree> all;
  for (int n = 1; n <= max_leaves; ++n) all.insert(all.end(), by_size[static_cast<size_t>(n)].begin(), by_size[static_cast<size_t>(n)].end());
  return all;
}

// A value, or the text of a failure.
template <class N>
struct Outcome {
  typename N::t value{};
  std::string failure;
  bool operator==(const Outcome& o) const { return failure == o.failure && (!failure.empty() || same(value, o.value)); }
};

template <class N>
std::ostream& operator<<(std::ostream& os, const Outcome<N>& o) {
  return o.failure.empty() ? os << o.value : os << o.failure;
}

template <class N, class F>
Outcome<N> outcome(F&& f) {
  Outcome<N> o;
  try {
    o.value = f();
  } catch (const Exn& e) {
    o.failure = e.to_string();
  }
  return o;
}

// The plain evaluation: the bottom-up application of the component
// evaluators, component 1 of the root.
template <class N>
Outcome<N> reference(const typename TreeAE::Stat<N>::stat& st, btree tr) {
  return outcome<N>([&] { return test_support::plain_eval<N>(st)(tr); });
}

// The values over a tree set, or the failure.
template <class N>
Outcome<N> bulk_of(const typename TreeAE::Stat<N>::stat& st, const TreeAE::Tree_set& ts,
                   std::vector<typename N::t>& out) {
  return outcome<N>([&] {
    TreeAE::Stat<N>::eval_all(st, ts, out);
    return typename N::t{};
  });
}

// Checks the tree function and the bulk evaluation of st against the plain
// evaluation on every tree: equal values; a failure on a tree fails the tree
// function there with the same text, and fails the bulk evaluation.
template <class N>
void check_stat(const typename TreeAE::Stat<N>::stat& st, const std::vector<btree>& trees, const TreeAE::Tree_set& ts,
                const std::string& label) {
  auto f = TreeAE::Stat<N>::eval(st);
  std::vector<Outcome<N>> expect;
  std::string first_failure;
  for (btree tr : trees) {
    expect.push_back(reference<N>(st, tr));
    if (first_failure.empty()) first_failure = expect.back().failure;
    Outcome<N> got = outcome<N>([&] { return f(tr); });
    ASSERT_EQ(got, expect.back()) << label << " on " << Btree::to_newick(tr);
  }
  std::vector<typename N::t> out;
  Outcome<N> b = bulk_of<N>(st, ts, out);
  ASSERT_EQ(b.failure, first_failure) << label;
  if (!first_failure.empty()) return;
  ASSERT_EQ(out.size(), trees.size());
  for (size_t i = 0; i < trees.size(); ++i)
    ASSERT_TRUE(same(out[i], expect[i].value)) << label << " on " << Btree::to_newick(trees[i]) << ": " << out[i]
                                               << " vs " << expect[i].value;
}

// Random expressions over every constructor.
template <class N>
struct Gen {
  using t = typename N::t;
  using E = Algexp::Tvs<N>;
  using e_t = Algexp::algexp<N>;
  std::mt19937 rng;
  std::vector<t> constants;

  Gen(unsigned seed, std::vector<t> cs) : rng(seed), constants(std::move(cs)) {}

  int below(int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); }
  t constant() { return constants[static_cast<size_t>(below(static_cast<int>(constants.size())))]; }

  e_t expr(int n, int depth) {
    if (depth == 0 || below(5) == 0) return below(3) == 0 ? E::const_(constant()) : E::var(below(2) == 1, 1 + below(n));
    int k = below(16);
    if (k <= 6) {
      e_t l = expr(n, depth - 1);
      return E::bin(static_cast<Tag>(k), std::move(l), expr(n, depth - 1));
    }
    if (k <= 11) return E::un(static_cast<Tag>(k), expr(n, depth - 1));
    if (k == 12) return E::const_(constant());
    if (k == 13) return E::var(below(2) == 1, 1 + below(n));
    // symmetrisers, also nested ones
    return E::symm(static_cast<symm_kind>(below(4)), expr(n, depth - 1));
  }

  typename TreeAE::Stat<N>::stat stat(int n, int depth) {
    std::vector<t> s;
    std::vector<e_t> ae;
    for (int i = 0; i < n; ++i) {
      s.push_back(constant());
      ae.push_back(expr(n, depth));
    }
    return TreeAE::Stat<N>::create(std::move(s), std::move(ae));
  }
};

// ---- Agreement with the plain evaluation ----

TEST(TreeAECompiled, CaseTable) {
  // Hand-picked statistics: both sides of a symmetriser, constants only,
  // components that component 1 never reads, NaN and infinities.
  const char* cases[] = {
      "0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]",
      "0;1|x[1]+y[1]+_>(x[2]-y[2]);x[2]+y[2]",
      "1;1|_+(x[1]/y[2])*0.5+>(x[1],y[1])/3;x[2]+y[2]",
      "1|x[1]*2-y[1]",
      "1|y[1]-x[1]*2",
      "1|_+(x[1]-y[1]*2)",
      "1|_*(x[1]-y[1]*2)",
      "1|_=(x[1]-y[1])",
      "1|_+(_>(x[1]-y[1])-y[1])",
      "2|3+4*5-l(2)",
      "2|x[1]+(3+4*5-l(2))",
      "1;5|x[1]+y[1];x[2]*y[2]",
      "1;5;7|x[3]+y[1];l(x[2]-y[2]);x[1]-x[3]",
      "1|x[1]/y[1]-y[1]/x[1]+p(x[1],0.5)",
      "1|e(x[1]+y[1])",
      "1|v(x[1]-y[1])",
      "1|l(x[1]-y[1]-1)",
      "1|=(x[1],y[1])+a(x[1]-y[1]*3)",
      "1|(x[1]+y[1])*(x[1]-y[1])/(x[1]*y[1]+1)",
      "1|x[1]+(y[1]+(x[1]+(y[1]*(x[1]-(y[1]/(x[1]+1))))))",
      "1|((((x[1]+y[1])*x[1])-y[1])/x[1])+y[1]",
      "1|>(x[1]*y[1],_+(x[1]))-=(_>(x[1]),2)",
      "1|x[1]",
      "1|4",
  };
  std::vector<btree> trees = all_shapes(8);
  TreeAE::Tree_set ts(trees);
  for (const char* c : cases) check_stat<Float>(S::of_string(c), trees, ts, c);
  // Non-finite leaf values and constants.
  check_stat<Float>(S::create({nan}, {T::sum(T::var(false, 1), T::var(true, 1))}), trees, ts, "nan leaf");
  check_stat<Float>(S::create({inf, -inf}, {T::sum(T::var(false, 1), T::var(true, 2)), T::var(false, 2)}), trees, ts,
                    "inf - inf");
  check_stat<Float>(S::create({1.0}, {T::max(T::var(false, 1), T::const_(inf))}), trees, ts, "max with inf");
  check_stat<Float>(S::create({-0.0}, {T::max(T::var(false, 1), T::var(true, 1))}), trees, ts, "max of zeros");
  check_stat<Float>(S::create({1e300}, {T::prod(T::var(false, 1), T::var(true, 1))}), trees, ts, "overflow");
}

TEST(TreeAECompiled, RandomFloatStatistics) {
  Gen<Float> g(20240917u, {0.0, -0.0, 1.0, 2.0, 0.5, -1.5, 3.0, 1e308, inf, -inf, nan});
  std::vector<btree> trees = all_shapes(9);
  TreeAE::Tree_set ts(trees);
  for (int k = 0; k < 300; ++k) {
    S::stat st = g.stat(1 + g.below(4), 1 + g.below(6));
    check_stat<Float>(st, trees, ts, S::to_string_safe(st));
  }
}

// The integer kind fails on a division by zero: in a component that
// component 1 never reads too, and only on trees where a division by zero
// actually happens.
TEST(TreeAECompiled, RandomIntStatisticsWithFailures) {
  Gen<Int> g(77u, {0, 1, 2, -1, 3});
  std::vector<btree> trees = all_shapes(6);
  TreeAE::Tree_set ts(trees);
  int failing = 0;
  for (int k = 0; k < 200; ++k) {
    SI::stat st = g.stat(1 + g.below(3), 1 + g.below(4));
    bool fails = false;
    for (btree tr : trees) fails = fails || !reference<Int>(st, tr).failure.empty();
    failing += fails;
    check_stat<Int>(st, trees, ts, SI::to_string_safe(st));
  }
  EXPECT_GT(failing, 10);
  const char* cases[] = {"1;1|x[1]+y[1];x[2]/(y[2]-x[2])", "1;1|x[1]+y[1];x[2]/(y[2]+x[2])", "1|x[1]+1/0",
                         "1;2|x[1]+y[1];x[1]/(x[1]-2)"};
  for (const char* c : cases) check_stat<Int>(SI::of_string(c), trees, ts, c);
}

// Statistics that create refuses are still evaluated as the bottom-up
// application does, failures included.
TEST(TreeAECompiled, StatisticsCreateRefuses) {
  std::vector<btree> trees = all_shapes(5);
  TreeAE::Tree_set ts(trees);
  const S::stat cases[] = {
      S::stat{{1.0}, {T::var(false, 2)}},
      S::stat{{1.0}, {T::var(true, 0)}},
      S::stat{{1.0, 2.0}, {T::sum(T::var(false, 1), T::var(true, 2))}},
      S::stat{{}, {T::const_(1.0)}},
      S::stat{{3.0}, {}},
  };
  for (const S::stat& st : cases) check_stat<Float>(st, trees, ts, S::to_string_safe(st));
}

// Only a well-formed float statistic with components can never fail.
TEST(TreeAECompiled, CannotFail) {
  struct Case {
    const char* label;
    bool got, want;
  };
  const Case cases[] = {
      {"float", S::compile(S::of_string("1|x[1]/y[1]"))->cannot_fail(), true},
      {"float, NaN everywhere", S::compile(S::of_string("1|l(0-1)"))->cannot_fail(), true},
      {"no components", S::compile(S::create({}, {}))->cannot_fail(), false},
      {"index out of range", S::compile(S::stat{{1.0}, {T::var(true, 2)}})->cannot_fail(), false},
      {"lengths differ", S::compile(S::stat{{1.0, 2.0}, {T::var(true, 1)}})->cannot_fail(), false},
      {"integer kind", SI::compile(SI::of_string("1|x[1]+y[1]"))->cannot_fail(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// ---- Statistics without components ----

TEST(TreeAECompiled, NoComponents) {
  S::stat st = S::create({}, {});
  std::vector<double> out{1.0};
  S::eval_all(st, TreeAE::Tree_set(), out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(bulk_of<Float>(st, TreeAE::Tree_set({Btree::Leaf}), out).failure, "Failure(\"hd\")");
  EXPECT_EQ(bulk_of<Float>(st, TreeAE::Tree_set({Btree::comb(4)}), out).failure, "Failure(\"hd\")");
}

// ---- Tree sets ----

TEST(TreeAETreeSet, Layout) {
  const btree b4 = Btree::balanced(4), c5 = Btree::comb(5);
  const std::vector<btree> trees{c5, Btree::Leaf, b4, c5, Btree::join(b4, c5), b4};
  TreeAE::Tree_set ts(trees);
  ASSERT_EQ(ts.size(), trees.size());
  EXPECT_EQ(ts.trees(), trees);
  const auto& sh = ts.shapes();
  // The leaf, (x,x), comb 3, balanced 4, comb 4, comb 5, the join: each once.
  EXPECT_EQ(sh.size(), 7u);
  EXPECT_EQ(sh[0], Btree::Leaf);
  std::vector<btree> sorted = sh;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(sh[ts.root_pos()[i]], trees[i]);
  EXPECT_EQ(ts.root_pos()[0], ts.root_pos()[3]);
  for (size_t p = 1; p < sh.size(); ++p) {
    EXPECT_EQ(sh[ts.left_pos()[p]], Btree::left(sh[p]));
    EXPECT_EQ(sh[ts.right_pos()[p]], Btree::right(sh[p]));
    EXPECT_LT(ts.left_pos()[p], p);
    EXPECT_LT(ts.right_pos()[p], p);
  }
  // Heights 0 to 5 in order: comb 3 and balanced 4 both have height 2.
  const std::vector<uint32_t> levels{0, 1, 2, 4, 5, 6, 7};
  EXPECT_EQ(ts.level_start(), levels);
  for (size_t h = 0; h + 1 < levels.size(); ++h)
    for (uint32_t p = levels[h]; p < levels[h + 1]; ++p) EXPECT_EQ(Btree::depth(sh[p]), static_cast<int>(h));
  TreeAE::Tree_set none{std::vector<btree>{}};
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(none.shapes().empty());
}

// Trees in any order, repeated, and leaves alone.
TEST(TreeAETreeSet, OrderAndRepeats) {
  std::vector<btree> trees = all_shapes(9);
  std::mt19937 rng(5);
  std::shuffle(trees.begin(), trees.end(), rng);
  std::vector<btree> twice = trees;
  twice.insert(twice.end(), trees.begin(), trees.begin() + static_cast<std::ptrdiff_t>(trees.size() / 2));
  twice.push_back(Btree::Leaf);
  TreeAE::Tree_set ts(twice);
  for (const char* c : {"0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]", "2|_>(x[1]-y[1]*2)+1"})
    check_stat<Float>(S::of_string(c), twice, ts, c);
}

// ---- Deep trees ----

using test_support::right_comb;

TEST(TreeAECompiled, MillionLeafCaterpillars) {
  const int n = 1000000;
  const std::vector<btree> trees{Btree::comb(n), Btree::Leaf, right_comb(n), Btree::comb(n - 1)};
  TreeAE::Tree_set ts(trees);
  // The two caterpillars share the two-leaf shape.
  EXPECT_EQ(ts.shapes().size(), 2u * n - 2);
  struct Case {
    const char* stat;
    std::vector<double> values;
  };
  const double m = n;
  const Case cases[] = {
      {"1|x[1]+y[1]", {m, 1, m, m - 1}},
      {"0|>(x[1],y[1])+1", {m - 1, 0, m - 1, m - 2}},
      // the sum of the leaf depths
      {"0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]",
       {(m - 1) + m * (m - 1) / 2, 0, (m - 1) + m * (m - 1) / 2, (m - 2) + (m - 1) * (m - 2) / 2}},
  };
  for (const Case& c : cases) {
    S::stat st = S::of_string(c.stat);
    std::vector<double> out;
    S::eval_all(st, ts, out);
    EXPECT_EQ(out, c.values) << c.stat;
    auto f = S::eval(st);
    for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(f(trees[i]), c.values[i]) << c.stat << " tree " << i;
  }
}

// Symmetrisers nested in symmetrisers: each inner one is computed once, so
// the program grows with the expression, not with 2 to the nesting depth,
// and the values stay those of the plain evaluation.
TEST(TreeAECompiled, NestedSymmetrisers) {
  std::vector<btree> trees = all_shapes(7);
  TreeAE::Tree_set ts(trees);
  auto nest = [](const std::string& inner, const char* symm, int depth) {
    std::string e;
    for (int i = 0; i < depth; ++i) e += std::string(symm) + "(";
    return e + inner + std::string(static_cast<size_t>(depth), ')');
  };
  const std::string cases[] = {
      "1|" + nest("x[1]-y[1]*2", "_+", 10),
      "1|" + nest("x[1]/(y[1]+1)", "_*", 6) + "+" + nest("x[1]", "_>", 5),
      "1;2|_+(x[1]*_>(x[2]-y[1])+_=(_+(y[2])-x[1]));_>(_+(x[1])-_*(y[2]))+_>(x[2]-y[1])",
      "1|_+(_+(x[1])+_+(x[1]))",
  };
  for (const std::string& c : cases) check_stat<Float>(S::of_string(c), trees, ts, c);
  check_stat<Int>(SI::of_string("1;1|_+(x[1]/_+(y[2]-x[2]));_+(x[2]-1)"), all_shapes(6),
                  TreeAE::Tree_set(all_shapes(6)), "int");
  // 100,000 levels: the height of the tree (leaf value 0).
  const std::string deep = "0|" + nest("x[1]+1", "_>", 100000);
  TreeAE::Compiled<Float> c({0.0}, {T::of_string(deep.substr(2))});
  EXPECT_LE(c.program_size(), 3u * 100000 + 10);
  const std::vector<btree> shapes{Btree::comb(30), Btree::balanced(64), Btree::Leaf};
  for (btree tr : shapes) EXPECT_EQ(c(tr), Btree::depth(tr)) << Btree::to_newick(tr);
}

// Tall trees whose subtrees are of every height: a spine thousands deep with
// bushy subtrees hanging on both sides.
TEST(TreeAECompiled, TallTreesWithBushySubtrees) {
  std::vector<btree> trees;
  btree t = Btree::balanced(70);
  for (int i = 0; i < 3000; ++i) {
    t = i % 3 == 0 ? Btree::join(Btree::balanced(1 + i % 90), t) : Btree::join(t, Btree::comb(1 + i % 60));
    if (i % 500 == 0 || i > 2990) trees.push_back(t);
  }
  TreeAE::Tree_set ts(trees);
  for (const char* c : {"0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]", "1;2|_+(x[1]/y[2])*0.5+>(x[1],y[1])/3;x[2]+y[2]",
                        "0.5|l(a(x[1]-y[1])+1)+_>(x[1])"})
    check_stat<Float>(S::of_string(c), trees, ts, c);
}

// Tree functions of different statistics used in turn, and again.
TEST(TreeAECompiled, InterleavedTreeFunctions) {
  std::vector<btree> trees = all_shapes(8);
  std::vector<S::stat> stats;
  for (const char* c : {"1|x[1]*2+y[1]+3", "1|x[1]-y[1]*0.5-7", "2;1|x[2]+y[1]*4;x[1]+1"}) stats.push_back(S::of_string(c));
  std::vector<S::tree_fun> fs;
  for (const S::stat& st : stats) fs.push_back(S::eval(st));
  for (int round = 0; round < 2; ++round)
    for (btree tr : trees)
      for (size_t k = 0; k < stats.size(); ++k)
        ASSERT_EQ(outcome<Float>([&] { return fs[k](tr); }), reference<Float>(stats[k], tr));
}

// ---- Statistics read from population files ----

// Each statistic of the file is compiled once, when the file is read: its
// tree function is the compiled one, which scorers can also run over a
// whole tree set.
TEST(TreeAECompiled, FunctionsOfAFileAreCompiledOnce) {
  std::istringstream ch("1|x[1]+y[1]\n0|>(x[1],y[1])+1\n");
  auto fl = S::fun_list_of_channel(ch);
  ASSERT_EQ(fl.size(), 2u);
  for (const auto& [token, f] : fl) EXPECT_NE(f.target<TreeAE::Compiled_fun<Number::Float>>(), nullptr) << token;
  EXPECT_EQ(fl[0].second(Btree::comb(7)), 7.0);
  EXPECT_EQ(fl[1].second(Btree::comb(7)), 6.0);
}

}  // namespace
