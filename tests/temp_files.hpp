// Files and fresh directories for tests that read or write files.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// The whole content of a file, as bytes ("" when it cannot be read).
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes text to a file, as bytes, creating the directories above it.
inline void spit(const fs::path& p, const std::string& text) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The entries of a directory, in the order the system lists them.
inline std::vector<fs::path> entries_of(const fs::path& dir) {
  std::vector<fs::path> r;
  for (const auto& e : fs::directory_iterator(dir)) r.push_back(e.path());
  return r;
}

// A fresh directory under the system's temporary directory, named after
// `prefix`, with its real path in `root`. At the end the current directory
// is back where it was at the start and the tree is removed.
struct Temp_dir {
  fs::path root;

  explicit Temp_dir(const std::string& prefix = "shapegp-test") : saved_(fs::current_path()) {
    std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + templ);
    root = fs::canonical(templ);
  }
  ~Temp_dir() {
    std::error_code ec;
    fs::current_path(saved_, ec);
    fs::remove_all(root, ec);
  }
  Temp_dir(const Temp_dir&) = delete;
  Temp_dir& operator=(const Temp_dir&) = delete;

  // Writes text to root/rel (see spit) and returns that path.
  std::string write(const fs::path& rel, const std::string& text) const {
    spit(root / rel, text);
    return (root / rel).string();
  }
  std::string read(const fs::path& rel) const { return slurp(root / rel); }
  // Makes root/rel, created if need be, the current directory.
  void enter(const fs::path& rel = {}) const {
    const fs::path dir = rel.empty() ? root : root / rel;
    fs::create_directories(dir);
    fs::current_path(dir);
  }

 private:
  fs::path saved_;
};

}  // namespace test_support
