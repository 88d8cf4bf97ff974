// Scoring corner cases: leaf counts of the qf matrix file at the top of the
// integer range.
#include <gtest/gtest.h>

#include <string>

#include "failure_text.hpp"
#include "score.hpp"
#include "temp_files.hpp"

namespace {

class ScoreReview : public ::testing::Test {
 protected:
  void SetUp() override { dir_.enter(); }

 private:
  test_support::Temp_dir dir_{"score_review"};
};

// The largest leaf counts are refused with the size mismatch as quickly as
// small ones, without room for a table per leaf count.
TEST_F(ScoreReview, HugeLeafCountFailsWithoutEnumerating) {
  for (const char* name : {"qf2147483647.txt", "qf1000000000.txt"}) {
    SCOPED_TRACE(name);
    test_support::spit(name, "1 0\n0 1\n");
    EXPECT_EQ(test_support::fatal_text([&] { Score::trees_and_mat_from_file(name); }, "(no failure)"),
              "Assert_failure(\"common/mat\", 226, 4)");
  }
  EXPECT_TRUE(Score::shape_count_above(2147483647, Score::max_enumerated_shapes));
}

}  // namespace
