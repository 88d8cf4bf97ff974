// Evaluating one statistic over 10,000 Yule trees of 50 leaves: a
// hand-written recursion computing the same values, the statistic's tree
// function applied to each tree, and the bulk evaluation over the tree set
// (each distinct subshape once). The "paired" benchmarks time the three in
// turn within every iteration, so that a changing load on the machine
// weighs on all three alike; the ratios printed at the end come from them.
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "btree.hpp"
#include "number.hpp"
#include "treeAE.hpp"

namespace {

using F = Number::Float;
using S = TreeAE::Stat<F>;
using Btree::btree;

const char* data_file = "/work/shared/data/yule_50_10000.tre";

const std::vector<btree>& trees() {
  static const std::vector<btree> ts = [] {
    std::vector<btree> r;
    for (const auto& nt : Btree::tree_list_of_newick_file(data_file)) r.push_back(nt.second);
    return r;
  }();
  return ts;
}

const TreeAE::Tree_set& tree_set() {
  static const TreeAE::Tree_set ts(trees());
  return ts;
}

// ---- The statistics and their hand-written recursions ----

struct V2 {
  double a, b;
};

// Sum of leaf depths: component 2 counts leaves.
const char* depth_sum_text = "0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]";
V2 depth_sum(btree t) {
  if (Btree::is_leaf(t)) return {0.0, 1.0};
  V2 r = depth_sum(Btree::right(t));
  V2 l = depth_sum(Btree::left(t));
  return {F::add(F::add(F::add(l.a, r.a), l.b), r.b), F::add(l.b, r.b)};
}

// Colless-like: the absolute leaf-count difference at every node, through a
// symmetrised maximum.
const char* colless_text = "0;1|x[1]+y[1]+_>(x[2]-y[2]);x[2]+y[2]";
V2 colless(btree t) {
  if (Btree::is_leaf(t)) return {0.0, 1.0};
  V2 r = colless(Btree::right(t));
  V2 l = colless(Btree::left(t));
  double sym = F::max(F::sub(l.b, r.b), F::sub(r.b, l.b));
  return {F::add(F::add(l.a, r.a), sym), F::add(l.b, r.b)};
}

// Quotients across the two sides, symmetrised, a maximum and constants.
const char* ratio_text = "1;1|_+(x[1]/y[2])*0.5+>(x[1],y[1])/3;x[2]+y[2]";
V2 ratio(btree t) {
  if (Btree::is_leaf(t)) return {1.0, 1.0};
  V2 r = ratio(Btree::right(t));
  V2 l = ratio(Btree::left(t));
  double sym = F::add(F::div(l.a, r.b), F::div(r.a, l.b));
  return {F::add(F::mul(sym, 0.5), F::div(F::max(l.a, r.a), 3.0)), F::add(l.b, r.b)};
}

struct Case {
  const char* name;
  const char* text;
  V2 (*hand)(btree);
};
const Case cases[] = {
    {"depth_sum", depth_sum_text, depth_sum},
    {"colless", colless_text, colless},
    {"ratio", ratio_text, ratio},
};

void check_same(const Case& c) {
  // The three ways agree on every tree (the benchmarks are meaningless
  // otherwise).
  S::stat st = S::of_string(c.text);
  auto f = S::eval(st);
  std::vector<double> bulk;
  S::eval_all(st, tree_set(), bulk);
  for (size_t i = 0; i < trees().size(); ++i) {
    double h = c.hand(trees()[i]).a;
    if (!(h == f(trees()[i]) && h == bulk[i])) {
      std::fprintf(stderr, "%s: values differ on tree %zu\n", c.name, i);
      std::abort();
    }
  }
}

void BM_hand(benchmark::State& state, const Case& c) {
  const auto& ts = trees();
  for (auto _ : state) {
    double sum = 0;
    for (btree t : ts) sum += c.hand(t).a;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ts.size()));
}

// The statistic's tree function, built once per statistic as the scorers do,
// applied to every tree on its own.
void BM_per_tree(benchmark::State& state, const Case& c) {
  check_same(c);
  const auto& ts = trees();
  S::stat st = S::of_string(c.text);
  for (auto _ : state) {
    auto f = S::eval(st);
    double sum = 0;
    for (btree t : ts) sum += f(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ts.size()));
}

// Each distinct subshape of the set once; the tree set is prepared once.
void BM_bulk(benchmark::State& state, const Case& c) {
  const auto& ts = tree_set();
  S::stat st = S::of_string(c.text);
  std::vector<double> out;
  for (auto _ : state) {
    S::eval_all(st, ts, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ts.size()));
}

// The plain interpretation: the bottom-up application with the expression
// evaluator at every node.
void BM_app_rec(benchmark::State& state, const Case& c) {
  const auto& ts = trees();
  S::stat st = S::of_string(c.text);
  using vec = std::vector<double>;
  std::vector<std::function<double(const vec&, const vec&)>> fs;
  for (const auto& e : st.ae)
    fs.push_back([e](const vec& xs, const vec& ys) { return Algexp::Tvs<F>::eval(e, xs, ys, false); });
  for (auto _ : state) {
    double sum = 0;
    for (btree t : ts) sum += Btree::app_rec(fs, st.s, t)[0];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ts.size()));
}

void BM_tree_set(benchmark::State& state) {
  const auto& ts = trees();
  for (auto _ : state) {
    TreeAE::Tree_set set(ts);
    benchmark::DoNotOptimize(set.shapes().data());
  }
  state.counters["shapes"] = static_cast<double>(tree_set().shapes().size());
}

// The three ways in turn, each timed on its own, in every iteration.
void BM_paired(benchmark::State& state, const Case& c) {
  using clock = std::chrono::steady_clock;
  const auto& ts = trees();
  const auto& set = tree_set();
  S::stat st = S::of_string(c.text);
  std::vector<double> out;
  double hand_s = 0, per_tree_s = 0, bulk_s = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    double sum = 0;
    for (btree t : ts) sum += c.hand(t).a;
    auto t1 = clock::now();
    auto f = S::eval(st);
    for (btree t : ts) sum += f(t);
    auto t2 = clock::now();
    S::eval_all(st, set, out);
    auto t3 = clock::now();
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(out.data());
    hand_s += std::chrono::duration<double>(t1 - t0).count();
    per_tree_s += std::chrono::duration<double>(t2 - t1).count();
    bulk_s += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["hand_ms"] = 1e3 * hand_s / n;
  state.counters["per_tree_ms"] = 1e3 * per_tree_s / n;
  state.counters["bulk_ms"] = 1e3 * bulk_s / n;
  state.counters["per_tree/hand"] = per_tree_s / hand_s;
  state.counters["hand/bulk"] = hand_s / bulk_s;
}

// Keeps the time per iteration of every benchmark, for the ratios.
class Ratio_reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  std::map<std::string, benchmark::UserCounters> counters;
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the median stands for the run.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration ? !ns.count(r.run_name.function_name) || r.repetitions <= 1
                                           : r.aggregate_name == "median")
      {
        ns[r.run_name.function_name] = r.GetAdjustedRealTime();
        counters[r.run_name.function_name] = r.counters;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark((std::string("hand/") + c.name).c_str(), BM_hand, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("per_tree/") + c.name).c_str(), BM_per_tree, c)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("bulk/") + c.name).c_str(), BM_bulk, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("app_rec/") + c.name).c_str(), BM_app_rec, c)
        ->Unit(benchmark::kMillisecond);
  }
  for (const Case& c : cases)
    benchmark::RegisterBenchmark((std::string("paired/") + c.name).c_str(), BM_paired, c)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
  benchmark::RegisterBenchmark("tree_set_build", BM_tree_set)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  Ratio_reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\nagainst the hand-written recursion, timed in turn (paired runs):\n");
  for (const Case& c : cases) {
    auto it = rep.counters.find(std::string("paired/") + c.name);
    if (it == rep.counters.end()) continue;
    auto& k = it->second;
    std::printf("  %-10s hand %6.2f ms  per tree %6.2f ms (%.2fx the hand time)  bulk %6.3f ms (%.1fx faster)\n",
                c.name, k["hand_ms"].value, k["per_tree_ms"].value, k["per_tree/hand"].value, k["bulk_ms"].value,
                k["hand/bulk"].value);
  }
  std::printf("\nseparate runs (time / hand time; lower is faster):\n");
  for (const Case& c : cases) {
    auto hand = rep.ns.find(std::string("hand/") + c.name);
    if (hand == rep.ns.end()) continue;
    for (const char* way : {"per_tree", "bulk", "app_rec"}) {
      auto it = rep.ns.find(std::string(way) + "/" + c.name);
      if (it != rep.ns.end()) std::printf("  %-10s %-9s %6.2fx\n", c.name, way, it->second / hand->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
