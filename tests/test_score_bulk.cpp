// Scorers given a compiled statistic evaluate it once per distinct subshape
// of their trees; the scores must be exactly those of the same statistic
// evaluated tree by tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "score.hpp"
#include "stat_helpers.hpp"
#include "temp_files.hpp"

namespace fs = std::filesystem;
using Btree::btree;
using S = TreeAE::Stat<Number::Float>;

namespace {

template <class F>
std::string outcome(F&& f) {
  try {
    double v = f();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return std::isnan(v) ? "nan" : buf;
  } catch (const Exn& e) {
    return e.to_string();
  }
}

// The statistic evaluated the plain way: the bottom-up application of the
// expression evaluators, as a function that Score cannot see into.
std::function<double(btree)> plain(const S::stat& st) { return test_support::plain_eval<Number::Float>(st); }

// Random shapes of a few sizes (with repeats, so that files share subshapes
// and tie).
struct Shapes {
  std::mt19937 rng;
  explicit Shapes(unsigned seed) : rng(seed) {}
  btree random(int n) {
    if (n == 1) return Btree::Leaf;
    int k = std::uniform_int_distribution<int>(1, n - 1)(rng);
    btree l = random(k);
    return Btree::join(l, random(n - k));
  }
  std::string file(int count, int lo, int hi) {
    std::string s;
    for (int i = 0; i < count; ++i) s += Btree::to_newick(random(std::uniform_int_distribution<int>(lo, hi)(rng))) + "\n";
    return s;
  }
};

const char* stats[] = {
    "0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]",
    "1|x[1]+y[1]",
    "0|>(x[1],y[1])+1",
    "1;1|_+(x[1]/y[2])*0.5+>(x[1],y[1])/3;x[2]+y[2]",
    "0;1|x[1]+y[1]+_>(x[2]-y[2]);x[2]+y[2]",
    // infinite on the larger trees
    "1|p(x[1]+y[1],60)*e(x[1]*y[1])",
    // NaN or infinite on some trees only
    "1|l(x[1]-y[1])",
    "2|x[1]*y[1]-p(3,x[1])",
    // infinite only where a node splits into two large halves
    "0;1|x[1]+y[1]+p(2,x[2]*y[2]*25);x[2]+y[2]",
    // constant
    "1|3",
};

// A two-sample test that depends on every value and on their order.
Score::two_sample_test weighted_difference() {
  return [](const Score::float_arr& x, const Score::float_arr& y) {
    double s = 0.0;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) s += static_cast<double>(i + 1) * (x[i] - y[i]);
    return s;
  };
}

class ScoreBulk : public ::testing::Test {
 protected:
  void SetUp() override { dir_.enter(); }
  static void write(const std::string& name, const std::string& text) { test_support::spit(name, text); }

  // The scorer's outcome (score bits or failure) for each statistic, given
  // as a plain function, as TreeAE's tree function and as a compiled
  // evaluator: all three the same.
  static void check_scorer(const Score::scorer& sc, const std::string& label) {
    for (const char* text : stats) {
      S::stat st = S::of_string(text);
      Score::evaluator by_fun = S::eval(st), compiled(st);
      ASSERT_TRUE(by_fun.in_bulk());
      ASSERT_TRUE(compiled.in_bulk());
      const std::string want = outcome([&] { return sc(plain(st)); });
      EXPECT_EQ(outcome([&] { return sc(by_fun); }), want) << label << ": " << text;
      EXPECT_EQ(outcome([&] { return sc(compiled); }), want) << label << ": " << text;
    }
    // Without components every tree fails: not in bulk, same failure.
    S::stat none = S::create({}, {});
    EXPECT_FALSE(Score::evaluator(none).in_bulk());
    EXPECT_EQ(outcome([&] { return sc(Score::evaluator(none)); }), outcome([&] { return sc(plain(none)); })) << label;
  }

 private:
  test_support::Temp_dir dir_{"score_bulk"};
};

TEST_F(ScoreBulk, EveryScorerScoresAsTreeByTree) {
  Shapes g(11);
  write("a1.tre", g.file(60, 2, 14));
  write("a2.tre", g.file(60, 2, 14));
  write("small.tre", g.file(7, 1, 5));
  write("x.s", g.file(4, 3, 9));
  write("x.l", g.file(5, 3, 9) + "\n" + g.file(1, 3, 9) + "\n" + g.file(8, 2, 12) + "\n" + g.file(3, 5, 6));
  write("c.chunk", "a1.tre\na2.tre\nsmall.tre\na1.tre\na2.tre\nsmall.tre\n");
  // all 6 shapes of 6 leaves: a symmetric matrix and a projection
  write("qf6.txt",
        "4 1 0 0 1 2\n1 3 1 0 0 0\n0 1 5 1 0 1\n0 0 1 2 1 0\n1 0 0 1 6 1\n2 0 1 0 1 3\n");
  write("p.txt", "1 0 0 0 0 0\n0 1 0 0 0 0\n0 0 0 0 0 0\n0 0 0 1 0 0\n0 0 0 0 1 0\n0 0 0 0 0 1\n");
  struct Case {
    const char* label;
    Score::scorer sc;
  };
  auto [a, b] = Score::get_tree_arrs("a1.tre", "a2.tre");
  const Case cases[] = {
      {"align", Score::nl_sign_no_ties(0.25, "a1.tre", "a2.tre")},
      {"align, generous tie limit", Score::nl_sign_no_ties(0.9, "a1.tre", "a2.tre")},
      {"unalign", Score::power(0.95, "a1.tre", "a2.tre")},
      {"chunk", Score::chunk_power(0.99, "c.chunk")},
      {"sl", Score::sl_nl_sign_no_ties(0.2, "x.s", "x.l")},
      {"qf", Score::qf("qf6.txt", "")},
      {"qf projected", Score::qf("qf6.txt", "p.txt")},
      {"sign", Score::sign("a1.tre", "a2.tre")},
      {"sgn_wilcox_no_ties", Score::sgn_wilcox_no_ties(0.1, "a1.tre", "small.tre")},
      {"score_stat_a", Score::score_stat_a(weighted_difference(), a, b)},
      {"percent_split", Score::percent_split("a1.tre", "a2.tre")},
      {"percent_split, lengths differ", Score::percent_split("a1.tre", "small.tre")},
      {"avg_loc", Score::avg_loc("x.s", "x.l")},
      {"sl_sign_no_ties", Score::sl_sign_no_ties(0.5, "x.s", "x.l")},
  };
  for (const Case& c : cases) check_scorer(c.sc, c.label);
}

TEST(ScoreEvaluator, KindsAndValues) {
  S::stat st = S::of_string("0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]");
  struct Case {
    const char* label;
    Score::evaluator ev;
    bool in_bulk;
  };
  const Case cases[] = {
      {"plain function", plain(st), false},
      {"tree function", S::eval(st), true},
      {"compiled", Score::evaluator(st), true},
      {"compiled, shared", Score::evaluator(S::compile(st)), true},
      {"tree function in a lambda", [f = S::eval(st)](btree t) { return f(t); }, false},
      {"statistic create refuses", S::eval(S::stat{{1.0}, {Algexp::Tvs<Number::Float>::var(false, 2)}}), false},
  };
  std::vector<btree> trees;
  for (int n = 1; n <= 8; ++n)
    for (btree t : Btree::generate_all(n)) trees.push_back(t);
  trees.push_back(Btree::comb(3));
  TreeAE::Tree_set ts(trees);
  auto reference = plain(st);
  for (const Case& c : cases) {
    EXPECT_EQ(c.ev.in_bulk(), c.in_bulk) << c.label;
    if (std::string(c.label) == "statistic create refuses") continue;
    std::vector<double> out;
    c.ev.values(ts, out);
    ASSERT_EQ(out.size(), trees.size()) << c.label;
    for (size_t i = 0; i < trees.size(); ++i) {
      EXPECT_EQ(out[i], reference(trees[i])) << c.label;
      EXPECT_EQ(c.ev(trees[i]), reference(trees[i])) << c.label;
    }
  }
  // Tree by tree, in order: the first failing tree's failure.
  Score::evaluator refused = S::eval(S::stat{{1.0}, {Algexp::Tvs<Number::Float>::var(false, 2)}});
  std::vector<double> out;
  EXPECT_EQ(outcome([&] {
              refused.values(TreeAE::Tree_set({Btree::Leaf, Btree::comb(2)}), out);
              return out[0];
            }),
            "Failure(\"nth\")");
}

}  // namespace
