#include <gtest/gtest.h>

#include "base.hpp"

// Every test runs on a large stack, as the program does.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int rc = 0;
  Base::with_big_stack([&] { rc = RUN_ALL_TESTS(); });
  return rc;
}
