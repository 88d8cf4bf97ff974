/*
 * Checks the float instance of the Alga operations by scripting every random draw they make, so
 * that each expected result follows from a list of draws. The helpers I, B, F and pick turn
 * integer, boolean and float choices into Draw entries. Replay matches each draw to the next entry
 * by kind and, for integers and floats, by bound, so the order of each row's draws also fixes the
 * order of calls. The tests cover samplers, expression building, symmetrisation, folds, edits,
 * mutation and crossover, then individuals. Expressions are compared structurally through
 * E::equal, and statistics through S::equal.
 */
#include "alga.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure_text.hpp"
#include "ga.hpp"
#include "scripted_random.hpp"
#include "stat_helpers.hpp"
#include "temp_files.hpp"

namespace {

using A = Alga::Alga<Number::Float>;
using E = A::E;
using S = A::S;
using e_t = A::e_t;
using stat = A::stat;

// ---- Scripted draws: an integer below a bound, a boolean, a float below 1 ----

using test_support::Draw;
using test_support::scripted;
// The bound is stored with the draw, so I(4,3) matches only a call int_below(4), and Replay fails
// on any other bound.
Draw I(int bound, int v) { return Draw{'i', static_cast<double>(v), static_cast<double>(bound)}; }
// A boolean keeps the NaN default bound, which Replay treats as matching any boolean draw.
Draw B(bool v) { return Draw{'b', v ? 1.0 : 0.0}; }
// Every sampler asks for a float below 1.0, so r must lie in [0,1) to choose a case.
Draw F(double r) { return Draw{'f', r, 1.0}; }

// ---- The samplers' case lists, as the operators document them ----

struct Cases {
  // Cases in the order the sampler lays out their intervals; weights need not sum to 1, because
  // pick divides by their total.
  std::vector<int> cases;
  std::vector<double> weights;
};
const Cases BUILD{{0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}};
const Cases TERM{{0, 1}, {1, 1}};
const Cases BIN{{0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}};
// Stored out of numeric order: with six equal slices, 0.4 falls in the third slice and gives case
// 5, and 0.6 falls in the fourth and gives 2.
const Cases UN{{0, 1, 5, 2, 3, 4}, {1, 1, 1, 1, 1, 1}};
const Cases SYMM{{0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}};
// Cases 2 and 3 have weight zero, so the total is 3 and only 0, 1 and 4 get slices: [0,1/3),
// [1/3,2/3) and [2/3,1).
const Cases INSERT{{0, 1, 2, 3, 4}, {1, 1, 0, 0, 1}};
const Cases MUT_AE{{0, 1, 2}, {1, 1, 1}};
const Cases MUT_STAT{{0, 1}, {1, 1}};

// The float draw, in the middle of its interval, that makes a sampler give c.
Draw pick(const Cases& cs, int c) {
  // The sum of the weights normalises each slice, so for INSERT each nonzero slice is 1/3 wide.
  double total = 0.0;
  for (double w : cs.weights) total += w;
  double lo = 0.0;
  for (size_t i = 0; i < cs.cases.size(); ++i) {
    // For INSERT and c=4, lo is still 2/3 after the two empty slices, hi reaches 1, and the draw
    // returned is 5/6.
    const double hi = lo + cs.weights[i] / total;
    if (cs.cases[i] == c) return F((lo + hi) / 2);
    lo = hi;
  }
  // A case that is not in the list is a mistake in the test itself, so it throws rather than
  // returning a draw.
  throw std::logic_error("no such case");
}

e_t ex(const std::string& text) { return E::of_string(text); }

::testing::AssertionResult same(const e_t& got, const e_t& want) {
  if (E::equal(got, want)) return ::testing::AssertionSuccess();
  // On failure both expressions are printed through to_string_safe, so the message shows where
  // they differ.
  return ::testing::AssertionFailure() << "got " << E::to_string_safe(got) << ", want " << E::to_string_safe(want);
}
::testing::AssertionResult same(const e_t& got, const std::string& want) { return same(got, ex(want)); }

stat mk(std::vector<double> s, const std::vector<std::string>& ae) {
  return test_support::stat_of_texts(std::move(s), ae);
}

::testing::AssertionResult same_stat(const stat& got, const stat& want) {
  if (S::equal(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << S::to_string_safe(got) << ", want " << S::to_string_safe(want);
}

template <class F>
std::string failure_text(F&& f) {
  // f is passed on as an lvalue; the result is "no failure" when the call returns without raising.
  return test_support::fatal_text(f, "no failure");
}

// ---- Samplers ----

TEST(AlgaSamplers, FloatDrawsGiveTheCasesInStoredOrder) {
  struct Row {
    const char* name;
    const Base::Sampler<int>* samp;
    double r;
    int want;
  };
  // Two rows show that a draw exactly on a slice boundary still gives the earlier case: 0.2 for
  // build and 0.5 for term.
  const Row rows[] = {
      {"build", &A::samp_build, 0.0, 0},        {"build", &A::samp_build, 0.2, 0},
      {"build", &A::samp_build, 0.3, 1},        {"build", &A::samp_build, 0.99, 4},
      {"term", &A::samp_term, 0.5, 0},          {"term", &A::samp_term, 0.51, 1},
      {"bin_op", &A::samp_bin_op, 0.9, 5},      {"bin_op", &A::samp_bin_op, 0.6, 3},
      {"un_op", &A::samp_un_op, 0.1, 0},        {"un_op", &A::samp_un_op, 0.2, 1},
      {"un_op", &A::samp_un_op, 0.4, 5},        {"un_op", &A::samp_un_op, 0.6, 2},
      {"un_op", &A::samp_un_op, 0.7, 3},        {"un_op", &A::samp_un_op, 0.9, 4},
      {"symm", &A::samp_symm, 0.4, 2},          {"symm", &A::samp_symm, 0.99, 5},
      {"insert", &A::samp_insert, 0.3, 0},      {"insert", &A::samp_insert, 0.4, 1},
      {"insert", &A::samp_insert, 0.66, 1},     {"insert", &A::samp_insert, 0.67, 4},     {"mut_ae", &A::samp_mut_ae, 0.5, 1},
      {"mut_ae", &A::samp_mut_ae, 0.7, 2},      {"mut_stat", &A::samp_mut_stat, 0.5, 0},
      {"mut_stat", &A::samp_mut_stat, 0.6, 1},
  };
  for (const Row& row : rows) {
    // Each row scripts only its single float draw, and scripted also checks that the draw was
    // used.
    int got = scripted({F(row.r)}, [&] { return row.samp->draw(); });
    EXPECT_EQ(got, row.want) << row.name << " at " << row.r;
  }
}

TEST(AlgaSamplers, InsertionNeverDrawsALeafCase) {
  // A thousand evenly spaced draws cover every slice, and none of them can yield the zero-weight
  // cases 2 or 3.
  for (int i = 0; i < 1000; ++i) {
    const double r = i / 1000.0;
    int got = scripted({F(r)}, [] { return A::samp_insert.draw(); });
    EXPECT_TRUE(got == 0 || got == 1 || got == 4) << r;
  }
}

TEST(AlgaRandom, RandomConstantIsOneIntegerDrawBelowFour) {
  // The constant is the integer drawn below 4, turned straight into the value.
  for (int v = 0; v < 4; ++v) EXPECT_EQ(scripted({I(4, v)}, [] { return A::samp_term_const(); }), v);
}

TEST(AlgaRandom, RwNatMovesTheTruncatedValueByOne) {
  struct Row {
    double c;
    bool up;
    double want;
  };
  // A truncated value of 0 goes to 1 whatever the boolean says; otherwise true adds one and false
  // subtracts one, so 2.7 goes to 3 or 1.
  const Row rows[] = {{0, true, 1},   {0, false, 1},   {3, true, 4},     {3, false, 2},    {-2, true, -1},
                      {-2, false, -1}, {2.7, true, 3}, {2.7, false, 1}, {-0.5, false, 1}, {1, false, 0}};
  for (const Row& r : rows)
    EXPECT_EQ(scripted({B(r.up)}, [&] { return A::rw_nat(r.c); }), r.want) << r.c << " " << r.up;
}

TEST(AlgaRandom, BinaryOperatorIsDrawnOverTheGivenOperands) {
  const char* want[] = {"x[1]+y[2]", "x[1]-y[2]", "x[1]*y[2]", "x[1]/y[2]", ">(x[1],y[2])", "=(x[1],y[2])"};
  // One float draw picks the operator, and the two comparisons print in prefix form over the
  // operands.
  for (int c = 0; c < 6; ++c)
    EXPECT_TRUE(same(scripted({pick(BIN, c)}, [] { return A::bs(ex("x[1]"), ex("y[2]")); }), want[c])) << c;
}

TEST(AlgaRandom, UnaryWrapperFollowsItsStoredOrder) {
  struct Row {
    std::vector<Draw> draws;
    const char* want;
  };
  // The power case, found at 0.4 in UN's order, draws one more integer below 4 for its exponent;
  // every other unary case uses a single float.
  const Row rows[] = {
      {{F(0.1)}, "-(x[1]+1)"},         {{F(0.2)}, "a(x[1]+1)"},       {{F(0.4), I(4, 3)}, "p(x[1]+1,3)"},
      {{F(0.4), I(4, 0)}, "p(x[1]+1,0)"}, {{F(0.6)}, "v(x[1]+1)"},     {{F(0.7)}, "e(x[1]+1)"},
      {{F(0.9)}, "l(x[1]+1)"},
  };
  for (const Row& r : rows)
    EXPECT_TRUE(same(scripted(r.draws, [] { return A::us(ex("x[1]+1")); }), r.want)) << r.want;
}

TEST(AlgaRandom, SymmetriserForms) {
  // Cases 1 and 3 pair the argument with its mirror, with x and y sides exchanged (x[1]-2*y[2]
  // becomes y[1]-2*x[2]), as a difference or as a quotient; cases 0 and 2 give the same form.
  const char* want[] = {"_+(x[1]-2*y[2])",
                        "_>(x[1]-2*y[2]-(y[1]-2*x[2]))",
                        "_+(x[1]-2*y[2])",
                        "_>((x[1]-2*y[2])/(y[1]-2*x[2]))",
                        "_>(x[1]-2*y[2])",
                        "_=(x[1]-2*y[2])"};
  for (int c = 0; c < 6; ++c) {
    e_t got = scripted({pick(SYMM, c)}, [] { return A::ss(ex("x[1]-2*y[2]")); });
    EXPECT_TRUE(same(got, want[c])) << c;
    EXPECT_TRUE(E::is_symm(got));
  }
}

TEST(AlgaRandom, MakeUnitListCallsLastElementFirst) {
  int calls = 0;
  // The generator is called n times and its first result ends up last, which gives {3,2,1}.
  auto l = A::make_unit_list([&] { return ++calls; }, 3);
  EXPECT_EQ(l, (std::vector<int>{3, 2, 1}));
  // A length of zero returns an empty list without calling the generator, which keeps the call
  // count at 3.
  EXPECT_TRUE(A::make_unit_list([&] { return ++calls; }, 0).empty());
  EXPECT_EQ(calls, 3);
}

// ---- Random expressions and statistics ----

TEST(AlgaBuild, DrawsInOrder) {
  struct Row {
    int n, d;
    std::vector<Draw> draws;
    const char* want;
  };
  // BUILD cases are 0 binary, 1 unary, 2 constant, 3 variable, 4 symmetriser. At depth 0 or below
  // only TERM is drawn: a variable takes an index below n and then a side, where true means y, so
  // I(3,2),B(true) gives y[3].
  const Row rows[] = {
      // leaves at depth 0 or below
      {3, 0, {pick(TERM, 0), I(3, 2), B(true)}, "y[3]"},
      {3, -2, {pick(TERM, 0), I(3, 0), B(false)}, "x[1]"},
      {3, 0, {pick(TERM, 1), I(4, 2)}, "2"},
      // a binary node: right operand, left operand, then the operator
      {2, 1, {pick(BUILD, 0), pick(TERM, 0), I(2, 1), B(false), pick(TERM, 1), I(4, 3), pick(BIN, 1)}, "3-x[2]"},
      // a unary node: operand first
      {2, 1, {pick(BUILD, 1), pick(TERM, 0), I(2, 0), B(true), F(0.4), I(4, 2)}, "p(y[1],2)"},
      {2, 5, {pick(BUILD, 2), I(4, 1)}, "1"},
      {2, 5, {pick(BUILD, 3), I(2, 1), B(true)}, "y[2]"},
      {2, 1, {pick(BUILD, 4), pick(TERM, 1), I(4, 0), pick(SYMM, 3)}, "_>(0/0)"},
      // nested: the right subtree is built entirely before the left one
      {1,
       2,
       {pick(BUILD, 0), pick(BUILD, 2), I(4, 1), pick(BUILD, 1), pick(TERM, 0), I(1, 0), B(false), pick(UN, 0),
        pick(BIN, 2)},
       "-x[1]*1"},
  };
  // In the binary row the right operand x[2] is built first, then the left constant 3, then BIN 1
  // joins them as 3-x[2]; in the nested row the constant 1 is built before the negated x[1].
  for (const Row& r : rows) EXPECT_TRUE(same(scripted(r.draws, [&] { return A::build(r.n, r.d); }), r.want)) << r.want;
}

TEST(AlgaBuild, MakeStatDrawsExpressionsThenLeafValuesLastFirst) {
  // Both expressions are built at depth 0, so each one is a single leaf drawn from TERM, and the
  // leaf values are integers drawn below 4.
  stat st = scripted({pick(TERM, 0), I(2, 0), B(true),   // expression 2
                      pick(TERM, 0), I(2, 1), B(false),  // expression 1
                      I(4, 3), I(4, 0)},                 // leaf value 2, then 1
                     [] { return A::make_stat(2, 0); });
  EXPECT_TRUE(same_stat(st, mk({0, 3}, {"x[2]", "y[1]"})));
}

TEST(AlgaBuild, MakeStatOfNoComponentsDrawsNothing) {
  // An empty draw list proves that making zero components asks for nothing.
  stat st = scripted({}, [] { return A::make_stat(0, 4); });
  EXPECT_TRUE(st.s.empty());
  EXPECT_TRUE(st.ae.empty());
}

TEST(AlgaBuild, RandomStatisticsAreValid) {
  // The fixed seed makes the 200 random statistics the same on every run.
  Base::seed(17);
  for (int i = 0; i < 200; ++i) {
    const int n = 1 + i % 4;
    stat st = A::make_stat(n, i % 5);
    ASSERT_EQ(st.s.size(), static_cast<size_t>(n));
    for (double v : st.s) EXPECT_TRUE(v == 0 || v == 1 || v == 2 || v == 3);
    for (const e_t& e : st.ae) {
      // No value means the expression has no variable; otherwise every index must lie in 1..n.
      auto ext = E::extremes_of_var_indices(e);
      if (ext) {
        EXPECT_TRUE(ext->first >= 1 && ext->second <= n);
      }
    }
  }
}

// ---- Symmetrisation ----

TEST(AlgaSymmetrize, LocationsInPreOrderLeftFirst) {
  struct Row {
    const char* e;
    std::vector<const char*> locs;
  };
  // The rows list the subexpressions that are not symmetric, in pre-order, left operand first.
  // Constants and whole symmetric subtrees such as _+y[1] are skipped, and the search does not
  // enter them.
  const Row rows[] = {
      {"x[1]+2", {"x[1]+2", "x[1]"}},
      {"x[1]+y[2]", {"x[1]+y[2]", "x[1]", "y[2]"}},
      {"_+x[1]", {}},
      {"3", {}},
      {"_>(x[1]-y[1])*x[2]", {"_>(x[1]-y[1])*x[2]", "x[2]"}},
      {"-(x[1]*_+y[1])", {"-(x[1]*_+y[1])", "x[1]*_+y[1]", "x[1]"}},
      {"p(x[1],2)+=(y[1],x[2])", {"p(x[1],2)+=(y[1],x[2])", "p(x[1],2)", "x[1]", "=(y[1],x[2])", "y[1]", "x[2]"}},
  };
  for (const Row& r : rows) {
    auto locs = A::find_symmetrizable_locs(ex(r.e));
    ASSERT_EQ(locs.size(), r.locs.size()) << r.e;
    for (size_t i = 0; i < locs.size(); ++i) EXPECT_TRUE(same(locs[i].at, r.locs[i])) << r.e << " #" << i;
  }
}

TEST(AlgaSymmetrize, SymmetricExpressionIsReturnedWithoutDraws) {
  for (const char* t : {"3", "_*x[1]", "1+2*3", "_+x[1]*_>(y[2]-x[1])", "l(_=y[1])"}) {
    e_t e = ex(t);
    e_t got = scripted({}, [&] { return A::symmetrize(e); });
    // Compared with == rather than structurally, since the expression must come back as given when
    // there are no locations.
    EXPECT_EQ(got, e) << t;
  }
}

TEST(AlgaSymmetrize, EachPassDrawsALocationThenASymmetriser) {
  struct Row {
    const char* e;
    std::vector<Draw> draws;
    const char* want;
  };
  // Each pass draws a location index below the current number of locations and then a symmetriser
  // for it. In x[1]+x[1], I(3,2) wraps the second x[1] in _>, and I(2,1) then wraps the first in
  // _+.
  const Row rows[] = {
      {"x[1]", {I(1, 0), pick(SYMM, 5)}, "_=x[1]"},
      // wrapping the root fixes everything in one pass
      {"x[1]+y[2]", {I(3, 0), pick(SYMM, 0)}, "_+(x[1]+y[2])"},
      // only the chosen occurrence is wrapped, then the next pass
      {"x[1]+x[1]", {I(3, 2), pick(SYMM, 4), I(2, 1), pick(SYMM, 0)}, "_+x[1]+_>x[1]"},
      {"-(x[1]*2)+_+y[1]", {I(4, 3), pick(SYMM, 1)}, "-(_>(x[1]-y[1])*2)+_+y[1]"},
  };
  for (const Row& r : rows) {
    e_t got = scripted(r.draws, [&] { return A::symmetrize(ex(r.e)); });
    EXPECT_TRUE(same(got, r.want)) << r.e;
    EXPECT_TRUE(E::is_symm(got));
  }
}

TEST(AlgaSymmetrize, SharedSubtreeIsWrappedOnlyWhereChosen) {
  e_t v = E::var(false, 1);
  e_t e = E::prod(v, v);
  // Pre-order gives the product, x[1], x[1]; I(3,1) wraps the left occurrence, and the next pass,
  // with two locations left, wraps the right one.
  e_t got = scripted({I(3, 1), pick(SYMM, 0), I(2, 1), pick(SYMM, 5)}, [&] { return A::symmetrize(e); });
  EXPECT_TRUE(same(got, "_+x[1]*_=x[1]"));
  EXPECT_TRUE(same(e, "x[1]*x[1]"));  // the argument is untouched
}

// ---- Folds ----

TEST(AlgaFolds, NodeCounts) {
  struct Row {
    const char* e;
    int nodes, internal;
    bool any, inner;
  };
  // The exponent of p(x[1],2) counts as a node, so that expression has three nodes, and only
  // non-leaf nodes count as internal.
  const Row rows[] = {
      {"x[1]", 1, 0, true, false},          {"2.5", 1, 0, true, false},
      {"_+x[1]", 2, 1, true, true},         {"p(x[1],2)", 3, 1, true, true},
      {"-(x[1]+y[2])*_>x[1]", 7, 4, true, true}, {"v(e(l(a(3))))", 5, 4, true, true},
  };
  for (const Row& r : rows) {
    e_t e = ex(r.e);
    EXPECT_EQ(A::n_nodes(e), r.nodes) << r.e;
    EXPECT_EQ(A::n_internal_nodes(e), r.internal) << r.e;
    EXPECT_EQ(A::is_any_node(e), r.any) << r.e;
    EXPECT_EQ(A::is_internal_node(e), r.inner) << r.e;
  }
}

TEST(AlgaFolds, RightOperandIsFoldedFirst) {
  std::vector<int> seen;
  // Binary nodes combine as l*10+r, and the constant and variable handlers log what they visit,
  // with y indices logged as negatives.
  auto f = A::gen_alg_f([](int l, int r) { return l * 10 + r; }, [](int r) { return r; },
                        [&](double c) {
                          seen.push_back(static_cast<int>(c));
                          return static_cast<int>(c);
                        },
                        [&](bool side, int i) {
                          seen.push_back(side ? -i : i);
                          return i;
                        },
                        [](Algexp::symm_kind, int r) { return r; });
  // x[1]+y[2] folds to 12, and 3*_+x[4] folds to 34 because the symmetriser passes 4 through, so
  // the difference gives 12*10+34.
  EXPECT_EQ(f(ex("(x[1]+y[2])-(3*_+x[4])")), 12 * 10 + 34);
  // The log starts with 4 and 3, the right operand's leaves, so the right side is folded before
  // the left.
  EXPECT_EQ(seen, (std::vector<int>{4, 3, -2, 1}));
}

// ---- Modification ----

TEST(AlgaModify, ChangesTheNodeNumberedInPreOrderRightFirst) {
  struct Row {
    int n, k;
    const char* e;
    std::vector<Draw> draws;
    const char* want;
  };
  // Binary and symmetriser nodes redraw their kind and unary nodes redraw from UN, while constants
  // step through rw_nat. For variables a true boolean swaps the side and a false one moves to the
  // next index, wrapping at n (y[3] becomes y[1]). A k past the last node changes nothing and
  // draws nothing.
  const Row rows[] = {
      // (x[1]+y[2])*3 is numbered: 0 the product, 1 the 3, 2 the sum, 3 y[2], 4 x[1]
      {2, 0, "(x[1]+y[2])*3", {pick(BIN, 4)}, ">(x[1]+y[2],3)"},
      {2, 1, "(x[1]+y[2])*3", {B(true)}, "(x[1]+y[2])*4"},
      {2, 2, "(x[1]+y[2])*3", {pick(BIN, 3)}, "(x[1]/y[2])*3"},
      {2, 3, "(x[1]+y[2])*3", {B(false)}, "(x[1]+y[1])*3"},
      {2, 4, "(x[1]+y[2])*3", {B(true)}, "(y[1]+y[2])*3"},
      {2, 5, "(x[1]+y[2])*3", {}, "(x[1]+y[2])*3"},
      {1, 0, "0", {B(false)}, "1"},
      {1, 0, "0", {B(true)}, "1"},
      {3, 0, "y[3]", {B(false)}, "y[1]"},
      {3, 0, "y[3]", {B(true)}, "x[3]"},
      {3, 0, "x[1]", {B(false)}, "x[2]"},
      {1, 0, "p(x[1],2)", {pick(BIN, 0)}, "x[1]+2"},
      {1, 0, "-x[1]", {F(0.9)}, "l(x[1])"},
      {1, 0, "_>(x[1]-y[1])", {pick(SYMM, 0)}, "_+(x[1]-y[1])"},
      {1, 1, "_>(x[1]-y[1])", {pick(BIN, 2)}, "_>(x[1]*y[1])"},
  };
  for (const Row& r : rows) {
    e_t e = ex(r.e);
    EXPECT_TRUE(same(scripted(r.draws, [&] { return A::modify_rand_at(r.n, r.k, e); }), r.want))
        << r.e << " k=" << r.k;
    // The argument keeps its value, so the edit builds a new expression.
    EXPECT_TRUE(same(e, r.e));
  }
}

// Moving a variable to the next index with no components divides by zero.
TEST(AlgaModify, NextIndexWithoutComponentsFails) {
  // Wrapping the next index around n=0 raises Division_by_zero before any result is built.
  EXPECT_EQ(failure_text([] { scripted({B(false)}, [] { return A::modify_rand_at(0, 0, ex("x[1]")); }); }),
            "Division_by_zero");
}

TEST(AlgaModify, RandomNodeIsDrawnOverAllNodes) {
  // I(5,3) picks node 3, which is y[2], and with n=2 its next index wraps to 1.
  e_t got = scripted({I(5, 3), B(false)}, [] { return A::modify_rand(2, ex("(x[1]+y[2])*3")); });
  EXPECT_TRUE(same(got, "(x[1]+y[1])*3"));
}

// ---- Deletion ----

TEST(AlgaDelete, RemovesTheInnerNodeNumberedInPreOrderRightFirst) {
  struct Row {
    int k;
    const char* e;
    std::vector<Draw> draws;
    const char* want;
  };
  // Only inner nodes are numbered, in pre-order, right first. A binary node draws a boolean to
  // keep its left operand (true) or its right one (false), while unary and symmetriser nodes give
  // way to their operand without a draw.
  const Row rows[] = {
      {0, "(x[1]+y[2])*3", {B(true)}, "x[1]+y[2]"},
      {0, "(x[1]+y[2])*3", {B(false)}, "3"},
      {1, "(x[1]+y[2])*3", {B(false)}, "y[2]*3"},
      // inner nodes of _+x[1]*-y[1]: 0 the product, 1 the negation, 2 the symmetriser
      {1, "_+x[1]*-y[1]", {}, "_+x[1]*y[1]"},
      {2, "_+x[1]*-y[1]", {}, "x[1]*-y[1]"},
      {0, "_>(x[1]-y[1])", {}, "x[1]-y[1]"},
      {3, "_+x[1]*-y[1]", {}, "_+x[1]*-y[1]"},
  };
  for (const Row& r : rows)
    EXPECT_TRUE(same(scripted(r.draws, [&] { return A::delete_rand_at(r.k, ex(r.e)); }), r.want))
        << r.e << " k=" << r.k;
}

TEST(AlgaDelete, RandomInnerNodeIsDrawnOverInnerNodes) {
  // The product and the sum are the two inner nodes; I(2,1) picks the sum, and true keeps x[1].
  e_t got = scripted({I(2, 1), B(true)}, [] { return A::delete_rand(ex("(x[1]+y[2])*3")); });
  EXPECT_TRUE(same(got, "x[1]*3"));
}

TEST(AlgaDelete, Failures) {
  EXPECT_EQ(failure_text([] { A::const_barf(2.0); }), "Failure(\"Can't delete a constant!\\n\")");
  EXPECT_EQ(failure_text([] { A::var_barf(true, 1); }), "Failure(\"Can't delete a variable!\\n\")");
  // A leaf has no inner node, so the node draw itself fails with Invalid_argument.
  EXPECT_EQ(failure_text([] { A::delete_rand(ex("x[1]")); }), "Invalid_argument(\"Random.int\")");
}

TEST(AlgaDelete, BinaryChoiceAndId) {
  EXPECT_EQ(scripted({B(true)}, [] { return A::binary_choice(1, 2); }), 1);
  EXPECT_EQ(scripted({B(false)}, [] { return A::binary_choice(1, 2); }), 2);
  EXPECT_EQ(A::id(7), 7);
}

// ---- Insertion ----

TEST(AlgaInsert, PutsANodeAboveTheNodeNumberedInPostOrderRightFirst) {
  struct Row {
    int n, k;
    const char* e;
    std::vector<Draw> draws;
    const char* want;
  };
  // Nodes are numbered in post-order, right first. INSERT case 1 draws a unary operator, case 4
  // draws a symmetriser, and case 0 builds a new leaf from TERM, puts it on the right of the old
  // node, and then draws the operator.
  const Row rows[] = {
      // x[1]+y[2] is numbered: 0 y[2], 1 x[1], 2 the sum
      {2, 0, "x[1]+y[2]", {pick(INSERT, 1), pick(UN, 0)}, "x[1]+-y[2]"},
      {2, 1, "x[1]+y[2]", {pick(INSERT, 4), pick(SYMM, 4)}, "_>x[1]+y[2]"},
      // a new variable leaf: index, side, then the operator; the old node on the left
      {2,
       2,
       "x[1]+y[2]",
       {pick(INSERT, 0), pick(TERM, 0), I(2, 0), B(true), pick(BIN, 0)},
       "(x[1]+y[2])+y[1]"},
      {3, 0, "x[1]", {pick(INSERT, 0), pick(TERM, 1), I(4, 2), pick(BIN, 2)}, "x[1]*2"},
      // (x[1]+y[2])*_+x[1] is numbered: 0 x[1] under the symmetriser, 1 the symmetriser,
      // 2 y[2], 3 x[1], 4 the sum, 5 the product
      {2, 0, "(x[1]+y[2])*_+x[1]", {pick(INSERT, 1), pick(UN, 1)}, "(x[1]+y[2])*_+a(x[1])"},
      {2, 3, "(x[1]+y[2])*_+x[1]", {pick(INSERT, 1), pick(UN, 4)}, "(l(x[1])+y[2])*_+x[1]"},
      {2, 4, "(x[1]+y[2])*_+x[1]", {pick(INSERT, 1), pick(UN, 3)}, "e(x[1]+y[2])*_+x[1]"},
      {2, 6, "(x[1]+y[2])*_+x[1]", {}, "(x[1]+y[2])*_+x[1]"},
  };
  for (const Row& r : rows) {
    e_t e = ex(r.e);
    EXPECT_TRUE(same(scripted(r.draws, [&] { return A::insert_rand_at(r.n, r.k, e); }), r.want))
        << r.e << " k=" << r.k;
    EXPECT_TRUE(same(e, r.e));
  }
}

TEST(AlgaInsert, RandomNodeIsDrawnOverAllNodes) {
  // In post-order y[1] is 0, x[1] is 1 and the product is 2, so I(3,2) puts the negation above the
  // whole product.
  e_t got = scripted({I(3, 2), pick(INSERT, 1), pick(UN, 0)}, [] { return A::insert_rand(1, ex("x[1]*y[1]")); });
  EXPECT_TRUE(same(got, "-(x[1]*y[1])"));
}

// The leaf cases of the insertion sampler have no weight; were they drawn,
// insertion would refuse them.
TEST(AlgaInsert, LeafCasesFail) {
  for (int c : {2, 3}) {
    // The empty script shows that insert_above refuses these cases before drawing anything.
    std::string got = failure_text([c] { scripted({}, [c] { return A::insert_above(1, c, ex("x[1]")); }); });
    EXPECT_EQ(got, c == 2 ? "Failure(\"Can't insert a const!\")" : "Failure(\"Can't insert a var!\")");
  }
}

// ---- Mutation of one expression ----

TEST(AlgaMutate, OneExpressionDrawsKindNodeChangeThenSymmetrises) {
  struct Row {
    int n;
    const char* e;
    std::vector<Draw> draws;
    const char* want;
  };
  // MUT_AE cases are 0 modify, 1 insert, 2 delete, and each is followed by symmetrisation.
  // Deletion bounds its node draw by the inner nodes, as in I(1,0) for -x[1], while modification
  // counts every node.
  const Row rows[] = {
      // deletion drawn for a single leaf: the kind is drawn again
      {1, "x[1]", {pick(MUT_AE, 2), pick(MUT_AE, 2), pick(MUT_AE, 0), I(1, 0), B(true), I(1, 0), pick(SYMM, 0)},
       "_+y[1]"},
      {1, "-x[1]", {pick(MUT_AE, 2), I(1, 0), I(1, 0), pick(SYMM, 5)}, "_=x[1]"},
      // deleting a symmetriser: its operand may be wrapped anew
      {1, "_+(x[1]+y[1])", {pick(MUT_AE, 2), I(2, 0), I(3, 1), pick(SYMM, 4), I(2, 1), pick(SYMM, 0)},
       "_>x[1]+_+y[1]"},
      {2, "_+x[1]", {pick(MUT_AE, 1), I(2, 1), pick(INSERT, 1), pick(UN, 2)}, "v(_+x[1])"},
      // a modification that leaves the expression as it was
      {2, "_+x[1]", {pick(MUT_AE, 0), I(2, 0), pick(SYMM, 2)}, "_+x[1]"},
  };
  // In the first row deletion is drawn twice and rejected each time because x[1] has no inner
  // node, before modification is drawn.
  for (const Row& r : rows)
    EXPECT_TRUE(same(scripted(r.draws, [&] { return A::mutate_one_ae(r.n, ex(r.e)); }), r.want)) << r.e;
}

TEST(AlgaMutate, MutatedExpressionsAreSymmetric) {
  Base::seed(5);
  e_t e = ex("x[1]+y[2]*3");
  for (int i = 0; i < 300; ++i) {
    // Each mutation starts from the last result, so 300 chained steps check that symmetry and the
    // index range 1..2 persist.
    e = A::mutate_one_ae(2, e);
    ASSERT_TRUE(E::is_symm(e)) << E::to_string_safe(e);
    auto ext = E::extremes_of_var_indices(e);
    if (ext) {
      ASSERT_TRUE(ext->first >= 1 && ext->second <= 2);
    }
  }
}

// ---- Mutation of a statistic ----

TEST(AlgaMutate, StatisticMutationTouchesOneComponent) {
  struct Row {
    std::vector<Draw> draws;
    stat want;
  };
  const stat parent = mk({1, 2}, {"_+x[1]", "_>y[2]"});
  // MUT_STAT 0 picks a leaf value below the length and moves it with rw_nat. MUT_STAT 1 picks an
  // expression and mutates it as in mutate_one_ae, with n equal to the number of components.
  const Row rows[] = {
      {{pick(MUT_STAT, 0), I(2, 1), B(false)}, mk({1, 1}, {"_+x[1]", "_>y[2]"})},
      {{pick(MUT_STAT, 0), I(2, 0), B(true)}, mk({2, 2}, {"_+x[1]", "_>y[2]"})},
      {{pick(MUT_STAT, 1), I(2, 0), pick(MUT_AE, 0), I(2, 1), B(false)}, mk({1, 2}, {"_+x[2]", "_>y[2]"})},
      {{pick(MUT_STAT, 1), I(2, 1), pick(MUT_AE, 2), I(1, 0), I(1, 0), pick(SYMM, 0)},
       mk({1, 2}, {"_+x[1]", "_+y[2]"})},
  };
  for (const Row& r : rows) {
    stat got = scripted(r.draws, [&] { return A::mutate_stat(parent); });
    EXPECT_TRUE(same_stat(got, r.want));
  }
  // The parent is unchanged after all four mutations.
  EXPECT_TRUE(same_stat(parent, mk({1, 2}, {"_+x[1]", "_>y[2]"})));
}

TEST(AlgaMutate, StatisticWithoutComponentsFails) {
  const stat empty = mk({}, {});
  // With no components, the component draw below 0 fails in both paths.
  EXPECT_EQ(failure_text([&] { A::mutate_scalars(empty); }), "Invalid_argument(\"Random.int\")");
  EXPECT_EQ(failure_text([&] { A::mutate_algebraic_expressions(empty); }), "Invalid_argument(\"Random.int\")");
}

// ---- Crossover ----

TEST(AlgaCross, MaskMergesTwoLists) {
  using V = std::vector<int>;
  // Position i comes from the first list where the mask is true and from the second where it is
  // false; the result has the mask's length, so extra elements are dropped.
  EXPECT_EQ(A::spec_cross_lists({true, false}, V{1, 2, 3}, V{4, 5}), (V{1, 5}));
  EXPECT_EQ(A::spec_cross_lists({}, V{}, V{4}), V{});
  EXPECT_EQ(A::spec_cross_lists({false, true, false}, V{1, 2, 3}, V{4, 5, 6}), (V{4, 2, 6}));
  // A list shorter than the mask raises Failure("tl").
  EXPECT_EQ(failure_text([] { A::spec_cross_lists({true, true}, V{1}, V{4, 5}); }), "Failure(\"tl\")");
  EXPECT_EQ(failure_text([] { A::spec_cross_lists({true, true}, V{1, 2}, V{4}); }), "Failure(\"tl\")");
}

TEST(AlgaCross, MaskIsDrawnLastFirstAndDealsWholeComponents) {
  const stat a = mk({1, 2, 3}, {"_+x[1]", "_+x[2]", "_+x[3]"});
  const stat b = mk({4, 5, 6}, {"_>y[3]", "_>y[2]", "_>y[1]"});
  // the mask is (true, false, false): its third boolean is drawn first
  auto [c1, c2] = scripted({B(false), B(false), B(true)}, [&] { return A::cross_stats(a, b); });
  EXPECT_TRUE(same_stat(c1, mk({1, 5, 6}, {"_+x[1]", "_>y[2]", "_>y[1]"})));
  EXPECT_TRUE(same_stat(c2, mk({4, 2, 3}, {"_>y[3]", "_+x[2]", "_+x[3]"})));
}

TEST(AlgaCross, WithItselfGivesTwoCopies) {
  const stat a = mk({1, 0}, {"_+x[2]", "x[1]*y[2]"});
  Base::seed(3);
  for (int i = 0; i < 10; ++i) {
    // Whatever mask is drawn, both children hold the same components as the parent.
    auto [c1, c2] = A::cross_stats(a, a);
    EXPECT_TRUE(same_stat(c1, a));
    EXPECT_TRUE(same_stat(c2, a));
  }
}

TEST(AlgaCross, ParentsOfDifferentLengths) {
  const stat a = mk({1, 2}, {"_+x[1]", "_+x[2]"});
  const stat shorter = mk({4}, {"_>y[1]"});
  const stat longer = mk({4, 5, 6}, {"_>y[1]", "_>y[2]", "_>y[1]"});
  const stat reads3 = mk({4, 5, 6}, {"_>y[3]", "_>y[2]", "_>y[1]"});
  // The mask's length follows the first parent, so two booleans are drawn, and the one-component
  // parent runs out.
  EXPECT_EQ(failure_text([&] { scripted({B(true), B(true)}, [&] { return A::cross_stats(a, shorter); }); }),
            "Failure(\"tl\")");
  // The mask is (false,true), so the first child takes component 1 of longer and component 2 of a;
  // longer's third component is dropped.
  auto [c1, c2] = scripted({B(true), B(false)}, [&] { return A::cross_stats(a, longer); });
  EXPECT_TRUE(same_stat(c1, mk({4, 2}, {"_>y[1]", "_+x[2]"})));
  EXPECT_TRUE(same_stat(c2, mk({1, 5}, {"_+x[1]", "_>y[2]"})));
  // The first child would hold _>y[3] in a two-component statistic, so building it fails with an
  // index-out-of-bounds Failure.
  std::string got = failure_text([&] { scripted({B(true), B(false)}, [&] { return A::cross_stats(a, reads3); }); });
  EXPECT_EQ(got.rfind("Failure(\"Index out of bounds: ", 0), 0u) << got;
}

// ---- Individuals ----

// Every test works on an instance of its own, with the initial hooks.
class AlgaIndividual : public ::testing::Test {
 protected:
  // A fresh instance per test, so hooks set in one test never reach another.
  A ops;
};

TEST_F(AlgaIndividual, InitialHooksGiveOne) {
  for (const char* t : {"x[1]", "_+x[1]*l(y[1])", "0"}) {
    A::individual ind = ops.of_data(mk({3}, {t}));
    EXPECT_EQ(A::get_raw(ind), 1.0);
    EXPECT_EQ(A::get_fit(ind), 1.0);
  }
}

TEST_F(AlgaIndividual, RawFitnessIsGuarded) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    std::function<double(const stat&)> f;
    double want;
  };
  // NaN and Division_by_zero both become a raw fitness of 0, while infinities and ordinary values
  // pass through unchanged.
  const Row rows[] = {
      {[](const stat&) { return std::nan(""); }, 0.0},
      {[&](const stat&) { return inf; }, inf},
      {[&](const stat&) { return -inf; }, -inf},
      {[](const stat&) -> double { throw Division_by_zero(); }, 0.0},
      {[](const stat&) { return 0.25; }, 0.25},
  };
  int seen_size = -1;
  double seen_raw = -1;
  // The fitness hook records what it receives, showing that it sees the guarded raw value and the
  // size.
  ops.fit_of_raw = [&](double raw, int size) {
    seen_raw = raw;
    seen_size = size;
    return raw * 2;
  };
  for (const Row& r : rows) {
    ops.raw_fit_fun = r.f;
    A::individual ind = ops.of_data(mk({1, 2}, {"x[1]+3", "_+y[1]"}));
    EXPECT_EQ(ind.raw, r.want);
    EXPECT_EQ(seen_raw, r.want);
    // The size is 5: x[1]+3 has three nodes and _+y[1] has two.
    EXPECT_EQ(seen_size, 5);
    EXPECT_EQ(ind.size, 5);
    EXPECT_EQ(ind.fit, r.want * 2);
  }
}

TEST_F(AlgaIndividual, OtherScoringFailuresPassThrough) {
  // Only NaN and Division_by_zero are absorbed; Bad_float and other Failures propagate out of
  // of_data.
  ops.raw_fit_fun = [](const stat&) -> double { throw Common_base::Bad_float(); };
  EXPECT_THROW(ops.of_data(mk({1}, {"x[1]"})), Common_base::Bad_float);
  ops.raw_fit_fun = [](const stat&) -> double { throw Failure("boom"); };
  EXPECT_EQ(failure_text([&] { ops.of_data(mk({1}, {"x[1]"})); }), "Failure(\"boom\")");
}

TEST_F(AlgaIndividual, SizeCountsExpressionNodesOnly) {
  // Only expression nodes count toward the size, so leaf values such as 100 add nothing.
  EXPECT_EQ(A::tot_size(mk({7, 8}, {"x[1]", "_+x[2]"})), 3);
  EXPECT_EQ(A::tot_size(mk({100}, {"p(x[1],2)"})), 3);
  EXPECT_EQ(A::tot_size(mk({}, {})), 0);
}

TEST_F(AlgaIndividual, StoredFitnessStaysUntilRecalculated) {
  int calls = 0;
  ops.raw_fit_fun = [&](const stat&) {
    ++calls;
    return 10.0;
  };
  A::individual ind = ops.of_data(mk({1}, {"x[1]*y[1]"}));
  EXPECT_EQ(calls, 1);
  ops.fit_of_raw = [](double raw, int size) { return raw - size; };
  // Replacing fit_of_raw does not change a stored fitness.
  EXPECT_EQ(A::get_fit(ind), 10.0);
  A::individual again = ops.recalc_fit(ind);
  EXPECT_EQ(calls, 2);
  // recalc_fit rescores with the current hooks: 10 minus the three nodes of x[1]*y[1] gives 7.
  EXPECT_EQ(A::get_fit(again), 7.0);
  EXPECT_EQ(A::get_fit(ind), 10.0);
  EXPECT_TRUE(same_stat(A::get_data(again), A::get_data(ind)));
  EXPECT_EQ(A::get_size(again), 3);
}

TEST_F(AlgaIndividual, EqualityComparesEveryField) {
  A::individual a = ops.of_data(mk({1}, {"x[1]+1"}));
  A::individual b = ops.of_data(mk({1}, {"x[1]+1"}));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == ops.of_data(mk({2}, {"x[1]+1"})));
  EXPECT_FALSE(a == ops.of_data(mk({1}, {"x[1]+2"})));
  ops.fit_of_raw = [](double, int) { return 5.0; };
  // Same data with a different fitness hook gives a different fit, so the individuals differ.
  EXPECT_FALSE(a == ops.of_data(mk({1}, {"x[1]+1"})));
  ops.raw_fit_fun = [](const stat&) { return 2.0; };
  ops.fit_of_raw = [](double, int) { return 1.0; };
  // Here fit is 1 on both sides but raw is 2 against 1, which shows that raw is compared as well.
  EXPECT_FALSE(a == ops.of_data(mk({1}, {"x[1]+1"})));
}

TEST_F(AlgaIndividual, CrossScoresSecondChildFirst) {
  std::vector<std::string> scored;
  ops.raw_fit_fun = [&](const stat& st) {
    scored.push_back(S::to_string_safe(st));
    return static_cast<double>(scored.size());
  };
  A::individual a = ops.of_data(mk({1, 2}, {"_+x[1]", "_+x[2]"}));
  A::individual b = ops.of_data(mk({3, 4}, {"_>y[1]", "_>y[2]"}));
  scored.clear();
  // The draws give the mask (true,false), and the scoring log shows that the second child is
  // scored before the first.
  auto [c1, c2] = scripted({B(false), B(true)}, [&] { return ops.cross(a, b); });
  ASSERT_EQ(scored.size(), 2u);
  EXPECT_EQ(scored[0], S::to_string_safe(A::get_data(c2)));
  EXPECT_EQ(c2.raw, 1.0);
  EXPECT_EQ(c1.raw, 2.0);
  EXPECT_TRUE(same_stat(A::get_data(c1), mk({1, 4}, {"_+x[1]", "_>y[2]"})));
  EXPECT_TRUE(same_stat(A::get_data(c2), mk({3, 2}, {"_>y[1]", "_+x[2]"})));
}

TEST_F(AlgaIndividual, CrossWithItself) {
  A::individual a = ops.of_data(mk({1, 2}, {"_+x[1]", "_+x[2]"}));
  // Both children are rescored with the same hooks as a, so they equal a in every field.
  auto [c1, c2] = scripted({B(false), B(true)}, [&] { return ops.cross(a, a); });
  EXPECT_TRUE(c1 == a);
  EXPECT_TRUE(c2 == a);
}

TEST_F(AlgaIndividual, MutateScoresTheMutant) {
  int calls = 0;
  ops.raw_fit_fun = [&](const stat& st) {
    ++calls;
    return st.s[0];
  };
  A::individual a = ops.of_data(mk({3}, {"_+x[1]"}));
  A::individual m = scripted({pick(MUT_STAT, 0), I(1, 0), B(true)}, [&] { return ops.mutate(a); });
  // Two calls: one for the parent and one for the mutant; scoring the mutant leaves the parent's
  // raw as it was.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(m.raw, 4.0);
  EXPECT_TRUE(same_stat(A::get_data(m), mk({4}, {"_+x[1]"})));
  EXPECT_EQ(a.raw, 3.0);
}

TEST_F(AlgaIndividual, SimplifyKeepsLeafValuesAndScoresAgain) {
  int calls = 0;
  ops.raw_fit_fun = [&](const stat&) { return ++calls; };
  A::individual a = ops.of_data(mk({0, 2.5}, {"0+x[1]*1", "_+(y[2]-0)"}));
  // Simplification rewrites only the expressions, keeps the leaf values and counts one more
  // scoring call.
  A::individual s = ops.simplify(a);
  EXPECT_TRUE(same_stat(A::get_data(s), mk({0, 2.5}, {"x[1]", "_+y[2]"})));
  EXPECT_EQ(s.raw, 2.0);
  EXPECT_EQ(s.size, 3);
  A::individual again = ops.simplify(s);
  EXPECT_TRUE(same_stat(A::get_data(again), A::get_data(s)));
  // The data is already simple, but the individual is still scored again, a third time.
  EXPECT_EQ(again.raw, 3.0);
}

TEST_F(AlgaIndividual, ToStringIsTheStatisticText) {
  A::individual a = ops.of_data(mk({1, 0}, {"x[1]+y[1]", "_>(x[2]-y[2])"}));
  // Leaf values are joined by ';', then '|', then the expressions joined by ';'.
  EXPECT_EQ(A::to_string(a), "1;0|x[1]+y[1];_>(x[2]-y[2])");
}

TEST_F(AlgaIndividual, PostGenDoesNothing) {
  A::individual a = ops.of_data(mk({1}, {"x[1]"}));
  testing::internal::CaptureStdout();
  A::post_gen(Ga::gen_summary<A::individual>{a, a, {{1, a}}, 1.0, 3});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(AlgaIndividual, EngineCanRunOnTheOperations) {
  static_assert(Ga::Individual_ops<A>);
  ops.fit_of_raw = [](double raw, int size) { return raw + size; };
  // With raw 1 and size 1, the hook gives a fitness of 2.
  EXPECT_EQ(ops.of_data(mk({1}, {"x[1]"})).fit, 2.0);
}

// ---- Hooks belong to their instance ----

// The driver's instance gets a scorer and, from the engine, the weeding
// fitness: the rescored population and every individual made afterwards
// carry the penalty, while the main phase's individuals keep the fitness they
// were made with. Another instance, and the instances built at start-up, keep
// their initial hooks throughout. max_stasis 0 gives no main generation, and
// the weeding phase still runs all its generations, since it neither counts
// nor tests stasis.
TEST(AlgaHooks, EachInstanceKeepsItsOwnHooks) {
  test_support::Temp_dir dir{"alga_hooks"};
  // The records directory must exist before the run; the engine's record files are read back from
  // it below.
  dir.enter("records");
  dir.enter();
  A driver_ops;
  const A other;
  driver_ops.raw_fit_fun = [](const stat&) { return 10.0; };
  const std::vector<A::individual> init = {driver_ops.of_data(mk({1}, {"_+x[1]"})),
                                           driver_ops.of_data(mk({1, 2}, {"_+x[1]*_+y[2]", "3"})),
                                           driver_ops.of_data(mk({0}, {"2"}))};
  Base::seed(4);
  Ga::Pop<A> engine(driver_ops);
  auto [main_pop, weed_pop] = engine.run(3, 5, 0, 2, 1.5, 0.0, 0.0, init);

  ASSERT_EQ(main_pop.size(), init.size());
  for (size_t i = 0; i < init.size(); ++i) {
    EXPECT_TRUE(main_pop[i] == init[i]) << i;
    EXPECT_EQ(main_pop[i].fit, 10.0) << i;
  }
  ASSERT_EQ(weed_pop.size(), 3u);
  // The weeding fitness is 10 less 1.5 per node, floored at 0.
  for (const A::individual& ind : weed_pop) EXPECT_EQ(ind.fit, std::max(0.0, 10.0 - 1.5 * ind.size));
  // _+x[1]*y[1] has four nodes, so the fitness is 10-6=4.
  EXPECT_EQ(driver_ops.of_data(mk({1}, {"_+x[1]*y[1]"})).fit, 10.0 - 1.5 * 4);
  // 1-1.5 is negative, so the floor gives 0.
  EXPECT_EQ(driver_ops.fit_of_raw(1.0, 1), 0.0);

  std::vector<std::string> lines;
  for (const auto& f : test_support::entries_of(dir.root / "records")) {
    std::istringstream in(test_support::slurp(f));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  // Four lines across all record files; the three after the first carry generations 0, 1 and 2.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "0\t      10\t      10\t      10\t      10");
  EXPECT_EQ(lines[2].substr(0, 2), "1\t");
  EXPECT_EQ(lines[3].substr(0, 2), "2\t");

  // Neither the untouched instance nor the start-up instance picks up the driver's hooks.
  for (const A* a : {&other, &Alga::float_instance}) {
    const A::individual ind = a->of_data(mk({1}, {"_+x[1]*y[1]"}));
    EXPECT_EQ(ind.raw, 1.0);
    EXPECT_EQ(ind.fit, 1.0);
  }
  using AI = Alga::Alga<Number::Int>;
  const AI::individual ind = Alga::int_instance.of_data(AI::S::of_string("1|x[1]*y[1]"));
  EXPECT_EQ(ind.raw, 1.0);
  EXPECT_EQ(ind.fit, 1.0);
}

TEST(AlgaCycle, MovesTheFirstElementToTheEnd) {
  using V = std::vector<int>;
  EXPECT_EQ(Alga::cycle(V{1, 2, 3}), (V{2, 3, 1}));
  // With one element or none, cycling returns the list unchanged.
  EXPECT_EQ(Alga::cycle(V{7}), V{7});
  EXPECT_EQ(Alga::cycle(V{}), V{});
}

TEST(AlgaIntKind, RandomStatisticsAndMutationOverIntegers) {
  using AI = Alga::Alga<Number::Int>;
  Base::seed(11);
  for (int i = 0; i < 50; ++i) {
    AI::stat st = AI::make_stat(2, 2);
    AI::stat m = AI::mutate_stat(st);
    EXPECT_EQ(m.s.size(), 2u);
    // A truncated value of 0 gives 1 for either boolean, so the unscripted draw cannot change the
    // result.
    EXPECT_EQ(AI::rw_nat(0), 1);
  }
}

}  // namespace
