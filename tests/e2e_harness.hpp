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

namespace e2e {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out, err;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A working directory three levels below a fresh root, so that the control
// files searched above it are only the ones a test writes.
struct Sandbox {
  fs::path root, work;
  Sandbox() {
    std::string templ = (fs::temp_directory_path() / "shapegp-e2e-XXXXXX").string();
    root = mkdtemp(templ.data());
    work = root / "a" / "b" / "work";
    fs::create_directories(work / "records");
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  void write(const std::string& rel, const std::string& text) const { spit(work / rel, text); }
  std::string read(const std::string& rel) const { return slurp(work / rel); }
  bool exists(const std::string& rel) const { return fs::exists(work / rel); }

  std::vector<fs::path> records() const {
    std::vector<fs::path> r;
    for (auto& e : fs::directory_iterator(work / "records")) r.push_back(e.path());
    return r;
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

}  // namespace e2e
