// The Newick reader: normalisation, the loose check and the strict parse.
#include <gtest/gtest.h>

#include <string>

#include "btree.hpp"
#include "failure_text.hpp"

using namespace Btree;

namespace {
// The strange and badly messages end with the normalised text, and the bifurcating one ends with
// the input as given.
const std::string strange = "Btree.of_newick: your tree appears to contain strange characters: ";
const std::string badly = "Btree.of_newick: your tree appears to be badly formed. Please check parens: ";
const std::string bifurcating = "Btree.of_newick: subroutine only accepts bifurcating trees. The offending tree is: ";

enum Outcome { Shape, Strange, Badly, Bifurcating };

struct Case {
  const char* input;
  // normalise_newick's output, which the check judges and the Strange and Badly messages quote.
  const char* normalised;
  Outcome outcome;
  const char* shape;  // to_newick of the result, for Shape
};

// Normalising turns each label, length or empty slot into x. It drops whitespace and one trailing
// ';', but keeps quotes and brackets, so "[comment](a,b);" gives "x(x,x)". Which failure a text
// gives is fixed per case by this table.
const Case cases[] = {
    {"((a:0.1,b:0.2):0.3,c);", "((x,x),x)", Shape, "((x,x),x);"},
    {"(A,B)", "(x,x)", Shape, "(x,x);"},
    {"A;", "x", Shape, "x;"},
    {"(a b, c d);", "(x,x)", Shape, "(x,x);"},
    {"(,);", "(x,x)", Shape, "(x,x);"},
    {"((,),);", "((x,x),x)", Shape, "((x,x),x);"},
    {"(a,(b,c)):1.5;", "(x,(x,x))", Shape, "(x,(x,x));"},
    {"(a:1e-3,b:.5);", "(x,x)", Shape, "(x,x);"},
    {"(a:1.,b:2);", "(x,x)", Shape, "(x,x);"},
    {"(a:-2.5E+3,b:+7);", "(x,x)", Shape, "(x,x);"},
    {"(a:abc,b);", "(x,x)", Shape, "(x,x);"},
    {"(a',b);", "(x',x)", Shape, "(x,x);"},
    {"(a'b',c);", "(x'x',x)", Shape, "(x,x);"},
    {"((a,b),c);\n", "((x,x),x)", Shape, "((x,x),x);"},
    {"(\r\n(a,\tb),\n c\n)\n;\n", "((x,x),x)", Shape, "((x,x),x);"},
    {"(((a,b),(c,d)),e);", "(((x,x),(x,x)),x)", Shape, "(((x,x),(x,x)),x);"},
    {"(a,b,c);", "(x,x,x)", Bifurcating, nullptr},
    {"(,,(,));", "(x,x,(x,x))", Bifurcating, nullptr},
    {"(,,,);", "(x,x,x,x)", Bifurcating, nullptr},
    {"((a,b)95,c);", "((x,x)x,x)", Bifurcating, nullptr},
    {"(a,b)root;", "(x,x)x", Bifurcating, nullptr},
    {"(a,b),;", "(x,x),", Bifurcating, nullptr},
    {"(a,b)(c,d);", "(x,x)(x,x)", Bifurcating, nullptr},
    {"[comment](a,b);", "x(x,x)", Bifurcating, nullptr},
    {"(a);", "(x)", Bifurcating, nullptr},
    {"(a b c);", "(x)", Bifurcating, nullptr},
    {"", "", Strange, nullptr},
    {";", "", Strange, nullptr},
    {"  \n ;", "", Strange, nullptr},
    {")", ")", Strange, nullptr},
    {",(a,b);", ",(x,x)", Strange, nullptr},
    {"'a';", "'x'", Strange, nullptr},
    {"(a,b));", "(x,x))", Badly, nullptr},
    {"((a,b);", "((x,x)", Badly, nullptr},
    {"()", "()", Badly, nullptr},
    {"(a,b);(c,d);", "(x,x);(x,x)", Badly, nullptr},
    {"(a,b);;", "(x,x);", Badly, nullptr},
    {"('a',b);", "('x',x)", Badly, nullptr},
    {"'';", "''", Badly, nullptr},
    {";a", ";x", Badly, nullptr},
    {"(a,'", "(x,'", Badly, nullptr},
};

// Gives the Failure message of_newick raises, or "<no failure>" when it returns, so an unexpected
// success shows up in the comparison.
std::string failure_of(std::string_view text) {
  return test_support::message_of<Failure>([&] { of_newick(text); }, "<no failure>");
}
}  // namespace

TEST(Newick, CaseTable) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("input: ") + c.input);
    EXPECT_EQ(normalise_newick(c.input), c.normalised);
    switch (c.outcome) {
      case Shape:
        EXPECT_EQ(to_newick(of_newick(c.input)), c.shape);
        break;
      case Strange:
        EXPECT_EQ(failure_of(c.input), strange + c.normalised);
        break;
      case Badly:
        EXPECT_EQ(failure_of(c.input), badly + c.normalised);
        break;
      case Bifurcating:
        // The raw input, ';' included, follows the prefix; for "(a,b,c);" the message ends in
        // "(a,b,c);".
        EXPECT_EQ(failure_of(c.input), bifurcating + c.input);
        break;
    }
  }
}

TEST(Newick, EmptyLeavesBetweenManyCommasAreAllFilled) {
  // Every empty slot between commas becomes its own x, so both texts give five leaves.
  EXPECT_EQ(normalise_newick("(,,,,);"), "(x,x,x,x,x)");
  EXPECT_EQ(normalise_newick("(a,,,,b);"), "(x,x,x,x,x)");
}

TEST(Newick, LabelsAndLengthsNeverChangeTheShape) {
  btree t = of_newick("((x,x),(x,(x,x)));");
  for (const char* s : {"((a:1,b:2):3,(c:4,(d:5,e:6):7):8);", "((1,2),(3,(4,5)))", "((,),(,(,)));",
                        "  ( (A_1 , B.2) , ( C , ( D , E ) ) ) ;  \n"})
    EXPECT_EQ(of_newick(s), t) << s;
}

TEST(Newick, ChildrenKeepTheirOrder) {
  EXPECT_EQ(of_newick("((a,b),c);"), join(join(Leaf, Leaf), Leaf));
  EXPECT_EQ(of_newick("(a,(b,c));"), join(Leaf, join(Leaf, Leaf)));
}

TEST(Newick, ReadsBackWhatTheWritersWrite) {
  // Every 8-leaf shape is written by both writers and must parse back to the same shape.
  for (btree t : generate_all(8)) {
    EXPECT_EQ(of_newick(to_newick(t)), t);
    EXPECT_EQ(of_newick(to_newick_numbered(t)), t);
  }
}

TEST(Newick, DeepNestingOnEitherSide) {
  // Nesting 199,999 levels deep on each side.
  const int n = 200000;
  // ((...(x,x),x)...,x) and (x,(x,...(x,x)...)).
  std::string left_deep(n - 1, '(');
  left_deep += "a";
  for (int i = 1; i < n; ++i) left_deep += ",b)";
  std::string right_deep;
  for (int i = 1; i < n; ++i) right_deep += "(a,";
  right_deep += "b" + std::string(n - 1, ')');
  btree l = of_newick(left_deep), r = of_newick(right_deep);
  EXPECT_EQ(l, comb(n));
  EXPECT_EQ(n_leaves(r), n);
  EXPECT_EQ(depth(r), n - 1);
  // A deep tree that breaks only at its innermost group still gets the
  // message of its kind.
  std::string unbalanced = right_deep + ")";
  // Only the prefix is compared, since the rest is the whole 200,000-leaf normalised text.
  EXPECT_EQ(failure_of(unbalanced).substr(0, badly.size()), badly);
  std::string three = left_deep;
  // Position n - 1 holds the innermost "a"; turning it into "a,c" gives that group three children,
  // and the message quotes the whole input.
  three.replace(n - 1, 1, "a,c");
  EXPECT_EQ(failure_of(three), bifurcating + three);
}
