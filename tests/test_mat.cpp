/*
 * Tests the matrix modules' storages. A typed suite runs each shared check on the row-major,
 * column-major and array-of-rows float matrices, and plain tests cover storage-specific layout,
 * empty shapes, the integer and boolean instances and make_perm_arr. Results are compared as
 * nested rows through rows_of, so one expected table serves every storage. Where the order of
 * additions matters, they are compared bit for bit with same_bits. Failures are compared as the
 * whole text that fatal_text reports. The Scripted generator is installed through
 * Base::set_random_source for one test and reset to nullptr before that test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base.hpp"
#include "failure_text.hpp"
#include "mat.hpp"
#include "mat_helpers.hpp"

namespace {

using test_support::Rows;
// Non-finite cells feed the cases that must end in the assertion failure, or that must show which
// triangle qf reads.
const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// The failure a call ends with, as the fatal line shows it; "" when none.
template <class F>
std::string failure_of(F&& f) {
  // Every test compares the whole failure string, so an expectation of "" checks that the call
  // finished.
  return test_support::fatal_text(f, "");
}
// Builds the assertion text from the module name and a line and column, which the tables below
// compare literally.
std::string assert_at(int line, int col) {
  return "Assert_failure(\"common/mat\", " + std::to_string(line) + ", " + std::to_string(col) + ")";
}
// The shape-mismatch text shared by the element-wise, cross-wise and product operations of every
// float storage.
const std::string kIncompatible = "Failure(\"apply_el_wise : dimensions incompatible\")";
// The index-check text, reached by get and set, deletions, permutations and, for the array-of-rows
// storage, by any column lookup on an empty array.
const std::string kOutOfBounds = "Invalid_argument(\"index out of bounds\")";

using test_support::rows_of;
using test_support::same_bits;

// A scripted generator: integer draws count up from 0, float draws return
// bound / 2, 3 * bound / 4, ...; every bound asked is recorded.
struct Scripted : Base::Random_source {
  // Int and float bounds go into one list in call order, stored as doubles, so a test can check
  // both the count and the sequence of draws.
  std::vector<double> bounds;
  // One counter serves both kinds of draw: after four int draws, the next float draw sees next =
  // 4.
  int next = 0;
  int int_below(int n) override {
    // A non-positive bound fails with the Random.int text before it is recorded, so bounds holds
    // only bounds that gave a draw.
    if (n <= 0) throw Invalid_argument("Random.int");
    bounds.push_back(n);
    // With bound 5, the first four draws give 0, 1, 2 and 3.
    return next++ % n;
  }
  bool boolean() override { return false; }
  double float_below(double x) override {
    bounds.push_back(x);
    // 2 << next is 2 to the power next + 1: next = 4 gives x * (1 - 1/32), and with x = 8 that is
    // 7.75.
    return x * (1.0 - 1.0 / (2 << next++));
  }
};

// ---- Behaviour shared by every float storage ----

template <class M>
class FloatMat : public ::testing::Test {};
using FloatMats = ::testing::Types<Mat::MatC, Mat::MatF, Mat::FloatAAMat>;
// Each TYPED_TEST below runs once per storage in FloatMats.
TYPED_TEST_SUITE(FloatMat, FloatMats);

TYPED_TEST(FloatMat, BuildsMatrices) {
  using M = TypeParam;
  // got is computed while the array is initialised, so a constructor that failed would end the
  // whole test rather than one case. The table also pins down less obvious rules: add_row and
  // add_col prepend, permutation_matrix sets row p[k] of column k (so a repeated entry fills one
  // row twice), and div_el_wise gives 0 for 0 / 0.
  struct Case {
    const char* what;
    typename M::t got;
    Rows want;
  } cases[] = {
      {"number_mat", M::number_mat(2, 3), {{1, 2, 3}, {4, 5, 6}}},
      {"of_array", M::of_array({1, 2, 3, 4, 5, 6}, 2, 3), {{1, 2, 3}, {4, 5, 6}}},
      {"of_col_vect", M::of_col_vect({7, 8}), {{7}, {8}}},
      {"of_row_vect", M::of_row_vect({7, 8}), {{7, 8}}},
      {"zero", M::zero(2, 1), {{0}, {0}}},
      {"id", M::id(2), {{1, 0}, {0, 1}}},
      {"diag_f", M::diag_f([](int i) { return 10.0 * i + 1; }, 3), {{1, 0, 0}, {0, 11, 0}, {0, 0, 21}}},
      {"permutation_matrix", M::permutation_matrix({2, 0, 1}), {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
      {"permutation_matrix repeated", M::permutation_matrix({1, 1}), {{0, 0}, {1, 1}}},
      {"init", M::init(2, 3, [](int i, int j) { return 10.0 * i + j; }), {{0, 1, 2}, {10, 11, 12}}},
      {"transpose", M::transpose(M::number_mat(2, 3)), {{1, 4}, {2, 5}, {3, 6}}},
      {"add_row", M::add_row(M::number_mat(2, 2), {8, 9}), {{8, 9}, {1, 2}, {3, 4}}},
      {"add_col", M::add_col(M::number_mat(2, 2), {8, 9}), {{8, 1, 2}, {9, 3, 4}}},
      {"map", M::map([](double x) { return x * x; }, M::number_mat(2, 2)), {{1, 4}, {9, 16}}},
      {"scalar_add", M::scalar_add(M::number_mat(1, 2), 0.5), {{1.5, 2.5}}},
      {"scalar_sub", M::scalar_sub(M::number_mat(1, 2), 3), {{-2, -1}}},
      {"scalar_mul", M::scalar_mul(M::number_mat(1, 2), 3), {{3, 6}}},
      {"scalar_div", M::scalar_div(M::number_mat(1, 2), 4), {{0.25, 0.5}}},
      {"sub", M::sub(M::number_mat(1, 2), M::of_row_vect({5, 1})), {{-4, 1}}},
      {"div_el_wise", M::div_el_wise(M::of_row_vect({0, 1}), M::of_row_vect({0, 4})), {{0, 0.25}}},
      {"mul_el_wise", M::mul_el_wise(M::number_mat(1, 2), M::number_mat(1, 2)), {{1, 4}}},
      {"add", M::add(M::number_mat(1, 2), M::number_mat(1, 2)), {{2, 4}}},
      {"mul", M::mul(M::number_mat(2, 3), M::number_mat(3, 1)), {{14}, {32}}},
      {"del_rc", M::del_rc(M::number_mat(3, 3), {2, 0}, {1}), {{4, 6}}},
      {"del_rows", M::del_rows(M::number_mat(3, 2), {1}), {{1, 2}, {5, 6}}},
      {"del_cols", M::del_cols(M::number_mat(2, 3), {0, 2}), {{2}, {5}}},
      {"pre_minor_mat", M::pre_minor_mat(M::number_mat(3, 3), 1, 1), {{1, 3}, {7, 9}}},
      {"permute_rc", M::permute_rc(M::number_mat(2, 2), {1, 1}, {1, 0}), {{4, 3}, {4, 3}}},
      {"permute_rc_transpos rows", M::permute_rc_transpos(M::number_mat(3, 1), {{0, 1}, {1, 2}}, {}), {{2}, {3}, {1}}},
      {"permute_rc_transpos cols", M::permute_rc_transpos(M::number_mat(1, 3), {}, {{0, 2}}), {{3, 2, 1}}},
      {"minors", M::minors(M::of_arr_arr({{1, 2}, {3, 4}})), {{4, 3}, {2, 1}}},
      {"signed_minors", M::signed_minors(M::of_arr_arr({{1, 2}, {3, 4}})), {{4, -3}, {-2, 1}}},
  };
  // rows_of turns each storage into plain rows, so the same want applies to all three.
  for (auto& c : cases) EXPECT_EQ(rows_of<M>(c.got), c.want) << c.what;
  // A non-square product keeps the left operand's 2 rows and the right operand's 4 columns.
  EXPECT_EQ(rows_of<M>(M::mul(M::number_mat(2, 3), M::number_mat(3, 4))).size(), 2u);
  EXPECT_EQ(M::n_cols(M::mul(M::number_mat(2, 3), M::number_mat(3, 4))), 4);
}

TYPED_TEST(FloatMat, FailsWithItsOwnTexts) {
  using M = TypeParam;
  auto m23 = M::number_mat(2, 3);
  auto m32 = M::number_mat(3, 2);
  auto m22 = M::number_mat(2, 2);
  // call is deferred in a std::function so that failure_of catches each failure on its own. Cases
  // that share a position reach one shared check: trace, det and minors on non-square input;
  // removing every row or column, minors of a 1x1 included; and char_poly or det on the rounding,
  // infinite or NaN inputs.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string want;
  } cases[] = {
      {"of_array short", [] { M::of_array({1, 2, 3, 4, 5}, 2, 3); }, assert_at(89, 4)},
      {"of_array long", [] { M::of_array({1, 2}, 1, 1); }, assert_at(89, 4)},
      {"trace of 2x3", [&] { M::trace(m23); }, assert_at(149, 4)},
      {"det of 3x2", [&] { M::det(m32); }, assert_at(149, 4)},
      {"minors of 2x3", [&] { M::minors(m23); }, assert_at(149, 4)},
      {"add_row", [&] { M::add_row(m23, {1, 2}); }, assert_at(168, 4)},
      {"add_col", [&] { M::add_col(m23, {1, 2, 3}); }, assert_at(177, 4)},
      {"mul_vec", [&] { M::mul_vec(m23, {1, 2}); }, assert_at(186, 4)},
      {"bf left", [&] { M::bf(m23, {1, 2, 3}, {1, 2, 3}); }, assert_at(196, 4)},
      {"bf right", [&] { M::bf(m23, {1, 2}, {1, 2}); }, assert_at(197, 4)},
      {"qf rows", [&] { M::qf(m22, {1, 2, 3}); }, assert_at(207, 4)},
      {"qf cols", [&] { M::qf(m32, {1, 2, 3}); }, assert_at(208, 4)},
      {"qf_symm rows", [&] { M::qf_symm(m22, {1}); }, assert_at(226, 4)},
      {"qf_symm cols", [&] { M::qf_symm(m23, {1, 2}); }, assert_at(227, 4)},
      {"del_rows all", [] { M::del_rows(M::number_mat(1, 3), {0}); }, assert_at(243, 4)},
      {"del_cols all", [&] { M::del_cols(m23, {0, 1, 2}); }, assert_at(243, 4)},
      {"minors of 1x1", [] { M::minors(M::of_arr_arr({{3}})); }, assert_at(243, 4)},
      {"char_poly rounding", [] { M::char_poly(M::of_arr_arr({{0.1, 0.2}, {0.3, 0.4}})); }, assert_at(417, 3)},
      {"char_poly inf", [] { M::char_poly(M::of_arr_arr({{inf}})); }, assert_at(417, 3)},
      {"det nan", [] { M::det(M::of_arr_arr({{nan_}})); }, assert_at(417, 3)},
      {"mul 2x3 2x3", [&] { M::mul(m23, m23); }, kIncompatible},
      {"apply_cross_wise", [&] { M::apply_cross_wise(Number::Float::add, m22, m32); }, kIncompatible},
      {"add 2x3 3x2", [&] { M::add(m23, m32); }, kIncompatible},
      {"sub rows differ", [&] { M::sub(m22, m32); }, kIncompatible},
      {"get row", [&] { M::get(m23, 2, 0); }, kOutOfBounds},
      {"get col", [&] { M::get(m23, 0, 3); }, kOutOfBounds},
      {"get negative", [&] { M::get(m23, -1, 0); }, kOutOfBounds},
      {"set", [&] { auto m = m23; M::set(m, 0, -1, 1.0); }, kOutOfBounds},
      {"del_rc repeated row", [] { M::del_rc(M::number_mat(3, 3), {0, 0}, {}); }, kOutOfBounds},
      {"del_rc column outside", [] { M::del_rc(M::number_mat(3, 3), {}, {5}); }, kOutOfBounds},
      {"permutation_matrix entry", [] { M::permutation_matrix({3, 0, 1}); }, kOutOfBounds},
      {"permute_rc short", [&] { M::permute_rc(m22, {0}, {0, 1}); }, kOutOfBounds},
      {"permute_rc entry", [&] { M::permute_rc(m22, {0, 2}, {0, 1}); }, kOutOfBounds},
      {"permute_rc_transpos pair", [&] { M::permute_rc_transpos(m22, {{0, 2}}, {}); }, kOutOfBounds},
      {"int_rand_mat bound", [] { M::int_rand_mat(0, 1, 1); }, "Invalid_argument(\"Random.int\")"},
  };
  // The whole text is compared, so the kind, the message and, for assertions, the position must
  // all match.
  for (auto& c : cases) EXPECT_EQ(failure_of(c.call), c.want) << c.what;
  // No draw, no failure.
  EXPECT_EQ(M::n_rows(M::int_rand_mat(0, 0, 3)), 0);
}

// The coefficients run from the leading 1 down to the constant term, and every case is exact in
// doubles, so plain equality is used.
TYPED_TEST(FloatMat, CharacteristicPolynomialAndDeterminant) {
  using M = TypeParam;
  struct Case {
    Rows m;
    std::vector<double> poly;
    double det;
  } cases[] = {
      {{{5}}, {1, -5}, 5},
      {{{-0.5}}, {1, 0.5}, -0.5},
      {{{1, 2}, {3, 4}}, {1, -5, -2}, -2},
      {{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}, {1, -9, 26, -24}, 24},
      {{{1, 1, 0}, {1, 0, 1}, {0, 1, 1}}, {1, -2, -1, 2}, -2},
      {{{0, 0}, {0, 0}}, {1, 0, 0}, 0},
  };
  // In each case det equals (-1)^n times the last coefficient: for 1 2 / 3 4, n = 2 and the
  // constant -2 give -2; for the 3x3 diagonal, -(-24) gives 24.
  for (auto& c : cases) {
    auto m = M::of_arr_arr(c.m);
    EXPECT_EQ(M::char_poly(m), c.poly);
    EXPECT_EQ(M::det(m), c.det);
  }
}

TYPED_TEST(FloatMat, FormsAddInTheirOwnOrder) {
  using M = TypeParam;
  // qf and qf_symm: diagonal terms first, then the pairs. Row-major order
  // would lose the 1 against 1e16.
  auto big = M::of_arr_arr({{1e16, 0.5}, {0.5, -1e16}});
  // Diagonal first, 1e16 - 1e16 = 0, and then the two 0.5 terms give 1. Added row-major, each 0.5
  // would vanish into 1e16 and the sum would end at 0.
  EXPECT_EQ(M::qf(big, {1, 1}), 1.0);
  EXPECT_EQ(M::qf_symm(big, {1, 1}), 1.0);
  // bf: row-major, one cell at a time.
  auto bfm = M::of_arr_arr({{1e16, 1}, {1, -1e16}});
  // Row-major: 0 + 1e16, then each +1 is below half the spacing of doubles near 1e16 and is
  // dropped, then -1e16 leaves 0.
  EXPECT_EQ(M::bf(bfm, {1, 1}, {1, 1}), 0.0);
  // With the identity, bf is the dot product: 4 + 10 + 18 = 32.
  EXPECT_EQ(M::bf(M::id(3), {1, 2, 3}, {4, 5, 6}), 32.0);
  // qf reads both triangles, qf_symm only the upper one.
  auto upper = M::of_arr_arr({{0, 1}, {0, 0}});
  // qf counts the single off-diagonal 1 once; qf_symm counts the upper cell twice, giving 2.
  EXPECT_EQ(M::qf(upper, {1, 1}), 1.0);
  EXPECT_EQ(M::qf_symm(upper, {1, 1}), 2.0);
  auto lower_nan = M::of_arr_arr({{1, 2}, {nan_, 3}});
  // qf_symm never reads the NaN below the diagonal: 1 * 1 * 1 + 3 * 2 * 2 + 2 * (1 * 2 * 2) = 21,
  // while qf reads it and gives NaN.
  EXPECT_EQ(M::qf_symm(lower_nan, {1, 2}), 1.0 + 12.0 + 8.0);
  EXPECT_TRUE(std::isnan(M::qf(lower_nan, {1, 2})));
  // Products and mul_vec: ((0 + t0) + t1) + t2 in index order.
  EXPECT_EQ(M::get(M::mul(M::of_row_vect({1e16, 1, -1e16}), M::of_col_vect({1, 1, 1})), 0, 0), 0.0);
  EXPECT_EQ(M::mul_vec(M::of_row_vect({1e16, 1, -1e16}), {1, 1, 1}), std::vector<double>{0.0});
  EXPECT_EQ(M::trace(M::of_arr_arr({{1e16, 0, 0}, {0, 1, 0}, {0, 0, -1e16}})), 0.0);
  // Every sum starts from +0.0, so a lone -0.0 term gives +0.0.
  EXPECT_FALSE(std::signbit(M::get(M::mul(M::of_row_vect({-0.0}), M::of_row_vect({1})), 0, 0)));
  EXPECT_FALSE(std::signbit(M::qf_symm(M::of_row_vect({-0.0}), {1})));
  EXPECT_FALSE(std::signbit(M::mul_vec(M::of_row_vect({-0.0}), {1})[0]));
}

TYPED_TEST(FloatMat, ProductMatchesTheTermByTermDefinition) {
  using M = TypeParam;
  // Shapes that cross the blocks and leave ragged edges; values of mixed
  // magnitude and sign, so that any other order of additions shows.
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1, 1);
  // The indices are ignored; exponents from -30 to 29 mix magnitudes across about eighteen decimal
  // orders.
  auto rnd = [&](int, int) { return std::ldexp(u(g), static_cast<int>(g() % 60) - 30); };
  for (auto [r, k, c] : {std::tuple{1, 1, 1}, {5, 3, 9}, {37, 300, 41}, {9, 270, 263}}) {
    auto a = M::init(r, k, rnd);
    auto b = M::init(k, c, rnd);
    auto fast = M::mul(a, b);
    // apply_cross_wise with a plain product is the reference: it pairs a_ik with b_kj, and mul
    // must reproduce its sums bit for bit for every shape.
    auto slow = M::apply_cross_wise([](double x, double y) { return x * y; }, a, b);
    ASSERT_EQ(M::n_rows(fast), r);
    ASSERT_EQ(M::n_cols(fast), c);
    int differ = 0;
    // Mismatches are counted rather than stopping at the first, so the message gives how many
    // cells differ.
    M::iterij([&](int i, int j, double x) { differ += !same_bits(x, M::get(slow, i, j)); }, fast);
    EXPECT_EQ(differ, 0) << r << "x" << k << "x" << c;
    // qf_symm equals qf on a symmetric matrix, bit for bit.
    auto s = M::init(c, c, [&](int i, int j) { return M::get(fast, std::min(i, j) % r, std::max(i, j) % c); });
    std::vector<double> x(static_cast<size_t>(c));
    for (auto& v : x) v = u(g);
    // Equal bits mean qf and qf_symm add their terms in the same order whenever the input is
    // symmetric.
    EXPECT_TRUE(same_bits(M::qf_symm(s, x), M::qf(s, x)));
  }
}

TYPED_TEST(FloatMat, TraversalsVisitRowMajor) {
  using M = TypeParam;
  auto m = M::number_mat(2, 3);
  std::vector<double> seen;
  M::iter([&](double x) { seen.push_back(x); }, m);
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  std::vector<std::pair<int, int>> at;
  std::vector<double> cells;
  M::iterij([&](int i, int j, double x) { at.emplace_back(i, j), cells.push_back(x); }, m);
  EXPECT_EQ(cells, seen);
  EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  at.clear();
  // The comma operator records (i, j) and then returns 0.0, so the call order of init's generator
  // is captured.
  M::init(2, 2, [&](int i, int j) { return at.emplace_back(i, j), 0.0; });
  EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  std::vector<double> mapped;
  M::map([&](double x) { return mapped.push_back(x), x; }, m);
  EXPECT_EQ(mapped, seen);
  // apply_el_wise hands (a_ij, b_ij); apply_cross_wise runs i, j, then k.
  std::vector<std::pair<double, double>> args;
  // The second operand is 10 * m, so each pair is (a_ij, 10 a_ij): first (1, 10), last (6, 60).
  M::apply_el_wise([&](double x, double y) { return args.emplace_back(x, y), x; }, m, M::scalar_mul(m, 10));
  EXPECT_EQ(args.front(), (std::pair<double, double>{1, 10}));
  EXPECT_EQ(args.back(), (std::pair<double, double>{6, 60}));
  args.clear();
  M::apply_cross_wise([&](double x, double y) { return args.emplace_back(x, y), 0.0; }, M::number_mat(2, 2),
                      M::scalar_mul(M::number_mat(2, 2), 10));
  // With A = 1 2 / 3 4 and B = 10 20 / 30 40, cell (0, 0) takes (1, 10) and (2, 30), and cell (0,
  // 1) takes (1, 20) and (2, 40); row 1 then repeats this with 3 and 4.
  EXPECT_EQ(args, (std::vector<std::pair<double, double>>{
                      {1, 10}, {2, 30}, {1, 20}, {2, 40}, {3, 10}, {4, 30}, {3, 20}, {4, 40}}));
}

TYPED_TEST(FloatMat, RandomMatricesDrawOncePerCellRowMajor) {
  using M = TypeParam;
  Scripted src;
  // src is a local, so the pointer is cleared before src goes out of scope.
  Base::set_random_source(&src);
  auto mi = M::int_rand_mat(5, 2, 2);
  auto mf = M::float_rand_mat(8.0, 1, 2);
  Base::set_random_source(nullptr);
  // The int draws 0, 1, 2, 3 (mod 5) fill the cells in row-major order.
  EXPECT_EQ(rows_of<M>(mi), (Rows{{0, 1}, {2, 3}}));
  // The shared counter is at 4 and 5 for the float draws: 8 * (1 - 1/32) = 7.75 and 8 * (1 - 1/64)
  // = 7.875.
  EXPECT_EQ(rows_of<M>(mf), (Rows{{8 * (1 - 1.0 / 32), 8 * (1 - 1.0 / 64)}}));
  // One draw per cell, with the bound passed unchanged: four int draws under 5, then two float
  // draws under 8.
  EXPECT_EQ(src.bounds, (std::vector<double>{5, 5, 5, 5, 8, 8}));
}

TYPED_TEST(FloatMat, ZeroTestIsNumeric) {
  using M = TypeParam;
  // -0.0 counts as zero, while NaN and 1e-300 do not, so the test is exact with no tolerance.
  EXPECT_TRUE(M::is_zero(M::of_arr_arr({{0, -0.0}})));
  EXPECT_FALSE(M::is_zero(M::of_arr_arr({{0, nan_}})));
  EXPECT_FALSE(M::is_zero(M::of_arr_arr({{0, 1e-300}})));
  EXPECT_TRUE(M::is_zero(M::zero(3, 2)));
}

TYPED_TEST(FloatMat, OperationsLeaveTheirArgumentsAlone) {
  using M = TypeParam;
  auto m = M::number_mat(3, 3);
  auto before = rows_of<M>(m);
  // The results are discarded; only m's cells after these calls matter.
  M::det(m), M::minors(m), M::transpose(m), M::del_rc(m, {0}, {1}), M::scalar_add(m, 1);
  M::mul(m, m), M::add(m, m), M::add_row(m, {1, 2, 3}), M::permute_rc(m, {2, 1, 0}, {0, 1, 2});
  EXPECT_EQ(rows_of<M>(m), before);
  // The copy is a separate value: set on it leaves m's first cell at 1.
  auto copy = m;
  M::set(copy, 0, 0, 42);
  EXPECT_EQ(M::get(copy, 0, 0), 42);
  EXPECT_EQ(M::get(m, 0, 0), 1);
  EXPECT_TRUE(M::equal(m, M::of_arr_arr(before)));
  EXPECT_FALSE(M::equal(m, copy));
}

// ---- Storage-specific behaviour ----

TEST(MatDense, StoresRowMajorAndColumnMajor) {
  auto c = Mat::MatC::of_arr_arr({{1, 2, 3}, {4, 5, 6}});
  auto f = Mat::MatF::of_arr_arr({{1, 2, 3}, {4, 5, 6}});
  // MatC keeps the cells row by row.
  EXPECT_EQ(c.data, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // MatF keeps the cells column by column: 1 4 2 5 3 6.
  EXPECT_EQ(f.data, (std::vector<double>{1, 4, 2, 5, 3, 6}));
  // f times its transpose is 14 32 / 32 77, which is symmetric, so its column-major data reads the
  // same as row-major.
  EXPECT_EQ(Mat::MatF::mul(f, Mat::MatF::transpose(f)).data, (std::vector<double>{14, 32, 32, 77}));
}

TEST(MatDense, EmptyShapes) {
  // A 0x0 matrix has characteristic polynomial 1 and determinant 1.
  for (auto poly : {Mat::MatC::char_poly(Mat::MatC::zero(0, 0)), Mat::MatF::char_poly(Mat::MatF::zero(0, 0))})
    EXPECT_EQ(poly, std::vector<double>{1});
  EXPECT_EQ(Mat::MatC::det(Mat::MatC::zero(0, 0)), 1.0);
  EXPECT_EQ(Mat::MatC::n_rows(Mat::MatC::minors(Mat::MatC::zero(0, 0))), 0);
  auto e = Mat::MatC::of_arr_arr({});
  EXPECT_EQ(e.rows, 0);
  EXPECT_EQ(e.cols, 0);
  // Each cell of a 2x0 times 0x3 product is a sum over no terms, so all six cells are 0.
  auto m = Mat::MatC::mul(Mat::MatC::zero(2, 0), Mat::MatC::zero(0, 3));
  EXPECT_EQ(Mat::MatC::get(m, 1, 2), 0.0);
  EXPECT_EQ(Mat::MatC::qf_symm(Mat::MatC::zero(0, 0), {}), 0.0);
}

TEST(MatDense, RejectsBadShapes) {
  // 17 is the length of "Invalid_argument(", so only the failure kind is checked, not its message.
  auto kind = [](auto f) { return failure_of(f).substr(0, 17); };
  EXPECT_EQ(kind([] { Mat::MatC::of_arr_arr({{1, 2}, {3}}); }), "Invalid_argument(");
  EXPECT_EQ(kind([] { Mat::MatF::of_arr_arr({{1}, {2, 3}}); }), "Invalid_argument(");
  EXPECT_EQ(kind([] { Mat::MatC::create(-1, 2); }), "Invalid_argument(");
  EXPECT_EQ(kind([] { Mat::MatF::create_and_set(2, -1, 0.0); }), "Invalid_argument(");
  // A negative size is rejected even when the other size is 0; the array-of-rows storage accepts
  // create(0, -1).
  EXPECT_EQ(kind([] { Mat::MatC::create(0, -1); }), "Invalid_argument(");
}

TEST(MatArrArr, RowsAreKeptAsGiven) {
  using M = Mat::FloatAAMat;
  auto ragged = M::of_arr_arr({{1, 2}, {3}, {4, 5, 6}});
  EXPECT_EQ(M::n_rows(ragged), 3);
  // The column count is row 0's length, 2, whatever the other rows hold.
  EXPECT_EQ(M::n_cols(ragged), 2);
  // Cells beyond row 0's length are never visited; a missing one fails.
  EXPECT_EQ(failure_of([&] { M::transpose(ragged); }), kOutOfBounds);
  auto longer = M::of_arr_arr({{1}, {2, 3}});
  // Row 1's second cell lies beyond row 0's length and is dropped.
  EXPECT_EQ(rows_of<M>(M::transpose(longer)), (Rows{{1, 2}}));
  // With no rows, the negative column count is never used.
  EXPECT_EQ(M::create(0, -1).size(), 0u);
  EXPECT_EQ(failure_of([] { M::create(-1, 1); }).substr(0, 17), "Invalid_argument(");
  EXPECT_EQ(failure_of([] { M::create(1, -1); }).substr(0, 17), "Invalid_argument(");
}

TEST(MatArrArr, WithoutRowsThereIsNoColumnCount) {
  using M = Mat::FloatAAMat;
  auto none = M::of_arr_arr({});
  int visits = 0;
  // Traversals, is_zero and init with 0 rows touch no row, so they work on an empty array.
  M::iter([&](double) { ++visits; }, none);
  M::iterij([&](int, int, double) { ++visits; }, none);
  EXPECT_EQ(visits, 0);
  EXPECT_TRUE(M::is_zero(none));
  EXPECT_EQ(M::n_rows(M::init(0, 5, [](int, int) { return 1.0; })), 0);
  // Each of these fails with the index-bounds text on an empty array of rows, whatever arguments
  // it gets.
  std::function<void()> calls[] = {
      [&] { M::n_cols(none); },
      [&] { M::transpose(none); },
      [&] { M::map([](double x) { return x; }, none); },
      [&] { M::add(none, none); },
      [&] { M::mul(none, none); },
      [&] { M::trace(none); },
      [&] { M::char_poly(none); },
      [&] { M::add_row(none, {}); },
      [&] { M::mul_vec(none, {}); },
      [&] { M::bf(none, {}, {}); },
      [&] { M::qf(none, {}); },
      [&] { M::qf_symm(none, {}); },
      [&] { M::del_rc(none, {}, {}); },
      [&] { M::permute_rc(none, {}, {}); },
  };
  for (auto& f : calls) EXPECT_EQ(failure_of(f), kOutOfBounds);
}

TEST(MatKinds, IntegerAndBooleanInstances) {
  using I = Mat::IntAAMat;
  EXPECT_EQ(I::char_poly(I::of_arr_arr({{1, 2}, {3, 4}})), (std::vector<int>{1, -5, -2}));
  EXPECT_EQ(I::det(I::of_arr_arr({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}})), 24);
  EXPECT_EQ(I::signed_minors(I::of_arr_arr({{1, 2}, {3, 4}})), (std::vector<std::vector<int>>{{4, -3}, {-2, 1}}));
  // Integer division: 0 / 0 gives 0, as in the float storages, and 7 / 2 truncates to 3.
  EXPECT_EQ(I::div_el_wise(I::of_arr_arr({{0, 7}}), I::of_arr_arr({{0, 2}})), (std::vector<std::vector<int>>{{0, 3}}));
  // scalar_div by 0 fails with Division_by_zero for both integer widths, even on a 0 cell.
  EXPECT_EQ(failure_of([] { Mat::IntAAMat::scalar_div(I::of_arr_arr({{1}}), 0); }), "Division_by_zero");
  EXPECT_EQ(failure_of([] { Mat::Int64AAMat::scalar_div(Mat::Int64AAMat::of_arr_arr({{0}}), 0); }),
            "Division_by_zero");
  using L = Mat::Int64AAMat;
  // All-ones x sums every cell: 1 + 2 + 3 + 4 = 10.
  EXPECT_EQ(L::qf(L::number_mat(2, 2), {1, 1}), 10);
  using B = Mat::BoolAAMat;
  // Arithmetic modulo 2: 1 2 / 3 4 becomes 1 0 / 1 0.
  EXPECT_EQ(B::number_mat(2, 2), (std::vector<std::vector<bool>>{{true, false}, {true, false}}));
  // The identity leaves a boolean matrix unchanged under the mod-2 product.
  EXPECT_EQ(B::mul(B::id(2), B::number_mat(2, 2)), B::number_mat(2, 2));
}

TEST(MatPerm, MakePermArrSwapsInListOrder) {
  // Start from 0 1 2, swap positions 0 and 1 to get 1 0 2, then swap positions 1 and 2 to get 1 2
  // 0.
  EXPECT_EQ(Mat::make_perm_arr({{0, 1}, {1, 2}}, 3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(Mat::make_perm_arr({}, 2), (std::vector<int>{0, 1}));
  // Swapping an index with itself changes nothing.
  EXPECT_EQ(Mat::make_perm_arr({{1, 1}}, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(failure_of([] { Mat::make_perm_arr({{0, 3}}, 3); }), kOutOfBounds);
  EXPECT_EQ(failure_of([] { Mat::make_perm_arr({{-1, 0}}, 3); }), kOutOfBounds);
}

}  // namespace
