// End-to-end runs with a fixed population: one known statistic, no mutation
// and no crossover, so that every score and every result line is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.hpp"

namespace {

using e2e::Sandbox;
using Rows = std::vector<std::vector<double>>;

using e2e::balanced;
using e2e::comb;

// Tree i has k = 5 + i % 6 leaves. The null file holds balanced trees only
// (heights 3 for k <= 8, else 4); the alternative file holds a caterpillar
// (height k - 1, at least 5) wherever i % 3 != 0. Under the height statistic
// at level 0.95 the null interval is [3, 4] and 20 of the 30 alternative
// values lie outside it: power 2/3.
std::string trees(bool combs) { return e2e::tree_file(30, combs); }

// The height: 0 at a leaf, one more than the higher child at a node. Five
// expression nodes.
const char* kHeight = "0|1+>(x[1],y[1])";

std::string engine(const std::string& weed_scale) {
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

void write_data(const Sandbox& sb) {
  sb.write("pop.txt", std::string(kHeight) + "\n");
  sb.write("null.tre", trees(false));
  sb.write("alt.tre", trees(true));
}

const char* kUnalign = "unalign_tree1 : s : null.tre\nunalign_tree2 : s : alt.tre\n";

Rows read_matrix(const std::string& text) {
  Rows r;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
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
TEST(EndToEndReview, ResultFilesCarryWeedingFitnessAndRawFitness) {
  struct Case {
    const char* weed_scale;
    const char* fitness;  // "%6.4g" of max(0, 2/3 - weed_scale * 5)
  } cases[] = {{"0.1", "0.1667"}, {"1", "     0"}, {"0", "0.6667"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weed_scale);
    Sandbox sb;
    write_data(sb);
    sb.write("run.ctl", engine(c.weed_scale) + kUnalign);
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(sb.read("stats_all.txt"), std::string(c.fitness) + " :   6 : " + kHeight + "\n\n");
    EXPECT_EQ(sb.read("stats_best.txt"), std::string("0.666667\t") + kHeight + "\n0.666667\t" + kHeight + "\n");
  }
}

// The first row of keys that are all present picks the mode; every data key
// of a row that is passed over names a missing file, so picking it would fail.
TEST(EndToEndReview, ModeKeysArePickedInOrder) {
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
    sb.write("chunks", "null.tre\nalt.tre\n");
    sb.write("grp.s", comb(5) + ";\n" + comb(6) + ";\n");
    sb.write("grp.l", balanced(1, 5) + ";\n\n" + balanced(1, 6) + ";\n" + comb(7) + ";\n");
    std::string qf;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) qf += std::to_string(i == j ? 2 : (i + j) % 3) + "\t";
      qf += "\n";
    }
    sb.write("qf6.txt", qf);
    sb.write("run.ctl", engine("0.01") + c.keys);
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// With both keys present the random road is taken and the population file
// is never opened.
TEST(EndToEndReview, RandomInitialPopulationWinsOverThePopulationFile) {
  Sandbox sb;
  write_data(sb);
  std::string ctl = engine("0.01");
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
TEST(EndToEndReview, QfProjectionExtendsTheBaseProjection) {
  Rows got[2];
  for (int k = 0; k < 2; ++k) {
    Sandbox sb;
    write_data(sb);
    std::string qf, id;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) {
        qf += std::to_string((i + 1) * (j + 1) + (i == j ? 3 : 0)) + "\t";
        id += std::string(i == j ? "1" : "0") + "\t";
      }
      qf += "\n";
      id += "\n";
    }
    sb.write("qf6.txt", qf);
    sb.write("id6.txt", id);
    sb.write("run.ctl", engine("0.01") + "qf_matrix : s : qf6.txt\n" + (k == 1 ? "qf_proj : s : id6.txt\n" : ""));
    auto r = sb.run();
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(sb.read("stats_all.txt"), "");
    EXPECT_EQ(sb.read("stats_best.txt"), "");
    got[k] = read_matrix(sb.read("proj_mat.txt"));
    ASSERT_EQ(got[k].size(), 6u);
    for (const auto& row : got[k]) ASSERT_EQ(row.size(), 6u);
  }
  const double tol = 1e-5;  // cells are written with six significant digits
  for (int k = 0; k < 2; ++k) {
    const Rows& m = got[k];
    double trace = 0.0;
    for (int i = 0; i < 6; ++i) {
      trace += m[i][i];
      double row_sum = 0.0;
      for (int j = 0; j < 6; ++j) {
        row_sum += m[i][j];
        EXPECT_NEAR(m[i][j], m[j][i], tol);
        double sq = 0.0;
        for (int l = 0; l < 6; ++l) sq += m[i][l] * m[l][j];
        EXPECT_NEAR(sq, m[i][j], 1e-4) << k << ": " << i << "," << j;
        if (k == 1) {
          EXPECT_NEAR(got[1][i][j] - got[0][i][j], 1.0 / 6.0, 2 * tol) << i << "," << j;
        }
      }
      EXPECT_NEAR(row_sum, k == 0 ? 0.0 : 1.0, 6 * tol);
    }
    EXPECT_NEAR(trace, k == 0 ? 4.0 : 5.0, 6 * tol);
  }
}

// A failure while the initial population is scored is not swallowed by the
// scoring hooks: tree files of different lengths end the run before the
// engine starts.
TEST(EndToEndReview, AlignFilesOfDifferentLengthsEndTheRun) {
  Sandbox sb;
  write_data(sb);
  sb.write("short.tre", balanced(1, 5) + ";\n");
  sb.write("run.ctl", engine("0.01") + "align_tree1 : s : null.tre\nalign_tree2 : s : short.tre\n");
  auto r = sb.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Fatal error: exception Assert_failure(\"common/stats\", 33, 2)\n");
  EXPECT_EQ(sb.read("stats_all.txt"), "");
  EXPECT_TRUE(sb.records().empty());
}

}  // namespace
