// Tree files, the enumeration of all shapes and its listing, and very deep
// trees read from a file.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "btree.hpp"
#include "failure_text.hpp"
#include "temp_files.hpp"

using namespace Btree;

namespace {
using Texts = std::vector<named_tree_text>;

Texts read_texts(const std::string& content) {
  std::istringstream in(content);
  return tree_str_list_of_newick_channel(in);
}

std::string temp_path(const std::string& leaf) { return testing::TempDir() + "btree_test_" + leaf; }

using test_support::slurp;
using test_support::spit;

std::vector<std::string> newicks(const std::vector<btree>& ts) {
  std::vector<std::string> r;
  for (btree t : ts) r.push_back(to_newick(t));
  return r;
}
}  // namespace

// Each case pairs a file's whole content with the (name, text) pairs the reader must return, in
// order. A ';' ends a tree, and whitespace and line breaks inside it are removed. An unnamed tree
// is named by its text plus ';'. A last tree with no ';' still counts, as in "(a,b);\n(c,d)".
TEST(TreeFile, LineRules) {
  struct Case {
    const char* content;
    // Expected pairs; the second member is the tree text without its ';', so ";" alone gives the
    // text "".
    Texts trees;
  };
  // A '>' in column 0 between trees names the next tree, and a later name line replaces an earlier
  // one. Inside a tree, or after leading blanks, it is plain text, so "  >nm" joins the tree. A
  // blank or '#' line without ';' is dropped even inside a tree. One with ';' is split like any
  // text, so "# a;b" gives the tree "#a" and carries "b" into the next. After a ';', a comment
  // rest is dropped and any other rest starts the next tree.
  const Case cases[] = {
      {"(a,b);(c,(d,e));", {{"(a,b);", "(a,b)"}, {"(c,(d,e));", "(c,(d,e))"}}},
      {"((a,b),\nc);", {{"((a,b),c);", "((a,b),c)"}}},
      {">first\n(a,b);", {{"first", "(a,b)"}}},
      {">first\n>second\n(a,b);", {{"second", "(a,b)"}}},
      {"(a,b);\n>last", {{"(a,b);", "(a,b)"}}},
      {"(a,\n>x\nb);", {{"(a,>xb);", "(a,>xb)"}}},
      {"# a;b\n(c,d);", {{"#a;", "#a"}, {"b(c,d);", "b(c,d)"}}},
      {"((a,\n\n# note\nb),c);", {{"((a,b),c);", "((a,b),c)"}}},
      {"(a,b);;", {{"(a,b);", "(a,b)"}, {";", ""}}},
      {"((a,b),c)\n;", {{"((a,b),c);", "((a,b),c)"}}},
      {"(a,b);\n(c,d)", {{"(a,b);", "(a,b)"}, {"(c,d);", "(c,d)"}}},
      {"(a,b); # note\n(c,d);", {{"(a,b);", "(a,b)"}, {"(c,d);", "(c,d)"}}},
      {"(a,b); foo\n(c,d);", {{"(a,b);", "(a,b)"}, {"foo(c,d);", "foo(c,d)"}}},
      {"(a,b);>second\n(c,d);", {{"(a,b);", "(a,b)"}, {"second", "(c,d)"}}},
      {"  >nm\n(a,b);", {{">nm(a,b);", ">nm(a,b)"}}},
      {"", {}},
      {"\n  \n# only a comment\n\t\n", {}},
      // Names keep everything after the ">", a carriage return included; an
      // empty name falls back to the text.
      {"(a,b);\r\n>nm\r\n(c,\r\nd);\r\n", {{"(a,b);", "(a,b)"}, {"nm\r", "(c,d)"}}},
      {">> two  words \n(a,b);", {{"> two  words ", "(a,b)"}}},
      {">\n(a,b);", {{"(a,b);", "(a,b)"}}},
      {">nm\n# c\n\n(a,b);\n", {{"nm", "(a,b)"}}},
      {">nm\n;\n(a,b);", {{"nm", ""}, {"(a,b);", "(a,b)"}}},
      {"( a , b ) ;\n", {{"(a,b);", "(a,b)"}}},
      {"(a,b);\n  # x;y\n", {{"(a,b);", "(a,b)"}, {"#x;", "#x"}, {"y;", "y"}}},
  };
  for (const Case& c : cases) {
    // Quoting the content through PrintToString makes a failing case show its newlines and
    // carriage returns escaped.
    SCOPED_TRACE(testing::PrintToString(std::string(c.content)));
    EXPECT_EQ(read_texts(c.content), c.trees);
  }
}

// An unnamed tree is named by its full text with ';', and branch lengths don't shape it. So
// (x:1,(y:2,z:3)) is a leaf joined to comb(2), while ((a,b),c) equals comb(3).
TEST(TreeFile, TreesBecomeShapesInFileOrder) {
  std::istringstream in(">one\n((a,b),c);\n(x:1,(y:2,z:3));\n");
  std::vector<named_tree> got = tree_list_of_newick_channel(in);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (named_tree{"one", comb(3)}));
  EXPECT_EQ(got[1], (named_tree{"(x:1,(y:2,z:3));", join(Leaf, comb(2))}));
}

// The first tree reads fine and the second, (a,b,c), fails as not bifurcating. The message quotes
// the text without its ';', and the unbalanced third tree is never reached.
TEST(TreeFile, FirstBadTreeInFileOrderEndsTheReading) {
  std::istringstream in("(a,b);\n(a,b,c);\n((a,b);\n");
  try {
    tree_list_of_newick_channel(in);
    FAIL() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg, "Btree.of_newick: subroutine only accepts bifurcating trees. The offending tree is: (a,b,c)");
  }
  // The text between ";;" is empty, so the failure names strange characters with nothing after the
  // colon.
  std::istringstream empty_tree("(a,b);;");
  try {
    tree_list_of_newick_channel(empty_tree);
    FAIL() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg, "Btree.of_newick: your tree appears to contain strange characters: ");
  }
}

TEST(TreeFile, TreesOfAFileReadLikeTheirTexts) {
  // Each text alone in a file gives what of_newick gives on the text with its
  // whitespace removed: the same shape or the same failure.
  const char* texts[] = {
      "((a:0.1,b:0.2):0.3,c);",  "( a : 1 ,\n b : 2e-3 ) ;", "(,,,,);",     "(a,,,,b);", "((,),);",
      "(a,b,c);",                "((a,b)95,c);",             "(a,b)root;",  "(a',b);",   "('a',b);",
      "'';",                     "(a,b));",                  "x;",          ";",         ")",
      "(a:1.,b:.5)\n;",          "(a,,b);",                  "[c](a,b);",   "(\t)",      "(a:-1E+2,,);"};
  std::string path = temp_path("one_tree.tre");
  for (const char* text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    spit(path, text);
    std::string flat;
    // Builds the form compared against: every whitespace character and then one trailing ';' are
    // removed. For example, "( a : 1 ,\n b : 2e-3 ) ;" becomes "(a:1,b:2e-3)".
    for (const char* p = text; *p; ++p)
      if (!std::isspace(static_cast<unsigned char>(*p))) flat += *p;
    if (!flat.empty() && flat.back() == ';') flat.pop_back();
    std::string want, got;
    // The expected value is either the shape written back or of_newick's failure message, so both
    // outcomes compare as plain strings.
    try {
      want = to_newick(of_newick(flat));
    } catch (const Failure& e) {
      want = e.msg;
    }
    try {
      std::vector<named_tree> trees = tree_list_of_newick_file(path);
      // A file read as zero or several trees yields "count N", so the mismatch shows how many
      // trees came out.
      got = trees.size() == 1 ? to_newick(trees[0].second) : "count " + std::to_string(trees.size());
    } catch (const Failure& e) {
      got = e.msg;
    }
    EXPECT_EQ(got, want);
    // The loader without names gives the same shape or failure.
    std::string shapes_only;
    try {
      std::vector<btree> trees = tree_shapes_of_newick_file(path);
      shapes_only = trees.size() == 1 ? to_newick(trees[0]) : "count " + std::to_string(trees.size());
    } catch (const Failure& e) {
      shapes_only = e.msg;
    }
    EXPECT_EQ(shapes_only, want);
  }
}

TEST(TreeFile, FilesAreReadWholeAndMissingOnesFail) {
  std::string path = temp_path("two.tre");
  // The two names come from the '>' lines, and each text loses its ';'.
  spit(path, ">a\n(x,(y,z));\n>b\n((x,y),z);");
  EXPECT_EQ(tree_str_list_of_newick_file(path), (Texts{{"a", "(x,(y,z))"}, {"b", "((x,y),z)"}}));
  std::vector<named_tree> trees = tree_list_of_newick_file(path);
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_EQ(trees[0].second, join(Leaf, comb(2)));
  EXPECT_EQ(trees[1].second, comb(3));

  // A missing file raises Sys_error whose message is the path, a colon and the system's reason.
  std::string missing = temp_path("no_such_file.tre");
  try {
    tree_list_of_newick_file(missing);
    FAIL() << "no failure";
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.msg, missing + ": No such file or directory");
  }

  // A file that opens but cannot be read keeps its name in the failure; a
  // channel has no name and gives the system's reason alone. The reading
  // never takes the failure for the end of the file.
  const std::string dir = temp_path("dir.tre");
  // A directory can be opened for reading, but reading from it fails, which is the case the
  // following checks need.
  std::filesystem::create_directories(dir);
  const std::string want = Sys_error(dir + ": Is a directory").to_string();
  // fatal_text gives the printed form of what the call raised, or "(none)" when it returns. All
  // three file readers must report the same named error.
  EXPECT_EQ(test_support::fatal_text([&] { tree_str_list_of_newick_file(dir); }, "(none)"), want);
  EXPECT_EQ(test_support::fatal_text([&] { tree_list_of_newick_file(dir); }, "(none)"), want);
  EXPECT_EQ(test_support::fatal_text([&] { tree_shapes_of_newick_file(dir); }, "(none)"), want);
  // The same directory opened as a stream reaches the channel reader, which has no path to put in
  // front of the reason.
  std::ifstream ch(dir);
  ASSERT_TRUE(ch.is_open());
  EXPECT_EQ(test_support::fatal_text([&] { tree_list_of_newick_channel(ch); }, "(none)"),
            "Sys_error(\"Is a directory\")");
}

TEST(TreeFile, ManyTreesAndLongLinesInALargeFile) {
  // Several megabytes of mixed lines, so that lines and trees straddle
  // every boundary of the reader's blocks.
  std::string content;
  Texts want;
  // Four line kinds in turn: a named tree; an unnamed tree over two lines with a comment after its
  // ';'; a long tree glued to what follows; and a bare '#' line that yields nothing.
  for (int i = 0; i < 40000; ++i) {
    std::string label = "t" + std::to_string(i);
    switch (i % 4) {
      case 0:
        content += ">n" + std::to_string(i) + "\n(" + label + ",b);\n";
        want.push_back({"n" + std::to_string(i), "(" + label + ",b)"});
        break;
      case 1:
        // The continuation "  b" joins the tree and " # c" after the ';' is dropped, so the name
        // is the joined text "(tK,b);".
        content += "(" + label + ",\n  b);  # c\n";
        want.push_back({"(" + label + ",b);", "(" + label + ",b)"});
        break;
      case 2: {
        // The run of q's has length i % 700, up to 699 characters; i = 2 gives "(qq,z)". No
        // newline follows the ';', so the next case's content continues the same line.
        std::string big = "(" + std::string(static_cast<size_t>(i) % 700, 'q') + ",z)";
        content += big + ";";
        want.push_back({big + ";", big});
        break;
      }
      default:
        content += "\n#\n";
        break;
    }
  }
  // The file ends without ';' or newline, and the reader still returns this tree with ';' added to
  // its name.
  content += "(last,one)";
  want.push_back({"(last,one);", "(last,one)"});
  EXPECT_EQ(read_texts(content), want);
}

TEST(AllShapes, OrderForSmallSizes) {
  // Row n lists generate_all(n) in its fixed order as Newick text. Sizes 0 and 1 both give the
  // single leaf.
  const std::vector<std::vector<std::string>> table = {
      {"x;"},
      {"x;"},
      {"(x,x);"},
      {"((x,x),x);"},
      {"((x,x),(x,x));", "(((x,x),x),x);"},
      {"(((x,x),x),(x,x));", "((((x,x),x),x),x);", "(((x,x),(x,x)),x);"},
      {"(((x,x),x),((x,x),x));", "((((x,x),x),x),(x,x));", "(((x,x),(x,x)),(x,x));", "((((x,x),(x,x)),x),x);",
       "(((((x,x),x),x),x),x);", "((((x,x),x),(x,x)),x);"},
  };
  for (int n = 0; n <= 6; ++n) EXPECT_EQ(newicks(generate_all(n)), table[n]) << n;
}

TEST(AllShapes, CountsAndDistinctness) {
  // counts[n - 1] is the expected number of shapes with n leaves; for example, 5 leaves give 3.
  const size_t counts[] = {1, 1, 1, 2, 3, 6, 11, 23, 46, 98, 207, 451};
  for (int n = 1; n <= 12; ++n) {
    std::vector<btree> all = generate_all(n);
    EXPECT_EQ(all.size(), counts[n - 1]) << n;
    // A set of the shapes must be as large as the list, so no shape appears twice. Each internal
    // node keeps the larger leaf count on the left, so swapping children never makes a second
    // copy.
    EXPECT_EQ(std::set<btree>(all.begin(), all.end()).size(), all.size()) << n;
    for (btree t : all) {
      EXPECT_EQ(n_leaves(t), n);
      if (!is_leaf(t)) {
        EXPECT_GE(n_leaves(left(t)), n_leaves(right(t)));
      }
    }
  }
}

TEST(AllShapes, IterationVisitsEverySizeInOrder) {
  std::vector<int> sizes;
  // The callback gets each size k from 2 up to the limit, in order, with the same shapes
  // generate_all(k) returns.
  iter_over_all_up_to(9, [&](int k, const std::vector<btree>& shapes) {
    sizes.push_back(k);
    EXPECT_EQ(shapes, generate_all(k)) << k;
  });
  EXPECT_EQ(sizes, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  // Limits 0 and 1 call nothing, and negative sizes raise Invalid_argument in both functions.
  for (int n : {0, 1}) iter_over_all_up_to(n, [](int, const std::vector<btree>&) { FAIL() << "called"; });
  EXPECT_THROW(iter_over_all_up_to(-1, [](int, const std::vector<btree>&) {}), Invalid_argument);
  EXPECT_THROW(generate_all(-1), Invalid_argument);
}

TEST(AllShapes, ListingAndItsFile) {
  // Listing format: a "#all trees of size n:" header, one shape per line with its ';', then a
  // blank line.
  const std::string listing4 = "#all trees of size 4:\n((x,x),(x,x));\n(((x,x),x),x);\n\n";
  std::ostringstream out;
  print_all_trees(out, 4);
  EXPECT_EQ(out.str(), listing4);
  std::ostringstream one;
  print_all_trees(one, 1);
  EXPECT_EQ(one.str(), "#all trees of size 1:\nx;\n\n");

  std::string path = temp_path("all7.txt");
  // The old content is longer than the listing, so an exact match shows the file was truncated and
  // not overwritten in place.
  spit(path, "old content that must go away, and more of it than the new\n");
  all_trees_to_file(4, path);
  EXPECT_EQ(slurp(path), listing4);
  // The listing reads back as a tree file, each shape named by its text.
  all_trees_to_file(7, path);
  std::vector<named_tree> back = tree_list_of_newick_file(path);
  std::vector<btree> all = generate_all(7);
  ASSERT_EQ(back.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(back[i], (named_tree{to_newick(all[i]), all[i]}));

  // The parent directory is missing, so opening for writing fails with the path and the system's
  // reason.
  std::string bad = testing::TempDir() + "no_such_dir/all.txt";
  try {
    all_trees_to_file(4, bad);
    FAIL() << "no failure";
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.msg, bad + ": No such file or directory");
  }
}

TEST(DeepTrees, MillionLeafCaterpillarsFromAFile) {
  const int n = 1000000;
  // Deep on the left, with labels and lengths: ((...(t1:0.5,t2:0.5):1,t3:0.5)...);
  std::string left_deep(n - 1, '(');
  left_deep += "t1:0.5";
  for (int i = 2; i <= n; ++i) left_deep += ",t" + std::to_string(i) + ":0.5):1";
  left_deep += ";\n";
  // Deep on the right, without labels: (,(,(,...(,)...)));
  std::string right_deep;
  // Each "(," opens a group whose first slot is an empty leaf; the innermost "(,)" holds two. For
  // n = 3 this gives "(,(,))" with 3 leaves.
  for (int i = 1; i < n; ++i) right_deep += "(,";
  right_deep += std::string(n - 1, ')') + ";\n";
  std::string path = temp_path("caterpillars.tre");
  spit(path, ">left\n" + left_deep + ">right\n" + right_deep);

  std::vector<named_tree> trees = tree_list_of_newick_file(path);
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_EQ(trees[0].first, "left");
  EXPECT_EQ(trees[1].first, "right");
  btree l = trees[0].second, r = trees[1].second;
  // Labels and lengths are dropped, so the left tree equals comb(n), with depth n - 1 for both.
  EXPECT_EQ(l, comb(n));
  for (btree t : {l, r}) {
    EXPECT_EQ(n_leaves(t), n);
    EXPECT_EQ(depth(t), n - 1);
  }

  std::string want_left = std::string(n - 1, '(') + "x";
  for (int i = 1; i < n; ++i) want_left += ",x)";
  EXPECT_EQ(to_newick(l), want_left + ";");
  std::string want_right;
  for (int i = 1; i < n; ++i) want_right += "(x,";
  EXPECT_EQ(to_newick(r), want_right + "x" + std::string(n - 1, ')') + ";");

  // Numbered leaves are x plus a seven-digit number from 0000001, left to right. The first pair
  // sits right after the n - 1 parens.
  std::string numbered = to_newick_numbered(l);
  EXPECT_EQ(numbered.substr(n - 1, 17), "x0000001,x0000002");
  EXPECT_EQ(numbered.substr(numbered.size() - 11), ",x1000000);");
  // Each internal node writes '(', ',' and ')' and each leaf writes eight characters, plus the
  // ';'. For n = 1,000,000 that is 2,999,997 + 8,000,000 + 1 = 10,999,998.
  EXPECT_EQ(numbered.size(), static_cast<size_t>((n - 1) * 3 + n * 8 + 1));
  std::string numbered_r = to_newick_numbered(r);
  EXPECT_EQ(numbered_r.substr(0, 20), "(x0000001,(x0000002,");

  using Vec = std::vector<long>;
  // Component 0 adds the children's leaf counts and component 1 takes one more than the deeper
  // child. Starting from {1, 0} at each leaf, both caterpillars give {n, n - 1}.
  std::vector<std::function<long(const Vec&, const Vec&)>> fs{
      [](const Vec& a, const Vec& b) { return a[0] + b[0]; },
      [](const Vec& a, const Vec& b) { return 1 + std::max(a[1], b[1]); }};
  for (btree t : {l, r}) EXPECT_EQ(app_rec(fs, Vec{1, 0}, t), (Vec{n, n - 1}));
}
