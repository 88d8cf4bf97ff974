// The expression simplifier: single rewrite steps, the rule table, folding,
// equality up to commutative operands, and repetition to a fixed point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "expr_helpers.hpp"
#include "simplify.hpp"

using namespace Algexp;
using SF = Simplify::Simp<Number::Float>;
using SI = Simplify::Simp<Number::Int>;
using F = SF::E;
using E = F::e_t;

namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN();

E parse(const std::string& s) { return F::of_string(s); }
using test_support::c;
using test_support::show;
using test_support::x;

}  // namespace

// One step from the text on the left gives the expression of the text on the
// right (read by the same reader, so its negative constants are negations).
TEST(SimplifyStep, OneRewriteCaseTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // neutral and absorbing constants, in the order the rules test them
      {"0+x[1]", "x[1]"},
      {"x[1]+0", "x[1]"},
      {"x[1]-0", "x[1]"},
      {"0*x[1]", "0"},
      {"x[1]*0", "0"},
      {"1*x[1]", "x[1]"},
      {"x[1]*1", "x[1]"},
      {"0/x[1]", "0"},
      {"x[1]/1", "x[1]"},
      {"p(0,x[1])", "0"},
      {"p(x[1],0)", "1"},
      {"p(x[1],1)", "x[1]"},
      // a zero base wins over a zero exponent: p(0,b) is 0 whatever b is
      {"p(0,y[1]-y[1])", "0"},
      // equal operands
      {">(x[1],x[1])", "x[1]"},
      {">(x[1]*y[2],y[2]*x[1])", "x[1]*y[2]"},
      {"=(x[1],x[1])", "1"},
      {"=(x[1]+y[1],y[1]+x[1])", "1"},
      // an operation undone by its inverse
      {"--x[1]", "x[1]"},
      {"v(v(y[2]))", "y[2]"},
      {"e(l(x[1]))", "x[1]"},
      {"l(e(x[1]))", "x[1]"},
      // the absolute value drops a negation inside it
      {"a(-x[1])", "a(x[1])"},
      {"a(-(x[1]+y[1]))", "a(x[1]+y[1])"},
      // folding
      {"2+3", "5"},
      {"2*3", "6"},
      {"p(2,10)", "1024"},
      {"p(0,0)", "1"},
      {">(2,7)", "7"},
      {"=(2,2)", "1"},
      {"=(2,3)", "0"},
      {"e(0)", "1"},
      {"a(3)", "3"},
      {"v(4)", "0.25"},
      {"_+3", "6"},
      {"_>3", "3"},
      {"_=3", "1"},
      // post-order: the left operand first, then the right, then the node
      {"(0+x[1])*(1*y[1])", "x[1]*(1*y[1])"},
      {"x[1]*(1*y[1])", "x[1]*y[1]"},
      {"(x[1]-0)+(y[1]*1)", "x[1]+y[1]*1"},
      {"x[1]+(2+3)", "x[1]+5"},
      {"(2+3)+(4+5)", "5+(4+5)"},
      {"0+(x[1]*0)", "0+0"},
      {"p(x[1]*1,0)", "p(x[1],0)"},
      {"_+(0+x[1])", "_+x[1]"},
      {"--(x[1]+0)", "--x[1]"},
      {"e(l(x[1]))+0", "x[1]+0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in);
    E in = parse(k.in);
    auto [changed, out] = SF::simplify(in);
    EXPECT_TRUE(changed);
    EXPECT_EQ(show<F>(out), show<F>(parse(k.out)));
  }
}

TEST(SimplifyStep, NoRewriteCaseTable) {
  const char* cases[] = {
      "0-x[1]",
      "x[1]-x[1]",
      "x[1]/x[1]",
      "x[1]+x[1]",
      "x[1]/0",
      "l(l(x[1]))",
      "e(e(x[1]))",
      "v(-x[1])",
      "-v(x[1])",
      "a(a(x[1]))",
      "a(x[1])",
      "_+x[1]",
      "2",
      "x[1]",
      "=(x[1]-y[1],y[1]-x[1])",
      "=((x[1]+y[1])+x[2],x[1]+(y[1]+x[2]))",
      ">(x[1],y[1])",
      ">(_+x[1],_*x[1])",
      "p(x[1],2)",
      "p(1,x[1])",
      "2*x[1]+3",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    E in = parse(text);
    auto [changed, out] = SF::simplify(in);
    EXPECT_FALSE(changed);
    EXPECT_EQ(out.get(), in.get());  // the input itself
    EXPECT_EQ(SF::completely(in).get(), in.get());
  }
}

// A step rebuilds only the path to the rewritten node.
TEST(SimplifyStep, SharesUntouchedSubtrees) {
  E right = parse("y[1]+y[2]");
  E in = F::prod(parse("0+x[1]"), right);
  auto [changed, out] = SF::simplify(in);
  ASSERT_TRUE(changed);
  EXPECT_EQ(out->b.get(), right.get());
  EXPECT_EQ(out->a.get(), in->a->b.get());  // x[1] itself
}

TEST(SimplifyStep, FoldingRoundsToSixDigitsButSymmetrisedConstantsDoNot) {
  auto folded = [](const char* text) {
    auto [changed, out] = SF::simplify(parse(text));
    EXPECT_TRUE(changed) << text;
    EXPECT_EQ(out->tag, Tag::Const) << text;
    return out->value;
  };
  EXPECT_EQ(folded("1/3"), 0.333333);
  EXPECT_EQ(folded("1234567*1"), 1234570.0);
  EXPECT_EQ(folded("l(2)"), 0.693147);
  EXPECT_EQ(folded("-3.1415926"), -3.14159);
  // the symmetrised product of c is c*c at full precision
  EXPECT_EQ(folded("_*1.1"), 1.1 * 1.1);
  EXPECT_NE(folded("_*1.1"), 1.21);
  EXPECT_EQ(folded("_+0.1234567"), 0.1234567 + 0.1234567);
  // the quotient inside folds first, rounded; the square of it is not
  auto [changed, inner] = SF::simplify(parse("_*(1/3)"));
  ASSERT_TRUE(changed);
  EXPECT_EQ(show<F>(inner), "Symm(SymmProd,Const(0.33333299999999999))");
  EXPECT_EQ(SF::simplify(inner).second->value, 0.333333 * 0.333333);
}

TEST(SimplifyStep, FloatFoldingKeepsInfiniteAndNanConstants) {
  auto [c1, inf] = SF::simplify(parse("1/0"));
  ASSERT_TRUE(c1);
  EXPECT_TRUE(std::isinf(inf->value) && inf->value > 0);
  auto [c2, lg] = SF::simplify(parse("l(0-1)"));  // the difference folds first
  ASSERT_TRUE(c2);
  auto [c3, nan] = SF::simplify(lg);
  ASSERT_TRUE(c3);
  EXPECT_TRUE(std::isnan(nan->value));
  // a NaN constant is neither zero nor one, and equals nothing
  EXPECT_FALSE(SF::simplify(F::prod(x(1), c(nan_))).first);
  E xc = F::sum(x(1), c(nan_));
  EXPECT_FALSE(SF::simplify(F::indic(xc, xc)).first);
  EXPECT_FALSE(SF::simplify(F::max(xc, xc)).first);
}

TEST(SimplifyStep, NegativeZeroCountsAsZero) {
  auto [changed, out] = SF::simplify(F::prod(x(1), c(-0.0)));
  ASSERT_TRUE(changed);
  ASSERT_EQ(out->tag, Tag::Const);
  EXPECT_EQ(out->value, 0.0);
  EXPECT_FALSE(std::signbit(out->value));  // the kind's zero, not the operand
  EXPECT_EQ(show<F>(SF::simplify(F::sum(c(-0.0), x(2))).second), "Var(x,2)");
}

// A negation of a constant is folded, never undone by the negation rule.
TEST(SimplifyStep, DoubleNegationOfAConstantFoldsTwice) {
  E e = parse("--2");
  auto [c1, e1] = SF::simplify(e);
  ASSERT_TRUE(c1);
  EXPECT_EQ(show<F>(e1), "Neg(Const(-2))");
  auto [c2, e2] = SF::simplify(e1);
  ASSERT_TRUE(c2);
  EXPECT_EQ(show<F>(e2), "Const(2)");
  EXPECT_FALSE(SF::simplify(e2).first);
  // and under an absolute value the constant is folded as well
  EXPECT_EQ(show<F>(SF::completely(parse("a(-2)"))), "Const(2)");
}

TEST(SimplifyStep, IntegerKindFoldsWithItsOwnOperations) {
  using I = SI::E;
  auto step = [](const char* text) { return SI::simplify(I::of_string(text)); };
  EXPECT_EQ(show<I>(step("0/0").second), "Const(0)");
  EXPECT_EQ(show<I>(step("7/2").second), "Const(3)");
  EXPECT_EQ(show<I>(step("p(2,3)").second), "Const(8)");
  EXPECT_EQ(show<I>(step("_+21").second), "Const(42)");
  EXPECT_EQ(show<I>(step("x[1]*1").second), "Var(x,1)");
  EXPECT_THROW(step("1/0"), Division_by_zero);
  EXPECT_THROW(step("x[1]+1/0"), Division_by_zero);
  EXPECT_EQ(SI::round(123456789), 123456789);
  // |-x| is |x| even where the negation wraps
  auto e = SI::simplify(I::abs(I::neg(I::var(false, 1)))).second;
  int lo = std::numeric_limits<int>::min();
  EXPECT_EQ(I::eval(e, std::vector<int>{lo}, {}, false), Number::Int::abs(Number::Int::neg(lo)));
}

TEST(SimplifyCompletely, StepsToTheFixedPoint) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"(0+x[1])*(1*y[1])", "x[1]*y[1]"},
      {"p(x[1]*1+0,2-1)", "x[1]"},
      {"=(x[1]*(y[1]+0),(0+y[1])*x[1])", "1"},
      {">(e(l(x[1])),x[1]+0)", "x[1]"},
      {"(2+3)*(4-4)+x[2]", "x[2]"},
      {"a(--(-x[1]))", "a(x[1])"},
      {"_+(1+1)*x[1]", "4*x[1]"},
      {"l(l(x[1]))", "l(l(x[1]))"},
      {"x[1]-x[1]", "x[1]-x[1]"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in);
    EXPECT_EQ(show<F>(SF::completely(parse(k.in))), show<F>(parse(k.out)));
  }
}

// A statistic expression nested thousands deep still simplifies, and one
// nested 100,000 deep needs one pass, not a walk from the root per rewrite.
TEST(SimplifyCompletely, DeepChain) {
  E e = x(1);
  for (int i = 0; i < 1000; ++i) e = F::sum(F::neg(F::neg(e)), c(0));
  EXPECT_EQ(show<F>(SF::completely(e)), "Var(x,1)");
  E negs = x(1), folds = c(3);
  for (int i = 0; i < 100000; ++i) {
    negs = F::neg(negs);
    folds = F::symm(symm_kind::SymmMax, F::neg(folds));
  }
  EXPECT_EQ(show<F>(SF::completely(negs)), "Var(x,1)");
  EXPECT_EQ(show<F>(SF::completely(folds)), "Const(3)");
}

namespace {

// Random expressions over every constructor, with constants that make the
// rules and the foldings fire often.
template <class K>
struct Random_exprs {
  using T = Tvs<K>;
  std::mt19937 rng;
  std::vector<typename K::t> constants;
  int below(int k) { return std::uniform_int_distribution<int>(0, k - 1)(rng); }
  typename T::e_t leaf() {
    if (below(2) == 0) return T::const_(constants[static_cast<size_t>(below(static_cast<int>(constants.size())))]);
    return T::var(below(2) == 1, 1 + below(2));
  }
  typename T::e_t expr(int depth) {
    if (depth == 0 || below(6) == 0) return leaf();
    const int k = below(15);
    if (k <= 6) {
      auto a = expr(depth - 1);
      // equal operands now and then, for the max and indicator rules
      auto b = below(4) == 0 ? a : expr(depth - 1);
      return T::bin(static_cast<Tag>(k), std::move(a), std::move(b));
    }
    if (k <= 11) return T::un(static_cast<Tag>(k), expr(depth - 1));
    if (k <= 13) return T::un(below(2) == 0 ? Tag::Neg : Tag::Inv, T::un(Tag::Neg, expr(depth - 1)));
    return T::symm(static_cast<symm_kind>(below(4)), expr(depth - 1));
  }
};

// The fixed point by repeated steps, each from the root, or the failure.
template <class S>
std::string by_steps(typename S::E::e_t e) {
  try {
    for (;;) {
      auto st = S::simplify(e);
      if (!st.first) return test_support::show<typename S::E>(e);
      e = std::move(st.second);
    }
  } catch (const Exn& x) {
    return x.to_string();
  }
}

template <class S>
std::string at_once(const typename S::E::e_t& e) {
  try {
    return test_support::show<typename S::E>(S::completely(e));
  } catch (const Exn& x) {
    return x.to_string();
  }
}

}  // namespace

// The one-pass fixed point is the one that steps from the root reach, and a
// failure of an integer folding is the same failure.
TEST(SimplifyCompletely, SameAsStepsFromTheRoot) {
  Random_exprs<Number::Float> rf{std::mt19937(5), {0.0, -0.0, 1.0, 2.0, 0.5, nan_}};
  for (int i = 0; i < 3000; ++i) {
    auto e = rf.expr(1 + i % 7);
    ASSERT_EQ(at_once<SF>(e), by_steps<SF>(e)) << show<F>(e);
  }
  Random_exprs<Number::Int> ri{std::mt19937(6), {0, 1, 2, -1}};
  int failures = 0;
  for (int i = 0; i < 3000; ++i) {
    auto e = ri.expr(1 + i % 7);
    std::string want = by_steps<SI>(e);
    failures += want.rfind("Division_by_zero", 0) == 0;
    ASSERT_EQ(at_once<SI>(e), want) << show<SI::E>(e);
  }
  EXPECT_GT(failures, 20);
}

TEST(SimplifyEqual, CommutativeOperandsOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"x[1]+y[1]", "y[1]+x[1]", true},
      {"x[1]*y[1]", "y[1]*x[1]", true},
      {">(x[1],y[1])", ">(y[1],x[1])", true},
      {"=(x[1],y[1])", "=(y[1],x[1])", true},
      {"x[1]-y[1]", "y[1]-x[1]", false},
      {"x[1]/y[1]", "y[1]/x[1]", false},
      {"p(x[1],y[1])", "p(y[1],x[1])", false},
      {"e(x[1]+y[1]*x[2])", "e(x[2]*y[1]+x[1])", true},
      {"-(x[1]+y[1])-v(y[2])", "-(y[1]+x[1])-v(y[2])", true},
      {"_+(x[1]*y[1])", "_+(y[1]*x[1])", true},
      {"(x[1]+y[1])+x[2]", "x[1]+(y[1]+x[2])", false},
      {"_+x[1]", "_*x[1]", false},
      {"_+x[1]", "x[1]", false},
      {"x[1]", "y[1]", false},
      {"x[1]", "x[2]", false},
      {"2", "2.0", true},
      {"1+2", "3", false},
      {"a(x[1])", "-x[1]", false},
      {"v(x[1])", "1/x[1]", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.a) + " vs " + k.b);
    EXPECT_EQ(SF::is_equal(parse(k.a), parse(k.b)), k.equal);
    EXPECT_EQ(SF::is_equal(parse(k.b), parse(k.a)), k.equal);
  }
  E n = c(nan_);
  EXPECT_FALSE(SF::is_equal(n, n));
}

TEST(SimplifyTests, ConstantPredicatesAndFetchers) {
  struct Case {
    E e;
    bool zero, one, is_c;
  };
  const Case cases[] = {
      {c(0.0), true, false, true},   {c(-0.0), true, false, true}, {c(1.0), false, true, true},
      {c(nan_), false, false, true}, {c(2.0), false, false, true}, {x(1), false, false, false},
      {parse("-1"), false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(show<F>(k.e));
    EXPECT_EQ(SF::is_zero(k.e), k.zero);
    EXPECT_EQ(SF::is_one(k.e), k.one);
    EXPECT_EQ(SF::is_const(k.e), k.is_c);
  }
  EXPECT_TRUE(SF::is_a_const([](double v) { return v > 1.5; }, c(2.0)));
  EXPECT_FALSE(SF::is_a_const([](double) { return true; }, x(1)));

  E inner = x(3);
  struct Fetch {
    SF::step (*f)(const E&);
    Tag tag;
  };
  const Fetch fetchers[] = {{SF::fetch_inside_neg, Tag::Neg},
                            {SF::fetch_inside_inv, Tag::Inv},
                            {SF::fetch_inside_exp, Tag::Exp},
                            {SF::fetch_inside_log, Tag::Log}};
  for (const Fetch& k : fetchers) {
    E wrapped = F::un(k.tag, inner);
    auto [hit, got] = k.f(wrapped);
    EXPECT_TRUE(hit);
    EXPECT_EQ(got.get(), inner.get());
    E other = F::abs(inner);
    auto [miss, same] = k.f(other);
    EXPECT_FALSE(miss);
    EXPECT_EQ(same.get(), other.get());
  }
}

TEST(SimplifyTests, RoundKeepsTheTextPrecision) {
  EXPECT_EQ(SF::round(1.0 / 3.0), 0.333333);
  EXPECT_EQ(SF::round(123456.7), 123457.0);
  EXPECT_EQ(SF::round(2.5), 2.5);
  EXPECT_TRUE(std::isinf(SF::round(-std::numeric_limits<double>::infinity())));
  EXPECT_TRUE(std::isnan(SF::round(nan_)));
  EXPECT_TRUE(std::signbit(SF::round(-0.0)));
}

TEST(SimplifyTests, TestPrintsEveryForm) {
  std::ostringstream out;
  SF::test("(0+x[1])*(1*y[1])", out);
  EXPECT_EQ(out.str(), "(0+x[1])*(1*y[1])\nx[1]*(1*y[1])\nx[1]*y[1]\n");
  std::ostringstream once;
  SF::test("x[1]-x[1]", once);
  EXPECT_EQ(once.str(), "x[1]-x[1]\n");
  std::ostringstream none;
  EXPECT_THROW(SF::test("x[1]-", none), Failure);
  EXPECT_THROW(SF::test("", none), Parse_failure);
  EXPECT_EQ(none.str(), "");
}
