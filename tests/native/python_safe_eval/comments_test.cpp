/*
 * Checks that scan_python_comments finds the # comments in Python expression text and passes over
 * hashes inside string literals. Most cases turn the spans back into text through one helper, so
 * they check content and order; the last test reads the byte offsets directly.
 */
#include "python_safe_eval/comments.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace yelmo::python_safe_eval {
namespace {

std::vector<std::string> comment_texts(std::string_view text) {
  std::vector<std::string> out;
  for (CommentSpan span : scan_python_comments(text)) out.emplace_back(text.substr(span.start, span.end - span.start));
  return out;
}

using Texts = std::vector<std::string>;

TEST(CommentScanner, FindsCommentsOutsideStrings) {
  EXPECT_EQ(comment_texts("x  # note"), Texts{"# note"});
  EXPECT_EQ(comment_texts("(\nx  # a\n)"), Texts{"# a"});
  // A carriage return ends a comment, alone or before a line feed, and stays out of its text.
  EXPECT_EQ(comment_texts("a # one\r\nb #two\rc#"), (Texts{"# one", "#two", "#"}));
  EXPECT_EQ(comment_texts("f(a,  # first\n  b)  # last"), (Texts{"# first", "# last"}));
}

TEST(CommentScanner, StringsHideHashes) {
  EXPECT_EQ(comment_texts("'#' + \"#\""), Texts{});
  EXPECT_EQ(comment_texts("'''a\n# no\n''' # yes"), Texts{"# yes"});
  EXPECT_EQ(comment_texts("\"\"\"x\"# no\"\"\" #yes"), Texts{"#yes"});
  EXPECT_EQ(comment_texts("'it\\'s # no' # yes"), Texts{"# yes"});
  // The scanner sees two backslashes: the first escapes the second, even in a raw literal, so the
  // next quote closes the string.
  EXPECT_EQ(comment_texts("rb'\\\\' # after an escaped backslash"), Texts{"# after an escaped backslash"});
  // Two equal quotes are an empty string, not the start of a triple-quoted one.
  EXPECT_EQ(comment_texts("'' # yes"), Texts{"# yes"});
  EXPECT_EQ(comment_texts("f'{x!r}' # yes"), Texts{"# yes"});
  // An unterminated string runs to the end of the text.
  EXPECT_EQ(comment_texts("'abc # no"), Texts{});
  EXPECT_EQ(comment_texts("'''abc ' # no"), Texts{});
}

TEST(CommentScanner, SpansAreByteOffsets) {
  // The two-byte letter fills bytes 2 and 3, which puts the hash at 6; the three-byte euro sign
  // fills 8 to 10, so the exclusive end is 11.
  std::vector<CommentSpan> spans = scan_python_comments("(\n\xC3\xA9  # \xE2\x82\xAC\n)");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 6u);
  EXPECT_EQ(spans[0].end, 11u);
}

}  // namespace
}  // namespace yelmo::python_safe_eval
