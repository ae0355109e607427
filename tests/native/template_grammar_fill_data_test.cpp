// Fill-data patterns (a name or a one-level destructuring) and the spacing rules.
#include <gtest/gtest.h>

#include "grammar_test_support.h"

namespace yelmo::template_parser {
namespace {

using testing::expect_dumps;
using testing::match_dump;

// Runs the fill-data pattern rule on its own and compares the result with a dump of rule names and
// byte spans, or of the error position and the rules expected there. The fill helper fixes the
// start rule so that tables of inputs can be passed to expect_dumps. The pattern has to reach EOI,
// so text left over after a complete binding is an error. The last test turns to whole tags
// through elements_dump, where spacing and template comments give pairs of their own.
std::string fill(std::string_view input) { return match_dump(TemplateRule::fill_data_pattern, input); }

TEST(TemplateGrammarFillData, Bindings) {
  // Spacing around a binding counts in the outer span but not in the name: "  rows\\n" gives a
  // pattern of 0..7 and an identifier of 2..6. A field has one identifier, or two in source order
  // when it is renamed, and the word "as" gives no pair. A trailing comma adds no item, with or
  // without a space before it. In "{as as as}" the outer two words are names, so "as" is not
  // reserved.
  expect_dumps(
      fill,
      {
          {"rows", "fill_data_pattern@0..4[fill_data_identifier@0..4, EOI@4..4]"},
          {"  rows\n", "fill_data_pattern@0..7[fill_data_identifier@2..6, EOI@7..7]"},
          {"{ root_attrs, table_attrs as inner_table_attrs, **rest }",
           "fill_data_pattern@0..56[fill_data_destructure@0..56[fill_data_item@2..12[fill_data_field@2..12["
           "fill_data_identifier@2..12]], fill_data_item@14..46[fill_data_field@14..46[fill_data_identifier@14..25, "
           "fill_data_identifier@29..46]], fill_data_item@48..54[fill_data_rest@48..54[fill_data_identifier@50..54]]], "
           "EOI@56..56]"},
          {"{a,}",
           "fill_data_pattern@0..4[fill_data_destructure@0..4[fill_data_item@1..2[fill_data_field@1..2["
           "fill_data_identifier@1..2]]], EOI@4..4]"},
          {"{a, b ,}",
           "fill_data_pattern@0..8[fill_data_destructure@0..8[fill_data_item@1..2[fill_data_field@1..2["
           "fill_data_identifier@1..2]], fill_data_item@4..5[fill_data_field@4..5[fill_data_identifier@4..5]]], "
           "EOI@8..8]"},
          {"{** rest}",
           "fill_data_pattern@0..9[fill_data_destructure@0..9[fill_data_item@1..8[fill_data_rest@1..8["
           "fill_data_identifier@4..8]]], EOI@9..9]"},
          {"{a as   b}",
           "fill_data_pattern@0..10[fill_data_destructure@0..10[fill_data_item@1..9[fill_data_field@1..9["
           "fill_data_identifier@1..2, fill_data_identifier@8..9]]], EOI@10..10]"},
          {"{as as as}",
           "fill_data_pattern@0..10[fill_data_destructure@0..10[fill_data_item@1..9[fill_data_field@1..9["
           "fill_data_identifier@1..3, fill_data_identifier@7..9]]], EOI@10..10]"},
          // Rest items anywhere and repeated are the parser's to refuse.
          {"{**r, **s}",
           "fill_data_pattern@0..10[fill_data_destructure@0..10[fill_data_item@1..4[fill_data_rest@1..4["
           "fill_data_identifier@3..4]], fill_data_item@6..9[fill_data_rest@6..9[fill_data_identifier@8..9]]], "
           "EOI@10..10]"},
      });
}

TEST(TemplateGrammarFillData, Rejected) {
  // After a comma or the opening brace the error stands where an item should start, as at byte 3
  // in "{a,,b}". When an item is followed by something unexpected, as in "{a b}", the error goes
  // back to the start of that item at 1 and names fill_data_rest. "{a asb}" fails because "as"
  // must be a separate word. "{{a}}" fails because a pattern cannot nest. In "a b" the space is
  // consumed before EOI is tried, which gives 2, while "a, b" stops at 1.
  expect_dumps(fill, {
                         {"{a,,b}", "error@3: expected fill_data_item"},
                         {"{,a}", "error@1: expected fill_data_item"},
                         {"{}", "error@1: expected fill_data_item"},
                         {"{{a}}", "error@1: expected fill_data_item"},
                         {"{a b}", "error@1: expected fill_data_rest"},
                         {"{a asb}", "error@1: expected fill_data_rest"},
                         {"{a as b c}", "error@1: expected fill_data_rest"},
                         {"{a: b}", "error@1: expected fill_data_rest"},
                         {"a b", "error@2: expected EOI"},
                         {"a, b", "error@1: expected EOI"},
                         {"", "error@0: expected fill_data_pattern"},
                     });
}

TEST(TemplateGrammarFillData, Identifiers) {
  // These names cover a leading underscore, letters outside ASCII, and a middle dot, which may
  // continue a name but not start one.
  for (std::string_view name : {"_x1", "\u00e9t\u00e9", "\u540d\u524d", "x\u00b7y"}) {
    // Spans count bytes, not characters, so the expected end is name.size(): the second name has 3
    // characters but ends at 5.
    EXPECT_EQ(fill(name), "fill_data_pattern@0.." + std::to_string(name.size()) + "[fill_data_identifier@0.." +
                              std::to_string(name.size()) + ", EOI@" + std::to_string(name.size()) + ".." +
                              std::to_string(name.size()) + "]")
        << name;
  }
  // A digit may follow the first character, as in "_x1", but cannot be the first, so nothing
  // matches and the whole pattern is reported.
  EXPECT_EQ(fill("1x"), "error@0: expected fill_data_pattern");
  // Here "x" is a complete name, so the error moves past it to the hyphen, where only EOI could
  // follow.
  EXPECT_EQ(fill("x-y"), "error@1: expected EOI");
  EXPECT_EQ(fill("$x"), "error@0: expected fill_data_pattern");
  // U+10D50 is XID_Start only from Unicode 16 on.
  EXPECT_EQ(fill("\U00010D50"), "fill_data_pattern@0..4[fill_data_identifier@0..4, EOI@4..4]");
}

TEST(TemplateGrammarFillData, SpacingInTags) {
  // Comments between attributes become children of the spacing pair around them: in the first case
  // it covers 4..13 and holds the comment at 5..12. The second case shows that a tab and several
  // comments still make one pair, 2..15. With no attribute to follow, the same kind of run splits
  // into three pairs, 2..3, 3..8 and 8..9. In the last case the tag name covers three bytes, 1..4,
  // with the form feed in the middle.
  expect_dumps(
      testing::elements_dump,
      {
          // A space, a comment and a space between attributes: one spacing_with_whitespace pair.
          {"<a b {# c #} d>",
           "html_tag@0..15[html_start_tag@0..15[html_tag_name@1..2, spacing_with_whitespace@2..3, "
           "html_attribute@3..4[html_attribute_name@3..4], spacing_with_whitespace@4..13[template_comment@5..12], "
           "html_attribute@13..14[html_attribute_name@13..14]]]"},
          {"<a {#x#}\t{#y#} b>",
           "html_tag@0..17[html_start_tag@0..17[html_tag_name@1..2, "
           "spacing_with_whitespace@2..15[template_comment@3..8, "
           "template_comment@9..14], html_attribute@15..16[html_attribute_name@15..16]]]"},
          // Before ">" each unit is a pair of its own.
          {"<a {#x#} >",
           "html_tag@0..10[html_start_tag@0..10[html_tag_name@1..2, spacing@2..3, spacing@3..8[template_comment@3..8], "
           "spacing@8..9]]"},
          // A form feed is no whitespace: it is part of the name.
          {"<a\fb>", "html_tag@0..5[html_start_tag@0..5[html_tag_name@1..4]]"},
      });
}

}  // namespace
}  // namespace yelmo::template_parser
