/*
 * Compares the debug form of strings, characters, numbers, booleans, records and sequences with
 * the exact expected text. The append functions add to the end of a string that the caller owns,
 * and the record and sequence writers return the place for the next value, so one string collects
 * a nested form over several calls. Each writer has to be finished before the text around it
 * continues.
 */
#include "support/debug_form.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace yelmo::support {
namespace {

std::string text_form(std::string_view utf8) {
  std::string out;
  append_debug_text(out, utf8);
  return out;
}

std::string char_form(char32_t code_point) {
  std::string out;
  append_debug_char(out, code_point);
  return out;
}

TEST(DebugForm, TextEscapes) {
  // The second case passes a length of 5 because its NUL would otherwise end the string early. It
  // also shows that a lone U+0301 is escaped, while the precomposed é and the single quote stay as
  // they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\tb", R"("a\tb")"},
      {std::string("\"\\\t\0\x1b", 5) + "\u00a0\u0301\u00e9'", R"("\"\\\t\0\u{1b}\u{a0}\u{301}é'")"},
      {"\r\n", R"("\r\n")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"a b\u3000c", R"("a b\u{3000}c")"},            // Zs other than the ASCII space
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},      // Zl, Zp
      {"\u200b\u00ad", R"("\u{200b}\u{ad}")"},        // Cf
      {"\ue000", R"("\u{e000}")"},                   // Co
      {"\U000e0001", R"("\u{e0001}")"},              // Cf (tag character)
      {"\u0378", R"("\u{378}")"},                    // Cn (unassigned)
      {"e\u0301\u200d", R"("e\u{301}\u{200d}")"},    // Grapheme_Extend (the joiner is Cf too)
      {"\u20ac\U0001F600\u4e2d", "\"\u20ac\U0001F600\u4e2d\""},
      {"", R"("")"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(text_form(input), expected) << expected;
}

TEST(DebugForm, CharacterQuotesTheOtherWay) {
  EXPECT_EQ(char_form(U'\''), R"('\'')");
  EXPECT_EQ(char_form(U'"'), R"('"')");
  EXPECT_EQ(char_form(U'\n'), R"('\n')");
  EXPECT_EQ(char_form(U'\u00e9'), "'\u00e9'");
  EXPECT_EQ(char_form(U'\u0301'), R"('\u{301}')");
}

TEST(DebugForm, ScalarsRecordsAndSequences) {
  std::string out;
  // The largest 32-bit unsigned value, which a signed 32-bit conversion would print as -1.
  append_debug_unsigned(out, 4294967295u);
  out += ' ';
  append_debug_bool(out, true);
  out += ' ';
  append_debug_bool(out, false);
  EXPECT_EQ(out, "4294967295 true false");

  out.clear();
  DebugRecord record(out, "Token");
  append_debug_text(record.field("content"), "hi");
  append_debug_unsigned(record.field("start_index"), 0);
  record.finish();
  EXPECT_EQ(out, R"(Token { content: "hi", start_index: 0 })");

  out.clear();
  DebugSeq list(out);
  list.finish();
  // The string is not cleared after the empty list, so its "[]" stays in front of the map. The
  // sequence writer supplies brackets and commas only; the ": " after a key is written by hand.
  DebugSeq map(out, '{', '}');
  append_debug_text(map.item(), "a");
  out += ": ";
  DebugSeq inner(out);
  append_debug_text(inner.item(), "x");
  append_debug_text(inner.item(), "y");
  inner.finish();
  map.finish();
  EXPECT_EQ(out, R"([]{"a": ["x", "y"]})");
}

}  // namespace
}  // namespace yelmo::support
