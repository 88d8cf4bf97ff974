// The pattern wrapper: matching, replacing (with and without group
// references), splitting, and failures of the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure.hpp"
#include "pcre.hpp"

using Pcre::Regex;

TEST(Pcre, ReplaceAllCases) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* templ;
    const char* want;
  };
  const Case cases[] = {
      {"\\s", " a\tb\r\nc \f", "", "abc"},
      {",,", ",,,,", ",x,", ",x,,x,"},
      {";$", "(a,b);", "", "(a,b)"},
      {";$", "(a,b);;", "", "(a,b);"},
      {";$", "(a,b);\n", "", "(a,b)\n"},  // "$" also matches before a final line feed
      {"b", "abcb", "", "ac"},
      {"x", "abc", "y", "abc"},
      {"", "ab", "-", "-a-b-"},            // empty matches: one at every position
      {"a*", "baac", "<$0>", "<>b<aa><>c<>"},
      {"(a)(b)?", "a ab", "[$2$1$$]", "[a$] [ba$]"},
      {"(a)", "aa", "$9$", "$$"},           // an unknown group is empty; a last "$" stays
      {"q", "", "x", ""},
      {"^", "", "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
    Regex re(c.pattern);
    EXPECT_EQ(re.replace_all(c.subject, c.templ), c.want);
    std::string out = "keep:";
    re.replace_all_into(c.subject, c.templ, out);
    EXPECT_EQ(out, std::string("keep:") + c.want);
    std::string out2 = "keep:";
    bool any = re.replace_all_into_if_match(c.subject, c.templ, out2);
    EXPECT_EQ(any, re.matches(c.subject));
    EXPECT_EQ(out2, any ? std::string("keep:") + c.want : "keep:");
  }
}

TEST(Pcre, FindGroupsAndSplit) {
  Regex re("(\\d+)\\.txt$");
  std::vector<std::string_view> g;
  ASSERT_TRUE(re.find_groups("mat_12.txt", 0, g));
  EXPECT_EQ(g, (std::vector<std::string_view>{"12.txt", "12"}));
  EXPECT_FALSE(re.find_groups("mat_12.txt", 11, g));
  EXPECT_TRUE(g.empty());

  Regex opt("(a)|(b)");
  ASSERT_TRUE(opt.find_groups("xb", 0, g));
  EXPECT_EQ(g, (std::vector<std::string_view>{"b", "", "b"}));

  size_t b = 0, e = 0;
  Regex comma(",");
  EXPECT_TRUE(comma.find("a,b,c", 2, b, e));
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(e, 4u);
  EXPECT_FALSE(comma.find("a,b", 4, b, e));
  EXPECT_EQ(comma.find_all("a,b,,"), (std::vector<std::pair<size_t, size_t>>{{1, 2}, {3, 4}, {4, 5}}));
  EXPECT_EQ(comma.split(",a,,b,"), (std::vector<std::string>{"", "a", "", "b", ""}));
  EXPECT_EQ(Regex("x*").split("axb"), (std::vector<std::string>{"a", "b"}));
}

TEST(Pcre, FailuresOfTheLibrary) {
  EXPECT_THROW(Regex("(unclosed"), Failure);
  // Catastrophic backtracking runs into the library's match limit: a
  // failure, not a silent "no match".
  Regex slow("(a+)+$");
  EXPECT_THROW(slow.matches(std::string(40, 'a') + "b"), Failure);
  std::string out;
  EXPECT_THROW(slow.replace_all_into_if_match(std::string(40, 'a') + "b", "", out), Failure);
}

// Whitespace is space, tab, line feed, form feed and carriage return only.
TEST(Pcre, WhitespaceIsFiveCharacters) {
  Pcre::Regex space("\\s"), other("\\S");
  for (char c : std::string(" \t\n\f\r")) {
    EXPECT_TRUE(space.matches(std::string(1, c))) << int(c);
    EXPECT_FALSE(other.matches(std::string(1, c))) << int(c);
  }
  EXPECT_FALSE(space.matches("\v"));
  EXPECT_TRUE(other.matches("\v"));
  EXPECT_EQ(Pcre::Regex("\\s$").replace_all("ab\v", ""), "ab\v");
  EXPECT_EQ(Pcre::Regex("[^,;()'\\s]+").replace_all("(a\v,\tb)", "x"), "(x,\tx)");
}
