// The JavaScript parser's tree shapes and ranges, its early errors by goal, the regular-expression
// checks and the scope tables, below the Python surface.
#include <gtest/gtest.h>

#include <string>

#include "javascript/parser.h"
#include "javascript/regexp.h"
#include "javascript/scope.h"

namespace yelmo::javascript {
namespace {

// A compact form of a tree: kind numbers are not readable, so each node prints its range and
// its text ("[0,5]x") and its children in parentheses.
void dump(const Node* node, std::string& out) {
  // Prints the range, the node's text and then the children. An operator's text therefore stands
  // before its operands, as in "[0,12]=(...)", and a node without text shows only its range.
  out += "[" + std::to_string(node->start) + "," + std::to_string(node->end) + "]";
  out += std::string(node->str);
  bool first = true;
  for_each_child(*node, [&](const Node* child) {
    // The first child opens the parenthesis and later ones add a space, so a leaf prints no
    // parentheses at all.
    out += first ? "(" : " ";
    first = false;
    dump(child, out);
  });
  if (!first) out += ")";
}

// The arena is local and holds the tree, so the tree is turned into a string before returning. A
// parse failure becomes "error: ..." text and can be compared in the same way.
std::string tree(std::string_view source) {
  Arena arena;
  auto parsed = parse_program(source, Goal::Module, arena);
  if (!parsed.ok()) return "error: " + parsed.error().message;
  std::string out;
  dump(parsed.value(), out);
  return out;
}

// A program counts as accepted only if it parses and the scope analysis reports nothing. A false
// result does not tell which of the two stages refused it.
bool accepts(std::string_view source, Goal goal) {
  Arena arena;
  auto parsed = parse_program(source, goal, arena);
  return parsed.ok() && analyze_scopes(parsed.value(), goal).errors.empty();
}

TEST(JavaScriptParser, RangesOfExpressions) {
  // The optional chain has a node of its own around the call, so four nodes share [0,8] here,
  // against three for the arrow function below.
  EXPECT_EQ(tree("a.b?.(c)"), "[0,8]([0,8]([0,8]([0,8]([0,3]([0,1]a [2,3]b) [6,7]c))))");
  EXPECT_EQ(tree("(x) => x"), "[0,8]([0,8]([0,8]([1,2]x [7,8]x)))");
  EXPECT_EQ(tree("`a${b}c`"), "[0,8]([0,8]([0,8]([1,2]a [4,5]b [6,7]c)))");
  // After "=" a slash starts a regular expression, and after that literal the next slash is a
  // division. The literal covers 4..8 with its flag, and the number prints as a bare range.
  EXPECT_EQ(tree("x = /a/g / 2"), "[0,12]([0,12]([0,12]=([0,1]x [4,12]/([4,8]/a/g [11,12]))))");
}

TEST(JavaScriptParser, GoalsDecideStrictness) {
  // Each source is legal only outside strict mode or, for the HTML-like comment, only in a script.
  // Module code is strict throughout, so the same text has to fail there.
  for (std::string_view sloppy : {"with (a) {}", "x = 010", "delete x", "var yield", "let = 1", "<!-- c\nx"}) {
    EXPECT_TRUE(accepts(sloppy, Goal::Script)) << sloppy;
    EXPECT_FALSE(accepts(sloppy, Goal::Module)) << sloppy;
  }
  EXPECT_TRUE(accepts("await x; for await (const y of z) {}", Goal::Module));
  EXPECT_FALSE(accepts("function f() { await x }", Goal::Module));
}

TEST(JavaScriptParser, ArrowParametersAndNestedFunctions) {
  // A nested function brings its own await or yield context, so its body may use them inside an
  // arrow's parameters. Used directly in those parameters, as in the rejected rows, they are
  // errors.
  EXPECT_TRUE(accepts("(a = async () => await b) => a", Goal::Module));
  EXPECT_TRUE(accepts("function* g() { (a = function* () { yield }) => 1 }", Goal::Module));
  EXPECT_FALSE(accepts("async function f() { (a = await b) => 1 }", Goal::Module));
  EXPECT_FALSE(accepts("async (a = await 1) => 1", Goal::Module));
  EXPECT_FALSE(accepts("function* g() { (a = yield) => 1 }", Goal::Module));
  EXPECT_TRUE(accepts("(yield) => 1", Goal::Script));
}

TEST(JavaScriptParser, Labels) {
  // continue needs a label that belongs to a loop, and stacked labels all belong to the loop they
  // precede. A block in between cuts that link, while break may name any enclosing labelled
  // statement.
  EXPECT_TRUE(accepts("a: b: while (1) continue a;", Goal::Module));
  EXPECT_TRUE(accepts("a: b: c: for (;;) { continue a; }", Goal::Module));
  EXPECT_FALSE(accepts("a: b: { continue a; }", Goal::Module));
  EXPECT_FALSE(accepts("a: { b: while (1) continue a; }", Goal::Module));
  EXPECT_TRUE(accepts("a: { b: while (1) break a; }", Goal::Module));
  EXPECT_FALSE(accepts("a: a: ;", Goal::Module));
}

TEST(JavaScriptParser, DeclarationEarlyErrors) {
  // A var belongs to the enclosing function or program, so it clashes with a let even when it is
  // written inside a block or a loop body.
  for (std::string_view bad : {"let a; let a;", "let a; var a;", "var a; let a;", "{ var a; } let a;",
                               "function f(a) { let a }", "try {} catch (e) { let e }",
                               "for (let i;;) { var i }", "export { missing }", "import a from 'm'; const a = 1"}) {
    EXPECT_FALSE(accepts(bad, Goal::Module)) << bad;
  }
  // Repeated var, a var named like a parameter and a var named like a simple catch parameter are
  // allowed, and a let in an inner block shadows the outer one.
  for (std::string_view good : {"var a; var a;", "function f(a) { var a }", "{ let a } { let a }",
                                "let a; { let a }", "try {} catch (e) { var e }"}) {
    EXPECT_TRUE(accepts(good, Goal::Script)) << good;
  }
}

TEST(JavaScriptParser, NestingIsBounded) {
  EXPECT_EQ(tree(std::string(5000, '[')), "error: nesting too deep");
  // Length is not nesting: a flat chain of any length parses and keeps a small height.
  for (std::string_view link : {"+a", ".b", "()", "[0]", "`t`", "&&a"}) {
    std::string chain = "a";
    // Adds one link 20000 times. If each link added a level, the height would be near 20000; the
    // limit of 6 below requires long chains to be stored flat, and the scope analysis has to cope
    // with them too.
    for (int i = 0; i < 20000; ++i) chain += link;
    Arena arena;
    auto parsed = parse_program(chain, Goal::Module, arena);
    ASSERT_TRUE(parsed.ok()) << link;
    EXPECT_LE(parsed.value()->height, 6u) << link;
    EXPECT_TRUE(analyze_scopes(parsed.value(), Goal::Module).errors.empty()) << link;
  }
}

TEST(JavaScriptRegExp, Patterns) {
  // check_regexp returns an empty string for a valid pattern and a message otherwise, so EXPECT_EQ
  // with "" means accepted and EXPECT_NE means refused.
  EXPECT_EQ(check_regexp("a{2,3}", ""), "");
  EXPECT_EQ(check_regexp("(?<y>a)\\k<y>", "u"), "");
  EXPECT_EQ(check_regexp("]{", ""), "");  // web-compatible literal brackets
  EXPECT_NE(check_regexp("]", "u"), "");
  EXPECT_NE(check_regexp("a{3,2}", ""), "");
  EXPECT_NE(check_regexp("[b-a]", ""), "");
  EXPECT_NE(check_regexp("(?<y>a)(?<y>b)", ""), "");
  // Two groups may share a name only if they can never take part in the same match. Here they are
  // alternatives, while in the next pattern the second group follows the alternation and both
  // could match.
  EXPECT_EQ(check_regexp("(?<y>a)|(?<y>b)", ""), "");
  EXPECT_NE(check_regexp("((?<y>a)|b)(?<y>c)", ""), "");
  EXPECT_EQ(check_regexp("(?i:a)(?-s:b)(?m-i:c)", ""), "");
  EXPECT_NE(check_regexp("(?ii:a)", ""), "");
  EXPECT_NE(check_regexp("(?-:a)", ""), "");
  EXPECT_NE(check_regexp("(?x:a)", ""), "");
  EXPECT_NE(check_regexp("\\1", "u"), "");
  EXPECT_NE(check_regexp("(", ""), "");
}

TEST(JavaScriptRegExp, PropertyEscapesAreSpelledExactly) {
  for (std::string_view good : {"\\p{L}", "\\p{Letter}", "\\p{gc=Lu}", "\\p{Script=Greek}", "\\P{scx=Latn}",
                                "\\p{ASCII_Hex_Digit}"}) {
    EXPECT_EQ(check_regexp(good, "u"), "") << good;
  }
  // Names are case-sensitive and have no loose matching, and L is a value of the general category,
  // not a property that takes one.
  for (std::string_view bad : {"\\p{Foo}", "\\p{lu}", "\\p{Script=greek}", "\\p{L=Lu}", "\\p{}", "\\p{RGI_Emoji}"}) {
    EXPECT_NE(check_regexp(bad, "u"), "") << bad;
  }
  // This property contains strings of several characters, so it needs the 'v' flag and cannot be
  // negated.
  EXPECT_EQ(check_regexp("\\p{RGI_Emoji}", "v"), "");
  EXPECT_NE(check_regexp("\\P{RGI_Emoji}", "v"), "");
  EXPECT_EQ(check_regexp("\\p{Foo}", ""), "");  // without 'u' it is a literal 'p{Foo}'
}

TEST(JavaScriptScope, ReferencesAndSymbols) {
  Arena arena;
  auto parsed = parse_program("let a = 1; a = b; ({ c: a } = d); function f(a) { return a }", Goal::Module, arena);
  ASSERT_TRUE(parsed.ok());
  SemanticModel model = analyze_scopes(parsed.value(), Goal::Module);
  ASSERT_TRUE(model.errors.empty());
  // Only b and d are unresolved: c is a property key in the pattern, not a reference.
  ASSERT_EQ(model.unresolved.size(), 2u);
  EXPECT_EQ(model.unresolved[0].name, "b");
  EXPECT_EQ(model.unresolved[1].name, "d");
  const Symbol& a = model.symbols[0];
  EXPECT_EQ(a.name, "a");
  // The two references are the assignment and the destructuring target, both writes. The
  // initializer of the declaration is not counted, and `return a` belongs to the parameter that
  // shadows this symbol.
  ASSERT_EQ(a.references.size(), 2u);
  EXPECT_TRUE(model.references[a.references[0]].write);
  EXPECT_TRUE(model.references[a.references[1]].write);
}

}  // namespace
}  // namespace yelmo::javascript
