// End-to-end failures before the search starts: input files that open but
// cannot be read end the run with the system's error and the file's name,
// and each run stops with the failure that comes first in the order in which
// it reads its keys and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_harness.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::fatal;
using e2e::Sandbox;

// Every engine key, without the seed, the mode and the initial population.
const char* kEngine =
    "p_cross : f : 0.25\n"
    "p_mut : f : 0.25\n"
    "max_gen : i : 3\n"
    "max_stasis : i : 3\n"
    "max_weed : i : 2\n"
    "weed_scale : f : 0.01\n"
    "n_report : i : 2\n";
const char* kRandomInit = "max_init_depth : i : 2\nn_targets : i : 2\npop_size : i : 6\n";

struct Case {
  const char* name;
  std::string ctl;                  // besides the seed and the engine keys
  std::vector<std::string> dirs;    // directories made in the working directory
  const char* exn;                  // the failure on the fatal line
};

TEST(EndToEndFailures, UnreadableInputsAndTheFirstFailure) {
  const std::string trees = e2e::tree_file(12, true);
  const std::string align = "align_tree1 : s : t.tre\nalign_tree2 : s : t.tre\n";
  const std::string qf26 = "qf_matrix : s : qf26.txt\n";
  const Case cases[] = {
      // Files that open but cannot be read, through every reader of a file name.
      {"align tree file", "align_tree1 : s : t.tre\nalign_tree2 : s : dir.tre\n" + std::string(kRandomInit),
       {"dir.tre"}, "Sys_error(\"dir.tre: Is a directory\")"},
      {"unalign tree file", "unalign_tree1 : s : dir.tre\nunalign_tree2 : s : t.tre\n" + std::string(kRandomInit),
       {"dir.tre"}, "Sys_error(\"dir.tre: Is a directory\")"},
      {"singles file", "sl_pre : s : d\n" + std::string(kRandomInit), {"d.s"},
       "Sys_error(\"d.s: Is a directory\")"},
      {"lists file", "sl_pre : s : t\n" + std::string(kRandomInit), {"t.l"}, "Sys_error(\"t.l: Is a directory\")"},
      {"chunk file", "chunk_file : s : chunks\n" + std::string(kRandomInit), {"chunks"},
       "Sys_error(\"chunks: Is a directory\")"},
      {"tree file of a chunk file", "chunk_file : s : pairs.txt\n" + std::string(kRandomInit), {"dir.tre"},
       "Sys_error(\"dir.tre: Is a directory\")"},
      {"population file",
       align + "init_pop_file : s : popdir\npop_size : i : 6\n", {"popdir"},
       "Sys_error(\"popdir: Is a directory\")"},
      {"qf matrix file", "qf_matrix : s : qf6.txt\n" + std::string(kRandomInit), {"qf6.txt"},
       "Sys_error(\"qf6.txt: Is a directory\")"},
      {"qf projection file", "qf_matrix : s : m6.txt\nqf_proj : s : projdir\n" + std::string(kRandomInit),
       {"projdir"}, "Sys_error(\"projdir: Is a directory\")"},
      // A leaf count too large to enumerate fails at the first scoring, after
      // every failure that comes before it.
      {"qf 26 with a projection of another size", qf26 + "qf_proj : s : m3.txt\n" + kRandomInit, {},
       "Failure(\"dimensions of qf matrix and projection matrix don't match.\")"},
      {"qf 26 with a missing projection", qf26 + "qf_proj : s : nonexist.txt\n" + kRandomInit, {},
       "Sys_error(\"nonexist.txt: No such file or directory\")"},
      {"qf 26 without pop_size", qf26 + "max_init_depth : i : 2\nn_targets : i : 2\n", {},
       "Failure(\"pop_size not found in ctl file!\\n\")"},
      {"qf 26 with every key", qf26 + kRandomInit, {}, "Assert_failure(\"common/mat\", 226, 4)"},
      // A population size far beyond memory: the first individual's keys are
      // read before anything is made for the whole population.
      {"largest pop_size", align + "max_init_depth : i : 2\npop_size : i : 2147483647\n", {},
       "Failure(\"n_targets not found in ctl file!\\n\")"},
      {"large pop_size", align + "max_init_depth : i : 2\npop_size : i : 100000000\n", {},
       "Failure(\"n_targets not found in ctl file!\\n\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sb;
    sb.write("run.ctl", "seed : i : 5\n" + std::string(kEngine) + c.ctl);
    sb.write("t.tre", trees);
    sb.write("t.s", "((a,b),c);\n");
    sb.write("pairs.txt", "t.tre\ndir.tre\n");
    sb.write("qf26.txt", "1\t0\n0\t1\n");
    sb.write("m3.txt", "1\t0\t0\n0\t1\t0\n0\t0\t1\n");
    sb.write("m6.txt", e2e::qf_matrix6());
    for (const std::string& d : c.dirs) fs::create_directory(sb.work / d);

    const e2e::Result r = sb.run();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, fatal(c.exn));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sb.read("stats_all.txt"), "");
    EXPECT_EQ(sb.read("stats_best.txt"), "");
    EXPECT_TRUE(sb.records().empty());
    EXPECT_FALSE(sb.exists("proj_mat.txt"));
  }
}

}  // namespace
