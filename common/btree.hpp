// Tree shapes: rooted, ordered, strictly bifurcating, unlabelled.
//
// Every shape is interned in one process-wide, append-only table of inner
// nodes, so a shape is an index: equal shapes are equal indices, the leaf is
// index 0, and both children of a node always have smaller indices than the
// node. Shapes are never freed (the table only grows), so they are shared
// freely and compared in constant time, and nothing walks a shape to destroy
// it. Code over shapes is iterative: a caterpillar from a data file nests as
// deep as it has leaves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "failure.hpp"

namespace Btree {

using btree = uint32_t;
inline constexpr btree Leaf = 0;

// Node(l, r).
btree join(btree l, btree r);
inline bool is_leaf(btree t) { return t == Leaf; }

namespace detail {
extern std::vector<btree> lefts, rights;  // index 0 (the leaf) unused
}
inline btree left(btree t) { return detail::lefts[t]; }
inline btree right(btree t) { return detail::rights[t]; }
// The number of distinct shapes interned so far, the leaf included; every
// shape is below it.
inline size_t table_size() { return detail::lefts.size(); }

}  // namespace Btree
