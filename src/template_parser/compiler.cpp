// The compile entry and the walk over a template's elements: a node's control-flow attribute is
// lifted into a wrapper node as the walk reaches it, then every element is dispatched by its kind
// and tag name; adjacent markup texts are joined as they are written. Nested bodies go on the
// walk's own work list (compiler_internal.h), so the depth of the tree does not reach the machine
// stack.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "template_parser/compiler_internal.h"
#include "template_parser/nfkc.h"
#include "template_parser/parser_context.h"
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

// The key under which the wrapper of a lifted `attr` carries it, decided by the built-in rules of
// its key: none ("y-else", "y-empty": the wrapper has no attribute), or the one allowed name
// ("cond", "each").
CompileResult<std::optional<std::string_view>> wrapper_attribute_key(const HtmlAttr& attr) {
  const auto& key = attr.key.content;
  const auto& rules = builtin_tag_rules();
  const auto found = rules.find(key.str());
  auto fail = [&key](std::string_view why) {
    return compile_fail("Unexpected TagRules for control flow tag '" + key + "': " + std::string(why));
  };
  if (found == rules.end()) return fail("not found in rules");
  const auto& allowed = found->second.allowed_attrs;
  if (!allowed) return fail("allows any attributes");
  if (allowed->empty()) return std::optional<std::string_view>();
  if (allowed->size() != 1 || (*allowed)[0].size() != 1) {
    return fail("tag allows multiple attributes, expected at most one");
  }
  return std::optional<std::string_view>((*allowed)[0][0]);
}

// Whether the walk replaces `node` by the wrapper of a control-flow attribute.
bool needs_lifting(const Node& node) {
  const HtmlStartTag& tag = node.start_tag();
  return !is_control_flow_tag(tag.name.content) && has_control_flow_attribute(tag);
}

// The name the node goes by once lifted.
std::string_view lifted_name(const Node& node) {
  const HtmlStartTag& tag = node.start_tag();
  if (!needs_lifting(node)) return tag.name.content;
  return tag.attrs[lifted_attribute_index(tag)].key.content;
}

// The start tag of `tag` with `attrs` in place of its attributes.
HtmlStartTag start_tag_with(const HtmlStartTag& tag, std::vector<HtmlAttr> attrs) {
  HtmlStartTag out;
  out.token = tag.token;
  out.name = tag.name;
  out.attrs = std::move(attrs);
  out.is_self_closing = tag.is_self_closing;
  out.comments = tag.comments;
  out.foreign_parts = tag.foreign_parts;
  return out;
}

// Calls `visit` with each variable `source` uses but those of its attribute `lifted`, in order.
template <typename Visit>
void for_each_remaining_use(const Node& source, const HtmlAttr& lifted, Visit visit) {
  for (const Token& token : node_used_variables(source)) {
    bool lifted_use = false;
    for (const Token& attr_token : lifted.used_variables) lifted_use = lifted_use || token == attr_token;
    if (!lifted_use) visit(token);
  }
}

// Replaces `node` by a wrapper named after its first control-flow attribute, whose body holds the
// node without that attribute. The wrapper spans exactly the node's source range; it is read
// from the source node and the attribute (NodeRef), never built as a node.
CompileResult<NodeRef> lift_control_flow_attribute(NodeRef node, CodegenProgram& out) {
  // The source node stays alive (in the tree or held by `out`) as long as the program.
  const Node& source = *node.node;
  const HtmlStartTag& source_tag = source.start_tag();
  const size_t index = lifted_attribute_index(source_tag);
  const HtmlAttr& lifted = source_tag.attrs[index];
  const auto& key = lifted.key.content;

  auto wrapper_key = wrapper_attribute_key(lifted);
  if (!wrapper_key.ok()) return support::unexpected(std::move(wrapper_key).error());

  // A plain element with no other control-flow attribute is compiled from its start tag without
  // the lifted attribute: of the fields a copy would change (attributes, used and introduced
  // variables) an element reads only the attributes.
  size_t control_flow = 0;
  for (const HtmlAttr& attr : source_tag.attrs) control_flow += is_control_flow_tag(attr.key.content) ? 1 : 0;
  const bool read_in_place = !starts_with_y(source_tag.name.content) && control_flow == 1;

  const bool loop = key == "y-for";
  const Node::WithBody* with_body = node_with_body(source);

  // Otherwise the wrapped node is the source's shell without the attribute and its uses.
  auto inner = [&]() -> Node {
    std::vector<HtmlAttr> kept_attrs;
    kept_attrs.reserve(source_tag.attrs.size() - 1);
    for (size_t i = 0; i < source_tag.attrs.size(); ++i) {
      if (i != index) kept_attrs.push_back(source_tag.attrs[i]);
    }
    HtmlStartTag tag = start_tag_with(source_tag, std::move(kept_attrs));
    std::vector<Token> inner_used;
    for_each_remaining_use(source, lifted, [&inner_used](const Token& token) { inner_used.push_back(token); });
    std::vector<Token> introduced = loop ? std::vector<Token>{} : node_introduced_variables(source);
    const std::vector<Comment>& source_comments =
        std::visit([](const auto& v) -> const auto& { return v.comments; }, *source.value);
    if (with_body == nullptr) {
      return Node{Node::SelfClosing{std::move(tag), std::move(inner_used), std::move(introduced), source_comments,
                                    node_contains_fills(source)}};
    }
    Node::WithBody shell;
    shell.start_tag = std::move(tag);
    shell.end_tag = with_body->end_tag;
    shell.used_variables = std::move(inner_used);
    shell.introduced_variables = std::move(introduced);
    shell.comments = source_comments;
    shell.contains_fills = with_body->contains_fills;
    return Node{std::move(shell)};
  };
  std::unique_ptr<NodeRef> wrapped;
  if (read_in_place) {
    wrapped = std::make_unique<NodeRef>(std::move(node));
    wrapped->lifted_attr = &lifted;
  } else {
    wrapped = std::make_unique<NodeRef>(NodeRef::held(inner(), out));
    wrapped->body = node.body;
    wrapped->wrapped = std::move(node.wrapped);
  }

  NodeRef lifted_node;
  lifted_node.wrapped = std::move(wrapped);
  lifted_node.wrapper_source = &source;
  lifted_node.wrapper_lifted = &lifted;
  lifted_node.wrapper_loop = loop;
  if (const std::optional<std::string_view>& renamed = wrapper_key.value()) {
    lifted_node.renamed_attr = &lifted;
    lifted_node.renamed_key = *renamed;
  }
  return lifted_node;
}

// --- Dispatch --------------------------------------------------------------------------------------

// A text, expression or foreign element: one item of the body list.
void compile_leaf(const TemplateElement& element, CodegenProgram& out) {
  if (const auto* text = std::get_if<Text>(&element.value)) {
    out.body_text(text->token.content);
  } else if (const auto* expr = std::get_if<Expr>(&element.value)) {
    out.open_call("ExprNode");
    emit_source(out);
    emit_token_range(out, expr->token);
    out.text(expr->value.content);
    emit_token_texts(out, expr->used_variables);
    out.close_call();
  } else if (const auto* part = std::get_if<ForeignSourcePart>(&element.value)) {
    compile_foreign_part(*part, out);
  }
}

// A `y-raw` body: its texts and foreign parts as they are; nothing of the template language.
CompileResult<Unit> compile_raw_node(const NodeRef& node, CodegenProgram& out) {
  if (node.wrapped != nullptr) return compile_fail("Internal error: parsed Yelmo syntax reached a <y-raw> body");
  if (node.body == nullptr) return Unit{};
  for (const TemplateElement& element : *node.body) {
    if (std::holds_alternative<Text>(element.value) || std::holds_alternative<ForeignSourcePart>(element.value)) {
      compile_leaf(element, out);
    } else {
      return compile_fail("Internal error: parsed Yelmo syntax reached a <y-raw> body");
    }
  }
  return Unit{};
}

CompileResult<Unit> compile_node(NodeRef node, WorkList& work) {
  const std::string_view name = node.name();
  if (name == "y-slot") return compile_slot_or_fill_node(std::move(node), "SlotNode", work);
  if (name == "y-fill") return compile_slot_or_fill_node(std::move(node), "FillNode", work);
  if (name == "y-raw") return compile_raw_node(node, program_of(work));
  if (!starts_with_y(name)) return compile_element_node(std::move(node), work);
  if (is_y_component_name(name) || is_y_element_name(name)) return compile_dynamic_tag_node(std::move(node), work);
  return compile_component_node(std::move(node), "range", work);
}

// `node` as the walk compiles it: lifted when it carries a control-flow attribute.
CompileResult<NodeRef> walk_node(NodeRef node, CodegenProgram& out) {
  if (node.node == nullptr || node.lifted_attr != nullptr || !needs_lifting(*node.node)) return node;
  return lift_control_flow_attribute(std::move(node), out);
}

struct ChainContinuations {
  std::vector<NodeRef> nodes;          // the chain, its leader first
  std::vector<std::string_view> held;  // white-space texts after the chain, to write after its call
  size_t next = 0;                     // index of the first element not consumed
};

// Looks at `elements` from `from` on: white-space-only texts are held, a node named by one of
// `names` joins the chain (dropping the held texts), anything else ends the chain unconsumed.
CompileResult<Unit> collect_chain_continuations(const std::vector<TemplateElement>& elements, size_t from,
                                                std::span<const std::string_view> names,
                                                ChainContinuations& chain, CodegenProgram& out) {
  size_t index = from;
  for (; index < elements.size(); ++index) {
    const TemplateElement& element = elements[index];
    if (const auto* text = std::get_if<Text>(&element.value)) {
      if (!is_blank(text->token.content)) break;
      chain.held.push_back(text->token.content);
      continue;
    }
    const auto* node = std::get_if<Node>(&element.value);
    if (node == nullptr) break;
    const std::string_view name = lifted_name(*node);
    bool continues = false;
    for (std::string_view continuation : names) continues = continues || name == continuation;
    if (!continues) break;
    auto taken = walk_node(NodeRef::of(*node), out);
    if (!taken.ok()) return support::unexpected(std::move(taken).error());
    chain.nodes.push_back(std::move(taken).value());
    chain.held.clear();
  }
  // Held texts are written after the chain's call, so the walk resumes after them.
  chain.next = index;
  return Unit{};
}

// The walk reads each node's box, its attributes and its body's elements (and an expression's
// names), which lie wherever the parse put them: on a large tree nearly every one is a wait for memory. Asking for the box two
// elements ahead and for what it points to one element ahead hides most of that wait. (A prefetch
// never faults and changes nothing; the last byte of a box holds the variant's index.)
void prefetch_ahead(const std::vector<TemplateElement>& elements, size_t index) {
  if (index + 2 < elements.size()) {
    if (const auto* node = std::get_if<Node>(&elements[index + 2].value)) {
      const auto* box = node->value.get();
      __builtin_prefetch(box);
      __builtin_prefetch(reinterpret_cast<const char*>(box) + sizeof(*box) - 1);
    }
  }
  if (index + 1 < elements.size()) {
    const TemplateElement& next = elements[index + 1];
    if (const auto* node = std::get_if<Node>(&next.value)) {
      __builtin_prefetch(node->start_tag().attrs.data());
      if (const Node::WithBody* with_body = node_with_body(*node)) __builtin_prefetch(with_body->body.elements.data());
    } else if (const auto* expr = std::get_if<Expr>(&next.value)) {
      __builtin_prefetch(expr->used_variables.data());
    }
  }
}

// Compiles the next element of the innermost frame (a chain with what joins it), which may
// push the frame of a body.
CompileResult<Unit> compile_next_element(WorkList& work) {
  BodyFrame& frame = work.back();
  NodeRef taken;
  if (frame.elements != nullptr) {
    prefetch_ahead(*frame.elements, frame.index);
    const TemplateElement& element = (*frame.elements)[frame.index];
    const auto* node = std::get_if<Node>(&element.value);
    if (node == nullptr) {
      compile_leaf(element, program_of(work));
      ++frame.index;
      return Unit{};
    }
    taken = NodeRef::of(*node);
  } else {
    taken = std::move(*frame.wrapped);
  }
  auto walked = walk_node(std::move(taken), program_of(work));
  if (!walked.ok()) return support::unexpected(std::move(walked).error());
  NodeRef node = std::move(walked).value();
  const std::string_view name = node.name();
  if (name == "y-if" || name == "y-for") {
    const bool conditional = name == "y-if";
    const std::string_view leader = conditional ? "y-if" : "y-for";
    ChainContinuations chain;
    chain.nodes.push_back(std::move(node));
    chain.next = frame.index + 1;
    if (frame.elements != nullptr) {
      if (auto r = collect_chain_continuations(*frame.elements, frame.index + 1, chain_continuation_names(leader),
                                               chain, program_of(work));
          !r.ok()) {
        return r;
      }
    }
    frame.index = chain.next;
    return compile_chain(std::move(chain.nodes), conditional ? "IfNode" : "ForNode", leader, std::move(chain.held),
                         work);
  }
  ++frame.index;
  return compile_node(std::move(node), work);
}

// Writes what follows a finished body, in the enclosing frame.
CompileResult<Unit> complete_body(BodyCompletion completion, WorkList& work) {
  if (auto* close = std::get_if<CloseElement>(&completion)) {
    CodegenProgram& out = program_of(work);
    if (close->verbatim) {
      out.body_text(close->text);
    } else {
      out.body_text("</");
      out.body_text(close->text);
      out.body_text(">");
    }
    return Unit{};
  }
  if (auto* call = std::get_if<FinishNodeCall>(&completion)) return finish_node_call(std::move(*call), work);
  return continue_node_group(std::move(std::get<FinishGroup>(completion)), work);
}

// Where the template's last element ends in its source (about the source's length).
size_t source_extent(const Template& tree) {
  if (tree.elements.empty()) return 0;
  const TemplateElement& last = tree.elements.back();
  if (const auto* node = std::get_if<Node>(&last.value)) return node_source_end(*node);
  if (const auto* text = std::get_if<Text>(&last.value)) return text->token.end_index;
  if (const auto* expr = std::get_if<Expr>(&last.value)) return expr->token.end_index;
  return std::get<ForeignSourcePart>(last.value).token.end_index;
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

CompileResult<std::string> compile_template_source(const Template& tree, const TemplateLanguage& backend) {
  auto program = compile_template_to_program(tree);
  if (!program.ok()) return support::unexpected(std::move(program).error());
  auto source = backend.generate_code(program.value());
  if (!source.ok()) return compile_fail(std::move(source).error());
  return std::move(source).value();
}

void push_body(WorkList& work, const std::vector<TemplateElement>* elements, std::unique_ptr<NodeRef> wrapped,
               BodyCompletion completion) {
  BodyFrame& frame = work.emplace_back();  // built in place: a frame is large
  frame.elements = elements;
  frame.wrapped = std::move(wrapped);
  frame.completion = std::move(completion);
}

CompileResult<CodegenProgram> compile_template_to_program(const Template& tree) {
  WorkList work(1);
  work.back().elements = &tree.elements;
  // A page of markup compiles to about one step per five or six bytes of source; reserving a
  // little more once spares the program's growth (a copy of every step so far, each time) on a
  // large template. Capped, so that a huge template of few steps reserves little it never uses.
  constexpr size_t kMostReservedSteps = size_t{1} << 20;
  program_of(work).reserve(std::min(source_extent(tree) / 4, kMostReservedSteps));
  while (true) {
    BodyFrame& frame = work.back();
    if (frame.index < frame.size()) {
      if (auto r = compile_next_element(work); !r.ok()) return support::unexpected(std::move(r).error());
      continue;
    }
    if (work.size() == 1) return std::move(program_of(work));
    BodyCompletion completion = std::move(frame.completion);
    work.pop_back();
    if (auto r = complete_body(std::move(completion), work); !r.ok()) return support::unexpected(std::move(r).error());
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

void emit_token_texts(CodegenProgram& out, const std::vector<Token>& tokens) {
  out.open_tuple();
  for (const Token& token : tokens) out.quoted(token.content);
  out.close_tuple();
}

std::string_view nfkc_view(std::string_view name, CodegenProgram& out) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return out.keep(nfkc_name(name));
  }
  return name;  // NFKC leaves ASCII names as they are
}

void UniqueNames::add(CodegenProgram& out, const Token& token) {
  const std::string_view name = normalise_ ? nfkc_view(token.content, out) : std::string_view(token.content);
  if (names_.size() >= kSetFrom) {
    if (!seen_) seen_ = std::make_unique<std::unordered_set<std::string_view>>(names_.begin(), names_.end());
    if (seen_->insert(name).second) names_.push_back(name);
    return;
  }
  for (std::string_view known : names_) {
    if (known == name) return;
  }
  names_.push_back(name);
}

void UniqueNames::emit(CodegenProgram& out) const {
  out.open_tuple();
  for (std::string_view name : names_) out.quoted(name);
  out.close_tuple();
}

NodeRef NodeRef::of(const Node& node) {
  NodeRef ref;
  ref.node = &node;
  if (const Node::WithBody* with_body = node_with_body(node)) ref.body = &with_body->body.elements;
  return ref;
}

NodeRef NodeRef::held(Node node, CodegenProgram& out) { return held(std::make_shared<Node>(std::move(node)), out); }

NodeRef NodeRef::held(std::shared_ptr<Node> shell, CodegenProgram& out) {
  out.hold(shell);
  NodeRef ref = NodeRef::of(*shell);
  ref.shell = std::move(shell);
  return ref;
}

std::string_view NodeRef::name() const {
  return node != nullptr ? std::string_view(node->start_tag().name.content) : std::string_view(wrapper_lifted->key.content);
}

std::span<const HtmlAttr> NodeRef::attrs() const {
  if (node == nullptr) return {};
  return node->start_tag().attrs;
}

void NodeRef::add_used_variables(UniqueNames& names, CodegenProgram& out) const {
  if (node != nullptr) return names.add_all(out, node_used_variables(*node));
  for_each_remaining_use(*wrapper_source, *wrapper_lifted, [&](const Token& token) { names.add(out, token); });
  names.add_all(out, wrapper_lifted->used_variables);
}

std::span<const Token> NodeRef::introduced_variables() const {
  if (node != nullptr) return node_introduced_variables(*node);
  if (wrapper_loop) return node_introduced_variables(*wrapper_source);
  return {};
}

bool NodeRef::contains_fills() const { return node != nullptr && node_contains_fills(*node); }

void NodeRef::emit_range(CodegenProgram& out) const {
  const Node& spanned = node != nullptr ? *node : *wrapper_source;
  emit_node_range(out, spanned);
}

namespace {
Node shell_of(const Node& node) {
  const Node::WithBody* with_body = node_with_body(node);
  if (with_body == nullptr) return node;  // nothing but the shell
  Node::WithBody shell;
  shell.start_tag = with_body->start_tag;
  shell.end_tag = with_body->end_tag;
  shell.used_variables = with_body->used_variables;
  shell.introduced_variables = with_body->introduced_variables;
  shell.comments = with_body->comments;
  shell.contains_fills = with_body->contains_fills;
  return Node{std::move(shell)};
}
}  // namespace

Node& copy_node_shell(NodeRef& node, CodegenProgram& out) {
  auto shell = std::make_shared<Node>(shell_of(*node.node));
  out.hold(shell);
  node.node = shell.get();
  node.shell = std::move(shell);
  return *node.shell;
}

const std::vector<Token>& node_used_variables(const Node& node) {
  return std::visit([](const auto& variant) -> const std::vector<Token>& { return variant.used_variables; },
                    *node.value);
}

const std::vector<Token>& node_introduced_variables(const Node& node) {
  return std::visit([](const auto& variant) -> const std::vector<Token>& { return variant.introduced_variables; },
                    *node.value);
}

HtmlStartTag& node_start_tag(Node& node) {
  return std::visit([](auto& variant) -> HtmlStartTag& { return variant.start_tag; }, *node.value);
}

bool node_contains_fills(const Node& node) {
  return std::visit([](const auto& variant) { return variant.contains_fills; }, *node.value);
}

const Node::WithBody* node_with_body(const Node& node) { return std::get_if<Node::WithBody>(node.value.get()); }

uint32_t node_source_end(const Node& node) {
  const Node::WithBody* with_body = node_with_body(node);
  return with_body != nullptr ? with_body->end_tag.token.end_index : node.start_tag().token.end_index;
}

void emit_node_range(CodegenProgram& out, const Node& node) {
  emit_range(out, node.start_tag().token.start_index, node_source_end(node));
}

}  // namespace yelmo::template_parser
