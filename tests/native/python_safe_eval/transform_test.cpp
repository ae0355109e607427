// safe_eval_transform's result lists: names and comments with positions in the author's text.
#include "python_safe_eval/safe_eval.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace yelmo::python_safe_eval {
namespace {

using Place = std::tuple<std::string, uint32_t, uint32_t, uint32_t, uint32_t>;  // text, start, end, line, column

// Flattens the names into tuples, so that one comparison covers the texts, the positions and the
// order of a whole list.
std::vector<Place> places(const std::vector<SafeEvalName>& names) {
  std::vector<Place> out;
  for (const SafeEvalName& n : names) out.emplace_back(n.text, n.start, n.end, n.line, n.column);
  return out;
}

// The output of a rewrite that must succeed (the test stops at a failure).
#define TRANSFORM_OK(out, source)                                         \
  auto out##_result = safe_eval_transform(source);                       \
  ASSERT_TRUE(out##_result.ok()) << source << ": " << out##_result.error(); \
  SafeEvalOutput& out = out##_result.value()

TEST(SafeEvalTransform, UsedVariablesSortedByStart) {
  // The macro declares both out_result and the reference out, so a second use in the same test
  // needs another name. Its ASSERT_TRUE returns from the enclosing function, which must therefore
  // return void, as a test body does.
  TRANSFORM_OK(out, "my_var + 1");
  EXPECT_EQ(places(out.used_variables), (std::vector<Place>{{"my_var", 0, 6, 1, 1}}));
  // The iterable is rewritten before the element, the list still comes out in text order.
  TRANSFORM_OK(two, "[y for x in items] + [y]");
  // The comprehension binds x, so x is not listed, while y is listed once for each place it is
  // read.
  EXPECT_EQ(places(two.used_variables),
            (std::vector<Place>{{"y", 1, 2, 1, 2}, {"items", 12, 17, 1, 13}, {"y", 22, 23, 1, 23}}));
  EXPECT_TRUE(two.assigned_names.empty());
  EXPECT_TRUE(two.comments.empty());
}

TEST(SafeEvalTransform, AssignedNamesAndRereads) {
  TRANSFORM_OK(out, "[(b := 2), (a := 1) + a]");
  // The targets come in text order, not by name: b at byte 2 precedes a at byte 12. Only the later
  // read of a, at byte 22, counts as a used variable; the targets themselves do not.
  EXPECT_EQ(places(out.assigned_names), (std::vector<Place>{{"b", 2, 3, 1, 3}, {"a", 12, 13, 1, 13}}));
  EXPECT_EQ(places(out.used_variables), (std::vector<Place>{{"a", 22, 23, 1, 23}}));
}

TEST(SafeEvalTransform, LinesCountFromTheSourcesFirstLine) {
  // The literal is split before the b because b is a hexadecimal digit and would otherwise be
  // taken into the \xA9 escape.
  TRANSFORM_OK(out, "f(\n    a,\n  \xC3\xA9" "b,\n)");
  EXPECT_EQ(places(out.used_variables),
            (std::vector<Place>{{"f", 0, 1, 1, 1}, {"a", 7, 8, 2, 5}, {"\xC3\xA9" "b", 12, 15, 3, 3}}));
  // Columns count characters, offsets count bytes.
  TRANSFORM_OK(wide, "\xC3\xA9\xC3\xA9 + z");
  // Each accented letter is two bytes but one column, so z lies at byte 7 and in column 6.
  EXPECT_EQ(places(wide.used_variables), (std::vector<Place>{{"\xC3\xA9\xC3\xA9", 0, 4, 1, 1}, {"z", 7, 8, 1, 6}}));
}

TEST(SafeEvalTransform, LineBreaksOfEveryKind) {
  TRANSFORM_OK(out, "f(a,  # one\r\n b,\r  c, # two\n\xC3\xA9)");
  EXPECT_EQ(places(out.used_variables), (std::vector<Place>{{"f", 0, 1, 1, 1},
                                                            {"a", 2, 3, 1, 3},
                                                            {"b", 14, 15, 2, 2},
                                                            {"c", 19, 20, 3, 3},
                                                            {"\xC3\xA9", 28, 30, 4, 1}}));
  ASSERT_EQ(out.comments.size(), 2u);
  EXPECT_EQ(std::tie(out.comments[0].text, out.comments[0].line, out.comments[0].column),
            std::make_tuple(std::string("# one"), 1u, 7u));
  EXPECT_EQ(std::tie(out.comments[1].text, out.comments[1].start, out.comments[1].line, out.comments[1].body_column),
            std::make_tuple(std::string("# two"), 22u, 3u, 7u));
}

TEST(SafeEvalTransform, Comments) {
  TRANSFORM_OK(out, "x  # note");
  ASSERT_EQ(out.comments.size(), 1u);
  const SafeEvalComment& c = out.comments[0];
  EXPECT_EQ(std::tie(c.text, c.start, c.end, c.line, c.column),
            std::make_tuple(std::string("# note"), 3u, 9u, 1u, 4u));
  // The body is the comment without its hash: it starts one byte and one column later, keeps the
  // leading space and shares the end, 9.
  EXPECT_EQ(std::tie(c.body, c.body_start, c.body_end, c.body_line, c.body_column),
            std::make_tuple(std::string(" note"), 4u, 9u, 1u, 5u));

  TRANSFORM_OK(two, "f(a,  # first\n  '#', \"\"\"#\"\"\")  # \xE2\x82\xAC");
  ASSERT_EQ(two.comments.size(), 2u);
  EXPECT_EQ(two.comments[0].text, "# first");
  EXPECT_EQ(two.comments[1].text, "# \xE2\x82\xAC");
  // The second line starts at byte 14, so the hash at byte 31 is in column 31 - 14 + 1 = 18. The
  // hashes inside the two string literals before it yield no comments.
  EXPECT_EQ(std::tie(two.comments[1].start, two.comments[1].end, two.comments[1].line, two.comments[1].column),
            std::make_tuple(31u, 36u, 2u, 18u));
  EXPECT_EQ(std::tie(two.comments[1].body_start, two.comments[1].body_column), std::make_tuple(32u, 19u));
}

TEST(SafeEvalTransform, FailureIsAMessage) {
  auto result = safe_eval_transform("x = 1");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("Parse error: ", 0), 0u);
  // Put between parentheses, this text would balance as (a) + (b), so it has to be refused as it
  // stands. The reported range 1..2 counts from the start of the source given.
  result = safe_eval_transform("a) + (b");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Parse error: unmatched ')' at byte range 1..2: ')'");
  result = safe_eval_transform("lambda p: (p := 2)");
  ASSERT_FALSE(result.ok());
  // A refused rebinding carries its own prefix and no byte range, unlike the parse errors above.
  EXPECT_EQ(result.error(), "SyntaxError: assignment expression cannot rebind lambda parameter 'p'");
}

// Picks the comment fields that the comparison below covers. A field added to SafeEvalComment is
// compared between the two functions only once it is listed here.
std::vector<std::tuple<std::string, uint32_t, uint32_t, uint32_t, std::string, uint32_t>> comment_places(
    const std::vector<SafeEvalComment>& comments) {
  std::vector<std::tuple<std::string, uint32_t, uint32_t, uint32_t, std::string, uint32_t>> out;
  for (const SafeEvalComment& c : comments) out.emplace_back(c.text, c.start, c.line, c.column, c.body, c.body_column);
  return out;
}

// The analysis walks as the rewrite does without building it: the same lists, and where the rewrite
// refuses, the same message (the last error in walk order when there are several).
TEST(SafeEvalAnalyse, TellsWhatTheRewriteTells) {
  // No expected results are written down: the transform's outcome is the reference, so a new
  // source needs only a line here. Accepted and refused texts are mixed on purpose of coverage,
  // and the source that assigns to both x and q breaks Python's rule on comprehension variables
  // twice, which tests the choice among several errors.
  const char* sources[] = {
      "row.name",
      "format_price(order['total'], currency='EUR')",
      "[f(x) for x in items if x.ok] + [x]",
      "{k: v for k, v in pairs.items()}",
      "(n := len(items)) and n > 1",
      "lambda item, *rest, key=default: item.rank + key",
      "a[1:b] + c[::] + d[e:]",
      "f'{a.b!r:>{width}} {c}' + t'{d:{e}.{f}}'",
      "f(a,  # one\r\n b)  # two",
      "x if y else 'none'",
      "(\n\xC3\xA9 +\n  z)",
      "x = 1",
      "a) + (b",
      "lambda p: (p := 2)",
      "[context for context in xs]",
      "[y for (a.b) in xs]",
      "await x",
      "lambda source: (yield)",
      "[(x := 1) for x in y] + [1 for q in z if (q := 2)]",
      "(a for a in b async for c in d)",
      "f(x=1, x=2)",
  };
  for (const char* source : sources) {
    auto transformed = safe_eval_transform(source);
    auto analysed = safe_eval_analyse(source);
    // Stops the test at the first source on which the two disagree, since the code below relies on
    // both having succeeded or both having failed.
    ASSERT_EQ(transformed.ok(), analysed.ok()) << source;
    if (!transformed.ok()) {
      EXPECT_EQ(analysed.error(), transformed.error()) << source;
      // A failed result has no lists to compare, so the message is the whole check for this
      // source.
      continue;
    }
    // Order counts here as well as content: the analysis must deliver its names in the same
    // sequence as the rewrite.
    EXPECT_EQ(places(analysed.value().used_variables), places(transformed.value().used_variables)) << source;
    EXPECT_EQ(places(analysed.value().assigned_names), places(transformed.value().assigned_names)) << source;
    EXPECT_EQ(comment_places(analysed.value().comments), comment_places(transformed.value().comments)) << source;
  }
}

}  // namespace
}  // namespace yelmo::python_safe_eval
