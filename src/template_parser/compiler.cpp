// The compile entry and the walk over a template's elements: control-flow attributes are lifted
// into wrapper nodes first, then every element is dispatched by its kind and tag name, and the
// finished list has its adjacent literals merged. Nested bodies go on the walk's own work list
// (compiler_internal.h), so the depth of the tree does not reach the machine stack.
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "template_parser/compiler_internal.h"
#include "template_parser/nfkc.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

// --- Lifting control-flow attributes -------------------------------------------------------------

bool has_control_flow_attribute(const HtmlStartTag& tag) {
  for (const HtmlAttr& attr : tag.attrs) {
    if (is_control_flow_tag(attr.key.content)) return true;
  }
  return false;
}

// Index of the attribute to lift: the first conditional key, else the first loop key.
size_t lifted_attribute_index(const HtmlStartTag& tag) {
  for (size_t i = 0; i < tag.attrs.size(); ++i) {
    for (std::string_view name : kConditionalGroup) {
      if (tag.attrs[i].key.content == name) return i;
    }
  }
  for (size_t i = 0; i < tag.attrs.size(); ++i) {
    for (std::string_view name : kLoopGroup) {
      if (tag.attrs[i].key.content == name) return i;
    }
  }
  return tag.attrs.size();
}

// The wrapper's attributes for a lifted `attr`, decided by the built-in rules of its key: none
// ("y-else", "y-empty"), or the attribute renamed to the one allowed name ("cond", "each").
CompileResult<std::vector<HtmlAttr>> wrapper_attributes(const HtmlAttr& attr) {
  const std::string& key = attr.key.content;
  const auto& rules = builtin_tag_rules();
  const auto found = rules.find(key);
  const std::string prefix = "Unexpected TagRules for control flow tag '" + key + "': ";
  if (found == rules.end()) return compile_fail(prefix + "not found in rules");
  const auto& allowed = found->second.allowed_attrs;
  if (!allowed) return compile_fail(prefix + "allows any attributes");
  if (allowed->empty()) return std::vector<HtmlAttr>{};
  if (allowed->size() != 1 || (*allowed)[0].size() != 1) {
    return compile_fail(prefix + "tag allows multiple attributes, expected at most one");
  }
  const std::string& name = (*allowed)[0][0];
  HtmlAttr renamed = attr;
  renamed.key.content = name;
  renamed.key.end_index = renamed.key.start_index + static_cast<uint32_t>(name.size());
  return std::vector<HtmlAttr>{std::move(renamed)};
}

// Replaces `node` by a wrapper named after its first control-flow attribute, whose body holds the
// node without that attribute. The wrapper spans exactly the node's source range.
CompileResult<Node> lift_control_flow_attribute(Node node) {
  HtmlStartTag& tag = node_start_tag(node);
  const size_t index = lifted_attribute_index(tag);
  HtmlAttr lifted = std::move(tag.attrs[index]);
  tag.attrs.erase(tag.attrs.begin() + static_cast<std::ptrdiff_t>(index));
  const std::string key = lifted.key.content;

  auto attrs = wrapper_attributes(lifted);
  if (!attrs.ok()) return support::unexpected(std::move(attrs).error());

  Node::WithBody wrapper;
  wrapper.start_tag = tag;
  wrapper.start_tag.attrs = std::move(attrs).value();
  wrapper.start_tag.name.content = key;
  wrapper.start_tag.name.end_index = wrapper.start_tag.name.start_index + static_cast<uint32_t>(key.size());

  const auto* with_body = std::get_if<Node::WithBody>(node.value.get());
  const Token& last_tag = with_body != nullptr ? with_body->end_tag.token : tag.token;
  wrapper.end_tag.token = last_tag;
  wrapper.end_tag.token.content = "</" + key + ">";
  wrapper.end_tag.name = last_tag;
  wrapper.end_tag.name.content = key;

  std::vector<Token>& used = node_used_variables(node);
  std::vector<Token> remaining;
  for (Token& token : used) {
    bool lifted_use = false;
    for (const Token& attr_token : lifted.used_variables) lifted_use = lifted_use || token == attr_token;
    if (!lifted_use) remaining.push_back(std::move(token));
  }
  used = remaining;
  wrapper.used_variables = std::move(remaining);
  for (const Token& token : lifted.used_variables) wrapper.used_variables.push_back(token);
  if (key == "y-for") wrapper.introduced_variables = std::exchange(node_introduced_variables(node), {});

  wrapper.comments = std::visit([](const auto& variant) { return variant.comments; }, *node.value);
  for (const Comment& comment : lifted.comments) wrapper.comments.push_back(comment);

  wrapper.body.elements.push_back(TemplateElement{std::move(node)});
  return Node{std::move(wrapper)};
}

CompileResult<Unit> lift_control_flow_attributes(std::vector<TemplateElement>& elements) {
  for (TemplateElement& element : elements) {
    auto* node = std::get_if<Node>(&element.value);
    if (node == nullptr) continue;
    const HtmlStartTag& tag = node->start_tag();
    if (is_control_flow_tag(tag.name.content) || !has_control_flow_attribute(tag)) continue;
    auto wrapped = lift_control_flow_attribute(std::move(*node));
    if (!wrapped.ok()) return support::unexpected(std::move(wrapped).error());
    element.value = std::move(wrapped).value();
  }
  return Unit{};
}

// --- Dispatch --------------------------------------------------------------------------------------

// A text, expression or foreign element: one value.
void compile_leaf(const TemplateElement& element, CodegenValues& out) {
  if (const auto* text = std::get_if<Text>(&element.value)) {
    out.push_back(codegen_text(text->token.content));
  } else if (const auto* expr = std::get_if<Expr>(&element.value)) {
    CodegenValues args;
    args.reserve(6);
    args.push_back(codegen_source());
    args.push_back(codegen_token_range(expr->token));
    args.push_back(codegen_text(expr->value.content));
    args.push_back(codegen_token_texts(expr->used_variables));
    out.push_back(codegen_call("ExprNode", std::move(args)));
  } else if (const auto* part = std::get_if<ForeignSourcePart>(&element.value)) {
    out.push_back(compile_foreign_part(*part));
  }
}

// A `y-raw` body: its texts and foreign parts as they are; nothing of the template language.
CompileResult<Unit> compile_raw_node(const Node& node, CodegenValues& out) {
  const auto* with_body = std::get_if<Node::WithBody>(node.value.get());
  if (with_body == nullptr) return Unit{};
  for (const TemplateElement& element : with_body->body.elements) {
    if (std::holds_alternative<Text>(element.value) || std::holds_alternative<ForeignSourcePart>(element.value)) {
      compile_leaf(element, out);
    } else {
      return compile_fail("Internal error: parsed Yelmo syntax reached a <y-raw> body");
    }
  }
  return Unit{};
}

CompileResult<Unit> compile_node(Node node, WorkList& work) {
  const std::string name = node.start_tag().name.content;
  if (name == "y-slot") return compile_slot_or_fill_node(std::move(node), "SlotNode", work);
  if (name == "y-fill") return compile_slot_or_fill_node(std::move(node), "FillNode", work);
  if (name == "y-raw") return compile_raw_node(node, work.back().out);
  if (!starts_with_y(name)) return compile_element_node(std::move(node), work);
  if (is_y_component_name(name) || is_y_element_name(name)) return compile_dynamic_tag_node(std::move(node), work);
  return compile_component_node(std::move(node), "range", work);
}

// Compiles the next element of the innermost frame (a chain with what joins it), which may
// push the frame of a body.
CompileResult<Unit> compile_next_element(WorkList& work) {
  BodyFrame& frame = work.back();
  TemplateElement& element = frame.elements[frame.index];
  auto* node = std::get_if<Node>(&element.value);
  if (node == nullptr) {
    compile_leaf(element, frame.out);
    ++frame.index;
    return Unit{};
  }
  const std::string& name = node->start_tag().name.content;
  if (name == "y-if" || name == "y-for") {
    const bool conditional = name == "y-if";
    const std::string_view leader = conditional ? "y-if" : "y-for";
    ChainContinuations chain =
        collect_chain_continuations(frame.elements, frame.index + 1, chain_continuation_names(leader));
    chain.nodes.insert(chain.nodes.begin(), std::move(*node));
    frame.index = chain.next;
    return compile_node_group(std::move(chain.nodes), conditional ? "IfNode" : "ForNode", leader, std::move(chain.held),
                              work);
  }
  Node taken = std::move(*node);
  ++frame.index;
  return compile_node(std::move(taken), work);
}

// Replaces every run of adjacent Text values, and every run of adjacent Quoted values, by one
// value holding their texts joined.
void merge_adjacent_literals(CodegenValues& values) {
  CodegenValues merged;
  merged.reserve(values.size());
  for (CodegenValue& value : values) {
    if (!merged.empty()) {
      CodegenValue& last = merged.back();
      if (auto* text = std::get_if<CodegenText>(&value.value)) {
        if (auto* previous = std::get_if<CodegenText>(&last.value)) {
          previous->text += text->text;
          continue;
        }
      } else if (auto* quoted = std::get_if<CodegenQuoted>(&value.value)) {
        if (auto* previous = std::get_if<CodegenQuoted>(&last.value)) {
          previous->text += quoted->text;
          continue;
        }
      }
    }
    merged.push_back(std::move(value));
  }
  values = std::move(merged);
}

// Hands the values of a finished body to the node it belongs to, in the enclosing frame.
CompileResult<Unit> complete_body(BodyCompletion completion, CodegenValues body, WorkList& work) {
  if (auto* close = std::get_if<CloseElement>(&completion)) {
    CodegenValues& out = work.back().out;
    for (CodegenValue& value : body) out.push_back(std::move(value));
    out.push_back(codegen_text(std::move(close->closing)));
    return Unit{};
  }
  if (auto* call = std::get_if<FinishNodeCall>(&completion))
    return finish_node_call(std::move(*call), std::move(body), work);
  return continue_node_group(std::move(std::get<FinishGroup>(completion)), std::move(body), work);
}

}  // namespace

std::optional<TargetLanguage> target_language_named(std::string_view name) {
  if (name == "python") return TargetLanguage::Python;
  if (name == "php") return TargetLanguage::Php;
  if (name == "js" || name == "javascript") return TargetLanguage::JavaScript;
  if (name == "go") return TargetLanguage::Go;
  if (name == "rust") return TargetLanguage::Rust;
  return std::nullopt;
}

CompileResult<std::string> compile_template_source(Template tree, const TemplateLanguage& backend) {
  auto values = compile_template_to_values(std::move(tree));
  if (!values.ok()) return support::unexpected(std::move(values).error());
  auto source = backend.generate_code(std::move(values).value());
  if (!source.ok()) return compile_fail(std::move(source).error());
  return std::move(source).value();
}

CompileResult<Unit> push_body(WorkList& work, std::vector<TemplateElement> elements, BodyCompletion completion) {
  if (auto r = lift_control_flow_attributes(elements); !r.ok()) return r;
  BodyFrame frame;
  // Most elements give a value or two (a tag gives its start tag's pieces and its end).
  frame.out.reserve(2 * elements.size() + 2);
  frame.elements = std::move(elements);
  frame.completion = std::move(completion);
  work.push_back(std::move(frame));
  return Unit{};
}

CompileResult<CodegenValues> compile_template_to_values(Template tree) {
  WorkList work;
  if (auto r = push_body(work, std::move(tree.elements), std::monostate{}); !r.ok()) {
    return support::unexpected(std::move(r).error());
  }
  while (true) {
    BodyFrame& frame = work.back();
    if (frame.index < frame.elements.size()) {
      if (auto r = compile_next_element(work); !r.ok()) return support::unexpected(std::move(r).error());
      continue;
    }
    merge_adjacent_literals(frame.out);
    BodyFrame done = std::move(frame);
    work.pop_back();
    if (work.empty()) return std::move(done.out);
    if (auto r = complete_body(std::move(done.completion), std::move(done.out), work); !r.ok()) {
      return support::unexpected(std::move(r).error());
    }
  }
}

std::vector<std::string> compile_unique_variable_names(const std::vector<Token>& tokens) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const Token& token : tokens) {
    std::string name = nfkc_name(token.content);
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

CodegenValue codegen_name_tuple(const std::vector<std::string>& names) {
  CodegenValues items;
  items.reserve(names.size());
  for (const std::string& name : names) items.push_back(codegen_quoted(name));
  return codegen_tuple(std::move(items));
}

CodegenValue codegen_token_texts(const std::vector<Token>& tokens) {
  CodegenValues items;
  items.reserve(tokens.size());
  for (const Token& token : tokens) items.push_back(codegen_quoted(token.content));
  return codegen_tuple(std::move(items));
}

std::vector<Token>& node_used_variables(Node& node) {
  return std::visit([](auto& variant) -> std::vector<Token>& { return variant.used_variables; }, *node.value);
}

std::vector<Token>& node_introduced_variables(Node& node) {
  return std::visit([](auto& variant) -> std::vector<Token>& { return variant.introduced_variables; }, *node.value);
}

HtmlStartTag& node_start_tag(Node& node) {
  return std::visit([](auto& variant) -> HtmlStartTag& { return variant.start_tag; }, *node.value);
}

bool node_contains_fills(const Node& node) {
  return std::visit([](const auto& variant) { return variant.contains_fills; }, *node.value);
}

CodegenValue node_range(const Node& node) {
  const HtmlStartTag& start = node.start_tag();
  const auto* with_body = std::get_if<Node::WithBody>(node.value.get());
  const uint32_t end = with_body != nullptr ? with_body->end_tag.token.end_index : start.token.end_index;
  return codegen_range(start.token.start_index, end);
}

std::optional<std::vector<TemplateElement>> take_node_body(Node& node) {
  auto* with_body = std::get_if<Node::WithBody>(node.value.get());
  if (with_body == nullptr) return std::nullopt;
  return std::move(with_body->body.elements);
}

}  // namespace yelmo::template_parser
