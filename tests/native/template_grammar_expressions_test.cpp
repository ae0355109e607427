// Template expressions (the scan of their Python source for the closing "}}"), template comments
// and text.
#include <gtest/gtest.h>

#include "grammar_test_support.h"

namespace yelmo::template_parser {
namespace {

using testing::elements_dump;
using testing::expect_dumps;
using testing::match_dump;

constexpr std::string_view kExpectedPythonUnit =
    "expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, "
    "python_str_single, or python_other_char";

TEST(TemplateGrammarExpressions, Scanning) {
  expect_dumps(
      elements_dump,
      {
          {"{{ a }}", "template_expression@0..7[python_expr@3..5[python_other_char@3..4, python_other_char@4..5]]"},
          {"{{ }}", "template_expression@0..5[python_expr@3..3]"},
          {"{{}}", "template_expression@0..4[python_expr@2..2]"},
          // Strings are stepped over whole, so "}}" inside them does not end the expression.
          {"{{ '}}' }}", "template_expression@0..10[python_expr@3..8[python_str_single@3..7, python_other_char@7..8]]"},
          {"{{ \"\"\"a}}\"\"\" }}",
           "template_expression@0..15[python_expr@3..13[python_str_triple_double@3..12, python_other_char@12..13]]"},
          {"{{ '''x''' }}",
           "template_expression@0..13[python_expr@3..11[python_str_triple_single@3..10, python_other_char@10..11]]"},
          {"{{ \"\" }}", "template_expression@0..8[python_expr@3..6[python_str_double@3..5, python_other_char@5..6]]"},
          {"{{ 'it\\'s' }}",
           "template_expression@0..13[python_expr@3..11[python_str_single@3..10, python_other_char@10..11]]"},
          {"{{ f'{x}' }}",
           "template_expression@0..12[python_expr@3..10[python_other_char@3..4, python_str_single@4..9, "
           "python_other_char@9..10]]"},
          // An unterminated string is a python_other_char; the front end reports it later.
          {"{{ 'abc }}",
           "template_expression@0..10[python_expr@3..8[python_other_char@3..4, python_other_char@4..5, "
           "python_other_char@5..6, python_other_char@6..7, python_other_char@7..8]]"},
          // Brace groups nest, each inside as a python_expr of its own.
          {"{{ {'k': {1, 2}} }}",
           "template_expression@0..19[python_expr@3..17[python_expr@4..15[python_str_single@4..7, "
           "python_other_char@7..8, "
           "python_other_char@8..9, python_expr@10..14[python_other_char@10..11, python_other_char@11..12, "
           "python_other_char@12..13, python_other_char@13..14]], python_other_char@16..17]]"},
          // A comment ends before "}}" or at a line break.
          {"{{ a # note }}",
           "template_expression@0..14[python_expr@3..12[python_other_char@3..4, python_other_char@4..5, "
           "python_comment@5..12]]"},
          {"{{ a # note\n b }}",
           "template_expression@0..17[python_expr@3..15[python_other_char@3..4, python_other_char@4..5, "
           "python_comment@5..11, python_other_char@11..12, python_other_char@12..13, python_other_char@13..14, "
           "python_other_char@14..15]]"},
          {"{{ x }}}",
           "template_expression@0..7[python_expr@3..5[python_other_char@3..4, python_other_char@4..5]] | text@7..8"},
      });
}

TEST(TemplateGrammarExpressions, UnclosedExpressions) {
  const std::string expected_unit(kExpectedPythonUnit);
  // A lone "}" ends the scan, and "} " is not "}}".
  EXPECT_EQ(elements_dump("{{ a } b }}"), "error@5: " + expected_unit);
  // The group takes the first "}" of "}}".
  EXPECT_EQ(elements_dump("{{ {a }}"), "error@7: " + expected_unit);
  EXPECT_EQ(elements_dump("{{"), "error@2: " + expected_unit);
}

TEST(TemplateGrammarExpressions, CommentsAndText) {
  expect_dumps(
      elements_dump,
      {
          // Comments do not nest: the first "#}" ends it, the rest is text.
          {"{# a {# b #} c #}", "template_comment@0..12 | text@12..17"},
          {"{##}", "template_comment@0..4"},
          {"a < b", "text@0..5"},
          {"{ } }} #}", "text@0..9"},
          {"a{{ b }}",
           "text@0..1 | template_expression@1..8[python_expr@4..6[python_other_char@4..5, python_other_char@5..6]]"},
          {"a<!--b-->", "text@0..1 | html_comment@1..9[html_comment_content@5..6]"},
          {"a</b>", "text@0..1 | html_tag@1..5[html_end_tag@1..5[html_tag_name@3..4]]"},
          {"{#", "error@0: expected template"},
      });
  EXPECT_EQ(match_dump(TemplateRule::template_comment_content, "a #} b"), "template_comment_content@0..2");
  EXPECT_EQ(match_dump(TemplateRule::text, ""), "error@0: expected text");
}

}  // namespace
}  // namespace yelmo::template_parser
