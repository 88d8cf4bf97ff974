// Expressions: evaluation, structural equality and the structural utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "algexp.hpp"
#include "expr_helpers.hpp"
#include "failure_text.hpp"

using namespace Algexp;
using F = Tvs<Number::Float>;
using I = Tvs<Number::Int>;
using E = F::e_t;
using V = std::vector<double>;

namespace {

// Special values for constant leaves and expected results; cases that expect NaN depend on same()
// below, since NaN never equals itself.
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const double inf_ = std::numeric_limits<double>::infinity();

using test_support::c;
using test_support::show;
using test_support::x;
using test_support::y;

// The fatal-line form of the failure f throws, or "none".
std::string failure_of(const std::function<void()>& f) { return test_support::fatal_text(f, "none"); }

// Treats two NaNs as a match and otherwise needs exact equality, so 0.25 against 0.25 passes while
// NaN against 1 fails.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(AlgexpEval, ValuesWithBothFlags) {
  struct Case {
    E e;
    V xs, ys;
    // Expected results with the last eval argument false and true; true makes x[i] read ys and
    // y[i] read xs, so diff(x[1],y[1]) over xs {5}, ys {3} gives 2 and -2.
    double with_false, with_true;
  };
  using K = symm_kind;
  // Indices start at 1. A symmetriser combines its operand over both readings, so its value
  // ignores the flag: SymmProd of x[1]-y[2] over {5,1} and {3,2} is (5-2)*(3-1)=6. In
  // sum(_+x[1],y[1]) over {1} and {10} only y[1] flips, giving 11+10=21 or 11+1=12. A zero
  // numerator over zero gives 0, not NaN.
  const Case cases[] = {
      {F::diff(x(1), y(1)), {5}, {3}, 2, -2},
      {F::symm(K::SymmSum, F::diff(x(1), y(1))), {5}, {3}, 0, 0},
      {F::symm(K::SymmMax, F::diff(x(1), y(1))), {5}, {3}, 2, 2},
      {F::symm(K::SymmMax, F::diff(x(1), y(1))), {3}, {5}, 2, 2},
      {F::symm(K::SymmProd, F::diff(x(1), y(2))), {5, 1}, {3, 2}, 6, 6},
      {F::symm(K::SymmIndic, x(1)), {4}, {4}, 1, 1},
      {F::symm(K::SymmIndic, x(1)), {4}, {5}, 0, 0},
      {F::symm(K::SymmSum, F::symm(K::SymmProd, F::diff(x(1), y(1)))), {5}, {3}, -8, -8},
      {F::sum(F::symm(K::SymmSum, x(1)), y(1)), {1}, {10}, 21, 12},
      {F::sum(x(2), y(1)), {1, 10}, {100, 1000}, 110, 1001},
      {F::quot(x(1), y(1)), {0}, {0}, 0, 0},
      {F::quot(x(1), y(1)), {1}, {0}, inf_, 0},
      {F::pow(x(1), c(2)), {3}, {4}, 9, 16},
      {F::max(x(1), y(1)), {3}, {4}, 4, 4},
      {F::max(x(1), c(nan_)), {3}, {4}, nan_, nan_},
      {F::indic(x(1), y(1)), {2}, {2}, 1, 1},
      {F::indic(x(1), c(2)), {2}, {3}, 1, 0},
      {F::abs(F::neg(x(1))), {-3}, {2}, 3, 2},
      {F::inv(x(1)), {4}, {0}, 0.25, inf_},
      {F::exp(c(0)), {}, {}, 1, 1},
      {F::log(x(1)), {-1}, {1}, nan_, 0},
      {F::sum(c(inf_), c(-inf_)), {}, {}, nan_, nan_},
      {F::diff(F::of_int(7), F::of_float(0.5)), {}, {}, 6.5, 6.5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(show<F>(k.e));
    EXPECT_PRED2(same, F::eval(k.e, k.xs, k.ys, false), k.with_false);
    EXPECT_PRED2(same, F::eval(k.e, k.xs, k.ys, true), k.with_true);
  }
}

// The Int kind truncates: 7/2 is 3 and of_float(2.9) is 2. Dividing by zero raises
// Division_by_zero where the Float kind gives inf or 0.
TEST(AlgexpEval, IntegerKind) {
  const std::vector<int> xs{7}, ys{2};
  EXPECT_EQ(I::eval(I::quot(I::var(false, 1), I::var(true, 1)), xs, ys, false), 3);
  EXPECT_EQ(I::eval(I::of_float(2.9), xs, ys, false), 2);
  EXPECT_EQ(failure_of([&] { I::eval(I::quot(I::of_int(1), I::of_int(0)), xs, ys, false); }), "Division_by_zero");
}

// A bad index fails; when several subexpressions fail, the right operand and
// the symmetriser's swapped evaluation come first.
TEST(AlgexpEval, FailuresAndTheirOrder) {
  struct Case {
    E e;
    V xs, ys;
    std::string failure;
  };
  // An index past the end gives the nth failure and an index below 1 gives Invalid_argument,
  // except that x[0] over an empty vector also gives nth; for sum(x[3],x[0]) the right operand
  // fails first, so Invalid_argument wins.
  const std::string nth = "Failure(\"nth\")", invalid = "Invalid_argument";
  const Case cases[] = {
      {x(3), {1, 2}, {}, nth},
      {y(1), {1}, {}, nth},
      {x(0), {1}, {}, invalid},
      {x(-1), {1, 2}, {}, invalid},
      {x(0), {}, {1}, nth},
      {F::sum(x(3), x(0)), {1, 2}, {}, invalid},
      {F::sum(x(0), x(3)), {1, 2}, {}, nth},
      {F::neg(F::pow(x(0), y(2))), {1}, {1}, nth},
      // swapped first: y[0] reads the empty x vector
      {F::symm(symm_kind::SymmSum, F::sum(x(2), y(0))), {}, {7}, nth},
      {F::symm(symm_kind::SymmSum, F::sum(x(2), y(0))), {7}, {}, invalid},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(show<F>(k.e));
    // Only the leading part of the failure text is compared, so anything it carries after the
    // failure's name does not matter.
    EXPECT_EQ(failure_of([&] { F::eval(k.e, k.xs, k.ys, false); }).substr(0, k.failure.size()), k.failure);
  }
  const std::vector<int> one{1};
  auto div0 = I::quot(I::of_int(1), I::of_int(0));
  // With a division by zero on the left and the out-of-range x[5] on the right, the right side's
  // nth failure surfaces; swapping the operands surfaces Division_by_zero.
  EXPECT_EQ(failure_of([&] { I::eval(I::sum(div0, I::var(false, 5)), one, one, false); }), nth);
  EXPECT_EQ(failure_of([&] { I::eval(I::sum(I::var(false, 5), div0), one, one, false); }), "Division_by_zero");
}

TEST(AlgexpStructure, Equality) {
  using K = symm_kind;
  // One node used on both sides: equality compares values rather than node identity, so even this
  // NaN is not equal to itself.
  E shared_nan = c(nan_);
  struct Case {
    E a, b;
    bool equal;
  };
  // Equality is structural with no folding or reordering: of_int(1) equals c(1) and -0.0 equals
  // 0.0, but neg(c(2)) differs from c(-2) and x[1]+y[1] differs from y[1]+x[1].
  const Case cases[] = {
      {c(1), F::of_int(1), true},
      {c(-0.0), c(0.0), true},
      {c(nan_), c(nan_), false},
      {shared_nan, shared_nan, false},
      {F::sum(x(1), shared_nan), F::sum(x(1), shared_nan), false},
      {x(1), x(1), true},
      {x(1), y(1), false},
      {x(1), x(2), false},
      {x(1), c(1), false},
      {F::sum(x(1), y(1)), F::sum(x(1), y(1)), true},
      {F::sum(x(1), y(1)), F::sum(y(1), x(1)), false},
      {F::sum(x(1), y(1)), F::diff(x(1), y(1)), false},
      {F::pow(x(1), c(2)), F::pow(x(1), c(3)), false},
      {F::neg(c(2)), c(-2), false},
      {F::abs(x(1)), F::neg(x(1)), false},
      {F::symm(K::SymmSum, x(1)), F::symm(K::SymmSum, x(1)), true},
      {F::symm(K::SymmSum, x(1)), F::symm(K::SymmProd, x(1)), false},
      {F::symm(K::SymmMax, F::log(x(1))), F::symm(K::SymmMax, F::exp(x(1))), false},
      {F::max(F::inv(y(2)), F::indic(x(1), c(0.5))), F::max(F::inv(y(2)), F::indic(x(1), c(0.5))), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(show<F>(k.a) + " vs " + show<F>(k.b));
    EXPECT_EQ(F::equal(k.a, k.b), k.equal);
    EXPECT_EQ(F::equal(k.b, k.a), k.equal);
  }
}

TEST(AlgexpStructure, IsSymm) {
  using K = symm_kind;
  struct Case {
    E e;
    bool symm;
  };
  // The cases give true when no variable lies outside a symmetriser; constants count as symmetric,
  // and one bare y[2] on either side of a sum makes it false.
  const Case cases[] = {
      {c(2), true},
      {x(1), false},
      {F::symm(K::SymmSum, x(1)), true},
      {F::sum(F::symm(K::SymmSum, x(1)), c(2)), true},
      {F::sum(F::symm(K::SymmSum, x(1)), y(2)), false},
      {F::sum(y(2), F::symm(K::SymmSum, x(1))), false},
      {F::neg(F::symm(K::SymmIndic, x(1))), true},
      {F::log(y(1)), false},
      {F::pow(c(1), F::exp(c(2))), true},
  };
  for (const auto& k : cases) EXPECT_EQ(F::is_symm(k.e), k.symm) << show<F>(k.e);
}

TEST(AlgexpStructure, FlipBoostAndExtendNegCopy) {
  using K = symm_kind;
  struct Case {
    E result;
    std::string expected;
  };
  const E e = F::sum(x(1), F::symm(K::SymmProd, F::quot(y(3), c(-2))));
  // flip swaps x and y throughout, inside symmetrisers too, and undoes itself; boost(n) adds n to
  // every index, so x[1] and y[3] become x[3] and y[5]; extend_neg turns each negative constant
  // into Neg of its magnitude and leaves Neg nodes and other constants as they are.
  const Case cases[] = {
      {F::flip(F::symm(K::SymmIndic, x(2))), "Symm(SymmIndic,Var(y,2))"},
      {F::flip(e), "Sum(Var(y,1),Symm(SymmProd,Quot(Var(x,3),Const(-2))))"},
      {F::flip(F::flip(e)), show<F>(e)},
      {F::boost(2, e), "Sum(Var(x,3),Symm(SymmProd,Quot(Var(y,5),Const(-2))))"},
      {F::boost(-1, F::max(x(1), F::abs(y(4)))), "Max(Var(x,0),Abs(Var(y,3)))"},
      {F::extend_neg(e), "Sum(Var(x,1),Symm(SymmProd,Quot(Var(y,3),Neg(Const(2)))))"},
      {F::extend_neg(c(-2.5)), "Neg(Const(2.5))"},
      {F::extend_neg(c(2.5)), "Const(2.5)"},
      {F::extend_neg(c(-inf_)), "Neg(Const(inf))"},
      {F::extend_neg(F::neg(c(3))), "Neg(Const(3))"},
  };
  for (const auto& k : cases) EXPECT_EQ(show<F>(k.result), k.expected);
  // the argument is left as it was
  EXPECT_EQ(show<F>(e), "Sum(Var(x,1),Symm(SymmProd,Quot(Var(y,3),Const(-2))))");
  EXPECT_TRUE(F::equal(F::flip(F::flip(e)), e));
}

TEST(AlgexpStructure, ExtendNegOfSignedZeroAndNaN) {
  // Unlike a negative constant such as -2.5, negative zero stays a constant with its sign bit
  // kept, while NaN is wrapped in a Neg; in the Int kind the rewrite reaches constants at any
  // depth.
  E z = F::extend_neg(c(-0.0));
  ASSERT_EQ(z->tag, Tag::Const);
  EXPECT_TRUE(std::signbit(z->value));
  E n = F::extend_neg(c(nan_));
  ASSERT_EQ(n->tag, Tag::Neg);
  ASSERT_EQ(n->a->tag, Tag::Const);
  EXPECT_TRUE(std::isnan(n->a->value));
  EXPECT_EQ(show<I>(I::extend_neg(I::sum(I::of_int(-3), I::of_int(3)))), "Sum(Neg(Const(3)),Const(3))");
}

TEST(AlgexpStructure, ExtremesOfVarIndices) {
  using K = symm_kind;
  using P = std::optional<std::pair<int, int>>;
  struct Case {
    E e;
    P expected;
  };
  // Gives the smallest and largest index over both variable kinds, or nullopt when there is no
  // variable at all; pow(x[0],y[-4]) gives (-4,0).
  const Case cases[] = {
      {F::sum(x(3), F::symm(K::SymmProd, y(1))), P({1, 3})},
      {c(1), std::nullopt},
      {F::sum(c(1), F::neg(c(2))), std::nullopt},
      {F::neg(y(7)), P({7, 7})},
      {F::sum(c(1), x(2)), P({2, 2})},
      {F::diff(x(2), c(1)), P({2, 2})},
      {F::pow(x(0), y(-4)), P({-4, 0})},
      {F::symm(K::SymmMax, F::diff(x(5), F::indic(y(2), x(4)))), P({2, 5})},
  };
  for (const auto& k : cases) EXPECT_EQ(F::extremes_of_var_indices(k.e), k.expected) << show<F>(k.e);
}

// Very deep expressions are handled like any other and released without
// exhausting the stack.
TEST(AlgexpStructure, DeepExpressions) {
  const int depth = 100000;
  E negs = x(1);
  E sums = y(2);
  for (int i = 0; i < depth; ++i) {
    negs = F::neg(negs);
    sums = F::sum(sums, F::symm(symm_kind::SymmSum, c(-1)));
  }
  const V xs{3}, ys{4, 5};
  // An even number of negations leaves x[1], which is 3; each of the 100000 additions adds _+(-1),
  // which counts -1 over both readings, giving 5-2*100000.
  EXPECT_EQ(F::eval(negs, xs, ys, false), 3);
  EXPECT_EQ(F::eval(sums, xs, ys, false), 5 - 2.0 * depth);
  EXPECT_EQ(F::extremes_of_var_indices(sums), std::make_optional(std::pair<int, int>{2, 2}));
  EXPECT_FALSE(F::is_symm(negs));
  EXPECT_TRUE(F::equal(F::flip(F::flip(sums)), sums));
  EXPECT_FALSE(F::equal(F::extend_neg(sums), sums));
  // extend_neg leaves the value unchanged; with the vectors passed in swapped order and the flag
  // true, y[2] again reads 5.
  EXPECT_EQ(F::eval(F::extend_neg(sums), ys, xs, true), 5 - 2.0 * depth);
  // boost(1) moves x[1] to x[2], past the end of the one-element xs.
  EXPECT_EQ(failure_of([&] { F::eval(F::boost(1, negs), xs, ys, false); }), "Failure(\"nth\")");
}
