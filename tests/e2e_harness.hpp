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
  // The content of the one records file ("" when there is none).
  std::string record_text() const {
    auto r = records();
    return r.empty() ? std::string() : slurp(r.front());
  }

  // Copies the files and directories of `dir` into the working directory,
  // leaving out what a run writes there (records/ and the result files).
  void copy_in(const fs::path& dir) const {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name == "records" || name == "stats_all.txt" || name == "stats_best.txt" || name == "proj_mat.txt")
        continue;
      fs::copy(e.path(), work / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
  }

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

// A symmetric matrix over the 6 shapes of 6 leaves.
inline std::string qf_matrix6() {
  std::string s;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) s += std::to_string((i + 1) * (j + 1) + (i == j ? 3 : 0)) + "\t";
    s += "\n";
  }
  return s;
}

// The lines of a text, without their line feeds; a last line without one
// counts, and a final line feed opens no further line.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    r.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return r;
}

// The standard-error text of a run ended by a failure.
inline std::string fatal(const std::string& exn) { return "Fatal error: exception " + exn + "\n"; }

// Newick text of the caterpillar of n leaves (n >= 1) whose deep side is the
// left one, with one-letter labels, followed by ";\n"; built in one buffer.
inline std::string caterpillar(size_t n) {
  std::string s;
  s.reserve(4 * n + 2);
  s.append(n - 1, '(');
  s += 'a';
  for (size_t i = 1; i < n; ++i) s += ",b)";
  s += ";\n";
  return s;
}

}  // namespace e2e
