#include "stats.hpp"

#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <cstdint>

#include "number.hpp"

namespace Stats {

namespace {

const char* const not_same_size = "sign_p: aligned data not same size!";

// Two-sided p-value of a standard normal statistic: the upper tail above a
// positive z, the lower tail below any other, doubled.
double two_sided(double z) {
  return z > 0.0 ? 2.0 * gsl_cdf_gaussian_Q(z, 1.0) : 2.0 * gsl_cdf_gaussian_P(z, 1.0);
}

}  // namespace

double sign_p(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) throw Failure(not_same_size);
  // Only the counts matter: how many differences are kept, and how many of
  // those are positive.
  int kept = 0, positive = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    double d = a[i] - b[i];
    if (is_ok(d) && d != 0.0) {
      ++kept;
      if (d > 0.0) ++positive;
    }
  }
  if (kept == 0) return 1.0;
  double n = static_cast<double>(kept);
  double s = static_cast<double>(positive);
  double z = (s - (n + 1.0) * 0.5) / (0.5 * std::sqrt(n));
  return two_sided(z);
}

double sgn_wilcox_p(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) throw Failure(not_same_size);
  std::vector<double> d;
  d.reserve(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    double x = a[i] - b[i];
    if (is_ok(x)) d.push_back(x);
  }
  size_t n = d.size();
  if (n == 0) return 1.0;
  std::sort(d.begin(), d.end(), [](double x, double y) { return std::fabs(x) < std::fabs(y); });
  // Positions p..q (1-based) of a run of equal absolute values all get the
  // rank (p + q) / 2; zero differences count as positive.
  double w = 0.0;
  size_t i = 0;
  while (i < n) {
    size_t j = i + 1;
    while (j < n && std::fabs(d[j]) == std::fabs(d[i])) ++j;
    double rank = static_cast<double>((i + 1) + j) / 2.0;
    for (size_t k = i; k < j; ++k) w += d[k] >= 0.0 ? rank : -rank;
    i = j;
  }
  double nf = static_cast<double>(n);
  double sd = std::sqrt(nf * (nf + 1.0) * (2.0 * nf + 1.0) / 6.0);
  return two_sided(w / sd);
}

double power(double level, const std::vector<double>& null, const std::vector<double>& alt) {
  std::vector<double> sorted;
  sorted.reserve(null.size());
  for (double x : null)
    if (is_ok(x)) sorted.push_back(x);
  int64_t n = static_cast<int64_t>(sorted.size());
  int64_t t = Number::truncate<int64_t>(0.5 * level * static_cast<double>(n));
  int64_t h = n / 2;
  // lo = h - t and hi = h + t - 1, compared without overflowing: a t above h
  // puts lo below 0 (and then hi at or past n); a negative t leaves lo above
  // hi inside the sample.
  if (t > h) throw Failure("range is too wide in power!");
  if (t <= 0) return 0.0;
  int64_t lo = h - t, hi = h + t - 1;
  if (lo >= hi) return 0.0;
  // Only the values at positions lo and hi of the sorted sample are needed.
  std::nth_element(sorted.begin(), sorted.begin() + hi, sorted.end());
  std::nth_element(sorted.begin(), sorted.begin() + lo, sorted.begin() + hi);
  double low = sorted[static_cast<size_t>(lo)];
  double high = sorted[static_cast<size_t>(hi)];
  int outside = 0, finite = 0;
  for (double x : alt) {
    if (!is_ok(x)) continue;
    ++finite;
    if (x < low || x > high) ++outside;
  }
  return static_cast<double>(outside) / static_cast<double>(finite);
}

}  // namespace Stats
