// Reading matrices back in tests.
#pragma once
#include <cstring>
#include <vector>

namespace test_support {

using Rows = std::vector<std::vector<double>>;

// The same double to the bit: 0.0 and -0.0 differ, so do NaNs of other bits.
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The cells of a matrix of storage M, row by row.
template <class M>
Rows rows_of(const typename M::t& m) {
  Rows r(static_cast<size_t>(M::n_rows(m)));
  for (int i = 0; i < M::n_rows(m); ++i)
    for (int j = 0; j < M::n_cols(m); ++j) r[static_cast<size_t>(i)].push_back(M::get(m, i, j));
  return r;
}

}  // namespace test_support
