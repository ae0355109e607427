// Tags and attributes: the three tag forms, names, attribute names (meta and ordinary), the three
// value quotings, and what is not a tag.
#include <gtest/gtest.h>

#include "grammar_test_support.h"

namespace yelmo::template_parser {
namespace {

using testing::elements_dump;
using testing::expect_dumps;
using testing::match_dump;

TEST(TemplateGrammarTags, TagForms) {
  expect_dumps(
      elements_dump,
      {
          {"<br/>", "html_tag@0..5[html_self_closing_tag@0..5[html_tag_name@1..3]]"},
          {"<br />", "html_tag@0..6[html_self_closing_tag@0..6[html_tag_name@1..3, spacing@3..4]]"},
          // "x/" is the unquoted value: a start tag, not a self-closing one.
          {"<input value=x/>",
           "html_tag@0..16[html_start_tag@0..16[html_tag_name@1..6, spacing_with_whitespace@6..7, "
           "html_attribute@7..15[html_attribute_name@7..12, html_attribute_value@12..15[unquoted_value@13..15]]]]"},
          {"</div class='x' >",
           "html_tag@0..17[html_end_tag@0..17[html_tag_name@2..5, spacing_with_whitespace@5..6, "
           "html_attribute@6..15[html_attribute_name@6..11, html_attribute_value@11..15[single_quoted_value@12..15]], "
           "spacing@15..16]]"},
          // One spacing pair per character before ">".
          {"<a  >", "html_tag@0..5[html_start_tag@0..5[html_tag_name@1..2, spacing@2..3, spacing@3..4]]"},
          {"<my-el:x.y>", "html_tag@0..11[html_start_tag@0..11[html_tag_name@1..10]]"},
          {"<div{{a}}>", "html_tag@0..10[html_start_tag@0..10[html_tag_name@1..9]]"},
          // A no-break space is a name character, not whitespace.
          {"<a\u00a0b>", "html_tag@0..6[html_start_tag@0..6[html_tag_name@1..5]]"},
      });
}

TEST(TemplateGrammarTags, Attributes) {
  expect_dumps(
      elements_dump,
      {
          // The value's span begins at the whitespace before "=".
          {"<div class = 'a' hidden>",
           "html_tag@0..24[html_start_tag@0..24[html_tag_name@1..4, spacing_with_whitespace@4..5, "
           "html_attribute@5..16[html_attribute_name@5..10, html_attribute_value@10..16[single_quoted_value@13..16]], "
           "spacing_with_whitespace@16..17, html_attribute@17..23[html_attribute_name@17..23]]]"},
          {"<div #y-key=k>",
           "html_tag@0..14[html_start_tag@0..14[html_tag_name@1..4, spacing_with_whitespace@4..5, "
           "html_attribute@5..13[html_meta_attribute_name@5..11, "
           "html_attribute_value@11..13[unquoted_value@12..13]]]]"},
          {"<div #key=k>",
           "html_tag@0..12[html_start_tag@0..12[html_tag_name@1..4, spacing_with_whitespace@4..5, "
           "html_attribute@5..11[html_attribute_name@5..9, html_attribute_value@9..11[unquoted_value@10..11]]]]"},
          {"<div #y->",
           "html_tag@0..9[html_start_tag@0..9[html_tag_name@1..4, spacing_with_whitespace@4..5, "
           "html_attribute@5..8[html_meta_attribute_name@5..8]]]"},
          // Line breaks, apostrophes and angle brackets inside a double-quoted value.
          {"<a b=\"x'<>\ny\">",
           "html_tag@0..14[html_start_tag@0..14[html_tag_name@1..2, spacing_with_whitespace@2..3, "
           "html_attribute@3..13[html_attribute_name@3..4, html_attribute_value@4..13[double_quoted_value@5..13]]]]"},
          // Template comments around the whitespace before an attribute.
          {"<div{# note #} id=a>",
           "html_tag@0..20[html_start_tag@0..20[html_tag_name@1..4, "
           "spacing_with_whitespace@4..15[template_comment@4..14], "
           "html_attribute@15..19[html_attribute_name@15..17, html_attribute_value@17..19[unquoted_value@18..19]]]]"},
          {"<a {# c #} b>",
           "html_tag@0..13[html_start_tag@0..13[html_tag_name@1..2, "
           "spacing_with_whitespace@2..11[template_comment@3..10], "
           "html_attribute@11..12[html_attribute_name@11..12]]]"},
      });
}

TEST(TemplateGrammarTags, NotTags) {
  expect_dumps(elements_dump,
               {
                   {"<br / >", "error@4: expected html_attribute or template_comment"},
                   // An attribute needs whitespace before it.
                   {"<div{# note #}id=a>", "error@14: expected template_comment"},
                   {"<div data-x=>", "error@12: expected double_quoted_value, single_quoted_value, or unquoted_value"},
                   // A double-quoted value ends at the next quotation mark, also inside "{{ }}".
                   {"<div title=\"{{ \"a\" }}\">", "error@16: expected template_comment"},
                   // The name must begin with an ASCII letter right after "<": these are text.
                   {"<1>", "text@0..3"},
                   {"< div>", "text@0..6"},
                   {"<_x>", "text@0..4"},
               });
}

TEST(TemplateGrammarTags, NormalRulesByNameSkipWhitespace) {
  // Requested by name, a normal rule runs non-atomic, so the implicit skip between the name and
  // the value takes the space before "=" (inside a tag the value's span would begin there).
  EXPECT_EQ(match_dump(TemplateRule::html_attribute, "a = \"v\""),
            "html_attribute@0..7[html_attribute_name@0..1, html_attribute_value@2..7[double_quoted_value@4..7]]");
  EXPECT_EQ(match_dump(TemplateRule::html_attribute_value, " ='v'"),
            "html_attribute_value@0..5[single_quoted_value@2..5]");
}

}  // namespace
}  // namespace yelmo::template_parser
