/*
 * Prepares statistic text for reading (splitting on cached compiled patterns, stripping
 * whitespace) and builds a Tree_set. The distinct subshapes of the trees are counting-sorted by
 * height, so children come before parents. Each shape's child positions and each tree's root
 * position are then found by binary search over the index-ordered shapes. It also provides the
 * module's instances over the two number kinds.
 */
#include "treeAE.hpp"

#include <algorithm>

namespace TreeAE {

namespace {
// The compiled patterns of split_on, one per pattern text.
const Pcre::Regex& regex_of(const std::string& pattern) {
  // Each pattern is compiled on first use and kept for the rest of the run.
  static std::unordered_map<std::string, std::unique_ptr<Pcre::Regex>> cache;
  auto it = cache.find(pattern);
  if (it == cache.end()) it = cache.emplace(pattern, std::make_unique<Pcre::Regex>(pattern)).first;
  return *it->second;
}
}  // namespace

std::vector<std::string> split_on(const std::string& pattern, const std::string& text) {
  if (text.empty()) return {};
  std::vector<std::string> pieces = regex_of(pattern).split(text);
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::string clean_space(const std::string& text) {
  static const Pcre::Regex space("\\s");
  return space.replace_all(text, "");
}

const Pcre::Regex& stat_token_pattern() {
  static const Pcre::Regex re("\\S+\\|\\S+");
  return re;
}

Tree_set::Tree_set(const std::vector<Btree::btree>& trees) : trees_(trees) {
  if (trees.empty()) return;
  // Every distinct subshape once, in increasing index order.
  const std::vector<Btree::btree> by_index = Btree::distinct_subshapes(trees);
  const size_t m = by_index.size();
  int max_height = 0;
  for (Btree::btree b : by_index) max_height = std::max(max_height, Btree::depth(b));
  // Positions: by height, then by index (a stable counting sort).
  level_start_.assign(static_cast<size_t>(max_height) + 2, 0);
  // Counts go to slot depth + 1, so the prefix sums make slot h the first position of height h:
  // depths 0,1,1,2 give [0,1,3,4].
  for (Btree::btree b : by_index) ++level_start_[static_cast<size_t>(Btree::depth(b)) + 1];
  for (size_t h = 1; h < level_start_.size(); ++h) level_start_[h] += level_start_[h - 1];
  // The next free position for each height, advanced as shapes are placed.
  std::vector<uint32_t> next(level_start_.begin(), level_start_.end() - 1);
  std::vector<uint32_t> pos_of(m);  // index rank -> position
  shapes_.resize(m);
  for (size_t k = 0; k < m; ++k) {
    uint32_t p = next[static_cast<size_t>(Btree::depth(by_index[k]))]++;
    pos_of[k] = p;
    shapes_[p] = by_index[k];
  }
  auto position = [&](Btree::btree b) {
    // by_index is sorted, so lower_bound gives the child's index rank.
    size_t k = static_cast<size_t>(std::lower_bound(by_index.begin(), by_index.end(), b) - by_index.begin());
    return pos_of[k];
  };
  left_pos_.assign(m, 0);
  right_pos_.assign(m, 0);
  for (size_t p = 0; p < m; ++p) {
    Btree::btree b = shapes_[p];
    if (Btree::is_leaf(b)) continue;
    left_pos_[p] = position(Btree::left(b));
    right_pos_[p] = position(Btree::right(b));
  }
  root_pos_.reserve(trees.size());
  for (Btree::btree r : trees) root_pos_.push_back(position(r));
}

template struct Stat<Number::Int>;
template struct Stat<Number::Float>;

}  // namespace TreeAE
