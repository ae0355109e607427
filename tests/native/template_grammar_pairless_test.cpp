// The match the template parser asks for (GrammarPairs::kForParser) must be the full match with
// the pairs of the Python units, of the element and tag wrappers and of spacing taken out, and
// nothing else changed: the same pairs otherwise, the same outcome, the same error.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "template_parser/grammar/template_grammar.h"

namespace yelmo::template_parser {
namespace {

bool left_out(TemplateRule rule) {
  switch (rule) {
    case TemplateRule::template_element:
    case TemplateRule::html_tag:
    case TemplateRule::spacing:
    case TemplateRule::spacing_with_whitespace:
    case TemplateRule::python_comment:
    case TemplateRule::python_str_triple_double:
    case TemplateRule::python_str_triple_single:
    case TemplateRule::python_str_double:
    case TemplateRule::python_str_single:
    case TemplateRule::python_other_char: return true;
    default: return false;
  }
}

// The dump of `pairs` with the pairs of the rules left out dropped (their inner pairs, if any, in
// their place), appended to `out` after ", " where `out` holds pairs already.
void dump_left_out(peg::Pairs pairs, std::string& out) {
  for (peg::Pair pair : pairs) {
    if (left_out(pair.rule<TemplateRule>())) {
      dump_left_out(pair.inner(), out);
      continue;
    }
    if (!out.empty()) out += ", ";
    out += std::string(pair.rule_name()) + "@" + std::to_string(pair.start()) + ".." + std::to_string(pair.end());
    std::string inner;
    dump_left_out(pair.inner(), inner);
    if (!inner.empty()) out += "[" + inner + "]";
  }
}

std::string outcome(TemplateRule rule, std::string_view input, GrammarPairs pairs) {
  auto result = template_grammar_parse(rule, input, pairs);
  if (!result) return "error@" + std::to_string(result.error().start()) + "\n" + result.error().text();
  if (pairs == GrammarPairs::kForParser) return result->dump();
  std::string out;
  dump_left_out(result->pairs(), out);
  return out;
}

void expect_pairs_left_out(TemplateRule rule, std::string_view input) {
  EXPECT_EQ(outcome(rule, input, GrammarPairs::kForParser), outcome(rule, input, GrammarPairs::kAll))
      << "input: " << input;
}

TEST(TemplateGrammarPairless, UnreadPairsAreLeftOut) {
  EXPECT_EQ(template_grammar_parse(TemplateRule::template_, "<p>{# c #}x</p><br/>", GrammarPairs::kForParser)->dump(),
            "template@0..20[html_start_tag@0..3[html_tag_name@1..2], template_comment@3..10, text@10..11, "
            "html_end_tag@11..15[html_tag_name@13..14], html_self_closing_tag@15..20[html_tag_name@16..18], EOI@20..20]");
  // A tag's template comments stand among its other pairs, where its spacing held them.
  EXPECT_EQ(template_grammar_parse(TemplateRule::template_, "<a {# c #} b >", GrammarPairs::kForParser)->dump(),
            "template@0..14[html_start_tag@0..14[html_tag_name@1..2, template_comment@3..10, "
            "html_attribute@11..12[html_attribute_name@11..12]], EOI@14..14]");
  // Brace groups are silent: the python_expr inside one joins the outer python_expr's pairs.
  EXPECT_EQ(template_grammar_parse(TemplateRule::template_expression, "{{ f'{x}' + {a: {b}} # c\n }}",
                                   GrammarPairs::kForParser)
                ->dump(),
            "template_expression@0..28[python_expr@3..26[python_expr@13..19[python_expr@17..18]]]");
  static constexpr std::string_view kInputs[] = {
      "<p a=\"{{ x }}\">{{ 'it\\'s' }}{# c #}</p>",
      "<p {# a #} {# b #}\n  x=1{# c #} \t{# d #} >y</p {# e #}>",
      "<script>{{ \"\"\"a}}\"\"\" }}</script><title>{{ '''t''' }}</title>",
      "{{ abcdefghijklmnop }}",
      "{{ abcdefghij\u00e9klmnopqrstuv }}",
      "{{ abcdefghi\xe2}} }}",
      "{{ abcdefghijkl\xf0}}} }}",
      "{{ a\xe2}} }}",
      "{{ x\xc3",
      "{{ 'abc }}",
      "{{ {{ }}",
  };
  for (std::string_view input : kInputs) expect_pairs_left_out(TemplateRule::template_, input);
}

TEST(TemplateGrammarPairless, RandomTextsMatchAsTheFullMatchDoes) {
  static constexpr std::string_view kFragments[] = {
      "<",   ">",   "/",       "</",      "div", "script", "title", "<script>", "</script>", "{{",   "}}",
      "{#",  "#}",  "{",       "}",       " ",   "\n",     "=",     "\"",       "'",         "'''",  "\"\"\"",
      "\\",  "#",   "\u00e9",  "abcdefgh", "x",  "1",      "-->",   "<!--",     "class=",    "#y-",  "\xe2"};
  constexpr TemplateRule kStarts[] = {TemplateRule::template_, TemplateRule::template_expression,
                                      TemplateRule::html_tag};
  std::mt19937 random(2024);
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  std::uniform_int_distribution<int> length(0, 30);
  for (int round = 0; round < 5000 && !HasFailure(); ++round) {
    std::string input;
    for (int n = length(random); n > 0; --n) input += kFragments[pick(random)];
    for (TemplateRule start : kStarts) expect_pairs_left_out(start, input);
  }
}

}  // namespace
}  // namespace yelmo::template_parser
