// Template expressions, template comments and text. An expression's Python source is only
// scanned here, far enough to find the "}}" that ends it: comments, the four string forms and
// brace groups are stepped over whole, so a "}}" inside them does not end the expression.
#include "template_parser/grammar/rules.h"

namespace yelmo::template_parser::rules {

using namespace peg;  // NOLINT: the expression vocabulary reads like the rule tables

namespace {
// python_other_char takes one character that begins with neither of these.
constexpr FixedString kOtherCharExcept = "}{";
}  // namespace

bool template_expression(Matcher& m) {
  return define_starting_with<TemplateRule::template_expression, RuleKind::kCompoundAtomic,
                              Seq<Lit<"{{">, Star<Whitespace>, Ref<python_expr>, Star<Whitespace>, Lit<"}}">>, "{">(m);
}

// Comments do not nest: the first "#}" ends the comment.
bool template_comment(Matcher& m) {
  return define_starting_with<TemplateRule::template_comment, RuleKind::kAtomic,
                              Seq<Lit<"{#">, Ref<template_comment_content>, Lit<"#}">>, "{">(m);
}

bool template_comment_content(Matcher& m) {
  return define<TemplateRule::template_comment_content, RuleKind::kAtomic, SkipUntil<"#}">>(m);
}

// At least one character, up to "<" followed by an ASCII letter, "/", "!" or "?", or "{{", "{#"
// or the end of the input.
bool text(Matcher& m) {
  using MarkupOpening = Seq<Lit<"<">, Choice<OneOf<kAsciiLetters>, OneOf<"/!?">>>;
  using Stop = Choice<MarkupOpening, Lit<"{{">, Lit<"{#">>;
  return define<TemplateRule::text, RuleKind::kAtomic, AnyUntil<Stop, "<{", true>>(m);
}

// Stops at a "}" that closes no brace group, at a "{" whose group never closes, and at the end.
bool python_expr(Matcher& m) {
  // Most units are one other character: the rest are tried only at their opening byte.
  using Opened = Choice<When<"#", Ref<python_comment>>, When<"\"", Ref<python_str_triple_double>>,
                        When<"'", Ref<python_str_triple_single>>, When<"\"", Ref<python_str_double>>,
                        When<"'", Ref<python_str_single>>, When<"{", Ref<python_nested_curly>>>;
  using Units = StarWithCharRuns<Opened, "#\"'{", python_other_char,
                                 static_cast<RuleId>(TemplateRule::python_other_char), kOtherCharExcept>;
  return define<TemplateRule::python_expr, RuleKind::kCompoundAtomic, Units>(m);
}

// Ends before a line break or "}}", so "}}" on the comment's line still ends the expression.
bool python_comment(Matcher& m) {
  return define_starting_with<TemplateRule::python_comment, RuleKind::kAtomic,
                              Seq<Lit<"#">, SkipUntil<"\r", "\n", "}}">>, "#">(m);
}

bool python_str_triple_double(Matcher& m) {
  return define_starting_with<TemplateRule::python_str_triple_double, RuleKind::kAtomic,
                              Seq<Lit<"\"\"\"">, SkipUntil<"\"\"\"">, Lit<"\"\"\"">>, "\"">(m);
}

bool python_str_triple_single(Matcher& m) {
  return define_starting_with<TemplateRule::python_str_triple_single, RuleKind::kAtomic,
                              Seq<Lit<"'''">, SkipUntil<"'''">, Lit<"'''">>, "'">(m);
}

// A backslash takes the next character (python_esc), so an escaped quotation mark does not end
// the string.
bool python_str_double(Matcher& m) {
  using Body = Seq<Lit<"\"">, EscapedUntil<"\"", python_esc>, Lit<"\"">>;
  return define_starting_with<TemplateRule::python_str_double, RuleKind::kAtomic, Body, "\"">(m);
}

bool python_str_single(Matcher& m) {
  using Body = Seq<Lit<"'">, EscapedUntil<"'", python_esc>, Lit<"'">>;
  return define_starting_with<TemplateRule::python_str_single, RuleKind::kAtomic, Body, "'">(m);
}

bool python_esc(Matcher& m) { return define<TemplateRule::python_esc, RuleKind::kSilent, Seq<Lit<"\\">, Any>>(m); }

// Brace groups nest (up to the matcher's call-depth bound); the braces themselves have no pair.
bool python_nested_curly(Matcher& m) {
  return define<TemplateRule::python_nested_curly, RuleKind::kSilent, Seq<Lit<"{">, Ref<python_expr>, Lit<"}">>>(m);
}

bool python_other_char(Matcher& m) {
  return define<TemplateRule::python_other_char, RuleKind::kNormal, AnyExcept<kOtherCharExcept>>(m);
}

}  // namespace yelmo::template_parser::rules
