// Individuals and the genetic operators on statistics: random expressions and
// statistics, symmetrisation, mutation and crossover, and the individual (a
// statistic with its scores) with the operations that the population engine
// runs on.
//
// Every random choice draws from the process-wide generator, in a fixed kind
// and order: a seed and the order of the draws decide the result. A list built
// by repeated draws draws its last element first.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "algexp.hpp"
#include "base.hpp"
#include "failure.hpp"
#include "ga.hpp"
#include "number.hpp"
#include "simplify.hpp"
#include "treeAE.hpp"

namespace Alga {

// l with its first element moved to the end; the empty list stays empty.
template <class T>
std::vector<T> cycle(const std::vector<T>& l) {
  if (l.empty()) return {};
  std::vector<T> r(l.begin() + 1, l.end());
  r.push_back(l.front());
  return r;
}

// The genetic operators and the individual operations over the number kind N.
// The two hooks belong to each object: the operations that score (of_data
// and those built on it) are members of the object and read its hooks at
// every call. Everything else is static; the sampler cells never change and
// are shared by every object of the kind.
template <class N>
struct Alga {
  using t = typename N::t;
  // The expression, statistic and simplifier modules over the same kind.
  using E = Algexp::Tvs<N>;
  using S = TreeAE::Stat<N>;
  using Simp = Simplify::Simp<N>;
  using e_t = Algexp::algexp<N>;
  using node = Algexp::Node<N>;
  using Tag = Algexp::Tag;
  using symm_kind = Algexp::symm_kind;
  using stat = typename S::stat;

  // ---- Individuals ----
  // A statistic with its scores; a cheap value handle, compared by value.
  struct individual {
    double fit;   // fitness: the fitness hook applied to raw and size
    double raw;   // raw fitness of the statistic
    int size;     // number of expression nodes of the statistic
    std::shared_ptr<const stat> data;

    friend bool operator==(const individual& a, const individual& b) {
      return a.fit == b.fit && a.raw == b.raw && a.size == b.size && S::equal(*a.data, *b.data);
    }
  };

  // ---- Sampler cells: each draws a case from a (case, weight) list, kept
  // in its stored order (the order decides which float draw gives which
  // case). Each list is written out in its cell's initialiser, so that no
  // cell depends on another static's initialisation. ----
  using case_list = std::vector<std::pair<int, double>>;
  // 0 move a leaf value, 1 mutate an expression.
  static inline const Base::Sampler<int> samp_mut_stat = Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}});
  // 0 modify, 1 insert, 2 delete.
  static inline const Base::Sampler<int> samp_mut_ae = Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}, {2, 1.0}});
  // 0 Sum, 1 Diff, 2 Prod, 3 Quot, 4 Max, 5 Indic.
  static inline const Base::Sampler<int> samp_bin_op =
      Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}});
  // 0 Neg, 1 Abs, 2 Inv, 3 Exp, 4 Log, 5 a power with a random exponent;
  // case 5 is stored third.
  static inline const Base::Sampler<int> samp_un_op =
      Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}, {5, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}});
  // The six symmetriser forms of ss.
  static inline const Base::Sampler<int> samp_symm =
      Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}});
  // 0 variable, 1 constant.
  static inline const Base::Sampler<int> samp_term = Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}});
  // 0 binary node with a new leaf, 1 unary node, 2 constant, 3 variable,
  // 4 symmetriser; 2 and 3 have no weight and are never drawn.
  static inline const Base::Sampler<int> samp_insert =
      Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}, {2, 0.0}, {3, 0.0}, {4, 1.0}});
  // 0 binary node, 1 unary node, 2 constant leaf, 3 variable leaf,
  // 4 symmetriser.
  static inline const Base::Sampler<int> samp_build =
      Base::sampler_of_list(case_list{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}});

  // ---- Hooks ----
  // Statistic to raw fitness; until the driver installs its scorer, 1.0.
  using raw_fit_fun_t = std::function<double(const stat&)>;
  raw_fit_fun_t raw_fit_fun = [](const stat&) { return 1.0; };
  // (raw fitness, size) to fitness; until the engine's weeding phase, the raw
  // fitness.
  Ga::fit_of_raw_fun fit_of_raw = [](double raw, int) { return raw; };

  // ---- Random building blocks ----

  // 0, 1, 2 or 3 (one integer draw).
  static t samp_term_const() { return N::of_int(Base::random_int(4)); }

  // A number one step from c, truncated to an integer first: up or down by a
  // boolean draw, always up from 0 or below.
  static t rw_nat(t c) {
    const int64_t k = N::to_int(c);
    const int64_t r = (Base::random_bool() || k <= 0) ? k + 1 : k - 1;
    return N::of_int(clamp_int(r));
  }

  // A binary node over a and b with a drawn operator (never Pow).
  static e_t bs(e_t a, e_t b) {
    switch (samp_bin_op.draw()) {
      case 0: return E::sum(std::move(a), std::move(b));
      case 1: return E::diff(std::move(a), std::move(b));
      case 2: return E::prod(std::move(a), std::move(b));
      case 3: return E::quot(std::move(a), std::move(b));
      case 4: return E::max(std::move(a), std::move(b));
      default: return E::indic(std::move(a), std::move(b));
    }
  }

  // A drawn unary wrapper of e; the power case raises e to a random constant.
  static e_t us(e_t e) {
    switch (samp_un_op.draw()) {
      case 0: return E::neg(std::move(e));
      case 1: return E::abs(std::move(e));
      case 2: return E::inv(std::move(e));
      case 3: return E::exp(std::move(e));
      case 4: return E::log(std::move(e));
      default: return E::pow(std::move(e), E::const_(samp_term_const()));
    }
  }

  // A drawn symmetriser over e. A symmetrised product is never made.
  static e_t ss(e_t e) {
    switch (samp_symm.draw()) {
      case 0:
      case 2: return E::symm(symm_kind::SymmSum, std::move(e));
      case 1: {
        e_t f = E::flip(e);
        return E::symm(symm_kind::SymmMax, E::diff(std::move(e), std::move(f)));
      }
      case 3: {
        e_t f = E::flip(e);
        return E::symm(symm_kind::SymmMax, E::quot(std::move(e), std::move(f)));
      }
      case 4: return E::symm(symm_kind::SymmMax, std::move(e));
      default: return E::symm(symm_kind::SymmIndic, std::move(e));
    }
  }

  // The m results of calling f, the last one made first. A count below 1
  // gives the empty list.
  template <class F>
  static auto make_unit_list(F&& f, int m) -> std::vector<decltype(f())> {
    std::vector<decltype(f())> r;
    if (m <= 0) return r;
    r.reserve(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) r.push_back(f());
    // Made last to first: the first result belongs at the end.
    std::reverse(r.begin(), r.end());
    return r;
  }

  // A random leaf over the variables 1..n: after the kind's draw, a variable
  // takes an integer draw (the index) and a boolean draw (the side).
  static e_t rand_leaf(int n, int kind) {
    if (kind == 0) {
      const int i = Base::random_int(n);
      const bool side = Base::random_bool();
      return E::var(side, i + 1);
    }
    return E::const_(samp_term_const());
  }

  // A random expression over the variables 1..n whose random choices nest at
  // most d deep. A binary node builds its right operand first.
  static e_t build(int n, int d) {
    if (d <= 0) return rand_leaf(n, samp_term.draw());
    switch (samp_build.draw()) {
      case 0: {
        e_t r = build(n, d - 1);
        e_t l = build(n, d - 1);
        return bs(std::move(l), std::move(r));
      }
      case 1: return us(build(n, d - 1));
      case 2: return E::const_(samp_term_const());
      case 3: return rand_leaf(n, 0);
      default: return ss(build(n, d - 1));
    }
  }

  // A random statistic of n components: the expressions first (the n-th
  // first), then the leaf values (again the n-th first).
  static stat make_stat(int n, int depth) {
    std::vector<e_t> ae = make_unit_list([n, depth] { return build(n, depth); }, n);
    std::vector<t> s = make_unit_list([] { return samp_term_const(); }, n);
    return S::create(std::move(s), std::move(ae));
  }

  // ---- Symmetrisation ----

  // A place that a symmetriser may wrap: the node, and its position in the
  // pre-order walk (left operand first) that stops at every Symm. Two equal
  // subexpressions at different places are different locations.
  struct location {
    e_t at;
    int pos;
  };

  // Every node that is not symmetric (a variable, or an operator with a
  // non-symmetric operand), in pre-order, left operand first. Nothing inside
  // a Symm is listed. A symmetric expression gives the empty list.
  static std::vector<location> find_symmetrizable_locs(const e_t& e) {
    std::vector<location> locs;
    int pos = 0;
    collect_locs(e, pos, locs);
    return locs;
  }

  // Wraps drawn non-symmetric places in drawn symmetrisers until the
  // expression is symmetric. Each pass draws the place (an integer), then the
  // symmetriser.
  static e_t symmetrize(e_t e) {
    while (!E::is_symm(e)) {
      std::vector<location> locs = find_symmetrizable_locs(e);
      const int k = Base::random_int(static_cast<int>(locs.size()));
      int pos = 0;
      e = wrap_at(e, locs[static_cast<size_t>(k)].pos, pos);
    }
    return e;
  }

  // ---- Folds over expressions ----

  static constexpr auto bt = [](const auto&, const auto&) { return true; };
  static constexpr auto bf = [](const auto&, const auto&) { return false; };
  static constexpr auto ut = [](const auto&) { return true; };
  static constexpr auto uf = [](const auto&) { return false; };

  // A fold: a binary node gives fb (left folded) (right folded), the right
  // operand folded first; a unary node fu (operand folded); Const fc value;
  // Var fv side index; Symm fs kind (operand folded).
  template <class FB, class FU, class FC, class FV, class FS>
  struct fold {
    FB fb;
    FU fu;
    FC fc;
    FV fv;
    FS fs;
    using result = decltype(std::declval<const FC&>()(std::declval<t>()));

    result operator()(const e_t& e) const { return go(e.get()); }
    result go(const node* n) const {
      switch (n->tag) {
        case Tag::Const: return fc(n->value);
        case Tag::Var: return fv(n->side, n->index);
        case Tag::Symm: return fs(n->kind, go(n->a.get()));
        default:
          if (Algexp::is_binary(n->tag)) {
            result r = go(n->b.get());
            result l = go(n->a.get());
            return fb(l, r);
          }
          return fu(go(n->a.get()));
      }
    }
  };
  template <class FB, class FU, class FC, class FV, class FS>
  static constexpr fold<FB, FU, FC, FV, FS> gen_alg_f(FB fb, FU fu, FC fc, FV fv, FS fs) {
    return {fb, fu, fc, fv, fs};
  }

  static constexpr auto is_any_node = gen_alg_f(bt, ut, ut, bt, bt);
  static constexpr auto is_internal_node = gen_alg_f(bt, ut, uf, bf, bt);
  static constexpr auto n_nodes = gen_alg_f([](int l, int r) { return l + r + 1; }, [](int r) { return r + 1; },
                                               [](const t&) { return 1; }, [](bool, int) { return 1; },
                                               [](symm_kind, int r) { return r + 1; });
  static constexpr auto n_internal_nodes =
      gen_alg_f([](int l, int r) { return l + r + 1; }, [](int r) { return r + 1; }, [](const t&) { return 0; },
                [](bool, int) { return 0; }, [](symm_kind, int r) { return r + 1; });

  // ---- Replacing one node ----

  // The change of the counted node whose counter satisfies is_target; the
  // counter starts at -1 for each application and goes up at every counted
  // node, visited from the root: the node, then its right operand, then its
  // left one. The target's change gets its operands (cb: left, right; cu and
  // cs: the operand; cc: the number; cv: side, index); its operator or
  // symmetriser kind is dropped and nothing below it is visited. Every other
  // node is kept.
  template <class Counted, class Target, class CB, class CU, class CC, class CV, class CS>
  struct change {
    Counted counted;
    Target is_target;
    CB cb;
    CU cu;
    CC cc;
    CV cv;
    CS cs;

    e_t operator()(const e_t& e) const {
      int counter = -1;
      return go(e, counter);
    }
    e_t go(const e_t& e, int& counter) const {
      const node* n = e.get();
      const bool c = counted(e);
      if (c) ++counter;
      if (c && is_target(counter)) {
        switch (n->tag) {
          case Tag::Const: return cc(n->value);
          case Tag::Var: return cv(n->side, n->index);
          case Tag::Symm: return cs(n->a);
          default:
            if (Algexp::is_binary(n->tag)) return cb(n->a, n->b);
            return cu(n->a);
        }
      }
      switch (n->tag) {
        case Tag::Const:
        case Tag::Var: return e;
        case Tag::Symm: {
          e_t a = go(n->a, counter);
          return a == n->a ? e : E::symm(n->kind, std::move(a));
        }
        default:
          if (Algexp::is_binary(n->tag)) {
            e_t r = go(n->b, counter);
            e_t l = go(n->a, counter);
            return (l == n->a && r == n->b) ? e : E::bin(n->tag, std::move(l), std::move(r));
          }
          e_t a = go(n->a, counter);
          return a == n->a ? e : E::un(n->tag, std::move(a));
      }
    }
  };
  template <class Counted, class Target, class CB, class CU, class CC, class CV, class CS>
  static change<Counted, Target, CB, CU, CC, CV, CS> gen_change(Counted counted, Target is_target, CB cb, CU cu,
                                                                CC cc, CV cv, CS cs) {
    return {counted, is_target, cb, cu, cc, cv, cs};
  }

  // ---- Insertion ----

  // Puts a drawn node above the node numbered k, nodes numbered from 0 in
  // post-order with the right operand first (the root last): a binary node
  // with the old node on the left and a new leaf on the right, a unary
  // wrapper or a symmetriser. New variables read indices 1..n.
  static e_t insert_rand_at(int n, int k, const e_t& e) {
    int counter = -1;
    return insert_go(n, k, e, counter);
  }
  static e_t insert_rand(int n, const e_t& e) { return insert_rand_at(n, Base::random_int(n_nodes(e)), e); }
  // The node that insertion puts above e for a case of the insertion
  // sampler: 0 a binary node with a new leaf on the right, 1 a unary wrapper,
  // 4 a symmetriser. The leaf cases 2 and 3 have no weight in the sampler;
  // were they drawn, insertion would refuse them.
  static e_t insert_above(int n, int kind, e_t e) {
    switch (kind) {
      case 0: {
        e_t leaf = rand_leaf(n, samp_term.draw());
        return bs(std::move(e), std::move(leaf));
      }
      case 1: return us(std::move(e));
      case 2: throw Failure("Can't insert a const!");
      case 3: throw Failure("Can't insert a var!");
      default: return ss(std::move(e));
    }
  }

  // ---- Modification ----

  // Changes the node numbered k, every node numbered from 0 in pre-order with
  // the right operand first (the root is 0): a new operator over the same
  // operands, a new unary wrapper, a constant moved by one, a variable moved
  // to the other side or to the next index (n wraps to 1), a new symmetriser.
  static e_t modify_rand_at(int n, int k, const e_t& e) {
    return gen_change(
        any_node, [k](int c) { return c == k; }, [](const e_t& a, const e_t& b) { return bs(a, b); },
        [](const e_t& a) { return us(a); }, [](const t& c) { return E::const_(rw_nat(c)); },
        [n](bool side, int i) {
          if (Base::random_bool()) return E::var(!side, i);
          if (n == 0) throw Division_by_zero();
          return E::var(side, i % n + 1);
        },
        [](const e_t& a) { return ss(a); })(e);
  }
  static e_t modify_rand(int n, const e_t& e) { return modify_rand_at(n, Base::random_int(n_nodes(e)), e); }

  // ---- Deletion ----

  // a or b by a boolean draw (true gives a).
  template <class T>
  static T binary_choice(T a, T b) {
    return Base::random_bool() ? std::move(a) : std::move(b);
  }
  template <class T>
  static T id(T x) {
    return x;
  }
  [[noreturn]] static e_t const_barf(const t&) { throw Failure("Can't delete a constant!\n"); }
  [[noreturn]] static e_t var_barf(bool, int) { throw Failure("Can't delete a variable!\n"); }

  // Removes the inner node numbered k, inner nodes numbered from 0 in
  // pre-order with the right operand first: a binary node leaves one of its
  // operands (drawn), a unary node or a symmetriser its operand.
  static e_t delete_rand_at(int k, const e_t& e) {
    return gen_change(
        internal_node, [k](int c) { return c == k; },
        [](const e_t& a, const e_t& b) { return binary_choice(a, b); }, [](const e_t& a) { return id(a); },
        [](const t& c) { return const_barf(c); }, [](bool side, int i) { return var_barf(side, i); },
        [](const e_t& a) { return id(a); })(e);
  }
  static e_t delete_rand(const e_t& e) { return delete_rand_at(Base::random_int(n_internal_nodes(e)), e); }

  // ---- Mutation ----

  // One drawn modification, insertion or deletion (redrawn while a single
  // leaf draws deletion), then symmetrised.
  static e_t mutate_one_ae(int n, const e_t& e) {
    e_t r;
    for (;;) {
      const int kind = samp_mut_ae.draw();
      if (kind == 0) {
        r = modify_rand(n, e);
        break;
      }
      if (kind == 1) {
        r = insert_rand(n, e);
        break;
      }
      if (n_internal_nodes(e) != 0) {
        r = delete_rand(e);
        break;
      }
    }
    return symmetrize(std::move(r));
  }

  // A drawn leaf value moved by one.
  static stat mutate_scalars(const stat& st) {
    const auto& s = S::get_s(st);
    const int k = Base::random_int(static_cast<int>(s.size()));
    return S::create(Base::modify_list([](const t& c) { return rw_nat(c); }, k, s), S::get_ae(st));
  }

  // A drawn expression mutated by mutate_one_ae.
  static stat mutate_algebraic_expressions(const stat& st) {
    const auto& ae = S::get_ae(st);
    const int m = static_cast<int>(ae.size());
    const int k = Base::random_int(m);
    return S::create(S::get_s(st), Base::modify_list([m](const e_t& e) { return mutate_one_ae(m, e); }, k, ae));
  }

  // A leaf value or an expression mutated, by a draw.
  static stat mutate_stat(const stat& st) {
    if (samp_mut_stat.draw() == 0) return mutate_scalars(st);
    return mutate_algebraic_expressions(st);
  }

  // ---- Crossover ----

  // Element i from l1 where mask element i holds, else from l2; as long as
  // the mask. A list shorter than the mask fails with Failure "tl".
  template <class T>
  static std::vector<T> spec_cross_lists(const std::vector<bool>& mask, const std::vector<T>& l1,
                                         const std::vector<T>& l2) {
    if (l1.size() < mask.size() || l2.size() < mask.size()) throw Failure("tl");
    std::vector<T> r;
    r.reserve(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) r.push_back(mask[i] ? l1[i] : l2[i]);
    return r;
  }

  // m random booleans, the last drawn first.
  static std::vector<bool> make_bool_list(int m) {
    return make_unit_list([] { return Base::random_bool(); }, m);
  }

  // Uniform crossover by components: a drawn mask as long as a; the first
  // child takes a's component where the mask holds and b's elsewhere, the
  // second child the opposite. The second child is built first.
  static std::pair<stat, stat> cross_stats(const stat& a, const stat& b) {
    const int n = static_cast<int>(S::get_s(a).size());
    const std::vector<bool> mask = make_bool_list(n);
    std::vector<bool> neg(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) neg[i] = !mask[i];
    stat c2 = S::create(spec_cross_lists(neg, S::get_s(a), S::get_s(b)),
                        spec_cross_lists(neg, S::get_ae(a), S::get_ae(b)));
    stat c1 = S::create(spec_cross_lists(mask, S::get_s(a), S::get_s(b)),
                        spec_cross_lists(mask, S::get_ae(a), S::get_ae(b)));
    return {std::move(c1), std::move(c2)};
  }

  // ---- Individual operations ----

  // The number of nodes of all expressions of st.
  static int tot_size(const stat& st) {
    int total = 0;
    for (const e_t& e : S::get_ae(st)) total += n_nodes(e);
    return total;
  }

  // The raw-fitness hook's score of st; a NaN score, or a division by zero
  // while scoring, gives 0.0.
  double calc_raw_fit(const stat& st) const {
    double r;
    try {
      r = raw_fit_fun(st);
    } catch (const Division_by_zero&) {
      return 0.0;
    }
    return std::isnan(r) ? 0.0 : r;
  }

  static double get_fit(const individual& ind) { return ind.fit; }
  static const stat& get_data(const individual& ind) { return *ind.data; }
  static double get_raw(const individual& ind) { return ind.raw; }
  static int get_size(const individual& ind) { return ind.size; }

  // The individual of st, scored with the current hooks: the raw fitness,
  // then the size, then the fitness.
  individual of_data(std::shared_ptr<const stat> st) const {
    const double raw = calc_raw_fit(*st);
    const int size = tot_size(*st);
    const double fit = fit_of_raw(raw, size);
    return individual{fit, raw, size, std::move(st)};
  }
  individual of_data(stat st) const { return of_data(std::make_shared<const stat>(std::move(st))); }

  // The same statistic, scored again.
  individual recalc_fit(const individual& ind) const { return of_data(ind.data); }

  individual mutate(const individual& ind) const { return of_data(mutate_stat(get_data(ind))); }

  // The children of a and b, in that order; the second is scored first.
  std::pair<individual, individual> cross(const individual& a, const individual& b) const {
    std::pair<stat, stat> c = cross_stats(get_data(a), get_data(b));
    individual i2 = of_data(std::move(c.second));
    individual i1 = of_data(std::move(c.first));
    return {std::move(i1), std::move(i2)};
  }

  // Every expression simplified to a fixpoint, leaf values kept; scored
  // afresh.
  individual simplify(const individual& ind) const {
    const stat& st = get_data(ind);
    std::vector<e_t> ae;
    ae.reserve(S::get_ae(st).size());
    for (const e_t& e : S::get_ae(st)) ae.push_back(Simp::completely(e));
    return of_data(S::create(S::get_s(st), std::move(ae)));
  }

  static std::string to_string(const individual& ind) { return S::to_string(get_data(ind)); }

  // The end-of-generation hook: does nothing.
  static void post_gen(const Ga::gen_summary<individual>&) {}

 private:
  // What modification and deletion count: every node, and the inner nodes
  // (binary, unary, Symm). The same answers as is_any_node and
  // is_internal_node give, without folding the subtree.
  static bool any_node(const e_t&) { return true; }
  static bool internal_node(const e_t& e) { return e->tag != Tag::Const && e->tag != Tag::Var; }

  static int clamp_int(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
  }

  // Lists the non-symmetric nodes under n; returns whether n is symmetric.
  // pos numbers the nodes in the walk.
  static bool collect_locs(const e_t& e, int& pos, std::vector<location>& locs) {
    const int here = pos++;
    const node* n = e.get();
    switch (n->tag) {
      case Tag::Const:
      case Tag::Symm: return true;
      case Tag::Var: locs.push_back({e, here}); return false;
      default: {
        locs.push_back({e, here});
        bool sym = collect_locs(n->a, pos, locs);
        if (Algexp::is_binary(n->tag)) sym = collect_locs(n->b, pos, locs) && sym;
        // A symmetric node has only symmetric nodes below it, so its own
        // entry is the last one.
        if (sym) locs.pop_back();
        return sym;
      }
    }
  }

  // e with the node at walk position target wrapped by ss; every other node
  // kept, nothing inside the wrapped node visited.
  static e_t wrap_at(const e_t& e, int target, int& pos) {
    const int here = pos++;
    if (here == target) return ss(e);
    const node* n = e.get();
    switch (n->tag) {
      case Tag::Const:
      case Tag::Var:
      case Tag::Symm: return e;  // no location lies inside a Symm
      default:
        if (Algexp::is_binary(n->tag)) {
          e_t l = wrap_at(n->a, target, pos);
          if (l != n->a) return E::bin(n->tag, std::move(l), n->b);  // the target was on the left
          e_t r = wrap_at(n->b, target, pos);
          return (l == n->a && r == n->b) ? e : E::bin(n->tag, std::move(l), std::move(r));
        }
        e_t a = wrap_at(n->a, target, pos);
        return a == n->a ? e : E::un(n->tag, std::move(a));
    }
  }

  static e_t insert_go(int n, int k, const e_t& e, int& counter) {
    const node* p = e.get();
    e_t rebuilt = e;
    switch (p->tag) {
      case Tag::Const:
      case Tag::Var: break;
      case Tag::Symm: {
        e_t a = insert_go(n, k, p->a, counter);
        if (a != p->a) rebuilt = E::symm(p->kind, std::move(a));
        break;
      }
      default:
        if (Algexp::is_binary(p->tag)) {
          e_t r = insert_go(n, k, p->b, counter);
          e_t l = insert_go(n, k, p->a, counter);
          if (l != p->a || r != p->b) rebuilt = E::bin(p->tag, std::move(l), std::move(r));
        } else {
          e_t a = insert_go(n, k, p->a, counter);
          if (a != p->a) rebuilt = E::un(p->tag, std::move(a));
        }
    }
    ++counter;
    if (counter != k) return rebuilt;
    return insert_above(n, samp_insert.draw(), std::move(rebuilt));
  }
};

// The instances over the integer and the float kind, built at start-up with
// their initial hooks, which they keep: the run works with the driver's own.
extern const Alga<Number::Int> int_instance;
extern const Alga<Number::Float> float_instance;

}  // namespace Alga
