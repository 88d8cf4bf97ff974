// Reading square matrix files of the sizes the qf mode meets (one row and
// column per tree shape: 2,179 shapes of 14 leaves, 4,850 of 15), against a
// plain reader that calls strtod on every word; and the quadratic form the
// qf scorer evaluates once per statistic.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mat.hpp"

namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the trailing X's in place, so the name must be a writable array rather than a
// string literal. It then holds the real directory name that the atexit handler removes.
char dir_name[] = "/tmp/bench_mat_XXXXXX";

// The directory is made only on the first call, through the static initializer, which aborts if it
// cannot be made and registers its recursive removal at exit. Every later call returns the same
// name.
const char* temp_dir() {
  static const bool made = [] {
    if (mkdtemp(dir_name) == nullptr) std::abort();
    std::atexit([] { fs::remove_all(dir_name); });
    return true;
  }();
  (void)made;
  return dir_name;
}

// A symmetric n x n matrix of doubles with a spread of magnitudes and signs,
// as to_file writes it (tabbed, six significant digits).
Mat::MatC::t sample(int n) {
  // The generator is seeded with n, so each size yields the same matrix on every call, in every
  // benchmark and on every run.
  std::mt19937_64 g(static_cast<uint64_t>(n));
  std::uniform_real_distribution<double> u(-1, 1);
  auto m = Mat::MatC::create(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      // Magnitudes spread over twenty binary orders: with g() % 20 = 3, k = -7 and u is scaled by
      // 1/128.
      double x = std::ldexp(u(g), static_cast<int>(g() % 20) - 10);
      // Setting (i, j) and (j, i) together keeps the matrix symmetric, which is the form qf_symm
      // is timed on.
      Mat::MatC::set(m, i, j, x);
      Mat::MatC::set(m, j, i, x);
    }
  return m;
}

// Each size's file is written once and its name cached. The returned reference stays valid because
// std::map nodes never move on insertion.
const std::string& matrix_file(int n) {
  static std::map<int, std::string> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  std::string name = std::string(temp_dir()) + "/qf" + std::to_string(n) + ".txt";
  Mat::MatC::to_file(sample(n), name);
  return files[n] = name;
}

// The plain reader: line by line, every word through strtod.
Mat::MatC::t strtod_reader(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::vector<double>> rows;
  std::string line, word;
  while (std::getline(in, line)) {
    std::vector<double> row;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      // An empty word means only blanks were left, so the row ends there.
      if (i == start) break;
      word.assign(line, start, i - start);
      char* end = nullptr;
      double v = std::strtod(word.c_str(), &end);
      // A word with any unparsed tail throws Failure instead of being read in part.
      if (end != word.c_str() + word.size()) throw Failure("float_of_string");
      row.push_back(v);
    }
    rows.push_back(std::move(row));
  }
  return Mat::MatC::of_arr_arr(rows);
}

// The comparison is bit for bit (memcmp), so both readers must round every word to the same
// double. A disagreement aborts before any timing, and each size is checked only once.
void check_same(int n) {
  static std::map<int, bool> checked;
  if (checked[n]) return;
  auto a = Mat::MatC::of_file(matrix_file(n));
  auto b = strtod_reader(matrix_file(n));
  if (a.rows != n || a.cols != n || b.rows != n ||
      std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) != 0) {
    std::fprintf(stderr, "the two readers disagree on %d x %d\n", n, n);
    std::abort();
  }
  checked[n] = true;
}

void BM_of_file(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  check_same(n);
  for (auto _ : state) benchmark::DoNotOptimize(Mat::MatC::of_file(matrix_file(n)));
  // Bytes processed are the file size times the iterations, so the two readers' throughputs
  // compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(matrix_file(n))));
}
BENCHMARK(BM_of_file)->Arg(2179)->Arg(4850)->Unit(benchmark::kMillisecond);

void BM_strtod_reader(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  check_same(n);
  for (auto _ : state) benchmark::DoNotOptimize(strtod_reader(matrix_file(n)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(matrix_file(n))));
}
BENCHMARK(BM_strtod_reader)->Arg(2179)->Arg(4850)->Unit(benchmark::kMillisecond);

void BM_qf_symm(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto m = sample(n);
  std::vector<double> x(static_cast<size_t>(n));
  std::mt19937_64 g(1);
  std::normal_distribution<double> z;
  for (auto& v : x) v = z(g);
  for (auto _ : state) benchmark::DoNotOptimize(Mat::MatC::qf_symm(m, x));
}
BENCHMARK(BM_qf_symm)->Arg(2179)->Arg(4850)->Unit(benchmark::kMillisecond);

void BM_mul(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto m = sample(n);
  for (auto _ : state) benchmark::DoNotOptimize(Mat::MatC::mul(m, m));
}
BENCHMARK(BM_mul)->Arg(2179)->Arg(4850)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_to_file(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto m = sample(n);
  // Every iteration overwrites the same file in the temporary directory.
  std::string name = std::string(temp_dir()) + "/out.txt";
  for (auto _ : state) Mat::MatC::to_file(m, name);
}
BENCHMARK(BM_to_file)->Arg(2179)->Arg(4850)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
