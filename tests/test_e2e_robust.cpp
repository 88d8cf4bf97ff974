// End-to-end robustness of the real binary: inputs nested far deeper than a
// native stack would allow, repeatable runs in every mode, no output lost
// when a run fails half-way, and the bundled examples running cleanly (in the
// sanitizer build a leak shows on standard error and in the exit status).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e_harness.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::fatal;
using e2e::lines;
using e2e::Sandbox;
using Files = std::vector<std::pair<std::string, std::string>>;

// Engine settings without the seed, the initial population and the mode.
std::string engine(int max_gen, int max_weed, int n_report) {
  return "pop_size : i : 12\n"
         "p_cross : f : 0.25\n"
         "p_mut : f : 0.25\n"
         "max_gen : i : " +
         std::to_string(max_gen) +
         "\n"
         "max_stasis : i : 1000\n"
         "max_weed : i : " +
         std::to_string(max_weed) +
         "\n"
         "weed_scale : f : 0.01\n"
         "n_report : i : " +
         std::to_string(n_report) + "\n";
}

const char* kRandomInit = "max_init_depth : i : 2\nn_targets : i : 2\n";
const char* kUnalign = "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n";

void write_all(const Sandbox& sb, const std::string& ctl, const Files& files) {
  sb.write("run.ctl", ctl);
  for (const auto& [name, text] : files) sb.write(name, text);
}

const std::regex kRecordLine(R"(^\d+(\t[ \S]{8,}){4}$)");

// The records file: its header, then `generations` complete lines.
void expect_records(const Sandbox& sb, size_t generations) {
  ASSERT_EQ(sb.records().size(), 1u);
  const std::string text = sb.record_text();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  auto ls = lines(text);
  ASSERT_EQ(ls.size(), generations + 1);
  EXPECT_EQ(ls[0], "gen\tavg_raw_fit\tichi_raw_fit\tavg_fit\tmax_fit");
  for (size_t i = 1; i < ls.size(); ++i) EXPECT_TRUE(std::regex_match(ls[i], kRecordLine)) << ls[i];
}

// The result files of a finished run outside the qf mode.
void expect_results(const Sandbox& sb, int n_report) {
  auto all = lines(sb.read("stats_all.txt"));
  ASSERT_GE(all.size(), 2u);
  EXPECT_LE(all.size(), static_cast<size_t>(n_report) + 1);
  EXPECT_EQ(all.back(), "");
  const std::regex all_line(R"(^[ \S]{6,} : [ \d]{2}\d+ : \S+\|\S+$)");
  for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_TRUE(std::regex_match(all[i], all_line)) << all[i].substr(0, 200);
  auto best = lines(sb.read("stats_best.txt"));
  ASSERT_EQ(best.size(), 2u);
  const std::regex best_line(R"(^\S+\t\S+\|\S+$)");
  for (auto& l : best) EXPECT_TRUE(std::regex_match(l, best_line)) << l.substr(0, 200);
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// Align mode over two files of ten trees each; the first holds a caterpillar
// of 1,000,000 leaves, paired with a small tree. Reading, interning and every
// scoring walk that shape without recursing along it.
TEST(EndToEndRobust, AlignModeRunsOnAMillionLeafCaterpillar) {
  Sandbox sb;
  std::string first = e2e::caterpillar(1000000) + e2e::tree_file(9, false);
  std::string second = e2e::tree_file(10, true);
  write_all(sb,
            "seed : i : 11\n" + std::string(kRandomInit) + engine(3, 2, 3) +
                "align_tree1 : s : one.tre\nalign_tree2 : s : two.tre\n",
            {{"one.tre", first}, {"two.tre", second}});
  auto r = sb.run(600);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  expect_results(sb, 3);
  expect_records(sb, 1 + 3 + 2);
}

// A population file whose statistic nests 100,000 levels deep: parentheses
// (the reader's depth only), absolute values, negations, a long sum and
// symmetrisers (expressions of that depth, which the run scores, simplifies, mutates, prints and reads
// back).
// Both run to completion, and the deep expression reaches the result files.
TEST(EndToEndRobust, DeeplyNestedStatisticInThePopulationFile) {
  const size_t n = 100000;
  struct Case {
    const char* what;
    std::string stat;
    const char* kept;  // a text each result statistic holds at least 99,000 times
  };
  // n openings around the innermost text, closed
  auto nested = [n](const std::string& open, const std::string& inner) {
    std::string s;
    s.reserve(n * (open.size() + 1) + inner.size());
    for (size_t i = 0; i < n; ++i) s += open;
    return s + inner + std::string(n, ')');
  };
  std::vector<Case> cases = {
      {"parentheses", "1|" + std::string(n, '(') + "x[1]+y[1]" + std::string(n, ')'), nullptr},
      {"absolute values", "1|" + nested("a(", "x[1]"), "a("},
      // negations, which simplify away in pairs
      {"negations", "1|" + std::string(n, '-') + "x[1]", nullptr},
      // a sum of 100,000 terms, nested as deep on its left
      {"sum", "1|" + [&] {
         std::string s = "x[1]";
         s.reserve(5 * n);
         for (size_t i = 1; i < n; ++i) s += "+x[1]";
         return s;
       }(),
       nullptr},
      // symmetrisers, each the operand of the next (the height of the tree),
      // which the simplifier may fold into fewer
      {"symmetrisers", "0|" + nested("_>(", "x[1]+1"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sb;
    write_all(sb,
              "seed : i : 3\ninit_pop_file : s : pop.txt\n" + engine(2, 1, 3) + kUnalign,
              {{"pop.txt", "# one deep statistic\n" + c.stat + "\n"},
               {"null.tre", e2e::tree_file(20, false)},
               {"alt.tre", e2e::tree_file(20, true)}});
    auto r = sb.run(600);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    expect_results(sb, 3);
    expect_records(sb, 1 + 2 + 1);
    if (c.kept) {
      for (const auto& l : lines(sb.read("stats_best.txt"))) EXPECT_GE(count_of(l, c.kept), 99000u);
    }
  }
}

using e2e::qf_matrix6;

struct Mode {
  const char* name;
  std::string keys;
  Files files;
};

std::vector<Mode> every_mode() {
  using e2e::balanced;
  using e2e::comb;
  using e2e::tree_file;
  std::string singles, groups;
  for (int g = 0; g < 6; ++g) {
    singles += comb(6 + g % 3) + ";\n";
    groups += "# group\n" + balanced(1, 6 + g % 3) + ";\n" + comb(7) + ";\n" + balanced(1, 7) + ";\n\n";
  }
  return {
      // Tree i of a.tre has one leaf more than tree i of b.tre (modulo 6),
      // so that no statistic ties on every third pair.
      {"align", "align_tree1 : s : a.tre\nalign_tree2 : s : b.tre\n",
       {{"a.tre", tree_file(21, false).substr(tree_file(1, false).size())}, {"b.tre", tree_file(20, true)}}},
      {"unalign", kUnalign, {{"null.tre", tree_file(20, false)}, {"alt.tre", tree_file(20, true)}}},
      {"chunk", "chunk_file : s : chunks\n",
       {{"chunks", "# pairs\nr.tre\nq.tre\n\nr.tre\ns.tre\n"},
        {"r.tre", tree_file(20, false)},
        {"q.tre", tree_file(10, true)},
        {"s.tre", tree_file(12, true)}}},
      {"sl", "sl_pre : s : grp\n", {{"grp.s", singles}, {"grp.l", groups}}},
      {"qf", "qf_matrix : s : qf6.txt\n", {{"qf6.txt", qf_matrix6()}}},
  };
}

// Two runs with one seed, each in its own directory tree, write the same
// bytes everywhere; only the records file's name (a time stamp) may differ.
// Each mode starts once from random statistics and once from a population
// file whose first statistic's simplified form scores differently, which
// puts notices on standard output.
TEST(EndToEndRobust, SameSeedGivesTheSameRunInEveryMode) {
  const std::string pop = "0|1+>(x[1],y[1])*p(0,x[1]-x[1])\n1|_>x[1]*2-_+y[1]\n1|_+x[1]*p(0,x[1]-x[1])\n0|=(_*x[1],1)+_>x[1]\n";
  for (const auto& m : every_mode()) {
    for (const std::string init : {"random", "file"}) {
      SCOPED_TRACE(std::string(m.name) + ", " + init);
      const bool qf = std::string(m.name) == "qf";
      struct Seen {
        std::string out, all, best, proj, records;
      } seen[2];
      for (auto& s : seen) {
        Sandbox sb;
        write_all(sb,
                  std::string("seed : i : 23\n") + (init == "random" ? kRandomInit : "init_pop_file : s : pop.txt\n") +
                      engine(8, 4, 4) + m.keys,
                  m.files);
        sb.write("pop.txt", pop);
        auto r = sb.run();
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(sb.records().size(), 1u);
        s = {r.out, sb.read("stats_all.txt"), sb.read("stats_best.txt"), sb.read("proj_mat.txt"), sb.record_text()};
      }
      EXPECT_EQ(lines(seen[0].records).size(), 1u + 1 + 8 + 4);
      if (init == "file") {
        EXPECT_NE(seen[0].out, "");
      }
      if (qf) {
        EXPECT_EQ(lines(seen[0].proj).size(), 6u);
        EXPECT_EQ(seen[0].all, "");
      } else {
        EXPECT_NE(seen[0].all, "");
        EXPECT_EQ(lines(seen[0].best).size(), 2u);
      }
      EXPECT_EQ(seen[0].out, seen[1].out);
      EXPECT_EQ(seen[0].all, seen[1].all);
      EXPECT_EQ(seen[0].best, seen[1].best);
      EXPECT_EQ(seen[0].proj, seen[1].proj);
      EXPECT_EQ(seen[0].records, seen[1].records);
    }
  }
}

// A run that fails half-way next to the same run that does not fail: up to
// the failure both share one random stream, so every records line and every
// notice written before the failure must be there, whole.
//   - n_report 0 fails once the engine has finished, when the first best list
//     is made: the records file and the notices are those of the full run,
//     the result files stay empty.
//   - In the qf mode a 2 x 2 matrix where the 6 shapes of 6 leaves need a
//     6 x 6 one fails at the first finite statistic scored: the initial
//     statistic is infinite on every shape (its score never reaches the
//     matrix), and with this seed the first finite mutant comes in
//     generation 5.
TEST(EndToEndRobust, FailureHalfWayKeepsEverythingWrittenBefore) {
  // Height-based statistic whose simplified form is a constant (the rule
  // p(0,b) -> 0 ignores p(0,0) = 1), so each generation prints a notice.
  const std::string notice_stat = "0|1+>(x[1],y[1])*p(0,x[1]-x[1])\n";
  // Component 1 divides by the left child's height, 0 at a leaf: infinite.
  const std::string infinite_stat = "1;0|_+x[1]/x[2];_>x[2]+1\n";
  const std::string pop_file = "init_pop_file : s : pop.txt\n";
  const Files unalign_data = {{"null.tre", e2e::tree_file(25, false)}, {"alt.tre", e2e::tree_file(25, true)}};
  struct Case {
    const char* what;
    std::string failing_ctl, sound_ctl;
    Files data, failing_files, sound_files;
    std::string fatal_line;
    size_t generations;  // records lines of the failing run
    bool whole_stdout;   // the notices are those of the whole sound run
  };
  const std::string qf_engine = "pop_size : i : 8\np_cross : f : 0.125\np_mut : f : 0.25\nmax_gen : i : 8\n"
                                "max_stasis : i : 100\nmax_weed : i : 2\nweed_scale : f : 0.01\nn_report : i : 3\n";
  std::vector<Case> cases = {
      {"n_report 0", "seed : i : 3\n" + pop_file + engine(6, 3, 0) + kUnalign,
       "seed : i : 3\n" + pop_file + engine(6, 3, 1) + kUnalign, unalign_data, {{"pop.txt", notice_stat}},
       {{"pop.txt", notice_stat}}, fatal("Failure(\"empty list fed to last\")"), 1 + 6 + 3, true},
      {"qf matrix of the wrong size", "seed : i : 13\n" + pop_file + qf_engine + "qf_matrix : s : qf6.txt\n",
       "seed : i : 13\n" + pop_file + qf_engine + "qf_matrix : s : qf6.txt\n", {{"pop.txt", infinite_stat}},
       {{"qf6.txt", "1\t0\t\n0\t1\t\n"}}, {{"qf6.txt", qf_matrix6()}},
       fatal("Assert_failure(\"common/mat\", 226, 4)"), 1 + 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sound, failing;
    write_all(sound, c.sound_ctl, c.data);
    for (const auto& [name, text] : c.sound_files) sound.write(name, text);
    write_all(failing, c.failing_ctl, c.data);
    for (const auto& [name, text] : c.failing_files) failing.write(name, text);
    auto s = sound.run();
    ASSERT_EQ(s.status, 0) << s.err;
    auto f = failing.run();
    EXPECT_EQ(f.err, c.fatal_line);
    EXPECT_EQ(f.status, 2);

    // The records lines before the failure, each whole and as the sound run
    // wrote them.
    expect_records(failing, c.generations);
    auto sound_lines = lines(sound.record_text()), failing_lines = lines(failing.record_text());
    ASSERT_GE(sound_lines.size(), 1 + c.generations);
    EXPECT_EQ(failing_lines, std::vector<std::string>(sound_lines.begin(), sound_lines.begin() + 1 + c.generations));
    if (c.whole_stdout) {
      EXPECT_EQ(sound_lines.size(), 1 + c.generations);
      EXPECT_NE(f.out, "");
      EXPECT_EQ(f.out, s.out);
    } else {
      // The failure came during the generation the sound run finished next.
      EXPECT_GT(sound_lines.size(), 1 + c.generations);
      EXPECT_EQ(f.out, s.out.substr(0, f.out.size()));
    }
    EXPECT_TRUE(f.out.empty() || f.out.back() == '\n');

    // Nothing reached the result files.
    EXPECT_TRUE(failing.exists("stats_all.txt"));
    EXPECT_EQ(failing.read("stats_all.txt"), "");
    EXPECT_EQ(failing.read("stats_best.txt"), "");
    EXPECT_FALSE(failing.exists("proj_mat.txt"));
  }
}

// A failure while the results are written leaves the lines already written.
// The population file's second statistic holds a constant beyond the double
// range, read as infinity; its text "inf" does not read back, so printing it
// for its "stats_all.txt" line fails, after the line of the first entry.
TEST(EndToEndRobust, FailureWhileWritingTheResultsKeepsTheLinesBefore) {
  Sandbox sb;
  write_all(sb,
            "seed : i : 3\ninit_pop_file : s : pop.txt\npop_size : i : 4\np_cross : f : 0\np_mut : f : 0\n"
            "max_gen : i : 0\nmax_stasis : i : 100\nmax_weed : i : 0\nweed_scale : f : 0.01\nn_report : i : 3\n" +
                std::string(kUnalign),
            {{"pop.txt", "0|1+>(x[1],y[1])\n0|1+>(x[1],y[1])+1e999\n"},
             {"null.tre", e2e::tree_file(25, false)},
             {"alt.tre", e2e::tree_file(25, true)}});
  auto r = sb.run();
  EXPECT_EQ(r.err, fatal("Failure(\"Algexp of_string error on 1+ > (x[1],y[1])+inf\")"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The height (5 nodes) has power 16/25 on these files; its weeding fitness
  // is 0.64 - 5 * 0.01. The infinite statistic scores 0.
  EXPECT_EQ(sb.read("stats_all.txt"), "  0.59 :   2 : 0|1+>(x[1],y[1])\n");
  EXPECT_EQ(sb.read("stats_best.txt"), "");
  EXPECT_EQ(sb.record_text(),
            "gen\tavg_raw_fit\tichi_raw_fit\tavg_fit\tmax_fit\n"
            "0\t    0.32\t    0.64\t    0.32\t    0.64\n");
}

// Every bundled example, copied into a fresh directory tree, runs to the end
// with nothing on standard error and writes its results.
TEST(EndToEndRobust, BundledExamplesRunCleanly) {
  const fs::path examples = fs::path(SHAPEGP_SOURCE_DIR) / "examples";
  std::set<std::string> seen;
  for (const auto& dir : test_support::entries_of(examples)) {
    if (!fs::is_directory(dir)) continue;
    const std::string name = dir.filename().string();
    SCOPED_TRACE(name);
    seen.insert(name);
    Sandbox sb;
    sb.copy_in(dir);
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(sb.records().size(), 1u);
    EXPECT_GE(lines(sb.record_text()).size(), 2u);
    if (name == "qf") {
      EXPECT_EQ(sb.read("stats_all.txt"), "");
      EXPECT_EQ(sb.read("stats_best.txt"), "");
      EXPECT_NE(sb.read("proj_mat.txt"), "");
    } else {
      expect_results(sb, 5);
      EXPECT_FALSE(sb.exists("proj_mat.txt"));
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"align", "chunk", "qf", "sl", "unalign"}));
}

}  // namespace
