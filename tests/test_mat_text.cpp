/*
 * Tests the text side of the matrix modules: splitting lines into words, reading matrices from
 * files and streams, writing them in the aligned, tabbed and braced forms, and the failures for
 * bad words, ragged rows and system errors. The MatText fixture gives each test its own Temp_dir,
 * and file() writes the texts that readers take. Cells are checked bit for bit against
 * Number::float_of_string or strtod on the same word. Failures are compared as whole strings, or
 * by their first 17 characters where only the kind counts. The system-error tests set errno to
 * ENOENT first, so a stale reason would show up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "failure_text.hpp"
#include "mat.hpp"
#include "mat_helpers.hpp"
#include "temp_files.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Rows;

template <class F>
std::string failure_of(F&& f) {
  return test_support::fatal_text(f, "");
}

using test_support::rows_of;
using test_support::same_bits;

// A fresh directory per test, removed afterwards.
class MatText : public ::testing::Test {
 protected:
  // Writes text under the temporary directory and returns the path that readers are given.
  std::string file(const std::string& name, const std::string& text) { return tmp.write(name, text); }
  static std::string slurp(const std::string& path) { return test_support::slurp(path); }
  // tmp is declared before dir, and members are initialised in declaration order, so dir can read
  // tmp.root.
  test_support::Temp_dir tmp{"mat_text"};
  std::string dir = tmp.root.string();
};

TEST(MatWords, SplitOnTabSpaceAndNewlineOnly) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"1 2", {"1", "2"}},
      {"  1\t\t2  ", {"1", "2"}},
      {"", {}},
      {" \t \n", {}},
      {"a\nb", {"a", "b"}},
      {"1 2\r", {"1", "2\r"}},
      {"a\fb\vc", {"a\fb\vc"}},
      {"x", {"x"}},
  };
  // Only space, tab and newline separate words: a carriage return stays in its word, and form feed
  // and vertical tab join their neighbours.
  for (auto& c : cases) EXPECT_EQ(Mat::split_on_space(c.line), c.words) << c.line;
  // All 256 char values are checked, so no other byte may count as a blank.
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_EQ(Mat::is_space(static_cast<char>(ch)), ch == ' ' || ch == '\t' || ch == '\n') << ch;
}

TEST(MatWords, AttemptTerminateClosesOnlyAnOpenWord) {
  Mat::Split_state st;
  std::string s = "abc";
  // in_word is false, so nothing is added.
  Mat::attempt_terminate(st, s, 2);
  EXPECT_TRUE(st.words.empty());
  st.in_word = true;
  st.start = 1;
  // With start 1 and end 3, the word is the substring [1, 3), "bc", and in_word is reset.
  Mat::attempt_terminate(st, s, 3);
  EXPECT_EQ(st.words, std::vector<std::string>{"bc"});
  EXPECT_FALSE(st.in_word);
}

TEST(MatWords, ReadlinesKeepsCarriageReturnsAndBlankLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r\nb", {"a\r", "b"}},
  };
  // A final newline adds no line, but "a\n\n" gives one empty line; carriage returns stay in the
  // line.
  for (auto& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(Mat::readlines(in), c.lines);
  }
  // The integer kind accepts a 0x prefix, so 0x10 reads as 16.
  EXPECT_EQ(Mat::arr_of_line<Number::Int>(" 1\t-2 0x10 "), (std::vector<int>{1, -2, 16}));
  // One bad word fails the whole line with the float kind's text.
  EXPECT_EQ(failure_of([] { Mat::arr_of_line<Number::Float>("1 x 2"); }), "Failure(\"float_of_string\")");
}

// The reader on each float storage: the shape, the cells, or the failure.
TEST_F(MatText, ReadsTheTextFormat) {
  const std::string bad_float = "Failure(\"float_of_string\")";
  struct Case {
    const char* what;
    std::string text;
    Rows rows;            // when it reads
    // An empty failure means the text must read into rows.
    std::string failure;  // the dense storages' failure, or its kind
  } cases[] = {
      {"plain", "1 2\n3 4\n", {{1, 2}, {3, 4}}, ""},
      {"loose blanks, no final newline", "  1\t\t2  \n3 4", {{1, 2}, {3, 4}}, ""},
      {"empty file", "", {}, ""},
      {"two empty lines", "\n\n", {{}, {}}, ""},
      {"one line", "-1.5e2 .25 7.", {{-150, 0.25, 7}}, ""},
      {"empty row inside", "1 2\n\n3 4\n", {}, "Invalid_argument("},
      {"two final newlines", "1 2\n3 4\n\n", {}, "Invalid_argument("},
      {"short row", "1 2\n3\n", {}, "Invalid_argument("},
      {"long row", "1\n2 3\n", {}, "Invalid_argument("},
      {"carriage returns", "1 2\r\n3 4\r\n", {}, bad_float},
      {"comma", "1,5\n", {}, bad_float},
      {"comment", "# m\n1\n", {}, bad_float},
      {"words before shape", "1 2\n3\nx\n", {}, bad_float},
      {"form feed joins", "1\f2\n", {}, bad_float},
  };
  // Among the cases, a bad word after a short row still fails as a bad word, and a blank line at
  // the end or inside makes a row of length 0, which fails the shape check.
  for (auto& c : cases) {
    std::string path = file("m.txt", c.text);
    // The default-constructed tag only carries the storage type into the generic lambda.
    auto check = [&](auto tag, const char* storage) {
      using M = decltype(tag);
      // The checks run inside failure_of, so they run only when of_file returns.
      std::string got = failure_of([&] {
        auto m = M::of_file(path);
        EXPECT_EQ(rows_of<M>(m), c.rows) << c.what << " " << storage;
        EXPECT_EQ(M::n_rows(m), static_cast<int>(c.rows.size())) << c.what << " " << storage;
      });
      // An empty failure is a prefix of any text, so an expected read also needs the full check
      // below.
      EXPECT_EQ(got.substr(0, c.failure.size()), c.failure) << c.what << " " << storage;
      if (c.failure.empty()) {
        EXPECT_EQ(got, "") << c.what << " " << storage;
      }
    };
    check(Mat::MatC{}, "C");
    check(Mat::MatF{}, "F");
    std::istringstream in(c.text);
    // The channel reader gets the same text and is checked only for its failure.
    std::string got = failure_of([&] { Mat::MatC::of_channel(in); });
    EXPECT_EQ(got.substr(0, c.failure.size()), c.failure) << c.what << " channel";
  }
}

TEST_F(MatText, ArrayOfRowsReadsRaggedText) {
  using M = Mat::FloatAAMat;
  auto m = M::of_file(file("r.txt", "1 2\n3\n\n4 5 6"));
  // The array-of-rows reader keeps rows as read, the empty line included, where the dense storages
  // fail.
  EXPECT_EQ(m, (Rows{{1, 2}, {3}, {}, {4, 5, 6}}));
  EXPECT_EQ(M::n_cols(m), 2);
  EXPECT_EQ(M::of_file(file("e.txt", "")), Rows{});
  EXPECT_EQ(failure_of([&] { M::of_file(file("b.txt", "1\n2\r\n")); }), "Failure(\"float_of_string\")");
  using I = Mat::IntAAMat;
  // 0x1f reads as 31.
  EXPECT_EQ(I::of_file(file("i.txt", "1 2\n0x1f\n")), (std::vector<std::vector<int>>{{1, 2}, {31}}));
  EXPECT_EQ(failure_of([&] { I::of_file(file("j.txt", "1.5\n")); }), "Failure(\"int_of_string\")");
}

// Every word reads exactly as the float kind reads it, or fails as it fails.
TEST_F(MatText, WordsReadAsTheFloatKindReadsThem) {
  const char* words[] = {
      "0",      "-0",     "1e3",      "nan",       "-nan",      "NaN",       "inf",      "-inf",
      "Infinity", "1e400", "-1e400",  "4.9e-324",  "2.2250738585072011e-308", "1e-400",   "+1.5",
      "1_000",  "_1",     "1__2",     "0x10",      "0x1p-2",    ".5",        "5.",       "-.5e+1",
      "1e",     "1e+",    "-",        ".",         "--1",       "1.2.3",     "\v7",      "7\r",
      "0.1",    "123456789012345678901234567890", "9007199254740993", "2.4703282292062328e-324",
      "00012",  "1E5",    "1d5",      "0x",        "nan(12)",   "e5",
  };
  for (const char* w : words) {
    // The reference is the float kind itself; want is read only when that word does not fail.
    std::string want_failure = failure_of([&] { Number::float_of_string(w); });
    double want = want_failure.empty() ? Number::float_of_string(w) : 0.0;
    // Each word appears twice, after a space and after a tab; cell (0, 1) is the second copy.
    std::string path = file("w.txt", std::string(" ") + w + "\t" + w + "\n");
    double got = 0.0;
    std::string got_failure = failure_of([&] { got = Mat::MatC::get(Mat::MatC::of_file(path), 0, 1); });
    EXPECT_EQ(got_failure, want_failure) << w;
    if (want_failure.empty()) {
      EXPECT_TRUE(same_bits(got, want)) << w << ": " << got << " vs " << want;
    }
  }
}

TEST_F(MatText, ManyNumbersReadExactly) {
  std::mt19937_64 g(11);
  std::string text;
  std::vector<double> want;
  const char* formats[] = {"%.17g", "%g", "%.3e", "%.20f", "%.0f", "%a"};
  // 3000 numbers at ten per line make a 300 by 10 matrix.
  for (int i = 0; i < 3000; ++i) {
    double x;
    uint64_t bits = g();
    std::memcpy(&x, &bits, sizeof x);
    // A non-finite bit pattern is replaced by a finite value k / 7 with k below 1000.
    if (!std::isfinite(x)) x = static_cast<double>(bits % 1000) / 7.0;
    // Every third value is a 53-bit integer times a power of two from -150 to 49.
    if (i % 3 == 0) x = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(g() % 200) - 150);
    char buf[512];
    std::snprintf(buf, sizeof buf, formats[i % 6], x);
    // want is what strtod reads from the printed text, not x, since %g and %.3e drop digits.
    want.push_back(std::strtod(buf, nullptr));
    text += buf;
    // A newline after every tenth number; otherwise a tab after odd i and two spaces after even i.
    text += (i % 10 == 9) ? "\n" : (i % 2 ? "\t" : "  ");
  }
  auto m = Mat::MatC::of_file(file("many.txt", text));
  ASSERT_EQ(m.rows, 300);
  ASSERT_EQ(m.cols, 10);
  int differ = 0;
  // data is row-major, in the same order the words were written.
  for (size_t i = 0; i < want.size(); ++i) differ += !same_bits(m.data[i], want[i]);
  EXPECT_EQ(differ, 0);
}

// Texts of several megabytes, with lines longer than any read buffer could
// be, read exactly as word-by-word strtod reads them.
TEST_F(MatText, LargeTextsReadExactly) {
  std::mt19937_64 g(5);
  auto word = [&](std::string& text) {
    // A 53-bit integer times a power of two from -93 to -14, with a random sign.
    double x = std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 80) - 93);
    if (g() % 2) x = -x;
    char buf[64];
    std::snprintf(buf, sizeof buf, g() % 2 ? "%.17g" : "%g", x);
    text += buf;
    return std::strtod(buf, nullptr);
  };
  struct Case {
    int rows, cols;
  } cases[] = {{1, 150000}, {4, 60000}, {700, 300}};
  for (auto c : cases) {
    std::string text;
    std::vector<double> want;
    for (int i = 0; i < c.rows; ++i) {
      for (int j = 0; j < c.cols; ++j) {
        want.push_back(word(text));
        // Some gaps are a tab followed by a space, so runs of mixed blanks occur deep inside long
        // lines.
        text += j % 7 == 3 ? "\t " : " ";
      }
      text += '\n';
    }
    // size_t{2} << 20 is 2,097,152 bytes, so every case is over 2 MiB.
    ASSERT_GT(text.size(), size_t{2} << 20);
    std::string path = file("big.txt", text);
    auto m = Mat::MatC::of_file(path);
    ASSERT_EQ(m.rows, c.rows);
    ASSERT_EQ(m.cols, c.cols);
    int differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += !same_bits(m.data[i], want[i]);
    EXPECT_EQ(differ, 0) << c.rows << " x " << c.cols;
    std::istringstream in(text);
    EXPECT_TRUE(Mat::MatC::equal(Mat::MatC::of_channel(in), m));
    // A bad word anywhere fails as the kind fails, also when rows of other
    // lengths follow it.
    for (size_t at : {text.size() / 3, text.size() - 3}) {
      std::string bad = text;
      bad.insert(bad.find(' ', at) + 1, "1x ");
      bad += "1\n";
      EXPECT_EQ(failure_of([&] { Mat::MatC::of_file(file("bad.txt", bad)); }), "Failure(\"float_of_string\")");
    }
    // A short last row, far from the start.
    EXPECT_EQ(failure_of([&] { Mat::MatC::of_file(file("short.txt", text + "1\n")); }).substr(0, 17),
              "Invalid_argument(");
  }
}

TEST_F(MatText, SpecialWordsReadAsFloats) {
  auto m = Mat::MatC::of_file(file("s.txt", "1e3 -0 nan"));
  EXPECT_EQ(Mat::MatC::get(m, 0, 0), 1000.0);
  EXPECT_TRUE(same_bits(Mat::MatC::get(m, 0, 1), -0.0));
  EXPECT_TRUE(std::isnan(Mat::MatC::get(m, 0, 2)));
}

TEST_F(MatText, WritesTheThreeForms) {
  using M = Mat::MatC;
  auto m = M::of_arr_arr({{1, 10}, {100, 2}});
  auto one = M::of_arr_arr({{7}});
  auto wide = M::of_arr_arr({{0.5, 1e-07}, {2.5, 3}});
  auto text = [](auto writer, const auto& x) {
    std::ostringstream out;
    writer(out, x);
    return out.str();
  };
  // write pads each column to its widest cell and follows every cell with one space: column 0 has
  // width 3, so "1" takes three spaces.
  EXPECT_EQ(text(M::write, m), "1   10 \n100 2  \n");
  EXPECT_EQ(text(M::write_tabbed, m), "1\t10\t\n100\t2\t\n");
  EXPECT_EQ(text(M::write_math, m), "{{1, 10}, {100, 2}}\n");
  EXPECT_EQ(text(M::write, one), "7 \n");
  EXPECT_EQ(text(M::write_tabbed, one), "7\t\n");
  EXPECT_EQ(text(M::write_math, one), "{{7}}\n");
  // Cells use the float kind's text, so 1e-07 is written as shown.
  EXPECT_EQ(text(M::write_tabbed, wide), "0.5\t1e-07\t\n2.5\t3\t\n");
  EXPECT_EQ(text(M::write, wide), "0.5 1e-07 \n2.5 3     \n");
  // 1000001 prints as 1e+06, and -0 and -inf keep their signs.
  EXPECT_EQ(text(M::write_tabbed, M::of_arr_arr({{1000001, -0.0, -1.0 / 0.0}})), "1e+06\t-0\t-inf\t\n");
  // Empty shapes still make balanced braces; the other forms write nothing.
  EXPECT_EQ(text(M::write_math, M::zero(0, 0)), "{}\n");
  EXPECT_EQ(text(M::write_math, M::zero(2, 0)), "{{}, {}}\n");
  // Two rows with no cells still write two line ends in the tabbed form.
  EXPECT_EQ(text(M::write_tabbed, M::zero(2, 0)), "\n\n");
  EXPECT_EQ(text(M::write, M::zero(0, 3)), "");
  // The column-major and the array-of-rows matrices write the same text.
  EXPECT_EQ(text(Mat::MatF::write, Mat::MatF::of_arr_arr({{1, 10}, {100, 2}})), "1   10 \n100 2  \n");
  EXPECT_EQ(text(Mat::FloatAAMat::write_math, Mat::FloatAAMat::t{{1, 10}, {100, 2}}), "{{1, 10}, {100, 2}}\n");
  EXPECT_EQ(text(Mat::IntAAMat::write_tabbed, Mat::IntAAMat::t{{-3, 40}}), "-3\t40\t\n");
}

// Cells are written as the float kind prints them, whatever the value.
TEST(MatWrite, CellsAreTheKindsText) {
  std::mt19937_64 g(9);
  std::vector<double> cells = {0.0, -0.0, 1.0 / 0.0, -1.0 / 0.0, std::nan(""), -std::nan(""), 5e-324, 1e-320,
                               1e-05, 0.0001, 999999.5, 9999995, 123456.5, 1e300, -2.5e-300, 1.0 / 3};
  for (int i = 0; i < 5000; ++i) {
    uint64_t bits = g();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    cells.push_back(x);
    // Two cells per draw: the raw bit pattern, which may be NaN or infinite, and a scaled 53-bit
    // integer.
    cells.push_back(std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(g() % 80) - 60));
  }
  std::string want;
  for (double x : cells) want += Number::Float::to_string(x) + "\t";
  std::ostringstream tabbed, aligned;
  // The row vector puts every cell on one line; the column vector puts one cell per line.
  Mat::MatC::write_tabbed(tabbed, Mat::MatC::of_row_vect(cells));
  Mat::MatC::write(aligned, Mat::MatC::of_col_vect(cells));
  EXPECT_EQ(tabbed.str(), want + "\n");
  // One column: every cell padded to the longest text.
  size_t width = 0;
  for (double x : cells) width = std::max(width, Number::Float::to_string(x).size());
  std::string padded;
  for (double x : cells) {
    std::string t = Number::Float::to_string(x);
    // Each line holds width - length + 1 spaces after its text.
    padded += t + std::string(width - t.size() + 1, ' ') + "\n";
  }
  EXPECT_EQ(aligned.str(), padded);
}

TEST_F(MatText, PrintGoesToStandardOutput) {
  auto m = Mat::MatC::of_arr_arr({{1, 10}, {100, 2}});
  ::testing::internal::CaptureStdout();
  Mat::MatC::print(m);
  Mat::MatC::print_tabbed(m);
  Mat::MatC::print_math(m);
  // Flushing makes text still held in cout's buffer reach the captured output.
  std::cout.flush();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1   10 \n100 2  \n1\t10\t\n100\t2\t\n{{1, 10}, {100, 2}}\n");
}

TEST_F(MatText, FilesRoundTripToSixDigits) {
  using M = Mat::MatC;
  auto m = M::of_arr_arr({{0.5, 1e-07}, {2.5, 3}, {1000001, 1.0 / 3}});
  std::string path = dir + "/out.txt";
  // The longer stale file must be truncated: only the new text may remain.
  file("out.txt", "old text that is longer than the new one\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
  M::to_file(m, path);
  // to_file writes the tabbed form, whose six significant digits turn 1/3 into 0.333333.
  EXPECT_EQ(slurp(path), "0.5\t1e-07\t\n2.5\t3\t\n1e+06\t0.333333\t\n");
  EXPECT_EQ(rows_of<M>(M::of_file(path)), (Rows{{0.5, 1e-07}, {2.5, 3}, {1e6, 0.333333}}));
  M::to_aligned_file(m, path);
  EXPECT_EQ(slurp(path), "0.5   1e-07    \n2.5   3        \n1e+06 0.333333 \n");
  EXPECT_EQ(rows_of<M>(M::of_file(path)), (Rows{{0.5, 1e-07}, {2.5, 3}, {1e6, 0.333333}}));
  // to_file_gen opens the file and hands the stream to the caller's writer.
  M::to_file_gen(m, [](std::ostream& out, const M::t& x) { out << M::n_rows(x) << "\n"; }, path);
  EXPECT_EQ(slurp(path), "3\n");
  Mat::MatF::to_file(Mat::MatF::of_arr_arr({{1, 2}, {3, 4}}), path);
  EXPECT_EQ(rows_of<Mat::MatF>(Mat::MatF::of_file(path)), (Rows{{1, 2}, {3, 4}}));
  // A 0x0 matrix writes an empty file.
  Mat::MatC::to_file(Mat::MatC::zero(0, 0), path);
  EXPECT_EQ(slurp(path), "");
}

TEST_F(MatText, FileErrorsNameTheFile) {
  std::string missing = dir + "/missing.txt";
  // A failed open reports the path, a colon and the system's reason.
  EXPECT_EQ(failure_of([&] { Mat::MatC::of_file(missing); }),
            "Sys_error(\"" + missing + ": No such file or directory\")");
  EXPECT_EQ(failure_of([&] { Mat::IntAAMat::of_file(missing); }),
            "Sys_error(\"" + missing + ": No such file or directory\")");
  std::string nodir = dir + "/nodir/out.txt";
  EXPECT_EQ(failure_of([&] { Mat::MatC::to_file(Mat::MatC::id(2), nodir); }),
            "Sys_error(\"" + nodir + ": No such file or directory\")");
  // A directory gives its own reason, whether the open or the read reports it.
  EXPECT_EQ(failure_of([&] { Mat::MatC::of_file(dir); }), "Sys_error(\"" + dir + ": Is a directory\")");
}

// A directory opens but cannot be read: every reader fails with the system's
// reason, alone for a channel, after the name for a file, and never takes the
// failed read for an empty text.
TEST_F(MatText, ReadErrorsAreSystemErrors) {
  struct Case {
    const char* reader;
    std::function<void(std::istream&)> of_channel;
    std::function<void(const std::string&)> of_file;
  };
  // Builds a case for storage M from a tag value, as in ReadsTheTextFormat.
  auto matrix = [](const char* reader, auto tag) {
    using M = decltype(tag);
    return Case{reader, [](std::istream& in) { M::of_channel(in); }, [](const std::string& n) { M::of_file(n); }};
  };
  Case cases[] = {
      matrix("MatC", Mat::MatC{}),
      matrix("MatF", Mat::MatF{}),
      matrix("FloatAAMat", Mat::FloatAAMat{}),
      matrix("IntAAMat", Mat::IntAAMat{}),
      matrix("Int64AAMat", Mat::Int64AAMat{}),
      matrix("BoolAAMat", Mat::BoolAAMat{}),
      {"slurp", [](std::istream& in) { Mat::detail::slurp(in); },
       [](const std::string& n) { Mat::detail::slurp_file(n); }},
  };
  for (auto& c : cases) {
    // A fresh stream for each case, so no case sees an earlier case's failed state.
    std::ifstream in(dir);
    ASSERT_TRUE(in.is_open());
    // ENOENT is set before each call, so an expected "Is a directory" cannot come from this stale
    // value.
    errno = ENOENT;
    EXPECT_EQ(failure_of([&] { c.of_channel(in); }), "Sys_error(\"Is a directory\")") << c.reader;
    EXPECT_EQ(failure_of([&] { c.of_file(dir); }), "Sys_error(\"" + dir + ": Is a directory\")") << c.reader;
  }
}

// A device that takes no byte: each writer fails with the system's reason,
// whether the text overflows the channel's buffer or waits in it for the
// flush; a file written through them fails with its name in front.
TEST_F(MatText, WriteErrorsAreSystemErrors) {
  // /dev/full opens but fails every write with no space; without it, the test is skipped.
  const std::string full = "/dev/full";
  if (!fs::exists(full)) GTEST_SKIP() << full << " is missing";
  using M = Mat::MatC;
  // The 300 by 300 matrix is the text that overflows the buffer; the 2x2 one waits in it for the
  // flush.
  const M::t small = M::id(2), large = M::number_mat(300, 300);
  struct Case {
    const char* writer;
    void (*to_channel)(std::ostream&, const M::t&);
    void (*to_file)(const M::t&, const std::string&);
  } cases[] = {
      {"write", M::write, M::to_aligned_file},
      {"write_tabbed", M::write_tabbed, M::to_file},
      {"write_math", M::write_math, [](const M::t& m, const std::string& n) { M::to_file_gen(m, M::write_math, n); }},
  };
  for (auto& c : cases)
    for (const M::t* m : {&small, &large}) {
      // The label names the writer and the matrix's row count.
      const std::string at = std::string(c.writer) + " " + std::to_string(m->rows);
      std::ofstream out(full);
      ASSERT_TRUE(out.is_open());
      // As for reads, the stale errno must not be the reason reported.
      errno = ENOENT;
      EXPECT_EQ(failure_of([&] { c.to_channel(out, *m); }), "Sys_error(\"No space left on device\")") << at;
      EXPECT_EQ(failure_of([&] { c.to_file(*m, full); }), "Sys_error(\"/dev/full: No space left on device\")") << at;
    }
  // A writer of the caller's own that leaves the failure in the buffer.
  EXPECT_EQ(failure_of([&] { M::to_file_gen(small, [](std::ostream& out, const M::t&) { out << "1\n"; }, full); }),
            "Sys_error(\"/dev/full: No space left on device\")");
}

}  // namespace
