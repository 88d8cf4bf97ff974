/*
 * Checks TreeAE statistics, each a list s of leaf values paired with one expression per component,
 * evaluated bottom-up over binary trees where a leaf holds s and an inner node applies every
 * expression to its two children's vectors. The tests cover evaluation on small and very deep
 * shapes, construction checks on lengths and variable indices, structural equality, reading and
 * writing the "values|expressions" text, and population files where each line may carry one
 * statistic token. Failures are compared as text through failure_of, so the expected messages,
 * including which check fires first, are part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "btree.hpp"
#include "capture_cout.hpp"
#include "failure_text.hpp"
#include "shape_helpers.hpp"
#include "temp_files.hpp"
#include "treeAE.hpp"

namespace {

using S = TreeAE::Stat<Number::Float>;
using SI = TreeAE::Stat<Number::Int>;
using T = Algexp::Tvs<Number::Float>;
using TI = Algexp::Tvs<Number::Int>;

using test_support::Capture_cout;

// Takes the callable by forwarding reference so capturing lambdas pass straight through.
template <class F>
std::string failure_of(F&& f) {
  return test_support::fatal_text(f, "no failure");
}

using test_support::right_comb;

// ---- Evaluation ----

TEST(TreeAEEval, ValuesOnShapes) {
  struct Case {
    const char* stat;
    const char* newick;
    double value;
  };
  // Worked case: with s = 1 and x[1]*2+y[1], the cherry (x,x) gives 1*2+1 = 3, so ((x,x),x) gives
  // 3*2+1 = 7 and (x,(x,x)) gives 1*2+3 = 5. In the last case the cherry gives 3*3 + 5 - 5 = 9.
  const Case cases[] = {
      // number of leaves
      {"1|x[1]+y[1]", "(x,x);", 2},
      {"1|x[1]+y[1]", "((x,x),(x,(x,x)));", 5},
      // edges on the longest path from the root to a leaf
      {"0|>(x[1],y[1])+1", "((x,x),(x,(x,(x,x))));", 4},
      {"0|>(x[1],y[1])+1", "(x,x);", 1},
      // x reads the left child, y the right child
      {"1|x[1]*2+y[1]", "((x,x),x);", 7},
      {"1|x[1]*2+y[1]", "(x,(x,x));", 5},
      // component 1 reads component 2 (the leaf count): pairs of leaves
      {"0;1|x[1]+y[1]+x[2]*y[2];x[2]+y[2]", "(((x,x),x),((x,x),(x,x)));", 21},
      // on two leaves expression 1 sees X = Y = s
      {"3;5|x[1]*y[1]+x[2]-y[2];x[1]", "(x,x);", 9},
  };
  for (const Case& c : cases) {
    // eval turns the statistic into a function from a tree to the first component at its root.
    auto f = S::eval(S::of_string(c.stat));
    EXPECT_EQ(f(Btree::of_newick(c.newick)), c.value) << c.stat << " on " << c.newick;
    // A leaf gives the first leaf value whatever the expressions.
    EXPECT_EQ(f(Btree::Leaf), S::of_string(c.stat).s[0]) << c.stat;
  }
}

// The walk agrees with the bottom-up application over every shape of up to
// 8 leaves, for an asymmetric statistic of three components, and the same
// tree function gives the same values when applied again.
TEST(TreeAEEval, AgreesWithBottomUpApplication) {
  // Three components that read across indices, with a log and an inverse, so a swapped child or
  // component would change the value.
  S::stat st = S::of_string("1;2;0.5|x[1]*2+y[2]-x[3];l(x[2]+y[1]);v(x[3]-y[1])*0.5+1");
  auto f = S::eval(st);
  using vec = std::vector<double>;
  std::vector<std::function<double(const vec&, const vec&)>> fs;
  // Each expression becomes a closure over the two child vectors, giving app_rec an independent
  // reference evaluator.
  for (const auto& e : st.ae) fs.push_back([e](const vec& xs, const vec& ys) { return T::eval(e, xs, ys, false); });
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= 8; ++n)
      for (Btree::btree t : Btree::generate_all(n)) {
        // app_rec returns the whole component vector at the root; only component 1 is compared
        // with f.
        double expect = Btree::app_rec(fs, st.s, t)[0];
        EXPECT_EQ(f(t), expect) << Btree::to_newick(t);
      }
}

// A comb and its mirror of a million leaves nest 999999 inner nodes on one side; leaf count and
// height are exact in double at this size.
TEST(TreeAEEval, DeepCaterpillars) {
  auto leaves = S::eval(S::of_string("1|x[1]+y[1]"));
  auto height = S::eval(S::of_string("0|>(x[1],y[1])+1"));
  for (Btree::btree t : {Btree::comb(1000000), right_comb(1000000)}) {
    EXPECT_EQ(leaves(t), 1000000.0);
    EXPECT_EQ(height(t), 999999.0);
  }
}

// Every component is computed at every inner node, so a failing component
// that component 1 never reads fails the evaluation (but not on a leaf).
TEST(TreeAEEval, UnreadComponentStillFails) {
  // Integer kind: on (x,x) component 2 computes 1/(1-1), which fails, while a bare leaf only
  // returns s[0] = 1.
  auto f = SI::eval(SI::of_string("1;1|x[1]+y[1];x[2]/(y[2]-x[2])"));
  EXPECT_EQ(f(Btree::Leaf), 1);
  EXPECT_EQ(failure_of([&] { f(Btree::of_newick("(x,x);")); }), "Division_by_zero");
  // With y[2]+x[2] the denominator stays positive, so component 1 gives the plain leaf count 6.
  auto g = SI::eval(SI::of_string("1;1|x[1]+y[1];x[2]/(y[2]+x[2])"));
  EXPECT_EQ(g(Btree::comb(6)), 6);
}

// With no components, a leaf and an inner node both fail on the empty head.
TEST(TreeAEEval, NoComponents) {
  S::stat st = S::create({}, {});
  auto f = S::eval(st);
  EXPECT_EQ(failure_of([&] { f(Btree::Leaf); }), "Failure(\"hd\")");
  EXPECT_EQ(failure_of([&] { f(Btree::comb(3)); }), "Failure(\"hd\")");
}

// ---- Construction ----

TEST(TreeAECreate, LengthsAndIndices) {
  // Variables index components from 1 up to the length of s, so x[0] and x[3] of two components
  // are out of range, and the message quotes the whole offending expression.
  struct Case {
    std::vector<double> s;
    std::vector<const char*> ae;
    const char* failure;
  };
  const Case cases[] = {
      // the length check comes first, even with bad indices
      {{1, 2}, {"x[7]"}, "Assert_failure(\"common/treeAE\", 36, 4)"},
      {{1}, {}, "Assert_failure(\"common/treeAE\", 36, 4)"},
      {{1}, {"x[0]"}, "Failure(\"Index out of bounds: x[0]\")"},
      {{1, 2}, {"x[2]+y[2]", "y[3]*x[1]"}, "Failure(\"Index out of bounds: y[3]*x[1]\")"},
      {{1, 2}, {"x[3]", "y[0]"}, "Failure(\"Index out of bounds: x[3]\")"},
      {{1, 2}, {"y[1]", "x[1]+(y[2]+x[0])"}, "Failure(\"Index out of bounds: x[1]+(y[2]+x[0])\")"},
      {{1, 2}, {"3+4", "x[2]*y[1]"}, "no failure"},
      {{}, {}, "no failure"},
  };
  for (const Case& c : cases) {
    std::vector<S::algexp> ae;
    for (const char* e : c.ae) ae.push_back(T::of_string(e));
    // Both the length check and the index checks happen at creation, before any evaluation.
    EXPECT_EQ(failure_of([&] { S::create(c.s, ae); }), c.failure) << c.ae.size();
  }
}

// Only the constant inside the expression becomes a negation of its magnitude; the leaf value -2
// is left as it is, and the result no longer compares equal to the input.
TEST(TreeAECreate, ExtendNegRewritesOnlyExpressionConstants) {
  S::stat st = S::create({-2.0}, {T::sum(T::var(false, 1), T::const_(-2.0))});
  S::stat ext = S::extend_neg(st);
  EXPECT_EQ(ext.s, std::vector<double>{-2.0});
  EXPECT_TRUE(T::equal(ext.ae[0], T::sum(T::var(false, 1), T::neg(T::const_(2.0)))));
  EXPECT_FALSE(ext == st);
}

// Equality compares values numerically, so 0.0 equals -0.0 while NaN, in s or in an expression
// constant, makes two statistics unequal; differing lengths are unequal and two empty ones are
// equal.
TEST(TreeAEEqual, Structural) {
  struct Case {
    S::stat a, b;
    bool equal;
  };
  auto x1 = T::var(false, 1), y1 = T::var(true, 1);
  const Case cases[] = {
      {S::create({1.0}, {T::sum(x1, y1)}), S::of_string("1|x[1]+y[1]"), true},
      {S::create({0.0}, {x1}), S::create({-0.0}, {x1}), true},
      {S::create({1.0}, {x1}), S::create({2.0}, {x1}), false},
      {S::create({1.0}, {x1}), S::create({1.0}, {y1}), false},
      {S::create({NAN}, {x1}), S::create({NAN}, {x1}), false},
      {S::create({1.0}, {T::sum(x1, T::const_(NAN))}), S::create({1.0}, {T::sum(x1, T::const_(NAN))}), false},
      {S::create({1.0}, {x1}), S::create({1.0, 1.0}, {x1, x1}), false},
      {S::create({}, {}), S::create({}, {}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << S::to_string_safe(c.a) << " vs " << S::to_string_safe(c.b);
    // Both operator== and equal are checked, in both argument orders.
    EXPECT_EQ(S::equal(c.b, c.a), c.equal);
  }
}

// ---- Text ----

TEST(TreeAEText, SplitOnAndCleanSpace) {
  // Trailing empty pieces are dropped but leading and inner ones are kept, so ";a;;b;;" gives four
  // pieces and "|" gives none.
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"\\|", "1|x[1]", {"1", "x[1]"}},
      {"\\|", "1|x[1]|", {"1", "x[1]"}},
      {"\\|", "|x[1]", {"", "x[1]"}},
      {"\\|", "1||", {"1"}},
      {"\\|", "|", {}},
      {"\\|", "", {}},
      {";", ";a;;b;;", {"", "a", "", "b"}},
      {";", "abc", {"abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TreeAE::split_on(c.pattern, c.text), c.pieces) << c.text;
  // clean_space removes every whitespace character, including ones between digits.
  EXPECT_EQ(TreeAE::clean_space(" 1\t.5 \r\n\f"), "1.5");
}

TEST(TreeAEText, ReadsStatistics) {
  struct Case {
    const char* text;
    const char* same_as;  // canonical text that reads the same
  };
  const Case cases[] = {
      {"1 ; 2|x[1];y[2]", "1;2|x[1];y[2]"},
      {"1;2|x[1];y[2];", "1;2|x[1];y[2]"},
      {"1|x[1]|", "1|x[1]"},
      {" 1|  x[1] + y[1] ", "1|x[1]+y[1]"},
      {"1e3;-2.5|x[1];x[2]", "1000;-2.5|x[1];x[2]"},
  };
  // Spaces and a trailing ";" or "|" disappear on reading, so these read equal to their canonical
  // forms.
  for (const Case& c : cases) EXPECT_EQ(S::of_string(c.text), S::of_string(c.same_as)) << c.text;
  S::stat st = S::of_string("1;0.5|x[1]+y[2];y[1]");
  EXPECT_EQ(st.s, (std::vector<double>{1.0, 0.5}));
  ASSERT_EQ(st.ae.size(), 2u);
  EXPECT_TRUE(T::equal(st.ae[0], T::sum(T::var(false, 1), T::var(true, 2))));
  EXPECT_TRUE(T::equal(st.ae[1], T::var(true, 1)));
}

// "1;2|x[1];" fails on lengths because the trailing empty expression is dropped, leaving two
// values and one expression; "1;;2|..." keeps its inner empty value and fails converting it.
TEST(TreeAEText, ReadingFailures) {
  struct Case {
    const char* text;
    const char* failure;
  };
  const Case cases[] = {
      {"1;2|x[1];", "Failure(\"Two lists not same length: 1;2|x[1];\")"},
      {"|x[1]", "Failure(\"Two lists not same length: |x[1]\")"},
      {"1|", "Failure(\"Exactly one | per stat: 1|\")"},
      {"|", "Failure(\"Exactly one | per stat: |\")"},
      {"1|2|x[1]", "Failure(\"Exactly one | per stat: 1|2|x[1]\")"},
      {"1|2|x[", "Failure(\"Exactly one | per stat: 1|2|x[\")"},
      {"a||b", "Failure(\"Exactly one | per stat: a||b\")"},
      {"1", "Failure(\"Exactly one | per stat: 1\")"},
      {"1;;2|x[1];x[1];x[1]", "Failure(\"float_of_string\")"},
      {"1;z|x[1];x[1]", "Failure(\"float_of_string\")"},
      {"1|x[2]", "Failure(\"Index out of bounds: x[2]\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of([&] { S::of_string(c.text); }), c.failure) << c.text;
  // Bad in both parts: the expressions are read first.
  EXPECT_EQ(failure_of([&] { S::of_string("z|x[1]+"); }).rfind("Failure(\"Algexp of_string error on", 0), 0u);
  // The integer kind reads its leaf values with its own reader.
  EXPECT_EQ(failure_of([&] { SI::of_string("1.5|x[1]"); }), "Failure(\"int_of_string\")");
}

// to_string reads its text back and prints a notice when the result differs; 1.234567 prints as
// 1.23457 and NaN is never equal, yet the text is still returned.
TEST(TreeAEText, WritesAndChecks) {
  struct Case {
    S::stat st;
    const char* text;
    const char* notice;
  };
  const Case cases[] = {
      {S::of_string("1|x[1]+y[1]"), "1|x[1]+y[1]", ""},
      {S::of_string("0;1|x[1]+y[1]+x[2]*y[2];x[2]+y[2]"), "0;1|x[1]+y[1]+x[2]*y[2];x[2]+y[2]", ""},
      // a negative constant in an expression reads back as a negation
      {S::create({-2.0}, {T::sum(T::var(false, 1), T::const_(-2.0))}), "-2|x[1]+-2", ""},
      // seven significant digits come back as six
      {S::create({1.234567}, {T::var(false, 1)}), "1.23457|x[1]",
       "TreeAE's of_string failed to parse 1.23457|x[1]\n"},
      {S::create({NAN, 1.0}, {T::var(false, 2), T::prod(T::var(true, 1), T::const_(2.0))}), "nan;1|x[2];y[1]*2",
       "TreeAE's of_string failed to parse nan;1|x[2];y[1]*2\n"},
  };
  for (const Case& c : cases) {
    Capture_cout cap;
    EXPECT_EQ(S::to_string(c.st), c.text);
    EXPECT_EQ(cap.text(), c.notice) << c.text;
  }
  // The safe printer parenthesises; the plain one does not.
  S::stat st = S::of_string("2|x[1]*2+y[1]");
  // The plain printer's text reads back as the same statistic because multiplication binds
  // tighter.
  EXPECT_EQ(S::to_string_real(st), "2|x[1]*2+y[1]");
  EXPECT_EQ(S::to_string_safe(st), "2|(x[1]*2)+y[1]");
  // Without components the text is "|", which does not read back.
  EXPECT_EQ(S::to_string_real(S::create({}, {})), "|");
  // When the text cannot be read back at all, the reading failure propagates instead of a notice.
  EXPECT_EQ(failure_of([] { S::to_string(S::create({}, {})); }), "Failure(\"Exactly one | per stat: |\")");
}

// ---- Population files ----

std::vector<std::string> tokens(const std::vector<std::pair<std::string, S::stat>>& l) {
  // Keeps each entry's token text, dropping the parsed statistic.
  std::vector<std::string> r;
  for (const auto& p : l) r.push_back(p.first);
  return r;
}

// Per line the first word with a "|" inside is taken, so "x 2|y[1] 3|x[1]" gives only 2|y[1], a
// leading "#" does not hide 1|x[1], and words like "a|" and "|b", with the bar at an end, are
// passed over.
TEST(TreeAEFiles, UsedAndSkippedLines) {
  std::istringstream in(
      "# a comment 1|x[1]\n"
      "\n"
      "   \t\n"
      "0.5 : 3 : 1|x[1]+y[1]\n"
      "a| |b\n"
      "0.25\t1\n"
      "x 2|y[1] 3|x[1]\n"
      "1;0|x[1]+x[2];y[2]\r\n"
      "  0|>(x[1],y[1])+1 trailing words");
  auto l = S::stat_list_of_channel(in);
  EXPECT_EQ(tokens(l), (std::vector<std::string>{"1|x[1]", "1|x[1]+y[1]", "2|y[1]", "1;0|x[1]+x[2];y[2]",
                                                 "0|>(x[1],y[1])+1"}));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[3].second, S::of_string("1;0|x[1]+x[2];y[2]"));
  // Height of the four-leaf comb is three edges.
  EXPECT_EQ(S::eval(l[4].second)(Btree::comb(4)), 3.0);
}

// A word with a bar inside that fails to read stops the whole list, discarding the good line
// before it; a source with no token gives an empty list.
TEST(TreeAEFiles, BadTokenStopsReading) {
  std::istringstream in("1|x[1]\na||b\n2|y[1]\n");
  EXPECT_EQ(failure_of([&] { S::stat_list_of_channel(in); }), "Failure(\"Exactly one | per stat: a||b\")");
  std::istringstream none("# nothing\n\n1 2 3\n|x |y\n");
  EXPECT_TRUE(S::stat_list_of_channel(none).empty());
}

// fun_list_of_file pairs each token with its evaluation function: leaf count 6 on balanced(6) and
// height 3 on balanced(8).
TEST(TreeAEFiles, NamedFiles) {
  test_support::Temp_dir dir("treeAE_test");
  std::string name = dir.write("pop.txt", " 0.5 :   2 : 1|x[1]+y[1]\n\n0.25 :   1 : 0|>(x[1],y[1])+1");
  auto l = S::stat_list_of_file(name);
  EXPECT_EQ(tokens(l), (std::vector<std::string>{"1|x[1]+y[1]", "0|>(x[1],y[1])+1"}));
  auto fl = S::fun_list_of_file(name);
  ASSERT_EQ(fl.size(), 2u);
  EXPECT_EQ(fl[0].first, "1|x[1]+y[1]");
  EXPECT_EQ(fl[0].second(Btree::balanced(6)), 6.0);
  EXPECT_EQ(fl[1].second(Btree::balanced(8)), 3.0);
  std::string missing = (dir.root / "missing.txt").string();
  EXPECT_EQ(failure_of([&] { S::stat_list_of_file(missing); }),
            "Sys_error(\"" + missing + ": No such file or directory\")");
  // a population file that opens but cannot be read is not an empty one
  const std::string sub = (dir.root / "popdir").string();
  std::filesystem::create_directory(sub);
  EXPECT_EQ(failure_of([&] { S::stat_list_of_file(sub); }), "Sys_error(\"" + sub + ": Is a directory\")");
  // A directory can be opened as a stream, but reading it fails instead of looking like an empty
  // file.
  std::ifstream ch(sub);
  ASSERT_TRUE(ch.is_open());
  EXPECT_EQ(failure_of([&] { S::stat_list_of_channel(ch); }), "Sys_error(\"Is a directory\")");
}

}  // namespace
