// The pieces of the template compiler that its files share: the writers of code values, the
// walk's view of nodes, the element and attribute compilation (compiler_elements.cpp) and the
// structural tags: chains, slots, fills, components and the dynamic tags
// (compiler_structures.cpp). The walk itself and the entry live in compiler.cpp. Not part of the
// compiler's public entry.
//
// The compiler only reads the tree: the values it writes view the tree's texts, and where it
// needs a changed node (a lifted control-flow wrapper, a resolved dynamic tag) it copies that
// node's shell, never a body, and has the program hold the copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "template_parser/compiler.h"

namespace yelmo::template_parser {

using support::Unit;

// --- Writing code values ------------------------------------------------------------------------

// The name the generated code reads the template source through; the runner defines it.
inline void emit_source(CodegenProgram& out) { out.raw("source"); }
inline void emit_range(CodegenProgram& out, uint64_t start, uint64_t end) {
  out.open_tuple();
  out.integer(start);
  out.integer(end);
  out.close_tuple();
}
inline void emit_token_range(CodegenProgram& out, const Token& token) {
  emit_range(out, token.start_index, token.end_index);
}
// The NFKC form of `name`: `name` itself when it is ASCII, else a text `out` keeps.
std::string_view nfkc_view(std::string_view name, CodegenProgram& out);
// A Tuple of the Quoted texts of `tokens`, in order, duplicates kept, not normalised.
void emit_token_texts(CodegenProgram& out, const std::vector<Token>& tokens);

// The distinct names of the tokens added, in order of first occurrence, written as a Tuple of
// Quoted names: in NFKC form (`normalise`) or exactly as written.
class UniqueNames {
 public:
  explicit UniqueNames(bool normalise) : normalise_(normalise) {}
  void add(CodegenProgram& out, const Token& token);
  void add_all(CodegenProgram& out, std::span<const Token> tokens) {
    // Grown geometrically: a chain adds its branches' names call after call.
    const size_t needed = names_.size() + tokens.size();
    if (needed > names_.capacity()) names_.reserve(std::max(needed, 2 * names_.capacity()));
    for (const Token& token : tokens) add(out, token);
  }
  void emit(CodegenProgram& out) const;

 private:
  static constexpr size_t kSetFrom = 16;  // a short list is searched, a longer one hashed

  bool normalise_;
  std::vector<std::string_view> names_;
  std::unique_ptr<std::unordered_set<std::string_view>> seen_;  // names_, once it is long
};
// The Tuple of the distinct NFKC names of `tokens`.
inline void emit_unique_names(CodegenProgram& out, std::span<const Token> tokens) {
  UniqueNames names(true);
  names.add_all(out, tokens);
  names.emit(out);
}

inline support::Unexpected<CompileError> compile_fail(std::string message) {
  return support::unexpected(CompileError::value(std::move(message)));
}
inline support::Unexpected<CompileError> compile_fail_syntax(std::string message) {
  return support::unexpected(CompileError::syntax(std::move(message)));
}

// --- Nodes as the walk sees them -------------------------------------------------------------------

// A node of the tree, or a changed copy of a node's shell (everything but its body). The body is
// never copied: it stays in the tree, or, for a lifted wrapper, is the one node it wraps. Copies
// are held by the program they are compiled into, so the values may view their texts.
struct NodeRef {
  const Node* node = nullptr;                          // the fields (a wrapper has none; see below)
  std::shared_ptr<Node> shell;                         // holds *node when it is a copy
  const std::vector<TemplateElement>* body = nullptr;  // the body's elements, if it is in the tree
  std::unique_ptr<NodeRef> wrapped;                    // a wrapper's body: the node it wraps
  // An attribute of the start tag that is not the node's: lifted into the wrapper of a plain
  // element, which is read without it instead of copied.
  const HtmlAttr* lifted_attr = nullptr;
  // A lifted wrapper's one attribute: the wrapped node's attribute under the key its rules allow
  // (read in place, not copied into the wrapper's start tag).
  const HtmlAttr* renamed_attr = nullptr;
  std::string_view renamed_key;
  // A lifted wrapper is no node (`node` is null) and is not built as one: it is named after the
  // lifted attribute, spans the node it was lifted from, has no attributes of its own (but
  // `renamed_attr`), contains no fills, uses the source's variables but the lifted attribute's
  // and then the attribute's, and (a loop only) introduces the source's.
  const Node* wrapper_source = nullptr;
  const HtmlAttr* wrapper_lifted = nullptr;
  bool wrapper_loop = false;

  // A node of the tree with its body.
  static NodeRef of(const Node& node);
  // `node` with its body, held by `out`.
  static NodeRef held(Node node, CodegenProgram& out);
  static NodeRef held(std::shared_ptr<Node> node, CodegenProgram& out);

  // Only for a node that is no wrapper.
  const HtmlStartTag& start_tag() const { return node->start_tag(); }
  bool has_body() const { return body != nullptr || wrapped != nullptr; }

  // The fields of a node or a wrapper.
  std::string_view name() const;
  std::span<const HtmlAttr> attrs() const;
  void add_used_variables(UniqueNames& names, CodegenProgram& out) const;
  std::span<const Token> introduced_variables() const;
  bool contains_fills() const;
  void emit_range(CodegenProgram& out) const;
};

// A copy of the shell of `node` (its body empty), to be changed before anything is compiled from
// it; the program holds it.
Node& copy_node_shell(NodeRef& node, CodegenProgram& out);

// The fields the two node variants share, reached without caring which one it is.
const std::vector<Token>& node_used_variables(const Node& node);
const std::vector<Token>& node_introduced_variables(const Node& node);
HtmlStartTag& node_start_tag(Node& node);
bool node_contains_fills(const Node& node);
const Node::WithBody* node_with_body(const Node& node);
// The source range of a node: its start tag's start to the end of its end tag (or of its start
// tag when it has no body).
uint32_t node_source_end(const Node& node);
void emit_node_range(CodegenProgram& out, const Node& node);

// --- The work list ------------------------------------------------------------------------------
//
// Node bodies nest as deeply as the tree does, so the walk keeps its own stack of bodies being
// compiled instead of recursing: a node with a body writes what comes before the body, pushes a
// frame for the body with the completion that finishes the node, and the walk goes on with the
// body's elements. When a frame runs out of elements it is popped, and its completion writes what
// comes after the body. Values are written in output order into one program, the first frame's.

// A markup element: after the body, its end tag as written (`verbatim`) or as "</name>".
struct CloseElement {
  std::string_view text;
  bool verbatim = false;
};
// A "SlotNode", "FillNode" or "ComponentNode" call whose arguments up to the body are written;
// the node supplies the rest.
struct FinishNodeCall {
  std::string_view call_name;
  NodeRef node;
  std::string_view kind_word;  // components only: "range" or "element"
};
// An "IfNode" or "ForNode" chain, one branch per node; `current` is the node whose body is open.
struct FinishGroup {
  std::string_view call_name;
  std::vector<NodeRef> nodes;
  size_t current = 0;
  UniqueNames used{false};             // used variables of the branches so far, as written
  std::vector<std::string_view> held;  // white-space texts to write after the call
};
using BodyCompletion = std::variant<std::monostate, CloseElement, FinishNodeCall, FinishGroup>;

struct BodyFrame {
  const std::vector<TemplateElement>* elements = nullptr;  // a body in the tree
  std::unique_ptr<NodeRef> wrapped;                        // or a wrapper's body: its one node
  size_t index = 0;                                        // the next element to compile
  BodyCompletion completion;
  CodegenProgram out;  // the values so far: the first frame's; the others' stay empty

  size_t size() const { return elements != nullptr ? elements->size() : (wrapped ? 1 : 0); }
};
using WorkList = std::vector<BodyFrame>;

// The program the walk writes into.
inline CodegenProgram& program_of(WorkList& work) { return work.front().out; }

// Pushes a body (tree elements or a wrapper's node) as a new frame, to finish with `completion`.
void push_body(WorkList& work, const std::vector<TemplateElement>* elements, std::unique_ptr<NodeRef> wrapped,
               BodyCompletion completion);

// --- Elements and attributes (compiler_elements.cpp) -------------------------------------------

// An ordinary markup element into the innermost frame (its body as a new frame).
CompileResult<Unit> compile_element_node(NodeRef node, WorkList& work);
// One attribute call by the attribute's kind ("StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr"
// or "ForeignHtmlAttr"), naming the attribute `key` (its own key, but for a lifted wrapper's
// attribute); a meta attribute is an internal error.
CompileResult<Unit> compile_html_attribute(const HtmlAttr& attr, std::string_view key, CodegenProgram& out);
// The calls of the attributes `attrs` that `take` accepts, in order; the first error ends it.
template <typename Take>
CompileResult<Unit> compile_attribute_items(std::span<const HtmlAttr> attrs, Take take, CodegenProgram& out) {
  for (const HtmlAttr& attr : attrs) {
    if (!take(attr)) continue;
    if (auto r = compile_html_attribute(attr, attr.key.content, out); !r.ok()) return r;
  }
  return Unit{};
}
// The Tuple of those calls.
template <typename Take>
CompileResult<Unit> compile_attribute_calls(const std::vector<HtmlAttr>& attrs, Take take, CodegenProgram& out) {
  out.open_tuple();
  if (auto r = compile_attribute_items(attrs, take, out); !r.ok()) return r;
  out.close_tuple();
  return Unit{};
}
// The Tuple of the calls of the attributes of `node` that `take` accepts (a wrapper's attribute
// under its renamed key).
template <typename Take>
CompileResult<Unit> compile_node_attribute_calls(const NodeRef& node, Take take, CodegenProgram& out) {
  out.open_tuple();
  if (auto r = compile_attribute_items(node.attrs(), take, out); !r.ok()) return r;
  if (node.renamed_attr != nullptr && take(*node.renamed_attr)) {
    if (auto r = compile_html_attribute(*node.renamed_attr, node.renamed_key, out); !r.ok()) return r;
  }
  out.close_tuple();
  return Unit{};
}
inline bool all_attributes(const HtmlAttr&) { return true; }
// The attribute call `call_name` over `attr` named `key` (one of the three value-carrying
// attribute calls).
CompileResult<Unit> compile_template_attribute_value(std::string_view call_name, const HtmlAttr& attr,
                                                     std::string_view key, CodegenProgram& out);
// The literal text of `token` cut around `parts` (ordered by start), the parts as ForeignNode
// calls; `body` writes the texts as items of a body list.
CompileResult<Unit> compile_foreign_literal_pieces(const Token& token, const std::vector<ForeignSourcePart>& parts,
                                                   bool body, CodegenProgram& out);
void compile_foreign_part(const ForeignSourcePart& part, CodegenProgram& out);

// --- Structural tags (compiler_structures.cpp) ---------------------------------------------------

// The chain continuation names of a leader ("y-if" -> "y-elif", "y-else"; "y-for" -> "y-empty").
std::span<const std::string_view> chain_continuation_names(std::string_view leader);

// One "IfNode" or "ForNode" call over a chain whose first node is named `leader`, followed by
// the `held` texts, into the innermost frame.
CompileResult<Unit> compile_chain(std::vector<NodeRef> nodes, std::string_view call_name, std::string_view leader,
                                  std::vector<std::string_view> held, WorkList& work);
// The same over nodes and texts the caller hands over.
CompileResult<Unit> compile_node_group(std::vector<Node> nodes, std::string_view call_name, std::string_view leader,
                                       std::vector<std::string> held, WorkList& work);
// "SlotNode" or "FillNode" into the innermost frame.
CompileResult<Unit> compile_slot_or_fill_node(NodeRef node, std::string_view call_name, WorkList& work);
// "ComponentNode"; `kind_word` is "range" for a component, "element" for a `y-element` kept as one.
CompileResult<Unit> compile_component_node(NodeRef node, std::string_view kind_word, WorkList& work);
inline CompileResult<Unit> compile_component_node(Node node, std::string_view kind_word, WorkList& work) {
  return compile_component_node(NodeRef::held(std::move(node), program_of(work)), kind_word, work);
}
// A `y-component` or `y-element` node resolved by its static name.
CompileResult<Unit> compile_dynamic_tag_node(NodeRef node, WorkList& work);
// The completions of the structural calls: the arguments after the body finish the call, or
// the group's open branch (opening the next branch's body, if any).
CompileResult<Unit> finish_node_call(FinishNodeCall pending, WorkList& work);
CompileResult<Unit> continue_node_group(FinishGroup group, WorkList& work);

// The fixed `is` name of a dynamic tag, or none (a `y-bind`, or no non-empty `is` value).
std::optional<std::string_view> static_dynamic_tag_name(const Node& node);
// An ASCII letter, then ASCII letters, digits, "-", "." and "_".
bool is_valid_html_tag_name(std::string_view name);

}  // namespace yelmo::template_parser
