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
  const std::string_view key = attr.key.content;
  return attr.kind == HtmlAttrKind::Static && attr.foreign_parts.empty() && !starts_with(key, "@y-") &&
         !starts_with(key, ":y-") && !starts_with(key, "$y-") &&
         !(key.size() >= 9 && ascii_iequals(key.substr(0, 9), "data-yev-"));
}

std::string static_attribute_markup(const HtmlAttr& attr) {
  const bool has_value = attr.inner_value && !attr.inner_value->content.empty() && attr.value;
  return has_value ? " " + attr.key.content + "=" + attr.value->content : " " + attr.key.content;
}

CodegenValue fill_data_value(const FillDataPattern& pattern) {
  if (pattern.whole) return codegen_text(nfkc_name(pattern.whole->content));
  CodegenValues fields;
  for (const FillDataField& field : pattern.fields) {
    CodegenValues pair;
    pair.reserve(2);
    pair.push_back(codegen_quoted(field.source.content));
    pair.push_back(codegen_quoted(nfkc_name(field.target.content)));
    fields.push_back(codegen_tuple(std::move(pair)));
  }
  CodegenValues args;
  args.reserve(6);
  args.push_back(codegen_tuple(std::move(fields)));
  args.push_back(codegen_quoted(pattern.rest ? nfkc_name(pattern.rest->content) : std::string()));
  return codegen_call("FillDataBinding", std::move(args));
}

CodegenValue attribute_value(const HtmlAttr& attr) {
  if (attr.fill_data_pattern) return fill_data_value(*attr.fill_data_pattern);
  if (attr.kind == HtmlAttrKind::Template) {
    if (!attr.inner_value) return codegen_text("");
    const std::string& inner = attr.inner_value->content;
    if (auto fragment = detect_fragment_delimiters(inner)) {
      return codegen_text(inner.substr(fragment->first, fragment->second - fragment->first));
    }
    return codegen_text(inner);
  }
  if (!attr.inner_value || attr.inner_value->content.empty()) return codegen_bool(true);
  return codegen_text(attr.inner_value->content);
}

// The foreign parts of a template value that lie inside its content, and the content's start.
CompileResult<std::pair<CodegenValue, uint64_t>> template_foreign_parts(const HtmlAttr& attr) {
  if (!attr.inner_value)
    return compile_fail("Internal error: foreign attribute '" + attr.key.content + "' has no value");
  const Token& inner = *attr.inner_value;
  uint64_t content_start = inner.start_index;
  uint64_t content_end = inner.end_index;
  if (auto fragment = detect_fragment_delimiters(inner.content)) {
    content_start = inner.start_index + static_cast<uint64_t>(fragment->first);
    content_end = inner.start_index + static_cast<uint64_t>(fragment->second);
  }
  CodegenValues parts;
  for (const ForeignSourcePart& part : attr.foreign_parts) {
    if (part.token.start_index < content_start || part.token.end_index > content_end) continue;
    CodegenValues item;
    item.reserve(2);
    item.push_back(codegen_int(part.token.start_index));
    item.push_back(codegen_int(part.token.end_index));
    item.push_back(codegen_quoted(part.provider));
    item.push_back(codegen_int(part.ordinal));
    item.push_back(codegen_bool(part.may_control_body));
    parts.push_back(codegen_tuple(std::move(item)));
  }
  return std::pair<CodegenValue, uint64_t>{codegen_tuple(std::move(parts)), content_start};
}

// The text of `token` between root offsets `start` and `end`, which must be character boundaries.
CompileResult<CodegenValue> literal_piece(const Token& token, uint64_t start, uint64_t end) {
  const size_t from = static_cast<size_t>(start - token.start_index);
  const size_t to = static_cast<size_t>(end - token.start_index);
  const std::string_view text = token.content;
  if (to > text.size() || !support::is_char_boundary(text, from) || !support::is_char_boundary(text, to)) {
    return compile_fail("Internal error: literal source range " + std::to_string(start) + ".." + std::to_string(end) +
                        " is not valid UTF-8");
  }
  return codegen_text(std::string(text.substr(from, to - from)));
}

CompileResult<Unit> compile_meta_attribute(const HtmlAttr& attr, CodegenValues& out) {
  const std::string& key = attr.key.content;
  if (key == "#y-key") {
    if (!attr.inner_value || is_blank(attr.inner_value->content)) {
      return compile_fail("Internal error: '#y-key' reached the compiler without its expression value");
    }
    auto call = compile_template_attribute_value("ExprHtmlAttr", attr);
    if (!call.ok()) return support::unexpected(std::move(call).error());
    CodegenValues args;
    args.reserve(6);
    args.push_back(std::move(call).value());
    out.push_back(codegen_call("ElementKeyNode", std::move(args)));
    return Unit{};
  }
  if (key == "#y-ignore") {
    out.push_back(codegen_text(" data-yelmo-morph=\"ignore\""));
    return Unit{};
  }
  return compile_fail("Internal error: unexpected '#y-*' attribute '" + key +
                      "' reached the compiler (the parser accepts only '#y-key' and '#y-ignore')");
}

// The start tag of a node with foreign regions, reproduced as written around its ForeignNode calls.
CompileResult<Unit> compile_foreign_start_tag(const HtmlStartTag& tag, CodegenValues& out) {
  std::vector<ForeignSourcePart> parts = tag.foreign_parts;
  for (const HtmlAttr& attr : tag.attrs)
    parts.insert(parts.end(), attr.foreign_parts.begin(), attr.foreign_parts.end());
  std::stable_sort(parts.begin(), parts.end(), [](const ForeignSourcePart& a, const ForeignSourcePart& b) {
    return a.token.start_index < b.token.start_index;
  });
  auto pieces = compile_foreign_literal_pieces(tag.token, parts);
  if (!pieces.ok()) return support::unexpected(std::move(pieces).error());
  for (CodegenValue& value : pieces.value()) out.push_back(std::move(value));
  return Unit{};
}

// "<name", the attributes (literal markup, or one "ElementAttrsNode" when any is dynamic) and
// the meta attributes: everything of an ordinary start tag but its closing.
CompileResult<Unit> compile_start_tag(const HtmlStartTag& tag, CodegenValues& out) {
  out.push_back(codegen_text("<" + tag.name.content));
  std::vector<const HtmlAttr*> meta;
  std::vector<const HtmlAttr*> regular;
  for (const HtmlAttr& attr : tag.attrs) (attr.kind == HtmlAttrKind::Meta ? meta : regular).push_back(&attr);

  if (std::all_of(regular.begin(), regular.end(), [](const HtmlAttr* attr) { return is_static_attribute(*attr); })) {
    for (const HtmlAttr* attr : regular) out.push_back(codegen_text(static_attribute_markup(*attr)));
  } else {
    CodegenValues calls;
    std::vector<Token> used;
    for (const HtmlAttr* attr : regular) {
      auto call = compile_html_attribute(*attr);
      if (!call.ok()) return support::unexpected(std::move(call).error());
      calls.push_back(std::move(call).value());
      used.insert(used.end(), attr->used_variables.begin(), attr->used_variables.end());
    }
    CodegenValues args;
    args.reserve(6);
    args.push_back(codegen_source());
    args.push_back(codegen_token_range(tag.token));
    args.push_back(codegen_tuple(std::move(calls)));
    args.push_back(codegen_name_tuple(compile_unique_variable_names(used)));
    out.push_back(codegen_call("ElementAttrsNode", std::move(args)));
  }

  for (const HtmlAttr* attr : meta) {
    if (auto r = compile_meta_attribute(*attr, out); !r.ok()) return r;
  }
  return Unit{};
}

}  // namespace

CompileResult<Unit> compile_element_node(Node node, WorkList& work) {
  CodegenValues& out = work.back().out;
  const HtmlStartTag& tag = node.start_tag();
  const auto* with_body = std::get_if<Node::WithBody>(node.value.get());
  std::string closing;
  if (!tag.foreign_parts.empty() && !starts_with_y(tag.name.content)) {
    if (auto r = compile_foreign_start_tag(tag, out); !r.ok()) return r;
    if (with_body == nullptr) return Unit{};
    closing = with_body->end_tag.token.content;
  } else {
    if (auto r = compile_start_tag(tag, out); !r.ok()) return r;
    const std::string& name = tag.name.content;
    if (with_body == nullptr) {
      if (is_void_element(name)) {
        out.push_back(codegen_text("/>"));
      } else {
        out.push_back(codegen_text(">"));
        out.push_back(codegen_text("</" + name + ">"));
      }
      return Unit{};
    }
    out.push_back(codegen_text(">"));
    closing = "</" + name + ">";
  }
  return push_body(work, std::move(*take_node_body(node)), CloseElement{std::move(closing)});
}

CompileResult<CodegenValue> compile_attribute_calls(const std::vector<HtmlAttr>& attrs) {
  CodegenValues calls;
  calls.reserve(attrs.size());
  for (const HtmlAttr& attr : attrs) {
    auto call = compile_html_attribute(attr);
    if (!call.ok()) return call;
    calls.push_back(std::move(call).value());
  }
  return codegen_tuple(std::move(calls));
}

CompileResult<CodegenValue> compile_html_attribute(const HtmlAttr& attr) {
  switch (attr.kind) {
    case HtmlAttrKind::Expression:
      return compile_template_attribute_value("ExprHtmlAttr", attr);
    case HtmlAttrKind::Template:
      return compile_template_attribute_value("TemplateHtmlAttr", attr);
    case HtmlAttrKind::Meta:
      return compile_fail("Internal error: '#y-*' attribute '" + attr.key.content +
                          "' reached ordinary attribute compilation");
    case HtmlAttrKind::Static:
      break;
  }
  if (attr.foreign_parts.empty()) return compile_template_attribute_value("StaticHtmlAttr", attr);
  if (!attr.inner_value)
    return compile_fail("Internal error: foreign attribute '" + attr.key.content + "' has no value");
  auto pieces = compile_foreign_literal_pieces(*attr.inner_value, attr.foreign_parts);
  if (!pieces.ok()) return support::unexpected(std::move(pieces).error());
  CodegenValues args;
  args.reserve(6);
  args.push_back(codegen_source());
  args.push_back(codegen_token_range(attr.token));
  args.push_back(codegen_text(attr.key.content));
  args.push_back(codegen_tuple(std::move(pieces).value()));
  args.push_back(codegen_tuple({}));
  return codegen_call("ForeignHtmlAttr", std::move(args));
}

CompileResult<CodegenValue> compile_template_attribute_value(std::string_view call_name, const HtmlAttr& attr) {
  CodegenValues args;
  args.reserve(6);
  args.push_back(codegen_source());
  args.push_back(codegen_token_range(attr.token));
  args.push_back(codegen_text(attr.key.content));
  args.push_back(attribute_value(attr));
  args.push_back(codegen_token_texts(attr.used_variables));
  if (attr.kind == HtmlAttrKind::Template && !attr.foreign_parts.empty()) {
    auto parts = template_foreign_parts(attr);
    if (!parts.ok()) return support::unexpected(std::move(parts).error());
    args.push_back(std::move(parts->first));
    args.push_back(codegen_int(parts->second));
  }
  return codegen_call(std::string(call_name), std::move(args));
}

CompileResult<CodegenValues> compile_foreign_literal_pieces(const Token& token,
                                                            const std::vector<ForeignSourcePart>& parts) {
  CodegenValues out;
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
      auto piece = literal_piece(token, cursor, start);
      if (!piece.ok()) return support::unexpected(std::move(piece).error());
      out.push_back(std::move(piece).value());
    }
    out.push_back(compile_foreign_part(part));
    cursor = end;
  }
  if (cursor < token.end_index) {
    auto piece = literal_piece(token, cursor, token.end_index);
    if (!piece.ok()) return support::unexpected(std::move(piece).error());
    out.push_back(std::move(piece).value());
  }
  return out;
}

CodegenValue compile_foreign_part(const ForeignSourcePart& part) {
  CodegenValues args;
  args.reserve(6);
  args.push_back(codegen_source());
  args.push_back(codegen_token_range(part.token));
  args.push_back(codegen_quoted(part.provider));
  args.push_back(codegen_int(part.ordinal));
  args.push_back(codegen_text(part.token.content));
  args.push_back(codegen_bool(part.may_control_body));
  return codegen_call("ForeignNode", std::move(args));
}

}  // namespace yelmo::template_parser
