/*
 * Tests the common helpers: control files become typed variables looked up by name and type, with
 * later definitions and nearer files winning. It also covers the line tests and trimming helpers,
 * and the readers that turn files or streams into line lists or converted lists. A read failure on
 * an opened file or stream must surface as a system error. Small list and float helpers finish the
 * file. Failures are compared as their printed text through failure_text, and Temp_dir supplies
 * scratch files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base.hpp"
#include "common_base.hpp"
#include "failure_text.hpp"
#include "number.hpp"
#include "temp_files.hpp"

namespace {
namespace fs = std::filesystem;

using test_support::Temp_dir;

// The failure a call raises, as its fatal-line text; "" when it returns.
template <class F>
std::string failure_text(F f) {
  // An empty string means the call returned, so each expected failure compares against a non-empty
  // printed form.
  return test_support::fatal_text(f, "");
}

// The message a typed lookup raises when its name has no value of that type; it ends with a
// newline.
std::string not_found(const std::string& name) { return Failure(name + " not found in ctl file!\n").to_string(); }

}  // namespace

// ---- Control files ----

TEST(CtlToVars, LineCases) {
  // type: the type letter the line defines (`name` with the value `want`),
  // '-' when the line defines nothing, 'X' when reading fails with `want`.
  struct Case {
    std::string line;
    char type;
    // name and want are given with all spaces removed, as the reader stores them: "pop size" is
    // found as "popsize", and "1 000" reads as 1000.
    std::string name, want;
  } cases[] = {
      {"   # seed : i : 1", '-', "seed", ""},
      {"  \t\r", '-', "", ""},
      {"", '-', "", ""},
      {"seed : i : 7", 'i', "seed", "7"},
      {"seed : i : 7 : anything", 'i', "seed", "7"},
      {" : i : 7", 'i', "", "7"},
      {"seed\t:\ti\t:\t7", 'i', "seed", "7"},
      {"pop size : i : 1 000", 'i', "popsize", "1000"},
      {"seed : i : 7\r", 'i', "seed", "7"},
      {"seed : i : 0x10", 'i', "seed", "16"},
      {"seed : i : -0b101", 'i', "seed", "-5"},
      {"seed : i : 1_000", 'i', "seed", "1000"},
      {"rate : f : 1e-3", 'f', "rate", "0.001"},
      {"rate : f : 1_0", 'f', "rate", "10"},
      {"rate : f : -inf", 'f', "rate", "-inf"},
      {"flag : b : true", 'b', "flag", "true"},
      {"flag : b : false", 'b', "flag", "false"},
      {"dir : s : a:b", 's', "dir", "a:b"},
      {"msg : s : hello world", 's', "msg", "helloworld"},
      {"a :  : i : 7", 'X', "", Failure("unknown variable type\n").to_string()},
      {"a : : b", 'X', "", Failure("nth").to_string()},
      {"seed : i : ", 'X', "", Failure("nth").to_string()},
      {"seed : i", 'X', "", Failure("nth").to_string()},
      {"seed:i:7", 'X', "", Failure("nth").to_string()},
      {" : ", 'X', "", Failure("nth").to_string()},
      {"name : s : ", 'X', "", Failure("nth").to_string()},
      {"flag : b : True", 'X', "", Invalid_argument("bool_of_string").to_string()},
      {"flag : b : 1", 'X', "", Invalid_argument("bool_of_string").to_string()},
      {"x : I : 1", 'X', "", Failure("unknown variable type\n").to_string()},
      {"seed : i : 7 # x", 'X', "", Failure("int_of_string").to_string()},
      {"seed : i : +7", 'X', "", Failure("int_of_string").to_string()},
      {"seed : i : 99999999999", 'X', "", Failure("int_of_string").to_string()},
      {"seed : i : 1.5", 'X', "", Failure("int_of_string").to_string()},
      {"rate : f : 1.5x", 'X', "", Failure("float_of_string").to_string()},
      {"rate : f : _", 'X', "", Failure("float_of_string").to_string()},
  };
  Temp_dir t;
  for (const auto& c : cases) {
    SCOPED_TRACE("line: \"" + c.line + "\"");
    // A fixed first line is written before each case, so every case also checks that its line
    // leaves the earlier definition intact.
    const std::string f = t.write("case.ctl", "first : s : here\n" + c.line + "\n");
    if (c.type == 'X') {
      // A bad line makes the whole read fail, whatever the other lines define.
      EXPECT_EQ(failure_text([&] { Common_base::ctl_to_vars({f}); }), c.want);
      continue;
    }
    const Common_base::ctl_vars v = Common_base::ctl_to_vars({f});
    EXPECT_EQ(v.get_string("first"), "here");
    if (c.type == '-') {
      EXPECT_FALSE(v.existence_fun(c.name));
      continue;
    }
    EXPECT_TRUE(v.existence_fun(c.name));
    // Each typed lookup sees only its own type.
    if (c.type == 'i') EXPECT_EQ(std::to_string(v.get_int(c.name)), c.want);
    else EXPECT_EQ(failure_text([&] { v.get_int(c.name); }), not_found(c.name));
    // The float is compared with what Number::float_of_string gives for the expected text, so
    // "-inf" and "0.001" match exactly.
    if (c.type == 'f') EXPECT_EQ(v.get_float(c.name), Number::float_of_string(c.want));
    else EXPECT_EQ(failure_text([&] { v.get_float(c.name); }), not_found(c.name));
    if (c.type == 'b') EXPECT_EQ(v.get_bool(c.name) ? "true" : "false", c.want);
    else EXPECT_EQ(failure_text([&] { v.get_bool(c.name); }), not_found(c.name));
    if (c.type == 's') EXPECT_EQ(v.get_string(c.name), c.want);
    else EXPECT_EQ(failure_text([&] { v.get_string(c.name); }), not_found(c.name));
  }
}

TEST(CtlToVars, LaterDefinitionsWin) {
  Temp_dir t;
  const std::string a = t.write("a.ctl", "seed : i : 5\nseed : f : 2.5\nseed : i : 6\nkeep : i : 1\n");
  const std::string b = t.write("b.ctl", "# comment\nseed : i : 8\n\n");
  // Types keep separate values: seed is an i and an f at once, and the last i, 6, wins within the
  // file.
  auto v = Common_base::ctl_to_vars({a});
  EXPECT_EQ(v.get_int("seed"), 6);
  EXPECT_EQ(v.get_float("seed"), 2.5);
  // Files are read in list order and later files override, so {a, b} gives 8 and {b, a} gives 6. A
  // name only a defines survives.
  v = Common_base::ctl_to_vars({a, b});
  EXPECT_EQ(v.get_int("seed"), 8);
  EXPECT_EQ(v.get_int("keep"), 1);
  v = Common_base::ctl_to_vars({b, a});
  EXPECT_EQ(v.get_int("seed"), 6);
}

TEST(CtlToVars, WorkingDirectoryOverridesItsParents) {
  Temp_dir t;
  t.write("top.ctl", "seed : i : 4\nfar : s : top\nmid : s : top\n");
  t.write("up/parent.ctl", "seed : i : 5\nmid : s : up\n");
  t.write("up/work/here.ctl", "seed : i : 6\n");
  t.write("up/work/notes.txt", "seed : i : 7\n");
  // Relative paths resolve from up/work, so ".." is up and "../.." is the root holding top.ctl.
  fs::current_path(t.root / "up" / "work");
  const auto v = Common_base::ctl_to_vars(Base::find_all_ctls({"../../..", "../..", "..", "."}));
  // The nearest directory wins each name, and notes.txt is not a .ctl file, so its 7 never
  // appears.
  EXPECT_EQ(v.get_int("seed"), 6);
  EXPECT_EQ(v.get_string("mid"), "up");
  EXPECT_EQ(v.get_string("far"), "top");
  EXPECT_EQ(fs::current_path(), t.root / "up" / "work");
}

TEST(CtlToVars, NoFilesDefineNothing) {
  const Common_base::ctl_vars unset;
  EXPECT_FALSE(unset.existence_fun("seed"));
  EXPECT_EQ(failure_text([&] { unset.get_int("seed"); }), not_found("seed"));
  const auto v = Common_base::ctl_to_vars({});
  EXPECT_FALSE(v.existence_fun("seed"));
  // The printed form is spelled out once here, so not_found's format is itself checked.
  EXPECT_EQ(failure_text([&] { v.get_int("seed"); }), "Failure(\"seed not found in ctl file!\\n\")");
  EXPECT_EQ(failure_text([&] { v.get_float("seed"); }), not_found("seed"));
  EXPECT_EQ(failure_text([&] { v.get_bool("seed"); }), not_found("seed"));
  EXPECT_EQ(failure_text([&] { v.get_string("seed"); }), not_found("seed"));
}

TEST(CtlToVars, UnreadableFilesFail) {
  Temp_dir t;
  const std::string missing = (t.root / "missing.ctl").string();
  EXPECT_EQ(failure_text([&] { Common_base::ctl_to_vars({missing}); }),
            Sys_error(missing + ": No such file or directory").to_string());
  // A directory opens but cannot be read, and the error keeps the path.
  fs::create_directory(t.root / "dir.ctl");
  const std::string dir = (t.root / "dir.ctl").string();
  EXPECT_EQ(failure_text([&] { Common_base::ctl_to_vars({dir}); }), Sys_error(dir + ": Is a directory").to_string());
}

// ---- Lines ----

TEST(Lines, EmptyOrComment) {
  struct Case {
    std::string line;
    bool skipped;
  } cases[] = {
      {"", true},          {"   ", true},       {"\t\r", true},   {"\f", true},     {"#", true},
      {"  # x", true},     {"\t#", true},       {"x # y", false}, {"x", false},        {" x", false},
      {"\r#", true},       {"a#", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Common_base::empty_or_comment(c.line), c.skipped) << '"' << c.line << '"';
    EXPECT_EQ(Common_base::not_empty_or_comment(c.line), !c.skipped) << '"' << c.line << '"';
  }
}

TEST(Lines, ChompAndRemoveSpace) {
  struct Case {
    std::string in, chomped, spaceless;
  } cases[] = {
      {"ab\r", "ab", "ab"},
      {"ab \t", "ab ", "ab"},
      {"", "", ""},
      {"ab", "ab", "ab"},
      {" a b ", " a b", "ab"},
      {"a\r\r", "a\r", "a"},
      {" \t\n\f\ra", " \t\n\f\ra", "a"},
      {"a\n", "a", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Common_base::chomp(c.in), c.chomped) << '"' << c.in << '"';
    EXPECT_EQ(Common_base::remove_space(c.in), c.spaceless) << '"' << c.in << '"';
  }
}

// ---- Readers ----

TEST(Readers, FileToLineListChompsEachLine) {
  Temp_dir t;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\r\nb \t\n\nlast", {"a", "b ", "", "last"}},
      {"one\n", {"one"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Common_base::file_to_line_list(t.write("f.txt", c.text)), c.lines);
  const std::string missing = (t.root / "nope").string();
  EXPECT_EQ(failure_text([&] { Common_base::file_to_line_list(missing); }),
            Sys_error(missing + ": No such file or directory").to_string());
}

TEST(Readers, ThingListsTestChompedLinesAndConvert) {
  // The filter sees each line after chomping, so " 2 " passes as " 2" and "#3" is dropped.
  const std::string text = "# header\r\n1\r\n\n  \n 2 \n#3\n40";
  auto conv = [](const std::string& l) { return "<" + l + ">"; };
  const std::vector<std::string> want{"<1>", "< 2>", "<40>"};
  std::istringstream ch(text);
  EXPECT_EQ(Common_base::channel_to_thing_list(ch, Common_base::not_empty_or_comment, conv), want);
  Temp_dir t;
  EXPECT_EQ(Common_base::file_to_thing_list(t.write("f.txt", text), Common_base::not_empty_or_comment, conv), want);
  const std::string missing = (t.root / "nope").string();
  EXPECT_EQ(failure_text([&] { Common_base::file_to_thing_list(missing, Common_base::not_empty_or_comment, conv); }),
            Sys_error(missing + ": No such file or directory").to_string());
}

// A file that opens but cannot be read is a failure of the system, named
// after the file, or bare on a channel: never the end of the input.
TEST(Readers, ReadErrorsAreSystemErrors) {
  Temp_dir t;
  const std::string dir = (t.root / "sub").string();
  std::filesystem::create_directory(dir);
  auto conv = [](const std::string& l) { return l; };
  const std::string named = Sys_error(dir + ": Is a directory").to_string();
  EXPECT_EQ(failure_text([&] { Common_base::file_to_line_list(dir); }), named);
  EXPECT_EQ(failure_text([&] { Common_base::file_to_thing_list(dir, Common_base::not_empty_or_comment, conv); }),
            named);
  const std::string bare = Sys_error("Is a directory").to_string();
  // Each reader gets its own stream, so the second call starts from a fresh open.
  std::ifstream ch1(dir), ch2(dir);
  ASSERT_TRUE(ch1.is_open() && ch2.is_open());
  EXPECT_EQ(failure_text([&] { Common_base::channel_to_thing_list(ch1, Common_base::not_empty_or_comment, conv); }),
            bare);
  EXPECT_EQ(failure_text([&] { Common_base::readlines(ch2); }), bare);
}

TEST(Readers, ChannelStaysOpenAndConverterFailuresPassThrough) {
  std::istringstream ch("1\nx\n2\n");
  auto to_int = [](const std::string& l) { return Number::int_of_string(l); };
  auto all = [](const std::string&) { return true; };
  // The failing conversion of "x" propagates. "1" and "x" are already read, so the next call on
  // the same stream converts only "2".
  EXPECT_EQ(failure_text([&] { Common_base::channel_to_thing_list(ch, all, to_int); }),
            Failure("int_of_string").to_string());
  // The failure left the channel where it stood: the rest is still there.
  EXPECT_EQ(Common_base::channel_to_thing_list(ch, all, to_int), std::vector<int>{2});
}

TEST(Readers, ReadlinesKeepsLinesWhole) {
  Temp_dir t;
  Common_base::In_file f(t.write("f.txt", "a \r\n\nb"));
  // readlines keeps lines unchomped, carriage returns and blanks included, and closes the file at
  // the end.
  EXPECT_EQ(Common_base::readlines(f), (std::vector<std::string>{"a \r", "", "b"}));
  std::string line;
  EXPECT_FALSE(f.read_line(line));  // closed at the end
  std::istringstream ch(" x\t\n");
  EXPECT_EQ(Common_base::readlines(ch), std::vector<std::string>{" x\t"});
}

// ---- Files and lists ----

TEST(LookForFile, FirstExistingEntry) {
  Temp_dir t;
  const std::string dir = t.root.string(), file = t.write("f.txt", "");
  const std::string none = (t.root / "none").string();
  // Returns the first entry that exists, file or directory.
  EXPECT_EQ(Common_base::look_for_file({none, file, dir}), file);
  EXPECT_EQ(Common_base::look_for_file({none, dir, file}), dir);
  // Otherwise it fails naming all entries joined by " or "; an empty list leaves nothing between
  // "of" and "exist".
  EXPECT_EQ(failure_text([&] { Common_base::look_for_file({"a", "b"}); }),
            Failure("none of a or b exist!").to_string());
  EXPECT_EQ(failure_text([&] { Common_base::look_for_file({}); }), Failure("none of  exist!").to_string());
}

TEST(ListRemove, TakesOutOneElement) {
  const std::vector<std::string> l{"a", "b", "c"};
  using R = std::pair<std::string, std::vector<std::string>>;
  // Returns the element at the index and the remaining elements in their order.
  EXPECT_EQ(Common_base::list_remove(l, 0), (R{"a", {"b", "c"}}));
  EXPECT_EQ(Common_base::list_remove(l, 1), (R{"b", {"a", "c"}}));
  EXPECT_EQ(Common_base::list_remove(l, 2), (R{"c", {"a", "b"}}));
  // An index past the end, a negative index or an empty list raises the assertion failure printed
  // as shown.
  for (int n : {3, -1})
    EXPECT_EQ(failure_text([&] { Common_base::list_remove(l, n); }), "Assert_failure(\"common/common_base\", 138, 2)");
  EXPECT_EQ(failure_text([] { Common_base::list_remove(std::vector<int>{}, 0); }),
            "Assert_failure(\"common/common_base\", 138, 2)");
}

TEST(CheckFloat, FiniteValuesPass) {
  // Finite values come back unchanged, the subnormal 4.9e-324 and -0.0 included.
  for (double x : {1e308, -1e308, 0.0, -0.0, 4.9e-324, 1.5})
    EXPECT_EQ(Common_base::check_float(x), x);
  for (double x : {INFINITY, -INFINITY, NAN})
    EXPECT_EQ(failure_text([&] { Common_base::check_float(x); }), "Common_base.Bad_float");
  auto half = [](double x) { return x / 2; };
  EXPECT_EQ(Common_base::check_float_fun(half, 3.0), 1.5);
  auto inv = [](double x) { return 1.0 / x; };
  // check_float_fun checks f's result: 1.0 / 0.0 is infinite, so it raises Bad_float.
  EXPECT_EQ(failure_text([&] { Common_base::check_float_fun(inv, 0.0); }), "Common_base.Bad_float");
}
