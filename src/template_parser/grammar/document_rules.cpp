// Document structure: a template is a flat run of elements up to the end of the input, each one
// of nine kinds tried in a fixed order; markup comments, directives and processing instructions
// pass through as opaque text (their contents are searches for the closing literal).
#include "template_parser/grammar/rules.h"

namespace yelmo::template_parser::rules {

using namespace peg;  // NOLINT: the expression vocabulary reads like the rule tables

// Compound-atomic: no implicit whitespace anywhere inside, yet every rule inside has its pair.
bool template_(Matcher& m) {
  return define<TemplateRule::template_, RuleKind::kCompoundAtomic, Seq<Star<Ref<template_element>>, Ref<EOI>>>(m);
}

// The order settles overlapping openings: "<!--" before "<!", the raw and text containers before a
// general tag (so their bodies are not markup), an expression before a comment, both before text.
bool template_element(Matcher& m) {
  return define<TemplateRule::template_element, RuleKind::kNormal,
                Choice<When<"<", Choice<WhenPair<"<", "!", Choice<Ref<html_comment>, Ref<html_directive>>>,
                                        WhenPair<"<", "?", Ref<html_processing_instruction>>,
                                        WhenPair<"<", "y", WhenAhead<Seq<Lit<"<">, Lit<"y-raw">>, Ref<html_raw>>>,
                                        WhenPair<"<", "sStT", Ref<html_text_container>>, Ref<html_tag>>>,
                       When<"{", Choice<Ref<template_expression>, Ref<template_comment>>>, Ref<text>>>(m);
}

bool html_comment(Matcher& m) {
  return define_starting_with_pair<TemplateRule::html_comment, RuleKind::kNormal,
                                   Seq<Lit<"<!--">, Ref<html_comment_content>, Lit<"-->">>, "<", "!">(m);
}

bool html_comment_content(Matcher& m) {
  return define<TemplateRule::html_comment_content, RuleKind::kAtomic, SkipUntil<"-->">>(m);
}

bool html_directive(Matcher& m) {
  return define_starting_with_pair<TemplateRule::html_directive, RuleKind::kAtomic,
                                   Seq<Lit<"<!">, Ref<directive_content>, Lit<">">>, "<", "!">(m);
}

bool directive_content(Matcher& m) {
  return define<TemplateRule::directive_content, RuleKind::kAtomic, SkipUntil<">">>(m);
}

// Ends at the first ">", not at "?>": a "?" before the ">" is content.
bool html_processing_instruction(Matcher& m) {
  return define_starting_with_pair<TemplateRule::html_processing_instruction, RuleKind::kAtomic,
                                   Seq<Lit<"<?">, Ref<processing_instruction_content>, Lit<">">>, "<", "?">(m);
}

bool processing_instruction_content(Matcher& m) {
  return define<TemplateRule::processing_instruction_content, RuleKind::kAtomic, SkipUntil<">">>(m);
}

}  // namespace yelmo::template_parser::rules
