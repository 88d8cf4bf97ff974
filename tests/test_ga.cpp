#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base.hpp"
#include "capture_cout.hpp"
#include "ga.hpp"
#include "scripted_random.hpp"
#include "temp_files.hpp"

namespace {

// ---- A scripted generator: replays given draws, checking their kind ----
using test_support::Replay;
using test_support::Source_guard;

// ---- Fake individuals: a name and the scores, compared by value ----
struct Ind {
  std::string name;
  double fit = 0.0;
  double raw = 0.0;
  int size = 0;
  bool operator==(const Ind&) const = default;
};

Ind ind(std::string name, double fit) { return Ind{std::move(name), fit, fit, 1}; }

// Fake operations. Every call is logged; cross draws one integer and mutate
// one boolean, so that their draws show where they happen.
struct Fake_ops {
  using individual = Ind;
  std::vector<std::string> log;
  std::vector<Ga::gen_summary<Ind>> summaries;
  int children = 0;
  bool draw_in_ops = false;
  // How simplify changes an individual: by default it returns the same value.
  std::function<Ind(const Ind&)> simp = [](const Ind& a) { return a; };
  Ga::fit_of_raw_fun fit_of_raw = [](double raw, int) { return raw; };

  std::pair<Ind, Ind> cross(const Ind& a, const Ind& b) {
    log.push_back("cross " + a.name + " " + b.name);
    if (draw_in_ops) Base::random_int(5);
    Ind c1 = ind("c" + std::to_string(children++), 0.5);
    Ind c2 = ind("c" + std::to_string(children++), 0.5);
    return {c1, c2};
  }
  Ind mutate(const Ind& a) {
    log.push_back("mutate " + a.name);
    if (draw_in_ops) Base::random_bool();
    return ind("m" + a.name, 0.25);
  }
  Ind simplify(const Ind& a) {
    log.push_back("simplify " + a.name);
    return simp(a);
  }
  Ind recalc_fit(const Ind& a) {
    log.push_back("recalc " + a.name);
    Ind r = a;
    r.fit = fit_of_raw(a.raw, a.size);
    return r;
  }
  double get_fit(const Ind& a) { return a.fit; }
  double get_raw(const Ind& a) { return a.raw; }
  std::string to_string(const Ind& a) { return "<" + a.name + ">"; }
  void post_gen(const Ga::gen_summary<Ind>& s) { summaries.push_back(s); }

  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

// Runs a test body in a fresh working directory holding "records", then
// goes back. The records file written there can be read with records().
struct Work_dir {
  test_support::Temp_dir dir{"ga_test"};
  explicit Work_dir(bool with_records = true) {
    if (with_records) std::filesystem::create_directory(dir.root / "records");
    dir.enter();
  }
  std::string records() const {
    auto files = test_support::entries_of(dir.root / "records");
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return "";
    return test_support::slurp(files[0]);
  }
};

using test_support::Capture_cout;

const std::string header = "gen\tavg_raw_fit\tichi_raw_fit\tavg_fit\tmax_fit\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> r;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) r.push_back(l);
  return r;
}

std::vector<std::string> names(const std::vector<Ind>& v) {
  std::vector<std::string> r;
  for (const auto& x : v) r.push_back(x.name);
  return r;
}

// A uniform draw that picks index j of a sampler over these weights.
double pick(std::vector<double> w, size_t j) {
  Base::make_cdf(w);
  double lo = j == 0 ? 0.0 : w[j - 1];
  return (lo + w[j]) / 2.0;
}

TEST(GaZeroCutoff, NegativeBecomesZero) {
  EXPECT_EQ(Ga::zero_cutoff(-0.5), 0.0);
  EXPECT_EQ(Ga::zero_cutoff(2.5), 2.5);
  EXPECT_EQ(Ga::zero_cutoff(0.0), 0.0);
  EXPECT_TRUE(std::isnan(Ga::zero_cutoff(NAN)));
}

// One generation of 10 slots with 4 crossover pairs and one mutant: the draw
// order, the argument order of cross, and the slot layout with the elites
// overwriting the mutant.
TEST(GaStep, DrawOrderAndSlotLayout) {
  Work_dir wd;
  Fake_ops ops;
  ops.draw_in_ops = true;
  std::vector<Ind> init;
  std::vector<double> w;
  for (int i = 0; i < 10; ++i) {
    init.push_back(ind("p" + std::to_string(i), 1.0 + i));
    w.push_back(1.0 + i);
  }
  Replay script;
  // pre-fill; pairs (a, b) with cross's int; mutant with mutate's bool
  std::vector<size_t> picks = {9, 1, 2, 3, 4, 5, 6, 7, 8, 0};
  script.draws.push_back({'f', pick(w, picks[0])});
  for (int p = 0; p < 4; ++p) {
    script.draws.push_back({'f', pick(w, picks[1 + 2 * p])});
    script.draws.push_back({'f', pick(w, picks[2 + 2 * p])});
    script.draws.push_back({'i', 3});
  }
  script.draws.push_back({'f', pick(w, picks[9])});
  script.draws.push_back({'b', 1});
  Source_guard g(&script);

  Ga::Pop<Fake_ops> engine(ops);
  auto [main_pop, weed_pop] = engine.run(10, 1, 5, 0, 0.0, 0.4, 0.1, init);
  EXPECT_TRUE(script.draws.empty());
  EXPECT_EQ(script.log, (std::vector<std::string>{"draw", "draw", "draw", "int 3", "draw", "draw", "int 3", "draw",
                                                 "draw", "int 3", "draw", "draw", "int 3", "draw", "bool 1"}));
  // The first draw of a pair is the second argument of cross.
  std::vector<std::string> calls;
  for (const auto& l : ops.log)
    if (l.rfind("cross", 0) == 0 || l.rfind("mutate", 0) == 0) calls.push_back(l);
  EXPECT_EQ(calls, (std::vector<std::string>{"cross p2 p1", "cross p4 p3", "cross p6 p5", "cross p8 p7",
                                             "mutate p0"}));
  // The fittest initial individual, p9, is best; the mutant is overwritten.
  EXPECT_EQ(names(main_pop),
            (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "p9", "p9"}));
  EXPECT_EQ(names(weed_pop), names(main_pop));
}

// Without crossover or mutation every slot but the elites is a plain copy of
// a drawn parent, the same value, never rebuilt; with every fitness 0.0
// each draw gives the first individual.
TEST(GaStep, CopiesOnlyAndZeroFitness) {
  Work_dir wd;
  Fake_ops ops;
  std::vector<Ind> init = {ind("a", 0.0), ind("b", 0.0), ind("c", 0.0), ind("d", 0.0), ind("e", 0.0)};
  Replay script;
  for (int k = 0; k < 4; ++k) script.draws.push_back({'f', 0.7});  // pre-fill and three copies
  Source_guard g(&script);
  Ga::Pop<Fake_ops> engine(ops);
  auto [main_pop, weed_pop] = engine.run(5, 1, 5, 0, 0.0, 0.0, 0.0, init);
  EXPECT_TRUE(script.draws.empty());
  // The initial best is the last of the equally fit: "e".
  EXPECT_EQ(names(main_pop), (std::vector<std::string>{"a", "a", "a", "e", "e"}));
  EXPECT_EQ(ops.count("cross"), 0);
  EXPECT_EQ(ops.count("mutate"), 0);
  EXPECT_EQ(ops.count("recalc"), 5);
}

// The numbers of pairs and mutants are truncated products in floating point.
TEST(GaStep, PairAndMutantCounts) {
  struct Case {
    int pop_size;
    double p_cross, p_mut;
    int crosses, mutants;
  };
  for (const Case& c : {Case{100, 0.0, 0.29, 0, 28}, Case{10, 0.25, 0.35, 2, 3}, Case{7, 0.3, 0.0, 2, 0}}) {
    Work_dir wd;
    Fake_ops ops;
    std::vector<Ind> init = {ind("a", 1.0), ind("b", 2.0)};
    Base::seed(7);
    Ga::Pop<Fake_ops> engine(ops);
    engine.run(c.pop_size, 1, 5, 0, 0.0, c.p_cross, c.p_mut, init);
    EXPECT_EQ(ops.count("cross"), c.crosses) << c.pop_size << " " << c.p_cross;
    EXPECT_EQ(ops.count("mutate"), c.mutants) << c.pop_size << " " << c.p_mut;
  }
}

// A generation that would store outside the new population stops the run;
// the records file keeps the lines written before.
TEST(GaStep, IndexOutOfBounds) {
  struct Case {
    int pop_size;
    double p_cross, p_mut;
  };
  for (const Case& c : {Case{100, 0.5, 0.1}, Case{1, 0.0, 0.0}, Case{0, 0.0, 0.0}, Case{4, 0.5, 0.5}}) {
    Work_dir wd;
    Fake_ops ops;
    std::vector<Ind> init = {ind("a", 1.0), ind("b", 2.0)};
    Base::seed(3);
    Ga::Pop<Fake_ops> engine(ops);
    try {
      engine.run(c.pop_size, 3, 5, 2, 0.0, c.p_cross, c.p_mut, init);
      ADD_FAILURE() << "no failure for pop_size " << c.pop_size;
    } catch (const Invalid_argument& e) {
      EXPECT_EQ(e.msg, "index out of bounds");
    }
    EXPECT_EQ(wd.records(), header + "0\t     1.5\t       2\t     1.5\t       2\n");
    EXPECT_EQ(ops.summaries.size(), 1u);
  }
}

TEST(GaRun, EmptyInitialPopulation) {
  Work_dir wd;
  Fake_ops ops;
  Ga::Pop<Fake_ops> engine(ops);
  try {
    engine.run(4, 1, 1, 1, 0.0, 0.0, 0.0, {});
    ADD_FAILURE() << "no failure";
  } catch (const Invalid_argument& e) {
    EXPECT_EQ(e.msg, "index out of bounds");
  }
  EXPECT_EQ(wd.records(), header);
  EXPECT_TRUE(ops.log.empty());
}

TEST(GaRun, MissingRecordsDirectory) {
  Work_dir wd(false);
  Fake_ops ops;
  Ga::Pop<Fake_ops> engine(ops);
  try {
    engine.run(4, 1, 1, 1, 0.0, 0.0, 0.0, {ind("a", 1.0)});
    ADD_FAILURE() << "no failure";
  } catch (const Sys_error& e) {
    EXPECT_TRUE(std::regex_match(e.msg, std::regex("records/[0-9]{8,}\\.out: No such file or directory"))) << e.msg;
  }
  EXPECT_TRUE(ops.log.empty());
}

// No main-phase generation: the records file holds line 0 and then the
// weeding lines; the weeding fitness stays in the hook.
TEST(GaRun, NoMainGenerationAndWeedingHook) {
  Work_dir wd;
  Fake_ops ops;
  std::vector<Ind> init = {Ind{"a", 3.0, 3.0, 2}, Ind{"b", 1.0, 1.0, 4}, Ind{"c", 2.0, 2.0, 1}};
  Base::seed(11);
  Ga::Pop<Fake_ops> engine(ops);
  auto [main_pop, weed_pop] = engine.run(3, 0, 5, 2, 0.5, 0.0, 0.0, init);
  EXPECT_EQ(main_pop, init);
  // a: 3 - 2*0.5 = 2; b: 1 - 4*0.5 = -1 -> 0; c: 2 - 0.5 = 1.5
  EXPECT_EQ(ops.fit_of_raw(3.0, 2), 2.0);
  EXPECT_EQ(ops.fit_of_raw(1.0, 4), 0.0);
  EXPECT_TRUE(std::isnan(ops.fit_of_raw(NAN, 1)));
  auto lines = lines_of(wd.records());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0] + "\n", header);
  EXPECT_EQ(lines[1], "0\t       2\t       3\t       2\t       3");
  EXPECT_EQ(lines[2].substr(0, 2), "1\t");
  EXPECT_EQ(lines[3].substr(0, 2), "2\t");
  // The main phase's best was "a"; the weeding phase starts from the
  // rescored first individual, whatever its fitness.
  ASSERT_EQ(ops.summaries.size(), 3u);
  EXPECT_EQ(ops.summaries[0].best.name, "a");
  EXPECT_EQ(ops.summaries[1].gen, 1);
  EXPECT_EQ(ops.summaries[1].best, (Ind{"a", 2.0, 3.0, 2}));
  EXPECT_EQ(names(weed_pop).back(), "a");
}

// max_weed 0: the weeding result is the final main population scored once
// more, in order, and no weeding line is written.
TEST(GaRun, NoWeedingGeneration) {
  Work_dir wd;
  Fake_ops ops;
  std::vector<Ind> init = {Ind{"a", 3.0, 3.0, 2}, Ind{"b", 1.0, 1.0, 4}, Ind{"c", 2.0, 2.0, 1}};
  Base::seed(5);
  Ga::Pop<Fake_ops> engine(ops);
  auto [main_pop, weed_pop] = engine.run(3, 2, 5, 0, 1.0, 0.0, 0.0, init);
  ASSERT_EQ(weed_pop.size(), main_pop.size());
  for (size_t i = 0; i < main_pop.size(); ++i) {
    Ind expect = main_pop[i];
    expect.fit = std::max(0.0, expect.raw - expect.size);
    EXPECT_EQ(weed_pop[i], expect);
  }
  EXPECT_EQ(ops.count("recalc"), 3);
  auto lines = lines_of(wd.records());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3].substr(0, 2), "2\t");
}

// The replacement test, generation by generation: an initial population
// whose fittest comes last among equals; a simplified form that ties with
// best and differs replaces it and restarts the stasis count; individuals
// that only tie with best leave it in place.
TEST(GaRun, ReplacementRulesAndStasis) {
  Work_dir wd;
  Fake_ops ops;
  // Simplifying appends "'" once; the simplified form scores the same.
  ops.simp = [](const Ind& a) {
    Ind r = a;
    if (a.name.back() != '\'') r.name += "'";
    return r;
  };
  std::vector<Ind> init = {ind("a", 1.0), ind("b", 5.0), ind("c", 2.0), ind("d", 5.0)};
  Base::seed(1);
  Ga::Pop<Fake_ops> engine(ops);
  Capture_cout cap;
  auto [main_pop, weed_pop] = engine.run(4, 20, 3, 0, 0.0, 0.0, 0.0, init);
  EXPECT_EQ(cap.text(), "");
  // gen 0: d (the last with fitness 5) replaces a; gen 1: d' ties with d
  // from the last slot and replaces it; then three generations without a
  // change end the main phase.
  std::vector<std::string> bests;
  for (const auto& s : ops.summaries) bests.push_back(std::to_string(s.gen) + s.best.name + "/" + s.best_simp.name);
  EXPECT_EQ(bests, (std::vector<std::string>{"0d/d'", "1d'/d'", "2d'/d'", "3d'/d'", "4d'/d'"}));
  EXPECT_EQ(names(main_pop).back(), "d'");
  // The summary carries the best list and the average fitness.
  const auto& s0 = ops.summaries[0];
  ASSERT_EQ(s0.top.size(), 4u);
  EXPECT_EQ(s0.top[0].second.name, "d");
  EXPECT_EQ(s0.top[1].second.name, "b");
  EXPECT_EQ(s0.avg_fit, 13.0 / 4);
}

// Equal fitness, different individual, but in front of the elites: copies
// of "a", which ties with the best "b", never replace it.
TEST(GaRun, TieInEarlierSlotKeepsBest) {
  Work_dir wd;
  Fake_ops ops;
  std::vector<Ind> init = {ind("a", 4.0), ind("b", 4.0), ind("c", 0.0)};
  Replay script;
  // gen 1: pre-fill + 2 copies; gen 2 likewise. Weights (4, 4, 0) after
  // gen 0, then the copies and elites.
  for (int k = 0; k < 6; ++k) script.draws.push_back({'f', 0.25});
  Source_guard g(&script);
  Ga::Pop<Fake_ops> engine(ops);
  auto [main_pop, weed_pop] = engine.run(4, 2, 5, 0, 0.0, 0.0, 0.0, init);
  EXPECT_TRUE(script.draws.empty());
  // gen 0: b (later among equals) replaces a; after that the population is
  // a, a, b, b.
  ASSERT_EQ(ops.summaries.size(), 3u);
  for (const auto& s : ops.summaries) EXPECT_EQ(s.best.name, "b");
  EXPECT_EQ(ops.count("simplify"), 3);  // start of each phase and the one replacement
}

// While the simplified form scores differently and does not replace best,
// the notice is printed at every end of generation; the records lines show
// best's raw fitness and fitness.
TEST(GaRun, SimplificationNoticeAndRecords) {
  Work_dir wd;
  Fake_ops ops;
  ops.simp = [](const Ind& a) {
    Ind r = a;
    if (a.name.back() != 's') {
      r.name += "s";
      r.raw = a.raw / 2;
      r.fit = a.fit / 2;
    }
    return r;
  };
  std::vector<Ind> init = {ind("x", 3.0), ind("y", 1.5)};
  Base::seed(2);
  Ga::Pop<Fake_ops> engine(ops);
  Capture_cout cap;
  engine.run(2, 2, 9, 0, 0.0, 0.0, 0.0, init);
  std::string notice = "simplification of {<x>} to {<xs>} changed fitness from 3 to 1.5\n";
  EXPECT_EQ(cap.text(), notice + notice + notice);
  EXPECT_EQ(wd.records(), header +
                              "0\t    2.25\t       3\t    2.25\t       3\n"
                              "1\t    2.25\t       3\t    2.25\t       3\n"
                              "2\t    2.25\t       3\t    2.25\t       3\n");
}

}  // namespace
