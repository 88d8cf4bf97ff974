// Loading a large tree file (10,000 Yule trees of 50 leaves, 11.6 MB) and
// evaluating a small statistic over the trees.
#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "btree.hpp"

namespace {
const char* data_file = "/work/shared/data/yule_50_10000.tre";

size_t file_size(const char* name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  return in ? static_cast<size_t>(in.tellg()) : 0;
}

void BM_load_tree_file(benchmark::State& state) {
  size_t bytes = file_size(data_file);
  if (bytes == 0) {
    state.SkipWithError("data file missing");
    return;
  }
  for (auto _ : state) {
    auto trees = Btree::tree_list_of_newick_file(data_file);
    benchmark::DoNotOptimize(trees.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_load_tree_file)->Unit(benchmark::kMillisecond);

void BM_read_tree_texts(benchmark::State& state) {
  size_t bytes = file_size(data_file);
  if (bytes == 0) {
    state.SkipWithError("data file missing");
    return;
  }
  for (auto _ : state) {
    auto texts = Btree::tree_str_list_of_newick_file(data_file);
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_read_tree_texts)->Unit(benchmark::kMillisecond);

void BM_app_rec_over_file(benchmark::State& state) {
  auto trees = Btree::tree_list_of_newick_file(data_file);
  using Vec = std::vector<double>;
  std::vector<std::function<double(const Vec&, const Vec&)>> fs{
      [](const Vec& l, const Vec& r) { return l[0] + r[0]; },
      [](const Vec& l, const Vec& r) { return l[1] * r[0] + 1.0; }};
  const Vec leaf{1.0, 0.0};
  for (auto _ : state) {
    double s = 0;
    for (const auto& nt : trees) s += Btree::app_rec(fs, leaf, nt.second)[1];
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trees.size()));
}
BENCHMARK(BM_app_rec_over_file)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
