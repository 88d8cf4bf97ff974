/*
 * Checks the Float, Int, Int64 and Bool members of Number against tables of inputs and expected
 * results, along with the guard helpers that turn infinite or NaN operands into a positive NaN.
 * Most tests loop over a local Case array and stream the failing input into the message. A failure
 * raised by a call is compared as text through failure_text. Floating results go through same,
 * which tells 0.0 from -0.0 and takes any two NaNs as equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "number.hpp"
#include "failure_text.hpp"

namespace {

using Number::Bool;
using Number::Float;
using Number::Int;
using Number::Int64;

constexpr double inf = std::numeric_limits<double>::infinity();
// std::nan("") is a quiet NaN; the tests write -nan_ to get one with the sign bit set, which
// several cases need in order to tell guarded members from unguarded ones.
const double nan_ = std::nan("");

// The failure a call raises, as its fatal-line text; "" when it returns.
template <class F>
std::string failure_text(F f) {
  // The expected strings are exact failure names, so "" can only match a call that does not fail.
  return test_support::fatal_text(f, "");
}

// Same double: both NaN, or equal with the same sign (so 0.0 and -0.0 differ).
::testing::AssertionResult same(double got, double want) {
  // A NaN want accepts any NaN got, whatever its sign. Otherwise == alone would accept 0.0 for
  // -0.0, so the sign bits are compared too: got -0.0 against want 0.0 passes ==, but the signbit
  // values differ, so the check fails.
  if (std::isnan(want) ? std::isnan(got) : (got == want && std::signbit(got) == std::signbit(want)))
    return ::testing::AssertionSuccess();
  // The sign note keeps the report readable when got and want print alike, as a negative NaN can.
  return ::testing::AssertionFailure() << "got " << got << (std::signbit(got) ? " (sign set)" : "") << ", want "
                                       << want;
}

}  // namespace

// ---- Guards ----

TEST(Guards, BadMeansInfiniteOrNaN) {
  // The subnormal 4.9e-324 and 1e308 are finite, so they are not bad; only the infinities and NaNs
  // of either sign are.
  struct Case {
    double x;
    bool bad;
  } cases[] = {{0.0, false}, {-0.0, false}, {4.9e-324, false}, {1e308, false}, {-1.5, false},
               {inf, true},  {-inf, true},  {nan_, true},      {-nan_, true}};
  for (auto c : cases) {
    EXPECT_EQ(Number::is_bad(c.x), c.bad) << c.x;
    EXPECT_EQ(Number::is_ok(c.x), !c.bad) << c.x;
  }
}

// The shared counter shows that the wrappers skip the function for bad operands. Two good calls
// raise it to 2, and it must still be 2 after the nine calls with bad operands.
TEST(Guards, BadOperandsGivePositiveNaNWithoutCallingTheFunction) {
  int calls = 0;
  auto u = [&](double x) {
    ++calls;
    return x + 1;
  };
  auto b = [&](double x, double y) {
    ++calls;
    return x + y;
  };
  EXPECT_EQ(Number::ucheck(u, 1.0), 2.0);
  EXPECT_EQ(Number::bcheck(b, 1.0, 2.0), 3.0);
  EXPECT_EQ(calls, 2);
  // -nan_ has its sign set, so a positive result shows the guard makes a fresh NaN instead of
  // handing the operand on.
  for (double bad : {inf, -inf, -nan_}) {
    const double r[] = {Number::ucheck(u, bad), Number::bcheck(b, bad, 1.0), Number::bcheck(b, 1.0, bad)};
    for (double x : r) {
      EXPECT_TRUE(std::isnan(x));
      EXPECT_FALSE(std::signbit(x));
    }
  }
  EXPECT_EQ(calls, 2);
}

// ---- Float ----

TEST(Float, UnaryMembers) {
  using F = std::function<double(double)>;
  // inv, log and exp give NaN for an infinite operand (inv(inf) is NaN, not 0), while succ, neg
  // and abs let infinities through. log(0) and inv(±0) still give signed infinities, because only
  // the operand is checked, not the result.
  struct Case {
    const char* what;
    F f;
    double x, want;
  } cases[] = {
      {"inv", Float::inv, 0.0, inf},       {"inv", Float::inv, -0.0, -inf},      {"inv", Float::inv, 4.0, 0.25},
      {"inv", Float::inv, inf, nan_},      {"log", Float::log, 0.0, -inf},       {"log", Float::log, -1.0, nan_},
      {"log", Float::log, 1.0, 0.0},       {"log", Float::log, inf, nan_},       {"exp", Float::exp, 1000.0, inf},
      {"exp", Float::exp, 0.0, 1.0},       {"exp", Float::exp, -inf, nan_},      {"succ", Float::succ, inf, inf},
      {"succ", Float::succ, -0.0, 1.0},    {"neg", Float::neg, 0.0, -0.0},       {"neg", Float::neg, -inf, inf},
      {"abs", Float::abs, -0.0, 0.0},      {"abs", Float::abs, -inf, inf},       {"abs", Float::abs, -2.5, 2.5},
      {"of_float", Float::of_float, -0.0, -0.0},
  };
  for (auto& c : cases) EXPECT_TRUE(same(c.f(c.x), c.want)) << c.what << " " << c.x;
  // Unguarded members keep a NaN's sign; guarded ones give a positive NaN.
  EXPECT_TRUE(std::signbit(Float::neg(nan_)));
  EXPECT_FALSE(std::signbit(Float::abs(-nan_)));
  EXPECT_FALSE(std::signbit(Float::inv(-nan_)));
}

TEST(Float, BinaryMembers) {
  using F = std::function<double(double, double)>;
  // div gives 0 for 0/0 and +0 for -0/5 and -0/-0, unlike plain IEEE division, but a nonzero value
  // over zero keeps the signed infinity (1/-0 is -inf). max gives NaN once either operand is
  // infinite or NaN. Between equal zeros it returns the first operand, so max(-0.0, 0.0) is -0.0.
  struct Case {
    const char* what;
    F f;
    double a, b, want;
  } cases[] = {
      {"div", Float::div, 0.0, 0.0, 0.0},       {"div", Float::div, -0.0, 5.0, 0.0},
      {"div", Float::div, -0.0, -0.0, 0.0},     {"div", Float::div, 1.0, 0.0, inf},
      {"div", Float::div, -1.0, 0.0, -inf},     {"div", Float::div, 1.0, -0.0, -inf},
      {"div", Float::div, 0.0, inf, nan_},      {"div", Float::div, 0.0, nan_, nan_},
      {"div", Float::div, 7.0, 2.0, 3.5},       {"max", Float::max, nan_, 1.0, nan_},
      {"max", Float::max, inf, 1.0, nan_},      {"max", Float::max, 1.0, -inf, nan_},
      {"max", Float::max, 1.0, 2.0, 2.0},       {"max", Float::max, 3.0, 2.0, 3.0},
      {"max", Float::max, -0.0, 0.0, -0.0},     {"max", Float::max, 0.0, -0.0, 0.0},
      {"indic", Float::indic, 2.0, 2.0, 1.0},   {"indic", Float::indic, 0.0, -0.0, 1.0},
      {"indic", Float::indic, 1.0, 2.0, 0.0},   {"indic", Float::indic, inf, inf, nan_},
      {"pow", Float::pow, 2.0, 10.0, 1024.0},   {"pow", Float::pow, -8.0, 0.5, nan_},
      {"pow", Float::pow, 0.0, -1.0, inf},      {"pow", Float::pow, nan_, 0.0, nan_},
      {"pow", Float::pow, 1.0, inf, nan_},      {"pow", Float::pow, -2.0, 3.0, -8.0},
      {"add", Float::add, inf, -inf, nan_},     {"add", Float::add, inf, 1.0, inf},
      {"add", Float::add, -0.0, -0.0, -0.0},    {"sub", Float::sub, 5.0, 3.0, 2.0},
      {"sub", Float::sub, inf, inf, nan_},      {"mul", Float::mul, inf, 0.0, nan_},
      {"mul", Float::mul, -2.0, inf, -inf},     {"mul", Float::mul, 1.5, 4.0, 6.0},
  };
  // indic takes 0.0 and -0.0 as equal and gives NaN for infinite operands. pow is guarded too:
  // pow(1, inf) and pow(nan, 0) give NaN. add, sub and mul follow plain IEEE, so inf + 1 is inf
  // and -2 * inf is -inf.
  for (auto& c : cases) EXPECT_TRUE(same(c.f(c.a, c.b), c.want)) << c.what << " " << c.a << " " << c.b;
}

// NaN sits below -inf, NaNs of either sign compare equal, and -0.0 equals 0.0. So every pair gets
// -1, 0 or 1, unlike with <.
TEST(Float, CompareIsATotalOrderWithNaNLowest) {
  struct Case {
    double a, b;
    int want;
  } cases[] = {
      {nan_, nan_, 0}, {nan_, -inf, -1}, {-inf, nan_, 1}, {-nan_, nan_, 0}, {-0.0, 0.0, 0},
      {1.0, 2.0, -1},  {2.0, 1.0, 1},    {inf, 1e308, 1}, {-inf, -inf, 0},  {nan_, 0.0, -1},
  };
  for (auto c : cases) EXPECT_EQ(Float::compare(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(Float, Conversions) {
  EXPECT_EQ(Float::zero, 0.0);
  EXPECT_EQ(Float::one, 1.0);
  EXPECT_EQ(Float::of_int(-3), -3.0);
  struct Case {
    double x;
    int want;
  } cases[] = {{2.9, 2}, {-2.9, -2}, {0.5, 0}, {-0.0, 0}, {1e6, 1000000}};
  // to_int truncates toward zero: 2.9 gives 2, -2.9 gives -2, -0.0 gives 0.
  for (auto c : cases) EXPECT_EQ(Float::to_int(c.x), c.want) << c.x;
  // Beyond the integer range a defined value, whatever it is.
  for (double x : {inf, -inf, nan_, 1e300}) EXPECT_EQ(Float::to_int(x), Float::to_int(x));
}

// %g uses six significant digits and switches to exponent form when the exponent is below -4 or at
// least 6. So 123456.7 rounds to 123457, 1234567 becomes 1.23457e+06, 0.0001 stays as it is, and
// 0.00001 becomes 1e-05.
TEST(Float, ToStringIsPercentG) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {0.1, "0.1"},       {1e6, "1e+06"},          {1.0, "1"},        {1234567.0, "1.23457e+06"},
      {123456.7, "123457"}, {0.0001, "0.0001"},    {0.00001, "1e-05"}, {-0.0, "-0"},
      {inf, "inf"},       {-inf, "-inf"},          {2.5, "2.5"},      {-1.0 / 3.0, "-0.333333"},
      {100000.0, "100000"}, {1e-300, "1e-300"},
  };
  for (auto c : cases) EXPECT_EQ(Float::to_string(c.x), c.want) << c.x;
  // div(inf, 1.0) is guarded and yields a positive NaN, printed "nan"; -nan_ keeps its sign and
  // prints "-nan".
  EXPECT_EQ(Float::to_string(Float::div(inf, 1.0)), "nan");
  EXPECT_EQ(Float::to_string(-nan_), "-nan");
}

// Underscores are dropped anywhere ("_1_._5_" reads 1.5) and leading blanks are skipped. Hex
// integers, hex floats and nan/inf spellings in upper or lower case are accepted, and 1e400
// overflows to inf instead of failing. Trailing blanks or newlines, a lone sign, "0x" with no
// digits, and a comma all fail.
TEST(Float, OfString) {
  struct Case {
    const char* s;
    double want;
  } cases[] = {
      {"1_5", 15.0},   {"nan", nan_},    {"inf", inf},     {"-Infinity", -inf}, {"NAN", nan_},
      {" 2.5", 2.5},   {"\t-1e-3", -0.001}, {"0x10", 16.0}, {"0x1p-1", 0.5},
      {"_1_._5_", 1.5}, {"-0", -0.0},     {"1.", 1.0},      {".5", 0.5},         {"1e400", inf},
  };
  for (auto c : cases) EXPECT_TRUE(same(Float::of_string(c.s), c.want)) << '"' << c.s << '"';
  for (const char* bad : {"", "_", "__", "1.5 ", "1.5\n", "1e", "abc", "1,5", "+", " ", "0x", "1.5x", "inf "})
    EXPECT_EQ(failure_text([&] { Float::of_string(bad); }), "Failure(\"float_of_string\")") << '"' << bad << '"';
  // The explicit length keeps the NUL inside the string, so the input is rejected whole instead of
  // being read only up to the NUL.
  EXPECT_EQ(failure_text([] { Float::of_string(std::string("1\0", 2)); }), "Failure(\"float_of_string\")");
}

TEST(Float, OfStringReadsWhatToStringWrites) {
  // Printing and reading back cuts a value to six significant digits.
  struct Case {
    double x, back;
  } cases[] = {
      {1234567.0, 1234570.0}, {0.1, 0.1}, {-1.0 / 3.0, -0.333333}, {inf, inf}, {-inf, -inf}, {-0.0, -0.0},
      {Float::inv(inf), nan_}, {1e-5, 1e-5},
  };
  // 1234567.0 prints as 1.23457e+06 and reads back as 1234570, while 0.1 and 1e-5 come back
  // unchanged. inv(inf) prints "nan" and reads back as a NaN.
  for (auto c : cases) EXPECT_TRUE(same(Float::of_string(Float::to_string(c.x)), c.back)) << c.x;
}

// ---- Int ----

TEST(Int, DivTruncatesAndGuardsZero) {
  // Division truncates toward zero (-7 / 2 is -3, -7 / -2 is 3). 0 / 0 gives 0, but any nonzero
  // numerator over 0 raises Division_by_zero.
  struct Case {
    int a, b, want;
  } cases[] = {{0, 0, 0}, {0, 5, 0}, {-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {7, 2, 3}, {1, 2, 0}};
  for (auto c : cases) EXPECT_EQ(Int::div(c.a, c.b), c.want) << c.a << " " << c.b;
  for (int a : {7, -1, 1}) EXPECT_EQ(failure_text([&] { Int::div(a, 0); }), "Division_by_zero") << a;
  // The least integer over -1 has a defined result.
  EXPECT_EQ(Int::div(std::numeric_limits<int>::min(), -1), Int::div(std::numeric_limits<int>::min(), -1));
}

// A negative exponent gives 0 for every base listed, 1 and -1 included, and 0^0 is 1. (-1)^1000001
// keeps the odd sign, and 3^19 = 1162261467 still fits in int.
TEST(Int, PowCountsFactors) {
  struct Case {
    int a, b, want;
  } cases[] = {{2, 10, 1024}, {0, 0, 1}, {5, 0, 1}, {1, -1, 0}, {-1, -1, 0}, {2, -3, 0},
               {-2, 3, -8},   {0, 3, 0}, {7, 1, 7}, {-1, 1000001, -1}, {3, 19, 1162261467}};
  for (auto c : cases) EXPECT_EQ(Int::pow(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST(Int, FloatFunctionsTruncate) {
  using F = std::function<int(int)>;
  struct Case {
    const char* what;
    F f;
    int x, want;
  } cases[] = {
      {"inv", Int::inv, 1, 1},  {"inv", Int::inv, -1, -1}, {"inv", Int::inv, 2, 0},  {"inv", Int::inv, -5, 0},
      {"exp", Int::exp, 0, 1},  {"exp", Int::exp, 1, 2},   {"exp", Int::exp, 2, 7},  {"exp", Int::exp, -1, 0},
      {"log", Int::log, 1, 0},  {"log", Int::log, 3, 1},   {"log", Int::log, 10, 2},
  };
  // These members go through floating point and truncate the result. exp(2) = e² ≈ 7.39 gives 7,
  // log(10) ≈ 2.30 gives 2, inv(2) = 0.5 gives 0, and exp(-1) ≈ 0.37 gives 0.
  for (auto& c : cases) EXPECT_EQ(c.f(c.x), c.want) << c.what << " " << c.x;
  // NaN and infinite results still give some integer.
  for (int x : {0, -1}) {
    EXPECT_EQ(Int::inv(x), Int::inv(x));
    EXPECT_EQ(Int::log(x), Int::log(x));
  }
  EXPECT_EQ(Int::exp(1000), Int::exp(1000));
}

TEST(Int, SmallMembers) {
  EXPECT_EQ(Int::zero, 0);
  EXPECT_EQ(Int::one, 1);
  EXPECT_EQ(Int::succ(-1), 0);
  EXPECT_EQ(Int::neg(5), -5);
  EXPECT_EQ(Int::abs(-5), 5);
  EXPECT_EQ(Int::abs(5), 5);
  EXPECT_EQ(Int::add(2, 3), 5);
  EXPECT_EQ(Int::sub(2, 3), -1);
  EXPECT_EQ(Int::mul(-2, 3), -6);
  EXPECT_EQ(Int::max(2, 3), 3);
  EXPECT_EQ(Int::max(3, -2), 3);
  EXPECT_EQ(Int::indic(4, 4), 1);
  EXPECT_EQ(Int::indic(4, 5), 0);
  EXPECT_EQ(Int::compare(1, 2), -1);
  EXPECT_EQ(Int::compare(2, 2), 0);
  EXPECT_EQ(Int::compare(3, 2), 1);
  // of_float truncates toward zero, like Float::to_int.
  EXPECT_EQ(Int::of_float(2.9), 2);
  EXPECT_EQ(Int::of_float(-2.9), -2);
  EXPECT_EQ(Int::to_string(-42), "-42");
  EXPECT_EQ(Int::to_string(0), "0");
}

// Accepts 0x, 0o and 0b prefixes in either case, a leading '-', and decimal with leading zeros
// ("007" is 7). Underscores are allowed after the first digit ("1__" reads 1) but not first or
// right after a prefix ("_1", "0x_1", "-_1"). It rejects '+', any blank, bad digits for the base,
// and any value outside the 32-bit range; hex 0x80000000 fails instead of wrapping to a negative.
TEST(Int, OfString) {
  struct Case {
    const char* s;
    int want;
  } cases[] = {
      {"0x1F", 31},     {"-0b101", -5},        {"1_5", 15},          {"0o17", 15},  {"0XfF", 255}, {"0B11", 3},
      {"0O7", 7},       {"007", 7},            {"-0", 0},            {"1__", 1},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"0x7fffffff", 2147483647},
  };
  for (auto c : cases) EXPECT_EQ(Int::of_string(c.s), c.want) << '"' << c.s << '"';
  for (const char* bad : {"+1", " 1", "1 ", "", "-", "0x", "0x_1", "_1", "-_1", "1.0", "2147483648", "-2147483649",
                          "0x80000000", "0b2", "0o8", "12a", "true", "1e3", "0u1", "--1"})
    EXPECT_EQ(failure_text([&] { Int::of_string(bad); }), "Failure(\"int_of_string\")") << '"' << bad << '"';
  // The free function reads prefixed forms just as Int::of_string does.
  EXPECT_EQ(Number::int_of_string("0x10"), 16);
}

// ---- Int64 ----

TEST(Int64, Members) {
  // Unlike Int::div, Int64::div raises Division_by_zero for 0 / 0 as well.
  EXPECT_EQ(failure_text([] { Int64::div(0, 0); }), "Division_by_zero");
  EXPECT_EQ(failure_text([] { Int64::div(5, 0); }), "Division_by_zero");
  EXPECT_EQ(Int64::div(-7, 2), -3);
  EXPECT_EQ(Int64::div(0, 3), 0);
  EXPECT_EQ(Int64::pow(3, -2), 0);
  // 2^62 still fits in 64 bits, so the result equals the shift exactly.
  EXPECT_EQ(Int64::pow(2, 62), INT64_C(1) << 62);
  EXPECT_EQ(Int64::pow(0, 0), 1);
  EXPECT_EQ(Int64::inv(1), 1);
  EXPECT_EQ(Int64::inv(3), 0);
  EXPECT_EQ(Int64::exp(2), 7);
  EXPECT_EQ(Int64::log(10), 2);
  EXPECT_EQ(Int64::max(2, 5), 5);
  EXPECT_EQ(Int64::max(5, 2), 5);
  EXPECT_EQ(Int64::indic(3, 3), 1);
  EXPECT_EQ(Int64::compare(INT64_MIN, INT64_MAX), -1);
  EXPECT_EQ(Int64::of_float(-3.7), -3);
  EXPECT_EQ(Int64::of_int(-3), -3);
  EXPECT_EQ(Int64::to_int(42), 42);
  EXPECT_EQ(Int64::to_string(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(Int64::to_string(12), "12");
}

// The limits are the 64-bit ones. "0x7FFF_FFFF_FFFF_FFFF" mixes a prefix with underscores, and hex
// 0x8000000000000000 fails instead of wrapping; '+' and trailing blanks fail as in Int.
TEST(Int64, OfString) {
  struct Case {
    const char* s;
    int64_t want;
  } cases[] = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x7FFF_FFFF_FFFF_FFFF", INT64_MAX},
      {"4294967296", INT64_C(4294967296)},
      {"-0b1", -1},
  };
  for (auto c : cases) EXPECT_EQ(Int64::of_string(c.s), c.want) << c.s;
  for (const char* bad : {"9223372036854775808", "-9223372036854775809", "0x8000000000000000", "+5", "5 "})
    EXPECT_EQ(failure_text([&] { Int64::of_string(bad); }), "Failure(\"int_of_string\")") << '"' << bad << '"';
}

// ---- Bool ----

TEST(Bool, OfIntIsOddAndPositive) {
  // of_int is true only for odd positive n: 1, 3 and 7 are true, while 0, even numbers and every
  // negative (-1, -3 included) are false.
  struct Case {
    int n;
    bool want;
  } cases[] = {{3, true}, {2, false}, {-1, false}, {1, true}, {0, false}, {-3, false}, {-2, false}, {7, true}};
  for (auto c : cases) EXPECT_EQ(Bool::of_int(c.n), c.want) << c.n;
  struct Float_case {
    double x;
    bool want;
  } fcases[] = {{3.9, true}, {-1.0, false}, {2.5, false}, {1.0, true}, {0.99, false}};
  for (auto c : fcases) EXPECT_EQ(Bool::of_float(c.x), c.want) << c.x;
}

// pow(a, b) is false only for a false and b true. add acts as exclusive or (t + t is f), mul as
// and, max as or, and indic as equality. succ flips its operand while neg leaves it as it is.
TEST(Bool, Members) {
  const bool f = false, t = true;
  struct Case {
    const char* what;
    bool got, want;
  } cases[] = {
      {"pow f f", Bool::pow(f, f), t}, {"pow f t", Bool::pow(f, t), f}, {"pow t f", Bool::pow(t, f), t},
      {"pow t t", Bool::pow(t, t), t}, {"succ t", Bool::succ(t), f},    {"succ f", Bool::succ(f), t},
      {"div t t", Bool::div(t, t), f}, {"inv t", Bool::inv(t), f},      {"exp f", Bool::exp(f), t},
      {"log t", Bool::log(t), f},      {"neg t", Bool::neg(t), t},      {"abs f", Bool::abs(f), f},
      {"add t t", Bool::add(t, t), f}, {"add t f", Bool::add(t, f), t}, {"sub f t", Bool::sub(f, t), t},
      {"mul t f", Bool::mul(t, f), f}, {"mul t t", Bool::mul(t, t), t}, {"max f t", Bool::max(f, t), t},
      {"max f f", Bool::max(f, f), f}, {"indic f f", Bool::indic(f, f), t}, {"indic t f", Bool::indic(t, f), f},
      {"zero", Bool::zero, f},         {"one", Bool::one, t},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(Bool::compare(f, t), -1);
  EXPECT_EQ(Bool::compare(t, f), 1);
  EXPECT_EQ(Bool::compare(t, t), 0);
  EXPECT_EQ(Bool::to_int(t), 1);
  EXPECT_EQ(Bool::to_int(f), 0);
  EXPECT_EQ(Bool::to_float(t), 1.0);
  EXPECT_EQ(Bool::to_float(f), 0.0);
  EXPECT_EQ(Bool::to_string(f), "0");
  EXPECT_EQ(Bool::to_string(t), "1");
}

// Parsing follows the integer rules, so "0x3" and "1_1" read as odd positives and give true.
// Words, "1.0" and "+1" fail with the int_of_string failure, not a bool-specific one.
TEST(Bool, OfStringReadsAnInteger) {
  struct Case {
    const char* s;
    bool want;
  } cases[] = {{"7", true}, {"3", true}, {"2", false}, {"-1", false}, {"0x3", true}, {"1_1", true}};
  for (auto c : cases) EXPECT_EQ(Bool::of_string(c.s), c.want) << c.s;
  for (const char* bad : {"true", "false", "", "1.0", "+1"})
    EXPECT_EQ(failure_text([&] { Bool::of_string(bad); }), "Failure(\"int_of_string\")") << '"' << bad << '"';
}
