// Shared by the fuzz targets whose readers take file names: one private
// temporary directory per process, files written into it, and the input cut
// into parts at NUL bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace Fuzz_io {

// The process's private directory, made on first use and removed with its
// files when the process exits normally.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/shapegp-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    return tmpl;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

// The path of a file of that name in the private directory.
inline std::string path(const std::string& name) { return scratch_dir() + "/" + name; }

// Writes the bytes to the named file of the private directory and returns
// its path.
inline std::string write(const std::string& name, std::string_view bytes) {
  std::string p = path(name);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) {
    std::perror(p.c_str());
    std::abort();
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return p;
}

// Removes the named file of the private directory, if it exists.
inline void remove(const std::string& name) { ::unlink(path(name).c_str()); }

// The input as text.
inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at NUL bytes, at most max_parts parts (the last one keeps
// any further NULs).
inline std::vector<std::string_view> parts(std::string_view s, size_t max_parts) {
  std::vector<std::string_view> r;
  while (r.size() + 1 < max_parts) {
    size_t z = s.find('\0');
    if (z == std::string_view::npos) break;
    r.push_back(s.substr(0, z));
    s.remove_prefix(z + 1);
  }
  r.push_back(s);
  return r;
}

}  // namespace Fuzz_io
