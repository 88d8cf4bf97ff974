/*
 * Turns the NNI distances between all tree shapes of one leaf count into a matrix B = -0.5 d^2,
 * then rates each statistic by how its values over those shapes sit within B. Both scorers build M
 * = P B P with P a projection, bound M's spectrum with LAPACK, and map each statistic's centred
 * unit vector to a quadratic form scaled into [lo, hi]. The suite form rebuilds P for every
 * statistic, so statistics are scored in order.
 */
#include "resolution.hpp"

#include <cmath>
#include <cstddef>
#include <iostream>

#include "common_base.hpp"

// LAPACK: eigenvalues (and optionally eigenvectors) of a real symmetric
// matrix. The two trailing lengths are the hidden lengths of the character
// arguments in the Fortran calling convention.
extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info, size_t jobz_len, size_t uplo_len);

namespace Resolution {

namespace {

// Each call site passes its own fixed (line, column) pair, and that pair is all that tells the
// checks apart.
[[noreturn]] void assertion(int line, int column) { throw Assert_failure("common/resolution", line, column); }

vec values_over(const stat_fun& f, const std::vector<Btree::btree>& shapes) {
  vec r;
  r.reserve(shapes.size());
  for (Btree::btree t : shapes) r.push_back(f(t));
  return r;
}

// Maps M's spectrum onto [0, 1]: with lo = -2 and hi = 6, q = 2 gives (2 + 2) / 8 = 0.5.
double scaled(double q, double lo, double hi) { return (q - lo) / (hi - lo); }

void check_dsyev(int info) {
  if (info != 0)
    throw Failure("Resolution.extremal_eigvs: dsyev failed with info = " + std::to_string(info));
}

}  // namespace

double int_div(int a, int b) { return static_cast<double>(a) / static_cast<double>(b); }

double norm(const vec& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

vec normalize(const vec& v) {
  double n = norm(v);
  vec r;
  r.reserve(v.size());
  for (double x : v) r.push_back(x / n);
  return r;
}

double sum(const vec& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

vec center(const vec& v) {
  double m = sum(v) / static_cast<double>(v.size());
  vec r;
  r.reserve(v.size());
  for (double x : v) r.push_back(x - m);
  return r;
}

void assert_dist_mat(const matC& d) {
  Mat::MatC::assert_square_mat(d);
  Mat::MatC::iterij(
      [&](int i, int j, double x) {
        // Written as a negated test so that a NaN cell, for which every comparison is false, fails
        // too.
        if (!(x >= 0.0)) assertion(22, 17);
        if (x != Mat::MatC::get(d, j, i)) assertion(22, 34);
      },
      d);
}

double proj_cells::operator()(int i, int j) const {
  if (i < 0 || j < 0 || static_cast<size_t>(i) >= v.size() || static_cast<size_t>(j) >= v.size())
    Failures::index_out_of_bounds();
  // The bounds are those of v, because init asks for an n by n matrix with n = v.size(). For v =
  // (1, 1), s = 2: cell (0, 0) is 1 - 1/2 = 0.5 and cell (0, 1) is -0.5.
  return id(i, j) - (v[static_cast<size_t>(i)] * v[static_cast<size_t>(j)]) / s;
}

proj_cells proj_mat_fun(const vec& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return proj_cells{v, s};
}

matF proj_matF(const vec& v) {
  int n = static_cast<int>(v.size());
  return Mat::MatF::init(n, n, proj_mat_fun(v));
}

matC proj_matC(const vec& v) {
  int n = static_cast<int>(v.size());
  return Mat::MatC::init(n, n, proj_mat_fun(v));
}

matF projectF(const matF& m, const vec& v) {
  if (static_cast<size_t>(Mat::MatF::n_rows(m)) != v.size()) assertion(42, 2);
  if (static_cast<size_t>(Mat::MatF::n_cols(m)) != v.size()) assertion(43, 2);
  matF p = proj_matF(v);
  // P is symmetric, so this is P m P with m's component along v removed on both sides.
  return Mat::MatF::mul(p, Mat::MatF::mul(m, p));
}

matC projectC(const matC& m, const vec& v) {
  if (static_cast<size_t>(Mat::MatC::n_rows(m)) != v.size()) assertion(49, 2);
  if (static_cast<size_t>(Mat::MatC::n_cols(m)) != v.size()) assertion(50, 2);
  matC p = proj_matC(v);
  return Mat::MatC::mul(p, Mat::MatC::mul(m, p));
}

std::pair<double, double> extremal_eigvs(const matC& m) {
  int n = Mat::MatC::n_rows(m);
  // LAPACK's own copy, column-major; dsyev overwrites it.
  matF a = Mat::MatF::init(n, n, [&](int i, int j) { return Mat::MatC::get(m, i, j); });
  // Without rows there is no smallest or largest eigenvalue to read.
  if (n == 0) Failures::index_out_of_bounds();
  vec w(static_cast<size_t>(n));
  const char jobz = 'N', uplo = 'U';
  int info = 0;
  // An lwork of -1 makes this first call a workspace query: dsyev only writes the optimal length
  // into query.
  int lwork = -1;
  double query = 0.0;
  dsyev_(&jobz, &uplo, &n, a.data.data(), &n, w.data(), &query, &lwork, &info, 1, 1);
  check_dsyev(info);
  lwork = static_cast<int>(query);
  // At least one element, so work.data() points at real storage even if the query reports zero.
  vec work(static_cast<size_t>(lwork < 1 ? 1 : lwork));
  dsyev_(&jobz, &uplo, &n, a.data.data(), &n, w.data(), work.data(), &lwork, &info, 1, 1);
  check_dsyev(info);
  // With jobz 'N' only eigenvalues are computed, and dsyev returns them in ascending order.
  return {w.front(), w.back()};
}

matC add_to_proj_mat(const matC& p, const vec& v) {
  vec u = Mat::MatC::mul_vec(p, v);
  matC q = proj_matC(u);
  return Mat::MatC::mul(p, q);
}

std::string get_dist_mat_file(int n) {
  std::string tail = "/nni_dist_mats/dist" + std::to_string(n) + ".txt";
  return Common_base::look_for_file({"." + tail, ".." + tail, "../.." + tail, "../../.." + tail});
}

dist_triple make_trees_and_ds_raw(bool verbose, int n) {
  if (verbose) std::cout << "Building trees of size " << n << "...\n" << std::flush;
  std::vector<Btree::btree> shapes = Btree::generate_all(n);
  if (verbose) std::cout << "Reading distance matrix for size " << n << "...\n" << std::flush;
  matC d = Mat::MatC::of_file(get_dist_mat_file(n));
  assert_dist_mat(d);
  if (static_cast<size_t>(Mat::MatC::n_rows(d)) != shapes.size()) assertion(95, 2);
  // The double-centring input: a distance of 2 becomes -0.5 * 2 * 2 = -2.
  matC b = Mat::MatC::map([](double x) { return (-0.5 * x) * x; }, d);
  return {std::move(shapes), std::move(b), "NNI_" + std::to_string(n)};
}

vec calc_resolution_suite(const std::vector<stat_fun>& stats, const std::vector<Btree::btree>& shapes,
                          const matC& b) {
  int n = static_cast<int>(shapes.size());
  matC p = Mat::MatC::id(n);
  vec r(shapes.size(), 1.0);
  vec scores;
  scores.reserve(stats.size());
  for (const stat_fun& f : stats) {
    p = add_to_proj_mat(p, r);
    matC m = Mat::MatC::mul(p, Mat::MatC::mul(b, p));
    // M shrinks with every removed direction, so its eigenvalue bounds are recomputed for each
    // statistic.
    auto [lo, hi] = extremal_eigvs(m);
    vec v = normalize(center(values_over(f, shapes)));
    // Kept for the next pass, which removes this direction. The last statistic's vector is never
    // removed.
    r = v;
    scores.push_back(scaled(Mat::MatC::qf_symm(m, v), lo, hi));
  }
  return scores;
}

vec calc_resolution(const std::vector<stat_fun>& stats, const std::vector<Btree::btree>& shapes, const matC& b) {
  // One projection, matrix and eigenvalue pair serve every statistic, unlike the suite form.
  matC p = proj_matC(vec(shapes.size(), 1.0));
  matC m = Mat::MatC::mul(p, Mat::MatC::mul(b, p));
  auto [lo, hi] = extremal_eigvs(m);
  vec scores;
  scores.reserve(stats.size());
  for (const stat_fun& f : stats) {
    vec v = normalize(center(values_over(f, shapes)));
    scores.push_back(scaled(Mat::MatC::qf_symm(m, v), lo, hi));
  }
  return scores;
}

}  // namespace Resolution
