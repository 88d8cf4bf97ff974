#include "btree.hpp"

namespace Btree {

namespace detail {
std::vector<btree> lefts{0}, rights{0};
}

namespace {
// Open addressing over (left, right) pairs; slots hold shape indices, 0 empty.
std::vector<btree> slots(1u << 16, 0);
size_t used = 0;

inline uint64_t hash_pair(btree l, btree r) {
  uint64_t k = (static_cast<uint64_t>(l) << 32) | r;
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

void grow() {
  std::vector<btree> bigger(slots.size() * 2, 0);
  const size_t mask = bigger.size() - 1;
  for (btree t : slots) {
    if (t == 0) continue;
    size_t i = hash_pair(detail::lefts[t], detail::rights[t]) & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = t;
  }
  slots.swap(bigger);
}
}  // namespace

btree join(btree l, btree r) {
  size_t mask = slots.size() - 1;
  size_t i = hash_pair(l, r) & mask;
  while (btree t = slots[i]) {
    if (detail::lefts[t] == l && detail::rights[t] == r) return t;
    i = (i + 1) & mask;
  }
  if (detail::lefts.size() >= UINT32_MAX) throw Failure("Btree: too many distinct shapes");
  btree t = static_cast<btree>(detail::lefts.size());
  detail::lefts.push_back(l);
  detail::rights.push_back(r);
  slots[i] = t;
  if (++used * 2 > slots.size()) grow();
  return t;
}

}  // namespace Btree
