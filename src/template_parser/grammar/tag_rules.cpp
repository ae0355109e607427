// Tags and attributes: start, end and self-closing tags, their names, and attributes with an
// optional value in one of three quoting forms. Names beginning "#y-" are meta attributes.
#include "template_parser/grammar/rules.h"

namespace yelmo::template_parser::rules {

using namespace peg;  // NOLINT: the expression vocabulary reads like the rule tables

namespace {
// Characters that end an attribute name (of either kind).
using AttributeNameStop = Choice<Whitespace, Lit<"=">, Lit<"/">, Lit<">">, Lit<"<">, Lit<"{#">>;
constexpr FixedString kAttributeNameStopBytes = " \t\n\r=/><{";
}  // namespace

// The start tag first: it needs ">" after the spacing, so "/" ">" falls through to the third.

bool html_tag(Matcher& m) {
  return define<TemplateRule::html_tag, RuleKind::kNormal,
                Choice<Ref<html_start_tag>, Ref<html_end_tag>, Ref<html_self_closing_tag>>>(m);
}

bool html_start_tag(Matcher& m) {
  return define_matching_only_at_pair<TemplateRule::html_start_tag, RuleKind::kCompoundAtomic,
                                      Seq<Lit<"<">, Ref<html_tag_name>, TagAttributesAndSpacing, Lit<">">>, "<",
                                      kAsciiLetters>(m);
}

// End tags take attributes with the same syntax (the parser refuses them).
bool html_end_tag(Matcher& m) {
  return define_starting_with_pair<TemplateRule::html_end_tag, RuleKind::kCompoundAtomic,
                                   Seq<Lit<"</">, Ref<html_tag_name>, TagAttributesAndSpacing, Lit<">">>, "<", "/">(m);
}

// "/" and ">" are two literals in sequence: nothing may stand between them.
bool html_self_closing_tag(Matcher& m) {
  return define_matching_only_at_pair<TemplateRule::html_self_closing_tag, RuleKind::kCompoundAtomic,
                                      Seq<Lit<"<">, Ref<html_tag_name>, TagAttributesAndSpacing, Lit<"/">, Lit<">">>,
                                      "<", kAsciiLetters>(m);
}

// An ASCII letter, then anything up to whitespace, "/", ">" or "{#".
bool html_tag_name(Matcher& m) {
  return define<
      TemplateRule::html_tag_name, RuleKind::kAtomic,
      Seq<OneOf<kAsciiLetters>, AnyUntil<Choice<Whitespace, Lit<"/">, Lit<">">, Lit<"{#">>, " \t\n\r/>{", false>>>(m);
}

// The meta name is tried first, because the ordinary name would also match it.
bool html_attribute(Matcher& m) {
  return define<TemplateRule::html_attribute, RuleKind::kNormal,
                Seq<Choice<When<"#", Ref<html_meta_attribute_name>>, Ref<html_attribute_name>>,
                    Opt<When<" \t\n\r=", Ref<html_attribute_value>>>>>(m);
}

bool html_meta_attribute_name(Matcher& m) {
  return define<TemplateRule::html_meta_attribute_name, RuleKind::kAtomic,
                Seq<Lit<"#y-">, AnyUntil<AttributeNameStop, kAttributeNameStopBytes, false>>>(m);
}

bool html_attribute_name(Matcher& m) {
  return define<TemplateRule::html_attribute_name, RuleKind::kAtomic,
                AnyUntil<AttributeNameStop, kAttributeNameStopBytes, true>>(m);
}

// Whitespace around "=" is written out, so it is allowed inside the compound-atomic tags too.
bool html_attribute_value(Matcher& m) {
  return define<
      TemplateRule::html_attribute_value, RuleKind::kNormal,
      Seq<Star<Whitespace>, Lit<"=">, Star<Whitespace>,
          Choice<When<"\"", Ref<double_quoted_value>>, When<"'", Ref<single_quoted_value>>, Ref<unquoted_value>>>>(m);
}

// No escapes: the value ends at the next quotation mark, also inside "{{" "}}".
bool double_quoted_value(Matcher& m) {
  return define<TemplateRule::double_quoted_value, RuleKind::kAtomic, Seq<Lit<"\"">, SkipUntil<"\"">, Lit<"\"">>>(m);
}

bool single_quoted_value(Matcher& m) {
  return define<TemplateRule::single_quoted_value, RuleKind::kAtomic, Seq<Lit<"'">, SkipUntil<"'">, Lit<"'">>>(m);
}

// "/" and "{{" may stand inside, so a "/" right before ">" belongs to the value.
bool unquoted_value(Matcher& m) {
  return define<TemplateRule::unquoted_value, RuleKind::kAtomic,
                AnyUntil<Choice<Whitespace, Lit<"\"">, Lit<"'">, Lit<"=">, Lit<"<">, Lit<">">, Lit<"{#">>,
                         " \t\n\r\"'=<>{", true>>(m);
}

}  // namespace yelmo::template_parser::rules
