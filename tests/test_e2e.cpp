// End-to-end runs of the real binary in a fresh directory tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.hpp"

namespace {

using e2e::Sandbox;

using e2e::balanced;
using e2e::comb;
using e2e::tree_file;

// Engine keys shared by most runs, one per line as "name : type : value", where i marks an
// integer, f a float and s a string. Tests append mode keys to this text. The "seed as float"
// failing case shows that a key given under the wrong type letter counts as missing. Here max_gen
// 4 and max_weed 3 give the eight generation lines that the record checks expect.
const char* kEngine =
    "seed : i : 11\n"
    "max_init_depth : i : 2\n"
    "n_targets : i : 2\n"
    "pop_size : i : 12\n"
    "p_cross : f : 0.25\n"
    "p_mut : f : 0.25\n"
    "max_gen : i : 4\n"
    "max_stasis : i : 100\n"
    "max_weed : i : 3\n"
    "weed_scale : f : 0.01\n"
    "n_report : i : 3\n";

using e2e::fatal;
using e2e::lines;

// The result files of a finished non-qf run, checked for their formats.
void expect_results(const Sandbox& sb, int n_report) {
  // The last element must be the empty string, so a run with n_report 3 gives between 2 and 4
  // elements: one to three result lines plus the trailing empty one.
  auto all = lines(sb.read("stats_all.txt"));
  ASSERT_GE(all.size(), 2u);
  EXPECT_LE(all.size(), static_cast<size_t>(n_report) + 1);
  EXPECT_EQ(all.back(), "");
  // Each result line has three fields joined by " : ". The first is a fitness field of at least
  // six characters, matching padded output such as "0.1667" or "     0". The second is a count of
  // at least three characters with leading spaces, such as "  6". The third is an expression that
  // holds a '|', such as kHeight.
  std::regex all_line(R"(^[ \S]{6,} : [ \d]{2}\d+ : \S+\|\S+$)");
  for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_TRUE(std::regex_match(all[i], all_line)) << all[i];
  // stats_best.txt must hold exactly two lines, each a raw fitness, a tab and an expression with a
  // '|'. The fixed-population test shows one line for each phase.
  auto best = lines(sb.read("stats_best.txt"));
  ASSERT_EQ(best.size(), 2u);
  std::regex best_line(R"(^\S+\t\S+\|\S+$)");
  for (auto& l : best) EXPECT_TRUE(std::regex_match(l, best_line)) << l;
}

// Exactly one record file must exist, named by eight or more digits plus ".out". It holds a header
// and then one line per generation. For generations = 8, that is 9 lines. The first data line is
// generation 0, followed by four tab-led fields of at least eight characters each.
void expect_records(const Sandbox& sb, size_t generations) {
  auto recs = sb.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_TRUE(std::regex_match(recs[0].filename().string(), std::regex(R"(\d{8,}\.out)")));
  auto ls = lines(e2e::slurp(recs[0]));
  ASSERT_EQ(ls.size(), generations + 1);
  EXPECT_EQ(ls[0], "gen\tavg_raw_fit\tichi_raw_fit\tavg_fit\tmax_fit");
  EXPECT_TRUE(std::regex_match(ls[1], std::regex(R"(^0(\t[ \S]{8,}){4}$)"))) << ls[1];
}

// An unaligned run over 30 null trees and 30 alternative trees, checked through its result files
// and its single record.
TEST(EndToEnd, UnalignRunWritesRecordsAndResults) {
  Sandbox sb;
  sb.write("run.ctl", std::string(kEngine) + "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n");
  sb.write("null.tre", tree_file(30, false));
  sb.write("alt.tre", tree_file(30, true));
  auto r = sb.run();
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  expect_results(sb, 3);
  // Line 0, four main generations, three weeding generations.
  expect_records(sb, 1 + 4 + 3);
}

// Runs the align, chunk and sl modes, each with the same engine keys, and expects the same result
// shape as the unaligned run.
TEST(EndToEnd, EveryModeRuns) {
  struct Mode {
    const char* name;
    std::string keys;
    std::vector<std::pair<std::string, std::string>> files;
  };
  std::string singles, lists;
  // Six groups with sizes 6, 7, 8, 6, 7, 8. Each group adds one comb to the singles and one "#
  // group" block of two trees, closed by a blank line, to the lists. The two files therefore agree
  // in group count, which the "singles and lists differ" failure shows is required.
  for (int g = 0; g < 6; ++g) {
    singles += comb(6 + g % 3) + ";\n";
    lists += "# group\n" + balanced(1, 6 + g % 3) + ";\n" + balanced(1, 7) + ";\n\n";
  }
  // The chunk file skips its comment line and blank line, leaving four names: two pairs (r, q) and
  // (r, s) that share the same null file. The "odd chunk file" case shows that the count of names
  // must be even.
  std::vector<Mode> modes = {
      {"align", "align_tree1 : s : a.tre\nalign_tree2 : s : b.tre\n",
       {{"a.tre", tree_file(20, false)}, {"b.tre", tree_file(20, true)}}},
      {"chunk", "chunk_file : s : chunks\n",
       {{"chunks", "# pairs\nr.tre\nq.tre\n\nr.tre\ns.tre\n"},
        {"r.tre", tree_file(20, false)},
        {"q.tre", tree_file(10, true)},
        {"s.tre", tree_file(12, true)}}},
      {"sl", "sl_pre : s : grp\n", {{"grp.s", singles}, {"grp.l", lists}}},
  };
  // Each mode gets a fresh Sandbox, so no mode's files or records leak into another. SCOPED_TRACE
  // labels any failure with the mode name.
  for (auto& m : modes) {
    SCOPED_TRACE(m.name);
    Sandbox sb;
    sb.write("run.ctl", std::string(kEngine) + m.keys);
    for (auto& [name, text] : m.files) sb.write(name, text);
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    expect_results(sb, 3);
    expect_records(sb, 1 + 4 + 3);
  }
}

// In qf mode the two stats files are still created but stay empty. The output is proj_mat.txt.
TEST(EndToEnd, QfModeWritesTheProjectionAndItServesTheNextRun) {
  Sandbox sb;
  sb.write("run.ctl", std::string(kEngine) + "qf_matrix : s : mats/qf6.txt\n");
  sb.write("mats/qf6.txt", e2e::qf_matrix6());
  auto r = sb.run();
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(sb.read("stats_all.txt"), "");
  EXPECT_EQ(sb.read("stats_best.txt"), "");
  // Six rows, each with six cells and each cell followed by a tab. That gives six tabs per row and
  // a row that ends in a tab.
  auto rows = lines(sb.read("proj_mat.txt"));
  ASSERT_EQ(rows.size(), 6u);
  for (auto& row : rows) {
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.back(), '\t');
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 6);
  }
  // The projection feeds a second run.
  sb.write("run.ctl", std::string(kEngine) + "qf_matrix : s : mats/qf6.txt\nqf_proj : s : proj_mat.txt\n");
  // The first run's record is removed, but the directory is made again.
  // MissingRecordsDirectoryFailsAfterTheInitialPopulation shows that a run fails when the
  // directory is absent.
  std::filesystem::remove_all(sb.work / "records");
  std::filesystem::create_directories(sb.work / "records");
  auto r2 = sb.run();
  EXPECT_EQ(r2.err, "");
  EXPECT_EQ(r2.status, 0);
}

// With engine keys only, the run exits 0 and prints nothing. It still creates both stats files
// empty, and it writes no record.
TEST(EndToEnd, NoModeKeyRunsNothing) {
  Sandbox sb;
  sb.write("run.ctl", kEngine);
  auto r = sb.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(sb.exists("stats_all.txt"));
  EXPECT_TRUE(sb.exists("stats_best.txt"));
  EXPECT_EQ(sb.read("stats_all.txt"), "");
  EXPECT_EQ(sb.read("stats_best.txt"), "");
  EXPECT_TRUE(sb.records().empty());
}

// Two separate sandboxes with the same seed and the same data. Stdout, both stats files and the
// record contents must match byte for byte. The record file names are not compared.
TEST(EndToEnd, SameSeedSameRun) {
  std::string outs[2], alls[2], bests[2], recs[2];
  for (int k = 0; k < 2; ++k) {
    Sandbox sb;
    sb.write("run.ctl", std::string(kEngine) + "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n");
    sb.write("null.tre", tree_file(25, false));
    sb.write("alt.tre", tree_file(25, true));
    auto r = sb.run();
    ASSERT_EQ(r.status, 0) << r.err;
    outs[k] = r.out;
    alls[k] = sb.read("stats_all.txt");
    bests[k] = sb.read("stats_best.txt");
    ASSERT_EQ(sb.records().size(), 1u);
    recs[k] = e2e::slurp(sb.records()[0]);
  }
  EXPECT_EQ(outs[0], outs[1]);
  EXPECT_EQ(alls[0], alls[1]);
  EXPECT_EQ(bests[0], bests[1]);
  EXPECT_EQ(recs[0], recs[1]);
}

// A finished run's result lines become the next run's population file.
TEST(EndToEnd, ResultFilesSeedTheNextRun) {
  Sandbox sb;
  std::string data = "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n";
  sb.write("run.ctl", std::string(kEngine) + data);
  sb.write("null.tre", tree_file(25, false));
  sb.write("alt.tre", tree_file(25, true));
  ASSERT_EQ(sb.run().status, 0);
  // The population file mixes stats_all lines (fields joined by " : ") with stats_best lines
  // (tab-separated). The second run passes only if the population reader accepts both forms.
  sb.write("pop.txt", sb.read("stats_all.txt") + sb.read("stats_best.txt"));
  std::string engine = kEngine;
  // Removes the 23-character line "max_init_depth : i : 2\n" and puts the file key in its place.
  // Without this, the random initialisation would take precedence, as
  // RandomInitialPopulationWinsOverThePopulationFile shows.
  engine.replace(engine.find("max_init_depth : i : 2\n"), 23, "init_pop_file : s : pop.txt\n");
  sb.write("run.ctl", engine + data);
  std::filesystem::remove_all(sb.work / "records");
  std::filesystem::create_directories(sb.work / "records");
  auto r = sb.run();
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  expect_results(sb, 3);
}

// Control files above the working directory are read, and nearer ones win.
TEST(EndToEnd, NearerControlFilesOverrideFartherOnes) {
  // The far file supplies the engine keys and one tree key. The near run.ctl supplies the other
  // tree key and sets n_report to 1, overriding the 3 in kEngine.
  Sandbox sb;
  e2e::spit(sb.root / "a" / "top.ctl", std::string(kEngine) + "unalign_tree1 : s : null.tre\n");
  sb.write("run.ctl", "unalign_tree2 : s : alt.tre\nn_report : i : 1\n");
  sb.write("null.tre", tree_file(25, false));
  sb.write("alt.tre", tree_file(25, true));
  auto r = sb.run();
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  // Two elements are one result line plus the trailing empty element, which shows that n_report 1
  // from the nearer file took effect.
  EXPECT_EQ(lines(sb.read("stats_all.txt")).size(), 2u);
}

// One failing run: a label, the whole control text, the extra files, the exact stderr expected,
// whether the stats files exist at exit, and whether a record file exists.
struct Failing {
  const char* what;
  std::string ctl;
  std::vector<std::pair<std::string, std::string>> files;
  std::string fatal_line;
  bool results_created;
  bool records_created;
};

TEST(EndToEnd, FailuresEndTheRunWithTheirFatalLine) {
  const std::string unalign = "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n";
  const std::vector<std::pair<std::string, std::string>> trees = {{"null.tre", tree_file(20, false)},
                                                                   {"alt.tre", tree_file(20, true)}};
  // Drops the first line that starts with "key :", through its newline. For example, "seed"
  // removes "seed : i : 11\n". The " :" suffix stops a key from matching a longer name that begins
  // with it.
  auto without = [](std::string text, const std::string& key) {
    size_t b = text.find(key + " :");
    size_t e = text.find('\n', b);
    return text.erase(b, e - b + 1);
  };
  const std::string engine = kEngine;
  // Failures that arise while reading the control file leave no stats files. Later failures leave
  // them empty. Only pop_size 1 and n_report 0 fail after the record file exists.
  std::vector<Failing> cases = {
      {"no seed", without(engine, "seed"), {}, fatal("Failure(\"seed not found in ctl file!\\n\")"), false, false},
      {"seed as float", "seed : f : 1\n" + without(engine, "seed"), {},
       fatal("Failure(\"seed not found in ctl file!\\n\")"), false, false},
      {"short control line", engine + "oops : i\n", {}, fatal("Failure(\"nth\")"), false, false},
      {"bad integer", engine + "bad : i : 7#x\n", {}, fatal("Failure(\"int_of_string\")"), false, false},
      {"missing tree file", engine + unalign, {{"alt.tre", "(a,b);\n"}},
       fatal("Sys_error(\"null.tre: No such file or directory\")"), true, false},
      {"bad tree", engine + unalign, {{"null.tre", "(a,b,c);\n"}, {"alt.tre", "(a,b);\n"}},
       fatal("Failure(\"Btree.of_newick: subroutine only accepts bifurcating trees. The offending tree is: (a,b,c)\")"),
       true, false},
      {"no initial population", without(engine, "max_init_depth") + unalign, trees,
       fatal("Failure(\"Please specify either max_init_depth or init_pop_file\\n\")"), true, false},
      {"empty population file",
       without(engine, "max_init_depth") + "init_pop_file : s : pop.txt\n" + unalign,
       {{"null.tre", tree_file(20, false)}, {"alt.tre", tree_file(20, true)}, {"pop.txt", "# nothing\n"}},
       fatal("Invalid_argument(\"index out of bounds\")"), true, false},
      {"missing p_mut", without(engine, "p_mut") + unalign, trees,
       fatal("Failure(\"p_mut not found in ctl file!\\n\")"), true, false},
      {"population too small", without(engine, "pop_size") + "pop_size : i : 1\n" + unalign, trees,
       fatal("Invalid_argument(\"index out of bounds\")"), true, true},
      {"n_report zero", without(engine, "n_report") + "n_report : i : 0\n" + unalign, trees,
       fatal("Failure(\"empty list fed to last\")"), true, true},
      {"chunk file without lines", engine + "chunk_file : s : ch\n", {{"ch", "# none\n\n"}},
       fatal("Failure(\"Zero lines in chunk file ch\")"), true, false},
      {"odd chunk file", engine + "chunk_file : s : ch\n", {{"ch", "a.tre\n"}, {"a.tre", "(a,b);\n"}},
       fatal("Failure(\"Not an even number of actual lines in chunk file ch\")"), true, false},
      {"singles and lists differ", engine + "sl_pre : s : g\n",
       {{"g.s", "(a,b);\n((a,b),c);\n"}, {"g.l", "(a,b);\n"}},
       fatal("Failure(\"the files g.s and g.l have \\\\\\n    incompatible sizes.\")"), true, false},
      {"qf matrix not square", engine + "qf_matrix : s : qf4.txt\n", {{"qf4.txt", "1 2 3\n4 5 6\n"}},
       fatal("Failure(\"qf4.txt is not a square matrix\")"), true, false},
      {"qf name without leaf count", engine + "qf_matrix : s : qf.txt\n", {{"qf.txt", "1\n"}}, fatal("Not_found"),
       true, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sb;
    sb.write("run.ctl", c.ctl);
    for (auto& [name, text] : c.files) sb.write(name, text);
    auto r = sb.run();
    // Every fatal case exits with status 2 and writes only its fatal line to stderr.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.fatal_line);
    // The stats files exist exactly when the case says so, and when they do, both are empty.
    EXPECT_EQ(sb.exists("stats_all.txt"), c.results_created);
    if (c.results_created) {
      EXPECT_EQ(sb.read("stats_all.txt"), "");
      EXPECT_EQ(sb.read("stats_best.txt"), "");
    }
    EXPECT_EQ(sb.records().size(), c.records_created ? 1u : 0u);
  }
}

TEST(EndToEnd, MissingRecordsDirectoryFailsAfterTheInitialPopulation) {
  Sandbox sb;
  sb.write("run.ctl", std::string(kEngine) + "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n");
  sb.write("null.tre", tree_file(20, false));
  sb.write("alt.tre", tree_file(20, true));
  // Deleting the records directory lets the run get past setup and then fail when it opens its
  // record. The error names the digit-named file under records/.
  std::filesystem::remove(sb.work / "records");
  auto r = sb.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex(R"(Fatal error: exception Sys_error\("records/\d{8,}\.out: No such file or directory"\)\n)")))
      << r.err;
}

// A caterpillar of 100,000 leaves in a data file is read and scored.
TEST(EndToEnd, DeepCaterpillarInTheData) {
  // The null file begins with a caterpillar of 100,000 leaves, nested 99,999 levels deep.
  Sandbox sb;
  std::string cat = "t1";
  cat.reserve(1200000);
  std::string text;
  text.reserve(1300000);
  const int n = 100000;
  // Builds ((...(t1,t2),t3)...,tn) by opening n - 1 parentheses and then closing one after each
  // added leaf.
  text.append(n - 1, '(');
  text += "t1";
  for (int i = 2; i <= n; ++i) text += ",t" + std::to_string(i) + ")";
  text += ";\n";
  std::string engine = kEngine;
  sb.write("run.ctl", engine + "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n");
  // The null file holds 11 trees and the alternative file 10. The run still passes, so unaligned
  // mode accepts files of different lengths.
  sb.write("null.tre", text + tree_file(10, false));
  sb.write("alt.tre", tree_file(10, true));
  auto r = sb.run(300);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// ---- Runs with a fixed population ----

// One known statistic, no mutation and no crossover, so that every score and
// every result line is known.

using Rows = std::vector<std::vector<double>>;

// The height: 0 at a leaf, one more than the higher child at a node. Five
// expression nodes.
const char* kHeight = "0|1+>(x[1],y[1])";

// The engine keys of a run of the population file's statistic alone.
std::string fixed_engine(const std::string& weed_scale) {
  // Reads the population from pop.txt, because there is no max_init_depth key. Setting p_cross and
  // p_mut to 0 keeps that population unchanged over two main and two weeding generations.
  return "seed : i : 5\n"
         "init_pop_file : s : pop.txt\n"
         "pop_size : i : 6\n"
         "p_cross : f : 0\n"
         "p_mut : f : 0\n"
         "max_gen : i : 2\n"
         "max_stasis : i : 100\n"
         "max_weed : i : 2\n"
         "weed_scale : f : " +
         weed_scale +
         "\n"
         "n_report : i : 3\n";
}

// The population file holds the height only. Tree i has k = 5 + i % 6
// leaves. The null file holds balanced trees only (heights 3 for k <= 8, else
// 4); the alternative file holds a caterpillar (height k - 1, at least 5)
// wherever i % 3 != 0. Under the height statistic at level 0.95 the null
// interval is [3, 4] and 20 of the 30 alternative values lie outside it:
// power 2/3.
void write_data(const Sandbox& sb) {
  // Writes the one-line height population and the 30-tree null and alternative files.
  sb.write("pop.txt", std::string(kHeight) + "\n");
  sb.write("null.tre", tree_file(30, false));
  sb.write("alt.tre", tree_file(30, true));
}

const char* kUnalign = "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n";

// The numbers of each line of a text separated by white space.
Rows read_matrix(const std::string& text) {
  // Splits each line on whitespace and parses each cell with strtod, so a cell that cannot be
  // parsed becomes 0. A blank line gives an empty row, which the size checks reject.
  Rows r;
  for (const std::string& line : lines(text)) {
    std::istringstream cells(line);
    std::vector<double> row;
    std::string cell;
    while (cells >> cell) row.push_back(std::strtod(cell.c_str(), nullptr));
    r.push_back(row);
  }
  return r;
}

// stats_all.txt carries the fitness under the weeding penalty (raw fitness
// less weed_scale per expression node, never below 0), stats_best.txt the
// raw fitness of the best of each phase.
TEST(EndToEnd, ResultFilesCarryWeedingFitnessAndRawFitness) {
  // Worked values: 2/3 - 0.1 * 5 is about 0.1667. 2/3 - 1 * 5 is negative and clamps to 0, printed
  // as "     0". With weed_scale 0, the fitness is 0.6667.
  struct Case {
    const char* weed_scale;
    const char* fitness;  // "%6.4g" of max(0, 2/3 - weed_scale * 5)
  } cases[] = {{"0.1", "0.1667"}, {"1", "     0"}, {"0", "0.6667"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weed_scale);
    Sandbox sb;
    write_data(sb);
    sb.write("run.ctl", fixed_engine(c.weed_scale) + kUnalign);
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    // Only one line appears even though n_report is 3. Its middle field reads 6, which equals
    // pop_size here.
    EXPECT_EQ(sb.read("stats_all.txt"), std::string(c.fitness) + " :   6 : " + kHeight + "\n\n");
    // Both phase lines print the raw fitness 0.666667, whatever the weed_scale, so the penalty
    // never reaches this file.
    EXPECT_EQ(sb.read("stats_best.txt"), std::string("0.666667\t") + kHeight + "\n0.666667\t" + kHeight + "\n");
  }
}

// The first row of keys that are all present picks the mode; every data key
// of a row that is passed over names a missing file, so picking it would fail.
TEST(EndToEnd, ModeKeysArePickedInOrder) {
  // In each case, the keys before the winning row name missing files.
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"align before everything",
       "align_tree1 : s : null.tre\nalign_tree2 : s : alt.tre\n"
       "unalign_tree1 : s : gone1\nunalign_tree2 : s : gone2\nchunk_file : s : gone3\n"
       "sl_pre : s : gone4\nqf_matrix : s : gone6.txt\n"},
      {"half an align pair is passed over",
       "align_tree1 : s : gone0\n"
       "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\nchunk_file : s : gone3\n"
       "sl_pre : s : gone4\nqf_matrix : s : gone6.txt\n"},
      {"half pairs then the chunk file",
       "align_tree2 : s : gone0\nunalign_tree1 : s : gone1\n"
       "chunk_file : s : chunks\nsl_pre : s : gone4\nqf_matrix : s : gone6.txt\n"},
      {"sl before qf", "unalign_tree2 : s : gone2\nsl_pre : s : grp\nqf_matrix : s : gone6.txt\n"},
      {"qf last", "align_tree1 : s : gone0\nqf_matrix : s : qf6.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sb;
    write_data(sb);
    // Every sandbox holds valid data for every mode, so only the picked mode decides success.
    // grp.l has two blank-separated groups that match the two singles.
    sb.write("chunks", "null.tre\nalt.tre\n");
    sb.write("grp.s", comb(5) + ";\n" + comb(6) + ";\n");
    sb.write("grp.l", balanced(1, 5) + ";\n\n" + balanced(1, 6) + ";\n" + comb(7) + ";\n");
    std::string qf;
    for (int i = 0; i < 6; ++i) {
      // A 6×6 matrix with 2 on the diagonal and (i + j) % 3 elsewhere, with each cell followed by
      // a tab. Row 0 is 2 1 2 0 1 2.
      for (int j = 0; j < 6; ++j) qf += std::to_string(i == j ? 2 : (i + j) % 3) + "\t";
      qf += "\n";
    }
    sb.write("qf6.txt", qf);
    sb.write("run.ctl", fixed_engine("0.01") + c.keys);
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// With both keys present the random road is taken and the population file
// is never opened.
TEST(EndToEnd, RandomInitialPopulationWinsOverThePopulationFile) {
  Sandbox sb;
  write_data(sb);
  std::string ctl = fixed_engine("0.01");
  // Replaces the 7-character "pop.txt" with a name that does not exist. Success then shows that
  // this file was never opened.
  ctl.replace(ctl.find("pop.txt"), 7, "no_such_pop.txt");
  sb.write("run.ctl", ctl + "max_init_depth : i : 2\nn_targets : i : 2\n" + kUnalign);
  auto r = sb.run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sb.records().size(), 1u);
}

// "proj_mat.txt" is the base projection extended by the best statistic's
// centred unit vector v over the 6 shapes of 6 leaves: without "qf_proj" the
// base removes the mean, giving I - 11'/6 - vv'; with the identity as
// "qf_proj" it is I - vv'. Both are symmetric and idempotent, and they
// differ by 1/6 in every cell.
TEST(EndToEnd, QfProjectionExtendsTheBaseProjection) {
  // Index 0 is a run without qf_proj, and index 1 is a run with the identity as qf_proj.
  Rows got[2];
  for (int k = 0; k < 2; ++k) {
    Sandbox sb;
    write_data(sb);
    std::string id;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) id += std::string(i == j ? "1" : "0") + "\t";
      id += "\n";
    }
    sb.write("qf6.txt", e2e::qf_matrix6());
    sb.write("id6.txt", id);
    sb.write("run.ctl", fixed_engine("0.01") + "qf_matrix : s : qf6.txt\n" + (k == 1 ? "qf_proj : s : id6.txt\n" : ""));
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(sb.read("stats_all.txt"), "");
    EXPECT_EQ(sb.read("stats_best.txt"), "");
    got[k] = read_matrix(sb.read("proj_mat.txt"));
    ASSERT_EQ(got[k].size(), 6u);
    for (const auto& row : got[k]) ASSERT_EQ(row.size(), 6u);
  }
  // The tolerance is widened later for sums: six cells give 6 * tol, and a difference of two cells
  // gives 2 * tol.
  const double tol = 1e-5;  // cells are written with six significant digits
  for (int k = 0; k < 2; ++k) {
    const Rows& m = got[k];
    double trace = 0.0;
    for (int i = 0; i < 6; ++i) {
      trace += m[i][i];
      double row_sum = 0.0;
      for (int j = 0; j < 6; ++j) {
        row_sum += m[i][j];
        // Checks symmetry and idempotence: each cell must equal the same cell of m * m.
        EXPECT_NEAR(m[i][j], m[j][i], tol);
        double sq = 0.0;
        for (int l = 0; l < 6; ++l) sq += m[i][l] * m[l][j];
        EXPECT_NEAR(sq, m[i][j], 1e-4) << k << ": " << i << "," << j;
        if (k == 1) {
          EXPECT_NEAR(got[1][i][j] - got[0][i][j], 1.0 / 6.0, 2 * tol) << i << "," << j;
        }
      }
      // Since v is centred, v'1 = 0. Row sums are therefore 1 - 1 - 0 = 0 without qf_proj and 1 -
      // 0 = 1 with it.
      EXPECT_NEAR(row_sum, k == 0 ? 0.0 : 1.0, 6 * tol);
    }
    // The trace is 6 minus 1 for each removed unit direction: 6 - 1 - 1 = 4 for the mean plus v,
    // and 6 - 1 = 5 for v alone.
    EXPECT_NEAR(trace, k == 0 ? 4.0 : 5.0, 6 * tol);
  }
}

// A failure while the initial population is scored is not swallowed by the
// scoring hooks: tree files of different lengths end the run before the
// engine starts.
TEST(EndToEnd, AlignFilesOfDifferentLengthsEndTheRun) {
  // The aligned pair has 30 trees against 1. The run exits 2 with empty stats and no record.
  Sandbox sb;
  write_data(sb);
  sb.write("short.tre", balanced(1, 5) + ";\n");
  sb.write("run.ctl", fixed_engine("0.01") + "align_tree1 : s : null.tre\nalign_tree2 : s : short.tre\n");
  auto r = sb.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, fatal("Assert_failure(\"common/stats\", 33, 2)"));
  EXPECT_EQ(sb.read("stats_all.txt"), "");
  EXPECT_TRUE(sb.records().empty());
}

}  // namespace
