// The process-wide generator and the large-stack runner: the contract that the
// random operations and the driver rely on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base.hpp"

namespace {

// One mixed stream of draws: integers, booleans and doubles interleaved.
std::vector<double> mixed_stream(int seed, int length) {
  Base::seed(seed);
  std::vector<double> r;
  for (int i = 0; i < length; ++i) {
    switch (i % 3) {
      case 0: r.push_back(Base::random_int(1000)); break;
      case 1: r.push_back(Base::random_bool() ? 1.0 : 0.0); break;
      default: r.push_back(Base::random_float(1.0)); break;
    }
  }
  return r;
}

// A source that answers every draw with the same value.
struct Constant_source final : Base::Random_source {
  int int_below(int) override { return 0; }
  bool boolean() override { return true; }
  double float_below(double) override { return 0.25; }
};

// Each frame reads the one below it, so the frames stay on the stack.
int depth_of(int n, const volatile int* below) {
  volatile int here = *below + 1;
  return n == 0 ? here : depth_of(n - 1, &here);
}

}  // namespace

TEST(Generator, EqualSeedsRepeatTheStream) {
  const auto a = mixed_stream(7, 300), b = mixed_stream(7, 300);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, mixed_stream(8, 300));
  EXPECT_NE(mixed_stream(0, 300), mixed_stream(-1, 300));
}

TEST(Generator, DrawsStayInTheirRanges) {
  Base::seed(11);
  struct Case {
    int n;
    int draws;
  } cases[] = {{1, 50}, {2, 400}, {7, 2000}, {1 << 30, 2000}, {2147483647, 2000}};
  for (auto c : cases) {
    std::vector<int> seen(c.n <= 7 ? c.n : 0, 0);
    for (int i = 0; i < c.draws; ++i) {
      const int v = Base::random_int(c.n);
      ASSERT_GE(v, 0) << c.n;
      ASSERT_LT(v, c.n) << c.n;
      if (!seen.empty()) seen[v] = 1;
    }
    for (size_t v = 0; v < seen.size(); ++v) EXPECT_TRUE(seen[v]) << "value " << v << " below " << c.n;
  }
  bool got[2] = {false, false};
  for (int i = 0; i < 200; ++i) got[Base::random_bool()] = true;
  EXPECT_TRUE(got[0] && got[1]);
  for (double x : {1.0, 0.5, 3.0, 1e-300}) {
    for (int i = 0; i < 2000; ++i) {
      const double r = Base::random_float(x);
      ASSERT_GE(r, 0.0) << x;
      ASSERT_LT(r, x) << x;
    }
  }
}

TEST(Generator, NonPositiveBoundFails) {
  for (int n : {0, -1, -2147483647 - 1}) {
    try {
      Base::random_int(n);
      ADD_FAILURE() << "no failure for " << n;
    } catch (const Invalid_argument& e) {
      EXPECT_EQ(e.msg, "Random.int");
    }
  }
}

TEST(Generator, InstalledSourceAnswersUntilSeeded) {
  Constant_source src;
  Base::seed(3);
  const double first = Base::random_float(1.0);
  Base::set_random_source(&src);
  EXPECT_EQ(Base::random_int(5), 0);
  EXPECT_TRUE(Base::random_bool());
  EXPECT_EQ(Base::random_float(1.0), 0.25);
  // Handing back the default source returns the installed one.
  EXPECT_EQ(Base::set_random_source(nullptr), &src);
  // Seeding makes the default generator the source again.
  Base::set_random_source(&src);
  Base::seed(3);
  EXPECT_EQ(Base::random_float(1.0), first);
}

TEST(BigStack, DeepRecursionAndFailuresCrossIt) {
  int depth = 0;
  Base::with_big_stack([&] {
    const volatile int ground = 0;
    depth = depth_of(2000000, &ground);
  });
  EXPECT_EQ(depth, 2000001);
  // A failure inside reaches the caller as the same failure.
  try {
    Base::with_big_stack([] { throw Failure("deep\n"); });
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.to_string(), "Failure(\"deep\\n\")");
  }
  try {
    Base::with_big_stack([] { throw Assert_failure("common/common_base", 138, 2); });
    ADD_FAILURE() << "no failure";
  } catch (const Assert_failure& e) {
    EXPECT_EQ(e.to_string(), "Assert_failure(\"common/common_base\", 138, 2)");
  }
}
