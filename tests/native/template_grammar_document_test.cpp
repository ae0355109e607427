// The template grammar's entry and document structure: elements in order up to EOI, markup
// comments, directives and processing instructions, and the errors of a failed document.
#include <gtest/gtest.h>

#include <string>

#include "grammar_test_support.h"
#include "peg/matcher.h"
#include "support/internal_fault.h"

namespace yelmo::template_parser {
namespace {

using testing::elements_dump;
using testing::expect_dumps;
using testing::match_dump;

// Compares parse results with dumps of the form rule@start..end[children], in byte offsets with an
// exclusive end. The match_dump helper shows the tree of one named rule, while elements_dump lists
// a template's elements joined by " | ", without their template_element wrappers or EOI. Tests
// that need the error object or the pairs call template_grammar_parse themselves. A change to a
// rule's name, its nesting or the order in which alternatives are listed in errors shows up here
// as a changed string.
TEST(TemplateGrammarDocument, WholeTemplateShape) {
  // Empty input is a valid template: it has no element, but EOI still gives a pair with an empty
  // span.
  EXPECT_EQ(match_dump(TemplateRule::template_, ""), "template@0..0[EOI@0..0]");
  // Whitespace alone is kept as a text element rather than skipped.
  EXPECT_EQ(match_dump(TemplateRule::template_, "  \n "), "template@0..4[template_element@0..4[text@0..4], EOI@4..4]");
  EXPECT_EQ(match_dump(TemplateRule::template_, "a{# c #}"),
            "template@0..8[template_element@0..1[text@0..1], template_element@1..8[template_comment@1..8], EOI@8..8]");
}

TEST(TemplateGrammarDocument, CommentsDirectivesProcessingInstructions) {
  // A "--" without ">" after it does not close a comment, so the content of the second case runs
  // from 4 to 12, up to the final "-->".
  expect_dumps(elements_dump, {
                                  {"<!---->", "html_comment@0..7[html_comment_content@4..4]"},
                                  {"<!-- a -- b -->", "html_comment@0..15[html_comment_content@4..12]"},
                                  // Template syntax inside a markup comment is comment content.
                                  {"<!-- {{ x }} {# c #} -->", "html_comment@0..24[html_comment_content@4..21]"},
                                  // The "-->" that would close it overlaps the opening: a directive.
                                  {"<!-->", "html_directive@0..5"},
                                  {"<!DOCTYPE html>", "html_directive@0..15"},
                                  // An unterminated comment runs as a directive up to the first ">".
                                  {"<!-- a > b", "html_directive@0..8 | text@8..10"},
                                  {"<?php x ?>", "html_processing_instruction@0..10"},
                                  // The first ">" ends it, also inside quotes.
                                  {"<?a \">\" b?>", "html_processing_instruction@0..6 | text@6..11"},
                              });
}

TEST(TemplateGrammarDocument, ContentRulesByName) {
  // A content rule stops before its closing mark and may leave input unread: 2 of these 6 bytes
  // match.
  EXPECT_EQ(match_dump(TemplateRule::html_comment_content, "ab-->c"), "html_comment_content@0..2");
  EXPECT_EQ(match_dump(TemplateRule::directive_content, "abc"), "directive_content@0..3");
  // The "?" belongs to the content, since only ">" ends it.
  EXPECT_EQ(match_dump(TemplateRule::processing_instruction_content, "a?>"), "processing_instruction_content@0..2");
}

TEST(TemplateGrammarDocument, UnclosedCommentError) {
  // With no ">" anywhere, the input cannot fall back to a directive as "<!-- a > b" does.
  auto result = template_grammar_parse(TemplateRule::template_, "<!-- abc");
  ASSERT_FALSE(result.ok());
  const peg::GrammarError& error = result.error();
  // The error lies just after "<", where a tag name was tried last, not at the start or end of the
  // comment. Offsets count from 0 and columns from 1, so byte 1 is column 2.
  EXPECT_EQ(error.start(), 1u);
  EXPECT_EQ(error.start_line_col(), (peg::LineCol{1, 2}));
  // The comparison is ordered, and the error text below names the rules in the same order.
  std::vector<TemplateRule> expected;
  for (peg::RuleId id : error.expected()) expected.push_back(static_cast<TemplateRule>(id));
  EXPECT_EQ(expected,
            (std::vector<TemplateRule>{TemplateRule::html_raw_tag_name, TemplateRule::html_script_tag_name,
                                       TemplateRule::html_style_tag_name, TemplateRule::html_textarea_tag_name,
                                       TemplateRule::html_title_tag_name, TemplateRule::html_tag_name}));
  EXPECT_TRUE(error.unexpected().empty());
  EXPECT_EQ(error.text(),
            " --> 1:2\n"
            "  |\n"
            "1 | <!-- abc\n"
            "  |  ^---\n"
            "  |\n"
            "  = expected html_raw_tag_name, html_script_tag_name, html_style_tag_name, html_textarea_tag_name, "
            "html_title_tag_name, or html_tag_name");
}

TEST(TemplateGrammarDocument, FailuresAtTheFurthestAttempt) {
  // The position is that of the furthest rule attempt. In "a {# x" the text "a " has matched, so
  // the error moves to 2, while "{#" alone fails at 0 with the whole template. No space may stand
  // between "</" and the name.
  expect_dumps(elements_dump,
               {
                   {"{#", "error@0: expected template"},
                   {"a {# x", "error@2: expected EOI or template_element"},
                   {"{{",
                    "error@2: expected python_comment, python_str_triple_double, python_str_triple_single, "
                    "python_str_double, python_str_single, or python_other_char"},
                   {"a<b", "error@3: expected template_comment"},
                   {"</ a", "error@2: expected html_tag_name"},
                   {"</", "error@2: expected html_tag_name"},
               });
}

TEST(TemplateGrammarDocument, ErrorTextOnLineTen) {
  std::string input = std::string(9, '\n') + "<!-- x";
  auto result = template_grammar_parse(TemplateRule::template_, input);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text(),
            "  --> 10:2\n"
            "   |\n"
            "10 | <!-- x\n"
            "   |  ^---\n"
            "   |\n"
            "   = expected html_raw_tag_name, html_script_tag_name, html_style_tag_name, html_textarea_tag_name, "
            "html_title_tag_name, or html_tag_name");
}

TEST(TemplateGrammarDocument, DeepNestingFailsAtTheCallLimit) {
  // The limit is on nested calls, not on input length, so both depths must fail in the same way.
  for (size_t depth : {size_t{5000}, size_t{1000000}}) {
    std::string input = "{{ " + std::string(depth, '{') + std::string(depth, '}') + " }}";
    auto result = template_grammar_parse(TemplateRule::template_, input);
    ASSERT_FALSE(result.ok());
    // A custom error carries a message instead of a list of expected rules.
    EXPECT_TRUE(result.error().is_custom());
    EXPECT_EQ(result.error().message(), "call limit reached");
    // The nested braces begin at byte 3, after "{{ ", so the parse must stop among them, fewer
    // than kMaxCallDepth bytes in.
    EXPECT_GT(result.error().start(), 3u);
    EXPECT_LT(result.error().start(), 3 + peg::kMaxCallDepth);
  }
  // Realistic nesting stays well inside the bound.
  std::string nested = "{{ " + std::string(100, '{') + std::string(100, '}') + " }}";
  EXPECT_TRUE(template_grammar_parse(TemplateRule::template_, nested).ok());
}

TEST(TemplateGrammarDocument, OnlyStartRulesCanBeRequested) {
  // Asking for a rule that is not a start rule throws, whereas input that does not match returns a
  // failed result.
  EXPECT_THROW((void)template_grammar_parse(TemplateRule::EOI, ""), support::InternalFault);
  EXPECT_THROW((void)template_grammar_parse(TemplateRule::fill_data_destructure, ""), support::InternalFault);
  EXPECT_THROW((void)template_grammar_parse(TemplateRule::WHITESPACE, " "), support::InternalFault);
}

TEST(TemplateGrammarDocument, PairsViewTheInput) {
  // The pairs point into this string, so it must outlive the match.
  std::string input = "<p>{{ x }}</p>";
  auto result = template_grammar_parse(TemplateRule::template_, input);
  ASSERT_TRUE(result.ok());
  peg::Match match = std::move(result).value();  // moving the match keeps its pairs valid
  peg::Pair top = *match.pairs().begin();
  // Comparing the pointers shows that the text is a view of the input and not a copy.
  EXPECT_EQ(top.text().data(), input.data());
  std::vector<peg::Pair> elements = top.inner().to_vector();
  ASSERT_EQ(elements.size(), 4u);  // three elements and EOI
  EXPECT_EQ(elements[1].text(), "{{ x }}");
  EXPECT_EQ(elements[1].rule<TemplateRule>(), TemplateRule::template_element);
  EXPECT_EQ(elements[1].rule_name(), "template_element");
  // "<p>" takes 3 bytes and "{{ x }}" 7, so "</p>" starts at byte 10, which is column 11.
  EXPECT_EQ(elements[2].line_col(), (peg::LineCol{1, 11}));
}

}  // namespace
}  // namespace yelmo::template_parser
