// Grammar errors: line and column counting, the message texts, and the text form with its
// gutter, line texts and markers, for positions and for caller-built spans.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "peg/grammar_error.h"
#include "support/internal_fault.h"

namespace yelmo::peg {
namespace {

constexpr std::array<std::string_view, 3> kNames = {"alpha", "beta", "gamma"};

std::string lines(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '\n';
    out += part;
  }
  return out;
}

GrammarError custom_at(std::string_view input, uint32_t pos) {
  return GrammarError::at_position(input, pos, GrammarError::Custom{"m"});
}
GrammarError custom_span(std::string_view input, uint32_t start, uint32_t end) {
  return GrammarError::at_span(input, start, end, GrammarError::Custom{"m"});
}

TEST(PegLineCol, CountsLinesAndCharacters) {
  struct Case {
    std::string_view input;
    uint32_t pos;
    LineCol expected;
  };
  const Case cases[] = {
      {"ab\r\ncd", 2, {1, 3}}, {"ab\r\ncd", 3, {2, 1}},  // between the carriage return and the line feed
      {"ab\r\ncd", 4, {2, 1}}, {"a\rb", 2, {1, 3}},      // a lone carriage return is a character
      {"a\nb", 2, {2, 1}},     {"\u00e9x", 2, {1, 2}},   // columns count characters
      {"\u00e9x", 3, {1, 3}},  {"", 0, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_col_at(c.input, c.pos), c.expected) << c.input << " @" << c.pos;
}

TEST(PegGrammarError, MessageTexts) {
  auto parsing = [](std::vector<RuleId> expected, std::vector<RuleId> unexpected) {
    return GrammarError::at_position("x", 0, GrammarError::Parsing{std::move(expected), std::move(unexpected)}, kNames)
        .message();
  };
  EXPECT_EQ(parsing({}, {}), "unknown parsing error");
  EXPECT_EQ(parsing({0}, {}), "expected alpha");
  EXPECT_EQ(parsing({0, 1}, {}), "expected alpha or beta");
  EXPECT_EQ(parsing({0, 1, 2}, {}), "expected alpha, beta, or gamma");
  EXPECT_EQ(parsing({}, {2}), "unexpected gamma");
  EXPECT_EQ(parsing({0, 1}, {2}), "unexpected gamma; expected alpha or beta");
  EXPECT_EQ(custom_at("x", 0).message(), "m");
}

TEST(PegGrammarError, PositionTextForm) {
  GrammarError error = GrammarError::at_position("abc", 1, GrammarError::Parsing{{1}, {}}, kNames);
  EXPECT_FALSE(error.is_span());
  EXPECT_EQ(error.start(), 1u);
  EXPECT_EQ(error.end(), 1u);
  EXPECT_EQ(error.text(), lines({" --> 1:2", "  |", "1 | abc", "  |  ^---", "  |", "  = expected beta"}));

  // Line 10 widens the gutter; a tab before the column stays a tab in the marker line.
  std::string tenth = std::string(9, '\n') + "x\ty\n";
  EXPECT_EQ(custom_at(tenth, 11).text(), lines({"  --> 10:3", "   |", "10 | x\ty", "   |  \t^---", "   |", "   = m"}));

  // At a line break the line shows its breaks as symbols; elsewhere they are removed.
  EXPECT_EQ(custom_at("ab\ncd", 2).line(), "ab\u240A");
  EXPECT_EQ(custom_at("ab\r\ncd", 1).line(), "ab");
  GrammarError between = custom_at("ab\r\ncd", 3);
  EXPECT_EQ(between.start_line_col(), (LineCol{2, 1}));
  EXPECT_EQ(between.line(), "ab\u240D\u240A");
  EXPECT_EQ(custom_at("ab\ncd", 5).line(), "cd");
  EXPECT_EQ(custom_at("", 0).text(), lines({" --> 1:1", "  |", "1 | ", "  | ^---", "  |", "  = m"}));
}

TEST(PegGrammarError, SpanTextForm) {
  EXPECT_EQ(custom_span("abcdef", 1, 4).text(), lines({" --> 1:2", "  |", "1 | abcdef", "  |  ^-^", "  |", "  = m"}));
  EXPECT_EQ(custom_span("abcdef", 1, 3).text(), lines({" --> 1:2", "  |", "1 | abcdef", "  |  ^^", "  |", "  = m"}));
  EXPECT_EQ(custom_span("abcdef", 2, 2).text(), lines({" --> 1:3", "  |", "1 | abcdef", "  |   ^", "  |", "  = m"}));

  // Ending right after a line break: shown on the broken line, one column past it.
  GrammarError after_break = custom_span("ab\ncd", 0, 3);
  EXPECT_EQ(after_break.end_line_col(), (LineCol{1, 4}));
  EXPECT_EQ(after_break.text(), lines({" --> 1:1", "  |", "1 | ab\u240A", "  | ^-^", "  |", "  = m"}));
  EXPECT_EQ(custom_span("", 0, 0).end_line_col(), (LineCol{1, 2}));

  // Two adjacent lines; the last line shows its breaks unless the span begins or ends with one.
  EXPECT_EQ(custom_span("ab\ncd\nef", 1, 4).text(),
            lines({" --> 1:2", "  |", "1 | ab", "2 | cd\u240A", "  |  ^", "  |", "  = m"}));
  // Lines between are elided.
  EXPECT_EQ(custom_span("ab\ncd\nef\ngh", 1, 10).text(),
            lines({" --> 1:2", "  |", "1 | ab", "  | ...", "4 | gh", "  |  ^", "  |", "  = m"}));
  // An end column before the start column: exchanged and widened by one on each side.
  EXPECT_EQ(custom_span("abcd\nxy", 3, 6).text(),
            lines({" --> 1:4", "  |", "1 | abcd", "2 | xy", "  | ^--^", "  |", "  = m"}));
  // The gutter follows the larger line number; line numbers are right-aligned to it.
  std::string ninth = std::string(8, '\n') + "ab\ncd";
  EXPECT_EQ(custom_span(ninth, 8, 12).text(),
            lines({"  --> 9:1", "   |", " 9 | ab", "10 | cd", "   | ^", "   |", "   = m"}));
}

TEST(PegGrammarError, InvalidLocationIsAnInternalFault) {
  EXPECT_THROW(custom_span("abc", 2, 1), support::InternalFault);
  EXPECT_THROW(custom_span("\u00e9", 1, 2), support::InternalFault);
  EXPECT_THROW(custom_at("abc", 4), support::InternalFault);
}

}  // namespace
}  // namespace yelmo::peg
