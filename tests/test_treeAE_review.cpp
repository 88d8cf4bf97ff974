// Tree functions read from population files.
#include <gtest/gtest.h>

#include <sstream>

#include "btree.hpp"
#include "treeAE.hpp"

namespace {

using S = TreeAE::Stat<Number::Float>;

// Each statistic of the file is compiled once, when the file is read: its
// tree function is the compiled one, which scorers can also run over a
// whole tree set.
TEST(TreeAEReview, FunctionsOfAFileAreCompiledOnce) {
  std::istringstream ch("1|x[1]+y[1]\n0|>(x[1],y[1])+1\n");
  auto fl = S::fun_list_of_channel(ch);
  ASSERT_EQ(fl.size(), 2u);
  for (const auto& [token, f] : fl) EXPECT_NE(f.target<TreeAE::Compiled_fun<Number::Float>>(), nullptr) << token;
  EXPECT_EQ(fl[0].second(Btree::comb(7)), 7.0);
  EXPECT_EQ(fl[1].second(Btree::comb(7)), 6.0);
}

}  // namespace
