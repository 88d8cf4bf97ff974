// Matrices over any number kind, with their text format.
//
// `Mat::Matrix<N, S>` is written once over a number kind N (Number::Float,
// Number::Int, ...) and a storage S, and gives the matrix operations as
// static members. Three storages exist:
//   - `Mat::ArrArr<N>`: an array of row arrays, over any kind (rows may even
//     differ in length; the column count is the length of row 0);
//   - `Mat::StorageC`: a dense array of doubles in row-major order;
//   - `Mat::StorageF`: a dense array of doubles in column-major order, the
//     layout that LAPACK takes.
// The float instances the system works with are `Mat::MatC` and `Mat::MatF`.
//
// Matrices are values: every operation builds a fresh matrix or vector and
// leaves its arguments alone; only `set` writes in place. Traversals run rows
// ascending and, within a row, columns ascending; every sum starts from the
// kind's zero and adds its terms in index order, so results are the same bit
// for bit whatever the storage.
//
// Failures: Failure "apply_el_wise : dimensions incompatible" for shapes that
// do not fit, Assert_failure ("common/mat", line, column) for the internal
// checks, Invalid_argument "index out of bounds" for a cell outside a matrix.
// Reading or writing errors of the system pass through as Sys_error: the
// system's reason for a channel, "name: reason" for a file.
#pragma once
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base.hpp"
#include "failure.hpp"
#include "number.hpp"

namespace Mat {

// Assert_failure ("common/mat", line, column).
[[noreturn]] void assert_failure(int line, int column);
// Failure "apply_el_wise : dimensions incompatible".
[[noreturn]] void dimensions_incompatible();
// Invalid_argument for a negative row or column count.
[[noreturn]] void negative_dimension();
// Invalid_argument for rows of unequal length given to a dense storage.
[[noreturn]] void not_rectangular();

// ---------------------------------------------------------------- storages

// Array of row arrays over the kind N.
template <class N>
struct ArrArr {
  using elt = typename N::t;
  using t = std::vector<std::vector<elt>>;
  static constexpr bool dense = false;
  static constexpr bool col_major = false;

  // Every cell the kind's zero; a negative column count goes unnoticed when
  // there are no rows.
  static t create(int r, int c) { return create_and_set(r, c, N::zero); }
  // Every cell x, each row its own array.
  static t create_and_set(int r, int c, elt x) {
    if (r < 0 || (r > 0 && c < 0)) negative_dimension();
    return t(static_cast<size_t>(r), std::vector<elt>(static_cast<size_t>(r > 0 ? c : 0), x));
  }
  static elt get(const t& m, int i, int j) {
    if (i < 0 || static_cast<size_t>(i) >= m.size()) Failures::index_out_of_bounds();
    const auto& row = m[static_cast<size_t>(i)];
    if (j < 0 || static_cast<size_t>(j) >= row.size()) Failures::index_out_of_bounds();
    return row[static_cast<size_t>(j)];
  }
  static void set(t& m, int i, int j, elt x) {
    if (i < 0 || static_cast<size_t>(i) >= m.size()) Failures::index_out_of_bounds();
    auto& row = m[static_cast<size_t>(i)];
    if (j < 0 || static_cast<size_t>(j) >= row.size()) Failures::index_out_of_bounds();
    row[static_cast<size_t>(j)] = x;
  }
  // Keeps the rows as they are given: no copy, no shape check.
  static t of_arr_arr(t a) { return a; }
  static int n_rows(const t& m) { return static_cast<int>(m.size()); }
  // The length of row 0; a matrix without rows has none.
  static int n_cols(const t& m) {
    if (m.empty()) Failures::index_out_of_bounds();
    return static_cast<int>(m[0].size());
  }
  static bool equal(const t& a, const t& b) { return a == b; }
};

// A dense matrix of doubles: `rows` x `cols` cells in `data`, row after row
// (ColMajor false) or column after column (ColMajor true).
template <bool ColMajor>
struct Dense {
  int rows = 0;
  int cols = 0;
  std::vector<double> data;

  size_t offset(int i, int j) const {
    return ColMajor ? static_cast<size_t>(j) * static_cast<size_t>(rows) + static_cast<size_t>(i)
                    : static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j);
  }
};
using DenseC = Dense<false>;
using DenseF = Dense<true>;

template <bool ColMajor>
struct DenseStorage {
  using elt = double;
  using t = Dense<ColMajor>;
  static constexpr bool dense = true;
  static constexpr bool col_major = ColMajor;

  static t create(int r, int c) {
    if (r < 0 || c < 0) negative_dimension();
    t m;
    m.rows = r;
    m.cols = c;
    m.data.resize(static_cast<size_t>(r) * static_cast<size_t>(c));
    return m;
  }
  static t create_and_set(int r, int c, double x) {
    t m = create(r, c);
    std::fill(m.data.begin(), m.data.end(), x);
    return m;
  }
  static double get(const t& m, int i, int j) {
    if (i < 0 || i >= m.rows || j < 0 || j >= m.cols) Failures::index_out_of_bounds();
    return m.data[m.offset(i, j)];
  }
  static void set(t& m, int i, int j, double x) {
    if (i < 0 || i >= m.rows || j < 0 || j >= m.cols) Failures::index_out_of_bounds();
    m.data[m.offset(i, j)] = x;
  }
  // A copy; the column count is the length of the first row (0 without
  // rows), and every row must have it.
  static t of_arr_arr(const std::vector<std::vector<double>>& a) {
    size_t c = a.empty() ? 0 : a[0].size();
    for (const auto& row : a)
      if (row.size() != c) not_rectangular();
    t m = create(static_cast<int>(a.size()), static_cast<int>(c));
    for (int i = 0; i < m.rows; ++i)
      for (int j = 0; j < m.cols; ++j) m.data[m.offset(i, j)] = a[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return m;
  }
  static int n_rows(const t& m) { return m.rows; }
  static int n_cols(const t& m) { return m.cols; }
  static bool equal(const t& a, const t& b) {
    return a.rows == b.rows && a.cols == b.cols && a.data == b.data;
  }
};
using StorageC = DenseStorage<false>;
using StorageF = DenseStorage<true>;

// ------------------------------------------------ helpers outside matrices

// True for tab, space and newline: the only characters that separate words.
inline bool is_space(char c) { return c == '\t' || c == ' ' || c == '\n'; }

// The state of the word splitter: inside a word or not, where the current
// word starts, and the words found so far.
struct Split_state {
  bool in_word = false;
  size_t start = 0;
  std::vector<std::string> words;
};
// Closes the word being read at position p of s, if one is open.
void attempt_terminate(Split_state& st, const std::string& s, size_t p);
// The maximal runs of characters other than tab, space and newline, in order.
std::vector<std::string> split_on_space(const std::string& s);
// Every line of the channel, in order, each without its newline; a last line
// without a newline counts, and a carriage return stays in its line. A failed
// read is Sys_error, not the end of the channel.
std::vector<std::string> readlines(std::istream& in);
// The numbers of the kind read from the words of the line, leftmost first.
template <class N>
std::vector<typename N::t> arr_of_line(const std::string& line) {
  std::vector<typename N::t> r;
  for (const auto& w : split_on_space(line)) r.push_back(N::of_string(w));
  return r;
}
// 0, 1, ..., n - 1 with the entries at x and y swapped for each pair (x, y),
// in list order.
std::vector<int> make_perm_arr(const std::vector<std::pair<int, int>>& pairs, int n);

namespace detail {
// The whole text of a channel (Sys_error with the system's reason when it
// cannot be read), or of a file (Sys_error "name: reason" when it cannot be
// opened or read).
std::string slurp(std::istream& in);
std::string slurp_file(const std::string& name);
// Float cells of a matrix text, row after row, with the word count of each
// line. Each word is read exactly as Number::Float::of_string reads it. The
// text is read to its end first: a failure to read wins over a word that is
// no number, which fails as the kind fails.
struct Float_text {
  std::vector<double> cells;
  std::vector<size_t> row_len;
};
Float_text read_float_text(std::istream& in);
Float_text read_float_file(const std::string& name);
// Creates or truncates a file for writing (Sys_error when it cannot), hands
// it to `write`, and closes it. A failure of the file's channel, whether
// `write` reports it or the closing flush meets it, is "name: reason".
void with_out_file(const std::string& name, void (*write)(std::ostream&, const void*), const void* arg);
// c = a . b for row-major a (m x k) and b (k x n): each cell starts from 0.0
// and adds a_ik * b_kj for k ascending (b_kj * a_ik when swap is set).
void gemm_row_major(const double* a, const double* b, double* c, size_t m, size_t k, size_t n, bool swap);
}  // namespace detail

// ---------------------------------------------------------------- matrices

template <class N, class S>
struct Matrix {
  using elt = typename N::t;
  using t = typename S::t;
  using vec = std::vector<elt>;
  static_assert(std::is_same_v<elt, typename S::elt>, "the storage holds another kind of number");

  // ---- the storage's operations ----
  static t create(int r, int c) { return S::create(r, c); }
  static t create_and_set(int r, int c, elt x) { return S::create_and_set(r, c, x); }
  static elt get(const t& m, int i, int j) { return S::get(m, i, j); }
  static void set(t& m, int i, int j, elt x) { S::set(m, i, j, x); }
  static t of_arr_arr(std::vector<std::vector<elt>> a) { return S::of_arr_arr(std::move(a)); }
  static int n_rows(const t& m) { return S::n_rows(m); }
  static int n_cols(const t& m) { return S::n_cols(m); }
  static bool equal(const t& a, const t& b) { return S::equal(a, b); }

  // ---- traversal ----
  // f (cell), row-major; the column count is asked once per row.
  template <class F>
  static void iter(F&& f, const t& m) {
    int r = n_rows(m);
    for (int i = 0; i < r; ++i) {
      int c = n_cols(m);
      for (int j = 0; j < c; ++j) f(get(m, i, j));
    }
  }
  // f (row, column, cell), row-major.
  template <class F>
  static void iterij(F&& f, const t& m) {
    int r = n_rows(m);
    for (int i = 0; i < r; ++i) {
      int c = n_cols(m);
      for (int j = 0; j < c; ++j) f(i, j, get(m, i, j));
    }
  }
  template <class F>
  static t map(F&& f, const t& m) {
    int c = n_cols(m);
    int r = n_rows(m);
    t res = create(r, c);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j) set(res, i, j, f(get(m, i, j)));
    return res;
  }
  // r x c, cell f (i, j), f called once per cell in row-major order.
  template <class F>
  static t init(int r, int c, F&& f) {
    t res = create(r, c);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j) set(res, i, j, f(i, j));
    return res;
  }

  // ---- construction ----
  static t zero(int r, int c) { return create_and_set(r, c, N::zero); }
  static t id(int n) {
    t m = zero(n, n);
    for (int i = 0; i < n; ++i) set(m, i, i, N::one);
    return m;
  }
  template <class F>
  static t diag_f(F&& f, int n) {
    t m = zero(n, n);
    for (int i = 0; i < n; ++i) set(m, i, i, f(i));
    return m;
  }
  // Cell (i, j) is i * c + j + 1 in the kind's arithmetic.
  static t number_mat(int r, int c) {
    t m = zero(r, c);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j)
        set(m, i, j, N::succ(N::add(N::mul(N::of_int(i), N::of_int(c)), N::of_int(j))));
    return m;
  }
  // One at (p_i, i): unit vector i goes to unit vector p_i.
  static t permutation_matrix(const std::vector<int>& p) {
    int n = static_cast<int>(p.size());
    t m = zero(n, n);
    for (int i = 0; i < n; ++i) set(m, p[static_cast<size_t>(i)], i, N::one);
    return m;
  }
  // r x c, cell a_(i * c + j).
  static t of_array(const vec& a, int r, int c) {
    if (static_cast<int64_t>(a.size()) != static_cast<int64_t>(r) * c) assert_failure(89, 4);
    return init(r, c, [&](int i, int j) {
      return a[static_cast<size_t>(i) * static_cast<size_t>(c) + static_cast<size_t>(j)];
    });
  }
  static t of_col_vect(const vec& v) { return of_array(v, static_cast<int>(v.size()), 1); }
  static t of_row_vect(const vec& v) { return of_array(v, 1, static_cast<int>(v.size())); }
  // One draw of the global generator per cell, row-major.
  static t int_rand_mat(int bound, int r, int c) {
    return init(r, c, [&](int, int) { return N::of_int(Base::random_int(bound)); });
  }
  static t float_rand_mat(double bound, int r, int c) {
    return init(r, c, [&](int, int) { return N::of_float(Base::random_float(bound)); });
  }

  // ---- cell-wise ----
  static t scalar_add(const t& m, elt s) { return map([&](elt x) { return N::add(x, s); }, m); }
  static t scalar_sub(const t& m, elt s) { return map([&](elt x) { return N::sub(x, s); }, m); }
  static t scalar_mul(const t& m, elt s) { return map([&](elt x) { return N::mul(x, s); }, m); }
  static t scalar_div(const t& m, elt s) { return map([&](elt x) { return N::div(x, s); }, m); }
  // Cell f (a_ij, b_ij); the shapes must be equal.
  template <class F>
  static t apply_el_wise(F&& f, const t& a, const t& b) {
    int rb = n_rows(b);
    if (rb != n_rows(a)) dimensions_incompatible();
    int cb = n_cols(b);
    if (cb != n_cols(a)) dimensions_incompatible();
    int r = n_rows(a), c = n_cols(a);
    t res = create(r, c);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j) {
        elt y = get(b, i, j);
        elt x = get(a, i, j);
        set(res, i, j, f(x, y));
      }
    return res;
  }
  static t add(const t& a, const t& b) { return apply_el_wise(N::add, a, b); }
  static t sub(const t& a, const t& b) { return apply_el_wise(N::sub, a, b); }
  static t mul_el_wise(const t& a, const t& b) { return apply_el_wise(N::mul, a, b); }
  static t div_el_wise(const t& a, const t& b) { return apply_el_wise(N::div, a, b); }

  // ---- products ----
  // Cell (i, j) = ((zero + f a_i0 b_0j) + f a_i1 b_1j) + ..., f called for
  // i, j, k ascending.
  template <class F>
  static t apply_cross_wise(F&& f, const t& a, const t& b) {
    int inner = n_cols(a);
    if (inner != n_rows(b)) dimensions_incompatible();
    int r = n_rows(a), c = n_cols(b);
    t res = create_and_set(r, c, N::zero);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j)
        for (int k = 0; k < inner; ++k) set(res, i, j, N::add(get(res, i, j), f(get(a, i, k), get(b, k, j))));
    return res;
  }
  // The matrix product a . b. The dense storages use a cache-friendly loop
  // that forms every cell with the same terms in the same order.
  static t mul(const t& a, const t& b) {
    if constexpr (S::dense && std::is_same_v<N, Number::Float>) {
      if (a.cols != b.rows) dimensions_incompatible();
      t res = create(a.rows, b.cols);
      if constexpr (S::col_major)
        detail::gemm_row_major(b.data.data(), a.data.data(), res.data.data(), static_cast<size_t>(b.cols),
                               static_cast<size_t>(a.cols), static_cast<size_t>(a.rows), true);
      else
        detail::gemm_row_major(a.data.data(), b.data.data(), res.data.data(), static_cast<size_t>(a.rows),
                               static_cast<size_t>(a.cols), static_cast<size_t>(b.cols), false);
      return res;
    } else {
      return apply_cross_wise(N::mul, a, b);
    }
  }

  // ---- shape ----
  static void assert_square_mat(const t& m) {
    int c = n_cols(m);
    int r = n_rows(m);
    if (c != r) assert_failure(149, 4);
  }
  static elt trace(const t& m) {
    assert_square_mat(m);
    elt acc = N::zero;
    int n = n_rows(m);
    for (int i = 0; i < n; ++i) acc = N::add(acc, get(m, i, i));
    return acc;
  }
  static t transpose(const t& m) {
    return init(n_cols(m), n_rows(m), [&](int i, int j) { return get(m, j, i); });
  }
  // Every cell equals the kind's zero (numerically, for doubles: -0.0 does,
  // NaN does not).
  static bool is_zero(const t& m) {
    int r = n_rows(m);
    for (int i = 0; i < r; ++i) {
      int c = n_cols(m);
      for (int j = 0; j < c; ++j)
        if (!(get(m, i, j) == N::zero)) return false;
    }
    return true;
  }
  // v in front as row 0.
  static t add_row(const t& m, const vec& v) {
    if (static_cast<int64_t>(v.size()) != n_cols(m)) assert_failure(168, 4);
    return init(n_rows(m) + 1, n_cols(m),
                [&](int i, int j) { return i == 0 ? v[static_cast<size_t>(j)] : get(m, i - 1, j); });
  }
  // v in front as column 0.
  static t add_col(const t& m, const vec& v) {
    if (static_cast<int64_t>(v.size()) != n_rows(m)) assert_failure(177, 4);
    return init(n_rows(m), n_cols(m) + 1,
                [&](int i, int j) { return j == 0 ? v[static_cast<size_t>(i)] : get(m, i, j - 1); });
  }

  // ---- vectors and forms ----
  // m . v: r_i = ((zero + m_i0 v_0) + m_i1 v_1) + ...
  static vec mul_vec(const t& m, const vec& v) {
    if (static_cast<int64_t>(v.size()) != n_cols(m)) assert_failure(186, 4);
    int r = n_rows(m), c = n_cols(m);
    vec res(static_cast<size_t>(r), N::zero);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j)
        res[static_cast<size_t>(i)] = N::add(res[static_cast<size_t>(i)], N::mul(get(m, i, j), v[static_cast<size_t>(j)]));
    return res;
  }
  // x^T m y, adding x_i (y_j m_ij) cell by cell, row-major.
  static elt bf(const t& m, const vec& x, const vec& y) {
    if (static_cast<int64_t>(x.size()) != n_rows(m)) assert_failure(196, 4);
    if (static_cast<int64_t>(y.size()) != n_cols(m)) assert_failure(197, 4);
    elt acc = N::zero;
    int r = n_rows(m), c = n_cols(m);
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j)
        acc = N::add(acc, N::mul(x[static_cast<size_t>(i)], N::mul(y[static_cast<size_t>(j)], get(m, i, j))));
    return acc;
  }
  // x^T m x: first the diagonal terms x_i (x_i m_ii), then for i < j the
  // pair terms x_i (x_j (m_ij + m_ji)).
  static elt qf(const t& m, const vec& x) {
    int n = static_cast<int>(x.size());
    if (static_cast<int64_t>(x.size()) != n_rows(m)) assert_failure(207, 4);
    if (static_cast<int64_t>(x.size()) != n_cols(m)) assert_failure(208, 4);
    return quad_sum(m, x, n, [&](int i, int j) { return N::add(get(m, i, j), get(m, j, i)); });
  }
  // x^T m x for a symmetric m, read from the diagonal and the cells above
  // it: as qf with m_ij + m_ij in place of m_ij + m_ji.
  static elt qf_symm(const t& m, const vec& x) {
    if (static_cast<int64_t>(x.size()) != n_rows(m)) assert_failure(226, 4);
    if (static_cast<int64_t>(x.size()) != n_cols(m)) assert_failure(227, 4);
    if constexpr (S::dense && !S::col_major && std::is_same_v<N, Number::Float>) {
      // Row i of the upper triangle is contiguous.
      const size_t n = x.size();
      const double* __restrict d = m.data.data();
      const double* __restrict xs = x.data();
      double acc = 0.0;
      for (size_t i = 0; i < n; ++i) acc = acc + xs[i] * (xs[i] * d[i * n + i]);
      for (size_t i = 0; i < n; ++i) {
        const double* __restrict row = d + i * n;
        const double xi = xs[i];
        for (size_t j = i + 1; j < n; ++j) {
          const double s = row[j] + row[j];
          acc = acc + xi * (xs[j] * s);
        }
      }
      return acc;
    } else {
      return quad_sum(m, x, static_cast<int>(x.size()), [&](int i, int j) {
        elt mij = get(m, i, j);
        return N::add(mij, mij);
      });
    }
  }

  // ---- surgery ----
  // m without the listed rows and columns. The lists' lengths fix the shape
  // of the result; a list that repeats an index or names one outside m
  // leaves more cells than fit, and the first of them fails.
  static t del_rc(const t& m, const std::vector<int>& rows, const std::vector<int>& cols) {
    int nr = n_rows(m), nc = n_cols(m);
    int64_t r2 = static_cast<int64_t>(nr) - static_cast<int64_t>(rows.size());
    int64_t c2 = static_cast<int64_t>(nc) - static_cast<int64_t>(cols.size());
    if (!(r2 > 0 && c2 > 0)) assert_failure(243, 4);
    std::vector<char> drop_r(static_cast<size_t>(nr), 0), drop_c(static_cast<size_t>(nc), 0);
    for (int i : rows)
      if (i >= 0 && i < nr) drop_r[static_cast<size_t>(i)] = 1;
    for (int j : cols)
      if (j >= 0 && j < nc) drop_c[static_cast<size_t>(j)] = 1;
    t res = create(static_cast<int>(r2), static_cast<int>(c2));
    int ri = 0;
    for (int i = 0; i < nr; ++i) {
      if (drop_r[static_cast<size_t>(i)]) continue;
      int ci = 0;
      for (int j = 0; j < nc; ++j) {
        if (drop_c[static_cast<size_t>(j)]) continue;
        set(res, ri, ci, get(m, i, j));
        ++ci;
      }
      ++ri;
    }
    return res;
  }
  static t del_rows(const t& m, const std::vector<int>& rows) { return del_rc(m, rows, {}); }
  static t del_cols(const t& m, const std::vector<int>& cols) { return del_rc(m, {}, cols); }
  static t pre_minor_mat(const t& m, int i, int j) { return del_rc(m, {i}, {j}); }
  // Cell m (p_i, q_j); p and q need not be permutations.
  static t permute_rc(const t& m, const std::vector<int>& p, const std::vector<int>& q) {
    return init(n_rows(m), n_cols(m), [&](int i, int j) {
      if (static_cast<size_t>(i) >= p.size() || static_cast<size_t>(j) >= q.size()) Failures::index_out_of_bounds();
      return get(m, p[static_cast<size_t>(i)], q[static_cast<size_t>(j)]);
    });
  }
  static t permute_rc_transpos(const t& m, const std::vector<std::pair<int, int>>& row_pairs,
                               const std::vector<std::pair<int, int>>& col_pairs) {
    std::vector<int> p = make_perm_arr(row_pairs, n_rows(m));
    std::vector<int> q = make_perm_arr(col_pairs, n_cols(m));
    return permute_rc(m, p, q);
  }

  // ---- text ----
  // The kind's text of a cell ("%g" for doubles, which to_chars with six
  // significant digits in general form writes without going through printf).
  static void append_cell(std::string& s, elt x) {
    if constexpr (std::is_same_v<N, Number::Float>) {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
      s.append(buf, r.ptr);
    } else {
      s += N::to_string(x);
    }
  }
  // The writers below flush the channel at their end, so that a failure still
  // held in its buffer comes out as Sys_error too.
  // Aligned: every cell padded with spaces to its column's width plus one.
  static void write(std::ostream& out, const t& m) {
    errno = 0;
    int c = n_cols(m), r = n_rows(m);
    std::vector<size_t> widths(static_cast<size_t>(c), 0);
    std::string cell;
    for (int j = 0; j < c; ++j)
      for (int i = 0; i < r; ++i) {
        cell.clear();
        append_cell(cell, get(m, i, j));
        widths[static_cast<size_t>(j)] = std::max(widths[static_cast<size_t>(j)], cell.size());
      }
    std::string line;
    for (int i = 0; i < r; ++i) {
      line.clear();
      for (int j = 0; j < c; ++j) {
        size_t start = line.size();
        append_cell(line, get(m, i, j));
        line.append(widths[static_cast<size_t>(j)] - (line.size() - start) + 1, ' ');
      }
      line += '\n';
      out << line;
    }
    out.flush();
    Failures::check_channel(out);
  }
  // Tabbed: every cell followed by a tab, every row by a newline.
  static void write_tabbed(std::ostream& out, const t& m) {
    errno = 0;
    std::string line;
    int r = n_rows(m);
    for (int i = 0; i < r; ++i) {
      line.clear();
      int c = n_cols(m);
      for (int j = 0; j < c; ++j) {
        append_cell(line, get(m, i, j));
        line += '\t';
      }
      line += '\n';
      out << line;
    }
    out.flush();
    Failures::check_channel(out);
  }
  // Braced, on one line: {{1, 2}, {3, 4}}. A matrix without rows is {} and
  // a row without cells is {}.
  static void write_math(std::ostream& out, const t& m) {
    errno = 0;
    int r = n_rows(m);
    int c = r > 0 ? n_cols(m) : 0;
    std::string s = "{";
    for (int i = 0; i < r; ++i) {
      s += '{';
      for (int j = 0; j < c; ++j) {
        if (j > 0) s += ", ";
        append_cell(s, get(m, i, j));
      }
      s += '}';
      if (i + 1 < r) s += ", ";
    }
    s += "}\n";
    out << s;
    out.flush();
    Failures::check_channel(out);
  }
  static void print(const t& m) { write(std::cout, m); }
  static void print_tabbed(const t& m) { write_tabbed(std::cout, m); }
  static void print_math(const t& m) { write_math(std::cout, m); }
  // Creates or truncates the file, writes m with the writer, closes it.
  template <class W>
  static void to_file_gen(const t& m, W&& writer, const std::string& name) {
    struct Job {
      const t* m;
      std::remove_reference_t<W>* w;
    } job{&m, &writer};
    detail::with_out_file(
        name,
        [](std::ostream& out, const void* p) {
          auto* jb = static_cast<const Job*>(p);
          (*jb->w)(out, *jb->m);
        },
        &job);
  }
  static void to_aligned_file(const t& m, const std::string& name) { to_file_gen(m, write, name); }
  static void to_file(const t& m, const std::string& name) { to_file_gen(m, write_tabbed, name); }
  // One row per line, the cells being the words of the line; the whole text
  // is read before any word is converted, and every word before the shape is
  // checked.
  static t of_channel(std::istream& in) {
    if constexpr (std::is_same_v<N, Number::Float>) {
      return of_text(detail::read_float_text(in));
    } else {
      std::vector<std::string> lines = readlines(in);
      std::vector<vec> rows;
      rows.reserve(lines.size());
      for (const auto& l : lines) rows.push_back(arr_of_line<N>(l));
      return of_arr_arr(std::move(rows));
    }
  }
  static t of_file(const std::string& name) {
    if constexpr (std::is_same_v<N, Number::Float>) {
      return of_text(detail::read_float_file(name));
    } else {
      std::string text = detail::slurp_file(name);
      std::istringstream in(text);
      return of_channel(in);
    }
  }

  // ---- determinants ----
  // The coefficients 1, c_1, ..., c_n of det(t I - m), highest power first,
  // by Faddeev-LeVerrier in the kind's arithmetic. The last remainder must
  // come out exactly zero.
  static vec char_poly(const t& m) {
    assert_square_mat(m);
    int n = n_rows(m);
    vec c(static_cast<size_t>(n) + 1, N::one);
    t b = zero(n, n);
    for (int k = 1;; ++k) {
      elt ck = c[static_cast<size_t>(k - 1)];
      t mm = add(b, diag_f([&](int) { return ck; }, n));
      if (k == n + 1) {
        if (is_zero(mm)) return c;
        assert_failure(417, 3);
      }
      t a = mul(m, mm);
      c[static_cast<size_t>(k)] = N::neg(N::div(trace(a), N::of_int(k)));
      b = std::move(a);
    }
  }
  static elt det(const t& m) {
    assert_square_mat(m);
    int n = n_rows(m);
    vec c = char_poly(m);
    elt cn = c[static_cast<size_t>(n)];
    return n % 2 == 0 ? cn : N::neg(cn);
  }
  static t minors(const t& m) {
    assert_square_mat(m);
    int n = n_rows(m);
    return init(n, n, [&](int i, int j) { return det(pre_minor_mat(m, i, j)); });
  }
  // Cofactors: the minor, negated when i + j is odd.
  static t signed_minors(const t& m) {
    assert_square_mat(m);
    int n = n_rows(m);
    return init(n, n, [&](int i, int j) {
      elt d = det(pre_minor_mat(m, i, j));
      return (i + j) % 2 == 0 ? d : N::neg(d);
    });
  }

 private:
  // The diagonal terms x_i (x_i m_ii), then for i < j the pair terms
  // x_i (x_j pair(i, j)), summed in that order.
  template <class Pair>
  static elt quad_sum(const t& m, const vec& x, int n, const Pair& pair) {
    elt acc = N::zero;
    for (int i = 0; i < n; ++i) {
      elt xi = x[static_cast<size_t>(i)];
      acc = N::add(acc, N::mul(xi, N::mul(xi, get(m, i, i))));
    }
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        acc = N::add(acc, N::mul(x[static_cast<size_t>(i)], N::mul(x[static_cast<size_t>(j)], pair(i, j))));
    return acc;
  }

  static t of_text(detail::Float_text ft) {
    const size_t r = ft.row_len.size();
    if constexpr (S::dense) {
      const size_t c = r == 0 ? 0 : ft.row_len[0];
      for (size_t len : ft.row_len)
        if (len != c) not_rectangular();
      t m;
      m.rows = static_cast<int>(r);
      m.cols = static_cast<int>(c);
      if constexpr (S::col_major) {
        m.data.resize(r * c);
        for (size_t i = 0; i < r; ++i)
          for (size_t j = 0; j < c; ++j) m.data[j * r + i] = ft.cells[i * c + j];
      } else {
        m.data = std::move(ft.cells);
      }
      return m;
    } else {
      std::vector<vec> rows(r);
      size_t pos = 0;
      for (size_t i = 0; i < r; ++i) {
        rows[i].assign(ft.cells.begin() + static_cast<std::ptrdiff_t>(pos),
                       ft.cells.begin() + static_cast<std::ptrdiff_t>(pos + ft.row_len[i]));
        pos += ft.row_len[i];
      }
      return of_arr_arr(std::move(rows));
    }
  }
};

// ---------------------------------------------------------------- instances

// Doubles, row-major: the shared matrix type.
using MatC = Matrix<Number::Float, StorageC>;
// Doubles, column-major: the layout handed to LAPACK.
using MatF = Matrix<Number::Float, StorageF>;
template <class N>
using AAMatrix = Matrix<N, ArrArr<N>>;
using BoolAAMat = AAMatrix<Number::Bool>;
using IntAAMat = AAMatrix<Number::Int>;
using Int64AAMat = AAMatrix<Number::Int64>;
using FloatAAMat = AAMatrix<Number::Float>;

}  // namespace Mat

namespace Mat {
extern template struct Matrix<Number::Float, StorageC>;
extern template struct Matrix<Number::Float, StorageF>;
extern template struct Matrix<Number::Bool, ArrArr<Number::Bool>>;
extern template struct Matrix<Number::Int, ArrArr<Number::Int>>;
extern template struct Matrix<Number::Int64, ArrArr<Number::Int64>>;
extern template struct Matrix<Number::Float, ArrArr<Number::Float>>;
}  // namespace Mat
