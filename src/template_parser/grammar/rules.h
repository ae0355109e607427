// The rule functions of the template grammar, one per TemplateRule, shared by the files that
// define them by group (document, raw-text containers, tags, expressions, fill data). Each
// matches its rule at the matcher's position, with the behaviour of its kind. Internal to the
// grammar; callers use template_grammar_parse.
#pragma once

#include "peg/expressions.h"
#include "peg/matcher.h"
#include "template_parser/grammar/template_rule.h"

namespace yelmo::template_parser::rules {

bool EOI(peg::Matcher& m);
bool template_(peg::Matcher& m);
bool template_element(peg::Matcher& m);
bool html_comment(peg::Matcher& m);
bool html_comment_content(peg::Matcher& m);
bool html_directive(peg::Matcher& m);
bool directive_content(peg::Matcher& m);
bool html_processing_instruction(peg::Matcher& m);
bool processing_instruction_content(peg::Matcher& m);
bool html_raw(peg::Matcher& m);
bool html_raw_start_tag(peg::Matcher& m);
bool html_raw_end_tag(peg::Matcher& m);
bool html_raw_content(peg::Matcher& m);
bool html_raw_tag_name(peg::Matcher& m);
bool html_text_container(peg::Matcher& m);
bool html_script(peg::Matcher& m);
bool html_script_start_tag(peg::Matcher& m);
bool html_script_end_tag(peg::Matcher& m);
bool html_script_content(peg::Matcher& m);
bool html_script_text(peg::Matcher& m);
bool html_script_tag_name(peg::Matcher& m);
bool html_style(peg::Matcher& m);
bool html_style_start_tag(peg::Matcher& m);
bool html_style_end_tag(peg::Matcher& m);
bool html_style_content(peg::Matcher& m);
bool html_style_text(peg::Matcher& m);
bool html_style_tag_name(peg::Matcher& m);
bool html_textarea(peg::Matcher& m);
bool html_textarea_start_tag(peg::Matcher& m);
bool html_textarea_end_tag(peg::Matcher& m);
bool html_textarea_content(peg::Matcher& m);
bool html_textarea_text(peg::Matcher& m);
bool html_textarea_tag_name(peg::Matcher& m);
bool html_title(peg::Matcher& m);
bool html_title_start_tag(peg::Matcher& m);
bool html_title_end_tag(peg::Matcher& m);
bool html_title_content(peg::Matcher& m);
bool html_title_text(peg::Matcher& m);
bool html_title_tag_name(peg::Matcher& m);
bool html_tag(peg::Matcher& m);
bool html_start_tag(peg::Matcher& m);
bool html_end_tag(peg::Matcher& m);
bool html_self_closing_tag(peg::Matcher& m);
bool html_tag_name(peg::Matcher& m);
bool html_attribute(peg::Matcher& m);
bool html_meta_attribute_name(peg::Matcher& m);
bool html_attribute_name(peg::Matcher& m);
bool html_attribute_value(peg::Matcher& m);
bool double_quoted_value(peg::Matcher& m);
bool single_quoted_value(peg::Matcher& m);
bool unquoted_value(peg::Matcher& m);
bool template_expression(peg::Matcher& m);
bool template_comment(peg::Matcher& m);
bool template_comment_content(peg::Matcher& m);
bool text(peg::Matcher& m);
bool python_expr(peg::Matcher& m);
bool python_comment(peg::Matcher& m);
bool python_str_triple_double(peg::Matcher& m);
bool python_str_triple_single(peg::Matcher& m);
bool python_str_double(peg::Matcher& m);
bool python_str_single(peg::Matcher& m);
bool python_esc(peg::Matcher& m);
bool python_nested_curly(peg::Matcher& m);
bool python_other_char(peg::Matcher& m);
bool fill_data_pattern(peg::Matcher& m);
bool fill_data_destructure(peg::Matcher& m);
bool fill_data_item(peg::Matcher& m);
bool fill_data_rest(peg::Matcher& m);
bool fill_data_field(peg::Matcher& m);
bool fill_data_identifier(peg::Matcher& m);
bool fill_data_ws(peg::Matcher& m);
bool fill_data_ws_required(peg::Matcher& m);
bool spacing(peg::Matcher& m);
bool spacing_with_whitespace(peg::Matcher& m);
bool WHITESPACE(peg::Matcher& m);

// The rule `R` of kind `Kind` with body `Body`.
template <TemplateRule R, peg::RuleKind Kind, typename Body>
bool define(peg::Matcher& m) {
  return peg::define_rule<static_cast<peg::RuleId>(R), Kind, Body>(m);
}

// The same for a rule whose body begins with a literal starting with one of `FirstBytes`.
template <TemplateRule R, peg::RuleKind Kind, typename Body, peg::FixedString FirstBytes>
bool define_starting_with(peg::Matcher& m) {
  return peg::define_rule_starting_with<static_cast<peg::RuleId>(R), Kind, Body, FirstBytes>(m);
}

// The same for a body beginning with a literal of two bytes from `FirstBytes` and `SecondBytes`.
template <TemplateRule R, peg::RuleKind Kind, typename Body, peg::FixedString FirstBytes, peg::FixedString SecondBytes>
bool define_starting_with_pair(peg::Matcher& m) {
  return peg::define_rule_at_pair<static_cast<peg::RuleId>(R), Kind, Body, FirstBytes, SecondBytes, true>(m);
}

// A rule that can match only before a byte of `FirstBytes` followed by one of `SecondBytes`
// (its start tag's opening and first name byte), tried elsewhere only in the tracking run.
template <TemplateRule R, peg::RuleKind Kind, typename Body, peg::FixedString FirstBytes, peg::FixedString SecondBytes>
bool define_matching_only_at_pair(peg::Matcher& m) {
  return peg::define_rule_at_pair<static_cast<peg::RuleId>(R), Kind, Body, FirstBytes, SecondBytes, false>(m);
}

using peg::RuleKind;

// The ASCII letters: a tag name begins with one ("a".."z" / "A".."Z").
inline constexpr peg::FixedString kAsciiLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// WHITESPACE's body; the rule itself is what the implicit skip repeats, and `Whitespace` is its
// call written out in place.
using WhitespaceBody = peg::OneOf<" \t\n\r">;
using Whitespace = peg::InlineSilent<WhitespaceBody>;

// The part of every tag after its name, up to its closing literal: each attribute preceded by
// whitespace (with template comments around it), then spacing before the end of the tag.
using TagAttributesAndSpacing =
    peg::Seq<peg::Star<peg::Seq<peg::When<" \t\n\r{", peg::Ref<spacing_with_whitespace>>, peg::Ref<html_attribute>>>,
             peg::Star<peg::When<" \t\n\r{", peg::Ref<spacing>>>>;

}  // namespace yelmo::template_parser::rules
