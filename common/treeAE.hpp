// Statistics over tree shapes: n leaf values and n expressions, read as a
// recursive function on a shape. At a leaf the vector of component values is
// the leaf values; at an inner node component i is expression i with x[j]
// reading component j of the left child and y[j] that of the right child.
// The statistic's value on a tree is component 1 at the root.
//
// Also the one-line text form of a statistic ("1;0|x[1]+y[1];x[2]") and the
// readers of population files.
#pragma once
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algexp.hpp"
#include "btree.hpp"
#include "common_base.hpp"
#include "failure.hpp"
#include "number.hpp"
#include "pcre.hpp"

namespace TreeAE {

// The piece rules shared by the statistic reader: the texts between the
// matches of the pattern, every empty piece at the end dropped (an empty text
// gives no piece at all).
std::vector<std::string> split_on(const std::string& pattern, const std::string& text);
// The text without any whitespace character.
std::string clean_space(const std::string& text);
// The pattern of a statistic token in a population-file line: "\S+\|\S+".
const Pcre::Regex& stat_token_pattern();

template <class N>
struct Stat {
  using t = typename N::t;
  using Tvs = Algexp::Tvs<N>;
  using algexp = Algexp::algexp<N>;

  // A statistic: leaf values s and expressions ae, of equal length n, every
  // variable index within 1..n (see create).
  struct stat {
    std::vector<t> s;
    std::vector<algexp> ae;

    // Structural equality: the same number of components, leaf values and
    // constants equal as numbers of the kind (NaN equals nothing, 0 equals
    // -0), the same constructors, variables and symmetrising kinds.
    friend bool operator==(const stat& a, const stat& b) { return Stat::equal(a, b); }
  };

  // A statistic as a function on tree shapes.
  using tree_fun = std::function<t(Btree::btree)>;

  static std::vector<std::string> split_on(const std::string& pattern, const std::string& text) {
    return TreeAE::split_on(pattern, text);
  }
  static std::string clean_space(const std::string& text) { return TreeAE::clean_space(text); }
  static const Pcre::Regex& stat_token_pattern() { return TreeAE::stat_token_pattern(); }

  // ---- Construction ----

  // Fails with Failure "Index out of bounds: " and the expression's text for
  // the first expression with a variable index outside 1..n (n the number of
  // expressions).
  static void check_indices(const std::vector<algexp>& ae) {
    const long n = static_cast<long>(ae.size());
    for (const algexp& e : ae) {
      auto ext = Tvs::extremes_of_var_indices(e);
      if (!ext) continue;
      if (ext->first < 1 || ext->second > n) throw Failure("Index out of bounds: " + Tvs::to_string(e));
    }
  }

  // The only constructor: the lengths must agree (a consistency check), and
  // every variable index must lie in 1..n.
  static stat create(std::vector<t> s, std::vector<algexp> ae) {
    if (s.size() != ae.size()) throw Assert_failure("common/treeAE", 36, 4);
    check_indices(ae);
    return stat{std::move(s), std::move(ae)};
  }

  static const std::vector<t>& get_s(const stat& st) { return st.s; }
  static const std::vector<algexp>& get_ae(const stat& st) { return st.ae; }

  static bool equal(const stat& a, const stat& b) {
    if (a.s.size() != b.s.size() || a.ae.size() != b.ae.size()) return false;
    for (size_t i = 0; i < a.s.size(); ++i)
      if (!(a.s[i] == b.s[i])) return false;
    for (size_t i = 0; i < a.ae.size(); ++i)
      if (!Tvs::equal(a.ae[i], b.ae[i])) return false;
    return true;
  }

  // Every negative constant of every expression rewritten as the negation of
  // its absolute value (the form the expression reader returns); leaf values
  // unchanged.
  static stat extend_neg(const stat& st) {
    std::vector<algexp> ae;
    ae.reserve(st.ae.size());
    for (const algexp& e : st.ae) ae.push_back(Tvs::extend_neg(e));
    return stat{st.s, std::move(ae)};
  }

  // ---- Evaluation ----

  // One inner node: out[i] = expression i on (xs, ys), in component order.
  // out must not overlap xs or ys.
  static void eval_step(const stat& st, std::span<const t> xs, std::span<const t> ys, std::span<t> out) {
    for (size_t i = 0; i < st.ae.size(); ++i) out[i] = Tvs::eval(st.ae[i], xs, ys, false);
  }

  // The statistic as a function on shapes. The function walks the tree
  // without recursion, right subtree before left, all components at every
  // inner node in order, and reuses its own buffers from call to call. A
  // statistic without components fails with Failure "hd" on any tree.
  static tree_fun eval(const stat& st) {
    if (st.s.size() != st.ae.size()) {
      // Not a statistic that create would build: vectors of leaves and of
      // inner nodes differ in length; take the general walk.
      auto fs = component_evaluators(st);
      std::vector<t> leaf = st.s;
      return [fs, leaf](Btree::btree tr) -> t {
        std::vector<t> v = Btree::app_rec(fs, leaf, tr);
        if (v.empty()) throw Failure("hd");
        return v[0];
      };
    }
    return Evaluator(st);
  }

  // ---- Text ----

  // The statistic text: leaf values joined by ";", "|", expressions joined
  // by ";". The expressions are printed first (their notices come first).
  static std::string to_string_real(const stat& st) {
    return to_text(st, [](const algexp& e) { return Tvs::to_string(e); });
  }
  // The same with the fully parenthesised expression printer, which never
  // checks and never writes anything.
  static std::string to_string_safe(const stat& st) {
    return to_text(st, [](const algexp& e) { return Tvs::to_string_safe(e); });
  }

  // The statistic text of the statistic with its negative constants
  // rewritten; when that text does not read back as the same statistic, a
  // notice goes to standard output (the text is returned all the same).
  static std::string to_string(const stat& st) {
    stat st2 = extend_neg(st);
    std::string text = to_string_real(st2);
    stat back = of_string(text);
    if (!equal(back, st2)) std::cout << "TreeAE's of_string failed to parse " << to_string_safe(st2) << "\n";
    return text;
  }

  // Reads statistic text. The expressions are read before the leaf values.
  static stat of_string(const std::string& text) {
    std::vector<std::string> pieces = split_on("\\|", text);
    if (pieces.size() != 2) throw Failure("Exactly one | per stat: " + text);
    std::vector<algexp> ae;
    for (const std::string& p : split_on(";", pieces[1])) ae.push_back(Tvs::of_string(p));
    std::vector<t> s;
    for (const std::string& p : split_on(";", pieces[0])) s.push_back(N::of_string(clean_space(p)));
    if (s.size() != ae.size()) throw Failure("Two lists not same length: " + text);
    return create(std::move(s), std::move(ae));
  }

  // ---- Population files ----

  // (token, statistic) for every line of the channel, from its current
  // position to its end, that holds a whitespace-free token with a "|" that
  // is neither its first nor its last character; the first such token of
  // the line is read. The channel stays open.
  static std::vector<std::pair<std::string, stat>> stat_list_of_channel(std::istream& ch) {
    const Pcre::Regex& re = stat_token_pattern();
    return Common_base::channel_to_thing_list(
        ch, [&re](const std::string& line) { return re.matches(line); },
        [&re](const std::string& line) {
          size_t b = 0, e = 0;
          re.find(line, 0, b, e);
          std::string token = line.substr(b, e - b);
          stat st = of_string(token);
          return std::pair<std::string, stat>(std::move(token), std::move(st));
        });
  }

  // The same with each statistic turned into its tree function.
  static std::vector<std::pair<std::string, tree_fun>> fun_list_of_channel(std::istream& ch) {
    std::vector<std::pair<std::string, tree_fun>> r;
    for (auto& [token, st] : stat_list_of_channel(ch))
      r.emplace_back(token, [st = std::move(st)](Btree::btree tr) { return eval(st)(tr); });
    return r;
  }

  // Opens the named file, applies the reader to it and closes it. A file
  // that cannot be opened fails with Sys_error "name: reason".
  template <class Reader>
  static auto transform_ch_to_fname(Reader&& reader, const std::string& name) {
    std::ifstream ch;
    errno = 0;
    ch.open(name, std::ios::in | std::ios::binary);
    if (!ch.is_open()) Failures::sys_error(name, errno ? errno : ENOENT);
    return reader(static_cast<std::istream&>(ch));
  }

  static std::vector<std::pair<std::string, stat>> stat_list_of_file(const std::string& name) {
    return transform_ch_to_fname([](std::istream& ch) { return stat_list_of_channel(ch); }, name);
  }
  static std::vector<std::pair<std::string, tree_fun>> fun_list_of_file(const std::string& name) {
    return transform_ch_to_fname([](std::istream& ch) { return fun_list_of_channel(ch); }, name);
  }

 private:
  using vec = std::vector<t>;
  using component_fun = std::function<t(const vec&, const vec&)>;

  static std::vector<component_fun> component_evaluators(const stat& st) {
    std::vector<component_fun> fs;
    for (const algexp& e : st.ae)
      fs.push_back([e](const vec& xs, const vec& ys) {
        return Tvs::eval(e, std::span<const t>(xs), std::span<const t>(ys), false);
      });
    return fs;
  }

  template <class P>
  static std::string to_text(const stat& st, const P& print) {
    std::vector<std::string> es;
    es.reserve(st.ae.size());
    for (const algexp& e : st.ae) es.push_back(print(e));
    std::string out;
    for (size_t i = 0; i < st.s.size(); ++i) {
      if (i) out += ';';
      out += N::to_string(st.s[i]);
    }
    out += '|';
    for (size_t i = 0; i < es.size(); ++i) {
      if (i) out += ';';
      out += es[i];
    }
    return out;
  }

  // The tree function of a statistic with n leaf values and n expressions.
  // Pending child vectors live on one flat stack of n-value entries; a node
  // pops its two children's entries and pushes its own. Buffers grow to the
  // deepest walk seen and are kept for the next tree.
  class Evaluator {
   public:
    explicit Evaluator(const stat& st) : st_(std::make_shared<const stat>(st)), work_(std::make_shared<Work>()) {}

    t operator()(Btree::btree tr) const {
      const stat& st = *st_;
      const size_t n = st.s.size();
      if (n == 0) throw Failure("hd");
      if (Btree::is_leaf(tr)) return st.s[0];
      // A reentrant call (an evaluation inside an evaluation of the same
      // function) gets buffers of its own.
      Work local;
      Work& w = work_->busy ? local : *work_;
      struct Release {
        Work& w;
        ~Release() { w.busy = false; }
      } release{w};
      w.busy = true;
      w.frames.clear();
      w.vals.clear();
      w.out.resize(n);
      w.frames.push_back(static_cast<uint64_t>(tr) << 1);
      while (!w.frames.empty()) {
        const uint64_t fr = w.frames.back();
        w.frames.pop_back();
        const Btree::btree node = static_cast<Btree::btree>(fr >> 1);
        if (fr & 1) {
          // Both children done: the left vector is on top, the right below.
          const size_t top = w.vals.size();
          std::span<const t> xs(w.vals.data() + (top - n), n);
          std::span<const t> ys(w.vals.data() + (top - 2 * n), n);
          eval_step(st, xs, ys, std::span<t>(w.out));
          std::copy(w.out.begin(), w.out.end(), w.vals.begin() + static_cast<std::ptrdiff_t>(top - 2 * n));
          w.vals.resize(top - n);
          continue;
        }
        if (Btree::is_leaf(node)) {
          push_leaf(w, st);
          continue;
        }
        w.frames.push_back(fr | 1);
        const Btree::btree l = Btree::left(node), r = Btree::right(node);
        // The right child comes first: a leaf there is pushed at once, and
        // then a leaf on the left too.
        if (Btree::is_leaf(r)) {
          push_leaf(w, st);
          if (Btree::is_leaf(l))
            push_leaf(w, st);
          else
            w.frames.push_back(static_cast<uint64_t>(l) << 1);
        } else {
          w.frames.push_back(static_cast<uint64_t>(l) << 1);
          w.frames.push_back(static_cast<uint64_t>(r) << 1);
        }
      }
      return w.vals[0];
    }

   private:
    struct Work {
      std::vector<uint64_t> frames;  // shape << 1 | (children done)
      std::vector<t> vals;           // pending vectors, n values each
      std::vector<t> out;            // the node being computed
      bool busy = false;
    };

    static void push_leaf(Work& w, const stat& st) { w.vals.insert(w.vals.end(), st.s.begin(), st.s.end()); }

    std::shared_ptr<const stat> st_;
    std::shared_ptr<Work> work_;
  };
};

extern template struct Stat<Number::Int>;
extern template struct Stat<Number::Float>;

}  // namespace TreeAE
