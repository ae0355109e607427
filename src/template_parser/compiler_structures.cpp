// The structural tags: each becomes one call of a runtime node constructor carrying its attribute
// calls, its compiled body and the variable names the runtime needs. A `y-if` chain with its
// `y-elif`/`y-else` branches becomes one "IfNode", a `y-for` with its `y-empty` one "ForNode";
// `y-slot` and `y-fill` become "SlotNode" and "FillNode"; component tags "ComponentNode". The two
// dynamic tags are resolved first: `y-component` with a fixed name becomes that component, and
// `y-element` with a fixed name a plain markup element.
#include <set>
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
bool is_blank_body(const Template& body) {
  for (const TemplateElement& element : body.elements) {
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

// The texts of `tokens`, first occurrence kept, compared exactly (not normalised).
std::vector<std::string> unique_texts(const std::vector<Token>& tokens) {
  std::vector<std::string> out;
  std::set<std::string_view> seen;
  for (const Token& token : tokens) {
    if (seen.insert(token.content).second) out.push_back(token.content);
  }
  return out;
}

std::vector<HtmlAttr> non_meta_attributes(const std::vector<HtmlAttr>& attrs) {
  std::vector<HtmlAttr> out;
  for (const HtmlAttr& attr : attrs) {
    if (attr.kind != HtmlAttrKind::Meta) out.push_back(attr);
  }
  return out;
}

// How a dynamic tag compiles once resolved.
enum class DynamicTagForm : uint8_t { Component, ElementComponent, Element };

// Resolves a `y-component` or `y-element` node in place by its static name: renames it, drops
// its `is` attributes and, for a void element, its white-space-only body.
CompileResult<DynamicTagForm> resolve_dynamic_tag(Node& node) {
  const std::string tag_name = node.start_tag().name.content;
  bool has_is = false;
  bool has_y_is = false;
  for (const HtmlAttr& attr : node.start_tag().attrs) {
    has_is = has_is || is_dynamic_tag_is_attr(tag_name, attr.key.content);
    has_y_is = has_y_is || is_dynamic_tag_y_is_attr(tag_name, attr.key.content);
  }
  if (has_is && has_y_is) return compile_fail_syntax("<" + tag_name + "> accepts either 'is' or 'y-is', not both");

  const std::optional<std::string> name = static_dynamic_tag_name(node);
  std::vector<HtmlAttr>& attrs = node_start_tag(node).attrs;
  if (!is_y_element_name(tag_name)) {
    if (name) {
      node_start_tag(node).name.content = "y-" + *name;
      std::erase_if(attrs, [](const HtmlAttr& attr) { return attr.key.content == "is"; });
    }
    return DynamicTagForm::Component;
  }
  if (node_contains_fills(node) || !name) return DynamicTagForm::ElementComponent;
  if (!is_valid_html_tag_name(*name)) {
    std::string shown;
    support::append_debug_text(shown, *name);
    return compile_fail_syntax("<y-element>: " + shown + " is not a valid HTML tag name");
  }
  std::erase_if(attrs, [](const HtmlAttr& attr) { return ascii_iequals(attr.key.content, "is"); });
  node_start_tag(node).name.content = *name;
  if (auto* with_body = std::get_if<Node::WithBody>(node.value.get()); with_body != nullptr && is_void_element(*name)) {
    if (!is_blank_body(with_body->body)) {
      return compile_fail_syntax("<y-element>: void element '" + *name + "' cannot have children");
    }
    node = without_body(std::move(*with_body));
  }
  return DynamicTagForm::Element;
}

// The first three arguments of a node call: source, the node's range, its attribute calls.
CompileResult<CodegenValues> node_call_head(const Node& node, const std::vector<HtmlAttr>& attrs) {
  auto calls = compile_attribute_calls(attrs);
  if (!calls.ok()) return support::unexpected(std::move(calls).error());
  CodegenValues args;
  args.reserve(6);
  args.push_back(codegen_source());
  args.push_back(node_range(node));
  args.push_back(std::move(calls).value());
  return args;
}

// The component's arguments after its body: used names, name, fills flag and the metadata.
CompileResult<Unit> finish_component_arguments(Node& node, std::string_view kind_word, CodegenValues& args) {
  const std::string& tag_name = node.start_tag().name.content;
  args.push_back(codegen_name_tuple(compile_unique_variable_names(node_used_variables(node))));
  args.push_back(codegen_text(ascii_lower(std::string_view(tag_name).substr(2))));
  args.push_back(codegen_bool(node_contains_fills(node)));

  const HtmlAttr* key = nullptr;
  bool ignore = false;
  bool any_meta = false;
  for (const HtmlAttr& attr : node.start_tag().attrs) {
    if (attr.kind != HtmlAttrKind::Meta) continue;
    any_meta = true;
    const std::string& meta_key = attr.key.content;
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
  CodegenValues metadata;
  metadata.push_back(codegen_quoted(std::string(kind_word)));
  if (key != nullptr) {
    auto call = compile_template_attribute_value("ExprHtmlAttr", *key);
    if (!call.ok()) return support::unexpected(std::move(call).error());
    CodegenValues pair;
    pair.reserve(2);
    pair.push_back(codegen_quoted("key"));
    pair.push_back(std::move(call).value());
    metadata.push_back(codegen_tuple(std::move(pair)));
  }
  if (ignore) {
    CodegenValues pair;
    pair.reserve(2);
    pair.push_back(codegen_quoted("morph"));
    pair.push_back(codegen_quoted("ignore"));
    metadata.push_back(codegen_tuple(std::move(pair)));
  }
  args.push_back(codegen_tuple(std::move(metadata)));
  return Unit{};
}

// Opens the node's body as a new frame that `pending` completes, or completes it at once with an
// empty body when the node has none.
CompileResult<Unit> open_node_body(FinishNodeCall pending, WorkList& work) {
  std::optional<std::vector<TemplateElement>> body = take_node_body(pending.node);
  if (!body) return finish_node_call(std::move(pending), {}, work);
  return push_body(work, std::move(*body), std::move(pending));
}

void close_group_branch(FinishGroup& group, CodegenValues body) {
  group.branch.push_back(codegen_list(std::move(body)));
  group.branch.push_back(std::move(group.introduced));
  group.branches.push_back(codegen_tuple(std::exchange(group.branch, {})));
}

// Opens the branch of node `current` (its attributes, names and body), closing branches without
// a body at once; after the last node, emits the chain's call and the held texts.
CompileResult<Unit> open_group_branch(FinishGroup group, WorkList& work) {
  for (; group.current < group.nodes.size(); ++group.current) {
    Node& node = group.nodes[group.current];
    auto calls = compile_attribute_calls(node.start_tag().attrs);
    if (!calls.ok()) return support::unexpected(std::move(calls).error());
    const std::vector<Token>& used = node_used_variables(node);
    group.used.insert(group.used.end(), used.begin(), used.end());
    group.introduced = codegen_name_tuple(compile_unique_variable_names(node_introduced_variables(node)));
    group.branch.push_back(node_range(node));
    group.branch.push_back(std::move(calls).value());
    std::optional<std::vector<TemplateElement>> body = take_node_body(node);
    if (body) return push_body(work, std::move(*body), std::move(group));
    close_group_branch(group, {});
  }
  CodegenValues args;
  args.reserve(6);
  args.push_back(codegen_source());
  args.push_back(codegen_tuple(std::move(group.branches)));
  args.push_back(codegen_name_tuple(unique_texts(group.used)));
  CodegenValues& out = work.back().out;
  out.push_back(codegen_call(std::move(group.call_name), std::move(args)));
  for (std::string& text : group.held) out.push_back(codegen_text(std::move(text)));
  return Unit{};
}

}  // namespace

std::vector<std::string_view> chain_continuation_names(std::string_view leader) {
  if (leader == "y-if") return {"y-elif", "y-else"};
  if (leader == "y-for") return {"y-empty"};
  return {};
}

ChainContinuations collect_chain_continuations(std::vector<TemplateElement>& elements, size_t from,
                                               const std::vector<std::string_view>& names) {
  ChainContinuations chain;
  size_t index = from;
  for (; index < elements.size(); ++index) {
    TemplateElement& element = elements[index];
    if (const auto* text = std::get_if<Text>(&element.value)) {
      if (!is_blank(text->token.content)) break;
      chain.held.push_back(text->token.content);
      continue;
    }
    auto* node = std::get_if<Node>(&element.value);
    if (node == nullptr) break;
    bool continues = false;
    for (std::string_view name : names) continues = continues || node->start_tag().name.content == name;
    if (!continues) break;
    chain.nodes.push_back(std::move(*node));
    chain.held.clear();
  }
  // Held texts are emitted after the chain's call, so the walk resumes after them.
  chain.next = index;
  return chain;
}

CompileResult<Unit> compile_node_group(std::vector<Node> nodes, std::string_view call_name, std::string_view leader,
                                       std::vector<std::string> held, WorkList& work) {
  if (nodes.empty()) {
    return compile_fail(std::string(call_name) + " requires at least one node (" + std::string(leader) + ")");
  }
  if (nodes.front().start_tag().name.content != leader) {
    return compile_fail("First node in " + std::string(call_name) + " group must be " + std::string(leader));
  }
  FinishGroup group;
  group.call_name = std::string(call_name);
  group.nodes = std::move(nodes);
  group.held = std::move(held);
  return open_group_branch(std::move(group), work);
}

CompileResult<Unit> continue_node_group(FinishGroup group, CodegenValues body, WorkList& work) {
  close_group_branch(group, std::move(body));
  ++group.current;
  return open_group_branch(std::move(group), work);
}

CompileResult<Unit> compile_slot_or_fill_node(Node node, std::string_view call_name, WorkList& work) {
  auto args = node_call_head(node, node.start_tag().attrs);
  if (!args.ok()) return support::unexpected(std::move(args).error());
  return open_node_body(FinishNodeCall{std::string(call_name), std::move(args).value(), std::move(node), ""}, work);
}

CompileResult<Unit> compile_component_node(Node node, std::string_view kind_word, WorkList& work) {
  const std::string& tag_name = node.start_tag().name.content;
  if (!starts_with_y(tag_name)) return compile_fail("Component node must start with 'y-' prefix: " + tag_name);
  auto args = node_call_head(node, non_meta_attributes(node.start_tag().attrs));
  if (!args.ok()) return support::unexpected(std::move(args).error());
  return open_node_body(
      FinishNodeCall{"ComponentNode", std::move(args).value(), std::move(node), std::string(kind_word)}, work);
}

CompileResult<Unit> finish_node_call(FinishNodeCall pending, CodegenValues body, WorkList& work) {
  CodegenValues& args = pending.args;
  args.push_back(codegen_list(std::move(body)));
  Node& node = pending.node;
  if (pending.call_name == "ComponentNode") {
    if (auto r = finish_component_arguments(node, pending.kind_word, args); !r.ok()) return r;
  } else {
    args.push_back(codegen_name_tuple(compile_unique_variable_names(node_used_variables(node))));
    args.push_back(codegen_name_tuple(compile_unique_variable_names(node_introduced_variables(node))));
  }
  work.back().out.push_back(codegen_call(std::move(pending.call_name), std::move(args)));
  return Unit{};
}

CompileResult<Unit> compile_dynamic_tag_node(Node node, WorkList& work) {
  auto form = resolve_dynamic_tag(node);
  if (!form.ok()) return support::unexpected(std::move(form).error());
  if (form.value() == DynamicTagForm::Element) return compile_element_node(std::move(node), work);
  return compile_component_node(std::move(node), form.value() == DynamicTagForm::Component ? "range" : "element", work);
}

std::optional<std::string> static_dynamic_tag_name(const Node& node) {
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
