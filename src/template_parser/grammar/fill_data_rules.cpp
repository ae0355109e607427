// Fill-data patterns (the value of a fill tag's data attribute: one name, or a one-level
// destructuring between braces) and the spacing rules that separate the items of a tag.
#include <unicode/uchar.h>

#include "template_parser/grammar/rules.h"

namespace yelmo::template_parser::rules {

using namespace peg;  // NOLINT: the expression vocabulary reads like the rule tables

namespace {
bool is_xid_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START) != 0;
}
bool is_xid_continue(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE) != 0;
}
using FillWs = Ref<fill_data_ws>;
using FillWsRequired = Ref<fill_data_ws_required>;
}  // namespace

bool fill_data_pattern(Matcher& m) {
  return define<TemplateRule::fill_data_pattern, RuleKind::kCompoundAtomic,
                Seq<Soi, FillWs, Choice<Ref<fill_data_destructure>, Ref<fill_data_identifier>>, FillWs, Ref<EOI>>>(m);
}

// At least one item, comma-separated, one trailing comma allowed; no nesting.
bool fill_data_destructure(Matcher& m) {
  return define<TemplateRule::fill_data_destructure, RuleKind::kNormal,
                Seq<Lit<"{">, FillWs, Ref<fill_data_item>, Star<Seq<FillWs, Lit<",">, FillWs, Ref<fill_data_item>>>,
                    FillWs, Opt<Lit<",">>, FillWs, Lit<"}">>>(m);
}

bool fill_data_item(Matcher& m) {
  return define<TemplateRule::fill_data_item, RuleKind::kNormal, Choice<Ref<fill_data_rest>, Ref<fill_data_field>>>(m);
}

bool fill_data_rest(Matcher& m) {
  return define<TemplateRule::fill_data_rest, RuleKind::kNormal, Seq<Lit<"**">, FillWs, Ref<fill_data_identifier>>>(m);
}

// "as" needs whitespace on both sides; a failed "as" part gives back all it took.
bool fill_data_field(Matcher& m) {
  return define<
      TemplateRule::fill_data_field, RuleKind::kNormal,
      Seq<Ref<fill_data_identifier>, Opt<Seq<FillWsRequired, Lit<"as">, FillWsRequired, Ref<fill_data_identifier>>>>>(
      m);
}

bool fill_data_identifier(Matcher& m) {
  return define<TemplateRule::fill_data_identifier, RuleKind::kAtomic,
                Seq<Choice<Lit<"_">, CharWhere<is_xid_start>>, Star<Choice<Lit<"_">, CharWhere<is_xid_continue>>>>>(m);
}

bool fill_data_ws(Matcher& m) { return define<TemplateRule::fill_data_ws, RuleKind::kSilent, Star<Whitespace>>(m); }

bool fill_data_ws_required(Matcher& m) {
  return define<TemplateRule::fill_data_ws_required, RuleKind::kSilent, Plus<Whitespace>>(m);
}

// One unit per pair: one whitespace character or one template comment.
bool spacing(Matcher& m) {
  return define<TemplateRule::spacing, RuleKind::kCompoundAtomic, Choice<Whitespace, Ref<template_comment>>>(m);
}

// A run that holds at least one whitespace character; each iteration takes one with the
// comments around it.
bool spacing_with_whitespace(Matcher& m) {
  return define<TemplateRule::spacing_with_whitespace, RuleKind::kCompoundAtomic,
                Plus<Seq<Star<When<"{", Ref<template_comment>>>, Whitespace, Star<When<"{", Ref<template_comment>>>>>>(
      m);
}

}  // namespace yelmo::template_parser::rules
