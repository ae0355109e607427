// Raw-text containers: the y-raw element, whose body is taken verbatim, and the text containers
// script, style, textarea and title, whose bodies are text in which only template expressions and
// template comments are recognised. Each is one element (start tag, body, end tag), so markup in
// the body never starts an element; a body ends at the first end tag of its own kind.
#include "template_parser/grammar/rules.h"

namespace yelmo::template_parser::rules {

using namespace peg;  // NOLINT: the expression vocabulary reads like the rule tables

namespace {

// The start and end tag of a container whose name rule is `Name`. No self-closing form: a "/"
// before ">" fails here and the tag is left to the general tag rule.
template <bool (*Name)(Matcher&)>
using ContainerStartTag = Seq<Lit<"<">, Ref<Name>, TagAttributesAndSpacing, Lit<">">>;
template <bool (*Name)(Matcher&)>
using ContainerEndTag = Seq<Lit<"</">, Ref<Name>, TagAttributesAndSpacing, Lit<">">>;

// One text-container family: the six rules that differ between script, style, textarea and title
// only in their ids and tag name literal.
template <TemplateRule Container, TemplateRule StartTag, TemplateRule EndTag, TemplateRule Content, TemplateRule Text,
          TemplateRule TagName, FixedString NameLiteral>
struct TextContainer {
  static bool container(Matcher& m) {
    return define<Container, RuleKind::kNormal, Seq<Ref<start_tag>, Ref<content>, Ref<end_tag>>>(m);
  }
  static bool start_tag(Matcher& m) {
    return define_starting_with<StartTag, RuleKind::kNormal, ContainerStartTag<tag_name>, "<">(m);
  }
  static bool end_tag(Matcher& m) {
    return define_starting_with<EndTag, RuleKind::kNormal, ContainerEndTag<tag_name>, "<">(m);
  }
  // A template expression is tried first, then a template comment, then text.
  static bool content(Matcher& m) {
    return define<Content, RuleKind::kNormal,
                  Star<Choice<When<"{", Choice<Ref<template_expression>, Ref<template_comment>>>, Ref<text>>>>(m);
  }
  // Up to the family's own end tag, "{{" or "{#"; the end tag is looked for first.
  static bool text(Matcher& m) {
    return define<Text, RuleKind::kAtomic, AnyUntil<Choice<Ref<end_tag>, Lit<"{{">, Lit<"{#">>, "<{", true>>(m);
  }
  static bool tag_name(Matcher& m) { return define<TagName, RuleKind::kAtomic, CaseLit<NameLiteral>>(m); }
  // How the container's start tag begins: where this does not match, the container cannot.
  using Opening = Seq<Lit<"<">, CaseLit<NameLiteral>>;
};

using Script = TextContainer<TemplateRule::html_script, TemplateRule::html_script_start_tag,
                             TemplateRule::html_script_end_tag, TemplateRule::html_script_content,
                             TemplateRule::html_script_text, TemplateRule::html_script_tag_name, "script">;
using Style = TextContainer<TemplateRule::html_style, TemplateRule::html_style_start_tag,
                            TemplateRule::html_style_end_tag, TemplateRule::html_style_content,
                            TemplateRule::html_style_text, TemplateRule::html_style_tag_name, "style">;
using Textarea = TextContainer<TemplateRule::html_textarea, TemplateRule::html_textarea_start_tag,
                               TemplateRule::html_textarea_end_tag, TemplateRule::html_textarea_content,
                               TemplateRule::html_textarea_text, TemplateRule::html_textarea_tag_name, "textarea">;
using Title = TextContainer<TemplateRule::html_title, TemplateRule::html_title_start_tag,
                            TemplateRule::html_title_end_tag, TemplateRule::html_title_content,
                            TemplateRule::html_title_text, TemplateRule::html_title_tag_name, "title">;

}  // namespace

bool html_raw(Matcher& m) {
  return define_matching_only_at_pair<TemplateRule::html_raw, RuleKind::kNormal,
                                      Seq<Ref<html_raw_start_tag>, Ref<html_raw_content>, Ref<html_raw_end_tag>>,
                                      "<", "y">(m);
}
bool html_raw_start_tag(Matcher& m) {
  return define_starting_with<TemplateRule::html_raw_start_tag, RuleKind::kNormal, ContainerStartTag<html_raw_tag_name>,
                              "<">(m);
}
bool html_raw_end_tag(Matcher& m) {
  return define_starting_with<TemplateRule::html_raw_end_tag, RuleKind::kNormal, ContainerEndTag<html_raw_tag_name>,
                              "<">(m);
}
// Everything up to the first y-raw end tag: expressions, comments and markup are plain content.
bool html_raw_content(Matcher& m) {
  return define<TemplateRule::html_raw_content, RuleKind::kAtomic, AnyUntil<Ref<html_raw_end_tag>, "<", false>>(m);
}
// Exact and case-sensitive.
bool html_raw_tag_name(Matcher& m) {
  return define<TemplateRule::html_raw_tag_name, RuleKind::kAtomic, Lit<"y-raw">>(m);
}

bool html_text_container(Matcher& m) {
  return define_matching_only_at_pair<
      TemplateRule::html_text_container, RuleKind::kNormal,
      Choice<WhenAhead<Script::Opening, Ref<html_script>>, WhenAhead<Style::Opening, Ref<html_style>>,
             WhenAhead<Textarea::Opening, Ref<html_textarea>>, WhenAhead<Title::Opening, Ref<html_title>>>,
      "<", "sStT">(m);
}

bool html_script(Matcher& m) { return Script::container(m); }
bool html_script_start_tag(Matcher& m) { return Script::start_tag(m); }
bool html_script_end_tag(Matcher& m) { return Script::end_tag(m); }
bool html_script_content(Matcher& m) { return Script::content(m); }
bool html_script_text(Matcher& m) { return Script::text(m); }
bool html_script_tag_name(Matcher& m) { return Script::tag_name(m); }

bool html_style(Matcher& m) { return Style::container(m); }
bool html_style_start_tag(Matcher& m) { return Style::start_tag(m); }
bool html_style_end_tag(Matcher& m) { return Style::end_tag(m); }
bool html_style_content(Matcher& m) { return Style::content(m); }
bool html_style_text(Matcher& m) { return Style::text(m); }
bool html_style_tag_name(Matcher& m) { return Style::tag_name(m); }

bool html_textarea(Matcher& m) { return Textarea::container(m); }
bool html_textarea_start_tag(Matcher& m) { return Textarea::start_tag(m); }
bool html_textarea_end_tag(Matcher& m) { return Textarea::end_tag(m); }
bool html_textarea_content(Matcher& m) { return Textarea::content(m); }
bool html_textarea_text(Matcher& m) { return Textarea::text(m); }
bool html_textarea_tag_name(Matcher& m) { return Textarea::tag_name(m); }

bool html_title(Matcher& m) { return Title::container(m); }
bool html_title_start_tag(Matcher& m) { return Title::start_tag(m); }
bool html_title_end_tag(Matcher& m) { return Title::end_tag(m); }
bool html_title_content(Matcher& m) { return Title::content(m); }
bool html_title_text(Matcher& m) { return Title::text(m); }
bool html_title_tag_name(Matcher& m) { return Title::tag_name(m); }

}  // namespace yelmo::template_parser::rules
