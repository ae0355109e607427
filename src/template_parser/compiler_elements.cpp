// Element and attribute compilation. An ordinary element is written out as literal markup, so that
// after merging a static element is one Text value; only what depends on data becomes a call: a
// dynamic attribute list ("ElementAttrsNode"), a "#y-key" ("ElementKeyNode") and the regions of
// outside template providers ("ForeignNode"). The attribute calls are shared with the structural
// tags. Every failure here guards a shape the parser does not produce ("Internal error: ...").
#include <algorithm>
#include <string>
#include <utility>

#include "support/utf8.h"
#include "template_parser/compiler_internal.h"
#include "template_parser/nfkc.h"
#include "template_parser/parser_context.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether an attribute may be written as literal markup: a plain static attribute that is no
// client directive and carries no foreign region.
bool is_static_attribute(const HtmlAttr& attr) {
  if (attr.kind != HtmlAttrKind::Static || !attr.foreign_parts.empty()) return false;
  const std::string_view key = attr.key.content;
  if (key.empty()) return true;
  switch (key[0]) {  // the first byte rules out all but one kind of directive
    case '@':
    case ':':
    case '$':
      return !starts_with(key.substr(1), "y-");
    case 'd':
    case 'D':
      return !(key.size() >= 9 && ascii_iequals(key.substr(0, 9), "data-yev-"));
    default:
      return true;
  }
}

// The attribute as literal markup: " key" or " key=value" (the value as written, quotes and all).
void static_attribute_markup(const HtmlAttr& attr, CodegenProgram& out) {
  out.body_text(" ");
  out.body_text(attr.key.content);
  if (attr.inner_value && !attr.inner_value->content.empty() && attr.value) {
    out.body_text("=");
    out.body_text(attr.value->content);
  }
}

void fill_data_value(const FillDataPattern& pattern, CodegenProgram& out) {
  if (pattern.whole) {
    out.text(nfkc_view(pattern.whole->content, out));
    return;
  }
  out.open_call("FillDataBinding");
  out.open_tuple();
  for (const FillDataField& field : pattern.fields) {
    out.open_tuple();
    out.quoted(field.source.content);
    out.quoted(nfkc_view(field.target.content, out));
    out.close_tuple();
  }
  out.close_tuple();
  out.quoted(pattern.rest ? nfkc_view(pattern.rest->content, out) : std::string_view());
  out.close_call();
}

void attribute_value(const HtmlAttr& attr, CodegenProgram& out) {
  if (attr.fill_data_pattern) return fill_data_value(*attr.fill_data_pattern, out);
  if (attr.kind == HtmlAttrKind::Template) {
    if (!attr.inner_value) return out.text("");
    const std::string_view inner = attr.inner_value->content;
    if (auto fragment = detect_fragment_delimiters(inner)) {
      return out.text(inner.substr(fragment->first, fragment->second - fragment->first));
    }
    return out.text(inner);
  }
  if (!attr.inner_value || attr.inner_value->content.empty()) return out.boolean(true);
  out.text(attr.inner_value->content);
}

// The foreign parts of a template value that lie inside its content, then the content's start.
CompileResult<Unit> template_foreign_parts(const HtmlAttr& attr, std::string_view key, CodegenProgram& out) {
  if (!attr.inner_value)
    return compile_fail("Internal error: foreign attribute '" + std::string(key) + "' has no value");
  const Token& inner = *attr.inner_value;
  uint64_t content_start = inner.start_index;
  uint64_t content_end = inner.end_index;
  if (auto fragment = detect_fragment_delimiters(inner.content)) {
    content_start = inner.start_index + static_cast<uint64_t>(fragment->first);
    content_end = inner.start_index + static_cast<uint64_t>(fragment->second);
  }
  out.open_tuple();
  for (const ForeignSourcePart& part : attr.foreign_parts) {
    if (part.token.start_index < content_start || part.token.end_index > content_end) continue;
    out.open_tuple();
    out.integer(part.token.start_index);
    out.integer(part.token.end_index);
    out.quoted(part.provider);
    out.integer(part.ordinal);
    out.boolean(part.may_control_body);
    out.close_tuple();
  }
  out.close_tuple();
  out.integer(content_start);
  return Unit{};
}

// The text of `token` between root offsets `start` and `end`, which must be character boundaries.
CompileResult<Unit> literal_piece(const Token& token, uint64_t start, uint64_t end, bool body, CodegenProgram& out) {
  const size_t from = static_cast<size_t>(start - token.start_index);
  const size_t to = static_cast<size_t>(end - token.start_index);
  const std::string_view text = token.content;
  if (to > text.size() || !support::is_char_boundary(text, from) || !support::is_char_boundary(text, to)) {
    return compile_fail("Internal error: literal source range " + std::to_string(start) + ".." + std::to_string(end) +
                        " is not valid UTF-8");
  }
  const std::string_view piece = text.substr(from, to - from);
  body ? out.body_text(piece) : out.text(piece);
  return Unit{};
}

CompileResult<Unit> compile_meta_attribute(const HtmlAttr& attr, CodegenProgram& out) {
  const auto& key = attr.key.content;
  if (key == "#y-key") {
    if (!attr.inner_value || is_blank(attr.inner_value->content)) {
      return compile_fail("Internal error: '#y-key' reached the compiler without its expression value");
    }
    out.open_call("ElementKeyNode");
    if (auto r = compile_template_attribute_value("ExprHtmlAttr", attr, attr.key.content, out); !r.ok()) return r;
    out.close_call();
    return Unit{};
  }
  if (key == "#y-ignore") {
    out.body_text(" data-yelmo-morph=\"ignore\"");
    return Unit{};
  }
  return compile_fail("Internal error: unexpected '#y-*' attribute '" + key +
                      "' reached the compiler (the parser accepts only '#y-key' and '#y-ignore')");
}

// The start tag of a node with foreign regions, reproduced as written around its ForeignNode calls.
// `lifted` (if any) is an attribute of the tag that is not the node's.
CompileResult<Unit> compile_foreign_start_tag(const HtmlStartTag& tag, const HtmlAttr* lifted, CodegenProgram& out) {
  std::vector<ForeignSourcePart> parts = tag.foreign_parts;
  for (const HtmlAttr& attr : tag.attrs) {
    if (&attr != lifted) parts.insert(parts.end(), attr.foreign_parts.begin(), attr.foreign_parts.end());
  }
  std::stable_sort(parts.begin(), parts.end(), [](const ForeignSourcePart& a, const ForeignSourcePart& b) {
    return a.token.start_index < b.token.start_index;
  });
  // The sorted copies are what the ForeignNode calls view.
  auto held = std::make_shared<const std::vector<ForeignSourcePart>>(std::move(parts));
  out.hold(held);
  return compile_foreign_literal_pieces(tag.token, *held, true, out);
}

// "<name", the attributes (literal markup, or one "ElementAttrsNode" when any is dynamic) and
// the meta attributes: everything of an ordinary start tag but its closing. `lifted` (if any) is
// an attribute of the tag that is not the node's.
CompileResult<Unit> compile_start_tag(const HtmlStartTag& tag, const HtmlAttr* lifted, CodegenProgram& out) {
  out.body_text("<");
  out.body_text(tag.name.content);
  auto regular = [lifted](const HtmlAttr& attr) { return attr.kind != HtmlAttrKind::Meta && &attr != lifted; };
  auto meta = [](const HtmlAttr& attr) { return attr.kind == HtmlAttrKind::Meta; };
  if (std::all_of(tag.attrs.begin(), tag.attrs.end(),
                  [&](const HtmlAttr& attr) { return !regular(attr) || is_static_attribute(attr); })) {
    for (const HtmlAttr& attr : tag.attrs) {
      if (regular(attr)) static_attribute_markup(attr, out);
    }
  } else {
    out.open_call("ElementAttrsNode");
    emit_source(out);
    emit_token_range(out, tag.token);
    if (auto r = compile_attribute_calls(tag.attrs, regular, out); !r.ok()) return r;
    UniqueNames used(true);
    for (const HtmlAttr& attr : tag.attrs) {
      if (regular(attr)) used.add_all(out, attr.used_variables);
    }
    used.emit(out);
    out.close_call();
  }

  for (const HtmlAttr& attr : tag.attrs) {
    if (!meta(attr) || &attr == lifted) continue;
    if (auto r = compile_meta_attribute(attr, out); !r.ok()) return r;
  }
  return Unit{};
}

}  // namespace

CompileResult<Unit> compile_element_node(NodeRef node, WorkList& work) {
  CodegenProgram& out = program_of(work);
  const HtmlStartTag& tag = node.start_tag();
  const Node::WithBody* with_body = node_with_body(*node.node);
  CloseElement closing;
  if (!tag.foreign_parts.empty() && !starts_with_y(tag.name.content)) {
    if (auto r = compile_foreign_start_tag(tag, node.lifted_attr, out); !r.ok()) return r;
    if (with_body == nullptr) return Unit{};
    closing = CloseElement{with_body->end_tag.token.content, true};
  } else {
    if (auto r = compile_start_tag(tag, node.lifted_attr, out); !r.ok()) return r;
    const std::string_view name = tag.name.content;
    if (with_body == nullptr) {
      if (is_void_element(name)) {
        out.body_text("/>");
      } else {
        out.body_text("></");
        out.body_text(name);
        out.body_text(">");
      }
      return Unit{};
    }
    out.body_text(">");
    closing = CloseElement{name, false};
  }
  push_body(work, node.body, std::move(node.wrapped), closing);
  return Unit{};
}

CompileResult<Unit> compile_html_attribute(const HtmlAttr& attr, std::string_view key, CodegenProgram& out) {
  switch (attr.kind) {
    case HtmlAttrKind::Expression:
      return compile_template_attribute_value("ExprHtmlAttr", attr, key, out);
    case HtmlAttrKind::Template:
      return compile_template_attribute_value("TemplateHtmlAttr", attr, key, out);
    case HtmlAttrKind::Meta:
      return compile_fail("Internal error: '#y-*' attribute '" + std::string(key) +
                          "' reached ordinary attribute compilation");
    case HtmlAttrKind::Static:
      break;
  }
  if (attr.foreign_parts.empty()) return compile_template_attribute_value("StaticHtmlAttr", attr, key, out);
  if (!attr.inner_value)
    return compile_fail("Internal error: foreign attribute '" + std::string(key) + "' has no value");
  out.open_call("ForeignHtmlAttr");
  emit_source(out);
  emit_token_range(out, attr.token);
  out.text(key);
  out.open_tuple();
  if (auto r = compile_foreign_literal_pieces(*attr.inner_value, attr.foreign_parts, false, out); !r.ok()) return r;
  out.close_tuple();
  out.open_tuple();
  out.close_tuple();
  out.close_call();
  return Unit{};
}

CompileResult<Unit> compile_template_attribute_value(std::string_view call_name, const HtmlAttr& attr,
                                                     std::string_view key, CodegenProgram& out) {
  out.open_call(call_name);
  emit_source(out);
  emit_token_range(out, attr.token);
  out.text(key);
  attribute_value(attr, out);
  emit_token_texts(out, attr.used_variables);
  if (attr.kind == HtmlAttrKind::Template && !attr.foreign_parts.empty()) {
    if (auto r = template_foreign_parts(attr, key, out); !r.ok()) return r;
  }
  out.close_call();
  return Unit{};
}

CompileResult<Unit> compile_foreign_literal_pieces(const Token& token, const std::vector<ForeignSourcePart>& parts,
                                                   bool body, CodegenProgram& out) {
  uint64_t cursor = token.start_index;
  for (const ForeignSourcePart& part : parts) {
    const uint64_t start = part.token.start_index;
    const uint64_t end = part.token.end_index;
    // An inverted part fits nowhere: taking it would move the cursor back over emitted text.
    if (start < cursor || end > token.end_index || end < start) {
      return compile_fail("Internal error: foreign source " + std::to_string(start) + ".." + std::to_string(end) +
                          " does not fit token " + std::to_string(token.start_index) + ".." +
                          std::to_string(token.end_index));
    }
    if (cursor < start) {
      if (auto r = literal_piece(token, cursor, start, body, out); !r.ok()) return r;
    }
    compile_foreign_part(part, out);
    cursor = end;
  }
  if (cursor < token.end_index) {
    if (auto r = literal_piece(token, cursor, token.end_index, body, out); !r.ok()) return r;
  }
  return Unit{};
}

void compile_foreign_part(const ForeignSourcePart& part, CodegenProgram& out) {
  out.open_call("ForeignNode");
  emit_source(out);
  emit_token_range(out, part.token);
  out.quoted(part.provider);
  out.integer(part.ordinal);
  out.text(part.token.content);
  out.boolean(part.may_control_body);
  out.close_call();
}

}  // namespace yelmo::template_parser
