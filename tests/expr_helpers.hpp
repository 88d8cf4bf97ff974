// Building and showing expressions in tests.
#pragma once
#include <cstdio>
#include <string>

#include "algexp.hpp"
#include "failure.hpp"

namespace test_support {

using Float_exprs = Algexp::Tvs<Number::Float>;

// x[i], y[i] and a constant, over floats.
inline Float_exprs::e_t x(int i) { return Float_exprs::var(false, i); }
inline Float_exprs::e_t y(int i) { return Float_exprs::var(true, i); }
inline Float_exprs::e_t c(double v) { return Float_exprs::const_(v); }

// A structural rendering for messages and comparisons: constructors, kinds,
// sides, indices, constants to 17 digits.
template <class T>
std::string show(const typename T::e_t& e) {
  using Algexp::Tag;
  static const char* tags[] = {"Sum", "Diff", "Prod", "Quot", "Pow", "Max", "Indic", "Abs",
                               "Neg", "Inv", "Exp", "Log", "Const", "Var", "Symm"};
  static const char* kinds[] = {"SymmSum", "SymmProd", "SymmMax", "SymmIndic"};
  const auto& n = *e;
  std::string s = tags[static_cast<int>(n.tag)];
  switch (n.tag) {
    case Tag::Const: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(n.value));
      return s + "(" + buf + ")";
    }
    case Tag::Var: return s + "(" + (n.side ? "y" : "x") + "," + std::to_string(n.index) + ")";
    case Tag::Symm: return s + "(" + kinds[static_cast<int>(n.kind)] + "," + show<T>(n.a) + ")";
    default:
      if (Algexp::is_binary(n.tag)) return s + "(" + show<T>(n.a) + "," + show<T>(n.b) + ")";
      return s + "(" + show<T>(n.a) + ")";
  }
}

// The fatal-line form of the reader's generic failure on a text, given as the
// reader sees it after spacing it out.
inline std::string of_string_failure(const std::string& prespaced) {
  return "Failure(" + Failures::quote("Algexp of_string error on " + prespaced) + ")";
}

}  // namespace test_support
