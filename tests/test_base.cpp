#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base.hpp"
#include "failure_text.hpp"
#include "scripted_random.hpp"
#include "temp_files.hpp"

namespace {

// Replays a given stream of float draws; any other kind of draw, or a draw
// past the end of the stream, fails the test.
struct Scripted_floats : test_support::Replay {
  explicit Scripted_floats(const std::vector<double>& fs) {
    for (double f : fs) draws.push_back({'f', f});
  }
};
using test_support::Source_guard;

template <class F>
std::string invalid_argument_of(F f) {
  return test_support::message_of<Invalid_argument>(f, "<no failure>");
}

template <class F>
std::string failure_of(F f) {
  return test_support::message_of<Failure>(f, "<no failure>");
}

}  // namespace

// ---- Averages and cumulative weights ----

TEST(FloatArrAvg, SumsInIndexOrderOverLength) {
  EXPECT_EQ(Base::float_arr_avg({1.0, 2.0}), 1.5);
  EXPECT_EQ(Base::float_arr_avg({5.0}), 5.0);
  // Index order: 1e16 + 1 + 1 loses both ones.
  EXPECT_EQ(Base::float_arr_avg({1e16, 1.0, 1.0}), 1e16 / 3.0);
  EXPECT_TRUE(std::isnan(Base::float_arr_avg({})));
}

TEST(MakeCdf, NormalisesCumulatively) {
  struct Case {
    std::vector<double> w, cdf;
  } cases[] = {
      {{1.0, 1.0, 2.0}, {0.25, 0.5, 1.0}},
      {{3.0}, {1.0}},
      {{0.0, 2.0, 0.0, 2.0}, {0.0, 0.5, 0.5, 1.0}},
  };
  for (auto& c : cases) {
    Base::make_cdf(c.w);
    EXPECT_EQ(c.w, c.cdf);
  }
  // Each weight is divided before it is added: 0.1/0.3 + 0.1/0.3 + 0.1/0.3.
  std::vector<double> w{0.1, 0.1, 0.1};
  const double total = 0.1 + 0.1 + 0.1;
  Base::make_cdf(w);
  EXPECT_EQ(w[2], (0.1 / total + 0.1 / total) + 0.1 / total);
}

TEST(MakeCdf, ZeroTotalAndEmptyInput) {
  std::vector<double> w{0.0, 0.0};
  Base::make_cdf(w);
  EXPECT_TRUE(std::isnan(w[0]) && std::isnan(w[1]));
  std::vector<double> empty;
  EXPECT_EQ(invalid_argument_of([&] { Base::make_cdf(empty); }), "index out of bounds");
}

// ---- Sampler ----

TEST(Sampler, DrawsTheFirstWeightNotExceeded) {
  // Values a, b, c with weights 1, 0, 1: b is never drawn, ties go low.
  struct Case {
    double r;
    char v;
  } cases[] = {{0.0, 'a'}, {0.25, 'a'}, {0.5, 'a'}, {0.5000001, 'c'}, {0.999, 'c'}};
  std::vector<double> w{1.0, 0.0, 1.0};
  auto s = Base::sampler(std::vector<char>{'a', 'b', 'c'}, w);
  EXPECT_EQ(w, (std::vector<double>{0.5, 0.5, 1.0}));  // the caller's weights are overwritten
  std::vector<double> rs;
  for (auto& c : cases) rs.push_back(c.r);
  Scripted_floats src(rs);
  Source_guard guard(&src);
  for (auto& c : cases) EXPECT_EQ(s.draw(), c.v) << "r = " << c.r;
  // Exactly one draw below 1.0 per call.
  EXPECT_EQ(src.bounds, std::vector<double>(std::size(cases), 1.0));
}

TEST(Sampler, ZeroFirstWeightOnlyAtExactZero) {
  auto s = Base::sampler_of_list<int>({{10, 0.0}, {20, 1.0}, {30, 1.0}});
  Scripted_floats src({0.0, 1e-300, 0.5, 0.75});
  Source_guard guard(&src);
  EXPECT_EQ(s.draw(), 10);
  EXPECT_EQ(s.draw(), 20);
  EXPECT_EQ(s.draw(), 20);
  EXPECT_EQ(s.draw(), 30);
}

TEST(Sampler, NaNWeightsStopTheWalk) {
  // All weights zero: every entry is NaN and every draw gives the first value.
  auto zero = Base::sampler_of_list<int>({{1, 0.0}, {2, 0.0}});
  // An infinite weight: entries before it are 0, it and all later ones NaN.
  auto inf = Base::sampler_of_list<int>({{1, 1.0}, {2, INFINITY}, {3, 1.0}});
  Scripted_floats src({0.9, 0.0, 0.0, 0.9});
  Source_guard guard(&src);
  EXPECT_EQ(zero.draw(), 1);
  EXPECT_EQ(zero.draw(), 1);
  EXPECT_EQ(inf.draw(), 1);
  EXPECT_EQ(inf.draw(), 2);
}

TEST(Sampler, DrawBeyondLastWeightFails) {
  // Rounding can leave the last cumulative weight below a draw.
  Base::Sampler<int> s({1, 2}, {0.5, 0.9});
  Scripted_floats src({0.95});
  Source_guard guard(&src);
  EXPECT_EQ(invalid_argument_of([&] { s.draw(); }), "index out of bounds");
}

TEST(Sampler, UnsortedWeightsAreWalkedInOrder) {
  // Negative weights make the cumulative weights fall: the first entry not
  // exceeded wins, whatever follows.
  auto s = Base::sampler_of_list<int>({{1, 2.0}, {2, 6.0}, {3, -3.0}, {4, 5.0}});  // 0.2, 0.8, 0.5, 1.0
  Scripted_floats src({0.6, 0.3, 0.9});
  Source_guard guard(&src);
  EXPECT_EQ(s.draw(), 2);
  EXPECT_EQ(s.draw(), 2);
  EXPECT_EQ(s.draw(), 4);
}

TEST(Sampler, MatchesLinearWalkOnLargeTables) {
  std::vector<int> v;
  std::vector<double> w;
  for (int i = 0; i < 1000; ++i) {
    v.push_back(i);
    w.push_back(i % 7 == 0 ? 0.0 : double(i % 13));
  }
  auto s = Base::sampler(v, w);
  std::vector<double> rs;
  for (int k = 0; k < 2000; ++k) rs.push_back(k / 2000.0);
  for (size_t i = 0; i < 1000; i += 37) rs.push_back(w[i]);  // exact hits
  Scripted_floats src(rs);
  Source_guard guard(&src);
  for (double r : rs) {
    size_t i = 0;
    while (r > w[i]) ++i;
    ASSERT_EQ(s.draw(), v[i]) << "r = " << r;
  }
}

TEST(Sampler, EmptyInputFails) {
  EXPECT_EQ(invalid_argument_of([] { Base::sampler_of_list<int>({}); }), "index out of bounds");
  std::vector<double> w;
  EXPECT_EQ(invalid_argument_of([&] { Base::sampler(std::vector<int>{}, w); }), "index out of bounds");
}

TEST(Sampler, SamplerOfListLeavesTheListAlone) {
  const std::vector<std::pair<std::string, double>> l{{"x", 3.0}, {"y", 1.0}};
  auto s = Base::sampler_of_list(l);
  EXPECT_EQ(l[0].second, 3.0);
  EXPECT_EQ(s.cdf(), (std::vector<double>{0.75, 1.0}));
  EXPECT_EQ(s.values(), (std::vector<std::string>{"x", "y"}));
}

// ---- Time stamp ----

TEST(TimeString, SecondsSinceTheOrigin) {
  struct Case {
    int64_t t;
    std::string s;
  } cases[] = {
      {1136295272, "00000000"},
      {1136295372, "00000100"},
      {1136295272 + 123456789, "123456789"},
  };
  for (auto& c : cases) EXPECT_EQ(Base::time_string_at(c.t), c.s);
  const std::string now = Base::time_string();
  EXPECT_GE(now.size(), 8u);
  EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
}

// ---- Lists ----

TEST(ModifyList, ReplacesOneElementOrCopies) {
  const std::vector<int> l{1, 2, 3};
  int calls = 0;
  auto times10 = [&](int x) {
    ++calls;
    return x * 10;
  };
  struct Case {
    int n;
    std::vector<int> r;
    int calls;
  } cases[] = {{0, {10, 2, 3}, 1}, {2, {1, 2, 30}, 1}, {3, {1, 2, 3}, 0}, {-1, {1, 2, 3}, 0}};
  for (auto& c : cases) {
    calls = 0;
    EXPECT_EQ(Base::modify_list(times10, c.n, l), c.r) << c.n;
    EXPECT_EQ(calls, c.calls) << c.n;
  }
  EXPECT_EQ(l, (std::vector<int>{1, 2, 3}));
}

TEST(ShortenAndLast, EndsOfLists) {
  EXPECT_EQ(Base::shorten(std::vector<int>{1, 2, 3}), (std::vector<int>{1, 2}));
  EXPECT_EQ(Base::shorten(std::vector<int>{1}), std::vector<int>{});
  EXPECT_EQ(Base::shorten(std::vector<int>{}), std::vector<int>{});
  EXPECT_EQ(Base::last(std::vector<int>{1, 2, 3}), 3);
  EXPECT_EQ(failure_of([] { Base::last(std::vector<int>{}); }), "empty list fed to last");
}

// ---- Best list ----

namespace {
// An item: a name and a score; equal when both are.
struct Item {
  std::string name;
  double score;
  bool operator==(const Item&) const = default;
};
double score_of(const Item& i) { return i.score; }
using Entries = std::vector<std::pair<int, std::string>>;
Entries names(const std::vector<std::pair<int, Item>>& l) {
  Entries r;
  for (auto& [c, i] : l) r.emplace_back(c, i.name);
  return r;
}
}  // namespace

TEST(Skim, BestListCases) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    int n;
    Entries expected;
  } cases[] = {
      {"worse item dropped", {{"a", 3}, {"b", 1}, {"c", 2}}, 2, {{1, "a"}, {1, "c"}}},
      {"equal item counted", {{"a", 3}, {"b", 1}, {"b", 1}}, 2, {{1, "a"}, {2, "b"}}},
      {"equal score, new item enters first", {{"a", 5}, {"b", 4}, {"c", 4}}, 2, {{1, "a"}, {1, "c"}}},
      {"better score enters", {{"a", 5}, {"b", 4}, {"c", 4.5}}, 2, {{1, "a"}, {1, "c"}}},
      {"five equal items", {{"a", 1}, {"a", 1}, {"a", 1}, {"a", 1}, {"a", 1}}, 3, {{5, "a"}}},
      {"filling goes on past repeats", {{"a", 2}, {"a", 2}, {"b", 1}, {"c", 3}}, 2, {{1, "c"}, {2, "a"}}},
      {"fewer items than room", {{"a", 1}, {"b", 2}}, 5, {{1, "b"}, {1, "a"}}},
      {"only the first non-higher entry is checked",
       {{"a", 1}, {"b", 1}, {"a", 1}},
       3,
       {{1, "a"}, {1, "b"}, {1, "a"}}},
      {"equal item while competing", {{"a", 3}, {"b", 2}, {"b", 2}, {"a", 3}}, 2, {{2, "a"}, {2, "b"}}},
      {"later item of equal top score stands first", {{"a", 3}, {"b", 2}, {"b", 3}}, 2, {{1, "b"}, {1, "a"}}},
      {"empty array", {}, 3, {}},
      {"empty array, no room", {}, 0, {}},
  };
  for (auto& c : cases) EXPECT_EQ(names(Base::skim(score_of, c.items, c.n)), c.expected) << c.what;
}

TEST(Skim, NaNScores) {
  const double nan = std::nan("");
  // While filling a NaN item goes in front; an entry scored NaN then stops
  // every walk in front of it, and a NaN item never competes.
  EXPECT_EQ(names(Base::skim(score_of, std::vector<Item>{{"a", 1}, {"n", nan}, {"b", 2}}, 3)),
            (Entries{{1, "b"}, {1, "n"}, {1, "a"}}));
  EXPECT_EQ(names(Base::skim(score_of, std::vector<Item>{{"a", 1}, {"b", 2}, {"n", nan}}, 2)),
            (Entries{{1, "b"}, {1, "a"}}));
  // A NaN last entry admits nothing.
  EXPECT_EQ(names(Base::skim(score_of, std::vector<Item>{{"n", nan}, {"b", 2}}, 1)), (Entries{{1, "n"}}));
}

TEST(Skim, NoRoomFails) {
  EXPECT_EQ(failure_of([] { Base::skim(score_of, std::vector<Item>{{"a", 1}}, 0); }), "empty list fed to last");
  EXPECT_EQ(failure_of([] { Base::skim(score_of, std::vector<Item>{{"a", 1}}, -2); }), "empty list fed to last");
}

// ---- Spreading ----

TEST(SpreadArr, StretchesOrCuts) {
  struct Case {
    std::vector<int> a;
    int n;
    std::vector<int> r;
  } cases[] = {
      {{1, 2, 3, 4}, 2, {1, 2}},
      {{1, 2}, 5, {1, 1, 1, 2, 2}},
      {{1, 2, 3}, 7, {1, 1, 1, 2, 2, 3, 3}},
      {{1, 2, 3}, 3, {1, 2, 3}},
      {{1, 2, 3}, 0, {}},
      {{}, 0, {}},
  };
  for (auto& c : cases) EXPECT_EQ(Base::spread_arr(c.a, c.n), c.r) << c.n;
  EXPECT_EQ(invalid_argument_of([] { Base::spread_arr(std::vector<int>{}, 1); }), "index out of bounds");
}

// ---- Control-file finders ----

namespace {
namespace fs = std::filesystem;

// A fresh directory tree; touch makes a one-line control file in it.
struct Temp_tree : test_support::Temp_dir {
  void touch(const fs::path& p) const { write(p, "x : s : y\n"); }
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}
}  // namespace

TEST(FindCtls, KeepsNamesEndingInCtl) {
  Temp_tree t;
  for (const char* f : {"a.ctl", "b.ctl", "c.CTL", "d.ctl.bak", "ectl", "x.txt", ".ctl"}) t.touch(f);
  fs::create_directory(t.root / "sub.ctl");  // any kind of entry qualifies
  fs::current_path(t.root);
  const std::string r = t.root.string();
  EXPECT_EQ(sorted(Base::find_ctls()), sorted({r + "/.ctl", r + "/a.ctl", r + "/b.ctl", r + "/sub.ctl"}));
}

TEST(FindAllCtls, ConcatenatesInListOrderAndRestoresTheDirectory) {
  Temp_tree t;
  t.touch("top.ctl");
  t.touch("one/mid.ctl");
  t.touch("one/two/low.ctl");
  t.touch("one/two/other.txt");
  const fs::path work = t.root / "one" / "two";
  fs::current_path(work);
  const std::string r = t.root.string();
  EXPECT_EQ(Base::find_all_ctls({"../..", "..", ".", ".."}),
            (std::vector<std::string>{r + "/top.ctl", r + "/one/mid.ctl", r + "/one/two/low.ctl", r + "/one/mid.ctl"}));
  EXPECT_EQ(fs::current_path(), work);
  EXPECT_EQ(Base::find_all_ctls({}), std::vector<std::string>{});
}

TEST(FindAllCtls, MissingDirectoryFailsAndRestoresTheDirectory) {
  Temp_tree t;
  t.touch("a.ctl");
  fs::current_path(t.root);
  try {
    Base::find_all_ctls({".", "nowhere"});
    ADD_FAILURE() << "no failure";
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.msg, "nowhere: No such file or directory");
  }
  EXPECT_EQ(fs::current_path(), t.root);
}

// ---- The process-wide generator ----

// The contract that the random operations and the driver rely on: equal
// seeds, equal streams; draws in range; an installed source answers until the
// next seed.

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

// ---- Large-stack runner ----

namespace {
// Each frame reads the one below it, so the frames stay on the stack.
int depth_of(int n, const volatile int* below) {
  volatile int here = *below + 1;
  return n == 0 ? here : depth_of(n - 1, &here);
}
}  // namespace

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
