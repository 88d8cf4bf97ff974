#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alga.hpp"
#include "ga.hpp"
#include "stat_helpers.hpp"
#include "temp_files.hpp"

namespace {

using A = Alga::Alga<Number::Float>;

A::stat mk(std::vector<double> s, const std::vector<std::string>& ae) {
  return test_support::stat_of_texts(std::move(s), ae);
}

// A fresh working directory with "records", left again at the end; the
// hooks go back to their initial functions.
struct Engine_env {
  test_support::Temp_dir dir{"alga_review"};
  Engine_env() {
    std::filesystem::create_directory(dir.root / "records");
    dir.enter();
  }
  ~Engine_env() {
    A::raw_fit_fun = [](const A::stat&) { return 1.0; };
    A::fit_of_raw = [](double raw, int) { return raw; };
  }
  std::vector<std::string> record_lines() const {
    std::vector<std::string> r;
    for (const auto& f : test_support::entries_of(dir.root / "records")) {
      std::ifstream in(f);
      for (std::string l; std::getline(in, l);) r.push_back(l);
    }
    return r;
  }
};

// The engine writes the weeding fitness into the operations' own hook: the
// rescored population and every individual made afterwards carry the
// penalty, while the main phase's individuals keep the fitness they were
// made with. max_stasis 0 gives no main generation, and the weeding phase
// still runs all its generations, since it neither counts nor tests stasis.
TEST(AlgaEngine, WeedingHookReachesTheIndividualOperations) {
  Engine_env env;
  A::raw_fit_fun = [](const A::stat&) { return 10.0; };
  const std::vector<A::individual> init = {A::of_data(mk({1}, {"_+x[1]"})),
                                           A::of_data(mk({1, 2}, {"_+x[1]*_+y[2]", "3"})),
                                           A::of_data(mk({0}, {"2"}))};
  Base::seed(4);
  A ops;
  Ga::Pop<A> engine(ops);
  auto [main_pop, weed_pop] = engine.run(3, 5, 0, 2, 1.5, 0.0, 0.0, init);

  ASSERT_EQ(main_pop.size(), init.size());
  for (size_t i = 0; i < init.size(); ++i) {
    EXPECT_TRUE(main_pop[i] == init[i]) << i;
    EXPECT_EQ(main_pop[i].fit, 10.0) << i;
  }
  ASSERT_EQ(weed_pop.size(), 3u);
  for (const A::individual& ind : weed_pop) EXPECT_EQ(ind.fit, std::max(0.0, 10.0 - 1.5 * ind.size));
  EXPECT_EQ(A::of_data(mk({1}, {"_+x[1]*y[1]"})).fit, 10.0 - 1.5 * 4);
  EXPECT_EQ(A::fit_of_raw(1.0, 1), 0.0);

  auto lines = env.record_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "0\t      10\t      10\t      10\t      10");
  EXPECT_EQ(lines[2].substr(0, 2), "1\t");
  EXPECT_EQ(lines[3].substr(0, 2), "2\t");
}

}  // namespace
