// Where the time of a whole run goes: the same run as shapegp in the current
// directory (same control files, same seed, same draws, hence the same
// result), with every call of the scorer and of the individual operations
// timed. Time spent scoring inside an operation counts as scoring, not as
// that operation.
//
//   bench_run_share REPORT_FILE
//
// Handles the align and unalign modes. Notices go to standard output as in
// shapegp; the report goes to REPORT_FILE:
//
//   best<TAB><raw fitness><TAB><statistic>   the main phase's best, as the first
//                                            line of stats_best.txt
//   <section><TAB><seconds><TAB><percent of the run><TAB><calls>   one per section
//
// Sections: load (reading the data, building the scorer), scoring, random
// statistics, crossover, mutation, simplification, rescoring, printing,
// engine (the population engine's own work: sampling, best lists, records,
// copies) and driver (control files and the rest), then total.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alga.hpp"
#include "base.hpp"
#include "common_base.hpp"
#include "failure.hpp"
#include "ga.hpp"
#include "number.hpp"
#include "score.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Exclusive time per section: entering a section pauses the one around it.
struct Section_table {
  struct Entry {
    const char* name;
    double seconds = 0.0;
    long calls = 0;
  };
  std::vector<Entry> entries;
  std::vector<std::pair<size_t, clock_type::time_point>> open;

  size_t id(const char* name) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (std::strcmp(entries[i].name, name) == 0) return i;
    entries.push_back({name});
    return entries.size() - 1;
  }
  void enter(size_t k) {
    const auto now = clock_type::now();
    if (!open.empty()) entries[open.back().first].seconds += std::chrono::duration<double>(now - open.back().second).count();
    ++entries[k].calls;
    open.emplace_back(k, now);
  }
  void leave() {
    const auto now = clock_type::now();
    entries[open.back().first].seconds += std::chrono::duration<double>(now - open.back().second).count();
    open.pop_back();
    if (!open.empty()) open.back().second = now;
  }
};

Section_table table;

struct Timed {
  explicit Timed(size_t k) { table.enter(k); }
  ~Timed() { table.leave(); }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;
};

// Declared in the order of the report.
const size_t s_load = table.id("load");
const size_t s_score = table.id("scoring");
const size_t s_make = table.id("random statistics");
const size_t s_cross = table.id("crossover");
const size_t s_mutate = table.id("mutation");
const size_t s_simplify = table.id("simplification");
const size_t s_recalc = table.id("rescoring");
const size_t s_print = table.id("printing");
const size_t s_engine = table.id("engine");
const size_t s_driver = table.id("driver");

using N = Number::Float;
using A = Alga::Alga<N>;
using individual = A::individual;

// The individual operations of the run, each call timed.
struct Timed_ops {
  using individual = A::individual;
  A& alga;
  Ga::fit_of_raw_fun& fit_of_raw = alga.fit_of_raw;

  std::pair<individual, individual> cross(const individual& a, const individual& b) {
    Timed t(s_cross);
    return alga.cross(a, b);
  }
  individual mutate(const individual& a) {
    Timed t(s_mutate);
    return alga.mutate(a);
  }
  individual simplify(const individual& a) {
    Timed t(s_simplify);
    return alga.simplify(a);
  }
  individual recalc_fit(const individual& a) {
    Timed t(s_recalc);
    return alga.recalc_fit(a);
  }
  double get_fit(const individual& a) { return A::get_fit(a); }
  double get_raw(const individual& a) { return A::get_raw(a); }
  std::string to_string(const individual& a) {
    Timed t(s_print);
    return A::to_string(a);
  }
  void post_gen(const Ga::gen_summary<individual>& s) { A::post_gen(s); }
};

int run(const char* report_name) {
  const auto start = clock_type::now();
  table.enter(s_driver);
  Common_base::ctl_vars ctl = Common_base::ctl_to_vars(Base::find_all_ctls({"../../..", "../..", "..", "."}));
  Base::seed(ctl.get_int("seed"));

  std::optional<Score::scorer> scorer;
  {
    Timed t(s_load);
    if (ctl.existence_fun("align_tree1") && ctl.existence_fun("align_tree2"))
      scorer = Score::nl_sign_no_ties(0.25, ctl.get_string("align_tree1"), ctl.get_string("align_tree2"));
    else if (ctl.existence_fun("unalign_tree1") && ctl.existence_fun("unalign_tree2"))
      scorer = Score::power(0.95, ctl.get_string("unalign_tree1"), ctl.get_string("unalign_tree2"));
  }
  if (!scorer) {
    std::fprintf(stderr, "bench_run_share: the control files choose neither the align nor the unalign mode\n");
    return 2;
  }
  A alga;
  alga.raw_fit_fun = [sc = std::move(*scorer)](const A::stat& st) {
    Timed t(s_score);
    return sc(Score::evaluator(st));
  };

  // The initial population, as the driver builds it.
  if (!ctl.existence_fun("max_init_depth")) {
    std::fprintf(stderr, "bench_run_share: only random initial populations (max_init_depth)\n");
    return 2;
  }
  std::vector<individual> initial;
  const int pop_size = ctl.get_int("pop_size");
  for (int i = 0; i < pop_size; ++i) {
    const int depth = ctl.get_int("n_targets");
    const int n = ctl.get_int("n_targets");
    A::stat st = [&] {
      Timed t(s_make);
      return A::make_stat(n, depth);
    }();
    initial.push_back(alga.of_data(std::move(st)));
  }

  Timed_ops ops{alga};
  Ga::Pop<Timed_ops> engine(ops);
  const double p_mut = ctl.get_float("p_mut");
  const double p_cross = ctl.get_float("p_cross");
  const double weed_scale = ctl.get_float("weed_scale");
  const int max_weed = ctl.get_int("max_weed");
  const int max_stasis = ctl.get_int("max_stasis");
  const int max_gen = ctl.get_int("max_gen");
  std::pair<std::vector<individual>, std::vector<individual>> result;
  {
    Timed t(s_engine);
    result = engine.run(pop_size, max_gen, max_stasis, max_weed, weed_scale, p_cross, p_mut, initial);
  }
  const int n_report = ctl.get_int("n_report");
  auto main_list = Base::skim([](const individual& i) { return A::get_fit(i); }, result.first, n_report);
  if (main_list.empty()) Failures::index_out_of_bounds();
  const individual& best = main_list.front().second;
  const std::string best_text = A::S::to_string(A::get_data(best));
  table.leave();
  const double total = std::chrono::duration<double>(clock_type::now() - start).count();

  std::FILE* out = std::fopen(report_name, "w");
  if (!out) Failures::sys_error(report_name, errno);
  std::fprintf(out, "best\t%g\t%s\n", A::get_raw(best), best_text.c_str());
  for (const auto& e : table.entries)
    std::fprintf(out, "%s\t%.4f\t%.2f\t%ld\n", e.name, e.seconds, total > 0 ? 100.0 * e.seconds / total : 0.0,
                 e.calls);
  std::fprintf(out, "total\t%.4f\t100.00\t1\n", total);
  std::fclose(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s REPORT_FILE\n", argv[0]);
    return 2;
  }
  int status = 0;
  Base::with_big_stack([&] {
    try {
      status = run(argv[1]);
    } catch (const Exn& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "Fatal error: exception %s\n", e.to_string().c_str());
      status = 2;
    }
  });
  return status;
}
