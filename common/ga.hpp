// The population engine: evolves an array of individuals generation by
// generation, first in the main phase and then in the weeding phase, where
// the fitness carries a penalty per expression node. It knows nothing of
// statistics, trees or scoring; it works through the nine individual
// operations that it is built over.
#pragma once
#include <cerrno>
#include <concepts>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base.hpp"
#include "failure.hpp"
#include "number.hpp"

namespace Ga {

// x below 0.0 becomes 0.0; anything else (NaN included) is returned as is.
double zero_cutoff(double x);

// The function held by the fitness hook: (raw fitness, size) -> fitness.
using fit_of_raw_fun = std::function<double(double, int)>;

// A best-list entry: (count, individual).
template <class Ind>
using skim_entry = std::pair<int, Ind>;

// What the engine hands to post_gen at the end of every generation.
template <class Ind>
struct gen_summary {
  Ind best;                             // the phase's best after the replacement test
  Ind best_simp;                        // its simplified form
  std::vector<skim_entry<Ind>> top;     // at most 10 entries by fitness, best first
  double avg_fit;                       // the population's mean fitness
  int gen;                              // generation number, 0 for the initial population
};

// The individual operations the engine runs on (INDIVIDUAL_OPS). An Ops value
// provides, in this order:
//   cross(a, b)      -> pair of individuals (the engine calls cross(b, a) for
//                       parents drawn a then b)
//   mutate(a)        -> individual
//   simplify(a)      -> individual
//   recalc_fit(a)    -> individual, the same statistic scored again under the
//                       current hooks
//   get_fit(a)       -> double
//   get_raw(a)       -> double
//   fit_of_raw       the replaceable fitness hook cell: an lvalue assignable
//                    from fit_of_raw_fun (a data member, static or not); the
//                    engine stores the weeding fitness into it
//   to_string(a)     -> std::string
//   post_gen(summary)   takes const gen_summary<individual>&
// `individual` is a cheap value handle; operator== compares whole
// individuals by value (fitness, raw fitness, size and statistic).
template <class Ops>
concept Individual_ops =
    requires(Ops& ops, const typename Ops::individual& a, const typename Ops::individual& b,
             const gen_summary<typename Ops::individual>& summary, fit_of_raw_fun f) {
      { ops.cross(a, b) } -> std::convertible_to<std::pair<typename Ops::individual, typename Ops::individual>>;
      { ops.mutate(a) } -> std::convertible_to<typename Ops::individual>;
      { ops.simplify(a) } -> std::convertible_to<typename Ops::individual>;
      { ops.recalc_fit(a) } -> std::convertible_to<typename Ops::individual>;
      { ops.get_fit(a) } -> std::convertible_to<double>;
      { ops.get_raw(a) } -> std::convertible_to<double>;
      ops.fit_of_raw = f;
      { ops.to_string(a) } -> std::convertible_to<std::string>;
      ops.post_gen(summary);
      { a == b } -> std::convertible_to<bool>;
    };

// The engine over one set of individual operations. The Ops object is held
// by reference: the engine writes its fitness hook, so it must outlive the
// engine.
template <Individual_ops Ops>
class Pop {
 public:
  using individual = typename Ops::individual;
  using population = std::vector<individual>;

  explicit Pop(Ops& ops) : ops_(ops) {}

  // Seeds the process-wide random generator.
  void init(int seed) { Base::seed(seed); }

  // Runs the main phase and then the weeding phase; returns the population
  // at the end of each. Writes "records/<time stamp>.out" (the directory
  // must exist) and leaves the weeding fitness in the fitness hook.
  std::pair<population, population> run(int pop_size, int max_gen, int max_stasis, int max_weed,
                                        double weed_scale, double p_cross, double p_mut,
                                        const population& initial) {
    Run r(ops_, pop_size, p_cross, p_mut);
    r.open_records();
    r.pop = initial;
    if (r.pop.empty()) Failures::index_out_of_bounds();
    r.best = r.pop[0];
    r.best_simp = ops_.simplify(*r.best);
    r.complete_end_gen();

    // Main phase.
    while (r.gen < max_gen && r.stasis < max_stasis) {
      ++r.gen;
      ++r.stasis;
      r.step_gen();
    }
    population main_result = r.pop;

    // Weeding phase: every individual is scored again under the penalised
    // fitness; the first individual and its simplified form are the elites
    // of the first weeding generation, whatever their fitness.
    ops_.fit_of_raw = fit_of_raw_fun([weed_scale](double raw, int size) -> double {
      double v = raw - static_cast<double>(size) * weed_scale;
      return 0.0 > v ? 0.0 : v;  // a NaN passes through
    });
    {
      population rescored;
      rescored.reserve(r.pop.size());
      for (const individual& ind : r.pop) rescored.push_back(ops_.recalc_fit(ind));
      r.pop = std::move(rescored);
    }
    if (r.pop.empty()) Failures::index_out_of_bounds();
    r.best = r.pop[0];
    r.best_simp = ops_.simplify(*r.best);
    r.gen = 0;
    while (r.gen < max_weed) {
      ++r.gen;
      r.step_gen();
    }
    r.close_records();
    return {std::move(main_result), std::move(r.pop)};
  }

 private:
  // The state of one call of run.
  struct Run {
    Ops& ops;
    int pop_size;
    double p_cross, p_mut;
    population pop;
    int gen = 0;
    int stasis = 0;
    // Set before first use; optional because individuals need not be
    // default-constructible.
    std::optional<individual> best, best_simp;
    std::FILE* records = nullptr;

    Run(Ops& o, int n, double pc, double pm) : ops(o), pop_size(n), p_cross(pc), p_mut(pm) {}
    ~Run() {
      if (records) std::fclose(records);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void open_records() {
      std::string name = "records/" + Base::time_string() + ".out";
      records = std::fopen(name.c_str(), "w");
      if (!records) Failures::sys_error(name, errno);
      std::fputs("gen\tavg_raw_fit\tichi_raw_fit\tavg_fit\tmax_fit\n", records);
      std::fflush(records);
    }
    void close_records() {
      std::FILE* f = records;
      records = nullptr;
      std::fclose(f);
    }

    // Stores x at slot k of a population, refusing anything outside it.
    static void store(std::vector<std::optional<individual>>& arr, long k, const individual& x) {
      if (k < 0 || k >= static_cast<long>(arr.size())) Failures::index_out_of_bounds();
      arr[static_cast<size_t>(k)] = x;
    }

    // One generation.
    void step_gen() {
      std::vector<double> weights;
      weights.reserve(pop.size());
      for (const individual& ind : pop) weights.push_back(ops.get_fit(ind));
      auto samp = Base::sampler(pop, weights);

      const long pairs = Number::truncate<int>(static_cast<double>(pop_size) * p_cross);
      const long mutants = Number::truncate<int>(static_cast<double>(pop_size) * p_mut);

      // Every slot starts as one drawn individual.
      individual filler = samp.draw();
      std::vector<std::optional<individual>> next(pop_size > 0 ? static_cast<size_t>(pop_size) : 0, filler);

      for (long i = 0; i < pairs; ++i) {
        individual a = samp.draw();
        individual b = samp.draw();
        std::pair<individual, individual> children = ops.cross(b, a);
        store(next, 2 * i, children.first);
        store(next, 2 * i + 1, children.second);
      }
      for (long k = 2 * pairs; k < 2 * pairs + mutants; ++k) {
        individual parent = samp.draw();
        store(next, k, ops.mutate(parent));
      }
      for (long k = 2 * pairs + mutants; k <= static_cast<long>(pop_size) - 3; ++k) store(next, k, samp.draw());
      store(next, static_cast<long>(pop_size) - 2, *best);
      store(next, static_cast<long>(pop_size) - 1, *best_simp);

      pop.clear();
      pop.reserve(next.size());
      for (auto& x : next) pop.push_back(std::move(*x));
      complete_end_gen();
    }

    void complete_end_gen() {
      std::vector<double> v;
      v.reserve(pop.size());
      for (const individual& ind : pop) v.push_back(ops.get_fit(ind));
      double avg_fit = Base::float_arr_avg(v);
      v.clear();
      for (const individual& ind : pop) v.push_back(ops.get_raw(ind));
      double avg_raw = Base::float_arr_avg(v);
      call_end_gen(avg_raw, avg_fit);
    }

    void call_end_gen(double avg_raw, double avg_fit) {
      auto top = Base::skim([this](const individual& x) -> double { return ops.get_fit(x); }, pop, 10);
      if (top.empty()) Failures::index_out_of_bounds();
      const individual& leader = top.front().second;
      if (ops.get_fit(*best) <= ops.get_fit(leader) && !(leader == *best)) {
        best = leader;
        best_simp = ops.simplify(leader);
        stasis = 0;
      }
      double raw_best = ops.get_raw(*best), raw_simp = ops.get_raw(*best_simp);
      if (raw_best != raw_simp) {
        std::string bs = ops.to_string(*best);
        std::string ss = ops.to_string(*best_simp);
        char nums[128];
        std::snprintf(nums, sizeof nums, "%g to %g\n", raw_best, raw_simp);
        std::cout << "simplification of {" << bs << "} to {" << ss << "} changed fitness from " << nums;
      }
      std::fprintf(records, "%d\t%8g\t%8g\t%8g\t%8g\n", gen, avg_raw, raw_best, avg_fit, ops.get_fit(*best));
      std::fflush(records);
      gen_summary<individual> summary{*best, *best_simp, std::vector<skim_entry<individual>>(top.begin(), top.end()),
                                      avg_fit, gen};
      ops.post_gen(summary);
    }
  };

  Ops& ops_;
};

}  // namespace Ga
