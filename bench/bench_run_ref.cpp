// The fixed reference workload of scripts/bench.sh: a hand-written
// evaluation of one statistic (the sum of leaf depths, "0;1|x[1]+y[1]+x[2]+y[2];x[2]+y[2]")
// over every tree of the given Newick files, repeated a fixed number of
// passes. It uses none of shapegp's code, so its time follows the machine
// only, and whole-run times divided by it stay comparable from one machine
// to another.
//
//   bench_run_ref [--passes N] FILE...
//
// Prints one line: seconds=<time of the evaluation passes> trees=<count>
// nodes=<count> passes=<N> checksum=<sum of the values of the last pass>.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Tree shapes as one flat array of nodes, children before their parents;
// every tree is a contiguous range whose last node is its root.
struct Forest {
  std::vector<int32_t> left, right;  // -1 at a leaf
  std::vector<size_t> tree_start;    // range of tree i: [tree_start[i], tree_start[i + 1])
};

bool structural(char c) { return c == '(' || c == ')' || c == ',' || c == ';'; }

// Reads the shapes of the Newick trees of text (labels, lengths and line ends
// skipped; strictly bifurcating trees expected). Returns false on a tree it
// cannot read.
bool read_shapes(const std::string& text, Forest& f) {
  constexpr int32_t open = -2;
  std::vector<int32_t> stack;
  size_t i = 0;
  const size_t n = text.size();
  size_t start = f.left.size();
  bool expect_leaf = true;  // after '(' or ',' or at the start of a tree
  auto skip_label = [&] {
    while (i < n && !structural(text[i])) ++i;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '(') {
      stack.push_back(open);
      expect_leaf = true;
      ++i;
    } else if (c == ',') {
      expect_leaf = true;
      ++i;
    } else if (c == ')') {
      if (stack.size() < 3) return false;
      const int32_t r = stack.back();
      stack.pop_back();
      const int32_t l = stack.back();
      stack.pop_back();
      if (l < 0 || r < 0 || stack.back() != open) return false;
      stack.back() = static_cast<int32_t>(f.left.size());
      f.left.push_back(l);
      f.right.push_back(r);
      ++i;
      skip_label();
      expect_leaf = false;
    } else if (c == ';') {
      if (stack.size() != 1 || stack.back() < 0) return false;
      stack.clear();
      f.tree_start.push_back(start);
      start = f.left.size();
      expect_leaf = true;
      ++i;
    } else {
      if (!expect_leaf) return false;
      stack.push_back(static_cast<int32_t>(f.left.size()));
      f.left.push_back(-1);
      f.right.push_back(-1);
      skip_label();
      expect_leaf = false;
    }
  }
  return stack.empty();
}

}  // namespace

int main(int argc, char** argv) {
  int passes = 1000;
  std::vector<const char*> files;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--passes") == 0 && k + 1 < argc)
      passes = std::atoi(argv[++k]);
    else
      files.push_back(argv[k]);
  }
  if (files.empty() || passes < 1) {
    std::fprintf(stderr, "usage: %s [--passes N] FILE...\n", argv[0]);
    return 2;
  }
  Forest f;
  for (const char* name : files) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], name);
      return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!read_shapes(text, f)) {
      std::fprintf(stderr, "%s: %s: not a file of bifurcating Newick trees\n", argv[0], name);
      return 1;
    }
  }
  f.tree_start.push_back(f.left.size());
  const size_t n_trees = f.tree_start.size() - 1;
  const size_t n_nodes = f.left.size();

  // Component 1: the sum of leaf depths; component 2: the number of leaves.
  std::vector<double> c1(n_nodes), c2(n_nodes);
  double checksum = 0.0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int p = 0; p < passes; ++p) {
    checksum = 0.0;
    for (size_t t = 0; t < n_trees; ++t) {
      const size_t end = f.tree_start[t + 1];
      for (size_t v = f.tree_start[t]; v < end; ++v) {
        const int32_t l = f.left[v];
        if (l < 0) {
          c1[v] = 0.0;
          c2[v] = 1.0;
        } else {
          const int32_t r = f.right[v];
          c1[v] = c1[l] + c1[r] + c2[l] + c2[r];
          c2[v] = c2[l] + c2[r];
        }
      }
      checksum += c1[end - 1];
    }
    // Each pass is done in full, not merged with the next.
    asm volatile("" : : "g"(c1.data()), "g"(c2.data()) : "memory");
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("seconds=%.4f trees=%zu nodes=%zu passes=%d checksum=%.17g\n", secs, n_trees, n_nodes, passes,
              checksum);
  return 0;
}
