// General utilities: the process-wide pseudo-random generator, the weighted
// sampler, the best list, list and array routines, the time stamp, the
// control-file finders, and the large-stack runner.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "failure.hpp"

namespace Base {

// ---- The process-wide pseudo-random generator ----
// A source of draws. The default one is a seedable 64-bit Mersenne twister;
// tests install a scripted source that replays a given stream of draws.
struct Random_source {
  virtual ~Random_source() = default;
  // A uniform integer in [0, n); n >= 1.
  virtual int int_below(int n) = 0;
  virtual bool boolean() = 0;
  // A uniform double in [0, x).
  virtual double float_below(double x) = 0;
};

// Seeds the default generator (and makes it the current source again).
void seed(int s);
// Installs a source (nullptr: back to the default generator); returns the
// previous one. The caller keeps ownership.
Random_source* set_random_source(Random_source* src);

// The three draws. random_int fails with Invalid_argument "Random.int" when
// n <= 0.
int random_int(int n);
bool random_bool();
double random_float(double x);

// ---- Running deep work ----
// Runs f on a thread whose stack is large enough for any recursion that an
// input fitting in memory can cause, and waits for it. An exception thrown
// by f is rethrown in the caller.
void with_big_stack(const std::function<void()>& f);

// ---- Averages ----
// The sum of a, added from 0.0 in index order, over its length; NaN when a
// is empty.
double float_arr_avg(const std::vector<double>& a);

// ---- Weighted sampling ----
// Turns the weights w, in place, into normalised cumulative weights:
// w[0] / total, then w[i - 1] + w[i] / total. A zero total makes every entry
// NaN. Empty w fails with Invalid_argument "index out of bounds".
void make_cdf(std::vector<double>& w);

// Draws values in proportion to their weights. Every draw takes exactly one
// random_float(1.0) from the process-wide generator and returns the value at
// the first cumulative weight that the draw does not exceed (a NaN weight
// stops the walk too); a draw beyond every weight fails with
// Invalid_argument "index out of bounds".
template <class T>
class Sampler {
 public:
  Sampler(std::vector<T> values, std::vector<double> cdf) : values_(std::move(values)), cdf_(std::move(cdf)) {
    stop_ = cdf_.size();
    for (size_t i = 0; i < cdf_.size(); ++i)
      if (cdf_[i] != cdf_[i]) {
        stop_ = i;
        break;
      }
    sorted_ = true;
    for (size_t i = 1; i < stop_; ++i)
      if (cdf_[i] < cdf_[i - 1]) {
        sorted_ = false;
        break;
      }
  }

  T draw() const {
    const double r = random_float(1.0);
    size_t i;
    if (sorted_) {
      // The entries before the first NaN never decrease: the first one that r
      // does not exceed is found by bisection.
      i = static_cast<size_t>(std::lower_bound(cdf_.begin(), cdf_.begin() + static_cast<std::ptrdiff_t>(stop_), r) -
                              cdf_.begin());
    } else {
      i = 0;
      while (i < cdf_.size() && r > cdf_[i]) ++i;
    }
    if (i >= cdf_.size() || i >= values_.size()) Failures::index_out_of_bounds();
    return values_[i];
  }

  const std::vector<T>& values() const { return values_; }
  const std::vector<double>& cdf() const { return cdf_; }

 private:
  std::vector<T> values_;
  std::vector<double> cdf_;
  size_t stop_ = 0;     // index of the first NaN weight, or the length
  bool sorted_ = true;  // the weights before stop_ never decrease
};

// A sampler over values v with weights w (of the same length). make_cdf is
// applied to the caller's array w, which is overwritten.
template <class T>
Sampler<T> sampler(std::vector<T> v, std::vector<double>& w) {
  make_cdf(w);
  return Sampler<T>(std::move(v), w);
}
template <class T>
Sampler<T> sampler(std::vector<T> v, std::vector<double>&& w) {
  make_cdf(w);
  return Sampler<T>(std::move(v), std::move(w));
}

// A sampler over the (value, weight) pairs, in list order.
template <class T>
Sampler<T> sampler_of_list(const std::vector<std::pair<T, double>>& l) {
  std::vector<T> v;
  std::vector<double> w;
  v.reserve(l.size());
  w.reserve(l.size());
  for (const auto& [x, wx] : l) {
    v.push_back(x);
    w.push_back(wx);
  }
  return sampler(std::move(v), std::move(w));
}

// ---- Time stamp ----
// "%08d" of the whole seconds elapsed since 1136295272 seconds after the
// epoch: time_string() for now, time_string_at(t) for t seconds after the
// epoch.
std::string time_string();
std::string time_string_at(int64_t t);

// ---- Lists ----
// A copy of l with element n replaced by f of it; an unchanged copy when n
// is outside l. f is applied at most once.
template <class T, class F>
std::vector<T> modify_list(F&& f, int n, const std::vector<T>& l) {
  std::vector<T> r(l);
  if (n >= 0 && static_cast<size_t>(n) < l.size()) r[static_cast<size_t>(n)] = f(l[static_cast<size_t>(n)]);
  return r;
}

// l without its last element; the empty list stays empty.
template <class T>
std::vector<T> shorten(const std::vector<T>& l) {
  if (l.empty()) return {};
  return std::vector<T>(l.begin(), l.end() - 1);
}

// The last element; the empty list fails with Failure "empty list fed to last".
template <class T>
T last(const std::vector<T>& l) {
  if (l.empty()) throw Failure("empty list fed to last");
  return l.back();
}

// ---- Best list ----
// The best list of at most n entries (count, item) of arr by the score f,
// best first. An offered item passes every entry that scores above it; at
// the first entry that it reaches, an equal score and an equal item (==)
// raise that entry's count, anything else puts a new entry (1, item) in
// front of it. The first items fill the list up to n distinct entries; each
// later item is offered only when it scores at least the last entry, which
// then leaves whenever a new entry comes in. Scores are compared as doubles
// (every comparison with NaN is false) and are not stored: f is called
// again on each visit. With n <= 0 a non-empty arr fails with Failure
// "empty list fed to last".
template <class T, class F>
std::vector<std::pair<int, T>> skim(F&& f, const std::vector<T>& arr, int n) {
  std::vector<std::pair<int, T>> list;
  auto offer = [&](const T& x, bool trim) {
    const double s = f(x);
    size_t k = 0;
    double sk = 0.0;
    for (; k < list.size(); ++k) {
      sk = f(list[k].second);
      if (!(s < sk)) break;
    }
    if (k == list.size()) {
      list.emplace_back(1, x);
      return;
    }
    if (sk == s && list[k].second == x) {
      ++list[k].first;
      return;
    }
    list.emplace(list.begin() + static_cast<std::ptrdiff_t>(k), 1, x);
    if (trim) list.pop_back();
  };
  size_t i = 0;
  for (; i < arr.size() && n > 0 && list.size() < static_cast<size_t>(n); ++i) offer(arr[i], false);
  for (; i < arr.size(); ++i) {
    if (list.empty()) throw Failure("empty list fed to last");
    const double worst = f(list.back().second);
    if (f(arr[i]) >= worst) offer(arr[i], true);
  }
  return list;
}

// ---- Control files ----
// The absolute paths of the entries of the current directory whose names
// match "\.ctl$", in directory-listing order.
std::vector<std::string> find_ctls();
// find_ctls in each directory of dirs (relative to the current directory),
// concatenated in list order. The current directory is the starting one
// again afterwards.
std::vector<std::string> find_all_ctls(const std::vector<std::string>& dirs);

// ---- Arrays ----
// An array of exactly n elements of a: its first n when a holds at least n,
// else element i is a[(i * len) / n]. An empty a with n > 0 fails with
// Invalid_argument "index out of bounds".
template <class T>
std::vector<T> spread_arr(const std::vector<T>& a, int n) {
  if (n < 0) Failures::index_out_of_bounds();
  const auto len = static_cast<int64_t>(a.size());
  if (len >= n) return std::vector<T>(a.begin(), a.begin() + n);
  if (len == 0) Failures::index_out_of_bounds();
  std::vector<T> r;
  r.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) r.push_back(a[static_cast<size_t>((i * len) / n)]);
  return r;
}

}  // namespace Base
