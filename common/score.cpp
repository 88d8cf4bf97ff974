#include "score.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "number.hpp"
#include "pcre.hpp"
#include "resolution.hpp"
#include "stats.hpp"

namespace Score {

namespace {

using Common_base::Bad_float;

// The values of the evaluator over the trees, each one passed through the
// finite-float guard: the first infinite or NaN value raises Bad_float.
float_arr guarded_values(const evaluator& ev, std::span<const btree> trees) {
  float_arr v;
  v.reserve(trees.size());
  for (btree t : trees) v.push_back(check_float_fun(ev, t));
  return v;
}

// The plain values, for the tests that filter non-finite values themselves.
float_arr plain_values(const evaluator& ev, std::span<const btree> trees) {
  float_arr v;
  v.reserve(trees.size());
  for (btree t : trees) v.push_back(ev(t));
  return v;
}

double minus(double a, double b) { return a - b; }

// f of the guarded values of two tree arrays, get(0) and then get(1); 0.0
// when either holds an infinite or NaN value.
template <class Get, class F>
double on_guarded_pair(const Get& get, const F& f) {
  float_arr a, b;
  try {
    a = get(0);
    b = get(1);
  } catch (const Bad_float&) {
    return 0.0;
  }
  return f(a, b);
}

// The tree arrays of a scorer, prepared when it is built: all their trees in
// one tree set, so that a statistic is evaluated once per distinct subshape
// of all of them.
class Prepared {
 public:
  explicit Prepared(const std::vector<const tree_arr*>& arrays) {
    std::vector<btree> all;
    starts_.push_back(0);
    for (const tree_arr* a : arrays) {
      all.insert(all.end(), a->begin(), a->end());
      starts_.push_back(all.size());
    }
    set_ = TreeAE::Tree_set(all);
  }
  const TreeAE::Tree_set& set() const { return set_; }
  size_t start(size_t k) const { return starts_[k]; }
  size_t size(size_t k) const { return starts_[k + 1] - starts_[k]; }
  // The trees of array k.
  std::span<const btree> array(size_t k) const { return {set_.trees().data() + start(k), size(k)}; }

 private:
  TreeAE::Tree_set set_;
  std::vector<size_t> starts_;  // array k holds trees starts_[k] to starts_[k + 1] - 1
};

// The values of one evaluator over the arrays of a scorer. When the
// evaluator allows it, every value is computed at once, up front (nothing
// can fail then); otherwise each value is computed when it is asked for, in
// the order it is asked for, as a plain loop over the trees would.
class Values {
 public:
  Values(const evaluator& ev, const Prepared& data) : ev_(ev), data_(data), bulk_(ev.in_bulk()) {
    if (bulk_) ev.values(data.set(), all_);
  }

  // The values over array k, each through the finite-float guard (the first
  // infinite or NaN value in array order raises Bad_float).
  float_arr guarded(size_t k) const {
    if (!bulk_) return guarded_values(ev_, data_.array(k));
    float_arr v = slice(k);
    for (double x : v) Common_base::check_float(x);
    return v;
  }
  // The values over array k.
  float_arr plain(size_t k) const { return bulk_ ? slice(k) : plain_values(ev_, data_.array(k)); }
  // The value on tree i of array k.
  double value(size_t k, size_t i) const { return bulk_ ? all_[data_.start(k) + i] : ev_(data_.array(k)[i]); }

 private:
  float_arr slice(size_t k) const {
    auto b = all_.begin() + static_cast<std::ptrdiff_t>(data_.start(k));
    return float_arr(b, b + static_cast<std::ptrdiff_t>(data_.size(k)));
  }

  const evaluator& ev_;
  const Prepared& data_;
  const bool bulk_;
  float_arr all_;
};

}  // namespace

// ---- Evaluators ----

evaluator::evaluator(const stat& st) : c_(TreeAE::Stat<Number::Float>::compile(st)) {}

evaluator::evaluator(std::shared_ptr<const compiled> c) : c_(std::move(c)) {}

void evaluator::values(const TreeAE::Tree_set& ts, std::vector<double>& out) const {
  if (in_bulk()) {
    c_->eval_all(ts, out);
    return;
  }
  out.clear();
  out.reserve(ts.size());
  for (btree t : ts.trees()) out.push_back((*this)(t));
}

// ---- Small arithmetic ----

double int_div(int a, int b) { return static_cast<double>(a) / static_cast<double>(b); }

double cutoff_neg_log(double p) {
  double l = std::log(p);
  if (!Stats::is_ok(l)) return 0.0;
  if (l > 0.0) return 0.0;
  return (-l) / 2.30258509;
}

double nl_stat(const two_sample_test& test, const float_arr& a, const float_arr& b) {
  return cutoff_neg_log(test(a, b));
}

two_sample_test nl_stat(two_sample_test test) {
  return [test = std::move(test)](const float_arr& a, const float_arr& b) { return nl_stat(test, a, b); };
}

// ---- Tree data ----

// The names are dropped: they are never built.
tree_list file_to_btree_list(const std::string& name) { return Btree::tree_shapes_of_newick_file(name); }

tree_arr file_to_btree_arr(const std::string& name) { return file_to_btree_list(name); }

std::pair<tree_list, tree_list> get_tree_lists(const std::string& name1, const std::string& name2) {
  tree_list l1 = file_to_btree_list(name1);
  tree_list l2 = file_to_btree_list(name2);
  return {std::move(l1), std::move(l2)};
}

std::pair<tree_arr, tree_arr> get_tree_arrs(const std::string& name1, const std::string& name2) {
  return get_tree_lists(name1, name2);
}

std::vector<tree_list> tree_list_list_of_file(const std::string& name) {
  static const Pcre::Regex blank("^\\s*$");
  static const Pcre::Regex comment("^\\s*#");
  const std::vector<std::string> lines = Common_base::file_to_line_list(name);
  std::vector<tree_list> groups;
  tree_list open;
  for (const std::string& line : lines) {
    if (blank.matches(line) && !open.empty()) {
      groups.push_back(std::move(open));
      open.clear();
    } else if (comment.matches(line)) {
      // skipped
    } else {
      open.push_back(Btree::of_newick(line));
    }
  }
  if (!open.empty()) groups.push_back(std::move(open));
  return groups;
}

std::pair<tree_list, std::vector<tree_list>> get_singles_lists(const std::string& singles_name,
                                                               const std::string& lists_name) {
  tree_list singles = file_to_btree_list(singles_name);
  std::vector<tree_list> groups = tree_list_list_of_file(lists_name);
  if (singles.size() != groups.size())
    throw Failure("the files " + singles_name + " and " + lists_name + " have \\\n    incompatible sizes.");
  return {std::move(singles), std::move(groups)};
}

// ---- Paired tests ----

double score_stat_a(const two_sample_test& test, const tree_arr& a1, const tree_arr& a2, const evaluator& ev) {
  return on_guarded_pair([&](int k) { return guarded_values(ev, k == 0 ? a1 : a2); }, test);
}

scorer score_stat_a(two_sample_test test, tree_arr a1, tree_arr a2) {
  auto data = std::make_shared<const Prepared>(std::vector<const tree_arr*>{&a1, &a2});
  return [test = std::move(test), data](const evaluator& ev) {
    Values vals(ev, *data);
    return on_guarded_pair([&](int k) { return vals.guarded(k); }, test);
  };
}

scorer score_stat(two_sample_test test, const std::string& name1, const std::string& name2) {
  return conv_a_to_fname(
      [&test](tree_arr a1, tree_arr a2) { return score_stat_a(std::move(test), std::move(a1), std::move(a2)); },
      name1, name2);
}

scorer sgn_wilcox(const std::string& name1, const std::string& name2) {
  return score_stat(Stats::sgn_wilcox_p, name1, name2);
}
scorer sign(const std::string& name1, const std::string& name2) { return score_stat(Stats::sign_p, name1, name2); }
scorer nl_sign(const std::string& name1, const std::string& name2) {
  return score_stat(nl_stat(Stats::sign_p), name1, name2);
}

double sgn_wilcox_a(const tree_arr& a1, const tree_arr& a2, const evaluator& ev) {
  return score_stat_a(Stats::sgn_wilcox_p, a1, a2, ev);
}
double sign_a(const tree_arr& a1, const tree_arr& a2, const evaluator& ev) {
  return score_stat_a(Stats::sign_p, a1, a2, ev);
}
double nl_sign_a(const tree_arr& a1, const tree_arr& a2, const evaluator& ev) {
  return score_stat_a([](const float_arr& a, const float_arr& b) { return nl_stat(Stats::sign_p, a, b); }, a1, a2,
                      ev);
}

namespace {

// The paired test on guarded values, unless too many pairs tie.
double no_ties_test(const two_sample_test& test, const tie_fun& tf, double max_tie_frac, const float_arr& va,
                    const float_arr& vb) {
  const float_arr d = Stats::array_map2(minus, va, vb);
  int ties = Stats::count([](double x) { return x == 0.0; }, d);
  double frac = static_cast<double>(ties) / static_cast<double>(va.size());
  // frac is NaN without pairs: the test decides then.
  if (max_tie_frac < frac) return tf(ties);
  return test(va, vb);
}

}  // namespace

double score_stat_no_ties_a(const two_sample_test& test, const tie_fun& tf, double max_tie_frac, const tree_arr& a,
                            const tree_arr& b, const evaluator& ev) {
  return on_guarded_pair([&](int k) { return guarded_values(ev, k == 0 ? a : b); },
                         [&](const float_arr& va, const float_arr& vb) {
                           return no_ties_test(test, tf, max_tie_frac, va, vb);
                         });
}

scorer score_stat_no_ties_a(two_sample_test test, tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b) {
  auto data = std::make_shared<const Prepared>(std::vector<const tree_arr*>{&a, &b});
  return [test = std::move(test), tf = std::move(tf), max_tie_frac, data](const evaluator& ev) {
    Values vals(ev, *data);
    return on_guarded_pair([&](int k) { return vals.guarded(k); },
                           [&](const float_arr& va, const float_arr& vb) {
                             return no_ties_test(test, tf, max_tie_frac, va, vb);
                           });
  };
}

scorer score_stat_no_ties(two_sample_test test, tie_fun tf, double max_tie_frac, const std::string& name1,
                          const std::string& name2) {
  auto [a, b] = get_tree_arrs(name1, name2);
  return score_stat_no_ties_a(std::move(test), std::move(tf), max_tie_frac, std::move(a), std::move(b));
}

double tie_count(int ties) { return static_cast<double>(ties); }
double tie_zero(int) { return 0.0; }

scorer sgn_wilcox_no_ties(double max_tie_frac, const std::string& name1, const std::string& name2) {
  return score_stat_no_ties(Stats::sgn_wilcox_p, tie_count, max_tie_frac, name1, name2);
}
scorer sign_no_ties(double max_tie_frac, const std::string& name1, const std::string& name2) {
  return score_stat_no_ties(Stats::sign_p, tie_count, max_tie_frac, name1, name2);
}
scorer nl_sign_no_ties(double max_tie_frac, const std::string& name1, const std::string& name2) {
  return score_stat_no_ties(nl_stat(Stats::sign_p), tie_zero, max_tie_frac, name1, name2);
}

scorer sgn_wilcox_no_ties_a(tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b) {
  return score_stat_no_ties_a(Stats::sgn_wilcox_p, std::move(tf), max_tie_frac, std::move(a), std::move(b));
}
scorer sign_no_ties_a(tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b) {
  return score_stat_no_ties_a(Stats::sign_p, std::move(tf), max_tie_frac, std::move(a), std::move(b));
}
scorer nl_sign_no_ties_a(tie_fun tf, double max_tie_frac, tree_arr a, tree_arr b) {
  return score_stat_no_ties_a(nl_stat(Stats::sign_p), std::move(tf), max_tie_frac, std::move(a), std::move(b));
}

// ---- Other scorers and their pieces ----

double flip_up(double x) { return x > 0.5 ? x : 1.0 - x; }

scorer percent_split(const std::string& name1, const std::string& name2) {
  auto [l1, l2] = get_tree_lists(name1, name2);
  auto data = std::make_shared<const Prepared>(std::vector<const tree_arr*>{&l1, &l2});
  return [data](const evaluator& ev) {
    Values vals(ev, *data);
    const size_t n1 = data->size(0), n2 = data->size(1);
    int below = 0;
    try {
      size_t n = std::min(n1, n2);
      for (size_t i = 0; i < n; ++i) {
        double v1 = Common_base::check_float(vals.value(0, i));
        double v2 = Common_base::check_float(vals.value(1, i));
        if (v1 < v2) ++below;
      }
    } catch (const Bad_float&) {
      return 0.5;
    }
    if (n1 != n2) throw Invalid_argument("percent_split: lists of different lengths");
    return flip_up(int_div(below, static_cast<int>(n1)));
  };
}

scorer power(double level, const std::string& null_name, const std::string& alt_name) {
  auto [a1, a2] = get_tree_arrs(null_name, alt_name);
  auto data = std::make_shared<const Prepared>(std::vector<const tree_arr*>{&a1, &a2});
  return [level, data](const evaluator& ev) {
    Values vals(ev, *data);
    return on_guarded_pair([&](int k) { return vals.guarded(k); },
                           [&](const float_arr& x, const float_arr& y) { return Stats::power(level, x, y); });
  };
}

double dot_prod(const float_arr& l1, const float_arr& l2) {
  if (l1.size() != l2.size()) throw Invalid_argument("dot_prod: lists of different lengths");
  double acc = 0.0;
  for (size_t i = 0; i < l1.size(); ++i) acc = acc + l1[i] * l2[i];
  return acc;
}

std::vector<chunk_pair> chunk_pairs_of_file(const std::string& chunk_name) {
  std::vector<std::string> lines = Common_base::file_to_thing_list(
      chunk_name, Common_base::not_empty_or_comment, [](const std::string& l) { return l; });
  if (lines.empty()) throw Failure("Zero lines in chunk file " + chunk_name);
  if (lines.size() % 2 != 0) throw Failure("Not an even number of actual lines in chunk file " + chunk_name);
  std::vector<tree_arr> arrs;
  arrs.reserve(lines.size());
  for (const std::string& name : lines) arrs.push_back(file_to_btree_arr(name));
  return pairize(arrs);
}

scorer chunk_power(double level, const std::string& chunk_name) {
  std::vector<chunk_pair> pairs = chunk_pairs_of_file(chunk_name);
  float_arr weights;
  weights.reserve(pairs.size());
  for (const chunk_pair& p : pairs) weights.push_back(static_cast<double>(p.second.size()));
  // Arrays 2i and 2i + 1: the reference and alternative trees of pair i.
  std::vector<const tree_arr*> arrays;
  for (const chunk_pair& p : pairs) {
    arrays.push_back(&p.first);
    arrays.push_back(&p.second);
  }
  auto data = std::make_shared<const Prepared>(arrays);
  return [level, n_pairs = pairs.size(), weights = std::move(weights), data](const evaluator& ev) {
    Values vals(ev, *data);
    double total = 0.0;
    for (double w : weights) total = total + w;
    float_arr powers;
    powers.reserve(n_pairs);
    for (size_t i = 0; i < n_pairs; ++i) {
      float_arr r = vals.plain(2 * i);
      float_arr b = vals.plain(2 * i + 1);
      powers.push_back(Stats::power(level, r, b));
    }
    return dot_prod(powers, weights) / total;
  };
}

void add_to_count(count_table& table, double key) { ++table[key]; }

double fract_pos(double x, const float_arr& l) {
  count_table table;
  for (double v : l) add_to_count(table, v);
  double pos = 0.0;
  // Every distinct value is visited: NaN keys sort first and compare false.
  for (const auto& [v, n] : table) {
    if (v < x)
      pos = pos + static_cast<double>(n);
    else if (v == x)
      pos = pos + 0.5 * static_cast<double>(n);
  }
  return pos / static_cast<double>(l.size());
}

scorer avg_loc(const std::string& singles_name, const std::string& lists_name) {
  auto [singles, groups] = get_singles_lists(singles_name, lists_name);
  // Array 0: the singles; array 1 + i: the members of group i.
  std::vector<const tree_arr*> arrays{&singles};
  for (const tree_list& g : groups) arrays.push_back(&g);
  auto data = std::make_shared<const Prepared>(arrays);
  return [n_singles = singles.size(), data](const evaluator& ev) {
    Values vals(ev, *data);
    double sum = 0.0;
    try {
      for (size_t i = 0; i < n_singles; ++i) {
        double x = vals.value(0, i);
        sum = sum + fract_pos(x, vals.guarded(1 + i));
      }
    } catch (const Bad_float&) {
      return 0.5;
    }
    return flip_up(sum / static_cast<double>(n_singles));
  };
}

std::pair<tree_arr, tree_arr> sl_aligned_arrays(const std::string& singles_name, const std::string& lists_name) {
  auto [singles, groups] = get_singles_lists(singles_name, lists_name);
  size_t m = 0;
  for (const tree_list& g : groups) m += g.size();
  tree_arr a, b;
  a.reserve(m);
  b.reserve(m);
  // Each group in turn goes in front of what is there: the last group first.
  for (size_t i = groups.size(); i-- > 0;) {
    a.insert(a.end(), groups[i].size(), singles[i]);
    b.insert(b.end(), groups[i].begin(), groups[i].end());
  }
  if (a.size() != b.size()) throw Assert_failure("common/score", 251, 2);
  return {std::move(a), std::move(b)};
}

scorer sl_sgn_wilcox_no_ties(double max_tie_frac, const std::string& singles_name, const std::string& lists_name) {
  return conv_a_to_sl_fname(
      [max_tie_frac](tree_arr a, tree_arr b) {
        return sgn_wilcox_no_ties_a(tie_count, max_tie_frac, std::move(a), std::move(b));
      },
      singles_name, lists_name);
}

scorer sl_sign_no_ties(double max_tie_frac, const std::string& singles_name, const std::string& lists_name) {
  return conv_a_to_sl_fname(
      [max_tie_frac](tree_arr a, tree_arr b) {
        return sign_no_ties_a(tie_count, max_tie_frac, std::move(a), std::move(b));
      },
      singles_name, lists_name);
}

scorer sl_nl_sign_no_ties(double max_tie_frac, const std::string& singles_name, const std::string& lists_name) {
  return conv_a_to_sl_fname(
      [max_tie_frac](tree_arr a, tree_arr b) {
        return nl_sign_no_ties_a(tie_zero, max_tie_frac, std::move(a), std::move(b));
      },
      singles_name, lists_name);
}

bool shape_count_above(int n, double bound) {
  // Unordered shapes with k leaves: w(k) = sum over i < k - i of w(i) w(k - i),
  // plus w(k/2) (w(k/2) + 1) / 2 for even k.
  if (n < 2) return 1.0 > bound;
  // The counts grow geometrically: the table stays short even for the
  // largest n, so it grows as it goes rather than being sized by n.
  std::vector<double> w{0.0, 1.0};
  for (int k = 2; k <= n; ++k) {
    double c = 0.0;
    for (int i = 1; 2 * i < k; ++i) c += w[i] * w[k - i];
    if (k % 2 == 0) c += w[k / 2] * (w[k / 2] + 1.0) / 2.0;
    if (c > bound) return true;
    w.push_back(c);
  }
  return false;
}

namespace {
// The matrix of a qf matrix file, checked square, and the leaf count that
// its name gives.
std::pair<int, Mat::MatC::t> leaf_count_and_mat_from_file(const std::string& name) {
  static const Pcre::Regex leaf_count("(\\d+)\\.txt$");
  Mat::MatC::t m = Mat::MatC::of_file(name);
  if (Mat::MatC::n_rows(m) != Mat::MatC::n_cols(m)) throw Failure(name + " is not a square matrix");
  std::vector<std::string_view> groups;
  if (!leaf_count.find_groups(name, 0, groups)) throw Not_found();
  return {Number::int_of_string(std::string(groups[1])), std::move(m)};
}

// Whether the shapes of n leaves are far too many to enumerate: then no
// matrix that fits in memory has a row for each of them, and the quadratic
// form over their values would fail on the size mismatch.
bool beyond_enumeration(int n, const Mat::MatC::t& m) {
  return shape_count_above(n, max_enumerated_shapes) &&
         static_cast<double>(Mat::MatC::n_rows(m)) < max_enumerated_shapes;
}

[[noreturn]] void qf_size_mismatch() { throw Assert_failure("common/mat", 226, 4); }
}  // namespace

qf_data trees_and_mat_from_file(const std::string& name) {
  auto [n, m] = leaf_count_and_mat_from_file(name);
  if (beyond_enumeration(n, m)) qf_size_mismatch();
  return {Btree::generate_all(n), std::move(m)};
}

scorer qf(const std::string& matrix_name, const std::string& proj_name) {
  using M = Mat::MatC;
  auto [n, m0] = leaf_count_and_mat_from_file(matrix_name);
  // Too many shapes to enumerate: every scoring fails on the size mismatch,
  // after the projection file has been read and checked as usual.
  const bool too_many = beyond_enumeration(n, m0);
  tree_arr shapes = too_many ? tree_arr{} : Btree::generate_all(n);
  M::t m;
  if (proj_name.empty()) {
    m = std::move(m0);
  } else {
    M::t p = M::of_file(proj_name);
    if (M::n_rows(m0) != M::n_rows(p)) throw Failure("dimensions of qf matrix and projection matrix don't match.");
    M::t m0p = M::mul(m0, p);
    m = M::mul(p, m0p);
  }
  auto [lo, hi] = Resolution::extremal_eigvs(m);
  if (too_many) return [](const evaluator&) -> double { qf_size_mismatch(); };
  auto data = std::make_shared<const Prepared>(std::vector<const tree_arr*>{&shapes});
  return [data, m = std::move(m), lo = lo, hi = hi](const evaluator& ev) {
    Values vals(ev, *data);
    float_arr v;
    try {
      v = vals.guarded(0);
    } catch (const Bad_float&) {
      return 0.0;
    }
    float_arr u = Resolution::normalize(Resolution::center(v));
    double q = M::qf_symm(m, u);
    return (q - lo) / (hi - lo);
  };
}

}  // namespace Score
