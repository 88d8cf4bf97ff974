// General utilities: the process-wide pseudo-random generator, the weighted
// sampler, the best list, list and array routines, the time stamp, the
// control-file finders, and the large-stack runner.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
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

}  // namespace Base
