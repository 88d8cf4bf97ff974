// Algebraic expressions over a number kind: the algebraic half of one
// component of a statistic. Immutable trees with shared subtrees.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "failure.hpp"
#include "number.hpp"

namespace Algexp {

// The 15 constructors, in this order.
enum class Tag : uint8_t { Sum, Diff, Prod, Quot, Pow, Max, Indic, Abs, Neg, Inv, Exp, Log, Const, Var, Symm };
enum class symm_kind : uint8_t { SymmSum, SymmProd, SymmMax, SymmIndic };

inline bool is_binary(Tag t) { return t <= Tag::Indic; }
inline bool is_unary(Tag t) { return t >= Tag::Abs && t <= Tag::Log; }

// True when exactly one of a and b is true.
inline bool xor_(bool a, bool b) { return (a || b) && !(a && b); }

template <class N>
struct Node;
template <class N>
using algexp = std::shared_ptr<const Node<N>>;

// One expression node. Binary nodes use a (left) and b (right); unary nodes and
// Symm use a (operand); Const uses value; Var uses side (false: x, true: y)
// and index (1-based); Symm uses kind.
template <class N>
struct Node {
  using t = typename N::t;
  Tag tag;
  symm_kind kind = symm_kind::SymmSum;
  bool side = false;
  int index = 0;
  t value{};
  algexp<N> a, b;

  Node(Tag tg, algexp<N> l, algexp<N> r) : tag(tg), a(std::move(l)), b(std::move(r)) {}
  explicit Node(t v) : tag(Tag::Const), value(v) {}
  Node(bool s, int i) : tag(Tag::Var), side(s), index(i) {}
  Node(symm_kind k, algexp<N> e) : tag(Tag::Symm), kind(k), a(std::move(e)) {}

  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Destroys a chain of uniquely owned nodes without recursion, so that an
  // expression nested a million deep can be released.
  ~Node() {
    if (!owns_subtree(a) && !owns_subtree(b)) return;
    std::vector<algexp<N>> stack;
    stack.push_back(std::move(a));
    stack.push_back(std::move(b));
    while (!stack.empty()) {
      algexp<N> p = std::move(stack.back());
      stack.pop_back();
      if (p && p.use_count() == 1) {
        auto* n = const_cast<Node*>(p.get());
        if (n->a) stack.push_back(std::move(n->a));
        if (n->b) stack.push_back(std::move(n->b));
      }
      // p released here: its children, if any, were moved out
    }
  }

 private:
  static bool owns_subtree(const algexp<N>& p) { return p && p.use_count() == 1 && (p->a || p->b); }
};

}  // namespace Algexp
