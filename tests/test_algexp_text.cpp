// Expression text: the two printers, the round-trip choice and the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "algexp.hpp"
#include "expr_helpers.hpp"
#include "failure_text.hpp"

using namespace Algexp;
using F = Tvs<Number::Float>;
using I = Tvs<Number::Int>;
using E = F::e_t;
using K = symm_kind;

namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN();
// Used to check that non-finite constants do not print as text the reader accepts.
const double inf_ = std::numeric_limits<double>::infinity();

using test_support::c;
using test_support::show;
using test_support::x;
using test_support::y;

// The fatal-line form of the failure f throws, or "none".
std::string failure_of(const std::function<void()>& f) { return test_support::fatal_text(f, "none"); }

// Builds the generic syntax-error text; callers pass the text as the reader re-spaces it, with
// spaces around operators such as '-', '=' and '>', so "x[1]-" is given as "x[1] - ".
std::string generic(const std::string& prespaced) { return test_support::of_string_failure(prespaced); }

// "read " and the safe text of what text reads as, or the fatal-line form of
// the failure reading it throws.
std::string outcome(const std::string& text) {
  // Lets a case expect either a successful read, shown through the safe printer, or the failure's
  // text, both in one string.
  try {
    return "read " + F::to_string_safe(F::of_string(text));
  } catch (const Exn& e) {
    return e.to_string();
  }
}

// to_string of e, with what it wrote on standard output.
std::pair<std::string, std::string> to_string_with_output(const E& e) {
  testing::internal::CaptureStdout();
  std::string s;
  try {
    s = F::to_string(e);
  } catch (...) {
    // The capture is released before rethrowing, since gtest allows only one stdout capture at a
    // time and the next call would otherwise find one still open.
    testing::internal::GetCapturedStdout();
    throw;
  }
  return {s, testing::internal::GetCapturedStdout()};
}

}  // namespace

TEST(AlgexpText, UnsafeTextAndWhatItReadsBackAs) {
  struct Case {
    E e;
    std::string text;
    E read;  // null: the same expression
  };
  // The unsafe printer drops parentheses by precedence alone and ignores associativity, so
  // x[1]-(x[2]+x[3]) prints as x[1]-x[2]+x[3], which reads back left-nested; negative constants
  // read back as Neg of the magnitude, as in -2.5+x[1].
  const Case cases[] = {
      {F::sum(x(1), F::prod(x(2), x(3))), "x[1]+x[2]*x[3]", nullptr},
      {F::prod(F::sum(x(1), x(2)), x(3)), "(x[1]+x[2])*x[3]", nullptr},
      {F::diff(x(1), F::sum(x(2), x(3))), "x[1]-x[2]+x[3]", F::sum(F::diff(x(1), x(2)), x(3))},
      {F::sum(x(1), F::sum(x(2), x(3))), "x[1]+x[2]+x[3]", F::sum(F::sum(x(1), x(2)), x(3))},
      {F::quot(F::quot(x(1), x(2)), x(3)), "x[1]/x[2]/x[3]", nullptr},
      {F::quot(x(1), F::prod(x(2), x(3))), "x[1]/(x[2]*x[3])", nullptr},
      {F::prod(x(1), F::quot(x(2), x(3))), "x[1]*x[2]/x[3]", F::quot(F::prod(x(1), x(2)), x(3))},
      {F::neg(F::sum(x(1), y(1))), "-(x[1]+y[1])", nullptr},
      {F::neg(F::prod(x(1), y(1))), "-x[1]*y[1]", F::prod(F::neg(x(1)), y(1))},
      {F::prod(F::symm(K::SymmSum, x(1)), c(2)), "_+x[1]*2", nullptr},
      {F::symm(K::SymmMax, F::diff(x(1), y(1))), "_>(x[1]-y[1])", nullptr},
      {F::symm(K::SymmProd, F::quot(x(1), y(1))), "_*(x[1]/y[1])", nullptr},
      {F::symm(K::SymmIndic, F::neg(x(1))), "_=-x[1]", nullptr},
      {F::pow(F::sum(x(1), c(1)), c(2)), "p(x[1]+1,2)", nullptr},
      {F::sum(c(-2.5), x(1)), "-2.5+x[1]", F::sum(F::neg(c(2.5)), x(1))},
      {F::diff(x(1), c(-2)), "x[1]--2", F::diff(x(1), F::neg(c(2)))},
      {F::max(x(1), F::indic(x(2), c(0))), ">(x[1],=(x[2],0))", nullptr},
      {F::abs(F::inv(F::exp(F::log(F::prod(x(1), y(2)))))), "a(v(e(l(x[1]*y[2]))))", nullptr},
      {F::quot(F::neg(F::neg(y(0))), F::diff(c(0.5), c(1e6))), "--y[0]/(0.5-1e+06)", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(show<F>(k.e));
    EXPECT_EQ(F::to_string_unsafe(k.e), k.text);
    // Compared through show, so the check covers the exact tree the reader builds rather than
    // equality up to extend_neg.
    EXPECT_EQ(show<F>(F::of_string(k.text)), show<F>(k.read ? k.read : k.e));
  }
}

TEST(AlgexpText, SafeText) {
  struct Case {
    E e;
    std::string text;
  };
  // The safe printer parenthesises every compound operand of a binary operator, a negation or a
  // symmetriser, but not the arguments of p, a or = calls, nor a negation directly under another
  // negation.
  const Case cases[] = {
      {F::sum(x(1), F::prod(x(2), x(3))), "x[1]+(x[2]*x[3])"},
      {F::sum(F::sum(x(1), x(2)), x(3)), "(x[1]+x[2])+x[3]"},
      {F::neg(F::prod(x(1), y(1))), "-(x[1]*y[1])"},
      {F::pow(F::sum(x(1), c(1)), c(2)), "p(x[1]+1,2)"},
      {F::symm(K::SymmSum, F::quot(x(1), y(1))), "_+(x[1]/y[1])"},
      {F::neg(F::neg(x(1))), "--x[1]"},
      {F::abs(F::neg(F::diff(x(1), y(1)))), "a(-(x[1]-y[1]))"},
      {F::indic(F::quot(x(1), y(1)), F::symm(K::SymmIndic, c(-3))), "=(x[1]/y[1],_=-3)"},
      {x(-1), "x[-1]"},
  };
  for (const auto& k : cases) EXPECT_EQ(F::to_string_safe(k.e), k.text) << show<F>(k.e);
}

TEST(AlgexpText, ToStringPrefersTheUnsafeTextWhenItReadsBack) {
  struct Case {
    E e;
    std::string text;
  };
  // to_string returns the unsafe text when it reads back as the expression with negative constants
  // as negations, and the safe text otherwise, printing nothing either way; -x[1]*y[1] would read
  // as a product of a negation, so -(x[1]*y[1]) is returned.
  const Case cases[] = {
      {F::diff(x(1), F::sum(x(2), x(3))), "x[1]-(x[2]+x[3])"},
      {F::neg(F::prod(x(1), y(1))), "-(x[1]*y[1])"},
      {F::sum(c(-2.5), x(1)), "-2.5+x[1]"},
      {F::sum(x(1), F::prod(x(2), x(3))), "x[1]+x[2]*x[3]"},
      {F::prod(x(1), F::quot(x(2), x(3))), "x[1]*(x[2]/x[3])"},
      {F::symm(K::SymmMax, F::diff(x(1), y(1))), "_>(x[1]-y[1])"},
      {c(1e6), "1e+06"},
  };
  for (const auto& k : cases) {
    auto [s, out] = to_string_with_output(k.e);
    EXPECT_EQ(s, k.text) << show<F>(k.e);
    EXPECT_EQ(out, "");
  }
  // The Int kind makes the same choice.
  EXPECT_EQ(I::to_string(I::diff(I::of_int(-3), I::var(true, 2))), "-3-y[2]");
}

TEST(AlgexpText, ToStringOfTextsThatDoNotReadBack) {
  struct Case {
    E e;
    std::string text, output;
  };
  // Constants print with six significant digits, so 1.2345678 becomes 1.23457 and 1.0000001
  // becomes 1; when the text does not read back, to_string still returns it and writes this notice
  // to standard output.
  const Case cases[] = {
      {c(1.2345678), "1.23457", "Algexp's of_string failed to parse 1.23457\n"},
      {c(-0.0), "-0", "Algexp's of_string failed to parse -0\n"},
      {F::sum(x(1), c(1.0000001)), "x[1]+1", "Algexp's of_string failed to parse x[1]+1\n"},
  };
  for (const auto& k : cases) {
    auto [s, out] = to_string_with_output(k.e);
    EXPECT_EQ(s, k.text);
    EXPECT_EQ(out, k.output);
  }
  struct Failing {
    E e;
    std::string failure;
  };
  // These texts make to_string throw the reader's failure instead: 1e-05 is refused by the float
  // conversion, nan and inf are not operands, and a negative index fails as a syntax error.
  const Failing failing[] = {
      {F::sum(x(1), c(1e-5)), "Failure(\"float_of_string\")"},
      {c(-2.5e-6), "Failure(\"float_of_string\")"},
      {c(nan_), "Parse_failure"},
      {c(inf_), "Parse_failure"},
      {F::sum(x(1), c(nan_)), generic("x[1]+nan")},
      {c(-inf_), generic(" - inf")},
      {x(-1), generic("x[ - 1]")},
  };
  for (const auto& k : failing) EXPECT_EQ(failure_of([&] { F::to_string(k.e); }), k.failure) << show<F>(k.e);
}

TEST(AlgexpRead, Accepted) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Whitespace includes form feed and \x1a; a leading minus always makes a negation; 1e999
  // overflows to inf; comments nest and close only at a "*)" after the opening pair, so "(*)*)" is
  // one comment; "_+" binds tighter than "*", and binary operators associate to the left.
  const Case cases[] = {
      {"x[1]", "Var(x,1)"},
      {" x \t[\n1\r]\f\x1a", "Var(x,1)"},
      {"y[2]", "Var(y,2)"},
      {"x[0]", "Var(x,0)"},
      {"x[007]", "Var(x,7)"},
      {"-3", "Neg(Const(3))"},
      {"2-3", "Diff(Const(2),Const(3))"},
      {"2*-3", "Prod(Const(2),Neg(Const(3)))"},
      {"2e+05", "Const(200000)"},
      {"1.5E3", "Const(1500)"},
      {"5.", "Const(5)"},
      {"01", "Const(1)"},
      {"0.25e2", "Const(25)"},
      {"1e999", "Const(inf)"},
      {"x[1]+(* a comment *)y[2]", "Sum(Var(x,1),Var(y,2))"},
      {"(* outer (* inner *) still outer *)x[1](**)", "Var(x,1)"},
      {"x[1]*(*)*)2", "Prod(Var(x,1),Const(2))"},
      {"_>x[1]", "Symm(SymmMax,Var(x,1))"},
      {"_=x[1]", "Symm(SymmIndic,Var(x,1))"},
      {"_*_+y[3]", "Symm(SymmProd,Symm(SymmSum,Var(y,3)))"},
      {">(x[1],y[1])", "Max(Var(x,1),Var(y,1))"},
      {"=(x[1],2)", "Indic(Var(x,1),Const(2))"},
      {"p(x[1],-y[1])", "Pow(Var(x,1),Neg(Var(y,1)))"},
      {"a(x[1])+v(y[1])*e(2)/l(3)", "Sum(Abs(Var(x,1)),Quot(Prod(Inv(Var(y,1)),Exp(Const(2))),Log(Const(3))))"},
      {"x[1]+x[2]-x[3]", "Diff(Sum(Var(x,1),Var(x,2)),Var(x,3))"},
      {"x[1]*x[2]/x[3]", "Quot(Prod(Var(x,1),Var(x,2)),Var(x,3))"},
      {"-x[1]*y[1]", "Prod(Neg(Var(x,1)),Var(y,1))"},
      {"x[1]*-y[1]", "Prod(Var(x,1),Neg(Var(y,1)))"},
      {"x[1]--y[1]", "Diff(Var(x,1),Neg(Var(y,1)))"},
      {"--x[1]", "Neg(Neg(Var(x,1)))"},
      {"_+x[1]*y[1]", "Prod(Symm(SymmSum,Var(x,1)),Var(y,1))"},
      {"_+(x[1]*y[1])", "Symm(SymmSum,Prod(Var(x,1),Var(y,1)))"},
      {"((x[1]))", "Var(x,1)"},
      {"x[1]-(x[2]-x[3])", "Diff(Var(x,1),Diff(Var(x,2),Var(x,3)))"},
  };
  for (const auto& k : cases) EXPECT_EQ(show<F>(F::of_string(k.text)), k.expected) << k.text;
  // the integer kind reads float literals through its own conversion
  EXPECT_EQ(show<I>(I::of_string("2.9*x[1]")), "Prod(Const(2),Var(x,1))");
}

TEST(AlgexpRead, Failures) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // Three groups follow: a syntax error anywhere gives the generic text, a first operand that
  // cannot be matched at all gives Parse_failure, and numbers the conversions reject give their
  // own failure.
  const std::string no_match = "Parse_failure", bad_float = "Failure(\"float_of_string\")",
                    bad_int = "Failure(\"int_of_string\")";
  const Case cases[] = {
      // syntax errors quote the pre-spaced text
      {"x[1]-", generic("x[1] - ")},
      {"x[1])", generic("x[1])")},
      {"x[1];", generic("x[1];")},
      {".5", generic(".5")},
      {"p(x[1])", generic("p(x[1])")},
      {"p x[1],x[2])", generic("p x[1],x[2])")},
      {"_-x[1]", generic("_ - x[1]")},
      {"x[1]+x1", generic("x[1]+x1")},
      {"x[-1]", generic("x[ - 1]")},
      {"x[1.5]", generic("x[1.5]")},
      {"x", generic("x")},
      {"x[1", generic("x[1")},
      {"(x[1]", generic("(x[1]")},
      {"2 3", generic("2 3")},
      {"x[1]=", generic("x[1] = ")},
      {"x[1]>=y[1]", generic("x[1] >  = y[1]")},
      {"x[1]*x1", generic("x[1]*x1")},
      {"x[1]+nan", generic("x[1]+nan")},
      {"-inf", generic(" - inf")},
      {"x[1]+*y[1]", generic("x[1]+*y[1]")},
      {"x[1]+(* open", generic("x[1]+(* open")},
      {"x[1](* open", generic("x[1](* open")},
      {"(x[1](* open", generic("(x[1](* open")},
      {"((* open", generic("((* open")},
      {"x[1]+\"open", generic("x[1]+\"open")},
      {"x[1]+'a'", generic("x[1]+'a'")},
      {"x[1]+\"s\"", generic("x[1]+\"s\"")},
      {"'ab'", generic("'ab'")},
      {"'", generic("'")},
      {"x[1]\v", generic("x[1]\v")},
      {"x[1]+\x80", generic("x[1]+\x80")},
      {"x[1]`", generic("x[1]`")},
      {"{x[1]}", generic("{x[1]}")},
      {"\x7f", generic("\x7f")},
      {"x[1] 1e+x", bad_float},  // the token after the expression is read first
      // no-match of the first operand
      {"", no_match},
      {" \t\n", no_match},
      {"x1", no_match},
      {"X[1]", no_match},
      {"nan", no_match},
      {"inf", no_match},
      {"*x[1]", no_match},
      {")", no_match},
      {"+*", no_match},
      {"x'", no_match},
      {"\xc3\xa9", no_match},
      {"\"text\"", no_match},
      {"'a'", no_match},
      {"'\\''", no_match},
      {"\"open \\\" still open", no_match},
      {"(* open", no_match},
      {"x(* open", no_match},
      {"x[(* open", no_match},
      {"x[1(* open", no_match},
      {"p(* open", no_match},
      {"y\"open", no_match},
      {"x1 1e-5", no_match},
      // number conversions
      {"2e-05", bad_float},
      {"x[1]*1e-07", bad_float},
      {"1E", bad_float},
      {"1.5e+", bad_float},
      {"123456789012", bad_int},
      {"x[123456789012]", bad_int},
      {"x[1]+2147483648", bad_int},
  };
  for (const auto& k : cases)
    EXPECT_EQ(failure_of([&] { F::of_string(k.text); }), k.failure) << Failures::quote(k.text);
  // 2147483647 is the largest integer literal read, as 2147483648 fails the int conversion above.
  EXPECT_EQ(show<F>(F::of_string("2147483647")), "Const(2147483647)");
}

// Token boundaries that decide between a no-match of the first operand, the
// generic failure and a successful read.
TEST(AlgexpRead, IdentifierRunsCommentsAndBrackets) {
  struct Case {
    std::string text, outcome;
  };
  // An identifier run swallows keyword letters and "_", so e2 or _x is one name that matches no
  // operand; "(*" opens a comment only when adjacent, and "(*)" leaves the comment open until a
  // later "*)".
  const Case cases[] = {
      // "_" continues into letters, digits, "_" and "'": one name, not the
      // symmetriser keyword
      {"_x[1]", "Parse_failure"},
      {"__+x[1]", "Parse_failure"},
      {"x[1]+_a(y[1])", generic("x[1]+_a(y[1])")},
      {"_+_1", generic("_+_1")},
      // a keyword letter with more identifier characters is a name
      {"e2(x[1])", "Parse_failure"},
      {"l'(x[1])", "Parse_failure"},
      {"x\xc0[1]", "Parse_failure"},
      {"p(x[1],a1)", generic("p(x[1],a1)")},
      // a comment needs "(" directly followed by "*", and "*)" after the
      // opening pair
      {"( *x[1]*)", generic("( *x[1]*)")},
      {"(*)x[1]", "Parse_failure"},
      {"x[1](*)", generic("x[1](*)")},
      {"(***)x[1]", "read x[1]"},
      {"(*(*)*)*)y[2]", "read y[2]"},
      {"x[1]*(**)y[2]", "read x[1]*y[2]"},
      // operator runs that are not keywords, after the first operand
      {"x[1]|y[1]", generic("x[1]|y[1]")},
      {"x[1]+/y[1]", generic("x[1]+/y[1]")},
      {"_<x[1]", generic("_<x[1]")},
  };
  for (const Case& k : cases) EXPECT_EQ(outcome(k.text), k.outcome) << Failures::quote(k.text);
}

// Every expression whose constants print exactly and whose indices are at
// least 0 prints as a text that reads back as itself, negative constants
// becoming negations, without a notice; the shorter text wins when it reads
// back.
TEST(AlgexpText, RoundTripOfRandomExpressions) {
  // A fixed seed keeps the 3000 expressions the same on every run.
  std::mt19937 gen(20240611);
  // Draws an integer in 0..n-1.
  auto below = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  // Constants chosen to print exactly under the six-digit printer, such as 1.5e-3 and 12345.6,
  // including negatives that read back as negations.
  const double constants[] = {0, 1, 2, 3, 0.5, -1, -2.5, 1e6, 1.5e-3, -0.125, 12345.6};
  std::function<E(int)> random_expr = [&](int depth) -> E {
    // At depth 0 only leaves are drawn; otherwise picks 2 to 8 become binary tags 0 to 6, 9 to 13
    // become unary tags 7 to 11, and 14 to 15 become symmetrisers, which relies on that order of
    // Tag.
    int pick = depth == 0 ? below(2) : below(16);
    if (pick == 0) return c(constants[below(std::size(constants))]);
    if (pick == 1) return F::var(below(2) == 1, below(6));
    if (pick < 9) return F::bin(static_cast<Tag>(pick - 2), random_expr(depth - 1), random_expr(depth - 1));
    if (pick < 14) return F::un(static_cast<Tag>(pick - 2), random_expr(depth - 1));
    return F::symm(static_cast<K>(below(4)), random_expr(depth - 1));
  };
  int unsafe_wins = 0;
  for (int i = 0; i < 3000; ++i) {
    E e = random_expr(1 + below(6));
    auto [s, out] = to_string_with_output(e);
    SCOPED_TRACE(show<F>(e));
    EXPECT_EQ(out, "");
    // Compared with extend_neg(e) because a negative constant such as -2.5 reads back as
    // Neg(Const(2.5)).
    EXPECT_TRUE(F::equal(F::of_string(s), F::extend_neg(e))) << s;
    std::string u = F::to_string_unsafe(e);
    bool unsafe_reads_back = F::equal(F::of_string(u), F::extend_neg(e));
    // to_string must return the unsafe text exactly when it reads back, and the safe text
    // otherwise.
    EXPECT_EQ(s, unsafe_reads_back ? u : F::to_string_safe(e));
    unsafe_wins += unsafe_reads_back;
  }
  // Both bounds make sure each of the two printer choices occurs often enough to be tested.
  EXPECT_GT(unsafe_wins, 100);
  EXPECT_LT(unsafe_wins, 2900);
}

// Texts nested a hundred thousand deep are read, evaluated, printed and
// released like any other.
TEST(AlgexpText, DeeplyNestedTexts) {
  const int depth = 100000;
  const std::vector<double> xs{3}, ys{4};

  // 100000 parentheses around x[1] leave only the variable, with no trace of the grouping.
  E parens = F::of_string(std::string(depth, '(') + "x[1]" + std::string(depth, ')'));
  EXPECT_EQ(show<F>(parens), "Var(x,1)");

  std::string minuses = std::string(depth, '-') + "y[1]";
  E negs = F::of_string(minuses);
  // An even count of minuses cancels, giving y[1]=4; the text prints back unchanged since
  // unparenthesised negations read back.
  EXPECT_EQ(F::eval(negs, xs, ys, false), 4);
  EXPECT_TRUE(F::to_string(negs) == minuses);

  // x[1]-(x[1]-(...)): only the parenthesised text reads back
  std::string nested;
  for (int i = 0; i < depth; ++i) nested += "x[1]-(";
  nested += "x[1]-y[1]" + std::string(depth, ')');
  E diffs = F::of_string(nested);
  // The innermost x[1]-y[1] is 3-4=-1, and each outer layer computes 3-v, alternating between 4
  // and -1; after an even 100000 layers the result is -1, or 1 with x and y swapped.
  EXPECT_EQ(F::eval(diffs, xs, ys, false), -1);
  EXPECT_EQ(F::eval(diffs, xs, ys, true), 1);
  auto [s, out] = to_string_with_output(diffs);
  // Dropping parentheses would regroup the differences to the left, so the safe text is chosen and
  // equals the input.
  EXPECT_TRUE(s == nested) << s.substr(0, 100);
  EXPECT_EQ(out, "");
  // a stray parenthesis at the end is reported with the whole pre-spaced text
  std::string spaced;
  // Rebuilds the reader's pre-spaced form, where each minus is surrounded by spaces, for the
  // expected failure text.
  for (char ch : nested) spaced += ch == '-' ? std::string(" - ") : std::string(1, ch);
  EXPECT_TRUE(failure_of([&] { F::of_string(nested + ")"); }) == generic(spaced + ")"));
}
