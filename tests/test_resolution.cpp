/*
 * Tests the Resolution module: vector helpers, projection matrices in MatC and MatF form, extremal
 * eigenvalues read from a matrix's upper triangle, lookup and reading of NNI distance-matrix
 * files, and resolution measures of statistics over tree shapes. Matrices are compared as Rows
 * through rows_of, either exactly or within a tolerance through expect_near. Failures are compared
 * as text through failure_of. File tests use the ResolutionFiles fixture, which works inside a
 * fresh tree with the working directory at its c leaf, so relative paths such as ../.. stay inside
 * that tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture_cout.hpp"
#include "failure_text.hpp"
#include "mat_helpers.hpp"
#include "resolution.hpp"
#include "temp_files.hpp"

namespace {

namespace fs = std::filesystem;
using V = std::vector<double>;
using test_support::Rows;
using C = Mat::MatC;
using F = Mat::MatF;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The "no failure" default lets a table list passing inputs beside failing ones, as
// DistanceMatrixCheck does.
std::string failure_of(const std::function<void()>& f) { return test_support::fatal_text(f, "no failure"); }

// Overloads for both matrix kinds, so a test can compare C and F results as plain nested vectors.
Rows rows_of(const C::t& m) { return test_support::rows_of<C>(m); }
Rows rows_of(const F::t& m) { return test_support::rows_of<F>(m); }

// ASSERT on the sizes stops the check before it indexes past a shorter row.
void expect_near(const Rows& got, const Rows& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size());
    for (size_t j = 0; j < got[i].size(); ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << i << "," << j;
  }
}

// A fresh directory tree root/a/b/c, with the working directory moved to c
// for the test's duration and restored afterwards.
class ResolutionFiles : public ::testing::Test {
 protected:
  void SetUp() override { tmp_.enter("a/b/c"); }
  // Writes text to <dir>/nni_dist_mats/<name>, dir relative to the working
  // directory.
  static void put(const std::string& dir, const std::string& name, const std::string& text) {
    test_support::spit(fs::path(dir) / "nni_dist_mats" / name, text);
  }
  test_support::Temp_dir tmp_{"resolution_test"};
};

// Runs f with standard output captured.
std::string captured(const std::function<void()>& f) {
  test_support::Capture_cout out;
  f();
  return out.text();
}

}  // namespace

TEST(Resolution, VectorOperations) {
  // center subtracts the mean: {1, 2, 3} has mean 2 and becomes {-1, 0, 1}. normalize divides by
  // the norm, so {3, 4} over 5 gives {0.6, 0.8}.
  EXPECT_EQ(Resolution::center({1, 2, 3}), (V{-1, 0, 1}));
  EXPECT_EQ(Resolution::center({}), V{});
  EXPECT_EQ(Resolution::normalize({3, 4}), (V{0.6, 0.8}));
  EXPECT_EQ(Resolution::norm({3, 4}), 5.0);
  EXPECT_EQ(Resolution::norm({}), 0.0);
  EXPECT_EQ(Resolution::sum({}), 0.0);
  // Added from the first entry to the last: the 1 is lost against 1e16.
  EXPECT_EQ(Resolution::sum({1e16, 1, -1e16}), 0.0);
  EXPECT_EQ(Resolution::sum({1, 1e16, -1e16}), 0.0);
  EXPECT_EQ(Resolution::sum({1e16, -1e16, 1}), 1.0);
  // The zero vector has norm 0, so each entry becomes 0/0, which is NaN.
  V zero = Resolution::normalize({0, 0});
  EXPECT_TRUE(std::isnan(zero[0]) && std::isnan(zero[1]));
  // int_div divides as real numbers, so -7 by 2 gives -3.5, not -3.
  EXPECT_EQ(Resolution::int_div(1, 2), 0.5);
  EXPECT_EQ(Resolution::int_div(-7, 2), -3.5);
  // The inputs stay as they were.
  const V v = {5, 7};
  Resolution::center(v);
  Resolution::normalize(v);
  EXPECT_EQ(v, (V{5, 7}));
}

TEST(Resolution, Projections) {
  const Rows half = {{0.5, -0.5}, {-0.5, 0.5}};
  // For v = (1, 1), vᵀv = 2, so I − vvᵀ/2 has 0.5 on the diagonal and -0.5 off it. For v = (0, 2),
  // I − vvᵀ/4 leaves only the first diagonal cell at 1.
  EXPECT_EQ(rows_of(Resolution::proj_matC({1, 1})), half);
  EXPECT_EQ(rows_of(Resolution::proj_matF({1, 1})), half);
  EXPECT_EQ(rows_of(Resolution::proj_matC({0, 2})), (Rows{{1, 0}, {0, 0}}));
  EXPECT_EQ(C::n_rows(Resolution::proj_matC({})), 0);
  EXPECT_EQ(Resolution::id(3, 3), 1.0);
  EXPECT_EQ(Resolution::id(3, 4), 0.0);

  // Any nonzero v goes to the zero vector; vectors orthogonal to it stay.
  for (const V& v : {V{1, 2, 3}, V{-0.3, 7, 1e-3, 2}, V{5}}) {
    C::t p = Resolution::proj_matC(v);
    for (double x : C::mul_vec(p, v)) EXPECT_NEAR(x, 0.0, 1e-12);
    EXPECT_EQ(rows_of(Resolution::proj_matF(v)), rows_of(p));
  }
  V w = C::mul_vec(Resolution::proj_matC({1, 2, 3}), {3, 0, -1});
  EXPECT_NEAR(w[0], 3, 1e-12);
  EXPECT_NEAR(w[1], 0, 1e-12);
  EXPECT_NEAR(w[2], -1, 1e-12);

  // The cell function answers for indices within v's length and fails with index out of bounds
  // beyond it.
  auto cell = Resolution::proj_mat_fun({1, 1});
  EXPECT_EQ(cell(0, 1), -0.5);
  EXPECT_EQ(failure_of([&] { cell(0, 2); }), "Invalid_argument(\"index out of bounds\")");
  // With v = 0, vᵀv is 0, so every cell involves 0/0 and is NaN.
  Rows nan_cells = rows_of(Resolution::proj_matC({0, 0}));
  for (const V& row : nan_cells)
    for (double x : row) EXPECT_TRUE(std::isnan(x));
}

TEST(Resolution, ProjectRemovesTheDirectionOnBothSides) {
  struct Case {
    Rows m;
    V v;
    Rows want;
  } cases[] = {
      {{{2, 1}, {1, 2}}, {1, 1}, {{0.5, -0.5}, {-0.5, 0.5}}},
      {{{2, 1}, {1, 2}}, {1, 0}, {{0, 0}, {0, 2}}},
      {{{1, 2}, {3, 4}}, {0, 1}, {{1, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    // The result is P m P, with P the projection for v. For v = (1, 0), P keeps only the second
    // coordinate, so [[2, 1], [1, 2]] becomes [[0, 0], [0, 2]].
    EXPECT_EQ(rows_of(Resolution::projectC(C::of_arr_arr(c.m), c.v)), c.want);
    EXPECT_EQ(rows_of(Resolution::projectF(F::of_arr_arr(c.m), c.v)), c.want);
  }
  // A vector of the wrong length and a non-square matrix each raise an assertion failure in both
  // the C and F forms.
  const Rows sq = {{1, 2}, {3, 4}}, wide = {{1, 2, 3}, {4, 5, 6}};
  struct Bad {
    std::function<void()> f;
    const char* failure;
  } bad[] = {
      {[&] { Resolution::projectC(C::of_arr_arr(sq), {1, 1, 1}); }, "Assert_failure(\"common/resolution\", 49, 2)"},
      {[&] { Resolution::projectC(C::of_arr_arr(wide), {1, 1}); }, "Assert_failure(\"common/resolution\", 50, 2)"},
      {[&] { Resolution::projectF(F::of_arr_arr(sq), {1}); }, "Assert_failure(\"common/resolution\", 42, 2)"},
      {[&] { Resolution::projectF(F::of_arr_arr(wide), {1, 1}); }, "Assert_failure(\"common/resolution\", 43, 2)"},
  };
  for (const auto& b : bad) EXPECT_EQ(failure_of(b.f), b.failure);
}

// Only the upper triangle is read. [[2, 5], [0, 2]] counts as symmetric with 5 off the diagonal,
// giving eigenvalues 2 ± 5, that is -3 and 7. Columns past the row count are not read.
TEST(Resolution, ExtremalEigenvalues) {
  struct Case {
    const char* what;
    Rows m;
    double lo, hi;
  } cases[] = {
      {"2 1 / 1 2", {{2, 1}, {1, 2}}, 1, 3},
      {"one cell", {{-4.5}}, -4.5, -4.5},
      {"upper triangle only", {{2, 5}, {0, 2}}, -3, 7},
      {"lower triangle ignored", {{2, 5}, {100, 2}}, -3, 7},
      {"extra columns ignored", {{2, 1, 99}, {1, 2, -99}}, 1, 3},
      {"diagonal", {{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}, -1, 3},
      {"zero", {{0, 0}, {0, 0}}, 0, 0},
  };
  for (const auto& c : cases) {
    auto [lo, hi] = Resolution::extremal_eigvs(C::of_arr_arr(c.m));
    EXPECT_NEAR(lo, c.lo, 1e-12) << c.what;
    EXPECT_NEAR(hi, c.hi, 1e-12) << c.what;
  }

  // The path graph's Laplacian-like matrix 2, -1 of size 50: eigenvalues
  // 2 - 2 cos(k pi / 51).
  const int n = 50;
  C::t t = C::init(n, n, [](int i, int j) { return i == j ? 2.0 : (std::abs(i - j) == 1 ? -1.0 : 0.0); });
  C::t before = t;
  auto [lo, hi] = Resolution::extremal_eigvs(t);
  EXPECT_NEAR(lo, 0.0037933425259117914, 1e-12);
  EXPECT_NEAR(hi, 3.9962066574740884, 1e-12);
  // The input matrix must be left unchanged by the eigenvalue routine.
  EXPECT_TRUE(C::equal(t, before));

  // A one-column matrix and the empty matrix both fail with index out of bounds instead of
  // returning bounds.
  EXPECT_EQ(failure_of([] { Resolution::extremal_eigvs(C::of_arr_arr({{1}, {2}})); }),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(failure_of([] { Resolution::extremal_eigvs(C::zero(0, 0)); }),
            "Invalid_argument(\"index out of bounds\")");
}

TEST(Resolution, AddToProjectionMatrix) {
  // Starting from the identity, adding direction v gives the same matrix as proj_matC(v).
  EXPECT_EQ(rows_of(Resolution::add_to_proj_mat(C::id(2), {1, 1})), rows_of(Resolution::proj_matC({1, 1})));
  // From the projection removing the ones vector, add the direction of
  // u = p v: the result is p - u u^T / (u^T u).
  C::t p = Resolution::proj_matC({1, 1, 1});
  V v = {1, 0, 0};
  V u = C::mul_vec(p, v);
  double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  C::t want = C::init(3, 3, [&](int i, int j) { return C::get(p, i, j) - u[static_cast<size_t>(i)] * u[static_cast<size_t>(j)] / uu; });
  C::t q = Resolution::add_to_proj_mat(p, v);
  expect_near(rows_of(q), rows_of(want), 1e-12);
  // q must send both the ones vector and v to zero, and p must stay as proj_matC built it.
  for (double x : C::mul_vec(q, {1, 1, 1})) EXPECT_NEAR(x, 0.0, 1e-12);
  for (double x : C::mul_vec(q, v)) EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_EQ(rows_of(p), rows_of(Resolution::proj_matC({1, 1, 1})));
}

TEST_F(ResolutionFiles, DistanceFileSearch) {
  // Nearest directory first; the leaf count without leading zeros.
  put("../../..", "dist12.txt", "0\n");
  put(".", "dist012.txt", "0\n");
  // With a file only in ../../.., that one is found. Each copy added nearer then takes over,
  // searching ., .., ../.. and ../../.. in that order.
  EXPECT_EQ(Resolution::get_dist_mat_file(12), "../../../nni_dist_mats/dist12.txt");
  put("../..", "dist12.txt", "0\n");
  EXPECT_EQ(Resolution::get_dist_mat_file(12), "../../nni_dist_mats/dist12.txt");
  put(".", "dist12.txt", "0\n");
  EXPECT_EQ(Resolution::get_dist_mat_file(12), "./nni_dist_mats/dist12.txt");
  put("..", "dist3.txt", "0\n");
  EXPECT_EQ(Resolution::get_dist_mat_file(3), "../nni_dist_mats/dist3.txt");
  // The failure names all four candidate paths in search order.
  EXPECT_EQ(failure_of([] { Resolution::get_dist_mat_file(5); }),
            "Failure(\"none of ./nni_dist_mats/dist5.txt or ../nni_dist_mats/dist5.txt or "
            "../../nni_dist_mats/dist5.txt or ../../../nni_dist_mats/dist5.txt exist!\")");
}

// A matrix passes when every cell is non-negative and it is symmetric; the empty matrix passes
// too. NaN fails with the same text as a negative cell, and a non-square matrix fails inside the
// matrix module instead.
TEST(Resolution, DistanceMatrixCheck) {
  struct Case {
    Rows d;
    const char* failure;
  } cases[] = {
      {{{0, 0}, {0, 0}}, "no failure"},
      {{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}, "no failure"},
      {{}, "no failure"},
      {{{-0.5}}, "Assert_failure(\"common/resolution\", 22, 17)"},
      {{{NaN}}, "Assert_failure(\"common/resolution\", 22, 17)"},
      {{{0, 1}, {2, 0}}, "Assert_failure(\"common/resolution\", 22, 34)"},
      // Row-major: the asymmetric pair at (0, 1) is met before the negative
      // cell in row 1.
      {{{0, 1}, {-1, 0}}, "Assert_failure(\"common/resolution\", 22, 34)"},
      {{{0, -1}, {1, 0}}, "Assert_failure(\"common/resolution\", 22, 17)"},
      {{{0, 1}}, "Assert_failure(\"common/mat\", 149, 4)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of([&] { Resolution::assert_dist_mat(C::of_arr_arr(c.d)); }), c.failure);
}

TEST_F(ResolutionFiles, DistanceTriple) {
  // Three shapes of five leaves at NNI distances 1, 1 and 2.
  put("../..", "dist5.txt", "0\t1\t2\t\n1\t0\t1\t\n2\t1\t0\t\n");
  Resolution::dist_triple tr;
  std::string out = captured([&] { tr = Resolution::make_trees_and_ds_raw(true, 5); });
  EXPECT_EQ(out, "Building trees of size 5...\nReading distance matrix for size 5...\n");
  EXPECT_EQ(tr.shapes, Btree::generate_all(5));
  // b holds -d²/2 for each distance: d = 1 gives -0.5, d = 2 gives -2, and the zero diagonal gives
  // -0.0.
  EXPECT_EQ(rows_of(tr.b), (Rows{{-0.0, -0.5, -2}, {-0.5, -0.0, -0.5}, {-2, -0.5, -0.0}}));
  EXPECT_EQ(tr.label, "NNI_5");
  // With the flag false nothing is printed.
  EXPECT_EQ(captured([] { Resolution::make_trees_and_ds_raw(false, 5); }), "");

  struct Bad {
    int n;
    const char* text;
    const char* failure;
  } bad[] = {
      {4, "0\t1\t2\t\n1\t0\t1\t\n2\t1\t0\t\n", "Assert_failure(\"common/resolution\", 95, 2)"},
      {6, "0\t1\t\n2\t0\t\n", "Assert_failure(\"common/resolution\", 22, 34)"},
      {7, "0\t-1\t\n-1\t0\t\n", "Assert_failure(\"common/resolution\", 22, 17)"},
      {8, "0\t1\t\n1\t0\t\n1\t1\t\n", "Assert_failure(\"common/mat\", 149, 4)"},
  };
  for (const auto& b : bad) {
    put("../../..", "dist" + std::to_string(b.n) + ".txt", b.text);
    EXPECT_EQ(failure_of([&] { captured([&] { Resolution::make_trees_and_ds_raw(false, b.n); }); }), b.failure)
        << b.n;
  }
  // With no file for 9 leaves, the search failure comes first; only its prefix is checked.
  EXPECT_EQ(failure_of([] { Resolution::make_trees_and_ds_raw(false, 9); }).rfind("Failure(\"none of ", 0), 0u);
}

TEST(Resolution, ResolutionMeasures) {
  // Three shapes on a line at positions 0, 1, 2 (distances 1, 1, 2): the
  // doubly centred matrix is rows 1 0 -1, 0 0 0, -1 0 1, eigenvalues 0 and 2.
  std::vector<Btree::btree> shapes = Btree::generate_all(5);
  ASSERT_EQ(shapes.size(), 3u);
  C::t b = C::of_arr_arr({{0, -0.5, -2}, {-0.5, 0, -0.5}, {-2, -0.5, 0}});
  // The map is captured by value, so each stat_fun keeps its own table after the lambda returns.
  // at.at throws for a shape that is not in the table.
  auto stat = [&](V values) -> Resolution::stat_fun {
    std::map<Btree::btree, double> at;
    for (size_t i = 0; i < shapes.size(); ++i) at[shapes[i]] = values[i];
    return [at](Btree::btree t) { return at.at(t); };
  };
  auto line = stat({10, 20, 30}), bump = stat({1, -2, 1}), last = stat({0, 0, 1}), step = stat({1, -1, 0}),
       flat = stat({4, 4, 4});

  V plain = Resolution::calc_resolution({line, bump, last, step, flat}, shapes, b);
  ASSERT_EQ(plain.size(), 5u);
  // The expected values equal the centred statistic's sᵀBs / sᵀs over the largest eigenvalue 2.
  // For last, centred to (-1/3, -1/3, 2/3), that is 1 / (2/3) = 1.5, halved to 0.75. flat centres
  // to zero, giving 0/0, which is NaN.
  EXPECT_NEAR(plain[0], 1.0, 1e-12);
  EXPECT_NEAR(plain[1], 0.0, 1e-12);
  EXPECT_NEAR(plain[2], 0.75, 1e-12);
  EXPECT_NEAR(plain[3], 0.25, 1e-12);
  EXPECT_TRUE(std::isnan(plain[4]));

  // After the ones vector and "last" are removed, only (1, -1, 0) is left.
  V suite = Resolution::calc_resolution_suite({last, step}, shapes, b);
  ASSERT_EQ(suite.size(), 2u);
  EXPECT_NEAR(suite[0], 0.75, 1e-12);
  EXPECT_NEAR(suite[1], 1.0, 1e-12);
  // A repeated statistic adds no new direction, so its second entry is near 0; the looser 1e-9
  // tolerance allows for rounding from the projection.
  V again = Resolution::calc_resolution_suite({last, last}, shapes, b);
  EXPECT_NEAR(again[0], 0.75, 1e-12);
  EXPECT_NEAR(again[1], 0.0, 1e-9);

  EXPECT_EQ(Resolution::calc_resolution({}, shapes, b), V{});
  EXPECT_EQ(Resolution::calc_resolution_suite({}, shapes, b), V{});
  // The matrix is checked against the shapes even without statistics.
  EXPECT_EQ(failure_of([&] { Resolution::calc_resolution({}, shapes, C::id(2)); }),
            "Failure(\"apply_el_wise : dimensions incompatible\")");
}
