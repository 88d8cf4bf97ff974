#include "btree.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "pcre.hpp"

namespace Btree {

namespace detail {
std::vector<btree> lefts{0}, rights{0};
std::vector<int> leaf_counts{1}, depths{0};
}  // namespace detail

namespace {
// Open addressing over (left, right) pairs. A slot holds its pair beside the
// shape index (0: empty), so that a probe reads one place in memory.
struct Slot {
  uint64_t key;
  btree t;
};
std::vector<Slot> slots(1u << 16, Slot{0, 0});
size_t used = 0;

inline uint64_t key_of(btree l, btree r) { return (static_cast<uint64_t>(l) << 32) | r; }

inline uint64_t hash_key(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

void grow() {
  std::vector<Slot> bigger(slots.size() * 2, Slot{0, 0});
  const size_t mask = bigger.size() - 1;
  for (const Slot& s : slots) {
    if (s.t == 0) continue;
    size_t i = hash_key(s.key) & mask;
    while (bigger[i].t != 0) i = (i + 1) & mask;
    bigger[i] = s;
  }
  slots.swap(bigger);
}
}  // namespace

btree join(btree l, btree r) {
  const uint64_t key = key_of(l, r);
  const size_t mask = slots.size() - 1;
  size_t i = hash_key(key) & mask;
  for (; slots[i].t != 0; i = (i + 1) & mask)
    if (slots[i].key == key) return slots[i].t;
  if (detail::lefts.size() >= UINT32_MAX) throw Failure("Btree: too many distinct shapes");
  // Shared subtrees let a few joins describe more leaves than a count holds.
  int64_t leaves = static_cast<int64_t>(detail::leaf_counts[l]) + detail::leaf_counts[r];
  if (leaves > INT_MAX) throw Failure("Btree: too many leaves in one shape");
  btree t = static_cast<btree>(detail::lefts.size());
  detail::lefts.push_back(l);
  detail::rights.push_back(r);
  detail::leaf_counts.push_back(static_cast<int>(leaves));
  detail::depths.push_back(1 + std::max(detail::depths[l], detail::depths[r]));
  slots[i] = Slot{key, t};
  if (++used * 2 > slots.size()) grow();
  return t;
}

// ---- Builders ----

int round_up(double x) { return static_cast<int>(std::ceil(x)); }
int round_down(double x) { return static_cast<int>(std::floor(x)); }

btree comb(int n) {
  if (n < 1) throw Invalid_argument("Btree.comb");
  btree t = Leaf;
  for (int k = 2; k <= n; ++k) t = join(t, Leaf);
  return t;
}

namespace {
// Recursion as deep as the result: the logarithm of n.
btree balanced_of(int n) {
  if (n == 1) return Leaf;
  double h = n / 2.0;
  btree l = balanced_of(round_up(h));
  btree r = balanced_of(round_down(h));
  return join(l, r);
}
}  // namespace

btree balanced(int n) {
  if (n < 1) throw Invalid_argument("Btree.balanced");
  return balanced_of(n);
}

// ---- Writers ----

namespace {
// Walks t from left to right, calling leaf() for every leaf and punct(c) for
// every "(", "," and ")".
template <class OnLeaf, class OnPunct>
void walk_text(btree t, OnLeaf leaf, OnPunct punct) {
  constexpr uint64_t comma = UINT64_MAX, close = UINT64_MAX - 1;
  std::vector<uint64_t> stack{t};
  while (!stack.empty()) {
    uint64_t v = stack.back();
    stack.pop_back();
    if (v == comma) {
      punct(',');
    } else if (v == close) {
      punct(')');
    } else if (is_leaf(static_cast<btree>(v))) {
      leaf();
    } else {
      btree n = static_cast<btree>(v);
      punct('(');
      stack.push_back(close);
      stack.push_back(right(n));
      stack.push_back(comma);
      stack.push_back(left(n));
    }
  }
}
}  // namespace

std::string to_newick(btree t) {
  std::string out;
  out.reserve(4 * static_cast<size_t>(n_leaves(t)));
  walk_text(t, [&] { out += 'x'; }, [&](char c) { out += c; });
  out += ';';
  return out;
}

std::string add_zeroes(const std::string& s, int k) {
  if (k <= 0) return s;
  return std::string(static_cast<size_t>(k), '0') + s;
}

std::string int_to_string_of_width(int n, int w) {
  std::string s = std::to_string(n);
  if (s.size() > static_cast<size_t>(std::max(w, 0)))
    throw Failure("String already too wide in int_to_string_of_width");
  return add_zeroes(s, w - static_cast<int>(s.size()));
}

std::string to_newick_numbered(btree t) {
  int n = n_leaves(t);
  int w = static_cast<int>(std::log10(static_cast<double>(n))) + 1;
  std::string out;
  out.reserve((4 + static_cast<size_t>(w)) * static_cast<size_t>(n));
  // Numbered from the left; every number has w digits (it is at most n).
  int counter = 0;
  char digits[16];
  walk_text(
      t,
      [&] {
        int v = ++counter;
        for (int i = w - 1; i >= 0; --i, v /= 10) digits[i] = static_cast<char>('0' + v % 10);
        out += 'x';
        out.append(digits, static_cast<size_t>(w));
      },
      [&](char c) { out += c; });
  out += ';';
  return out;
}

void print_newick(btree t) { std::cout << to_newick(t) << "\n"; }

std::vector<btree> distinct_subshapes(const std::vector<btree>& roots) {
  std::vector<uint8_t> seen(table_size(), 0);
  std::vector<btree> stack, out;
  for (btree r : roots) {
    if (seen[r]) continue;
    seen[r] = 1;
    stack.push_back(r);
    while (!stack.empty()) {
      btree n = stack.back();
      stack.pop_back();
      out.push_back(n);
      if (is_leaf(n)) continue;
      for (btree c : {left(n), right(n)}) {
        if (!seen[c]) {
          seen[c] = 1;
          stack.push_back(c);
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- Newick reader ----

namespace {

struct Step {
  Pcre::Regex re;
  const char* templ;
};

// The normalising replacements, applied in this order.
Step* normalising_steps() {
  static Step steps[] = {
      {Pcre::Regex("\\s"), ""},
      {Pcre::Regex(":([-+]?(?:[0-9]*\\.)?[0-9]+(?:[eE][-+]?[0-9]+)?)"), ""},
      {Pcre::Regex(",,"), ",x,"},
      {Pcre::Regex(",,"), ",x,"},
      {Pcre::Regex(",\\)"), ",x)"},
      {Pcre::Regex("\\(,"), "(x,"},
      {Pcre::Regex(";$"), ""},
      {Pcre::Regex("[^,;()'\\s]+(\\.[^,;()'\\s])*"), "x"},
  };
  return steps;
}
constexpr int n_steps = 8;

// The normalised text of `text`, in a buffer reused from call to call.
const std::string& normalise_into_buffer(std::string_view text) {
  static std::string buf_a, buf_b;
  Step* steps = normalising_steps();
  std::string_view src = text;
  std::string* done = nullptr;  // the buffer holding src, once a step ran
  size_t b, e;
  for (int i = 0; i < n_steps; ++i) {
    // A step without a match leaves the text as it is: no copy.
    if (!steps[i].re.find(src, 0, b, e)) continue;
    std::string* dst = done == &buf_a ? &buf_b : &buf_a;
    dst->clear();
    steps[i].re.replace_all_into(src, steps[i].templ, *dst);
    done = dst;
    src = *dst;
  }
  if (!done) {
    buf_a.assign(text);
    done = &buf_a;
  }
  return *done;
}

enum class Tok { Open, Close, Comma, Leaf, Quoted, Lex_error, End };

// Tokens of a normalised text, made one at a time as the grammar asks.
struct Lexer {
  std::string_view s;
  size_t p = 0;
  size_t len = 0;  // length of the token at p, once peeked
  Tok cur = Tok::End;
  bool peeked = false;

  Tok peek() {
    if (peeked) return cur;
    peeked = true;
    len = 1;
    if (p >= s.size()) return cur = Tok::End;
    switch (s[p]) {
      case '(':
        return cur = Tok::Open;
      case ')':
        return cur = Tok::Close;
      case ',':
        return cur = Tok::Comma;
      case 'x':
        while (p + len < s.size() && (s[p + len] == 'x' || s[p + len] == '\'')) ++len;
        return cur = Tok::Leaf;
      case '\'':
        if (p + 2 < s.size() && s[p + 2] == '\'') {
          len = 3;
          return cur = Tok::Quoted;
        }
        return cur = Tok::Lex_error;
      default:
        return cur = Tok::Lex_error;
    }
  }
  void take() {
    p += len;
    peeked = false;
  }
  Tok next() {
    Tok k = peek();
    if (k != Tok::End && k != Tok::Lex_error) take();
    return k;
  }
};

// The strict parse: a leaf, or "(" tree "," tree ")", then the end of the
// text. False on any mismatch.
bool parse_tree(std::string_view s, btree& result) {
  static std::vector<std::pair<btree, bool>> open;  // left subtree, has it
  open.clear();
  Lexer lx{s};
  for (;;) {
    Tok k = lx.next();
    if (k == Tok::Open) {
      open.emplace_back(Leaf, false);
      continue;
    }
    if (k != Tok::Leaf) return false;
    btree cur = Leaf;
    for (;;) {
      if (open.empty()) {
        if (lx.next() != Tok::End) return false;
        result = cur;
        return true;
      }
      auto& fr = open.back();
      if (!fr.second) {
        fr = {cur, true};
        if (lx.next() != Tok::Comma) return false;
        break;
      }
      if (lx.next() != Tok::Close) return false;
      cur = join(fr.first, cur);
      open.pop_back();
    }
  }
}

enum class Check { Ok, No_match, Syntax };

// The loose structure check. Items are "(" sequence ")" or a leaf, each
// optionally followed by a comma; a sequence is one or more items; the text
// is one sequence. A mismatch at the very first token is a no-match, every
// other one (a lexical error included) a syntax failure.
Check check_tree(std::string_view s) {
  enum { First, Need_item, Rest } state = First;
  Lexer lx{s};
  size_t depth = 0;
  // The separator after an item: a comma when one comes.
  auto separator = [&] {
    Tok k = lx.peek();
    if (k == Tok::Lex_error) return false;
    if (k == Tok::Comma) lx.take();
    return true;
  };
  for (;;) {
    Tok k = lx.peek();
    if (k == Tok::Lex_error) return Check::Syntax;
    if (k == Tok::Open) {
      lx.take();
      ++depth;
      state = Need_item;
      continue;
    }
    if (k == Tok::Leaf) {
      lx.take();
      if (!separator()) return Check::Syntax;
      state = Rest;
      continue;
    }
    if (state == First) return Check::No_match;
    if (state == Need_item) return Check::Syntax;
    // The sequence has ended: it closes a group, or the text.
    if (depth == 0) return k == Tok::End ? Check::Ok : Check::Syntax;
    if (k != Tok::Close) return Check::Syntax;
    lx.take();
    --depth;
    if (!separator()) return Check::Syntax;
  }
}

}  // namespace

std::string normalise_newick(std::string_view text) { return normalise_into_buffer(text); }

btree of_newick(std::string_view text) {
  const std::string& norm = normalise_into_buffer(text);
  // Every tree that parses strictly also passes the loose check, so the
  // check only has to tell the failures apart.
  btree t;
  if (parse_tree(norm, t)) return t;
  switch (check_tree(norm)) {
    case Check::No_match:
      throw Failure("Btree.of_newick: your tree appears to contain strange characters: " + norm);
    case Check::Syntax:
      throw Failure("Btree.of_newick: your tree appears to be badly formed. Please check parens: " + norm);
    case Check::Ok:
      break;
  }
  throw Failure("Btree.of_newick: subroutine only accepts bifurcating trees. The offending tree is: " +
                std::string(text));
}

// ---- Tree files ----

namespace detail {
void open_in(std::ifstream& ch, const std::string& name) {
  errno = 0;
  ch.open(name, std::ios::in | std::ios::binary);
  if (!ch.is_open()) Failures::sys_error(name, errno ? errno : ENOENT);
}
}  // namespace detail

namespace {
// Reads the channel to its end and calls sink(name, text) for every tree in
// file order; name is empty when no ">" line (or an empty one) named the
// tree. The views last until sink returns. Standard output is flushed at the
// end. The channel is read in blocks, so that a large file never sits in
// memory as a whole.
template <class Sink>
void read_tree_texts(std::istream& ch, Sink sink) {
  static const Pcre::Regex whitespace("\\s");
  static const Pcre::Regex skipped("^\\s*(#.*)?$");

  bool pending = false;  // some piece of tree text is pending
  std::string joined;    // the pending pieces, whitespace removed
  std::string name;      // the pending name
  size_t b, e;

  // Closes the pending tree, its last piece being `last`.
  auto add_tree = [&](std::string_view last) {
    // Whitespace goes character by character, so piece by piece is the same
    // as after joining.
    if (!pending && !whitespace.find(last, 0, b, e)) {
      sink(std::string_view(name), last);
    } else {
      whitespace.replace_all_into(last, "", joined);
      sink(std::string_view(name), std::string_view(joined));
    }
    pending = false;
    joined.clear();
    name.clear();
  };

  auto do_line = [&](std::string_view line) {
    for (size_t semi; (semi = line.find(';')) != std::string_view::npos;) {
      add_tree(line.substr(0, semi));
      line.remove_prefix(semi + 1);
    }
    if (skipped.matches(line)) return;
    if (!pending && line[0] == '>') {
      name.assign(line.substr(1));
      return;
    }
    whitespace.replace_all_into(line, "", joined);
    pending = true;
  };

  // buf[0, filled) holds text read but not yet taken as lines.
  size_t cap = 1 << 18, filled = 0;
  std::unique_ptr<char[]> buf(new char[cap]);
  for (;;) {
    if (filled == cap) {  // a line longer than the block
      std::unique_ptr<char[]> bigger(new char[cap * 2]);
      std::memcpy(bigger.get(), buf.get(), filled);
      buf.swap(bigger);
      cap *= 2;
    }
    errno = 0;
    ch.read(buf.get() + filled, static_cast<std::streamsize>(cap - filled));
    size_t got = static_cast<size_t>(ch.gcount());
    if (ch.bad()) throw Sys_error(std::strerror(errno ? errno : EIO));
    bool at_end = !ch;
    std::string_view text(buf.get(), filled + got);
    size_t pos = 0;
    for (size_t eol; (eol = text.find('\n', pos)) != std::string_view::npos; pos = eol + 1)
      do_line(text.substr(pos, eol - pos));
    if (at_end) {
      if (pos < text.size()) do_line(text.substr(pos));  // a last line without "\n"
      break;
    }
    filled = text.size() - pos;
    std::memmove(buf.get(), buf.get() + pos, filled);
  }
  if (pending) add_tree({});
  std::cout.flush();
}

std::string name_or_text(std::string_view name, std::string_view text) {
  if (!name.empty()) return std::string(name);
  std::string r;
  r.reserve(text.size() + 1);
  r.append(text);
  r += ';';
  return r;
}
}  // namespace

std::vector<named_tree_text> tree_str_list_of_newick_channel(std::istream& ch) {
  std::vector<named_tree_text> trees;
  read_tree_texts(ch, [&](std::string_view name, std::string_view text) {
    trees.emplace_back(name_or_text(name, text), std::string(text));
  });
  return trees;
}

// Every text is read before the first failure of the reader surfaces: each
// tree is parsed as soon as it is read, and a failure is kept until the end
// of the channel. The reader has no other effect, so this is the same as
// reading all texts first.
std::vector<named_tree> tree_list_of_newick_channel(std::istream& ch) {
  std::vector<named_tree> trees;
  std::exception_ptr failed;
  read_tree_texts(ch, [&](std::string_view name, std::string_view text) {
    if (failed) return;
    try {
      btree t = of_newick(text);
      trees.emplace_back(name_or_text(name, text), t);
    } catch (const Exn&) {
      failed = std::current_exception();
    }
  });
  if (failed) std::rethrow_exception(failed);
  return trees;
}

std::vector<named_tree_text> tree_str_list_of_newick_file(const std::string& name) {
  return file_fun_of_ch_fun(tree_str_list_of_newick_channel, name);
}

std::vector<named_tree> tree_list_of_newick_file(const std::string& name) {
  return file_fun_of_ch_fun(tree_list_of_newick_channel, name);
}

// ---- All shapes ----

void iter_over_all_up_to(int n, const std::function<void(int, const std::vector<btree>&)>& f) {
  if (n < 0) throw Invalid_argument("Btree.iter_over_all_up_to");
  std::vector<std::vector<btree>> table(static_cast<size_t>(n) + 1, std::vector<btree>{Leaf});
  for (int k = 2; k <= n; ++k) {
    std::vector<btree> made;
    for (int j = 1; j <= k / 2; ++j) {
      const std::vector<btree>& a = table[k - j];  // left subtrees
      const std::vector<btree>& b = table[j];      // right subtrees
      for (size_t i = 0; i < a.size(); ++i) {
        size_t start = (k % 2 == 0 && j == k / 2) ? i : 0;
        for (size_t l = start; l < b.size(); ++l) made.push_back(join(a[i], b[l]));
      }
    }
    // Latest made first.
    std::reverse(made.begin(), made.end());
    table[k] = std::move(made);
    f(k, table[k]);
  }
}

std::vector<btree> generate_all(int n) {
  if (n < 0) throw Invalid_argument("Btree.generate_all");
  std::vector<btree> result{Leaf};
  iter_over_all_up_to(n, [&](int k, const std::vector<btree>& shapes) {
    if (k == n) result = shapes;
  });
  return result;
}

void print_all_trees(std::ostream& ch, int n) {
  ch << "#all trees of size " << n << ":\n";
  for (btree t : generate_all(n)) ch << to_newick(t) << "\n";
  ch << "\n";
}

void all_trees_to_file(int n, const std::string& name) {
  std::ofstream ch;
  errno = 0;
  ch.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!ch.is_open()) Failures::sys_error(name, errno ? errno : EACCES);
  print_all_trees(ch, n);
  errno = 0;
  ch.close();
  if (!ch) Failures::sys_error(name, errno ? errno : EIO);
}

}  // namespace Btree
