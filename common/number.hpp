// Number kinds: four implementations of one 21-member interface (zero, one,
// of_int, to_int, of_float, succ, neg, abs, inv, exp, log, add, sub, mul, div,
// max, pow, indic, compare, to_string, of_string). A kind is a struct of static
// members; generic modules take it as a template parameter N and use N::t for
// its values. The native integer of the system is `int`.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "failure.hpp"

namespace Number {

// Reads integer text as the control files and the integer kinds take it: an
// optional "-", decimal digits or a 0x/0o/0b prefix and digits of that base,
// "_" anywhere after the first digit; the whole text, within [lo, hi].
// Fails with Failure "int_of_string".
int64_t read_integer(const std::string& s, int64_t lo, int64_t hi);
int int_of_string(const std::string& s);
// Reads float text: every "_" removed, then the whole rest as strtod reads it.
// Fails with Failure "float_of_string".
double float_of_string(const std::string& s);
// "%g".
std::string string_of_float(double x);

// Truncation toward zero of a double into an integer type; NaN gives 0 and
// values beyond the type's range give its nearest bound.
template <class I>
I truncate(double x) {
  if (std::isnan(x)) return 0;
  if (x <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (x >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(x);
}

template <class I, class F>
I conv_float_fun(F f, I x) {
  return truncate<I>(f(static_cast<double>(x)));
}

// Guards on doubles: an infinite or NaN operand makes a (positive) NaN result.
inline bool is_bad(double x) { return !std::isfinite(x); }
inline bool is_ok(double x) { return !is_bad(x); }
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
template <class F>
double ucheck(F f, double x) {
  return is_bad(x) ? nan : f(x);
}
template <class F>
double bcheck(F f, double x, double y) {
  return (is_bad(x) || is_bad(y)) ? nan : f(x, y);
}

struct Bool {
  using t = bool;
  static constexpr t zero = false;
  static constexpr t one = true;
  static t of_int(int n) { return n % 2 == 1; }
  static int to_int(t x) { return x ? 1 : 0; }
  static t of_float(double x) { return of_int(truncate<int>(x)); }
  static t succ(t x) { return !x; }
  static t neg(t x) { return x; }
  static t abs(t x) { return x; }
  static t inv(t) { return false; }
  static t exp(t) { return true; }
  static t log(t) { return false; }
  static t add(t a, t b) { return a != b; }
  static t sub(t a, t b) { return a != b; }
  static t mul(t a, t b) { return a && b; }
  static t div(t, t) { return false; }
  static t max(t a, t b) { return a || b; }
  static t pow(t a, t b) { return b ? a : true; }
  static t indic(t a, t b) { return a == b; }
  static int compare(t a, t b) { return a == b ? 0 : (a ? 1 : -1); }
  static std::string to_string(t x) { return x ? "1" : "0"; }
  static t of_string(const std::string& s) { return of_int(int_of_string(s)); }
  static double to_float(t x) { return x ? 1.0 : 0.0; }
};

// Integer kinds share their rules; arithmetic wraps on overflow.
template <class I>
struct Integer {
  using t = I;
  using U = std::make_unsigned_t<I>;
  static constexpr t zero = 0;
  static constexpr t one = 1;
  static t of_int(int n) { return static_cast<t>(n); }
  static int to_int(t x) { return static_cast<int>(x); }
  static t of_float(double x) { return truncate<t>(x); }
  static t succ(t x) { return static_cast<t>(static_cast<U>(x) + 1u); }
  static t neg(t x) { return static_cast<t>(U(0) - static_cast<U>(x)); }
  static t abs(t x) { return x >= 0 ? x : neg(x); }
  static t inv(t x) {
    return conv_float_fun<t>([](double d) { return 1.0 / d; }, x);
  }
  static t exp(t x) {
    return conv_float_fun<t>([](double d) { return std::exp(d); }, x);
  }
  static t log(t x) {
    return conv_float_fun<t>([](double d) { return std::log(d); }, x);
  }
  static t add(t a, t b) { return static_cast<t>(static_cast<U>(a) + static_cast<U>(b)); }
  static t sub(t a, t b) { return static_cast<t>(static_cast<U>(a) - static_cast<U>(b)); }
  static t mul(t a, t b) { return static_cast<t>(static_cast<U>(a) * static_cast<U>(b)); }
  static t quot(t a, t b) {
    if (b == -1) return neg(a);  // the minimum over -1 wraps
    return a / b;
  }
  static t max(t a, t b) { return a >= b ? a : b; }
  static t pow(t a, t b) {
    if (b == 0) return 1;
    if (b < 0) return 0;
    // b factors a from 1; multiplication modulo 2^n is associative, so
    // squaring gives the same product.
    U r = 1, base = static_cast<U>(a);
    for (auto e = static_cast<U>(b); e != 0; e >>= 1) {
      if (e & 1u) r *= base;
      base *= base;
    }
    return static_cast<t>(r);
  }
  static t indic(t a, t b) { return a == b ? 1 : 0; }
  static int compare(t a, t b) { return a < b ? -1 : (a > b ? 1 : 0); }
  static std::string to_string(t x) { return std::to_string(x); }
  static t of_string(const std::string& s) {
    return static_cast<t>(read_integer(s, std::numeric_limits<t>::min(), std::numeric_limits<t>::max()));
  }
};

struct Int : Integer<int> {
  static t div(t a, t b) {
    if (a == 0) return 0;
    if (b == 0) throw Division_by_zero();
    return quot(a, b);
  }
};

struct Int64 : Integer<int64_t> {
  static t div(t a, t b) {
    if (b == 0) throw Division_by_zero();
    return quot(a, b);
  }
  static t max(t a, t b) { return a > b ? a : b; }
};

struct Float {
  using t = double;
  static constexpr t zero = 0.0;
  static constexpr t one = 1.0;
  static t of_int(int n) { return static_cast<double>(n); }
  static int to_int(t x) { return truncate<int>(x); }
  static t of_float(double x) { return x; }
  static t succ(t x) { return 1.0 + x; }
  static t neg(t x) { return -x; }
  static t abs(t x) { return std::fabs(x); }
  static t inv(t x) { return is_bad(x) ? nan : 1.0 / x; }
  static t exp(t x) { return is_bad(x) ? nan : std::exp(x); }
  static t log(t x) { return is_bad(x) ? nan : std::log(x); }
  static t add(t a, t b) { return a + b; }
  static t sub(t a, t b) { return a - b; }
  static t mul(t a, t b) { return a * b; }
  static t div(t a, t b) {
    if (is_bad(a) || is_bad(b)) return nan;
    return a == 0.0 ? 0.0 : a / b;
  }
  static t max(t a, t b) {
    if (is_bad(a) || is_bad(b)) return nan;
    return a >= b ? a : b;
  }
  static t pow(t a, t b) { return (is_bad(a) || is_bad(b)) ? nan : std::pow(a, b); }
  static t indic(t a, t b) {
    if (is_bad(a) || is_bad(b)) return nan;
    return a == b ? 1.0 : 0.0;
  }
  // A total order: NaN equals NaN and lies below everything else.
  static int compare(t a, t b) {
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  static std::string to_string(t x) { return string_of_float(x); }
  static t of_string(const std::string& s) { return float_of_string(s); }
};

}  // namespace Number
