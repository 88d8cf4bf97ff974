// Scoring: the tree data files (tree, lists, singles, chunk and qf matrix
// files) and the scorers of the five modes, with the members no mode uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "failure_text.hpp"
#include "score.hpp"
#include "stats.hpp"
#include "temp_files.hpp"

namespace fs = std::filesystem;
using Score::btree;
using Score::float_arr;
using Score::tree_arr;

namespace {

const double nan_ = std::numeric_limits<double>::quiet_NaN();
const double inf_ = std::numeric_limits<double>::infinity();

// The caterpillar with k leaves as Newick text; its value under `leaves` is k.
std::string cat(int k) { return Btree::to_newick(Btree::comb(k)); }

// Newick lines of caterpillars with the given leaf counts.
std::string tree_file(const std::vector<int>& ks) {
  std::string s;
  for (int k : ks) s += cat(k) + "\n";
  return s;
}

double leaves(btree t) { return static_cast<double>(Btree::n_leaves(t)); }

// The leaf counts of a list of shapes.
std::vector<int> counts(const std::vector<btree>& ts) {
  std::vector<int> r;
  for (btree t : ts) r.push_back(Btree::n_leaves(t));
  return r;
}

template <class F>
std::string failure_text(F&& f) {
  return test_support::message_of<Failure>(f, "(no failure)");
}

template <class F>
std::string exn_text(F&& f) {
  return test_support::fatal_text(f, "(no failure)");
}

// Every test works in a directory of its own; file names are relative to it.
class ScoreFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_.enter(); }
  static void write(const std::string& name, const std::string& text) { test_support::spit(name, text); }

 private:
  test_support::Temp_dir dir_{"score_test"};
};

}  // namespace

// ---- Small arithmetic ----

TEST(ScoreArith, CutoffNegLog) {
  const double div = 2.30258509;
  struct Case {
    double p, want;
  };
  const Case cases[] = {
      {0.01, -std::log(0.01) / div}, {0.001, -std::log(0.001) / div}, {0.5, -std::log(0.5) / div},
      {0.0, 0.0}, {1.5, 0.0}, {-1.0, 0.0}, {nan_, 0.0}, {inf_, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.p);
    EXPECT_EQ(Score::cutoff_neg_log(k.p), k.want);
  }
  // the divisor lies just below ln 10
  EXPECT_GT(Score::cutoff_neg_log(0.01), 2.0);
  EXPECT_GT(Score::cutoff_neg_log(0.001), 3.0);
  double one = Score::cutoff_neg_log(1.0);
  EXPECT_EQ(one, 0.0);
  EXPECT_TRUE(std::signbit(one));  // prints as -0
}

TEST(ScoreArith, FlipUpIntDivDotProd) {
  EXPECT_EQ(Score::flip_up(0.5), 0.5);
  EXPECT_DOUBLE_EQ(Score::flip_up(0.2), 0.8);
  EXPECT_EQ(Score::flip_up(0.7), 0.7);
  EXPECT_TRUE(std::isnan(Score::flip_up(nan_)));
  EXPECT_EQ(Score::int_div(1, 4), 0.25);
  EXPECT_TRUE(std::isinf(Score::int_div(1, 0)));
  EXPECT_EQ(Score::dot_prod({0.5, 0.9}, {10, 30}), 0.5 * 10 + 0.9 * 30);
  EXPECT_EQ(Score::dot_prod({}, {}), 0.0);
  EXPECT_THROW(Score::dot_prod({1}, {1, 2}), Invalid_argument);
}

TEST(ScoreArith, FractPosCountsTiesHalf) {
  struct Case {
    double x;
    float_arr l;
    double want;
  };
  const Case cases[] = {
      {2.0, {1.0, 2.0, 2.0, 3.0}, 0.5},
      {2.0, {3.0, 2.0, 1.0}, 0.5},
      {0.0, {1.0, 2.0}, 0.0},
      {9.0, {1.0, 2.0}, 1.0},
      {0.0, {-0.0, 1.0}, 0.25},  // -0.0 equals 0.0
      {1.5, {1.0, 1.0, 2.0, 2.0}, 0.5},
      {nan_, {1.0, 2.0}, 0.0},
      {3.0, {nan_, 1.0, 2.0}, 2.0 / 3.0},  // a NaN member does not stop the walk
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    EXPECT_EQ(Score::fract_pos(k.x, k.l), k.want);
  }
  EXPECT_TRUE(std::isnan(Score::fract_pos(1.0, {})));

  Score::count_table t;
  for (double v : {3.0, 1.0, 0.0, -0.0, 3.0}) Score::add_to_count(t, v);
  std::vector<std::pair<double, int>> got(t.begin(), t.end());
  EXPECT_EQ(got, (std::vector<std::pair<double, int>>{{0.0, 2}, {1.0, 1}, {3.0, 2}}));
}

TEST(ScoreArith, Pairize) {
  EXPECT_EQ(Score::pairize(std::vector<int>{1, 2, 3, 4}), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(Score::pairize(std::vector<int>{}).empty());
  EXPECT_EQ(exn_text([] { Score::pairize(std::vector<int>{1, 2, 3}); }),
            "Assert_failure(\"common/score\", 144, 2)");
}

// ---- Tree data ----

TEST_F(ScoreFiles, TreeFilesKeepFileOrderAndDropNames) {
  write("a.tre", ">first\n" + cat(4) + "\n# comment\n" + cat(2) + cat(3) + "\n" + cat(5));
  write("b.tre", cat(6) + "\n");
  EXPECT_EQ(counts(Score::file_to_btree_list("a.tre")), (std::vector<int>{4, 2, 3, 5}));
  EXPECT_EQ(counts(Score::file_to_btree_arr("a.tre")), (std::vector<int>{4, 2, 3, 5}));
  auto [l1, l2] = Score::get_tree_arrs("a.tre", "b.tre");
  EXPECT_EQ(counts(l1), (std::vector<int>{4, 2, 3, 5}));
  EXPECT_EQ(counts(l2), (std::vector<int>{6}));
  // the first file is read first, so its failure is the one reported
  EXPECT_EQ(exn_text([] { Score::get_tree_lists("missing1.tre", "missing2.tre"); }).rfind("Sys_error(\"missing1.tre: ", 0),
            0u);
}

TEST_F(ScoreFiles, ListsFileLineRules) {
  const std::string strange = "Btree.of_newick: your tree appears to contain strange characters: ";
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::vector<int>> groups;  // leaf counts, when it reads
    std::string failure;                   // else the failure's message
  };
  const Case cases[] = {
      {"two groups", cat(3) + "\n" + cat(2) + "\n\n" + cat(4) + "\n", {{3, 2}, {4}}, ""},
      {"no final line feed", cat(3) + "\n\n" + cat(4), {{3}, {4}}, ""},
      {"ends in one blank line", cat(3) + "\n\n", {{3}}, ""},
      {"ends in two blank lines", cat(3) + "\n\n\n", {}, strange},
      {"blank first line", "\n" + cat(3) + "\n", {}, strange},
      {"two blank lines between groups", cat(3) + "\n\n\n" + cat(4) + "\n", {}, strange},
      {"blank of whitespace only", cat(3) + "\n \t \n" + cat(4) + "\n", {{3}, {4}}, ""},
      {"carriage returns", cat(3) + "\r\n\r\n" + cat(4) + "\r\n", {{3}, {4}}, ""},
      {"comment inside a group", cat(3) + "\n  # note\n" + cat(5) + "\n", {{3, 5}}, ""},
      {"comment then blank between groups", cat(3) + "\n\n# note\n\n" + cat(4) + "\n", {}, strange},
      {"comment right after a group", cat(3) + "\n# note\n\n" + cat(4) + "\n", {{3}, {4}}, ""},
      {"only comments", "# a\n  # b\n", {}, ""},
      {"empty file", "", {}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    write("g.l", k.text);
    if (k.failure.empty()) {
      std::vector<std::vector<int>> got;
      for (const auto& g : Score::tree_list_list_of_file("g.l")) got.push_back(counts(g));
      EXPECT_EQ(got, k.groups);
    } else {
      EXPECT_EQ(failure_text([] { Score::tree_list_list_of_file("g.l"); }), k.failure);
    }
  }
}

TEST_F(ScoreFiles, ListsFileLineIsOneWholeTree) {
  for (std::string line : {cat(2) + cat(3), cat(3) + " # note"}) {
    SCOPED_TRACE(line);
    write("g.l", line + "\n");
    EXPECT_THROW(Score::tree_list_list_of_file("g.l"), Failure);
  }
  // the whole line is handed over: the ";" may be left out
  write("g.l", "((a,b),c)\n");
  EXPECT_EQ(counts(Score::tree_list_list_of_file("g.l").at(0)), (std::vector<int>{3}));
}

TEST_F(ScoreFiles, SinglesAndGroupsMustAgreeInCount) {
  write("x.s", tree_file({2, 3, 4}));
  write("x.l", tree_file({2}) + "\n" + tree_file({3}) + "\n" + tree_file({4}) + "\n" + tree_file({5}));
  EXPECT_EQ(failure_text([] { Score::get_singles_lists("x.s", "x.l"); }),
            "the files x.s and x.l have \\\n    incompatible sizes.");
  // nothing on both sides is accepted
  write("e.s", "");
  write("e.l", "# nothing\n");
  auto [singles, groups] = Score::get_singles_lists("e.s", "e.l");
  EXPECT_TRUE(singles.empty());
  EXPECT_TRUE(groups.empty());
}

TEST_F(ScoreFiles, AlignedArraysRunOverGroupsFromTheLast) {
  // singles s1 (2 leaves) and s2 (3 leaves); group 1 = (4, 5), group 2 = (6)
  write("x.s", tree_file({2, 3}));
  write("x.l", tree_file({4, 5}) + "\n" + tree_file({6}));
  auto [a, b] = Score::conv_a_to_sl_fname([](tree_arr a, tree_arr b) { return std::make_pair(a, b); }, "x.s", "x.l");
  EXPECT_EQ(counts(a), (std::vector<int>{3, 2, 2}));
  EXPECT_EQ(counts(b), (std::vector<int>{6, 4, 5}));
  // the two-file adapter hands the arrays over in file order
  auto n = Score::conv_a_to_fname([](tree_arr a, tree_arr b) { return a.size() * 10 + b.size(); }, "x.s", "x.l");
  EXPECT_EQ(n, 23u);
}

TEST_F(ScoreFiles, ChunkFiles) {
  write("a.tre", tree_file({2}));
  write("b.tre", tree_file({3, 3}));
  write("c.tre", tree_file({4, 4, 4}));
  // one trailing whitespace character of a line goes; comments and blank lines are no lines
  write("ok.chunk", "# pairs\na.tre \nb.tre\n\n  # more\na.tre\t\nc.tre");
  auto pairs = Score::chunk_pairs_of_file("ok.chunk");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(counts(pairs[0].first), (std::vector<int>{2}));
  EXPECT_EQ(counts(pairs[0].second), (std::vector<int>{3, 3}));
  EXPECT_EQ(counts(pairs[1].first), (std::vector<int>{2}));
  EXPECT_EQ(counts(pairs[1].second), (std::vector<int>{4, 4, 4}));

  write("one.chunk", "a.tre\n");
  EXPECT_EQ(failure_text([] { Score::chunk_pairs_of_file("one.chunk"); }),
            "Not an even number of actual lines in chunk file one.chunk");
  write("none.chunk", "# nothing\n\n   \n");
  EXPECT_EQ(failure_text([] { Score::chunk_pairs_of_file("none.chunk"); }), "Zero lines in chunk file none.chunk");
  // leading blanks are part of the name
  write("lead.chunk", " a.tre\nb.tre\n");
  EXPECT_EQ(exn_text([] { Score::chunk_pairs_of_file("lead.chunk"); }).rfind("Sys_error(\" a.tre: ", 0), 0u);
}

TEST_F(ScoreFiles, QfMatrixFileAndLeafCount) {
  const std::string m3 = "1\t0\t0\n0\t2\t0\n0\t0\t3\n";
  write("qf6.txt", m3);
  auto [shapes, m] = Score::trees_and_mat_from_file("qf6.txt");
  EXPECT_EQ(shapes, Btree::generate_all(6));
  EXPECT_EQ(shapes.size(), 6u);
  EXPECT_EQ(Mat::MatC::n_rows(m), 3);
  EXPECT_EQ(Mat::MatC::get(m, 2, 2), 3.0);

  write("data/mats/qf07.txt", m3);
  EXPECT_EQ(Score::trees_and_mat_from_file("data/mats/qf07.txt").first, Btree::generate_all(7));
  write("m1x4.txt", m3);
  EXPECT_EQ(Score::trees_and_mat_from_file("m1x4.txt").first.size(), 2u);

  for (const char* bad : {"mat7.TXT", "mat7.txt.bak", "mat.txt", "run2/qf.txt"}) {
    SCOPED_TRACE(bad);
    write(bad, m3);
    EXPECT_THROW(Score::trees_and_mat_from_file(bad), Not_found);
  }
  write("big99999999999.txt", m3);
  EXPECT_EQ(failure_text([] { Score::trees_and_mat_from_file("big99999999999.txt"); }), "int_of_string");
  // the square test comes first, whatever the name
  write("wide.txt", "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  EXPECT_EQ(failure_text([] { Score::trees_and_mat_from_file("wide.txt"); }), "wide.txt is not a square matrix");
  // A leaf count with far too many shapes for any matrix fails with the size
  // mismatch at once, without enumerating them, up to the top of the
  // integer range.
  for (const char* name : {"qf40.txt", "qf1000000000.txt", "qf2147483647.txt"}) {
    SCOPED_TRACE(name);
    write(name, m3);
    EXPECT_EQ(exn_text([&] { Score::trees_and_mat_from_file(name); }), "Assert_failure(\"common/mat\", 226, 4)");
  }
  EXPECT_TRUE(Score::shape_count_above(2147483647, Score::max_enumerated_shapes));
  EXPECT_FALSE(Score::shape_count_above(12, 451));
  EXPECT_TRUE(Score::shape_count_above(12, 450));
  EXPECT_FALSE(Score::shape_count_above(1, 1));
  EXPECT_TRUE(Score::shape_count_above(26, Score::max_enumerated_shapes));
  EXPECT_FALSE(Score::shape_count_above(20, Score::max_enumerated_shapes));
}

// ---- Paired tests ----

TEST_F(ScoreFiles, AlignModeTieLimitAndGuards) {
  // 8 pairs; the first `ties` pairs have equal values, the rest differ
  auto build = [](int ties) {
    std::vector<int> k1, k2;
    for (int i = 0; i < 8; ++i) {
      k1.push_back(10 + i);
      k2.push_back(i < ties ? 10 + i : (i == 7 ? 30 : 2 + i));
    }
    write("a1.tre", tree_file(k1));
    write("a2.tre", tree_file(k2));
    return Score::nl_sign_no_ties(0.25, "a1.tre", "a2.tre");
  };
  Score::scorer two = build(2);
  const float_arr va = {10, 11, 12, 13, 14, 15, 16, 17};
  const float_arr vb = {10, 11, 4, 5, 6, 7, 8, 30};
  EXPECT_EQ(two(leaves), Score::cutoff_neg_log(Stats::sign_p(va, vb)));
  EXPECT_NE(two(leaves), Score::cutoff_neg_log(Stats::sign_p(vb, va)));
  EXPECT_EQ(build(3)(leaves), 0.0);

  // an infinite or NaN value anywhere scores 0.0
  Score::scorer s = build(0);
  EXPECT_GT(s(leaves), 0.0);
  EXPECT_EQ(s([](btree t) { return Btree::n_leaves(t) == 30 ? inf_ : leaves(t); }), 0.0);
  EXPECT_EQ(s([](btree t) { return Btree::n_leaves(t) == 10 ? nan_ : leaves(t); }), 0.0);

  // the files are read when the scorer is built, not when it scores
  write("a1.tre", "not a tree");
  EXPECT_GT(s(leaves), 0.0);
}

TEST_F(ScoreFiles, AlignModeEdgeFiles) {
  write("e1.tre", "");
  write("e2.tre", "");
  double empty = Score::nl_sign_no_ties(0.25, "e1.tre", "e2.tre")(leaves);
  EXPECT_EQ(empty, 0.0);
  EXPECT_TRUE(std::signbit(empty));  // the sign test of nothing gives p = 1
  write("s1.tre", tree_file({2, 3}));
  write("s2.tre", tree_file({2}));
  Score::scorer uneven = Score::nl_sign_no_ties(0.25, "s1.tre", "s2.tre");
  EXPECT_EQ(exn_text([&] { uneven(leaves); }), "Assert_failure(\"common/stats\", 33, 2)");
}

TEST_F(ScoreFiles, PairedMembersOverFiles) {
  write("p1.tre", tree_file({5, 6, 7, 8, 9}));
  write("p2.tre", tree_file({5, 6, 2, 3, 4}));
  const float_arr va = {5, 6, 7, 8, 9}, vb = {5, 6, 2, 3, 4};
  const double sign = Stats::sign_p(va, vb), wil = Stats::sgn_wilcox_p(va, vb);
  auto [a, b] = Score::get_tree_arrs("p1.tre", "p2.tre");
  struct Case {
    const char* label;
    double got, want;
  };
  const Case cases[] = {
      {"sign", Score::sign("p1.tre", "p2.tre")(leaves), sign},
      {"sgn_wilcox", Score::sgn_wilcox("p1.tre", "p2.tre")(leaves), wil},
      {"nl_sign", Score::nl_sign("p1.tre", "p2.tre")(leaves), Score::cutoff_neg_log(sign)},
      {"sign_a", Score::sign_a(a, b, leaves), sign},
      {"sgn_wilcox_a", Score::sgn_wilcox_a(a, b, leaves), wil},
      {"nl_sign_a", Score::nl_sign_a(a, b, leaves), Score::cutoff_neg_log(sign)},
      // 2 ties of 5 is above 0.3: the tie count itself, or 0.0
      {"sign_no_ties", Score::sign_no_ties(0.3, "p1.tre", "p2.tre")(leaves), 2.0},
      {"sgn_wilcox_no_ties", Score::sgn_wilcox_no_ties(0.3, "p1.tre", "p2.tre")(leaves), 2.0},
      {"nl_sign_no_ties", Score::nl_sign_no_ties(0.3, "p1.tre", "p2.tre")(leaves), 0.0},
      // 2 of 5 is exactly 0.4: the test runs
      {"sign_no_ties at the limit", Score::sign_no_ties(0.4, "p1.tre", "p2.tre")(leaves), sign},
      {"sgn_wilcox_no_ties_a", Score::sgn_wilcox_no_ties_a(Score::tie_count, 0.4, a, b)(leaves), wil},
      {"sign_no_ties_a", Score::sign_no_ties_a(Score::tie_count, 0.1, a, b)(leaves), 2.0},
      {"nl_sign_no_ties_a", Score::nl_sign_no_ties_a(Score::tie_zero, 0.1, a, b)(leaves), 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(k.got, k.want);
  }
  auto bad = [](btree t) { return Btree::n_leaves(t) == 4 ? -inf_ : leaves(t); };
  EXPECT_EQ(Score::sign("p1.tre", "p2.tre")(bad), 0.0);
  EXPECT_EQ(Score::sign_a(a, b, bad), 0.0);
  EXPECT_EQ(Score::sign_no_ties(0.3, "p1.tre", "p2.tre")(bad), 0.0);
}

TEST_F(ScoreFiles, SlModeTieLimit) {
  // one group of 5 members with single s (3 leaves): 5 pairs (s, member)
  write("t.s", tree_file({3}));
  auto build = [](std::vector<int> members) {
    write("t.l", tree_file(members));
    return Score::sl_nl_sign_no_ties(0.2, "t.s", "t.l");
  };
  const float_arr a(5, 3.0);
  EXPECT_EQ(build({3, 4, 5, 6, 7})(leaves), Score::cutoff_neg_log(Stats::sign_p(a, {7, 6, 5, 4, 3})));
  EXPECT_GT(build({3, 4, 5, 6, 7})(leaves), 0.0);
  EXPECT_EQ(build({3, 3, 5, 6, 7})(leaves), 0.0);
  EXPECT_EQ(build({3, 4, 5, 6, 7})([](btree t) { return Btree::n_leaves(t) == 6 ? nan_ : leaves(t); }), 0.0);
  // the other sl members count ties the same way
  write("t.l", tree_file({3, 3, 5, 6, 7}));
  EXPECT_EQ(Score::sl_sign_no_ties(0.2, "t.s", "t.l")(leaves), 2.0);
  EXPECT_EQ(Score::sl_sgn_wilcox_no_ties(0.2, "t.s", "t.l")(leaves), 2.0);
  EXPECT_EQ(Score::sl_sign_no_ties(0.4, "t.s", "t.l")(leaves), Stats::sign_p(a, {7, 6, 5, 3, 3}));
}

// ---- Power ----

TEST_F(ScoreFiles, UnalignModePower) {
  std::vector<int> null;
  for (int k = 2; k <= 21; ++k) null.push_back(k);
  // 20 null values 2..21 at level 0.95: the interval is [3, 20]
  write("null.tre", tree_file(null));
  write("alt.tre", tree_file({2, 3, 20, 21}));
  Score::scorer s = Score::power(0.95, "null.tre", "alt.tre");
  EXPECT_EQ(s(leaves), 0.5);
  EXPECT_EQ(s([](btree t) { return Btree::n_leaves(t) == 21 ? inf_ : leaves(t); }), 0.0);
  // the first file is the null sample: 4 values give the interval [3, 20]
  EXPECT_EQ(Score::power(0.95, "alt.tre", "null.tre")(leaves), 0.1);
}

TEST_F(ScoreFiles, ChunkModeWeightsByAlternativeCount) {
  std::vector<int> ref;
  for (int k = 2; k <= 21; ++k) ref.push_back(k);
  write("ref.tre", tree_file(ref));  // at level 0.99 the interval is [3, 20]
  // 10 trees, 5 outside: 0.5; 30 trees, 27 outside: 0.9
  write("alt1.tre", tree_file({2, 2, 2, 2, 2, 10, 10, 10, 10, 10}));
  std::vector<int> alt2(27, 25);
  alt2.insert(alt2.end(), {10, 11, 12});
  write("alt2.tre", tree_file(alt2));
  write("c.chunk", "ref.tre\nalt1.tre\nref.tre\nalt2.tre\n");
  Score::scorer s = Score::chunk_power(0.99, "c.chunk");
  EXPECT_DOUBLE_EQ(s(leaves), (0.5 * 10 + 0.9 * 30) / 40);
  EXPECT_EQ(s(leaves), (0.0 + 0.5 * 10 + 0.9 * 30) / 40.0);
  // a non-finite value is left out of its power, not a fixed score: without
  // the 2-leaf values the reference interval is still [3, 20], alt1 keeps
  // only inside values, and the weights stay the tree counts
  auto no_twos = [](btree t) { return Btree::n_leaves(t) == 2 ? nan_ : leaves(t); };
  EXPECT_EQ(s(no_twos), (0.0 + 0.0 * 10 + 0.9 * 30) / 40.0);
}

// ---- Quadratic form ----

TEST_F(ScoreFiles, QfModeRescalesBetweenExtremeEigenvalues) {
  // the 3 shapes of 5 leaves; the statistic's value on shape i is vals[i]
  const std::vector<btree> shapes = Btree::generate_all(5);
  ASSERT_EQ(shapes.size(), 3u);
  auto stat = [&shapes](std::vector<double> vals) {
    return [&shapes, vals](btree t) {
      for (size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i] == t) return vals[i];
      ADD_FAILURE() << "not a shape of 5 leaves";
      return 0.0;
    };
  };
  write("qf5.txt", "1\t0\t0\n0\t2\t0\n0\t0\t3\n");
  Score::scorer plain = Score::qf("qf5.txt", "");
  // centred unit vectors (-1, 0, 1)/sqrt 2 and (0, -1, 1)/sqrt 2
  EXPECT_DOUBLE_EQ(plain(stat({0, 1, 2})), (2.0 - 1.0) / (3.0 - 1.0));
  EXPECT_DOUBLE_EQ(plain(stat({1, 0, 2})), (2.5 - 1.0) / (3.0 - 1.0));
  EXPECT_DOUBLE_EQ(plain(stat({10, 0, 20})), (2.5 - 1.0) / (3.0 - 1.0));  // scale-free

  // with a projection P the matrix is P M P: here diag(0, 2, 3)
  write("p.txt", "0\t0\t0\n0\t1\t0\n0\t0\t1\n");
  Score::scorer projected = Score::qf("qf5.txt", "p.txt");
  EXPECT_DOUBLE_EQ(projected(stat({1, 0, 2})), 2.5 / 3.0);

  EXPECT_EQ(plain(stat({0, inf_, 2})), 0.0);
  EXPECT_EQ(plain(stat({nan_, 1, 2})), 0.0);
  EXPECT_TRUE(std::isnan(plain(stat({1, 1, 1}))));  // nothing to normalise

  write("p2.txt", "1\t0\n0\t1\n");
  EXPECT_EQ(failure_text([] { Score::qf("qf5.txt", "p2.txt"); }),
            "dimensions of qf matrix and projection matrix don't match.");
  write("p32.txt", "1\t0\n0\t1\n0\t0\n");
  EXPECT_THROW(Score::qf("qf5.txt", "p32.txt"), Failure);
  EXPECT_THROW(Score::qf("qf5.txt", "absent.txt"), Sys_error);

  // a matrix whose size is not the shape count fails when it first scores
  write("qf6.txt", "1\t0\t0\n0\t2\t0\n0\t0\t3\n");
  Score::scorer wrong = Score::qf("qf6.txt", "");
  EXPECT_EQ(exn_text([&] { wrong(leaves); }), "Assert_failure(\"common/mat\", 226, 4)");

  // So does one whose shapes are too many to enumerate, at every scoring,
  // while the projection file is read and checked first as for any other.
  write("qf26.txt", "1\t0\n0\t1\n");
  EXPECT_EQ(failure_text([] { Score::qf("qf26.txt", "qf5.txt"); }),
            "dimensions of qf matrix and projection matrix don't match.");
  EXPECT_EQ(exn_text([] { Score::qf("qf26.txt", "absent.txt"); }),
            "Sys_error(\"absent.txt: No such file or directory\")");
  for (const char* proj : {"", "p2.txt"}) {
    SCOPED_TRACE(proj);
    Score::scorer huge = Score::qf("qf26.txt", proj);
    for (int call = 0; call < 2; ++call)
      EXPECT_EQ(exn_text([&] { huge(leaves); }), "Assert_failure(\"common/mat\", 226, 4)");
  }
}

// ---- Scorers no mode uses ----

TEST_F(ScoreFiles, PercentSplitAndAvgLoc) {
  write("p1.tre", tree_file({5, 6, 7, 8}));
  write("p2.tre", tree_file({6, 5, 4, 3}));
  Score::scorer split = Score::percent_split("p1.tre", "p2.tre");
  EXPECT_EQ(split(leaves), 0.75);  // 1 of 4 below, folded up
  EXPECT_EQ(Score::percent_split("p2.tre", "p1.tre")(leaves), 0.75);
  EXPECT_EQ(split([](btree t) { return Btree::n_leaves(t) == 3 ? nan_ : leaves(t); }), 0.5);
  write("p3.tre", tree_file({2}));
  EXPECT_THROW(Score::percent_split("p1.tre", "p3.tre")(leaves), Invalid_argument);

  // single 3 in group (2, 3, 3, 4): 0.5; single 5 in group (2, 3): 1.0
  write("g.s", tree_file({3, 5}));
  write("g.l", tree_file({2, 3, 3, 4}) + "\n" + tree_file({2, 3}));
  Score::scorer loc = Score::avg_loc("g.s", "g.l");
  EXPECT_EQ(loc(leaves), 0.75);
  // the singles' own values are not guarded; the members' are
  EXPECT_EQ(loc([](btree t) { return Btree::n_leaves(t) == 5 ? inf_ : leaves(t); }), 0.75);
  EXPECT_EQ(loc([](btree t) { return Btree::n_leaves(t) == 4 ? inf_ : leaves(t); }), 0.5);
}

TEST_F(ScoreFiles, ScoreStatOverArraysAndFiles) {
  write("p1.tre", tree_file({5, 6, 7}));
  write("p2.tre", tree_file({2, 6, 9}));
  auto [a, b] = Score::get_tree_arrs("p1.tre", "p2.tre");
  // the test receives the two value arrays in order
  Score::two_sample_test first_minus_second = [](const float_arr& x, const float_arr& y) {
    double s = 0.0;
    for (size_t i = 0; i < x.size(); ++i) s += 10 * i * (x[i] - y[i]);
    return s;
  };
  const double want = 0 * 3 + 10 * 0 + 20 * (7 - 9);
  EXPECT_EQ(Score::score_stat_a(first_minus_second, a, b, leaves), want);
  EXPECT_EQ(Score::score_stat_a(first_minus_second, a, b)(leaves), want);
  EXPECT_EQ(Score::score_stat(first_minus_second, "p1.tre", "p2.tre")(leaves), want);
  EXPECT_EQ(Score::score_stat_a(first_minus_second, a, b, [](btree) { return nan_; }), 0.0);
  EXPECT_EQ(Score::nl_stat([](const float_arr&, const float_arr&) { return 0.01; }, {}, {}),
            Score::cutoff_neg_log(0.01));
  EXPECT_EQ(Score::check_float_fun(leaves, Btree::comb(4)), 4.0);
  EXPECT_THROW(Score::check_float_fun([](btree) { return inf_; }, Btree::Leaf), Common_base::Bad_float);
}
