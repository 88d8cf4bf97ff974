// The population engine: evolves an array of individuals generation by
// generation, first in the main phase and then in the weeding phase, where
// the fitness carries a penalty per expression node. It knows nothing of
// statistics, trees or scoring; it works through the nine individual
// operations that it is built over.
#pragma once
#include <concepts>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  void init(int seed);

  // Runs the main phase and then the weeding phase; returns the population
  // at the end of each. Writes "records/<time stamp>.out".
  std::pair<population, population> run(int pop_size, int max_gen, int max_stasis, int max_weed,
                                        double weed_scale, double p_cross, double p_mut,
                                        const population& initial);

 private:
  Ops& ops_;
};

}  // namespace Ga
