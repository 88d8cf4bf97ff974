// The driver: reads the control files, picks the scoring mode, evolves the
// population through the main and the weeding phase, and writes the results.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "alga.hpp"
#include "base.hpp"
#include "common_base.hpp"
#include "failure.hpp"
#include "ga.hpp"
#include "mat.hpp"
#include "number.hpp"
#include "resolution.hpp"
#include "score.hpp"
#include "treeAE.hpp"

// The program is one single-threaded process: the linear algebra library
// runs on the calling thread too, so that eigenvalues come out the same on
// every machine.
extern "C" void openblas_set_num_threads(int);

namespace Main {

using N = Number::Float;
using Ops = Alga::Alga<N>;          // the individual operations
using Stat = TreeAE::Stat<N>;       // statistics for the population file and the texts
using Engine = Ga::Pop<Ops>;
using individual = Ops::individual;
using skim_entry = std::pair<int, individual>;

// The two result files, open for the whole run; closed (and so flushed) on
// every way out.
struct Result_files {
  std::FILE* all = nullptr;
  std::FILE* best = nullptr;
  static std::FILE* create(const char* name) {
    std::FILE* f = std::fopen(name, "w");
    if (!f) Failures::sys_error(name, errno);
    return f;
  }
  void close() {
    if (all) std::fclose(std::exchange(all, nullptr));
    if (best) std::fclose(std::exchange(best, nullptr));
  }
  ~Result_files() { close(); }
};

struct Driver {
  Ops ops;
  Engine engine{ops};
  Common_base::ctl_vars ctl;
  Result_files out;

  std::vector<skim_entry> fit_skim(const std::vector<individual>& population) {
    return Base::skim([](const individual& i) { return Ops::get_fit(i); }, population, ctl.get_int("n_report"));
  }

  std::vector<individual> init_pop() {
    std::vector<individual> pop;
    if (ctl.existence_fun("max_init_depth")) {
      // The array grows as the individuals come: its size is not reserved
      // before the first individual's keys have been read.
      const int pop_size = ctl.get_int("pop_size");
      for (int i = 0; i < pop_size; ++i) {
        const int depth = ctl.get_int("n_targets");
        const int n = ctl.get_int("n_targets");
        pop.push_back(ops.of_data(Ops::make_stat(n, depth)));
      }
      return pop;
    }
    if (ctl.existence_fun("init_pop_file")) {
      const int pop_size = ctl.get_int("pop_size");
      for (auto& [token, st] : Stat::stat_list_of_file(ctl.get_string("init_pop_file")))
        pop.push_back(ops.of_data(std::move(st)));
      return Base::spread_arr(pop, pop_size);
    }
    throw Failure("Please specify either max_init_depth or init_pop_file\n");
  }

  // (main phase's best list, weeding phase's best list)
  std::pair<std::vector<skim_entry>, std::vector<skim_entry>> run() {
    std::vector<individual> initial = init_pop();
    const double p_mut = ctl.get_float("p_mut");
    const double p_cross = ctl.get_float("p_cross");
    const double weed_scale = ctl.get_float("weed_scale");
    const int max_weed = ctl.get_int("max_weed");
    const int max_stasis = ctl.get_int("max_stasis");
    const int max_gen = ctl.get_int("max_gen");
    const int pop_size = ctl.get_int("pop_size");
    auto [main_pop, weed_pop] =
        engine.run(pop_size, max_gen, max_stasis, max_weed, weed_scale, p_cross, p_mut, initial);
    auto weed_list = fit_skim(weed_pop);
    auto main_list = fit_skim(main_pop);
    return {std::move(main_list), std::move(weed_list)};
  }

  void write_results(const std::vector<skim_entry>& main_list, const std::vector<skim_entry>& weed_list) {
    for (const auto& [count, ind] : weed_list) {
      std::string text = Stat::to_string(Ops::get_data(ind));
      std::fprintf(out.all, "%6.4g : %3d : %s\n", Ops::get_fit(ind), count, text.c_str());
    }
    std::fputs("\n", out.all);
    if (main_list.empty() || weed_list.empty()) Failures::index_out_of_bounds();
    const individual& m = main_list.front().second;
    const individual& w = weed_list.front().second;
    std::string mt = Stat::to_string(Ops::get_data(m));
    std::string wt = Stat::to_string(Ops::get_data(w));
    std::fprintf(out.best, "%g\t%s\n%g\t%s\n", Ops::get_raw(m), mt.c_str(), Ops::get_raw(w), wt.c_str());
    std::fflush(out.all);
    std::fflush(out.best);
    std::fflush(stdout);
  }

  // The values of a statistic on every tree, centred and scaled to norm 1.
  static std::vector<double> eval_on_all_trees(const std::vector<Btree::btree>& trees, const Ops::stat& st) {
    auto f = Ops::S::eval(st);
    std::vector<double> v;
    v.reserve(trees.size());
    for (Btree::btree t : trees) v.push_back(f(t));
    return Resolution::normalize(Resolution::center(v));
  }

  void qf_post(const std::vector<skim_entry>& weed_list) {
    auto trees = Score::trees_and_mat_from_file(ctl.get_string("qf_matrix")).first;
    Resolution::matC p = ctl.existence_fun("qf_proj")
                             ? Mat::MatC::of_file(ctl.get_string("qf_proj"))
                             : Resolution::proj_matC(std::vector<double>(trees.size(), 1.0));
    if (weed_list.empty()) Failures::index_out_of_bounds();
    auto v = eval_on_all_trees(trees, Ops::get_data(weed_list.front().second));
    Mat::MatC::to_file(Resolution::add_to_proj_mat(p, v), "proj_mat.txt");
  }

  // The mode's scorer, by the first row whose keys are all present; none
  // when no mode key is present.
  std::optional<Score::scorer> choose_scorer(bool& qf_mode) {
    auto has = [this](const char* k) { return ctl.existence_fun(k); };
    qf_mode = false;
    // Keys are read in the order they are named.
    if (has("align_tree1") && has("align_tree2")) {
      const std::string name1 = ctl.get_string("align_tree1");
      const std::string name2 = ctl.get_string("align_tree2");
      return Score::nl_sign_no_ties(0.25, name1, name2);
    }
    if (has("unalign_tree1") && has("unalign_tree2")) {
      const std::string name1 = ctl.get_string("unalign_tree1");
      const std::string name2 = ctl.get_string("unalign_tree2");
      return Score::power(0.95, name1, name2);
    }
    if (has("chunk_file")) return Score::chunk_power(0.99, ctl.get_string("chunk_file"));
    if (has("sl_pre")) {
      const std::string pre = ctl.get_string("sl_pre");
      return Score::sl_nl_sign_no_ties(0.2, pre + ".s", pre + ".l");
    }
    if (has("qf_matrix")) {
      qf_mode = true;
      const std::string matrix = ctl.get_string("qf_matrix");
      const std::string proj = has("qf_proj") ? ctl.get_string("qf_proj") : std::string();
      return Score::qf(matrix, proj);
    }
    return std::nullopt;
  }

  void entry() {
    ctl = Common_base::ctl_to_vars(Base::find_all_ctls({"../../..", "../..", "..", "."}));
    Base::seed(ctl.get_int("seed"));
    out.all = Result_files::create("stats_all.txt");
    out.best = Result_files::create("stats_best.txt");
    bool qf_mode = false;
    if (auto scorer = choose_scorer(qf_mode)) {
      // The statistic's tree function, compiled once, handed to the scorer.
      ops.raw_fit_fun = [sc = std::move(*scorer)](const Ops::stat& st) { return sc(Score::evaluator(st)); };
      auto [main_list, weed_list] = run();
      if (qf_mode)
        qf_post(weed_list);
      else
        write_results(main_list, weed_list);
    }
    out.close();
  }
};

}  // namespace Main

int main() {
  openblas_set_num_threads(1);
  int status = 0;
  Base::with_big_stack([&] {
    auto driver = std::make_unique<Main::Driver>();
    std::string fatal;
    try {
      driver->entry();
    } catch (const Exn& e) {
      fatal = e.to_string();
    } catch (const std::bad_alloc&) {
      fatal = "Out_of_memory";
    } catch (const std::exception& e) {
      fatal = std::string("Failure(") + Failures::quote(e.what()) + ")";
    }
    driver->out.close();
    std::cout.flush();
    std::fflush(stdout);
    if (!fatal.empty()) {
      std::fprintf(stderr, "Fatal error: exception %s\n", fatal.c_str());
      status = 2;
    }
  });
  return status;
}
