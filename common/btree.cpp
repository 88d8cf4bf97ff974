#include "btree.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <iostream>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "pcre.hpp"

namespace Btree {

namespace detail {
namespace {
btree lefts0[1] = {0}, rights0[1] = {0};
int leaf_counts0[1] = {1}, depths0[1] = {0};
}  // namespace
// Constant-initialised: the leaf is there before any code runs.
constinit Column<btree> lefts(lefts0), rights(rights0);
constinit Column<int> leaf_counts(leaf_counts0), depths(depths0);
}  // namespace detail

namespace {
// Fresh memory can be slow to touch, one fault per page: a range about to be
// written is faulted in by one call instead. Where the system cannot do that,
// nothing happens.
void prefault(const void* from, const void* to) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t b = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
  uintptr_t e = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
  if (b < e) madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)to;
#endif
}

// The storage of the table: arrays in address space reserved well ahead of
// need, which the system only backs with memory as the arrays fill. Growing
// them copies nothing; a reservation that runs out is moved whole to a larger
// one (by remapping, not copying). Fresh memory is slow to touch, so every
// byte of the table is touched once.
constexpr size_t first_reservation = size_t{1} << 22;  // elements

// Address space for `bytes`; nullptr when there is none.
void* reserve(size_t bytes) {
  void* q = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return q == MAP_FAILED ? nullptr : q;
}

// Moves p[0, used) to a reservation of at least `need` elements; `reserved`
// tells whether p is one already (or still the first, static element).
template <class T>
void grow_storage(T*& p, size_t& cap, size_t used, size_t need, bool reserved) {
  if (need <= cap) return;
  size_t want = std::max({need, 2 * cap, first_reservation});
  void* q;
  if (reserved) {
    q = mremap(p, cap * sizeof(T), want * sizeof(T), MREMAP_MAYMOVE);
    if (q == MAP_FAILED) q = nullptr;
  } else {
    q = reserve(want * sizeof(T));
    if (!q) {  // address space is scarce: just what is needed
      want = need;
      q = reserve(want * sizeof(T));
    }
    if (q) std::memcpy(q, p, used * sizeof(T));
  }
  if (!q) throw std::bad_alloc();
  p = static_cast<T*>(q);
  cap = want;
}

// The index of the table: open addressing over (left, right) pairs, probed
// linearly. A slot holds a shape (0: empty; the leaf is never in it) beside
// the high half of its pair's hash, so that a probe reads the shape's pair
// only when that half agrees. At most three slots in four are used.
struct Slot {
  uint32_t t, check;
};
Slot slot0[1] = {{0, 0}};
Slot* slots = slot0;
size_t n_slots = 1, slots_cap = 1;

inline uint64_t hash_pair(btree l, btree r) {
  uint64_t k = (static_cast<uint64_t>(l) << 32) | r;
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

// Doubles the slots (at least 4096) and puts every shape back, in place.
void grow_slots() {
  size_t ns = std::max<size_t>(4096, 2 * n_slots);
  grow_storage(slots, slots_cap, n_slots, ns, slots != slot0);
  prefault(slots + n_slots, slots + ns);
  std::fill(slots, slots + n_slots, Slot{0, 0});  // the rest is fresh: zero
  n_slots = ns;
  const size_t mask = ns - 1;
  const btree* L = detail::lefts.p_;
  const btree* R = detail::rights.p_;
  const size_t n = detail::lefts.n_;
  for (size_t t = 1; t < n; ++t) {
    uint64_t h = hash_pair(L[t], R[t]);
    size_t i = h & mask;
    while (slots[i].t != 0) i = (i + 1) & mask;
    slots[i] = Slot{static_cast<uint32_t>(t), static_cast<uint32_t>(h >> 32)};
  }
}

// The columns are faulted in ahead of need, a stretch at a time.
constexpr size_t prefault_stretch = size_t{1} << 14;  // elements
size_t prefaulted = 1;

template <class T>
void prefault_range(const T* p, size_t from, size_t to) {
  prefault(p + from, p + to);
}

void prefault_columns(size_t from) {
  using namespace detail;
  size_t to = std::min({from + prefault_stretch, lefts.cap_, rights.cap_, leaf_counts.cap_, depths.cap_});
  prefault_range(lefts.p_, from, to);
  prefault_range(rights.p_, from, to);
  prefault_range(leaf_counts.p_, from, to);
  prefault_range(depths.p_, from, to);
  prefaulted = to;
}

// The joins of the first few shapes (most joins of real trees: cherries and
// the like), looked up directly; 0 where not known yet.
constexpr btree n_small = 32;
btree small_joins[n_small][n_small];

// Room for `need` shapes in every column.
void grow_columns(size_t need) {
  using namespace detail;
  grow_storage(lefts.p_, lefts.cap_, lefts.n_, need, lefts.p_ != lefts0);
  grow_storage(rights.p_, rights.cap_, rights.n_, need, rights.p_ != rights0);
  grow_storage(leaf_counts.p_, leaf_counts.cap_, leaf_counts.n_, need, leaf_counts.p_ != leaf_counts0);
  grow_storage(depths.p_, depths.cap_, depths.n_, need, depths.p_ != depths0);
}
}  // namespace

btree join(btree l, btree r) {
  using namespace detail;
  const bool small = l < n_small && r < n_small;
  if (small && small_joins[l][r] != 0) return small_joins[l][r];
  const uint64_t h = hash_pair(l, r);
  const uint32_t check = static_cast<uint32_t>(h >> 32);
  const btree* L = lefts.p_;
  const btree* R = rights.p_;
  const size_t mask = n_slots - 1;
  size_t i = h & mask;
  for (; slots[i].t != 0; i = (i + 1) & mask) {
    const uint32_t t = slots[i].t;
    if (slots[i].check == check && L[t] == l && R[t] == r) {
      if (small) small_joins[l][r] = t;
      return t;
    }
  }
  const size_t t = lefts.n_;
  if (t >= UINT32_MAX) throw Failure("Btree: too many distinct shapes");
  // Shared subtrees let a few joins describe more leaves than a count holds.
  int64_t leaves = static_cast<int64_t>(leaf_counts.p_[l]) + leaf_counts.p_[r];
  if (leaves > INT_MAX) throw Failure("Btree: too many leaves in one shape");
  if (t >= std::min({lefts.cap_, rights.cap_, leaf_counts.cap_, depths.cap_})) grow_columns(t + 1);
  if (t >= prefaulted) prefault_columns(t);
  lefts.p_[t] = l;
  rights.p_[t] = r;
  leaf_counts.p_[t] = static_cast<int>(leaves);
  depths.p_[t] = 1 + std::max(depths.p_[l], depths.p_[r]);
  ++lefts.n_;
  ++rights.n_;
  ++leaf_counts.n_;
  ++depths.n_;
  // At most three slots in four used: the one-slot table at start-up is
  // always full.
  if (4 * (lefts.n_ - 1) > 3 * n_slots) {
    grow_slots();
  } else {
    slots[i] = Slot{static_cast<uint32_t>(t), check};
  }
  if (small) small_joins[l][r] = static_cast<btree>(t);
  return static_cast<btree>(t);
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
  const Pcre::Regex& re;
  const char* templ;
};

// The normalising replacements, applied in this order.
const Step* normalising_steps() {
  static const Pcre::Regex space("\\s"), length(":([-+]?(?:[0-9]*\\.)?[0-9]+(?:[eE][-+]?[0-9]+)?)"),
      two_commas(",,"), comma_close(",\\)"), open_comma("\\(,"), final_semicolon(";$"),
      label("[^,;()'\\s]+(\\.[^,;()'\\s])*");
  static const Step steps[] = {
      {space, ""},          {length, ""},     {two_commas, ",x,"},     {two_commas, ",x,"},
      {comma_close, ",x)"}, {open_comma, "(x,"}, {final_semicolon, ""}, {label, "x"},
  };
  return steps;
}
constexpr int n_steps = 8;

// The normalised text of `text`, in a buffer reused from call to call. A
// text known to hold no whitespace (a text of a tree file, whose whitespace
// the reader removed with the same pattern) starts at the second step: the
// first would find nothing to remove. Likewise a step that repeats the one
// before it on a text that step left unchanged would find nothing.
const std::string& normalise_into_buffer(std::string_view text, bool whitespace_free = false) {
  static std::string buf_a, buf_b;
  const Step* steps = normalising_steps();
  std::string_view src = text;
  std::string* done = nullptr;  // the buffer holding src, once a step ran
  bool changed = false;         // by the step before
  for (int i = whitespace_free ? 1 : 0; i < n_steps; ++i) {
    if (i > 0 && !changed && &steps[i].re == &steps[i - 1].re && std::string_view(steps[i].templ) == steps[i - 1].templ)
      continue;
    // A step without a match leaves the text as it is: no copy.
    std::string* dst = done == &buf_a ? &buf_b : &buf_a;
    dst->clear();
    changed = steps[i].re.replace_all_into_if_match(src, steps[i].templ, *dst);
    if (!changed) continue;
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
// text. False on any mismatch. Reads the characters directly: a leaf token is
// an x with the run of x and ' after it; anything else where a tree must
// start (a quoted character included) is a mismatch.
bool parse_tree(std::string_view s, btree& result) {
  constexpr btree no_left = UINT32_MAX;  // above every shape
  static std::vector<btree> open;        // per open group: its left subtree
  open.clear();
  const char* p = s.data();
  const char* const end = p + s.size();
  for (;;) {
    if (p == end) return false;
    if (*p == '(') {
      open.push_back(no_left);
      ++p;
      continue;
    }
    if (*p != 'x') return false;
    for (++p; p != end && (*p == 'x' || *p == '\''); ++p) {
    }
    btree cur = Leaf;
    for (;;) {
      if (open.empty()) {
        if (p != end) return false;
        result = cur;
        return true;
      }
      btree& left = open.back();
      if (left == no_left) {
        left = cur;
        if (p == end || *p != ',') return false;
        ++p;
        break;
      }
      if (p == end || *p != ')') return false;
      ++p;
      cur = join(left, cur);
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

namespace {
btree of_normalised(std::string_view text, const std::string& norm) {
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
}  // namespace

btree of_newick(std::string_view text) { return of_normalised(text, normalise_into_buffer(text)); }

// ---- Tree files ----

namespace detail {
void open_in(std::ifstream& ch, const std::string& name) {
  errno = 0;
  ch.open(name, std::ios::in | std::ios::binary);
  if (!ch.is_open()) Failures::sys_error(name, errno ? errno : ENOENT);
}
}  // namespace detail

namespace {
// The texts made while reading a file come from the end of the main heap,
// which grows in steps. Whenever it has grown, the room between the last
// text and the new end is faulted in at once.
class Heap_follower {
 public:
  void made(const std::string& s) {
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t last = reinterpret_cast<uintptr_t>(s.data() + s.size());
    // Texts held elsewhere (inside the string, or in a mapping of their own)
    // lie outside the heap's last stretch.
    if (end <= done_ || last > end || end - last > stretch) return;
    prefault(reinterpret_cast<const void*>(std::max(last, done_)), reinterpret_cast<const void*>(end));
    done_ = end;
  }

 private:
  static constexpr uintptr_t stretch = uintptr_t{64} << 20;
  uintptr_t done_ = 0;
};

// v with room for one more element, the new room faulted in at once.
template <class V>
void make_room(V& v) {
  if (v.size() < v.capacity()) return;
  V bigger;
  bigger.reserve(std::max<size_t>(64, 2 * v.capacity()));
  prefault(bigger.data(), bigger.data() + bigger.capacity());
  std::move(v.begin(), v.end(), std::back_inserter(bigger));
  v.swap(bigger);
}

// The block buffer of the reader, kept from file to file.
struct Block {
  static constexpr size_t size = size_t{1} << 17;
  std::unique_ptr<char[]> buf;
  size_t cap = 0;
};

// Reads the channel to its end and calls sink(name, text) for every tree in
// file order; name is empty when no ">" line (or an empty one) named the
// tree; text holds no whitespace. The views last until sink returns.
// Standard output is flushed at the end. The channel is read in blocks, so
// that a large file never sits in memory as a whole.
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

  // blk.buf[0, filled) holds text read but not yet taken as lines.
  static Block blk;
  struct Release {
    ~Release() {
      if (blk.cap > Block::size) {  // grown for a long line: back to the usual size
        blk.buf.reset();
        blk.cap = 0;
      }
    }
  } release;
  if (blk.cap == 0) {
    blk.buf.reset(new char[Block::size]);
    blk.cap = Block::size;
    prefault(blk.buf.get(), blk.buf.get() + blk.cap);
  }
  size_t filled = 0;
  for (;;) {
    if (filled == blk.cap) {  // a line longer than the block
      std::unique_ptr<char[]> bigger(new char[blk.cap * 2]);
      std::memcpy(bigger.get(), blk.buf.get(), filled);
      blk.buf.swap(bigger);
      blk.cap *= 2;
    }
    char* buf = blk.buf.get();
    errno = 0;
    ch.read(buf + filled, static_cast<std::streamsize>(blk.cap - filled));
    size_t got = static_cast<size_t>(ch.gcount());
    Failures::check_channel(ch);
    bool at_end = !ch;
    std::string_view text(buf, filled + got);
    size_t pos = 0;
    for (size_t eol; (eol = text.find('\n', pos)) != std::string_view::npos; pos = eol + 1)
      do_line(text.substr(pos, eol - pos));
    if (at_end) {
      if (pos < text.size()) do_line(text.substr(pos));  // a last line without "\n"
      break;
    }
    filled = text.size() - pos;
    std::memmove(buf, buf + pos, filled);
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
  Heap_follower heap;
  read_tree_texts(ch, [&](std::string_view name, std::string_view text) {
    make_room(trees);
    trees.emplace_back(name_or_text(name, text), std::string(text));
    heap.made(trees.back().first);
    heap.made(trees.back().second);
  });
  return trees;
}

namespace {
// Reads the channel and calls keep(name, text, shape) for every tree in file
// order. Every text is read before the first failure of the reader surfaces:
// each tree is parsed as soon as it is read, and a failure is kept until the
// end of the channel (no tree after it is kept). The reader has no other
// effect, so this is the same as reading all texts first.
template <class Keep>
void parse_tree_texts(std::istream& ch, Keep keep) {
  std::exception_ptr failed;
  read_tree_texts(ch, [&](std::string_view name, std::string_view text) {
    if (failed) return;
    btree t;
    try {
      t = of_normalised(text, normalise_into_buffer(text, true));
    } catch (const Exn&) {
      failed = std::current_exception();
      return;
    }
    keep(name, text, t);
  });
  if (failed) std::rethrow_exception(failed);
}
}  // namespace

std::vector<named_tree> tree_list_of_newick_channel(std::istream& ch) {
  std::vector<named_tree> trees;
  Heap_follower heap;
  parse_tree_texts(ch, [&](std::string_view name, std::string_view text, btree t) {
    make_room(trees);
    trees.emplace_back(name_or_text(name, text), t);
    heap.made(trees.back().first);
  });
  return trees;
}

std::vector<btree> tree_shapes_of_newick_channel(std::istream& ch) {
  std::vector<btree> trees;
  parse_tree_texts(ch, [&](std::string_view, std::string_view, btree t) {
    make_room(trees);
    trees.push_back(t);
  });
  return trees;
}

std::vector<btree> tree_shapes_of_newick_file(const std::string& name) {
  return file_fun_of_ch_fun(tree_shapes_of_newick_channel, name);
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
