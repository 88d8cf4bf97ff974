// Shapes built for tests.
#pragma once
#include "btree.hpp"

namespace test_support {

// The right-deep caterpillar of n leaves: every left subtree is a leaf (the
// mirror image of Btree::comb). Built bottom-up, so any depth is fine.
inline Btree::btree right_comb(int n) {
  Btree::btree t = Btree::Leaf;
  for (int i = 1; i < n; ++i) t = Btree::join(Btree::Leaf, t);
  return t;
}

}  // namespace test_support
