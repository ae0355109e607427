// Raw-text containers: y-raw bodies taken verbatim, script/style/textarea/title bodies with only
// template expressions and comments recognised, each ending at its own end tag.
#include <gtest/gtest.h>

#include "grammar_test_support.h"

namespace yelmo::template_parser {
namespace {

using testing::elements_dump;
using testing::expect_dumps;

// A y-raw body runs from its start tag to the first matching end tag, and the content pair has no
// inner pairs. In the first input the nested start tag at 24..31 opens no second level, so the
// single end tag at 31..39 closes the outer container and the content is 7..31. An empty body
// still gives a content pair, of zero length (7..7), so code reading the pairs can count on three
// children. The container stands as html_raw itself, without the html_text_container wrapper that
// the script, style, textarea and title bodies get.
TEST(TemplateGrammarRawText, RawBodies) {
  expect_dumps(
      elements_dump,
      {
          // Expressions, comments, tags and a nested y-raw start tag are plain content.
          {"<y-raw>{{ a }}{# c #}<b><y-raw></y-raw>",
           "html_raw@0..39[html_raw_start_tag@0..7[html_raw_tag_name@1..6], html_raw_content@7..31, "
           "html_raw_end_tag@31..39[html_raw_tag_name@33..38]]"},
          {"<y-raw></y-raw>",
           "html_raw@0..15[html_raw_start_tag@0..7[html_raw_tag_name@1..6], html_raw_content@7..7, "
           "html_raw_end_tag@7..15[html_raw_tag_name@9..14]]"},
          // Attributes and spacing in both tags.
          {"<y-raw class=\"a\" >x</y-raw id=1>",
           "html_raw@0..32[html_raw_start_tag@0..18[html_raw_tag_name@1..6, spacing_with_whitespace@6..7, "
           "html_attribute@7..16[html_attribute_name@7..12, html_attribute_value@12..16[double_quoted_value@13..16]], "
           "spacing@16..17], html_raw_content@18..19, html_raw_end_tag@19..32[html_raw_tag_name@21..26, "
           "spacing_with_whitespace@26..27, html_attribute@27..31[html_attribute_name@27..29, "
           "html_attribute_value@29..31[unquoted_value@30..31]]]]"},
          // The y-raw name is case-sensitive: no container, ordinary tags.
          {"<y-raw>x</Y-RAW>",
           "html_tag@0..7[html_start_tag@0..7[html_tag_name@1..6]] | text@7..8 | "
           "html_tag@8..16[html_end_tag@8..16[html_tag_name@10..15]]"},
          {"<y-raw/>", "html_tag@0..8[html_self_closing_tag@0..8[html_tag_name@1..6]]"},
      });
}

// The body is cut into a run of text, expression and comment pairs that together cover the content
// span: in the first input 8..9, 9..16, 16..17, 17..24 and 24..25 fill 8..25. An empty body keeps
// its content pair at 8..8 but with no text pair inside. Whitespace after the opening braces lies
// outside python_expr, while the space before the closing ones is inside it as a
// python_other_char, hence python_expr@12..14 for a one-letter name. In the style input, the
// foreign end tag does not split the text: 7..18 is one pair.
TEST(TemplateGrammarRawText, TextContainerBodies) {
  expect_dumps(
      elements_dump,
      {
          {"<script>a{{ x }}b{# c #}d</script>",
           "html_text_container@0..34[html_script@0..34[html_script_start_tag@0..8[html_script_tag_name@1..7], "
           "html_script_content@8..25[html_script_text@8..9, template_expression@9..16[python_expr@12..14["
           "python_other_char@12..13, python_other_char@13..14]], html_script_text@16..17, template_comment@17..24, "
           "html_script_text@24..25], html_script_end_tag@25..34[html_script_tag_name@27..33]]]"},
          {"<script></script>",
           "html_text_container@0..17[html_script@0..17[html_script_start_tag@0..8[html_script_tag_name@1..7], "
           "html_script_content@8..8, html_script_end_tag@8..17[html_script_tag_name@10..16]]]"},
          // Names compare without regard to ASCII case.
          {"<SCRIPT>x</script>",
           "html_text_container@0..18[html_script@0..18[html_script_start_tag@0..8[html_script_tag_name@1..7], "
           "html_script_content@8..9[html_script_text@8..9], html_script_end_tag@9..18[html_script_tag_name@11..17]]]"},
          {"<textarea>{{ v }}</TEXTAREA>",
           "html_text_container@0..28[html_textarea@0..28[html_textarea_start_tag@0..10[html_textarea_tag_name@1..9], "
           "html_textarea_content@10..17[template_expression@10..17[python_expr@13..15[python_other_char@13..14, "
           "python_other_char@14..15]]], html_textarea_end_tag@17..28[html_textarea_tag_name@19..27]]]"},
          {"<title>T</title>",
           "html_text_container@0..16[html_title@0..16[html_title_start_tag@0..7[html_title_tag_name@1..6], "
           "html_title_content@7..8[html_title_text@7..8], html_title_end_tag@8..16[html_title_tag_name@10..15]]]"},
          // Another container's end tag is body text.
          {"<style>a</script>b</style>",
           "html_text_container@0..26[html_style@0..26[html_style_start_tag@0..7[html_style_tag_name@1..6], "
           "html_style_content@7..18[html_style_text@7..18], html_style_end_tag@18..26[html_style_tag_name@20..25]]]"},
          {"<script src='a.js' defer>x</script>",
           "html_text_container@0..35[html_script@0..35[html_script_start_tag@0..25[html_script_tag_name@1..7, "
           "spacing_with_whitespace@7..8, html_attribute@8..18[html_attribute_name@8..11, "
           "html_attribute_value@11..18[single_quoted_value@12..18]], spacing_with_whitespace@18..19, "
           "html_attribute@19..24[html_attribute_name@19..24]], html_script_content@25..26[html_script_text@25..26], "
           "html_script_end_tag@26..35[html_script_tag_name@28..34]]]"},
      });
}

// Each body here is the single letter at 8..9, so what varies is how the end tag reaches its
// closing bracket. Its name ends at 17 in all three inputs, and what follows decides the pair: a
// space before the bracket is spacing, a space before an attribute is spacing_with_whitespace, and
// a comment directly after the name is nested in a spacing pair of the same span (17..24). The end
// tag's span takes all of this in, so the container ends at the input's last byte.
TEST(TemplateGrammarRawText, EndTagForms) {
  expect_dumps(
      elements_dump,
      {
          {"<script>a</script >",
           "html_text_container@0..19[html_script@0..19[html_script_start_tag@0..8[html_script_tag_name@1..7], "
           "html_script_content@8..9[html_script_text@8..9], html_script_end_tag@9..19[html_script_tag_name@11..17, "
           "spacing@17..18]]]"},
          {"<script>a</script data-x=1>",
           "html_text_container@0..27[html_script@0..27[html_script_start_tag@0..8[html_script_tag_name@1..7], "
           "html_script_content@8..9[html_script_text@8..9], html_script_end_tag@9..27[html_script_tag_name@11..17, "
           "spacing_with_whitespace@17..18, html_attribute@18..26[html_attribute_name@18..24, "
           "html_attribute_value@24..26[unquoted_value@25..26]]]]]"},
          {"<script>a</script{# c #}>",
           "html_text_container@0..25[html_script@0..25[html_script_start_tag@0..8[html_script_tag_name@1..7], "
           "html_script_content@8..9[html_script_text@8..9], html_script_end_tag@9..25[html_script_tag_name@11..17, "
           "spacing@17..24[template_comment@17..24]]]]"},
      });
}

// When a container does not match, its start tag is tried as an ordinary element, so the outcome
// depends on whether the rest can also be read that way. After the title tag the rest is plain
// text and the document matches. In the unclosed expression, the end tag at 14..23 is consumed as
// expression characters, which puts the error at the end of input, 23, and not at the braces at
// 10. In the last input the end tag lacks its bracket, so it counts as body text up to 17, where a
// real end tag or more body is still expected.
TEST(TemplateGrammarRawText, NotContainers) {
  expect_dumps(
      elements_dump,
      {
          // A longer name, or a self-closing tag, is an ordinary tag.
          {"<scripts>x</scripts>",
           "html_tag@0..9[html_start_tag@0..9[html_tag_name@1..8]] | text@9..10 | "
           "html_tag@10..20[html_end_tag@10..20[html_tag_name@12..19]]"},
          {"<script/>", "html_tag@0..9[html_self_closing_tag@0..9[html_tag_name@1..7]]"},
          // No end tag: the start tag is an ordinary tag and the rest ordinary elements.
          {"<title>a", "html_tag@0..7[html_start_tag@0..7[html_tag_name@1..6]] | text@7..8"},
          // An unclosed expression in a body fails the container, then the document.
          {"<script>a {{ b</script>",
           "error@23: expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, "
           "python_str_single, or python_other_char"},
          {"<script>a</script",
           "error@17: expected html_script_end_tag, html_script_text, template_expression, or template_comment"},
      });
}

}  // namespace
}  // namespace yelmo::template_parser
