// Statistics over tree shapes: n leaf values and n expressions, read as a
// recursive function on a shape. At a leaf the vector of component values is
// the leaf values; at an inner node component i is expression i with x[j]
// reading component j of the left child and y[j] that of the right child.
// The statistic's value on a tree is component 1 at the root.
//
// A statistic is compiled once into a flat program and evaluated either on
// one tree at a time or, over a prepared set of trees, once per distinct
// subshape of the set.
//
// Also the one-line text form of a statistic ("1;0|x[1]+y[1];x[2]") and the
// readers of population files.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algexp.hpp"
#include "btree.hpp"
#include "common_base.hpp"
#include "failure.hpp"
#include "number.hpp"
#include "pcre.hpp"

namespace TreeAE {

// The piece rules shared by the statistic reader: the texts between the
// matches of the pattern, every empty piece at the end dropped (an empty text
// gives no piece at all).
std::vector<std::string> split_on(const std::string& pattern, const std::string& text);
// The text without any whitespace character.
std::string clean_space(const std::string& text);
// The pattern of a statistic token in a population-file line: "\S+\|\S+".
const Pcre::Regex& stat_token_pattern();

// ---- Tree sets ----

// The trees of a data array, prepared once for evaluating many statistics
// over them: the distinct subshapes reachable from the trees (shapes are
// interned, so a subshape shared by many trees appears once), ordered by
// height and, within one height, by index. The leaf comes first; children
// come before their parents, and the shapes of one height never depend on one
// another. A statistic is then evaluated once per distinct subshape and each
// tree's value read off its position.
class Tree_set {
 public:
  Tree_set() = default;
  explicit Tree_set(const std::vector<Btree::btree>& trees);

  // The number of trees, and the trees in their given order.
  size_t size() const { return trees_.size(); }
  const std::vector<Btree::btree>& trees() const { return trees_; }
  // The distinct subshapes in evaluation order (the leaf first when there is
  // any tree).
  const std::vector<Btree::btree>& shapes() const { return shapes_; }
  // Per position: the positions of the left and of the right child (0 for
  // the leaf itself).
  const std::vector<uint32_t>& left_pos() const { return left_pos_; }
  const std::vector<uint32_t>& right_pos() const { return right_pos_; }
  // The shapes of height h sit at positions level_start()[h] up to, not
  // including, level_start()[h + 1].
  const std::vector<uint32_t>& level_start() const { return level_start_; }
  // The position of each tree.
  const std::vector<uint32_t>& root_pos() const { return root_pos_; }

 private:
  std::vector<Btree::btree> trees_, shapes_;
  std::vector<uint32_t> left_pos_, right_pos_, level_start_, root_pos_;
};

// ---- Compiled statistics ----

// A statistic turned into one flat program for an inner node, run by an
// accumulator machine: the running value stays in the accumulator, and the
// registers hold the left child's components (x), the right child's (y),
// constants and spilled values. Variables are resolved to x or y once, a
// symmetriser's operand is laid out for both sides, and the operations of
// each expression keep their order (right operand before left, the swapped
// side of a symmetriser first), so every value is computed exactly as the
// expression tree computes it. Subexpressions without variables are computed
// once here (unless that fails: then they stay in the program and fail where
// they would have). Components that component 1 does not need are left out
// when they cannot fail.
//
// A statistic that `create` would refuse (lengths differ, or an index lies
// outside 1..n) is evaluated by the plain bottom-up application instead.
template <class N>
class Compiled {
 public:
  using t = typename N::t;
  using algexp = Algexp::algexp<N>;
  using node = Algexp::Node<N>;

  Compiled(const std::vector<t>& s, const std::vector<algexp>& ae) : id_(next_id()) {
    if (!well_formed(s, ae)) {
      general_ = true;
      s_ = s;
      ae_ = ae;
      return;
    }
    const size_t n_all = ae.size();
    if (n_all == 0) return;
    // The components to compute: component 1 and those that may fail, and
    // everything they read.
    std::vector<char> live(n_all, 0);
    std::vector<size_t> todo;
    for (size_t i = 0; i < n_all; ++i)
      if (i == 0 || (!never_fails && may_fail(ae[i].get()))) {
        live[i] = 1;
        todo.push_back(i);
      }
    while (!todo.empty()) {
      size_t i = todo.back();
      todo.pop_back();
      for_each_var(ae[i].get(), [&](int index) {
        size_t j = static_cast<size_t>(index - 1);
        if (!live[j]) {
          live[j] = 1;
          todo.push_back(j);
        }
      });
    }
    comp_of_.assign(n_all, 0);
    for (size_t i = 0; i < n_all; ++i)
      if (live[i]) {
        comp_of_[i] = n_++;
        leaf_.push_back(s[i]);
      }
    for (size_t i = 0; i < n_all; ++i) {
      if (!live[i]) continue;
      temps_top_ = 0;
      Opnd r = compile(ae[i].get(), false);
      if (r.kind == Opnd::Acc) {
        // The last instruction computed it: it writes the component instead.
        code_.back().op = with_dest(code_.back().op, to_comp);
        code_.back().d = comp_of_[i];
      } else {
        uint32_t a = reg_of(r);
        emit(Op::LdOut, comp_of_[i], a, 0);
      }
    }
    emit(Op::End, 0, 0, 0);
    symm_memo_ = {};
    // Constants, spilled values and kept values follow x and y.
    const uint32_t const_base = 2 * n_, temp_base = const_base + static_cast<uint32_t>(consts_.size());
    const uint32_t kept_base = temp_base + n_temps_;
    frame_ = kept_base + n_memo_;
    auto place = [&](uint32_t r) {
      if (r & temp_tag) return temp_base + (r & ~temp_tag);
      if (r & const_tag) return const_base + (r & ~const_tag);
      if (r & memo_tag) return kept_base + (r & ~memo_tag);
      return r;
    };
    for (Instr& in : code_) {
      in.a = place(in.a);
      in.b = place(in.b);
      if (writes_register(in.op)) in.d = place(in.d);
    }
    used_x_.assign(n_, 0);
    used_y_.assign(n_, 0);
    for (const Instr& in : code_)
      for (uint32_t r : operands(in)) {
        if (r < n_)
          used_x_[r] = 1;
        else if (r < 2 * n_)
          used_y_[r - n_] = 1;
      }
    // The vector of the two-leaf shape, computed once when that succeeds.
    std::vector<t> regs(frame_);
    load_consts(regs.data());
    std::copy(leaf_.begin(), leaf_.end(), regs.begin());
    std::copy(leaf_.begin(), leaf_.end(), regs.begin() + n_);
    cherry_.resize(n_);
    try {
      run(regs.data(), cherry_.data());
      has_cherry_ = true;
    } catch (const Exn&) {
      has_cherry_ = false;
    }
  }

  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  // The number of components computed at every inner node.
  size_t n_components() const { return n_; }
  // True when no evaluation can fail: a well-formed statistic with at least
  // one component, over a kind whose operations never fail. The order in
  // which trees are evaluated then changes nothing.
  bool cannot_fail() const { return !general_ && never_fails && n_ > 0; }
  // The number of instructions per inner node.
  size_t program_size() const { return code_.empty() ? 0 : code_.size() - 1; }

  // The statistic's value on one tree.
  t operator()(Btree::btree tr) const {
    if (general_) return general_eval(tr);
    if (n_ == 0) throw Failure("hd");
    if (Btree::is_leaf(tr)) return leaf_[0];
    Work& w = work();
    Busy busy(w);
    Work local;
    return walk(busy.reentered ? local : w, tr);
  }

  // The values on every tree of the set, in the set's order; out is resized
  // to the number of trees. When the evaluation fails, out holds nothing
  // meaningful.
  void eval_all(const Tree_set& ts, std::vector<t>& out) const {
    out.resize(ts.size());
    eval_all(ts, out.data());
  }

  void eval_all(const Tree_set& ts, t* out) const {
    const size_t n_trees = ts.size();
    if (general_) {
      for (size_t i = 0; i < n_trees; ++i) out[i] = general_eval(ts.trees()[i]);
      return;
    }
    if (n_trees == 0) return;
    if (n_ == 0) throw Failure("hd");
    Work& w = work();
    Busy busy(w);
    Work local;
    const t* table = bulk(busy.reentered ? local : w, ts);
    const uint32_t* pos = ts.root_pos().data();
    for (size_t i = 0; i < n_trees; ++i) out[i] = table[pos[i]];
  }

 private:
  static constexpr bool never_fails = std::is_same_v<N, Number::Float>;
  static constexpr uint32_t temp_tag = 0x80000000u, const_tag = 0x40000000u, memo_tag = 0x20000000u;
  // Shapes per pass over the program in bulk evaluation.
  static constexpr size_t batch = 256;
  // Subtrees up to this height are walked by a recursion, whose depth is
  // therefore bounded whatever the input; taller ones by an explicit stack.
  static constexpr int max_rec_height = 48;

  // The operations: for a binary operation, RR computes op(R[a], R[b]), AR
  // op(acc, R[b]) and RA op(R[a], acc); a unary one applies to R[a] (R) or
  // to the accumulator (A). The result goes to the accumulator, or, in the
  // variants ending in "t", to register d, and in those ending in "o", to
  // component d of the node. LdOut copies R[a] to component d. The first
  // instruction of a component never reads the accumulator.
#define TREEAE_OPS(BIN, UN)                                                                       \
  BIN(Add, N::add) BIN(Sub, N::sub) BIN(Mul, N::mul) BIN(Div, N::div) BIN(Pow, N::pow) BIN(Max, N::max) \
  BIN(Indic, N::indic) UN(Abs, N::abs) UN(Neg, N::neg) UN(Inv, N::inv) UN(Exp, N::exp) UN(Log, N::log)
#define TREEAE_ENUM_BIN(NAME, FN) \
  NAME##RR, NAME##RRt, NAME##RRo, NAME##AR, NAME##ARt, NAME##ARo, NAME##RA, NAME##RAt, NAME##RAo,
#define TREEAE_ENUM_UN(NAME, FN) NAME##R, NAME##Rt, NAME##Ro, NAME##A, NAME##At, NAME##Ao,
  enum class Op : uint8_t { TREEAE_OPS(TREEAE_ENUM_BIN, TREEAE_ENUM_UN) LdOut, End };
#undef TREEAE_ENUM_BIN
#undef TREEAE_ENUM_UN
  // Operand forms, and where a result goes.
  enum Form : int { RR = 0, AR = 1, RA = 2, R1 = 0, A1 = 1 };
  enum Dest : int { to_acc = 0, to_reg = 1, to_comp = 2 };
  static constexpr int n_bin = 7, n_un = 5;
  struct Instr {
    Op op;
    uint32_t d, a, b;
  };
  // An operand: the accumulator, a register, or a constant not yet given a
  // register.
  struct Opnd {
    enum Kind : uint8_t { Acc, Reg, Const } kind;
    t value;
    uint32_t reg;
  };

  static uint64_t next_id() {
    static uint64_t id = 0;
    return ++id;
  }

  // ---- Compilation ----

  static bool well_formed(const std::vector<t>& s, const std::vector<algexp>& ae) {
    if (s.size() != ae.size()) return false;
    const long n = static_cast<long>(ae.size());
    for (const algexp& e : ae) {
      auto ext = Algexp::Tvs<N>::extremes_of_var_indices(e);
      if (ext && (ext->first < 1 || ext->second > n)) return false;
    }
    return true;
  }

  // A division is the one operation of a kind that can fail.
  static bool may_fail(const node* e) {
    switch (e->tag) {
      case Algexp::Tag::Const:
      case Algexp::Tag::Var: return false;
      case Algexp::Tag::Quot: return true;
      default:
        if (Algexp::is_binary(e->tag) && may_fail(e->b.get())) return true;
        return may_fail(e->a.get());
    }
  }

  template <class F>
  static void for_each_var(const node* e, const F& f) {
    switch (e->tag) {
      case Algexp::Tag::Const: return;
      case Algexp::Tag::Var: f(e->index); return;
      default:
        if (Algexp::is_binary(e->tag)) for_each_var(e->b.get(), f);
        for_each_var(e->a.get(), f);
    }
  }

  // The binary operations by their index (Sum..Indic), the unary ones by
  // theirs (Abs..Log).
  static Op bin(int k, Form f) { return static_cast<Op>(9 * k + 3 * f); }
  static Op un(int k, Form f) { return static_cast<Op>(9 * n_bin + 6 * k + 3 * f); }
  static bool is_op(Op op) { return static_cast<int>(op) < 9 * n_bin + 6 * n_un; }
  // The same operation with its result sent elsewhere.
  static Op with_dest(Op op, Dest d) {
    const int k = static_cast<int>(op);
    return static_cast<Op>(k - k % 3 + d);
  }
  static bool writes_register(Op op) { return is_op(op) && static_cast<int>(op) % 3 == to_reg; }
  static int bin_index(Algexp::Tag tag) { return static_cast<int>(tag); }
  static int un_index(Algexp::Tag tag) { return static_cast<int>(tag) - static_cast<int>(Algexp::Tag::Abs); }
  static int symm_index(Algexp::symm_kind k) {
    switch (k) {
      case Algexp::symm_kind::SymmSum: return bin_index(Algexp::Tag::Sum);
      case Algexp::symm_kind::SymmProd: return bin_index(Algexp::Tag::Prod);
      case Algexp::symm_kind::SymmMax: return bin_index(Algexp::Tag::Max);
      case Algexp::symm_kind::SymmIndic: return bin_index(Algexp::Tag::Indic);
    }
    return 0;
  }

  static t apply_bin(int k, t a, t b) {
    switch (k) {
      case 0: return N::add(a, b);
      case 1: return N::sub(a, b);
      case 2: return N::mul(a, b);
      case 3: return N::div(a, b);
      case 4: return N::pow(a, b);
      case 5: return N::max(a, b);
      default: return N::indic(a, b);
    }
  }
  static t apply_un(int k, t a) {
    switch (k) {
      case 0: return N::abs(a);
      case 1: return N::neg(a);
      case 2: return N::inv(a);
      case 3: return N::exp(a);
      default: return N::log(a);
    }
  }

  // The registers an instruction reads.
  static std::vector<uint32_t> operands(const Instr& in) {
    const int k = static_cast<int>(in.op);
    if (k < 9 * n_bin) {
      switch (k % 9 / 3) {
        case RR: return {in.a, in.b};
        case AR: return {in.b};
        default: return {in.a};
      }
    }
    if (is_op(in.op)) {
      if ((k - 9 * n_bin) % 6 / 3 == R1) return {in.a};
      return {};
    }
    if (in.op == Op::LdOut) return {in.a};
    return {};
  }

  void emit(Op op, uint32_t d, uint32_t a, uint32_t b) { code_.push_back(Instr{op, d, a, b}); }

  uint32_t reg_of(const Opnd& o) {
    if (o.kind == Opnd::Reg) return o.reg;
    consts_.push_back(o.value);
    return const_tag | static_cast<uint32_t>(consts_.size() - 1);
  }

  uint32_t new_temp() {
    uint32_t r = temp_tag | temps_top_;
    ++temps_top_;
    if (temps_top_ > n_temps_) n_temps_ = temps_top_;
    return r;
  }

  // op(l, r) with l and r already compiled (at most one in the
  // accumulator); computed now when both are constants and that succeeds.
  Opnd combine_bin(int k, const Opnd& l, const Opnd& r) {
    if (l.kind == Opnd::Const && r.kind == Opnd::Const) {
      try {
        return Opnd{Opnd::Const, apply_bin(k, l.value, r.value), 0};
      } catch (const Exn&) {
        // left in the program, to fail where it would
      }
    }
    if (l.kind == Opnd::Acc)
      emit(bin(k, AR), 0, 0, reg_of(r));
    else if (r.kind == Opnd::Acc)
      emit(bin(k, RA), 0, reg_of(l), 0);
    else {
      uint32_t a = reg_of(l);
      emit(bin(k, RR), 0, a, reg_of(r));
    }
    return Opnd{Opnd::Acc, t{}, 0};
  }

  // The right operand is compiled first, then the left one; when the right
  // value is in the accumulator and the left one needs code, the right value
  // is spilled first.
  template <class CR, class CL>
  Opnd compile_bin(int k, const CR& compile_right, const CL& compile_left) {
    const uint32_t save = temps_top_;
    Opnd r = compile_right();
    if (r.kind == Opnd::Acc) {
      // The instruction that computed the right value writes it to a
      // register of its own when the left operand needs code.
      const uint32_t tmp = new_temp();
      const size_t producer = code_.size() - 1;
      Opnd l = compile_left();
      if (code_.size() != producer + 1) {
        code_[producer].op = with_dest(code_[producer].op, to_reg);
        code_[producer].d = tmp;
        r = Opnd{Opnd::Reg, t{}, tmp};
      }
      temps_top_ = save;
      return combine_bin(k, l, r);
    }
    Opnd l = compile_left();
    temps_top_ = save;
    return combine_bin(k, l, r);
  }

  // The operand holding the value of e under the swap flag; code for it is
  // appended in evaluation order.
  Opnd compile(const node* e, bool flag) {
    switch (e->tag) {
      case Algexp::Tag::Const: return Opnd{Opnd::Const, e->value, 0};
      case Algexp::Tag::Var: {
        uint32_t j = comp_of_[static_cast<size_t>(e->index - 1)];
        return Opnd{Opnd::Reg, t{}, Algexp::xor_(e->side, flag) ? n_ + j : j};
      }
      case Algexp::Tag::Symm: {
        // A symmetriser looks at both sides whatever side it is seen from,
        // so inside another one's operand, which is laid out twice, it is
        // computed the first time and kept in a register of its own: the
        // program stays linear in the expression however deep they nest.
        const bool inner = symm_depth_ > 0;
        if (inner) {
          auto it = symm_memo_.find(e);
          if (it != symm_memo_.end()) return it->second;
        }
        const node* b = e->a.get();
        ++symm_depth_;
        Opnd r = compile_bin(
            symm_index(e->kind), [&] { return compile(b, true); }, [&] { return compile(b, false); });
        --symm_depth_;
        if (inner) {
          if (r.kind == Opnd::Acc) {
            const uint32_t kept = memo_tag | n_memo_++;
            code_.back().op = with_dest(code_.back().op, to_reg);
            code_.back().d = kept;
            r = Opnd{Opnd::Reg, t{}, kept};
          }
          symm_memo_.emplace(e, r);
        }
        return r;
      }
      default:
        if (Algexp::is_binary(e->tag)) {
          return compile_bin(
              bin_index(e->tag), [&] { return compile(e->b.get(), flag); },
              [&] { return compile(e->a.get(), flag); });
        } else {
          const int k = un_index(e->tag);
          Opnd a = compile(e->a.get(), flag);
          if (a.kind == Opnd::Const) {
            try {
              return Opnd{Opnd::Const, apply_un(k, a.value), 0};
            } catch (const Exn&) {
              // left in the program
            }
          }
          if (a.kind == Opnd::Acc)
            emit(un(k, A1), 0, 0, 0);
          else
            emit(un(k, R1), 0, reg_of(a), 0);
          return Opnd{Opnd::Acc, t{}, 0};
        }
    }
  }

  void load_consts(t* regs) const { std::copy(consts_.begin(), consts_.end(), regs + 2 * n_); }

  // ---- One node ----

  // Runs the program on one frame of registers (x and y filled in) and
  // writes the node's components to out. Each instruction jumps straight to
  // the next one's code.
  void run(t* R, t* out) const {
#define TREEAE_LABEL_BIN(NAME, FN) \
  &&NAME##RR, &&NAME##RRt, &&NAME##RRo, &&NAME##AR, &&NAME##ARt, &&NAME##ARo, &&NAME##RA, &&NAME##RAt, &&NAME##RAo,
#define TREEAE_LABEL_UN(NAME, FN) &&NAME##R, &&NAME##Rt, &&NAME##Ro, &&NAME##A, &&NAME##At, &&NAME##Ao,
    static const void* const labels[] = {TREEAE_OPS(TREEAE_LABEL_BIN, TREEAE_LABEL_UN) &&LdOut, &&End};
#undef TREEAE_LABEL_BIN
#undef TREEAE_LABEL_UN
    const Instr* ip = code_.data();
    t acc{};
#define TREEAE_NEXT goto* labels[static_cast<int>((++ip)->op)]
#define TREEAE_RUN3(NAME, EXPR)  \
  NAME : acc = EXPR;             \
  TREEAE_NEXT;                   \
  NAME##t : R[ip->d] = EXPR;     \
  TREEAE_NEXT;                   \
  NAME##o : out[ip->d] = EXPR;   \
  TREEAE_NEXT;
#define TREEAE_RUN_BIN(NAME, FN)                    \
  TREEAE_RUN3(NAME##RR, FN(R[ip->a], R[ip->b]))     \
  TREEAE_RUN3(NAME##AR, FN(acc, R[ip->b]))          \
  TREEAE_RUN3(NAME##RA, FN(R[ip->a], acc))
#define TREEAE_RUN_UN(NAME, FN)         \
  TREEAE_RUN3(NAME##R, FN(R[ip->a]))    \
  TREEAE_RUN3(NAME##A, FN(acc))
    goto* labels[static_cast<int>(ip->op)];
    TREEAE_OPS(TREEAE_RUN_BIN, TREEAE_RUN_UN)
  LdOut:
    out[ip->d] = R[ip->a];
    TREEAE_NEXT;
  End:
    return;
#undef TREEAE_NEXT
#undef TREEAE_RUN3
#undef TREEAE_RUN_BIN
#undef TREEAE_RUN_UN
  }

  // ---- Working memory, kept from call to call ----

  struct Work {
    std::vector<t> frames;         // one register frame per recursion level
    uint64_t frames_of = 0;        // the statistic whose constants they hold
    size_t frames_ready = 0;       // frames with the constants in place
    std::vector<uint64_t> stack;   // explicit walk: shape << 1 | (children done)
    std::vector<t> vals;           // explicit walk: pending vectors, n values each
    std::vector<t> table;          // bulk: component j of position p at j * m + p
    std::vector<t> lanes;          // bulk: registers and accumulator, a batch each
    std::vector<t*> ptrs;          // bulk: the lanes of each register
    bool busy = false;
  };
  static Work& work() {
    thread_local Work w;
    return w;
  }
  struct Busy {
    Work& w;
    bool reentered;
    explicit Busy(Work& w_) : w(w_), reentered(w_.busy) { w.busy = true; }
    ~Busy() {
      if (!reentered) w.busy = false;
    }
  };

  // Register frames for k recursion levels, with this statistic's constants.
  t* frames(Work& w, size_t k) const {
    if (w.frames_of != id_) {
      w.frames_of = id_;
      w.frames_ready = 0;
    }
    if (w.frames.size() < k * frame_) w.frames.resize(k * frame_);
    for (; w.frames_ready < k; ++w.frames_ready) load_consts(w.frames.data() + w.frames_ready * frame_);
    return w.frames.data();
  }

  // ---- One tree ----

  // The vector of the inner node with children l and r into out, computed
  // from the frame R onwards (one frame per level below). The right subtree
  // comes before the left one; the depth of the recursion is the height of
  // the node. A child with two leaves takes the precomputed vector.
  void rec(const Btree::btree* L, const Btree::btree* Rt, Btree::btree l, Btree::btree r, t* R, t* out) const {
    const size_t n = n_;
    if (Btree::is_leaf(r)) {
      for (size_t j = 0; j < n; ++j) R[n + j] = leaf_[j];
    } else {
      const Btree::btree rl = L[r], rr = Rt[r];
      if (has_cherry_ && Btree::is_leaf(rl) && Btree::is_leaf(rr))
        for (size_t j = 0; j < n; ++j) R[n + j] = cherry_[j];
      else
        rec(L, Rt, rl, rr, R + frame_, R + n);
    }
    if (Btree::is_leaf(l)) {
      for (size_t j = 0; j < n; ++j) R[j] = leaf_[j];
    } else {
      const Btree::btree ll = L[l], lr = Rt[l];
      if (has_cherry_ && Btree::is_leaf(ll) && Btree::is_leaf(lr))
        for (size_t j = 0; j < n; ++j) R[j] = cherry_[j];
      else
        rec(L, Rt, ll, lr, R + frame_, R);
    }
    run(R, out);
  }

  t walk(Work& w, Btree::btree tr) const {
    const Btree::btree* L = Btree::detail::lefts.data();
    const Btree::btree* Rt = Btree::detail::rights.data();
    const Btree::btree l = L[tr], r = Rt[tr];
    if (has_cherry_ && Btree::is_leaf(l) && Btree::is_leaf(r)) return cherry_[0];
    const int height = Btree::depth(tr);
    if (height <= max_rec_height) {
      // Frames 0 to height - 1 for the nodes, the x registers of one more
      // for the root's vector.
      t* R = frames(w, static_cast<size_t>(height) + 1);
      t* out = R + static_cast<size_t>(height) * frame_;
      rec(L, Rt, l, r, R, out);
      return out[0];
    }
    return walk_tall(w, L, Rt, tr);
  }

  // A tree taller than the recursion may go: an explicit stack of pending
  // shapes and one of pending vectors; subtrees low enough go to rec.
  t walk_tall(Work& w, const Btree::btree* L, const Btree::btree* Rt, Btree::btree tr) const {
    const size_t n = n_;
    t* R = frames(w, static_cast<size_t>(max_rec_height) + 1);
    std::vector<uint64_t>& F = w.stack;
    std::vector<t>& V = w.vals;
    if (F.size() < 64) F.resize(64);
    size_t fsp = 0, vsp = 0;
    F[fsp++] = static_cast<uint64_t>(tr) << 1;
    while (fsp) {
      const uint64_t fr = F[--fsp];
      const Btree::btree nd = static_cast<Btree::btree>(fr >> 1);
      if (!(fr & 1)) {
        if (vsp + n > V.size()) V.resize(2 * (vsp + n) + 16);
        if (Btree::is_leaf(nd)) {
          std::copy(leaf_.begin(), leaf_.end(), V.data() + vsp);
          vsp += n;
        } else if (Btree::depth(nd) <= max_rec_height) {
          rec(L, Rt, L[nd], Rt[nd], R, V.data() + vsp);
          vsp += n;
        } else {
          if (fsp + 3 > F.size()) F.resize(2 * F.size());
          F[fsp++] = fr | 1;
          F[fsp++] = static_cast<uint64_t>(L[nd]) << 1;
          F[fsp++] = static_cast<uint64_t>(Rt[nd]) << 1;  // taken first
        }
        continue;
      }
      // Both children done: the left vector on top, the right one below.
      vsp -= 2 * n;
      std::copy(V.data() + vsp, V.data() + vsp + n, R + n);
      std::copy(V.data() + vsp + n, V.data() + vsp + 2 * n, R);
      run(R, V.data() + vsp);
      vsp += n;
    }
    return V[0];
  }

  // ---- A tree set ----

  // Every distinct subshape of the set, height after height, in batches:
  // the children's components are gathered into lanes, then each
  // instruction runs over the whole batch. Returns the table, component 1
  // of every position first.
  const t* bulk(Work& w, const Tree_set& ts) const {
    const size_t n = n_, m = ts.shapes().size();
    w.table.resize(n * m);
    t* table = w.table.data();
    for (size_t j = 0; j < n; ++j) table[j * m] = leaf_[j];
    // Lanes: x, y, constants, spilled values, then the accumulator.
    const size_t n_consts = consts_.size();
    w.lanes.resize((frame_ + 1) * batch);
    t* lanes = w.lanes.data();
    w.ptrs.resize(frame_ + n);
    t** P = w.ptrs.data();
    for (size_t r = 0; r < frame_; ++r) P[r] = lanes + r * batch;
    for (size_t c = 0; c < n_consts; ++c) std::fill(P[2 * n + c], P[2 * n + c] + batch, consts_[c]);
    t* acc = lanes + frame_ * batch;
    t** out = P + frame_;
    const uint32_t* lp = ts.left_pos().data();
    const uint32_t* rp = ts.right_pos().data();
    const std::vector<uint32_t>& levels = ts.level_start();
    for (size_t h = 1; h + 1 < levels.size(); ++h) {
      for (size_t b0 = levels[h]; b0 < levels[h + 1]; b0 += batch) {
        const size_t cnt = std::min(batch, static_cast<size_t>(levels[h + 1]) - b0);
        for (size_t j = 0; j < n; ++j) {
          const t* col = table + j * m;
          if (used_x_[j]) {
            t* g = P[j];
            for (size_t i = 0; i < cnt; ++i) g[i] = col[lp[b0 + i]];
          }
          if (used_y_[j]) {
            t* g = P[n + j];
            for (size_t i = 0; i < cnt; ++i) g[i] = col[rp[b0 + i]];
          }
          out[j] = table + j * m + b0;
        }
        run_lanes(P, acc, out, cnt);
      }
    }
    return table;
  }

  void run_lanes(t* const* P, t* acc, t* const* out, size_t cnt) const {
#define TREEAE_LANES(CASE, DST, EXPR)                        \
  case Op::CASE: {                                           \
    t* d = DST;                                              \
    for (size_t i = 0; i < cnt; ++i) d[i] = EXPR;            \
    break;                                                   \
  }
#define TREEAE_LANES3(NAME, EXPR)              \
  TREEAE_LANES(NAME, acc, EXPR)                \
  TREEAE_LANES(NAME##t, P[ip->d], EXPR)        \
  TREEAE_LANES(NAME##o, out[ip->d], EXPR)
#define TREEAE_LANES_BIN(NAME, FN)                           \
  TREEAE_LANES3(NAME##RR, FN(P[ip->a][i], P[ip->b][i]))      \
  TREEAE_LANES3(NAME##AR, FN(acc[i], P[ip->b][i]))           \
  TREEAE_LANES3(NAME##RA, FN(P[ip->a][i], acc[i]))
#define TREEAE_LANES_UN(NAME, FN)             \
  TREEAE_LANES3(NAME##R, FN(P[ip->a][i]))     \
  TREEAE_LANES3(NAME##A, FN(acc[i]))
    for (const Instr* ip = code_.data();; ++ip) {
      switch (ip->op) {
        TREEAE_OPS(TREEAE_LANES_BIN, TREEAE_LANES_UN)
        TREEAE_LANES(LdOut, out[ip->d], P[ip->a][i])
        case Op::End: return;
      }
    }
#undef TREEAE_LANES
#undef TREEAE_LANES3
#undef TREEAE_LANES_BIN
#undef TREEAE_LANES_UN
  }

  // ---- Statistics that create would refuse ----

  t general_eval(Btree::btree tr) const {
    using vec = std::vector<t>;
    std::vector<std::function<t(const vec&, const vec&)>> fs;
    for (const algexp& e : ae_)
      fs.push_back([e](const vec& xs, const vec& ys) {
        return Algexp::Tvs<N>::eval(e, std::span<const t>(xs), std::span<const t>(ys), false);
      });
    vec v = Btree::app_rec(fs, s_, tr);
    if (v.empty()) throw Failure("hd");
    return v[0];
  }

  uint64_t id_;  // tells the working frames whose constants they hold
  bool general_ = false;
  std::vector<t> s_;
  std::vector<algexp> ae_;

  uint32_t n_ = 0;                 // components computed
  std::vector<uint32_t> comp_of_;  // statistic component -> computed component
  std::vector<t> leaf_;            // the leaf vector of the computed components
  std::vector<Instr> code_;
  std::vector<t> consts_;
  uint32_t temps_top_ = 0, n_temps_ = 0;
  // Symmetrisers inside symmetrisers, each computed once (while compiling).
  std::unordered_map<const node*, Opnd> symm_memo_;
  int symm_depth_ = 0;
  uint32_t n_memo_ = 0;
  uint32_t frame_ = 0;  // registers per node: x, y, constants, spilled and kept values
  std::vector<char> used_x_, used_y_;
  bool has_cherry_ = false;
  std::vector<t> cherry_;
};
#undef TREEAE_OPS

// The tree function of a compiled statistic: what `Stat::eval` returns,
// wrapped in its function type; users that find it there can reach the
// compiled statistic (for example to evaluate a whole tree set).
template <class N>
struct Compiled_fun {
  std::shared_ptr<const Compiled<N>> compiled;
  typename N::t operator()(Btree::btree tr) const { return (*compiled)(tr); }
};

template <class N>
struct Stat {
  using t = typename N::t;
  using Tvs = Algexp::Tvs<N>;
  using algexp = Algexp::algexp<N>;

  // A statistic: leaf values s and expressions ae, of equal length n, every
  // variable index within 1..n (see create).
  struct stat {
    std::vector<t> s;
    std::vector<algexp> ae;

    // Structural equality: the same number of components, leaf values and
    // constants equal as numbers of the kind (NaN equals nothing, 0 equals
    // -0), the same constructors, variables and symmetrising kinds.
    friend bool operator==(const stat& a, const stat& b) { return Stat::equal(a, b); }
  };

  // A statistic as a function on tree shapes.
  using tree_fun = std::function<t(Btree::btree)>;

  static std::vector<std::string> split_on(const std::string& pattern, const std::string& text) {
    return TreeAE::split_on(pattern, text);
  }
  static std::string clean_space(const std::string& text) { return TreeAE::clean_space(text); }
  static const Pcre::Regex& stat_token_pattern() { return TreeAE::stat_token_pattern(); }

  // ---- Construction ----

  // Fails with Failure "Index out of bounds: " and the expression's text for
  // the first expression with a variable index outside 1..n (n the number of
  // expressions).
  static void check_indices(const std::vector<algexp>& ae) {
    const long n = static_cast<long>(ae.size());
    for (const algexp& e : ae) {
      auto ext = Tvs::extremes_of_var_indices(e);
      if (!ext) continue;
      if (ext->first < 1 || ext->second > n) throw Failure("Index out of bounds: " + Tvs::to_string(e));
    }
  }

  // The only constructor: the lengths must agree (a consistency check), and
  // every variable index must lie in 1..n.
  static stat create(std::vector<t> s, std::vector<algexp> ae) {
    if (s.size() != ae.size()) throw Assert_failure("common/treeAE", 36, 4);
    check_indices(ae);
    return stat{std::move(s), std::move(ae)};
  }

  static const std::vector<t>& get_s(const stat& st) { return st.s; }
  static const std::vector<algexp>& get_ae(const stat& st) { return st.ae; }

  static bool equal(const stat& a, const stat& b) {
    if (a.s.size() != b.s.size() || a.ae.size() != b.ae.size()) return false;
    for (size_t i = 0; i < a.s.size(); ++i)
      if (!(a.s[i] == b.s[i])) return false;
    for (size_t i = 0; i < a.ae.size(); ++i)
      if (!Tvs::equal(a.ae[i], b.ae[i])) return false;
    return true;
  }

  // Every negative constant of every expression rewritten as the negation of
  // its absolute value (the form the expression reader returns); leaf values
  // unchanged.
  static stat extend_neg(const stat& st) {
    std::vector<algexp> ae;
    ae.reserve(st.ae.size());
    for (const algexp& e : st.ae) ae.push_back(Tvs::extend_neg(e));
    return stat{st.s, std::move(ae)};
  }

  // ---- Evaluation ----

  // One inner node: out[i] = expression i on (xs, ys), in component order.
  // out must not overlap xs or ys.
  static void eval_step(const stat& st, std::span<const t> xs, std::span<const t> ys, std::span<t> out) {
    for (size_t i = 0; i < st.ae.size(); ++i) out[i] = Tvs::eval(st.ae[i], xs, ys, false);
  }

  // The statistic compiled once for evaluation on any number of trees.
  using compiled = Compiled<N>;
  static std::shared_ptr<const compiled> compile(const stat& st) {
    return std::make_shared<const compiled>(st.s, st.ae);
  }

  // The statistic as a function on shapes. The statistic is compiled once;
  // each call walks its tree (by a recursion of bounded depth, an explicit
  // stack for whatever is taller) and gives the value, or the failure, of
  // the bottom-up application of the expressions. A statistic without
  // components fails with Failure "hd" on any tree.
  static tree_fun eval(const stat& st) { return Compiled_fun<N>{compile(st)}; }

  // The values of the statistic on every tree of the set, in order (out is
  // resized): each distinct subshape of the set is evaluated once. A
  // statistic without components fails with Failure "hd" unless the set is
  // empty.
  static void eval_all(const stat& st, const Tree_set& ts, std::vector<t>& out) {
    compiled(st.s, st.ae).eval_all(ts, out);
  }
  static void eval_all(const compiled& c, const Tree_set& ts, std::vector<t>& out) { c.eval_all(ts, out); }

  // ---- Text ----

  // The statistic text: leaf values joined by ";", "|", expressions joined
  // by ";". The expressions are printed first (their notices come first).
  static std::string to_string_real(const stat& st) {
    return to_text(st, [](const algexp& e) { return Tvs::to_string(e); });
  }
  // The same with the fully parenthesised expression printer, which never
  // checks and never writes anything.
  static std::string to_string_safe(const stat& st) {
    return to_text(st, [](const algexp& e) { return Tvs::to_string_safe(e); });
  }

  // The statistic text of the statistic with its negative constants
  // rewritten; when that text does not read back as the same statistic, a
  // notice goes to standard output (the text is returned all the same).
  static std::string to_string(const stat& st) {
    stat st2 = extend_neg(st);
    std::string text = to_string_real(st2);
    stat back = of_string(text);
    if (!equal(back, st2)) std::cout << "TreeAE's of_string failed to parse " << to_string_safe(st2) << "\n";
    return text;
  }

  // Reads statistic text. The expressions are read before the leaf values.
  static stat of_string(const std::string& text) {
    std::vector<std::string> pieces = split_on("\\|", text);
    if (pieces.size() != 2) throw Failure("Exactly one | per stat: " + text);
    std::vector<algexp> ae;
    for (const std::string& p : split_on(";", pieces[1])) ae.push_back(Tvs::of_string(p));
    std::vector<t> s;
    for (const std::string& p : split_on(";", pieces[0])) s.push_back(N::of_string(clean_space(p)));
    if (s.size() != ae.size()) throw Failure("Two lists not same length: " + text);
    return create(std::move(s), std::move(ae));
  }

  // ---- Population files ----

  // (token, statistic) for every line of the channel, from its current
  // position to its end, that holds a whitespace-free token with a "|" that
  // is neither its first nor its last character; the first such token of
  // the line is read. The channel stays open; a failed read is Sys_error
  // with the system's reason.
  static std::vector<std::pair<std::string, stat>> stat_list_of_channel(std::istream& ch) {
    const Pcre::Regex& re = stat_token_pattern();
    return Common_base::channel_to_thing_list(
        ch, [&re](const std::string& line) { return re.matches(line); },
        [&re](const std::string& line) {
          size_t b = 0, e = 0;
          re.find(line, 0, b, e);
          std::string token = line.substr(b, e - b);
          stat st = of_string(token);
          return std::pair<std::string, stat>(std::move(token), std::move(st));
        });
  }

  // The same with each statistic turned into its tree function (compiled
  // once, here, for any number of trees).
  static std::vector<std::pair<std::string, tree_fun>> fun_list_of_channel(std::istream& ch) {
    std::vector<std::pair<std::string, tree_fun>> r;
    for (auto& [token, st] : stat_list_of_channel(ch))
      r.emplace_back(token, eval(st));
    return r;
  }

  // Opens the named file, applies the reader to it and closes it. A file
  // that cannot be opened or read fails with Sys_error "name: reason".
  template <class Reader>
  static auto transform_ch_to_fname(Reader&& reader, const std::string& name) {
    return Btree::file_fun_of_ch_fun(std::forward<Reader>(reader), name);
  }

  static std::vector<std::pair<std::string, stat>> stat_list_of_file(const std::string& name) {
    return transform_ch_to_fname([](std::istream& ch) { return stat_list_of_channel(ch); }, name);
  }
  static std::vector<std::pair<std::string, tree_fun>> fun_list_of_file(const std::string& name) {
    return transform_ch_to_fname([](std::istream& ch) { return fun_list_of_channel(ch); }, name);
  }

 private:
  template <class P>
  static std::string to_text(const stat& st, const P& print) {
    std::vector<std::string> es;
    es.reserve(st.ae.size());
    for (const algexp& e : st.ae) es.push_back(print(e));
    std::string out;
    for (size_t i = 0; i < st.s.size(); ++i) {
      if (i) out += ';';
      out += N::to_string(st.s[i]);
    }
    out += '|';
    for (size_t i = 0; i < es.size(); ++i) {
      if (i) out += ';';
      out += es[i];
    }
    return out;
  }

};

extern template struct Stat<Number::Int>;
extern template struct Stat<Number::Float>;

}  // namespace TreeAE
