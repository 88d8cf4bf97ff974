#define PCRE2_CODE_UNIT_WIDTH 8
#include "pcre.hpp"

#include <pcre2.h>

#include <algorithm>
#include <cstring>

#include "failure.hpp"

namespace Pcre {

namespace {
std::string error_text(int code) {
  PCRE2_UCHAR buf[256];
  pcre2_get_error_message(code, buf, sizeof buf);
  return reinterpret_cast<char*>(buf);
}
}  // namespace

namespace {
// Whitespace in every pattern of the system is exactly space, tab, line feed,
// form feed and carriage return. The library's own tables also count the
// vertical tab, so the patterns are compiled with a copy that does not.
pcre2_compile_context* compile_context() {
  static pcre2_compile_context* ctx = [] {
    const uint8_t* base = pcre2_maketables(nullptr);
    if (!base) throw Failure("pcre2_maketables: out of memory");
    static uint8_t tables[1088];
    std::memcpy(tables, base, sizeof tables);
    pcre2_maketables_free(nullptr, base);
    const int vt = 0x0b;
    tables[512 + vt / 8] &= static_cast<uint8_t>(~(1u << (vt % 8)));  // the \s class bits
    tables[832 + vt] &= static_cast<uint8_t>(~0x01u);                  // its character type
    pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
    if (!c) throw Failure("pcre2_compile_context_create: out of memory");
    pcre2_set_character_tables(c, tables);
    return c;
  }();
  return ctx;
}
}  // namespace

Regex::Regex(std::string_view pattern) : pattern_(pattern) {
  int err = 0;
  PCRE2_SIZE off = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), 0, &err, &off,
                        compile_context());
  if (!code_) throw Failure("pcre2_compile " + pattern_ + ": " + error_text(err));
  jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;
  md_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  md0_ = pcre2_match_data_create(1, nullptr);
  if (!md_ || !md0_) {
    pcre2_match_data_free(md_);
    pcre2_match_data_free(md0_);
    pcre2_code_free(code_);
    throw Failure("pcre2_match_data_create: out of memory");
  }
}

Regex::~Regex() {
  pcre2_match_data_free(md0_);
  pcre2_match_data_free(md_);
  pcre2_code_free(code_);
}

int Regex::exec(std::string_view subject, size_t from, pcre2_match_data* md) const {
  auto subj = reinterpret_cast<PCRE2_SPTR>(subject.data() ? subject.data() : "");
  int rc = jit_ ? pcre2_jit_match(code_, subj, subject.size(), from, 0, md, nullptr)
                : pcre2_match(code_, subj, subject.size(), from, 0, md, nullptr);
  if (rc > 0) return rc;
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  // Zero: a match whose groups did not fit; md0_ only ever asks for the
  // whole match.
  if (rc == 0 && md == md0_) return 1;
  if (rc == 0) throw Failure("pcre2_match " + pattern_ + ": match data too small");
  throw Failure("pcre2_match " + pattern_ + ": " + error_text(rc));
}

bool Regex::matches(std::string_view subject) const { return exec(subject, 0, md0_) > 0; }

bool Regex::find(std::string_view subject, size_t from, size_t& b, size_t& e) const {
  if (from > subject.size() || exec(subject, from, md0_) == 0) return false;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md0_);
  b = ov[0];
  e = ov[1];
  return true;
}

bool Regex::find_groups(std::string_view subject, size_t from, std::vector<std::string_view>& groups) const {
  groups.clear();
  if (from > subject.size()) return false;
  int rc = exec(subject, from, md_);
  if (rc == 0) return false;
  uint32_t count = pcre2_get_ovector_count(md_);
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md_);
  for (uint32_t k = 0; k < count; ++k) {
    if (static_cast<int>(k) < rc && ov[2 * k] != PCRE2_UNSET)
      groups.push_back(subject.substr(ov[2 * k], ov[2 * k + 1] - ov[2 * k]));
    else
      groups.emplace_back();
  }
  return true;
}

std::vector<std::pair<size_t, size_t>> Regex::find_all(std::string_view subject) const {
  std::vector<std::pair<size_t, size_t>> r;
  size_t from = 0, b, e;
  while (from <= subject.size() && find(subject, from, b, e)) {
    r.emplace_back(b, e);
    from = e > b ? e : e + 1;
  }
  return r;
}

namespace {
// The output of a replacement with a literal template, written straight into
// the string: room is made in large steps (with a margin, so that short
// pieces can be copied in one fixed-size move), and the string is cut to its
// length at the end.
class Writer {
 public:
  explicit Writer(std::string& out, size_t expect) : out_(out), pos_(out.size()) { grow(expect); }
  ~Writer() { out_.resize(pos_); }
  // Room for k more characters.
  void room(size_t k) {
    if (pos_ + k > limit_) grow(k);
  }
  // Appends s[0, k) where room was made; `more` tells whether 16 characters
  // may be read from s.
  void put(const char* s, size_t k, bool more) {
    char* o = out_.data() + pos_;
    if (more && k <= margin)
      std::memcpy(o, s, margin);
    else
      std::memcpy(o, s, k);
    pos_ += k;
  }
  void put(char c) { out_[pos_++] = c; }

 private:
  static constexpr size_t margin = 16;
  void grow(size_t k) {
    out_.resize(std::max(2 * out_.size(), pos_ + k + margin) + margin);
    limit_ = out_.size() - margin;
  }
  std::string& out_;
  size_t pos_, limit_ = 0;
};
}  // namespace

void Regex::replace_rest(std::string_view subject, std::string_view templ, std::string& out, int rc,
                         pcre2_match_data* md) const {
  const bool literal = templ.find('$') == std::string_view::npos;
  const char* s = subject.data();
  const size_t n = subject.size();
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  Writer w(out, n);
  size_t last = 0;
  for (;;) {
    const size_t b = ov[0], e = ov[1];
    w.room(b - last + templ.size() + 1);
    w.put(s + last, b - last, last + 16 <= n);
    if (literal) {
      w.put(templ.data(), templ.size(), false);
    } else {
      for (size_t i = 0; i < templ.size(); ++i) {
        char c = templ[i];
        if (c == '$' && i + 1 < templ.size()) {
          char d = templ[i + 1];
          if (d == '$') {
            w.put('$');
            ++i;
            continue;
          }
          if (d >= '0' && d <= '9') {
            int k = d - '0';
            if (k < rc && ov[2 * k] != PCRE2_UNSET) {
              size_t len = ov[2 * k + 1] - ov[2 * k];
              w.room(len + templ.size() + 1);
              w.put(s + ov[2 * k], len, false);
            }
            ++i;
            continue;
          }
        }
        w.put(c);
      }
    }
    size_t from;
    if (e > b) {
      last = from = e;
    } else {
      // An empty match: keep the next character and search after it.
      if (e < n) w.put(s[e]);
      last = from = e + 1;
    }
    if (from > n) break;
    // The common cases inline: a JIT match, or none. Zero is a match whose
    // groups did not fit, which only md0_ can see.
    if (jit_) {
      rc = pcre2_jit_match(code_, reinterpret_cast<PCRE2_SPTR>(s), n, from, 0, md, nullptr);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc > 0) continue;
      if (rc == 0 && md == md0_) {
        rc = 1;
        continue;
      }
    }
    rc = exec(subject, from, md);
    if (rc == 0) break;
  }
  if (last < n) {
    w.room(n - last);
    w.put(s + last, n - last, false);
  }
}

bool Regex::replace_all_into_if_match(std::string_view subject, std::string_view templ, std::string& out) const {
  // A template without "$" needs no group: the smaller match data will do.
  pcre2_match_data* md = templ.find('$') == std::string_view::npos ? md0_ : md_;
  int rc = exec(subject, 0, md);
  if (rc == 0) return false;
  replace_rest(subject, templ, out, rc, md);
  return true;
}

void Regex::replace_all_into(std::string_view subject, std::string_view templ, std::string& out) const {
  if (!replace_all_into_if_match(subject, templ, out)) out.append(subject);
}

std::string Regex::replace_all(std::string_view subject, std::string_view templ) const {
  std::string out;
  out.reserve(subject.size());
  replace_all_into(subject, templ, out);
  return out;
}

std::vector<std::string> Regex::split(std::string_view subject) const {
  std::vector<std::string> r;
  size_t last = 0;
  for (auto [b, e] : find_all(subject)) {
    if (e == b) continue;
    r.emplace_back(subject.substr(last, b - last));
    last = e;
  }
  r.emplace_back(subject.substr(last));
  return r;
}

}  // namespace Pcre
