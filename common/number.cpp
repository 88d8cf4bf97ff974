/*
 * Parses integer and float text and prints floats. read_integer reads an optional sign, an
 * optional base prefix and digits, skipping "_", and keeps the value within [lo, hi];
 * int_of_string uses it with the bounds of int. Any bad text throws Failure.
 */
#include "number.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Number {

int64_t read_integer(const std::string& s, int64_t lo, int64_t hi) {
  auto fail = [] { throw Failure("int_of_string"); };
  size_t i = 0, n = s.size();
  bool negative = false;
  if (i < n && s[i] == '-') {
    negative = true;
    ++i;
  }
  unsigned base = 10;
  // A prefix needs two characters, so "0" alone stays decimal; "0x" with nothing after fails at
  // the first-digit check.
  if (i + 1 < n && s[i] == '0') {
    switch (s[i + 1]) {
      case 'x': case 'X': base = 16; i += 2; break;
      case 'o': case 'O': base = 8; i += 2; break;
      case 'b': case 'B': base = 2; i += 2; break;
      default: break;
    }
  }
  auto digit = [base](char c) -> int {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    return d < static_cast<int>(base) ? d : -1;
  };
  if (i >= n || digit(s[i]) < 0) fail();
  // Accumulate the magnitude, bounded by the largest magnitude allowed.
  uint64_t limit = negative ? static_cast<uint64_t>(-(lo + 1)) + 1u : static_cast<uint64_t>(hi);
  uint64_t v = 0;
  for (; i < n; ++i) {
    if (s[i] == '_') continue;
    int d = digit(s[i]);
    if (d < 0) fail();
    // This tests v * base + d > limit without forming a value that could wrap.
    if (v > (limit - static_cast<uint64_t>(d)) / base) fail();
    v = v * base + static_cast<uint64_t>(d);
  }
  // Subtracting one before negating lets a magnitude of 2^63 give INT64_MIN.
  if (negative) return v == 0 ? 0 : -static_cast<int64_t>(v - 1) - 1;
  return static_cast<int64_t>(v);
}

int int_of_string(const std::string& s) {
  return static_cast<int>(read_integer(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double float_of_string(const std::string& s) {
  std::string t;
  t.reserve(s.size());
  for (char c : s)
    if (c != '_') t += c;
  if (t.empty()) throw Failure("float_of_string");
  const char* b = t.c_str();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(b, &end);
  // The whole text must be consumed, so "1.5x" fails.
  if (end == b || static_cast<size_t>(end - b) != t.size()) throw Failure("float_of_string");
  return v;
}

std::string string_of_float(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

}  // namespace Number
