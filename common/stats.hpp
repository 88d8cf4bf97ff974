// Statistical tests on the values of a statistic over sets of trees: the
// paired sign test and Wilcoxon signed-rank test (two-sided p-values by the
// normal approximation) and the empirical power to tell an alternative sample
// from a null sample, with the small array helpers they share. No state.
#pragma once
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "failure.hpp"

namespace Stats {

// True iff x is finite (normal, subnormal or zero).
inline bool is_ok(double x) { return std::isfinite(x); }

// The elements of a that satisfy p, in their order. When a is empty or every
// element passes, a itself comes back (moved, not copied).
template <class P, class T>
std::vector<T> array_filter(P&& p, std::vector<T> a) {
  size_t n = a.size();
  size_t first_out = 0;
  while (first_out < n && p(a[first_out])) ++first_out;
  if (first_out == n) return a;
  std::vector<T> kept;
  kept.reserve(n - 1);
  kept.insert(kept.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(first_out));
  for (size_t i = first_out + 1; i < n; ++i)
    if (p(a[i])) kept.push_back(a[i]);
  return kept;
}

// Element i is f(a[i], b[i]), for i from 0 upwards. Arrays of different
// lengths fail with Assert_failure ("common/stats", 33, 2).
template <class F, class A, class B>
auto array_map2(F&& f, const std::vector<A>& a, const std::vector<B>& b)
    -> std::vector<std::decay_t<std::invoke_result_t<F&, const A&, const B&>>> {
  if (a.size() != b.size()) throw Assert_failure("common/stats", 33, 2);
  std::vector<std::decay_t<std::invoke_result_t<F&, const A&, const B&>>> r;
  r.reserve(a.size());
  for (size_t i = 0; i < a.size(); ++i) r.push_back(f(a[i], b[i]));
  return r;
}

// Two-sided sign-test p-value of the paired samples a and b: differences that
// are zero, infinite or NaN are dropped; 1.0 when none is left. Arrays of
// different lengths fail with Failure "sign_p: aligned data not same size!".
double sign_p(const std::vector<double>& a, const std::vector<double>& b);

// b when a >= 0.0, else -b (also -b when a is NaN).
inline double carry_sign(double a, double b) { return a >= 0.0 ? b : -b; }

// Two-sided Wilcoxon signed-rank p-value of the paired samples a and b:
// non-finite differences are dropped, zero differences stay and count as
// positive, tied absolute values share their average rank; 1.0 when nothing
// is left. Arrays of different lengths fail as in sign_p.
double sgn_wilcox_p(const std::vector<double>& a, const std::vector<double>& b);

// The number of elements of a that satisfy p.
template <class P, class T>
int count(P&& p, const std::vector<T>& a) {
  int c = 0;
  for (const T& x : a)
    if (p(x)) ++c;
  return c;
}

// a / b, both converted to double first.
inline double int_div(int a, int b) { return static_cast<double>(a) / static_cast<double>(b); }

// Empirical power at the given level: the share of the finite values of alt
// lying strictly outside the central interval of the sorted finite values of
// null that the level spans. 0.0 when the null sample is too small for an
// interval; NaN when alt has no finite value. An interval wider than the null
// sample (a level above 1) fails with Failure "range is too wide in power!".
double power(double level, const std::vector<double>& null, const std::vector<double>& alt);

}  // namespace Stats
