/*
 * Checks the statistics helpers: the finiteness test, the paired sign and signed-rank p-values,
 * the power of a sample interval, and small array utilities. Each test runs a table of cases
 * through one function and compares against exact values, with p-values matched to 1e-12. Failures
 * are turned into their text by fatal_text, so the expected message can be compared as a string.
 * Non-finite differences and values are expected to be dropped before counting, which is why many
 * cases mix Inf and NaN into otherwise small samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "stats.hpp"
#include "failure_text.hpp"

namespace {

using V = std::vector<double>;
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Two-sided normal p-values of the z values the cases below produce.
const double p_z_m0707 = 0.47950012218695354;  // z = -1/sqrt 2
// The sign-test cases fit z = (k - n/2 - 0.5) / (sqrt n / 2), with n finite nonzero differences of
// which k are positive; for example, one difference of +1 and one of -1 give (1 - 1 - 0.5) / (sqrt
// 2 / 2) = -1/sqrt 2.
const double p_z_1 = 0.31731050786291415;      // |z| = 1
const double p_z_1p5 = 0.13361440253771617;
const double p_z_m0p5 = 0.6170750774519738;
const double p_z_m2 = 0.04550026389635844;

// Both ends are included: iota(1, 100) holds 100 values.
V iota(int from, int to) {
  V v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// Yields the fatal failure's text, or "no failure" when the call returns normally.
std::string failure_of(const std::function<void()>& f) { return test_support::fatal_text(f, "no failure"); }

}  // namespace

// Denormals and the largest negative values still count as finite; only infinities and NaN are
// refused.
TEST(Stats, IsOkAcceptsExactlyTheFiniteValues) {
  struct Case {
    double x;
    bool ok;
  } cases[] = {{0.0, true},  {-0.0, true}, {std::numeric_limits<double>::denorm_min(), true},
               {-1e308, true}, {Inf, false}, {-Inf, false}, {NaN, false}};
  for (const auto& c : cases) EXPECT_EQ(Stats::is_ok(c.x), c.ok) << c.x;
}

// For "all positive", n = 4 and k = 4 give (4 - 2 - 0.5) / 1 = 1.5; for "single negative", n = 1
// and k = 0 give (0 - 0.5 - 0.5) / 0.5 = -2.
TEST(Stats, SignTest) {
  struct Case {
    const char* what;
    V a, b;
    double p;
  } cases[] = {
      {"zero difference dropped", {1, 2, 3}, {0, 2, 4}, p_z_m0707},
      {"nothing left", {1, Inf, NaN, 5}, {1, Inf, 0, 5}, 1.0},
      {"empty", {}, {}, 1.0},
      {"all positive", {1, 2, 3, 4}, {0, 0, 0, 0}, p_z_1p5},
      {"balanced is off-centre", {1, 1, 0, 0}, {0, 0, 1, 1}, p_z_m0p5},
      {"z exactly zero takes the lower tail", {1, 1, 0}, {0, 0, 1}, 1.0},
      {"single negative", {0}, {3}, p_z_m2},
      {"non-finite differences dropped", {Inf, 1, -Inf, 7}, {Inf, 0, 0, NaN}, 1.0},
  };
  // With no difference left, n = 0, the expected p-value is 1.
  for (const auto& c : cases) EXPECT_NEAR(Stats::sign_p(c.a, c.b), c.p, 1e-12) << c.what;
}

// W is the sum of signed ranks of |d|, and its sd is sqrt(n(n+1)(2n+1)/6), so n = 4 gives sqrt 30
// and n = 1 gives 1, hence |z| = 1 for each single pair.
TEST(Stats, SignedRankTest) {
  struct Case {
    const char* what;
    V a, b;
    double p;
  } cases[] = {
      // |d| 0, 1, 1, 2: ranks 1, 2.5, -2.5, 4; W = 5, sd = sqrt 30.
      {"ties share the average rank", {5, 1, 0, 2}, {5, 0, 1, 0}, 0.36131042852617884},
      {"order of the pairs is irrelevant", {2, 0, 5, 1}, {0, 1, 5, 0}, 0.36131042852617884},
      {"non-finite differences dropped", {5, Inf, 1, 0, NaN, 2}, {5, Inf, 0, 1, 0, 0}, 0.36131042852617884},
      {"one positive", {3}, {1}, p_z_1},
      {"one zero counts positive", {3}, {3}, p_z_1},
      {"one negative", {1}, {3}, p_z_1},
      // Three tied at rank 2: W = 2 - 2 + 2, sd = sqrt 14.
      {"run of three", {1, 0, 1}, {0, 1, 0}, 0.5929800980174267},
      // Zeros stay in, uncorrected: W = 6, sd = sqrt 14.
      {"all zero", {1, 2, 3}, {1, 2, 3}, 0.10880943004054569},
      // -0.0 >= 0.0: ranks 1 and 2 both positive, W = 3, sd = sqrt 5.
      {"negative zero counts positive", {-0.0, 2}, {0.0, 0}, 0.17971249487899985},
      // Nearly equal magnitudes are not tied: ranks -1, 2, W = 1, sd = sqrt 5.
      {"ties are exact", {0, 1.0000001}, {1, 0}, 0.654720846018577},
      {"nothing left", {Inf}, {Inf}, 1.0},
      {"empty", {}, {}, 1.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(Stats::sgn_wilcox_p(c.a, c.b), c.p, 1e-12) << c.what;
}

// The lengths are compared before any filtering, so {} against {NaN} fails although the NaN would
// be dropped; the signed-rank test is expected to report the same text, naming sign_p.
TEST(Stats, PairedTestsRejectUnequalLengths) {
  const std::string msg = "Failure(\"sign_p: aligned data not same size!\")";
  EXPECT_EQ(failure_of([] { Stats::sign_p({1, 2}, {1}); }), msg);
  EXPECT_EQ(failure_of([] { Stats::sgn_wilcox_p({}, {NaN}); }), msg);
}

// The cases fit t = trunc(level * n / 2) and an interval between sorted positions n/2 - t and n/2
// - 1 + t; power is the share of finite alternatives strictly outside it.
TEST(Stats, Power) {
  V hundred = iota(1, 100);
  V shuffled_with_junk = {NaN, 3, 10, 1, Inf, 7, 2, 9, 4, -Inf, 8, 6, 5};  // 1..10 once sorted
  struct Case {
    const char* what;
    double level;
    V null, alt;
    double power;
  } cases[] = {
      // t = 47, positions 3 and 96: the interval [4, 97].
      {"strictly outside counts", 0.95, hundred, {0.5, 4, 96, 97.5}, 0.5},
      // t = 49, positions 1 and 98: the interval [2, 99].
      {"wider level", 0.99, hundred, {1.5, 2, 99, 99.5, NaN}, 0.5},
      {"non-finite alternatives ignored", 0.95, hundred, {Inf, 0, -Inf, NaN}, 1.0},
      // Ten finite values, t = 5: positions 0 and 9, the interval [1, 10].
      {"non-finite nulls dropped, sample sorted", 1.0, shuffled_with_junk, {0.99, 1, 10, 10.01}, 0.5},
      // t = trunc(5.5) = 5 still fits ten values.
      {"level a little above one", 1.1, iota(1, 10), {0, 11}, 1.0},
      // t = 2: positions 3 and 6, the interval [4, 7].
      {"small sample", 0.5, shuffled_with_junk, {3.5, 4, 7, 7.5}, 0.5},
      {"no interval for two values", 0.95, {1, 2}, {100}, 0.0},
      {"empty null", 0.95, {}, {1}, 0.0},
      {"only junk in null", 0.95, {NaN, Inf}, {1}, 0.0},
      {"negative level", -0.5, hundred, {1000}, 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Stats::power(c.level, c.null, c.alt), c.power) << c.what;
}

// No finite alternative gives NaN. A t above n/2 fails: 1.5 * 10 / 2 gives 7 > 5 and 1.2 gives 6 >
// 5, while 1.1 gives 5 and passes.
TEST(Stats, PowerEdges) {
  EXPECT_TRUE(std::isnan(Stats::power(0.95, iota(1, 100), {NaN, Inf})));
  EXPECT_TRUE(std::isnan(Stats::power(0.95, iota(1, 100), {})));
  const std::string msg = "Failure(\"range is too wide in power!\")";
  EXPECT_EQ(failure_of([] { Stats::power(1.5, iota(1, 10), {1}); }), msg);
  EXPECT_EQ(failure_of([] { Stats::power(1.2, iota(1, 10), {}); }), msg);
  EXPECT_EQ(failure_of([] { Stats::power(Inf, iota(1, 3), {1}); }), msg);
  // The caller's samples stay as they were.
  V null = {3, 1, 2, 5, 4}, alt = {9, 0};
  Stats::power(0.9, null, alt);
  EXPECT_EQ(null, (V{3, 1, 2, 5, 4}));
}

// When every element passes, the moved-in buffer comes back unchanged rather than copied; NaN
// fails the predicate like any comparison.
TEST(Stats, ArrayFilter) {
  auto positive = [](double x) { return x > 0.0; };
  V all = {1, 2, 3};
  const double* buffer = all.data();
  V same = Stats::array_filter(positive, std::move(all));
  EXPECT_EQ(same.data(), buffer);
  EXPECT_EQ(same, (V{1, 2, 3}));
  EXPECT_EQ(Stats::array_filter(positive, V{-1, 4, 0, 2, -3, 7}), (V{4, 2, 7}));
  EXPECT_EQ(Stats::array_filter(positive, V{-1, 4}), (V{4}));
  EXPECT_EQ(Stats::array_filter(positive, V{}), V{});
  EXPECT_EQ(Stats::array_filter(positive, V({0, NaN})), V{});
}

// f runs in element order, and the length assertion is raised before any call, so order keeps its
// three entries.
TEST(Stats, ArrayMap2) {
  std::vector<int> order;
  auto f = [&](double x, int k) {
    order.push_back(k);
    return x * k;
  };
  EXPECT_EQ(Stats::array_map2(f, V{1.5, 2, 3}, std::vector<int>{2, 0, -1}), (V{3, 0, -3}));
  EXPECT_EQ(order, (std::vector<int>{2, 0, -1}));
  EXPECT_EQ(failure_of([&] { Stats::array_map2(f, V{1}, std::vector<int>{}); }),
            "Assert_failure(\"common/stats\", 33, 2)");
  EXPECT_EQ(order.size(), 3u);
}

// carry_sign gives |b| with the sign of a; -0.0 counts as positive and NaN as negative. int_div
// divides as reals, so 7 / -2 is -3.5 and 1 / 0 is Inf.
TEST(Stats, SmallHelpers) {
  struct Case {
    double a, b, r;
  } signs[] = {{2, 3, 3}, {0, 3, 3}, {-0.0, 3, 3}, {-1, 3, -3}, {-1, -3, 3}, {NaN, 3, -3}};
  for (const auto& c : signs) EXPECT_EQ(Stats::carry_sign(c.a, c.b), c.r) << c.a << " " << c.b;
  EXPECT_EQ(Stats::count([](double x) { return x > 1; }, V({0, 2, 5, 1, NaN})), 2);
  EXPECT_EQ(Stats::count([](double) { return true; }, V{}), 0);
  EXPECT_EQ(Stats::int_div(7, -2), -3.5);
  EXPECT_EQ(Stats::int_div(1, 0), Inf);
}
