// The structural tags: each becomes one call of a runtime node constructor carrying its attribute
// calls, its compiled body and the variable names the runtime needs. A `y-if` chain with its
// `y-elif`/`y-else` branches becomes one "IfNode", a `y-for` with its `y-empty` one "ForNode";
// `y-slot` and `y-fill` become "SlotNode" and "FillNode"; component tags "ComponentNode". The two
// dynamic tags are resolved first: `y-component` with a fixed name becomes that component, and
// `y-element` with a fixed name a plain markup element.
#include <algorithm>
#include <string>
#include <utility>

#include "support/debug_form.h"
#include "template_parser/compiler_internal.h"
#include "template_parser/parser_context.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A body that holds nothing but white-space-only text elements (or nothing at all).
bool is_blank_body(const NodeRef& node) {
  if (node.wrapped != nullptr) return false;
  if (node.body == nullptr) return true;
  for (const TemplateElement& element : *node.body) {
    const auto* text = std::get_if<Text>(&element.value);
    if (text == nullptr || !is_blank(text->token.content)) return false;
  }
  return true;
}

// `node` without its body, keeping everything else.
Node without_body(Node::WithBody node) {
  Node::SelfClosing out;
  out.start_tag = std::move(node.start_tag);
  out.used_variables = std::move(node.used_variables);
  out.introduced_variables = std::move(node.introduced_variables);
  out.comments = std::move(node.comments);
  out.contains_fills = node.contains_fills;
  return Node{std::move(out)};
}

// How a dynamic tag compiles once resolved.
enum class DynamicTagForm : uint8_t { Component, ElementComponent, Element };

// Resolves a `y-component` or `y-element` node by its static name: renames it, drops its `is`
// attributes and, for a void element, its white-space-only body (in a copy of its shell).
CompileResult<DynamicTagForm> resolve_dynamic_tag(NodeRef& node, CodegenProgram& out) {
  // The source node stays alive (in the tree or held by `out`), so its texts may be viewed.
  const Node& source = *node.node;
  const std::string_view tag_name = source.start_tag().name.content;
  bool has_is = false;
  bool has_y_is = false;
  for (const HtmlAttr& attr : source.start_tag().attrs) {
    has_is = has_is || is_dynamic_tag_is_attr(tag_name, attr.key.content);
    has_y_is = has_y_is || is_dynamic_tag_y_is_attr(tag_name, attr.key.content);
  }
  if (has_is && has_y_is) {
    return compile_fail_syntax("<" + std::string(tag_name) + "> accepts either 'is' or 'y-is', not both");
  }

  const std::optional<std::string_view> name = static_dynamic_tag_name(source);
  if (!is_y_element_name(tag_name)) {
    if (name) {
      Node& shell = copy_node_shell(node, out);
      node_start_tag(shell).name.content = "y-" + std::string(*name);
      std::erase_if(node_start_tag(shell).attrs, [](const HtmlAttr& attr) { return attr.key.content == "is"; });
    }
    return DynamicTagForm::Component;
  }
  if (node_contains_fills(source) || !name) return DynamicTagForm::ElementComponent;
  if (!is_valid_html_tag_name(*name)) {
    std::string shown;
    support::append_debug_text(shown, *name);
    return compile_fail_syntax("<y-element>: " + shown + " is not a valid HTML tag name");
  }
  const bool drop_body = node.has_body() && is_void_element(*name);
  if (drop_body && !is_blank_body(node)) {
    return compile_fail_syntax("<y-element>: void element '" + std::string(*name) + "' cannot have children");
  }
  Node& shell = copy_node_shell(node, out);
  std::erase_if(node_start_tag(shell).attrs, [](const HtmlAttr& attr) { return ascii_iequals(attr.key.content, "is"); });
  node_start_tag(shell).name.content = std::string(*name);
  if (drop_body) {
    shell = without_body(std::move(std::get<Node::WithBody>(*shell.value)));
    node.body = nullptr;
    node.wrapped.reset();
  }
  return DynamicTagForm::Element;
}

// Opens the body list of a node call: a new frame that `pending` completes, or the completion at
// once when the node has no body.
CompileResult<Unit> open_node_body(FinishNodeCall pending, WorkList& work) {
  program_of(work).open_list();
  if (!pending.node.has_body()) return finish_node_call(std::move(pending), work);
  const std::vector<TemplateElement>* elements = pending.node.body;
  std::unique_ptr<NodeRef> wrapped = std::move(pending.node.wrapped);
  push_body(work, elements, std::move(wrapped), std::move(pending));
  return Unit{};
}

// The Tuple of the distinct NFKC names `node` uses.
void emit_used_names(CodegenProgram& out, const NodeRef& node) {
  UniqueNames names(true);
  node.add_used_variables(names, out);
  names.emit(out);
}

// The component's arguments after its body: used names, name, fills flag and the metadata.
CompileResult<Unit> finish_component_arguments(const NodeRef& node, std::string_view kind_word, CodegenProgram& out) {
  const std::string_view tag_name = node.name();
  emit_used_names(out, node);
  const std::string_view bare = tag_name.substr(2);
  const bool lower = std::none_of(bare.begin(), bare.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  out.text(lower ? bare : out.keep(ascii_lower(bare)));
  out.boolean(node.contains_fills());

  const HtmlAttr* key = nullptr;
  bool ignore = false;
  bool any_meta = false;
  for (const HtmlAttr& attr : node.attrs()) {
    if (attr.kind != HtmlAttrKind::Meta) continue;
    any_meta = true;
    const auto& meta_key = attr.key.content;
    if ((meta_key == "#y-key" && key != nullptr) || (meta_key == "#y-ignore" && ignore)) {
      return compile_fail("Internal error: duplicate '" + meta_key + "' metadata on component tag");
    }
    if (meta_key == "#y-key") {
      key = &attr;
    } else if (meta_key == "#y-ignore") {
      ignore = true;
    } else {
      return compile_fail("Internal error: unexpected '#y-*' attribute '" + meta_key + "' on component tag");
    }
  }
  if (!any_meta) return Unit{};
  out.open_tuple();
  out.quoted(kind_word);
  if (key != nullptr) {
    out.open_tuple();
    out.quoted("key");
    if (auto r = compile_template_attribute_value("ExprHtmlAttr", *key, key->key.content, out); !r.ok()) return r;
    out.close_tuple();
  }
  if (ignore) {
    out.open_tuple();
    out.quoted("morph");
    out.quoted("ignore");
    out.close_tuple();
  }
  out.close_tuple();
  return Unit{};
}

void close_group_branch(FinishGroup& group, CodegenProgram& out) {
  out.close_list();
  emit_unique_names(out, group.nodes[group.current].introduced_variables());
  out.close_tuple();
}

// Opens the branch of node `current` (its range, attributes and body), closing branches without
// a body at once; after the last node, writes the rest of the chain's call and the held texts.
CompileResult<Unit> open_group_branch(FinishGroup group, WorkList& work) {
  for (; group.current < group.nodes.size(); ++group.current) {
    CodegenProgram& out = program_of(work);
    NodeRef& node = group.nodes[group.current];
    out.open_tuple();
    node.emit_range(out);
    if (auto r = compile_node_attribute_calls(node, all_attributes, out); !r.ok()) return r;
    node.add_used_variables(group.used, out);
    out.open_list();
    if (node.has_body()) {
      const std::vector<TemplateElement>* elements = node.body;
      std::unique_ptr<NodeRef> wrapped = std::move(node.wrapped);
      push_body(work, elements, std::move(wrapped), std::move(group));
      return Unit{};
    }
    close_group_branch(group, out);
  }
  CodegenProgram& out = program_of(work);
  out.close_tuple();
  group.used.emit(out);
  out.close_call();
  for (std::string_view text : group.held) out.body_text(text);
  return Unit{};
}

}  // namespace

std::span<const std::string_view> chain_continuation_names(std::string_view leader) {
  if (leader == "y-if") return std::span(kConditionalGroup).subspan(1);
  if (leader == "y-for") return std::span(kLoopGroup).subspan(1);
  return {};
}

CompileResult<Unit> compile_chain(std::vector<NodeRef> nodes, std::string_view call_name, std::string_view leader,
                                  std::vector<std::string_view> held, WorkList& work) {
  if (nodes.empty()) {
    return compile_fail(std::string(call_name) + " requires at least one node (" + std::string(leader) + ")");
  }
  if (nodes.front().name() != leader) {
    return compile_fail("First node in " + std::string(call_name) + " group must be " + std::string(leader));
  }
  CodegenProgram& out = program_of(work);
  out.open_call(call_name);
  emit_source(out);
  out.open_tuple();
  FinishGroup group;
  group.call_name = call_name;
  group.nodes = std::move(nodes);
  group.held = std::move(held);
  return open_group_branch(std::move(group), work);
}

CompileResult<Unit> compile_node_group(std::vector<Node> nodes, std::string_view call_name, std::string_view leader,
                                       std::vector<std::string> held, WorkList& work) {
  CodegenProgram& out = program_of(work);
  std::vector<NodeRef> refs;
  for (Node& node : nodes) refs.push_back(NodeRef::held(std::move(node), out));
  std::vector<std::string_view> texts;
  for (std::string& text : held) texts.push_back(out.keep(std::move(text)));
  return compile_chain(std::move(refs), call_name, leader, std::move(texts), work);
}

CompileResult<Unit> continue_node_group(FinishGroup group, WorkList& work) {
  close_group_branch(group, program_of(work));
  ++group.current;
  return open_group_branch(std::move(group), work);
}

CompileResult<Unit> compile_slot_or_fill_node(NodeRef node, std::string_view call_name, WorkList& work) {
  CodegenProgram& out = program_of(work);
  out.open_call(call_name);
  emit_source(out);
  node.emit_range(out);
  if (auto r = compile_node_attribute_calls(node, all_attributes, out); !r.ok()) return r;
  return open_node_body(FinishNodeCall{call_name, std::move(node), ""}, work);
}

CompileResult<Unit> compile_component_node(NodeRef node, std::string_view kind_word, WorkList& work) {
  const std::string_view tag_name = node.name();
  if (!starts_with_y(tag_name)) {
    return compile_fail("Component node must start with 'y-' prefix: " + std::string(tag_name));
  }
  CodegenProgram& out = program_of(work);
  out.open_call("ComponentNode");
  emit_source(out);
  node.emit_range(out);
  auto non_meta = [](const HtmlAttr& attr) { return attr.kind != HtmlAttrKind::Meta; };
  if (auto r = compile_node_attribute_calls(node, non_meta, out); !r.ok()) return r;
  return open_node_body(FinishNodeCall{"ComponentNode", std::move(node), kind_word}, work);
}

CompileResult<Unit> finish_node_call(FinishNodeCall pending, WorkList& work) {
  CodegenProgram& out = program_of(work);
  out.close_list();
  const NodeRef& node = pending.node;
  if (pending.call_name == "ComponentNode") {
    if (auto r = finish_component_arguments(node, pending.kind_word, out); !r.ok()) return r;
  } else {
    emit_used_names(out, node);
    emit_unique_names(out, node.introduced_variables());
  }
  out.close_call();
  return Unit{};
}

CompileResult<Unit> compile_dynamic_tag_node(NodeRef node, WorkList& work) {
  auto form = resolve_dynamic_tag(node, program_of(work));
  if (!form.ok()) return support::unexpected(std::move(form).error());
  if (form.value() == DynamicTagForm::Element) return compile_element_node(std::move(node), work);
  return compile_component_node(std::move(node), form.value() == DynamicTagForm::Component ? "range" : "element", work);
}

std::optional<std::string_view> static_dynamic_tag_name(const Node& node) {
  const HtmlStartTag& tag = node.start_tag();
  for (const HtmlAttr& attr : tag.attrs) {
    if (attr.key.content == "y-bind") return std::nullopt;
  }
  for (const HtmlAttr& attr : tag.attrs) {
    if (is_dynamic_tag_is_attr(tag.name.content, attr.key.content) && attr.inner_value &&
        !attr.inner_value->content.empty()) {
      return attr.inner_value->content;
    }
  }
  return std::nullopt;
}

bool is_valid_html_tag_name(std::string_view name) {
  if (name.empty() || !is_ascii_letter(name[0])) return false;
  for (char c : name.substr(1)) {
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

}  // namespace yelmo::template_parser
