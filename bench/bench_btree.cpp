// Loading a large tree file (10,000 Yule trees of 50 leaves, 11.6 MB) and
// evaluating a small statistic over the trees.
//
// The program loads its data once per run, so the load that users feel is
// the first one of a fresh process. BM_load_tree_file_fresh measures exactly
// that: every iteration starts this executable anew with "--load-once FILE",
// which times one load and writes the seconds to standard output.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "btree.hpp"

extern char** environ;

namespace {
const char* data_file = "/work/shared/data/yule_50_10000.tre";

size_t file_size(const char* name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  return in ? static_cast<size_t>(in.tellg()) : 0;
}

// The child's side: one load, its wall time in seconds on standard output.
// With shapes_only, the loader of the scoring modes, which drops the names.
int load_once(const char* name, bool shapes_only) {
  auto t0 = std::chrono::steady_clock::now();
  size_t count = shapes_only ? Btree::tree_shapes_of_newick_file(name).size()
                             : Btree::tree_list_of_newick_file(name).size();
  auto t1 = std::chrono::steady_clock::now();
  std::printf("%.9f %zu\n", std::chrono::duration<double>(t1 - t0).count(), count);
  return 0;
}

// Runs "--load-once name" in a fresh process; its time of the load, or a
// negative value when the child failed.
double time_fresh_load(const char* name, bool shapes_only) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t acts;
  posix_spawn_file_actions_init(&acts);
  posix_spawn_file_actions_adddup2(&acts, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&acts, fds[0]);
  char self[] = "/proc/self/exe";
  char flag_named[] = "--load-once", flag_shapes[] = "--load-shapes-once";
  char* flag = shapes_only ? flag_shapes : flag_named;
  std::string file = name;
  char* argv[] = {self, flag, file.data(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, self, &acts, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&acts);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  std::string out;
  char buf[256];
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return -1;
  return std::strtod(out.c_str(), nullptr);
}

void load_fresh(benchmark::State& state, bool shapes_only) {
  size_t bytes = file_size(data_file);
  if (bytes == 0) {
    state.SkipWithError("data file missing");
    return;
  }
  for (auto _ : state) {
    double s = time_fresh_load(data_file, shapes_only);
    if (s < 0) {
      state.SkipWithError("fresh load failed");
      return;
    }
    state.SetIterationTime(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
void BM_load_tree_file_fresh(benchmark::State& state) { load_fresh(state, false); }
BENCHMARK(BM_load_tree_file_fresh)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
void BM_load_tree_shapes_fresh(benchmark::State& state) { load_fresh(state, true); }
BENCHMARK(BM_load_tree_shapes_fresh)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
  // "--load-once FILE": the child of BM_load_tree_file_fresh.
  if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) return load_once(argv[2], false);
  if (argc == 3 && std::strcmp(argv[1], "--load-shapes-once") == 0) return load_once(argv[2], true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
