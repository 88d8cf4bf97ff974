// Float-vector operations, projections that remove one direction, the
// extreme eigenvalues of a real symmetric matrix (LAPACK dsyev), and the
// resolution measures that rate statistics against the NNI distances between
// all shapes of n leaves. No state.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "btree.hpp"
#include "failure.hpp"
#include "mat.hpp"

namespace Resolution {

using vec = std::vector<double>;
using matC = Mat::MatC::t;
using matF = Mat::MatF::t;

// a / b, both converted to double first.
double int_div(int a, int b);
// Euclidean norm: the squares summed from 0.0 in index order, then the root.
double norm(const vec& v);
// v divided by its norm (NaN entries for the zero vector).
vec normalize(const vec& v);
// 0.0 + v_0 + v_1 + ..., in index order.
double sum(const vec& v);
// v minus its mean (an empty v stays empty).
vec center(const vec& v);

// Fails unless d is a square matrix of cells at least 0.0 with cell (i, j)
// exactly equal to cell (j, i): Assert_failure ("common/resolution", 22, 17)
// for a negative or NaN cell, (22, 34) for an asymmetric pair, and the
// matrix module's square check first.
void assert_dist_mat(const matC& d);

// The Kronecker delta: 1.0 when i = j, else 0.0.
inline double id(int i, int j) { return i == j ? 1.0 : 0.0; }

// The cells of the projection P(v) = I - v v^T / (v^T v): cell (i, j) is
// id(i, j) - (v_i * v_j) / s, with s = 0.0 + v_0^2 + ... computed once.
struct proj_cells {
  vec v;
  double s;
  double operator()(int i, int j) const;
};
proj_cells proj_mat_fun(const vec& v);
// P(v) as a column-major or a row-major matrix.
matF proj_matF(const vec& v);
matC proj_matC(const vec& v);
// P(v) . (m . P(v)). m must be square of v's length: Assert_failure
// ("common/resolution", 42, 2) / (43, 2) for its rows / columns in the
// column-major form, (49, 2) / (50, 2) in the row-major form.
matF projectF(const matF& m, const vec& v);
matC projectC(const matC& m, const vec& v);

// (smallest, largest) eigenvalue of the symmetric matrix whose diagonal and
// upper triangle are those of the first n_rows(m) columns of m; m itself is
// left untouched. Fails with Failure when LAPACK reports an error, and with
// Invalid_argument "index out of bounds" when m has fewer columns than rows
// or no rows at all.
std::pair<double, double> extremal_eigvs(const matC& m);

// p . P(p . v): for a symmetric projection p, the projection that also
// removes the direction of p . v.
matC add_to_proj_mat(const matC& p, const vec& v);

// The first existing "<d>/nni_dist_mats/dist<n>.txt" for d = ".", "..",
// "../..", "../../.."; Failure "none of ... exist!" when there is none.
std::string get_dist_mat_file(int n);

// All shapes of n leaves, the matrix of -0.5 d_ij^2 for their NNI distances
// d, and the label "NNI_<n>".
struct dist_triple {
  std::vector<Btree::btree> shapes;
  matC b;
  std::string label;
};
// Reads and checks the distance file for n; when verbose, tells each step on
// standard output. A matrix without one row per shape fails with
// Assert_failure ("common/resolution", 95, 2).
dist_triple make_trees_and_ds_raw(bool verbose, int n);

using stat_fun = std::function<double(Btree::btree)>;
// One score per statistic, in order: the quadratic form of the doubly centred
// matrix M = P B P on the statistic's centred unit vector over the shapes,
// scaled by M's extreme eigenvalues to (q - lo) / (hi - lo). The suite form
// scores each statistic with the directions of all earlier ones removed too.
vec calc_resolution_suite(const std::vector<stat_fun>& stats, const std::vector<Btree::btree>& shapes,
                          const matC& b);
vec calc_resolution(const std::vector<stat_fun>& stats, const std::vector<Btree::btree>& shapes, const matC& b);

}  // namespace Resolution
