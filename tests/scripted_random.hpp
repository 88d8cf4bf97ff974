// A scripted generator for tests: the process-wide draws replay a given list,
// so that a test decides every random choice of the code under test.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base.hpp"

namespace test_support {

// One scripted draw: its kind ('i' integer, 'b' boolean, 'f' float), the value
// it gives (a boolean as 0 or 1) and, unless NaN, the bound it must be asked
// with.
struct Draw {
  char kind;
  double value;
  double bound = std::numeric_limits<double>::quiet_NaN();
};

// Replays its draws in order. A draw of another kind or bound than the next
// scripted one, an integer value not below its bound, or a draw past the end
// fails the test and throws std::logic_error, which stops the code under test.
struct Replay : Base::Random_source {
  std::deque<Draw> draws;          // the draws still to come
  std::vector<double> bounds;      // the bound of every integer and float draw asked
  std::vector<std::string> log;    // "int <v>", "bool <0|1>" or "draw", per draw given

  Replay() = default;
  explicit Replay(const std::vector<Draw>& ds) : draws(ds.begin(), ds.end()) {}

  int int_below(int n) override {
    bounds.push_back(n);
    const int v = static_cast<int>(next('i', n).value);
    if (v < 0 || v >= n) fail("int " + std::to_string(v) + " scripted for a draw below " + std::to_string(n));
    log.push_back("int " + std::to_string(v));
    return v;
  }
  bool boolean() override {
    const bool v = next('b', std::numeric_limits<double>::quiet_NaN()).value != 0.0;
    log.push_back(std::string("bool ") + (v ? "1" : "0"));
    return v;
  }
  double float_below(double x) override {
    bounds.push_back(x);
    const double v = next('f', x).value;
    log.push_back("draw");
    return v;
  }

 private:
  static std::string describe(char kind, double value, double bound) {
    std::ostringstream o;
    o << (kind == 'i' ? "int" : kind == 'b' ? "bool" : "float");
    if (!std::isnan(bound)) o << " below " << bound;
    if (!std::isnan(value)) o << " -> " << value;
    return o.str();
  }
  [[noreturn]] static void fail(const std::string& what) {
    ADD_FAILURE() << "script: " << what;
    throw std::logic_error("script: " + what);
  }
  Draw next(char kind, double bound) {
    const std::string asked = describe(kind, std::numeric_limits<double>::quiet_NaN(), bound);
    if (draws.empty()) fail("unexpected draw: " + asked);
    const Draw d = draws.front();
    if (d.kind != kind || (!std::isnan(d.bound) && d.bound != bound))
      fail("expected " + describe(d.kind, d.value, d.bound) + ", got " + asked);
    draws.pop_front();
    return d;
  }
};

// Installs a source for the life of the object, then puts the previous one back.
struct Source_guard {
  Base::Random_source* prev;
  explicit Source_guard(Base::Random_source* s) : prev(Base::set_random_source(s)) {}
  ~Source_guard() { Base::set_random_source(prev); }
  Source_guard(const Source_guard&) = delete;
  Source_guard& operator=(const Source_guard&) = delete;
};

// The result of f run with the scripted draws as the generator; every draw
// must be used.
template <class F>
auto scripted(const std::vector<Draw>& draws, F&& f) {
  Replay src(draws);
  Source_guard guard(&src);
  auto r = std::forward<F>(f)();
  EXPECT_EQ(src.draws.size(), 0u) << "draws left over";
  return r;
}

}  // namespace test_support
