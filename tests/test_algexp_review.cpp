// Expression reader: token boundaries that decide between a no-match of the
// first operand, the generic failure and a successful read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "algexp.hpp"
#include "expr_helpers.hpp"

using F = Algexp::Tvs<Number::Float>;

namespace {

std::string outcome(const std::string& text) {
  try {
    return "read " + F::to_string_safe(F::of_string(text));
  } catch (const Exn& e) {
    return e.to_string();
  }
}

std::string generic(const std::string& prespaced) { return test_support::of_string_failure(prespaced); }

}  // namespace

TEST(AlgexpReadReview, IdentifierRunsCommentsAndBrackets) {
  struct Case {
    std::string text, outcome;
  };
  const Case cases[] = {
      // "_" continues into letters, digits, "_" and "'": one name, not the
      // symmetriser keyword
      {"_x[1]", "Parse_failure"},
      {"__+x[1]", "Parse_failure"},
      {"x[1]+_a(y[1])", generic("x[1]+_a(y[1])")},
      {"_+_1", generic("_+_1")},
      // a keyword letter with more identifier characters is a name
      {"e2(x[1])", "Parse_failure"},
      {"l'(x[1])", "Parse_failure"},
      {"x\xc0[1]", "Parse_failure"},
      {"p(x[1],a1)", generic("p(x[1],a1)")},
      // a comment needs "(" directly followed by "*", and "*)" after the
      // opening pair
      {"( *x[1]*)", generic("( *x[1]*)")},
      {"(*)x[1]", "Parse_failure"},
      {"x[1](*)", generic("x[1](*)")},
      {"(***)x[1]", "read x[1]"},
      {"(*(*)*)*)y[2]", "read y[2]"},
      {"x[1]*(**)y[2]", "read x[1]*y[2]"},
      // operator runs that are not keywords, after the first operand
      {"x[1]|y[1]", generic("x[1]|y[1]")},
      {"x[1]+/y[1]", generic("x[1]+/y[1]")},
      {"_<x[1]", generic("_<x[1]")},
  };
  for (const Case& k : cases) EXPECT_EQ(outcome(k.text), k.outcome) << Failures::quote(k.text);
}
