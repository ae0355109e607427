// The grammar entry, and the two rules that frame every match: EOI and WHITESPACE.
#include "template_parser/grammar/template_grammar.h"

#include <array>
#include <string>

#include "peg/run.h"
#include "support/internal_fault.h"
#include "template_parser/grammar/rules.h"

namespace yelmo::template_parser {

namespace rules {

using namespace peg;  // NOLINT: the expression vocabulary reads like the rule tables

// Succeeds only at the end of the input, leaving an empty EOI pair there.
bool EOI(Matcher& m) { return define<TemplateRule::EOI, RuleKind::kNormal, Eoi>(m); }

// Silent and atomic: one space, tab, line feed or carriage return. The implicit whitespace skip
// repeats it.
bool WHITESPACE(Matcher& m) { return define_silent_atomic_rule<WhitespaceBody>(m); }

}  // namespace rules

namespace {

// The start rules, indexed by rule number.
constexpr std::array<peg::RuleFn, 65> kStartRules = {
    nullptr,  // EOI is reached only from inside the grammar
    rules::template_,
    rules::template_element,
    rules::html_comment,
    rules::html_comment_content,
    rules::html_directive,
    rules::directive_content,
    rules::html_processing_instruction,
    rules::processing_instruction_content,
    rules::html_raw,
    rules::html_raw_start_tag,
    rules::html_raw_end_tag,
    rules::html_raw_content,
    rules::html_raw_tag_name,
    rules::html_text_container,
    rules::html_script,
    rules::html_script_start_tag,
    rules::html_script_end_tag,
    rules::html_script_content,
    rules::html_script_text,
    rules::html_script_tag_name,
    rules::html_style,
    rules::html_style_start_tag,
    rules::html_style_end_tag,
    rules::html_style_content,
    rules::html_style_text,
    rules::html_style_tag_name,
    rules::html_textarea,
    rules::html_textarea_start_tag,
    rules::html_textarea_end_tag,
    rules::html_textarea_content,
    rules::html_textarea_text,
    rules::html_textarea_tag_name,
    rules::html_title,
    rules::html_title_start_tag,
    rules::html_title_end_tag,
    rules::html_title_content,
    rules::html_title_text,
    rules::html_title_tag_name,
    rules::html_tag,
    rules::html_start_tag,
    rules::html_end_tag,
    rules::html_self_closing_tag,
    rules::html_tag_name,
    rules::html_attribute,
    rules::html_meta_attribute_name,
    rules::html_attribute_name,
    rules::html_attribute_value,
    rules::double_quoted_value,
    rules::single_quoted_value,
    rules::unquoted_value,
    rules::template_expression,
    rules::template_comment,
    rules::template_comment_content,
    rules::text,
    rules::python_expr,
    rules::python_comment,
    rules::python_str_triple_double,
    rules::python_str_triple_single,
    rules::python_str_double,
    rules::python_str_single,
    rules::python_esc,
    rules::python_nested_curly,
    rules::python_other_char,
    rules::fill_data_pattern,
};

// The rules whose pairs GrammarPairs::kForParser leaves out, indexed by rule number.
constexpr std::array<bool, kTemplateRuleCount> kUnreadByParser = [] {
  std::array<bool, kTemplateRuleCount> rules{};
  for (TemplateRule rule : {TemplateRule::template_element, TemplateRule::html_tag, TemplateRule::spacing,
                            TemplateRule::spacing_with_whitespace, TemplateRule::python_comment, TemplateRule::python_str_triple_double,
                            TemplateRule::python_str_triple_single, TemplateRule::python_str_double,
                            TemplateRule::python_str_single, TemplateRule::python_other_char}) {
    rules[static_cast<size_t>(rule)] = true;
  }
  return rules;
}();

}  // namespace

support::Result<peg::Match, peg::GrammarError> template_grammar_parse(TemplateRule rule, std::string_view input,
                                                                      GrammarPairs pairs) {
  const size_t index = static_cast<size_t>(rule);
  if (index == 0 || index >= kStartRules.size()) {
    throw support::InternalFault("grammar rule " +
                                 std::string(index < kTemplateRuleCount ? kTemplateRuleNames[index] : "?") +
                                 " cannot be requested by name");
  }
  peg::PairlessRules pairless;
  if (pairs == GrammarPairs::kForParser) pairless = kUnreadByParser;
  return peg::run_grammar(kStartRules[index], input, rules::WHITESPACE, kTemplateRuleNames, /*shortcuts=*/true,
                          pairless);
}

}  // namespace yelmo::template_parser
