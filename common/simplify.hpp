// The expression simplifier: rewrites an expression into a smaller one, one
// rewrite at a time. A step folds an operator whose operands are all
// constants into one constant, or applies the first rule of a short table
// (neutral and absorbing constants, equal operands, an operation undone by
// its inverse). Only the path from the root to the rewritten node is rebuilt;
// every other subtree is shared with the input.
#pragma once
#include <iostream>
#include <string>
#include <utility>

#include "algexp.hpp"

namespace Simplify {

template <class N>
struct Simp {
  // The expression module over the same kind.
  using E = Algexp::Tvs<N>;
  using t = typename N::t;
  using e_t = Algexp::algexp<N>;
  using node = Algexp::Node<N>;
  using Tag = Algexp::Tag;
  // (changed, expression): the flag is true exactly when one rewrite took
  // place; otherwise the expression is the input itself.
  using step = std::pair<bool, e_t>;

  // Equality of expressions with the operands of +, *, > and = allowed to
  // stand in either order at every level; nothing else (no associativity, no
  // arithmetic on constants).
  static bool is_equal(const e_t& a, const e_t& b) { return is_equal_node(a.get(), b.get()); }

  // A constant whose number satisfies p.
  template <class P>
  static bool is_a_const(const P& p, const e_t& e) {
    return e->tag == Tag::Const && p(e->value);
  }
  // Plain equality of the kind's values: -0 is zero, NaN is neither.
  static bool is_zero(const e_t& e) {
    return is_a_const([](t v) { return v == N::zero; }, e);
  }
  static bool is_one(const e_t& e) {
    return is_a_const([](t v) { return v == N::one; }, e);
  }
  static bool is_const(const e_t& e) {
    return is_a_const([](t) { return true; }, e);
  }

  // (true, x) for an expression of the form op(x), else (false, e).
  static step fetch_inside_neg(const e_t& e) { return fetch_inside(Tag::Neg, e); }
  static step fetch_inside_inv(const e_t& e) { return fetch_inside(Tag::Inv, e); }
  static step fetch_inside_exp(const e_t& e) { return fetch_inside(Tag::Exp, e); }
  static step fetch_inside_log(const e_t& e) { return fetch_inside(Tag::Log, e); }

  // A number cut to the precision of its text (six significant digits for
  // floats; integers are unchanged).
  static t round(t c) { return N::of_string(N::to_string(c)); }

  // One rewrite step at the first node, in left-to-right post-order, where a
  // folding or a rule applies.
  static step simplify(const e_t& e) {
    const node* n = e.get();
    const Tag tag = n->tag;
    if (Algexp::is_binary(tag)) {
      step sa = simplify(n->a);
      if (sa.first) return {true, E::bin(tag, std::move(sa.second), n->b)};
      step sb = simplify(n->b);
      if (sb.first) return {true, E::bin(tag, n->a, std::move(sb.second))};
      if (is_const(n->a) && is_const(n->b)) return {true, fold(e)};
      return binary_rule(e);
    }
    if (Algexp::is_unary(tag)) {
      step sa = simplify(n->a);
      if (sa.first) return {true, E::un(tag, std::move(sa.second))};
      if (is_const(n->a)) return {true, fold(e)};
      return unary_rule(e);
    }
    if (tag == Tag::Symm) {
      step sa = simplify(n->a);
      if (sa.first) return {true, E::symm(n->kind, std::move(sa.second))};
      // c combined with itself; kept at full precision.
      if (is_const(n->a)) return {true, E::const_(E::eval(e, {}, {}, false))};
      return {false, e};
    }
    return {false, e};  // constants and variables are never rewritten
  }

  // Steps until one reports no change, in one bottom-up pass. A subtree
  // where no step applies keeps that property wherever it stands, and every
  // rewrite at a node whose operands are settled gives a settled result (a
  // constant, an operand, an operand's operand, or |x| of a settled -x). So
  // the steps settle the left operand, then the right one, then rewrite the
  // node at most once, and the next step starts above it: the same rewrites
  // in the same order (failures included) as steps from the root each time,
  // in time linear in the expression instead of quadratic.
  static e_t completely(const e_t& e) {
    const node* n = e.get();
    const Tag tag = n->tag;
    if (Algexp::is_binary(tag)) {
      e_t a = completely(n->a);
      e_t b = completely(n->b);
      e_t m = (a == n->a && b == n->b) ? e : E::bin(tag, std::move(a), std::move(b));
      if (is_const(m->a) && is_const(m->b)) return fold(m);
      return binary_rule(m).second;
    }
    if (Algexp::is_unary(tag)) {
      e_t a = completely(n->a);
      e_t m = a == n->a ? e : E::un(tag, std::move(a));
      if (is_const(m->a)) return fold(m);
      return unary_rule(m).second;
    }
    if (tag == Tag::Symm) {
      e_t a = completely(n->a);
      e_t m = a == n->a ? e : E::symm(n->kind, std::move(a));
      if (is_const(m->a)) return E::const_(E::eval(m, {}, {}, false));
      return m;
    }
    return e;
  }

  // Reads an expression text and prints it, then every changed form, one per
  // line, until no step applies.
  static void test(const std::string& text, std::ostream& out = std::cout) {
    e_t e = E::of_string(text);
    for (;;) {
      out << E::to_string(e) << "\n";
      step s = simplify(e);
      if (!s.first) return;
      e = std::move(s.second);
    }
  }

 private:
  static bool is_equal_node(const node* a, const node* b) {
    if (a->tag != b->tag) return false;
    switch (a->tag) {
      case Tag::Sum:
      case Tag::Prod:
      case Tag::Max:
      case Tag::Indic:
        return (is_equal_node(a->a.get(), b->a.get()) && is_equal_node(a->b.get(), b->b.get())) ||
               (is_equal_node(a->a.get(), b->b.get()) && is_equal_node(a->b.get(), b->a.get()));
      case Tag::Diff:
      case Tag::Quot:
      case Tag::Pow:
        return is_equal_node(a->a.get(), b->a.get()) && is_equal_node(a->b.get(), b->b.get());
      case Tag::Abs:
      case Tag::Neg:
      case Tag::Inv:
      case Tag::Exp:
      case Tag::Log:
        return is_equal_node(a->a.get(), b->a.get());
      case Tag::Const:
        return a->value == b->value;
      case Tag::Var:
        return a->side == b->side && a->index == b->index;
      case Tag::Symm:
        return a->kind == b->kind && is_equal_node(a->a.get(), b->a.get());
    }
    return false;
  }

  static step fetch_inside(Tag tag, const e_t& e) {
    if (e->tag == tag) return {true, e->a};
    return {false, e};
  }

  // The node's value (it holds no variable), rounded, as a constant.
  static e_t fold(const e_t& e) { return E::const_(round(E::eval(e, {}, {}, false))); }

  static e_t zero() { return E::const_(N::zero); }
  static e_t one() { return E::const_(N::one); }

  static step binary_rule(const e_t& e) {
    const e_t& a = e->a;
    const e_t& b = e->b;
    switch (e->tag) {
      case Tag::Sum:
        if (is_zero(a)) return {true, b};
        if (is_zero(b)) return {true, a};
        break;
      case Tag::Diff:
        if (is_zero(b)) return {true, a};
        break;
      case Tag::Prod:
        if (is_zero(a)) return {true, zero()};
        if (is_zero(b)) return {true, zero()};
        if (is_one(a)) return {true, b};
        if (is_one(b)) return {true, a};
        break;
      case Tag::Quot:
        if (is_zero(a)) return {true, zero()};
        if (is_one(b)) return {true, a};
        break;
      case Tag::Pow:
        if (is_zero(a)) return {true, zero()};
        if (is_zero(b)) return {true, one()};
        if (is_one(b)) return {true, a};
        break;
      case Tag::Max:
        if (is_equal(a, b)) return {true, a};
        break;
      case Tag::Indic:
        if (is_equal(a, b)) return {true, one()};
        break;
      default:
        break;
    }
    return {false, e};
  }

  static step unary_rule(const e_t& e) {
    const e_t& a = e->a;
    switch (e->tag) {
      case Tag::Neg: {
        step in = fetch_inside_neg(a);
        if (in.first) return in;
        break;
      }
      case Tag::Inv: {
        step in = fetch_inside_inv(a);
        if (in.first) return in;
        break;
      }
      case Tag::Exp: {
        step in = fetch_inside_log(a);
        if (in.first) return in;
        break;
      }
      case Tag::Log: {
        step in = fetch_inside_exp(a);
        if (in.first) return in;
        break;
      }
      case Tag::Abs: {
        // |-x| is |x| for every value of every kind (the negation of the
        // smallest integer wraps to itself), so the negation goes.
        step in = fetch_inside_neg(a);
        if (in.first) return {true, E::abs(std::move(in.second))};
        break;
      }
      default:
        break;
    }
    return {false, e};
  }
};

}  // namespace Simplify
