// Scoring: the tree data of the scoring modes (tree files, the singles and
// lists files, chunk files, the qf matrix with all shapes of its leaf count)
// and the scorers that turn the evaluator of a statistic into its score.
//
// A scorer builder reads its files once and returns a `scorer` that keeps the
// trees in memory as shapes, gathered in one tree set; every call evaluates
// the statistic afresh on every tree. Higher scores are better. Only
// Common_base::Bad_float (an infinite or NaN value) is caught inside a
// scorer, and only where a fixed score stands for it.
//
// An evaluator made from a statistic (or from the tree function of
// TreeAE::Stat::eval) is compiled: a scorer then evaluates it once per
// distinct subshape of its trees, whenever the statistic cannot fail, which
// gives the same values and so the same score.
#pragma once
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "btree.hpp"
#include "common_base.hpp"
#include "failure.hpp"
#include "mat.hpp"
#include "number.hpp"
#include "treeAE.hpp"

namespace Score {

using btree = Btree::btree;
// The trees of one file, in file order (names dropped).
using tree_list = std::vector<btree>;
using tree_arr = std::vector<btree>;
using float_arr = std::vector<double>;

// The value of a statistic on a tree: any function from trees to floats,
// or a compiled statistic, which also evaluates a whole tree set at once.
class evaluator {
 public:
  using stat = TreeAE::Stat<Number::Float>::stat;
  using compiled = TreeAE::Compiled<Number::Float>;

  evaluator() = default;
  // A plain function. A tree function made by TreeAE::Stat::eval is taken
  // for the compiled statistic it holds.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, evaluator> &&
                                              std::is_invocable_r_v<double, F&, btree>>>
  evaluator(F f) : f_(std::move(f)) {
    if (auto* cf = f_.template target<TreeAE::Compiled_fun<Number::Float>>()) c_ = cf->compiled;
  }
  // The statistic, compiled.
  explicit evaluator(const stat& st);
  explicit evaluator(std::shared_ptr<const compiled> c);

  double operator()(btree t) const { return c_ ? (*c_)(t) : f_(t); }

  // True when the values over a tree set may be computed at once, in any
  // order: a compiled statistic whose evaluation cannot fail.
  bool in_bulk() const { return c_ && c_->cannot_fail(); }
  // The values on the trees of the set, in order: at once when in_bulk(),
  // else tree by tree in order.
  void values(const TreeAE::Tree_set& ts, std::vector<double>& out) const;

 private:
  std::function<double(btree)> f_;
  std::shared_ptr<const compiled> c_;
};
// A statistic's evaluator to its score.
using scorer = std::function<double(const evaluator&)>;
// Two float arrays to a float (a p-value, or a transformed one).
using two_sample_test = std::function<double(const float_arr&, const float_arr&)>;
// The number of tied pairs to the score given instead of the test.
using tie_fun = std::function<double(int)>;

// ---- Small arithmetic ----

// a / b, both converted to double first.
double int_div(int a, int b);

// Minus log10 of p, cut off: 0.0 when log p is not finite (p <= 0 or NaN)
// or positive (p > 1); else -log(p) / 2.30258509 (p = 1 gives -0.0).
double cutoff_neg_log(double p);

// cutoff_neg_log of the test's value.
double nl_stat(const two_sample_test& test, const float_arr& a, const float_arr& b);
two_sample_test nl_stat(two_sample_test test);

// ---- Tree data ----

tree_list file_to_btree_list(const std::string& name);
tree_arr file_to_btree_arr(const std::string& name);
// Both files' trees; the first file is read first.
std::pair<tree_list, tree_list> get_tree_lists(const std::string& name1, const std::string& name2);
std::pair<tree_arr, tree_arr> get_tree_arrs(const std::string& name1, const std::string& name2);

// The groups of a lists file: one Newick tree per line, groups ended by a
// blank line, comment lines skipped. A blank line while no tree is open is
// handed to the Newick reader, which rejects it.
std::vector<tree_list> tree_list_list_of_file(const std::string& name);

// (singles, groups): the singles file is read first; the two counts must
// agree, else Failure "the files S and L have \\\n    incompatible sizes.".
std::pair<tree_list, std::vector<tree_list>> get_singles_lists(const std::string& singles_name,
                                                               const std::string& lists_name);

// f applied to the tree arrays of the two files (read once, here).
template <class F>
auto conv_a_to_fname(F f, const std::string& name1, const std::string& name2) {
  auto [a1, a2] = get_tree_arrs(name1, name2);
  return f(std::move(a1), std::move(a2));
}

// ---- Paired tests ----

// test (guarded values over a1) (guarded values over a2); 0.0 when a value
// is infinite or NaN.
double score_stat_a(const two_sample_test& test, const tree_arr& a1, const tree_arr& a2, const evaluator& ev);
scorer score_stat_a(two_sample_test test, tree_arr a1, tree_arr a2);
// score_stat_a over the trees of two files, read once.
scorer score_stat(two_sample_test test, const std::string& name1, const std::string& name2);

scorer sgn_wilcox(const std::string& name1, const std::string& name2);
scorer sign(const std::string& name1, const std::string& name2);
scorer nl_sign(const std::string& name1, const std::string& name2);

double sgn_wilcox_a(const tree_arr& a1, const tree_arr& a2, const evaluator& ev);
double sign_a(const tree_arr& a1, const tree_arr& a2, const evaluator& ev);
double nl_sign_a(const tree_arr& a1, const tree_arr& a2, const evaluator& ev);

// The paired test with a tie limit: with va, vb the guarded values over a
// and b, the number of pairs with va[i] - vb[i] == 0.0 is counted; when
// more than the fraction max_tie_frac of the pairs tie, the score is
// tie_fun(ties), else test(va, vb). A non-finite value scores 0.0.
double score_stat_no_ties_a(const two_sample_test& test, const tie_fun& tf, double max_tie_frac, const tree_arr& a,
                            const tree_arr& b, const evaluator& ev);
scorer score_stat_no_ties_a(two_sample_test test, tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b);
// The same over the trees of two files, read once.
scorer score_stat_no_ties(two_sample_test test, tie_fun tf, double max_tie_frac, const std::string& name1,
                          const std::string& name2);

// The tie functions: the number of ties as a float, and the constant 0.0.
double tie_count(int ties);
double tie_zero(int ties);

scorer sgn_wilcox_no_ties(double max_tie_frac, const std::string& name1, const std::string& name2);
scorer sign_no_ties(double max_tie_frac, const std::string& name1, const std::string& name2);
// The align mode: minus log10 of the sign test, 0.0 on too many ties.
scorer nl_sign_no_ties(double max_tie_frac, const std::string& name1, const std::string& name2);

scorer sgn_wilcox_no_ties_a(tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b);
scorer sign_no_ties_a(tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b);
scorer nl_sign_no_ties_a(tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b);

// ---- Other scorers and their pieces ----

// x when x > 0.5, else 1 - x.
double flip_up(double x);

using Common_base::check_float_fun;

// The share of paired trees whose first value is strictly below the second,
// folded by flip_up; 0.5 when a value is infinite or NaN. Lists of different
// lengths fail with Invalid_argument.
scorer percent_split(const std::string& name1, const std::string& name2);

// The unalign mode: the empirical power at the level of the alternative
// sample (second file) against the null sample (first file); 0.0 when a
// value is infinite or NaN.
scorer power(double level, const std::string& null_name, const std::string& alt_name);

// Pairs of consecutive elements: (l0, l1), (l2, l3), ... An odd length fails
// with Assert_failure ("common/score", 144, 2).
template <class T>
std::vector<std::pair<T, T>> pairize(const std::vector<T>& l) {
  if (l.size() % 2 != 0) throw Assert_failure("common/score", 144, 2);
  std::vector<std::pair<T, T>> r;
  r.reserve(l.size() / 2);
  for (size_t i = 0; i < l.size(); i += 2) r.emplace_back(l[i], l[i + 1]);
  return r;
}

// 0.0 + l1[0] l2[0] + l1[1] l2[1] + ..., in order; lists of different
// lengths fail with Invalid_argument.
double dot_prod(const float_arr& l1, const float_arr& l2);

// (reference trees, alternative trees) per two actual lines of a chunk file
// (lines neither blank nor comments, each one trailing whitespace character
// removed, each naming a tree file). Failure "Zero lines in chunk file NAME"
// or "Not an even number of actual lines in chunk file NAME".
using chunk_pair = std::pair<tree_arr, tree_arr>;
std::vector<chunk_pair> chunk_pairs_of_file(const std::string& chunk_name);

// The chunk mode: the powers over the pairs of the chunk file, weighted by
// the number of alternative trees. Values are not guarded: the power leaves
// infinite and NaN values out.
scorer chunk_power(double level, const std::string& chunk_name);

// Counts per distinct value, in ascending order (-0.0 and 0.0 are one key;
// NaN, if ever entered, sorts first).
struct float_order {
  bool operator()(double a, double b) const { return std::isnan(a) ? !std::isnan(b) : a < b; }
};
using count_table = std::map<double, int, float_order>;
void add_to_count(count_table& table, double key);

// (the number of elements of l below x + half the number equal to x) /
// the length of l; NaN for an empty l.
double fract_pos(double x, const float_arr& l);

// The mean position of each single's value within its group's (guarded)
// values, folded by flip_up; 0.5 when a member's value is infinite or NaN.
scorer avg_loc(const std::string& singles_name, const std::string& lists_name);

// The aligned arrays A and B of the singles and lists files: one position
// per group member, A holding the group's single and B the member. Groups
// run from the last to the first, members in group order.
std::pair<tree_arr, tree_arr> sl_aligned_arrays(const std::string& singles_name, const std::string& lists_name);

// f applied to the aligned arrays A and B.
template <class F>
auto conv_a_to_sl_fname(F f, const std::string& singles_name, const std::string& lists_name) {
  auto [a, b] = sl_aligned_arrays(singles_name, lists_name);
  return f(std::move(a), std::move(b));
}

scorer sl_sgn_wilcox_no_ties(double max_tie_frac, const std::string& singles_name, const std::string& lists_name);
scorer sl_sign_no_ties(double max_tie_frac, const std::string& singles_name, const std::string& lists_name);
// The sl mode: the align-mode score over the (single, member) pairs.
scorer sl_nl_sign_no_ties(double max_tie_frac, const std::string& singles_name, const std::string& lists_name);

// All shapes with n leaves, in enumeration order, and the square matrix of
// the file, n being the digits right before the final ".txt" of the name.
// Failure "NAME is not a square matrix"; Not_found when the name has no such
// digits (both after the whole matrix has been read).
using qf_data = std::pair<std::vector<btree>, Mat::MatC::t>;
qf_data trees_and_mat_from_file(const std::string& name);
// Leaf counts with more than max_enumerated_shapes shapes are never
// enumerated: no matrix that fits in memory has that many rows, so
// trees_and_mat_from_file fails at once with the size failure of the
// quadratic form, and the qf scorer gives that failure at every scoring.
// shape_count_above: whether more than `bound` shapes have n leaves.
bool shape_count_above(int n, double bound);
inline constexpr double max_enumerated_shapes = 2e7;

// The qf mode: with M the matrix (or P M P for a projection file P; an empty
// proj_name means none) and lo, hi its extreme eigenvalues, the score is
// (u^T M u - lo) / (hi - lo) for u the centred unit vector of the values over
// all shapes; 0.0 when a value is infinite or NaN. Failure "dimensions of qf
// matrix and projection matrix don't match." when P has another row count.
// A matrix whose size is not the shape count fails when it first scores.
scorer qf(const std::string& matrix_name, const std::string& proj_name);

}  // namespace Score
