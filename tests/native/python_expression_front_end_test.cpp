// The Python expression front end: the repeated-keyword check and its walk order, the wrapped
// entry and the remapping of byte ranges into the author's text.
#include <gtest/gtest.h>

#include <string>

#include "python_safe_eval/expression_front_end.h"

namespace yelmo::python_safe_eval {
namespace {

std::string check_failure(const std::string& text) {
  auto parsed = parse_python_expression(text);
  if (parsed.ok()) return "ok";
  return parsed.error().display();
}

TEST(FrontEnd, RepeatedKeywordIsRefusedWithTheRangeOfTheRepetition) {
  auto parsed = parse_python_expression("f(a=1, a=2)");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().kind, python_syntax::SyntaxErrorKind::kOther);
  EXPECT_EQ(parsed.error().message, "Duplicate keyword argument a");
  EXPECT_EQ(parsed.error().start, 7u);
  EXPECT_EQ(parsed.error().end, 10u);
  EXPECT_EQ(parsed.error().display(), "Duplicate keyword argument a at byte range 7..10");
}

TEST(FrontEnd, UnpackingsAndPositionalRepeatsAreAccepted) {
  EXPECT_EQ(check_failure("f(a=1, **k, **k)"), "ok");
  EXPECT_EQ(check_failure("f(x, x)"), "ok");
  EXPECT_EQ(check_failure("f(a=1)(a=2) + g(a=1) + g(a=2)"), "ok");
}

TEST(FrontEnd, NestedCallIsReportedBeforeTheEnclosingCall) {
  EXPECT_EQ(check_failure("f(g(b=1, b=2), a=1, a=2)"), "Duplicate keyword argument b at byte range 9..12");
  // The callee is walked before the arguments.
  EXPECT_EQ(check_failure("h(c=1, c=2)(g(d=1, d=2))"), "Duplicate keyword argument c at byte range 7..10");
  // Left operand before right operand.
  EXPECT_EQ(check_failure("f(x=1, x=2) + f(y=1, y=2)"), "Duplicate keyword argument x at byte range 7..10");
}

TEST(FrontEnd, RepeatedKeywordIsFoundInEveryNestedPlace) {
  const char* texts[] = {
      "lambda: f(k=1, k=2)",
      "lambda x=f(k=1, k=2): x",
      "[f(k=1, k=2) for x in y]",
      "[x for x in f(k=1, k=2)]",
      "{x: f(k=1, k=2) for x in y}",
      "[x for x in y if f(k=1, k=2)]",
      "f'{f(k=1, k=2)}'",
      "f'{x:{f(k=1, k=2)}}'",
      "t'{x:>{f(k=1, k=2)}}'",
      "a[f(k=1, k=2):]",
      "{**f(k=1, k=2)}",
      "(yield f(k=1, k=2))",
  };
  for (const char* text : texts) {
    auto parsed = parse_python_expression(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message, "Duplicate keyword argument k") << text;
  }
}

TEST(FrontEnd, SyntaxErrorsComeFromTheParser) {
  auto parsed = parse_python_expression("a b");
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().kind, python_syntax::SyntaxErrorKind::kOther);
  EXPECT_EQ(parsed.error().start, 2u);
  EXPECT_EQ(parsed.error().end, 3u);
}

TEST(FrontEnd, WrappedParseMapsRangesIntoTheAuthoredText) {
  std::string authored = "f(a=1, a=2)";
  std::string wrapped = "(\n" + authored + "\n)";
  auto parsed = parse_python_expression_at(wrapped, authored, 2);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "Parse error: Duplicate keyword argument a at byte range 7..10: 'a=2'");

  auto fine = parse_python_expression_at("(\nx + 1\n)", "x + 1", 2);
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine->body()->start, 2u);  // positions stay those of the wrapped text
}

TEST(FrontEnd, WrappedErrorReachingIntoTheSuffixHasNoSnippet) {
  // "x +" runs into the wrapper's closing parenthesis, which lies past the authored text.
  auto parsed = parse_python_expression_at("(\nx +\n)", "x +", 2);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().rfind("Parse error: ", 0), 0u);
  EXPECT_EQ(parsed.error().find(": '"), std::string::npos) << parsed.error();
  EXPECT_NE(parsed.error().find("byte range 4..5"), std::string::npos) << parsed.error();
}

TEST(FrontEnd, RemapWithAndWithoutSnippets) {
  // Inside the authored text: the snippet is quoted.
  EXPECT_EQ(remap_byte_ranges("bad at byte range 2..5", "x + y", 2), "bad at byte range 0..3: 'x +'");
  // Inside the wrapper's prefix: clamped to 0..0, no snippet.
  EXPECT_EQ(remap_byte_ranges("bad at byte range 0..1", "x + y", 2), "bad at byte range 0..0");
  // Empty range: no snippet.
  EXPECT_EQ(remap_byte_ranges("bad at byte range 4..4", "x + y", 2), "bad at byte range 2..2");
  // Past the end of the authored text: no snippet.
  EXPECT_EQ(remap_byte_ranges("bad at byte range 4..9", "x + y", 2), "bad at byte range 2..7");
  // Up to the end exactly: snippet.
  EXPECT_EQ(remap_byte_ranges("bad at byte range 6..7", "x + y", 2), "bad at byte range 4..5: 'y'");
  // A number beyond 32 bits counts as 0.
  EXPECT_EQ(remap_byte_ranges("byte range 99999999999..3", "abc", 0), "byte range 0..3: 'abc'");
  // Multi-byte authored text is cut at byte positions.
  EXPECT_EQ(remap_byte_ranges("byte range 10..13", "\xc3\xa9t\xc3\xa9", 10), "byte range 0..3: '\xc3\xa9t'");
}

TEST(FrontEnd, RemapRewritesEveryRangeAndLeavesOtherTextAlone) {
  EXPECT_EQ(remap_byte_ranges("a at byte range 2..3 and b at byte range 4..5", "x+y", 2),
            "a at byte range 0..1: 'x' and b at byte range 2..3: 'y'");
  EXPECT_EQ(remap_byte_ranges("no range here", "x", 2), "no range here");
  EXPECT_EQ(remap_byte_ranges("byte range x..3, byte range 2..", "x", 2), "byte range x..3, byte range 2..");
  EXPECT_EQ(remap_byte_ranges("byte range byte range 3..4", "xy", 2), "byte range byte range 1..2: 'y'");
}

}  // namespace
}  // namespace yelmo::python_safe_eval
