// Embedded body scanning: reindentation, position-sensitive sentinels and the multiline scan.
#include <gtest/gtest.h>

#include <string>

#include "template_formatter/embedded_plan.h"

namespace yelmo::template_formatter {
namespace {

// Blank lines at both ends are dropped, all line breaks become LF and the common indentation is
// removed: with lines indented by 4 and 6, "b" keeps 2 spaces.
TEST(EmbeddedReindent, NormalisesLinesAndIndentation) {
  EXPECT_EQ(embedded_reindent_body("\n  \n    a\n      b\n"), "a\n  b");
  EXPECT_EQ(embedded_reindent_body("\r\n    a\r      b\r"), "a\n  b");
  EXPECT_EQ(embedded_reindent_body(" \n\t\n"), "");
  EXPECT_EQ(embedded_reindent_body(""), "");
  // A tab counts as one character of indentation, so one character is cut from each line and "y"
  // keeps one space.
  EXPECT_EQ(embedded_reindent_body("\tx\n  y"), "x\n y");
  // A whitespace-only line does not lower the common indentation of 4, and being shorter than that
  // it stays as it is.
  EXPECT_EQ(embedded_reindent_body("    a\n  \n    b"), "a\n  \nb");
  EXPECT_EQ(embedded_reindent_body("    a\n      \n    b"), "a\n  \nb");
  // A form feed is not indentation, so the first line has none and nothing is cut.
  EXPECT_EQ(embedded_reindent_body("\fx\n  y"), "\fx\n  y");
}

// "#!" counts only with the flag off and "@charset", in any letter case, only with it on; a byte
// order mark counts in both.
TEST(EmbeddedSentinel, DependsOnTheLanguage) {
  EXPECT_TRUE(embedded_starts_with_sentinel("#!/usr/bin/env node", false));
  EXPECT_FALSE(embedded_starts_with_sentinel("#!x", true));
  EXPECT_TRUE(embedded_starts_with_sentinel("@ChArSeT \"utf-8\";", true));
  EXPECT_FALSE(embedded_starts_with_sentinel("@charset", false));
  EXPECT_TRUE(embedded_starts_with_sentinel("\xEF\xBB\xBF", true));
  EXPECT_TRUE(embedded_starts_with_sentinel("\xEF\xBB\xBF", false));
  EXPECT_FALSE(embedded_starts_with_sentinel("@charse", true));
}

struct ScanCase {
  const char* text;
  bool is_css;
  bool sensitive;
};

class EmbeddedMultilineScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(EmbeddedMultilineScan, FindsTokensThatCannotMove) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(embedded_has_multiline_sensitive_token(c.text, c.is_css), c.sensitive) << c.text;
}

// A slash after "=" or "return" starts a regex, so the quote in it opens no string. After a value
// or the property ".return" it divides, and the quote then opens a string that never closes, which
// counts as sensitive.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedMultilineScan,
    ::testing::Values(ScanCase{"`a\nb`", false, true}, ScanCase{"`a ${ {x: 1}.x } b`", false, false},
                      ScanCase{"`a ${ b", false, true}, ScanCase{"'a\\\nb'", false, true},
                      ScanCase{"/* a\n b */", false, true}, ScanCase{"/* a */ x", false, false},
                      ScanCase{"// it's\nx", false, false}, ScanCase{"x = /'/;", false, false},
                      ScanCase{"a / b; '", false, true}, ScanCase{"return /'/;", false, false},
                      ScanCase{"x.return / 2; '", false, true}, ScanCase{"a {}\n`x\ny`", true, false},
                      ScanCase{"a { content: \"x\\\ny\" }", true, true}, ScanCase{"/* c */ a {}", true, false},
                      ScanCase{"", false, false}));

}  // namespace
}  // namespace yelmo::template_formatter
