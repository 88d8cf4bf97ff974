// Shapes: builders, measures, Newick writers, bottom-up application.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "btree.hpp"
#include "failure_text.hpp"

using namespace Btree;

namespace {
// L is the single-leaf shape and N joins two shapes, so a test can write a tree such as ((x,x),x)
// as N(N(L, L), L).
const btree L = Leaf;
btree N(btree l, btree r) { return join(l, r); }

template <class F>
std::string failure_of(F f) {
  return test_support::message_of<Failure>(f, "<no failure>");
}
}  // namespace

// Joining the same children twice gives an equal value, and swapping them does not. Each shape
// compares below table_size() and its left child compares below it, so a shape sorts after its
// children.
TEST(Btree, JoinInternsEqualShapesAndKeepsOrder) {
  EXPECT_EQ(N(N(L, L), L), N(N(L, L), L));
  EXPECT_NE(N(N(L, L), L), N(L, N(L, L)));
  btree t = N(N(L, L), L);
  EXPECT_EQ(left(t), N(L, L));
  EXPECT_EQ(right(t), L);
  EXPECT_LT(left(t), t);
  EXPECT_LT(t, table_size());
}

// comb(n) adds one leaf on the right at each step. balanced(n) puts the larger half on the left: 5
// splits as 3 and 2, and 7 as 4 and 3.
TEST(Btree, BuildersMatchTheirShapes) {
  struct Case {
    int n;
    const char* comb;
    const char* balanced;
  };
  const Case cases[] = {
      {1, "x;", "x;"},
      {2, "(x,x);", "(x,x);"},
      {3, "((x,x),x);", "((x,x),x);"},
      {4, "(((x,x),x),x);", "((x,x),(x,x));"},
      {5, "((((x,x),x),x),x);", "(((x,x),x),(x,x));"},
      {6, "(((((x,x),x),x),x),x);", "(((x,x),x),((x,x),x));"},
      {7, "((((((x,x),x),x),x),x),x);", "(((x,x),(x,x)),((x,x),x));"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(to_newick(comb(c.n)), c.comb);
    EXPECT_EQ(to_newick(balanced(c.n)), c.balanced);
  }
  EXPECT_EQ(comb(1), Leaf);
  EXPECT_EQ(balanced(1), Leaf);
  // Both builders give ((x,x),x) for three leaves, and interning makes them the same value.
  EXPECT_EQ(comb(3), balanced(3));
}

TEST(Btree, BuildersRejectSizesBelowOne) {
  for (int n : {0, -1}) {
    EXPECT_THROW(comb(n), Invalid_argument);
    EXPECT_THROW(balanced(n), Invalid_argument);
  }
}

// Both helpers return 3 for an exact 3.0; only a fractional part makes them differ.
TEST(Btree, RoundingTruncatesTowardTheInteger) {
  EXPECT_EQ(round_up(2.5), 3);
  EXPECT_EQ(round_down(2.5), 2);
  EXPECT_EQ(round_up(3.0), 3);
  EXPECT_EQ(round_down(3.0), 3);
}

// depth counts the joins on the longest path from the root to a leaf: 0 for a leaf, n - 1 for
// comb(n), and 10 for balanced(1000).
TEST(Btree, Measures) {
  struct Case {
    btree t;
    int leaves, depth;
  };
  const Case cases[] = {
      {L, 1, 0},           {N(L, L), 2, 1},       {comb(6), 6, 5},  {balanced(6), 6, 3},
      {N(L, comb(4)), 5, 4}, {comb(1000), 1000, 999}, {balanced(1000), 1000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_newick(c.t));
    EXPECT_EQ(n_leaves(c.t), c.leaves);
    EXPECT_EQ(depth(c.t), c.depth);
  }
  // For example, n = 5 gives ceil(log2 5) = 3, matching (((x,x),x),(x,x)); n = 1 gives 0.
  for (int n = 1; n <= 300; ++n) EXPECT_EQ(depth(balanced(n)), static_cast<int>(std::ceil(std::log2(n)))) << n;
}

// The numbered writer labels leaves left to right from 1 and zero-pads each label to the digit
// count of the leaf total, so ten leaves give x01 to x10.
TEST(Btree, NewickWriters) {
  struct Case {
    btree t;
    const char* plain;
    const char* numbered;
  };
  const Case cases[] = {
      {L, "x;", "x1;"},
      {comb(2), "(x,x);", "(x1,x2);"},
      {comb(4), "(((x,x),x),x);", "(((x1,x2),x3),x4);"},
      {balanced(4), "((x,x),(x,x));", "((x1,x2),(x3,x4));"},
      {balanced(5), "(((x,x),x),(x,x));", "(((x1,x2),x3),(x4,x5));"},
      {balanced(7), "(((x,x),(x,x)),((x,x),x));", "(((x1,x2),(x3,x4)),((x5,x6),x7));"},
      {N(L, N(L, N(L, L))), "(x,(x,(x,x)));", "(x1,(x2,(x3,x4)));"},
      {comb(10), "(((((((((x,x),x),x),x),x),x),x),x),x);",
       "(((((((((x01,x02),x03),x04),x05),x06),x07),x08),x09),x10);"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_newick(c.t), c.plain);
    EXPECT_EQ(to_newick_numbered(c.t), c.numbered);
  }
}

TEST(Btree, NumberedLeavesTakeTheWidthOfTheirCount) {
  struct Case {
    int n;
    const char* first;
    const char* last;
  };
  const Case cases[] = {{9, "x1", "x9"}, {12, "x01", "x12"}, {99, "x01", "x99"},
                        {100, "x001", "x100"}, {1000, "x0001", "x1000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::string s = to_newick_numbered(balanced(c.n));
    // The labels, in text order, must be first..last counting up by one.
    std::vector<std::string> labels;
    // Collects each 'x' together with the digits that follow it as one label.
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != 'x') continue;
      size_t j = i + 1;
      while (j < s.size() && isdigit(static_cast<unsigned char>(s[j]))) ++j;
      labels.push_back(s.substr(i, j - i));
      // Setting i to j - 1 lets the loop's ++i land on the first character after the label.
      i = j - 1;
    }
    ASSERT_EQ(labels.size(), static_cast<size_t>(c.n));
    EXPECT_EQ(labels.front(), c.first);
    EXPECT_EQ(labels.back(), c.last);
    for (size_t k = 0; k < labels.size(); ++k) {
      EXPECT_EQ(labels[k].size(), labels.front().size());
      EXPECT_EQ(std::stoi(labels[k].substr(1)), static_cast<int>(k + 1));
    }
  }
}

// Zero-padding fails when the number already has more digits than the width: 123 in width 2, or 0
// in width 0. add_zeroes prepends count zeros and leaves the text as it is when count is not
// positive.
TEST(Btree, IntToStringOfWidth) {
  struct Case {
    int n, w;
    const char* text;
  };
  const Case cases[] = {{7, 2, "07"}, {12, 2, "12"}, {0, 3, "000"}, {5, 1, "5"}, {42, 5, "00042"}};
  for (const Case& c : cases) EXPECT_EQ(int_to_string_of_width(c.n, c.w), c.text);
  for (auto [n, w] : {std::pair{123, 2}, std::pair{10, 1}, std::pair{0, 0}})
    EXPECT_EQ(failure_of([&] { int_to_string_of_width(n, w); }),
              "String already too wide in int_to_string_of_width");
  EXPECT_EQ(add_zeroes("7", 0), "7");
  EXPECT_EQ(add_zeroes("7", -2), "7");
  EXPECT_EQ(add_zeroes("7", 2), "007");
}

TEST(Btree, PrintNewickWritesOneLine) {
  testing::internal::CaptureStdout();
  print_newick(balanced(4));
  print_newick(L);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "((x,x),(x,x));\nx;\n");
}

using Vec = std::vector<int>;
using Fun = std::function<int(const Vec&, const Vec&)>;

// A leaf returns the leaf vector itself. An internal node returns one entry per function, each
// computed from the two child results, so with no functions an internal node yields an empty
// vector.
TEST(Btree, AppRecOnALeafOrWithoutFunctions) {
  EXPECT_EQ(app_rec(std::vector<Fun>{}, Vec{4, 5}, L), (Vec{4, 5}));
  EXPECT_EQ(app_rec(std::vector<Fun>{}, Vec{4, 5}, comb(3)), Vec{});
  // No check ties the number of functions to the leaf vector.
  std::vector<Fun> two{[](const Vec& l, const Vec&) { return l[0]; }, [](const Vec&, const Vec& r) { return r[0]; }};
  // In comb(3), the inner node gives {l[0], r[0]} = {9, 9}. The root then gives {9, 9} again,
  // taking l[0] from that vector and r[0] from the leaf {9}.
  EXPECT_EQ(app_rec(two, Vec{9}, comb(3)), (Vec{9, 9}));
}

// Entry 0 sums leaf counts and entry 1 takes one plus the deeper child. Entry 2 appends digits, so
// it records which child is on which side.
TEST(Btree, AppRecComputesLeafCountAndDepth) {
  std::vector<Fun> fs{
      [](const Vec& l, const Vec& r) { return l[0] + r[0]; },
      [](const Vec& l, const Vec& r) { return 1 + std::max(l[1], r[1]); },
      [](const Vec& l, const Vec& r) { return l[2] * 10 + r[2]; },  // sees the child order
  };
  std::vector<btree> shapes = generate_all(7);
  for (btree t : {L, comb(9), balanced(9), N(L, comb(5)), N(comb(3), balanced(6))}) shapes.push_back(t);
  for (btree t : shapes) {
    SCOPED_TRACE(to_newick(t));
    Vec v = app_rec(fs, Vec{1, 0, 1}, t);
    EXPECT_EQ(v[0], n_leaves(t));
    EXPECT_EQ(v[1], depth(t));
  }
  // The inner (x,x) gives 1*10+1 = 11, and the root gives 11*10+1 = 111. Mirrored, the root gives
  // 1*10+11 = 21.
  EXPECT_EQ(app_rec(fs, Vec{1, 0, 1}, N(N(L, L), L))[2], 111);
  EXPECT_EQ(app_rec(fs, Vec{1, 0, 1}, N(L, N(L, L)))[2], 21);
}

TEST(Btree, AppRecRunsRightSubtreeFirstAndFunctionsInOrder) {
  // Log of calls: function index and the leaf counts of the node's children.
  std::vector<std::string> log;
  auto logged = [&](int k) {
    return Fun([&log, k](const Vec& l, const Vec& r) {
      log.push_back(std::to_string(k) + ":" + std::to_string(l[0]) + "+" + std::to_string(r[0]));
      return l[0] + r[0];
    });
  };
  std::vector<Fun> fs{logged(1), logged(2)};
  // Left subtree (x,x); right subtree ((x,x),x).
  app_rec(fs, Vec{1}, N(N(L, L), N(N(L, L), L)));
  // The right subtree ((x,x),x) is evaluated in full first, inner node then its root. The left
  // (x,x) comes next and the root last, and at each node the functions run in index order.
  EXPECT_EQ(log, (std::vector<std::string>{"1:1+1", "2:1+1", "1:2+1", "2:2+1", "1:1+1", "2:1+1", "1:2+3", "2:2+3"}));
}

TEST(Btree, AppRecSurfacesTheFirstFailure) {
  // Both subtrees hold a node of three leaves: ((x,x),x) on the left,
  // (x,(x,x)) on the right; both functions fail there.
  std::vector<Fun> fs{
      [](const Vec& l, const Vec& r) {
        if (l[0] + r[0] == 3) throw Failure("first " + std::to_string(l[0]) + "+" + std::to_string(r[0]));
        return l[0] + r[0];
      },
      [](const Vec& l, const Vec& r) {
        if (l[0] + r[0] == 3) throw Failure("second");
        return 0;
      },
  };
  btree t = N(N(N(N(L, L), L), L), N(L, N(L, N(L, L))));
  // The right subtree is evaluated first, so its 1+2 node fails before the left subtree's 2+1 node
  // is reached. The first function fails there before the second is called.
  EXPECT_EQ(failure_of([&] { app_rec(fs, Vec{1}, t); }), "first 1+2");
  // After a failure the next evaluation starts afresh.
  EXPECT_EQ(app_rec(fs, Vec{1}, balanced(4)), (Vec{4, 0}));
}

TEST(Btree, AppRecMayBeNestedInsideAFunction) {
  std::vector<Fun> inner{[](const Vec& l, const Vec& r) { return l[0] + r[0]; }};
  std::vector<Fun> outer{[&](const Vec& l, const Vec& r) {
    // The inner call always returns 5 for comb(5), so each outer node reduces to the sum of its
    // children's leaf counts.
    return l[0] + r[0] + app_rec(inner, Vec{1}, comb(5))[0] - 5;
  }};
  EXPECT_EQ(app_rec(outer, Vec{1}, balanced(16)), Vec{16});
}

TEST(Btree, AppRecWithDoubleVectors) {
  using DVec = std::vector<double>;
  std::vector<std::function<double(const DVec&, const DVec&)>> fs{
      [](const DVec& l, const DVec& r) { return l[0] / 2 + r[1]; },
      [](const DVec& l, const DVec&) { return l[1] + 0.5; }};
  // Leaf (1, 0); (x,x): (0.5 + 0, 0.5); ((x,x),x): (0.25 + 0, 1.0).
  EXPECT_EQ(app_rec(fs, DVec{1.0, 0.0}, comb(3)), (DVec{0.25, 1.0}));
}

TEST(Btree, DistinctSubshapesComeOnceChildrenFirst) {
  btree c3 = comb(3), b4 = balanced(4);
  // Each subshape of the inputs appears once, duplicates included, in ascending value order.
  std::vector<btree> got = distinct_subshapes({c3, b4, c3, L});
  std::vector<btree> want{L, N(L, L), c3, b4};
  // The expected shapes are sorted because their values depend on the order in which shapes were
  // interned.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(distinct_subshapes({}), std::vector<btree>{});
  EXPECT_EQ(distinct_subshapes({L}), std::vector<btree>{L});
  std::vector<btree> all = distinct_subshapes(generate_all(8));
  // Over every shape of up to eight leaves, the result strictly increases and contains both
  // children of each internal node it holds.
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1], all[i]);
  for (btree t : all)
    if (!is_leaf(t)) {
      EXPECT_TRUE(std::binary_search(all.begin(), all.end(), left(t)));
      EXPECT_TRUE(std::binary_search(all.begin(), all.end(), right(t)));
    }
}

TEST(Btree, MillionsOfShapesKeepTheirIdentity) {
  // Enough distinct shapes to outgrow the table's first storage: shapes made
  // before keep their index, children and measures.
  const btree before = N(N(L, L), N(L, N(L, L)));
  const int n = 4500000;
  btree t = L;
  // Each join here makes a new shape, so the table gains at least n entries.
  for (int k = 2; k <= n; ++k) t = N(t, L);
  EXPECT_GE(table_size(), static_cast<size_t>(n));
  // Rebuilding a shape made before the growth still finds the same value.
  EXPECT_EQ(N(N(L, L), N(L, N(L, L))), before);
  EXPECT_EQ(left(before), N(L, L));
  EXPECT_EQ(n_leaves(before), 5);
  EXPECT_EQ(depth(t), n - 1);
  int k = n;
  for (btree x = t; !is_leaf(x); x = left(x), --k) {
    ASSERT_EQ(n_leaves(x), k);
    ASSERT_EQ(right(x), L);
    if (k % 500000 == 0) {
      // Every 500000 steps, rejoining the children must return the existing shape and not a new
      // entry.
      EXPECT_EQ(N(left(x), L), x) << k;
    }
  }
  // The walk down the left spine ends at the leaf, after n - 1 joins.
  EXPECT_EQ(k, 1);
  EXPECT_NE(N(t, before), N(before, t));
  EXPECT_EQ(N(t, before), N(t, before));
}
