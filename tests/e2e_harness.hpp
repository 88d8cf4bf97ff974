// Runs the real binary in a fresh directory tree and captures what it does.
#pragma once
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_files.hpp"

namespace e2e {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out, err;
};

using test_support::slurp;
using test_support::spit;

// A working directory three levels below a fresh root, so that the control
// files searched above it are only the ones a test writes.
struct Sandbox {
  test_support::Temp_dir dir{"shapegp-e2e"};
  fs::path root = dir.root, work = root / "a" / "b" / "work";
  Sandbox() { fs::create_directories(work / "records"); }

  void write(const std::string& rel, const std::string& text) const { spit(work / rel, text); }
  std::string read(const std::string& rel) const { return slurp(work / rel); }
  bool exists(const std::string& rel) const { return fs::exists(work / rel); }

  std::vector<fs::path> records() const { return test_support::entries_of(work / "records"); }

  // Runs the binary with the working directory as its current directory.
  Result run(int timeout_s = 120) const {
    Result r;
    fs::path out = root / "stdout.txt", err = root / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work.c_str()) != 0) _exit(127);
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
      alarm(static_cast<unsigned>(timeout_s));
      execl(SHAPEGP_BINARY, SHAPEGP_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }
};

// Newick text of a small shape family with labels and branch lengths:
// caterpillars and balanced trees of k leaves.
inline std::string comb(int k) {
  std::string s = "t1:0.5";
  for (int i = 2; i <= k; ++i) s = "(" + s + ",t" + std::to_string(i) + ":1.25):0.1";
  return s;
}
inline std::string balanced(int lo, int hi) {
  if (lo == hi) return "t" + std::to_string(lo) + ":1";
  int mid = (lo + hi) / 2;
  return "(" + balanced(lo, mid) + "," + balanced(mid + 1, hi) + "):0.3";
}
// A tree file of `count` trees; tree i has k = 5 + i % 6 leaves. Balanced
// trees only, or, with combs, a caterpillar wherever i % 3 != 0.
inline std::string tree_file(int count, bool combs) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    int k = 5 + i % 6;
    s += ((combs && i % 3 != 0) ? comb(k) : balanced(1, k)) + ";\n";
  }
  return s;
}

}  // namespace e2e
