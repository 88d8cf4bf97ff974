// Algebraic expressions over a number kind: the algebraic half of one
// component of a statistic. Immutable trees with shared subtrees.
#pragma once
#include <cstddef>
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
  // expression nested a million deep can be released. It takes the children
  // of nodes that nothing else owns; this is sound because nodes are created
  // non-const (Tvs makes them) and only handed out through pointers to const.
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


// Combines the index ranges of two operands: nothing and nothing give nothing;
// one range and nothing give that range; two ranges give their union's bounds.
inline std::optional<std::pair<int, int>> bin_max_min(const std::optional<std::pair<int, int>>& a,
                                                      const std::optional<std::pair<int, int>>& b) {
  if (!a) return b;
  if (!b) return a;
  return std::pair<int, int>{a->first < b->first ? a->first : b->first,
                             a->second > b->second ? a->second : b->second};
}

// ---- Reading ----

// One token of expression text.
struct Token {
  enum Kind : uint8_t { Kwd, Name, Int, Float, String, Char };
  Kind kind = Kwd;
  std::string text;  // keyword, name or literal text
  int ival = 0;
  double fval = 0.0;

  bool is_kwd(const char* k) const { return kind == Kwd && text == k; }
};

// Cuts pre-spaced text into tokens on demand. `peek` reads the next token
// once and keeps it until `junk` drops it; it gives nothing at the end of the
// text. A text that ends inside a comment or a string literal fails with
// Parse_failure; an illegal character or a malformed character literal with
// Parse_error; a number that does not convert with Failure "int_of_string" or
// "float_of_string".
class Lexer {
 public:
  explicit Lexer(std::string text) : text_(std::move(text)) {}
  const Token* peek();
  void junk() { has_ = false; }
  const std::string& text() const { return text_; }

 private:
  bool next(Token& t);
  std::string text_;
  size_t pos_ = 0;
  Token tok_;
  bool has_ = false;
  bool at_end_ = false;
};

// The text that the tokenizer reads: every "-" spaced out, then every ">" and
// "=".
std::string pre_space(const std::string& text);

// The notice written when an expression's printed text does not read back.
void notice_unreadable(const std::string& text);

// Expressions over the number kind N.
template <class N>
struct Tvs {
  using t = typename N::t;
  using e_t = algexp<N>;
  using node = Node<N>;

  // ---- Constructors: each builds its node and nothing else ----
  static e_t of_int(int i) { return std::make_shared<node>(N::of_int(i)); }
  static e_t of_float(double f) { return std::make_shared<node>(N::of_float(f)); }
  static e_t bin(Tag tag, e_t l, e_t r) { return std::make_shared<node>(tag, std::move(l), std::move(r)); }
  static e_t sum(e_t l, e_t r) { return bin(Tag::Sum, std::move(l), std::move(r)); }
  static e_t diff(e_t l, e_t r) { return bin(Tag::Diff, std::move(l), std::move(r)); }
  static e_t prod(e_t l, e_t r) { return bin(Tag::Prod, std::move(l), std::move(r)); }
  static e_t quot(e_t l, e_t r) { return bin(Tag::Quot, std::move(l), std::move(r)); }
  static e_t pow(e_t l, e_t r) { return bin(Tag::Pow, std::move(l), std::move(r)); }
  static e_t max(e_t l, e_t r) { return bin(Tag::Max, std::move(l), std::move(r)); }
  static e_t indic(e_t l, e_t r) { return bin(Tag::Indic, std::move(l), std::move(r)); }
  static e_t un(Tag tag, e_t e) { return std::make_shared<node>(tag, std::move(e), nullptr); }
  static e_t abs(e_t e) { return un(Tag::Abs, std::move(e)); }
  static e_t neg(e_t e) { return un(Tag::Neg, std::move(e)); }
  static e_t inv(e_t e) { return un(Tag::Inv, std::move(e)); }
  static e_t exp(e_t e) { return un(Tag::Exp, std::move(e)); }
  static e_t log(e_t e) { return un(Tag::Log, std::move(e)); }
  static e_t const_(t v) { return std::make_shared<node>(v); }
  static e_t var(bool side, int index) { return std::make_shared<node>(side, index); }
  static e_t symm(symm_kind k, e_t e) { return std::make_shared<node>(k, std::move(e)); }

  // ---- Evaluation ----
  // The value of e on the vectors xs (left child) and ys (right child). A
  // variable reads ys when its side differs from the flag, else xs; its index
  // counts from 1. Right operands are evaluated before left ones, and a
  // symmetriser's operand with the flag true before the flag false, so the
  // first failure in that order is the one that surfaces.
  static t eval(const e_t& e, std::span<const t> xs, std::span<const t> ys, bool flag) {
    return eval_node(e.get(), xs, ys, flag);
  }

  static t eval_node(const node* n, std::span<const t> xs, std::span<const t> ys, bool flag) {
    switch (n->tag) {
      case Tag::Const:
        return n->value;
      case Tag::Var:
        return nth(xor_(n->side, flag) ? ys : xs, n->index);
      case Tag::Sum: {
        t r = eval_node(n->b.get(), xs, ys, flag);
        return N::add(eval_node(n->a.get(), xs, ys, flag), r);
      }
      case Tag::Diff: {
        t r = eval_node(n->b.get(), xs, ys, flag);
        return N::sub(eval_node(n->a.get(), xs, ys, flag), r);
      }
      case Tag::Prod: {
        t r = eval_node(n->b.get(), xs, ys, flag);
        return N::mul(eval_node(n->a.get(), xs, ys, flag), r);
      }
      case Tag::Quot: {
        t r = eval_node(n->b.get(), xs, ys, flag);
        return N::div(eval_node(n->a.get(), xs, ys, flag), r);
      }
      case Tag::Pow: {
        t r = eval_node(n->b.get(), xs, ys, flag);
        return N::pow(eval_node(n->a.get(), xs, ys, flag), r);
      }
      case Tag::Max: {
        t r = eval_node(n->b.get(), xs, ys, flag);
        return N::max(eval_node(n->a.get(), xs, ys, flag), r);
      }
      case Tag::Indic: {
        t r = eval_node(n->b.get(), xs, ys, flag);
        return N::indic(eval_node(n->a.get(), xs, ys, flag), r);
      }
      case Tag::Abs:
        return N::abs(eval_node(n->a.get(), xs, ys, flag));
      case Tag::Neg:
        return N::neg(eval_node(n->a.get(), xs, ys, flag));
      case Tag::Inv:
        return N::inv(eval_node(n->a.get(), xs, ys, flag));
      case Tag::Exp:
        return N::exp(eval_node(n->a.get(), xs, ys, flag));
      case Tag::Log:
        return N::log(eval_node(n->a.get(), xs, ys, flag));
      case Tag::Symm: {
        t vt = eval_node(n->a.get(), xs, ys, true);
        t vf = eval_node(n->a.get(), xs, ys, false);
        switch (n->kind) {
          case symm_kind::SymmSum: return N::add(vf, vt);
          case symm_kind::SymmProd: return N::mul(vf, vt);
          case symm_kind::SymmMax: return N::max(vf, vt);
          case symm_kind::SymmIndic: return N::indic(vf, vt);
        }
      }
    }
    throw Failure("Algexp.eval: bad node");
  }

  // Entry i (from 1) of v: Failure "nth" past its end or on an empty vector,
  // Invalid_argument for an index below 1.
  static t nth(std::span<const t> v, int i) {
    if (i >= 1 && static_cast<size_t>(i) <= v.size()) return v[static_cast<size_t>(i) - 1];
    if (v.empty() || i >= 1) throw Failure("nth");
    throw Invalid_argument("List.nth");
  }

  // ---- Structure ----
  // Same constructors in the same places, same kinds, sides and indices, and
  // constants equal under the kind's plain equality (NaN differs from itself).
  static bool equal(const e_t& a, const e_t& b) { return equal_node(a.get(), b.get()); }

  static bool equal_node(const node* a, const node* b) {
    for (;;) {
      if (a->tag != b->tag) return false;
      switch (a->tag) {
        case Tag::Const:
          return a->value == b->value;
        case Tag::Var:
          return a->side == b->side && a->index == b->index;
        case Tag::Symm:
          if (a->kind != b->kind) return false;
          break;
        default:
          if (is_binary(a->tag) && !equal_node(a->b.get(), b->b.get())) return false;
      }
      a = a->a.get();
      b = b->a.get();
    }
  }

  // True when every variable lies under a symmetriser.
  static bool is_symm(const e_t& e) { return is_symm_node(e.get()); }
  static bool is_symm_node(const node* n) {
    for (;;) {
      switch (n->tag) {
        case Tag::Const: return true;
        case Tag::Var: return false;
        case Tag::Symm: return true;
        default:
          if (is_binary(n->tag) && !is_symm_node(n->a.get())) return false;
          n = is_binary(n->tag) ? n->b.get() : n->a.get();
      }
    }
  }

  // A copy with every node rebuilt through f at the leaves.
  template <class F>
  static e_t map_leaves(const e_t& e, const F& f) {
    const node* n = e.get();
    switch (n->tag) {
      case Tag::Const:
      case Tag::Var:
        return f(n);
      case Tag::Symm:
        return symm(n->kind, map_leaves(n->a, f));
      default:
        if (is_binary(n->tag)) {
          e_t l = map_leaves(n->a, f);
          return bin(n->tag, std::move(l), map_leaves(n->b, f));
        }
        return un(n->tag, map_leaves(n->a, f));
    }
  }

  // Every variable's side swapped.
  static e_t flip(const e_t& e) {
    return map_leaves(e, [](const node* n) { return n->tag == Tag::Var ? var(!n->side, n->index) : const_(n->value); });
  }

  // k added to every variable index.
  static e_t boost(int k, const e_t& e) {
    return map_leaves(e, [k](const node* n) { return n->tag == Tag::Var ? var(n->side, n->index + k) : const_(n->value); });
  }

  // Every constant that differs from its absolute value rewritten as the
  // negation of its absolute value: the tree that reading its text gives.
  static e_t extend_neg(const e_t& e) {
    return map_leaves(e, [](const node* n) {
      if (n->tag == Tag::Var) return var(n->side, n->index);
      t a = N::abs(n->value);
      return a == n->value ? const_(n->value) : neg(const_(a));
    });
  }

  // The smallest and largest variable index, or nothing without variables.
  static std::optional<std::pair<int, int>> extremes_of_var_indices(const e_t& e) {
    const node* n = e.get();
    switch (n->tag) {
      case Tag::Const: return std::nullopt;
      case Tag::Var: return std::pair<int, int>{n->index, n->index};
      default:
        if (is_binary(n->tag)) return bin_max_min(extremes_of_var_indices(n->a), extremes_of_var_indices(n->b));
        return extremes_of_var_indices(n->a);
    }
  }

  // ---- Printing ----
  // The text with the fewest parentheses. It does not always read back as e.
  static std::string to_string_unsafe(const e_t& e) {
    std::string out;
    print_unsafe(e.get(), 0, out);
    return out;
  }

  // The text in which every sum, difference, product and quotient that is an
  // operand of one of these four, of a negation or of a symmetriser is
  // parenthesised.
  static std::string to_string_safe(const e_t& e) {
    std::string out;
    print_safe(e.get(), false, out);
    return out;
  }

  // The text to write: the unsafe text when it reads back as e (negative
  // constants read back as negations), else the safe text, with a notice on
  // standard output when that one does not read back either. A failure to
  // read either text is not caught.
  static std::string to_string(const e_t& e) {
    std::string u = to_string_unsafe(e);
    e_t r = extend_neg(e);
    if (equal(of_string(u), r)) return u;
    std::string s = to_string_safe(e);
    if (!equal(of_string(s), r)) notice_unreadable(s);
    return s;
  }

  static const char* symm_text(symm_kind k) {
    switch (k) {
      case symm_kind::SymmSum: return "_+";
      case symm_kind::SymmProd: return "_*";
      case symm_kind::SymmMax: return "_>";
      case symm_kind::SymmIndic: return "_=";
    }
    return "_?";
  }

  // The infix operator of Sum..Quot, or the opening of a function form.
  static const char* op_text(Tag tag) {
    switch (tag) {
      case Tag::Sum: return "+";
      case Tag::Diff: return "-";
      case Tag::Prod: return "*";
      case Tag::Quot: return "/";
      case Tag::Pow: return "p(";
      case Tag::Max: return ">(";
      case Tag::Indic: return "=(";
      case Tag::Abs: return "a(";
      case Tag::Inv: return "v(";
      case Tag::Exp: return "e(";
      case Tag::Log: return "l(";
      default: return "";
    }
  }

  static bool is_infix(Tag tag) { return tag <= Tag::Quot; }

  // Const, Var and the function forms, whose operands print through p.
  template <class P>
  static void print_common(const node* n, std::string& out, const P& p) {
    switch (n->tag) {
      case Tag::Const:
        out += N::to_string(n->value);
        return;
      case Tag::Var:
        out += n->side ? "y[" : "x[";
        out += std::to_string(n->index);
        out += ']';
        return;
      default:
        out += op_text(n->tag);
        p(n->a.get());
        if (is_binary(n->tag)) {
          out += ',';
          p(n->b.get());
        }
        out += ')';
    }
  }

  // Prints n in context level c.
  static void print_unsafe(const node* n, int c, std::string& out) {
    if (is_infix(n->tag)) {
      int own = n->tag <= Tag::Diff ? 0 : 2;
      int right = n->tag == Tag::Quot ? 3 : own;
      bool paren = c > own;
      if (paren) out += '(';
      print_unsafe(n->a.get(), own, out);
      out += op_text(n->tag);
      print_unsafe(n->b.get(), right, out);
      if (paren) out += ')';
    } else if (n->tag == Tag::Neg) {
      out += '-';
      print_unsafe(n->a.get(), 2, out);
    } else if (n->tag == Tag::Symm) {
      out += symm_text(n->kind);
      print_unsafe(n->a.get(), 4, out);
    } else {
      print_common(n, out, [&out](const node* m) { print_unsafe(m, 0, out); });
    }
  }

  // Prints n, parenthesised when it is an infix node and f is true.
  static void print_safe(const node* n, bool f, std::string& out) {
    if (is_infix(n->tag)) {
      if (f) out += '(';
      print_safe(n->a.get(), true, out);
      out += op_text(n->tag);
      print_safe(n->b.get(), true, out);
      if (f) out += ')';
    } else if (n->tag == Tag::Neg) {
      out += '-';
      print_safe(n->a.get(), true, out);
    } else if (n->tag == Tag::Symm) {
      out += symm_text(n->kind);
      print_safe(n->a.get(), true, out);
    } else {
      print_common(n, out, [&out](const node* m) { print_safe(m, false, out); });
    }
  }

  // ---- Reading ----
  // The expression of a text. A syntax error anywhere fails with Failure
  // "Algexp of_string error on " and the pre-spaced text; a text whose first
  // operand cannot begin fails with Parse_failure; a number that does not
  // convert fails with its conversion failure.
  static e_t of_string(const std::string& text) {
    Lexer lx(pre_space(text));
    try {
      e_t e = parse_expr(lx);
      if (called([&] { return lx.peek() != nullptr; })) throw Parse_error();
      return e;
    } catch (const Parse_error&) {
      throw Failure("Algexp of_string error on " + lx.text());
    }
  }

  // Runs a rule called after the caller has taken a token: a no-match of
  // that rule is a syntax error.
  template <class F>
  static auto called(const F& f) -> decltype(f()) {
    try {
      return f();
    } catch (const Parse_failure&) {
      throw Parse_error();
    }
  }

  // Takes the keyword k, or fails with a syntax error.
  static void expect(Lexer& lx, const char* k) {
    const Token* t = lx.peek();
    if (!t || !t->is_kwd(k)) throw Parse_error();
    lx.junk();
  }

  // Sums and differences, combined from the left.
  static e_t parse_expr(Lexer& lx) {
    e_t e = parse_mult(lx);
    return called([&] { return parse_more_adds(lx, std::move(e)); });
  }

  static e_t parse_more_adds(Lexer& lx, e_t acc) {
    for (;;) {
      const Token* t = lx.peek();
      if (!t || !(t->is_kwd("+") || t->is_kwd("-"))) return acc;
      bool plus = t->is_kwd("+");
      lx.junk();
      e_t r = called([&] { return parse_mult(lx); });
      acc = plus ? sum(std::move(acc), std::move(r)) : diff(std::move(acc), std::move(r));
    }
  }

  // Products and quotients, combined from the left.
  static e_t parse_mult(Lexer& lx) {
    e_t e = parse_simple(lx);
    return called([&] { return parse_more_mults(lx, std::move(e)); });
  }

  static e_t parse_more_mults(Lexer& lx, e_t acc) {
    for (;;) {
      const Token* t = lx.peek();
      if (!t || !(t->is_kwd("*") || t->is_kwd("/"))) return acc;
      bool times = t->is_kwd("*");
      lx.junk();
      e_t r = called([&] { return parse_simple(lx); });
      acc = times ? prod(std::move(acc), std::move(r)) : quot(std::move(acc), std::move(r));
    }
  }

  // One operand, chosen by its first token.
  static e_t parse_simple(Lexer& lx) {
    const Token* t = lx.peek();
    if (!t) throw Parse_failure();
    switch (t->kind) {
      case Token::Int: {
        int v = t->ival;
        lx.junk();
        return of_int(v);
      }
      case Token::Float: {
        double v = t->fval;
        lx.junk();
        return of_float(v);
      }
      case Token::Kwd:
        break;
      default:
        throw Parse_failure();
    }
    if (t->text.size() != 1) throw Parse_failure();
    char k = t->text[0];
    switch (k) {
      case '(': {
        lx.junk();
        e_t e = called([&] { return parse_expr(lx); });
        expect(lx, ")");
        return e;
      }
      case '-': {
        lx.junk();
        return neg(called([&] { return parse_simple(lx); }));
      }
      case 'p':
      case '>':
      case '=': {
        lx.junk();
        expect(lx, "(");
        e_t l = called([&] { return parse_expr(lx); });
        expect(lx, ",");
        e_t r = called([&] { return parse_expr(lx); });
        expect(lx, ")");
        return bin(k == 'p' ? Tag::Pow : k == '>' ? Tag::Max : Tag::Indic, std::move(l), std::move(r));
      }
      case 'a':
      case 'v':
      case 'e':
      case 'l': {
        lx.junk();
        expect(lx, "(");
        e_t e = called([&] { return parse_expr(lx); });
        expect(lx, ")");
        return un(k == 'a' ? Tag::Abs : k == 'v' ? Tag::Inv : k == 'e' ? Tag::Exp : Tag::Log, std::move(e));
      }
      case '_': {
        lx.junk();
        symm_kind sk = called([&] { return parse_symm(lx); });
        return symm(sk, called([&] { return parse_simple(lx); }));
      }
      case 'x':
      case 'y': {
        lx.junk();
        expect(lx, "[");
        const Token* i = lx.peek();
        if (!i || i->kind != Token::Int) throw Parse_error();
        int index = i->ival;
        lx.junk();
        expect(lx, "]");
        return var(k == 'y', index);
      }
      default:
        throw Parse_failure();
    }
  }

  // The symmetriser kind after "_".
  static symm_kind parse_symm(Lexer& lx) {
    const Token* t = lx.peek();
    if (!t || t->kind != Token::Kwd || t->text.size() != 1) throw Parse_failure();
    symm_kind k;
    switch (t->text[0]) {
      case '+': k = symm_kind::SymmSum; break;
      case '*': k = symm_kind::SymmProd; break;
      case '>': k = symm_kind::SymmMax; break;
      case '=': k = symm_kind::SymmIndic; break;
      default: throw Parse_failure();
    }
    lx.junk();
    return k;
  }
};

extern template struct Tvs<Number::Int>;
extern template struct Tvs<Number::Float>;

}  // namespace Algexp
