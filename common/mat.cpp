#include "mat.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

namespace Mat {

void assert_failure(int line, int column) { throw Assert_failure("common/mat", line, column); }
void dimensions_incompatible() { throw Failure("apply_el_wise : dimensions incompatible"); }
void negative_dimension() { throw Invalid_argument("Mat.create: negative dimension"); }
void not_rectangular() { throw Invalid_argument("Mat.of_arr_arr: data not rectangular"); }

void attempt_terminate(Split_state& st, const std::string& s, size_t p) {
  if (!st.in_word) return;
  st.words.push_back(s.substr(st.start, p - st.start));
  st.in_word = false;
}

std::vector<std::string> split_on_space(const std::string& s) {
  Split_state st;
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_space(s[i])) {
      attempt_terminate(st, s, i);
    } else if (!st.in_word) {
      st.in_word = true;
      st.start = i;
    }
  }
  attempt_terminate(st, s, s.size());
  return std::move(st.words);
}

std::vector<std::string> readlines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  errno = 0;
  while (std::getline(in, line)) lines.push_back(line);
  Failures::check_channel(in);
  return lines;
}

std::vector<int> make_perm_arr(const std::vector<std::pair<int, int>>& pairs, int n) {
  if (n < 0) negative_dimension();
  std::vector<int> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = i;
  for (auto [x, y] : pairs) {
    if (x < 0 || x >= n || y < 0 || y >= n) Failures::index_out_of_bounds();
    std::swap(p[static_cast<size_t>(x)], p[static_cast<size_t>(y)]);
  }
  return p;
}

namespace detail {

std::string slurp(std::istream& in) {
  std::string text;
  char buf[1 << 16];
  errno = 0;
  while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<size_t>(in.gcount()));
  Failures::check_channel(in);
  return text;
}

namespace {

// An open file descriptor, closed on the way out.
struct In_file {
  std::string name;
  int fd;
  explicit In_file(const std::string& n) : name(n), fd(::open(n.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd < 0) Failures::sys_error(name, errno);
  }
  ~In_file() { ::close(fd); }
  In_file(const In_file&) = delete;
  In_file& operator=(const In_file&) = delete;
  size_t size_hint() const {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  }
  // Up to n bytes; 0 at the end of the file.
  size_t read_some(char* buf, size_t n) {
    for (;;) {
      ssize_t got = ::read(fd, buf, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) Failures::sys_error(name, errno);
    }
  }
};

}  // namespace

std::string slurp_file(const std::string& name) {
  In_file f(name);
  std::string text;
  text.reserve(f.size_hint());
  char buf[1 << 16];
  while (size_t got = f.read_some(buf, sizeof buf)) text.append(buf, got);
  return text;
}

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Asks the kernel to back a large buffer with huge pages: filling hundreds
// of megabytes page by page costs more than reading the numbers.
void advise_huge_pages(const void* p, size_t bytes) {
  constexpr uintptr_t H = uintptr_t{2} << 20;
  uintptr_t b = reinterpret_cast<uintptr_t>(p), e = b + bytes;
  uintptr_t hb = (b + H - 1) & ~(H - 1), he = e & ~(H - 1);
  if (he > hb) ::madvise(reinterpret_cast<void*>(hb), he - hb, MADV_HUGEPAGE);
}

// The complete lines in [p, end) (and, at the end of the text, the last line
// without its newline). `count` is the word count of the line being read and
// `line_open` tells whether any character of it has been seen.
void parse_lines(const char* p, const char* end, Float_text& ft, size_t& count, bool& line_open) {
  while (p < end) {
    const char ch = *p;
    if (ch == '\n') {
      ft.row_len.push_back(count);
      count = 0;
      line_open = false;
      ++p;
      continue;
    }
    line_open = true;
    if (is_blank(ch)) {
      ++p;
      continue;
    }
    // The common decimal words go through from_chars, which rounds exactly
    // as strtod does; every other word (signs, underscores, hexadecimal,
    // infinities, NaN, out of range, junk) through the kind's own reader.
    double v;
    auto [q, ec] = std::from_chars(p, end, v);
    if (ec == std::errc() && (q == end || is_space(*q)) && std::isfinite(v)) {
      ft.cells.push_back(v);
      ++count;
      p = q;
      continue;
    }
    const char* we = p;
    while (we < end && !is_space(*we)) ++we;
    ft.cells.push_back(Number::float_of_string(std::string(p, we)));
    ++count;
    p = we;
  }
}

// Reads the text in chunks that end at a newline and converts each chunk
// while it is still in cache. After a word fails, the rest of the text is
// still read (a reading error then wins), but no longer converted.
template <class Read>
Float_text read_float_chunks(Read&& read_some, size_t size_hint) {
  Float_text ft;
  std::vector<char> buf(size_t{1} << 16);
  size_t have = 0, count = 0, parsed_bytes = 0;
  bool eof = false, line_open = false, reserved = size_hint == 0;
  std::exception_ptr failure;
  while (!eof) {
    if (have == buf.size()) buf.resize(buf.size() * 2);
    size_t got = read_some(buf.data() + have, buf.size() - have);
    eof = got == 0;
    have += got;
    size_t upto = have;
    if (!eof) {
      const void* nl = ::memrchr(buf.data(), '\n', have);
      if (nl == nullptr) continue;
      upto = static_cast<size_t>(static_cast<const char*>(nl) - buf.data()) + 1;
    }
    if (!failure) {
      try {
        parse_lines(buf.data(), buf.data() + upto, ft, count, line_open);
      } catch (...) {
        failure = std::current_exception();
      }
      parsed_bytes += upto;
      if (!reserved && !eof && !failure) {
        // Room for the whole file, judged from its first chunk.
        reserved = true;
        double per_byte = static_cast<double>(ft.cells.size()) / static_cast<double>(parsed_bytes);
        size_t est = static_cast<size_t>(per_byte * static_cast<double>(size_hint) * 1.0625) + 64;
        ft.cells.reserve(est);
        advise_huge_pages(ft.cells.data(), est * sizeof(double));
        double rows_per_byte = static_cast<double>(ft.row_len.size()) / static_cast<double>(parsed_bytes);
        ft.row_len.reserve(static_cast<size_t>(rows_per_byte * static_cast<double>(size_hint) * 1.0625) + 64);
      }
    }
    std::memmove(buf.data(), buf.data() + upto, have - upto);
    have -= upto;
  }
  if (failure) std::rethrow_exception(failure);
  if (line_open) ft.row_len.push_back(count);
  return ft;
}

}  // namespace

Float_text read_float_text(std::istream& in) {
  return read_float_chunks(
      [&](char* buf, size_t n) {
        errno = 0;
        in.read(buf, static_cast<std::streamsize>(n));
        Failures::check_channel(in);
        return static_cast<size_t>(in.gcount());
      },
      0);
}

Float_text read_float_file(const std::string& name) {
  In_file f(name);
  return read_float_chunks([&](char* buf, size_t n) { return f.read_some(buf, n); }, f.size_hint());
}

void with_out_file(const std::string& name, void (*write)(std::ostream&, const void*), const void* arg) {
  errno = 0;
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out.is_open()) Failures::sys_error(name, errno != 0 ? errno : EIO);
  try {
    write(out, arg);
  } catch (const Sys_error& e) {
    // The writers report their channel's failure with the reason alone.
    Failures::name_channel_error(out, name, e);
    throw;
  }
  out.close();
  if (out.fail()) Failures::sys_error(name, errno != 0 ? errno : EIO);
}

namespace {

// The 4-wide vectors below live only inside the product routines, which are
// built for each instruction set; no vector crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double v4d __attribute__((vector_size(32)));

__attribute__((always_inline)) inline v4d load4(const double* p) {
  v4d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <bool Swap>
inline double term(double a, double b) {
  return Swap ? b * a : a * b;
}

// Cells [i0, i1) x [j0, j1) of c, terms k0 .. k1 - 1, one cell at a time.
template <bool Swap>
inline void tile_scalar(const double* a, const double* b, double* c, size_t K, size_t n, size_t i0, size_t i1,
                        size_t j0, size_t j1, size_t k0, size_t k1) {
  for (size_t i = i0; i < i1; ++i)
    for (size_t j = j0; j < j1; ++j) {
      double acc = c[i * n + j];
      for (size_t k = k0; k < k1; ++k) acc = acc + term<Swap>(a[i * K + k], b[k * n + j]);
      c[i * n + j] = acc;
    }
}

// The term a_ik * b_kj of 4 cells at once (b_kj * a_ik when Swap is set).
#define MAT_TERM4(x, y) (Swap ? (y) * (x) : (x) * (y))

// Blocks of the product that stay in cache; within a block, 4 rows by 8
// columns of c are carried in registers through the terms k0 .. k1 - 1.
// Every cell still receives its terms one by one in k order.
template <bool Swap>
__attribute__((always_inline)) inline void gemm_body(const double* a, const double* b, double* c, size_t m, size_t K,
                                                     size_t n) {
  std::fill(c, c + m * n, 0.0);
  constexpr size_t JB = 256, KB = 256;
  for (size_t j0 = 0; j0 < n; j0 += JB) {
    const size_t j1 = std::min(n, j0 + JB);
    for (size_t k0 = 0; k0 < K; k0 += KB) {
      const size_t k1 = std::min(K, k0 + KB);
      size_t i = 0;
      for (; i + 4 <= m; i += 4) {
        const double* a0 = a + i * K;
        const double* a1 = a0 + K;
        const double* a2 = a1 + K;
        const double* a3 = a2 + K;
        double* c0 = c + i * n;
        double* c1 = c0 + n;
        double* c2 = c1 + n;
        double* c3 = c2 + n;
        size_t j = j0;
        for (; j + 8 <= j1; j += 8) {
          v4d s00 = load4(c0 + j), s01 = load4(c0 + j + 4);
          v4d s10 = load4(c1 + j), s11 = load4(c1 + j + 4);
          v4d s20 = load4(c2 + j), s21 = load4(c2 + j + 4);
          v4d s30 = load4(c3 + j), s31 = load4(c3 + j + 4);
          for (size_t k = k0; k < k1; ++k) {
            const double* bk = b + k * n + j;
            const v4d b0 = load4(bk), b1 = load4(bk + 4);
            const v4d x0 = {a0[k], a0[k], a0[k], a0[k]};
            const v4d x1 = {a1[k], a1[k], a1[k], a1[k]};
            const v4d x2 = {a2[k], a2[k], a2[k], a2[k]};
            const v4d x3 = {a3[k], a3[k], a3[k], a3[k]};
            s00 = s00 + MAT_TERM4(x0, b0);
            s01 = s01 + MAT_TERM4(x0, b1);
            s10 = s10 + MAT_TERM4(x1, b0);
            s11 = s11 + MAT_TERM4(x1, b1);
            s20 = s20 + MAT_TERM4(x2, b0);
            s21 = s21 + MAT_TERM4(x2, b1);
            s30 = s30 + MAT_TERM4(x3, b0);
            s31 = s31 + MAT_TERM4(x3, b1);
          }
          std::memcpy(c0 + j, &s00, sizeof s00), std::memcpy(c0 + j + 4, &s01, sizeof s01);
          std::memcpy(c1 + j, &s10, sizeof s10), std::memcpy(c1 + j + 4, &s11, sizeof s11);
          std::memcpy(c2 + j, &s20, sizeof s20), std::memcpy(c2 + j + 4, &s21, sizeof s21);
          std::memcpy(c3 + j, &s30, sizeof s30), std::memcpy(c3 + j + 4, &s31, sizeof s31);
        }
        tile_scalar<Swap>(a, b, c, K, n, i, i + 4, j, j1, k0, k1);
      }
      tile_scalar<Swap>(a, b, c, K, n, i, m, j0, j1, k0, k1);
    }
  }
}

#undef MAT_TERM4

__attribute__((target_clones("avx2", "default"))) void gemm_plain(const double* a, const double* b, double* c,
                                                                   size_t m, size_t K, size_t n) {
  gemm_body<false>(a, b, c, m, K, n);
}
__attribute__((target_clones("avx2", "default"))) void gemm_swapped(const double* a, const double* b, double* c,
                                                                     size_t m, size_t K, size_t n) {
  gemm_body<true>(a, b, c, m, K, n);
}

}  // namespace

void gemm_row_major(const double* a, const double* b, double* c, size_t m, size_t k, size_t n, bool swap) {
  if (swap)
    gemm_swapped(a, b, c, m, k, n);
  else
    gemm_plain(a, b, c, m, k, n);
}

}  // namespace detail

// The instances, checked once here for every member.
template struct Matrix<Number::Float, StorageC>;
template struct Matrix<Number::Float, StorageF>;
template struct Matrix<Number::Bool, ArrArr<Number::Bool>>;
template struct Matrix<Number::Int, ArrArr<Number::Int>>;
template struct Matrix<Number::Int64, ArrArr<Number::Int64>>;
template struct Matrix<Number::Float, ArrArr<Number::Float>>;

}  // namespace Mat
