// The pieces of the template compiler that its files share: small builders of code values, the
// element and attribute compilation (compiler_elements.cpp) and the structural tags: chains,
// slots, fills, components and the dynamic tags (compiler_structures.cpp). The walk itself and
// the entry live in compiler.cpp. Not part of the compiler's public entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "template_parser/compiler.h"

namespace yelmo::template_parser {

using support::Unit;

// --- Code value builders ----------------------------------------------------------------------

inline CodegenValue codegen_raw(std::string text) { return {CodegenRaw{std::move(text)}}; }
inline CodegenValue codegen_text(std::string text) { return {CodegenText{std::move(text)}}; }
inline CodegenValue codegen_quoted(std::string text) { return {CodegenQuoted{std::move(text)}}; }
inline CodegenValue codegen_int(uint64_t value) { return {CodegenInt{value}}; }
inline CodegenValue codegen_bool(bool value) { return {CodegenBool{value}}; }
inline CodegenValue codegen_tuple(CodegenValues items) { return {CodegenTuple{std::move(items)}}; }
inline CodegenValue codegen_list(CodegenValues items) { return {CodegenList{std::move(items)}}; }
inline CodegenValue codegen_call(std::string name, CodegenValues args) {
  return {CodegenCall{std::move(name), std::move(args)}};
}

// The name the generated code reads the template source through; the runner defines it.
inline CodegenValue codegen_source() { return codegen_raw("source"); }
inline CodegenValue codegen_range(uint64_t start, uint64_t end) {
  CodegenValues pair;
  pair.push_back(codegen_int(start));
  pair.push_back(codegen_int(end));
  return codegen_tuple(std::move(pair));
}
inline CodegenValue codegen_token_range(const Token& token) {
  return codegen_range(token.start_index, token.end_index);
}
// A Tuple of Quoted names.
CodegenValue codegen_name_tuple(const std::vector<std::string>& names);
// A Tuple of the Quoted texts of `tokens`, in order, duplicates kept, not normalised.
CodegenValue codegen_token_texts(const std::vector<Token>& tokens);

inline support::Unexpected<CompileError> compile_fail(std::string message) {
  return support::unexpected(CompileError::value(std::move(message)));
}
inline support::Unexpected<CompileError> compile_fail_syntax(std::string message) {
  return support::unexpected(CompileError::syntax(std::move(message)));
}

// --- The work list ------------------------------------------------------------------------------
//
// Node bodies nest as deeply as the tree does, so the walk keeps its own stack of bodies being
// compiled instead of recursing: a node with a body emits what comes before the body, pushes a
// frame for the body with the completion that finishes the node, and the walk goes on with the
// body's elements. When a frame runs out of elements its values are merged, the frame is popped,
// and its completion hands the values to the node's call in the enclosing frame.

// A markup element: the body's values, then `closing` (the end tag), go to the enclosing frame.
struct CloseElement {
  std::string closing;
};
// A "SlotNode", "FillNode" or "ComponentNode" call whose arguments up to the body are made; the
// node (without its body) supplies the rest.
struct FinishNodeCall {
  std::string call_name;
  CodegenValues args;
  Node node;
  std::string kind_word;  // components only: "range" or "element"
};
// An "IfNode" or "ForNode" chain, one branch per node; `current` is the node whose body is open.
struct FinishGroup {
  std::string call_name;
  std::vector<Node> nodes;
  size_t current = 0;
  CodegenValues branches;
  CodegenValues branch;           // the open branch's range and attribute calls
  CodegenValue introduced;        // the open branch's introduced names
  std::vector<Token> used;        // used variables of the branches so far
  std::vector<std::string> held;  // white-space texts to emit after the call
};
using BodyCompletion = std::variant<std::monostate, CloseElement, FinishNodeCall, FinishGroup>;

struct BodyFrame {
  std::vector<TemplateElement> elements;
  size_t index = 0;   // the next element to compile
  CodegenValues out;  // the values so far
  BodyCompletion completion;
};
using WorkList = std::vector<BodyFrame>;

// Lifts the control-flow attributes of `elements` and pushes them as a new frame.
CompileResult<Unit> push_body(WorkList& work, std::vector<TemplateElement> elements, BodyCompletion completion);

// --- Nodes ------------------------------------------------------------------------------------

// The fields the two node variants share, reached without caring which one it is.
std::vector<Token>& node_used_variables(Node& node);
std::vector<Token>& node_introduced_variables(Node& node);
HtmlStartTag& node_start_tag(Node& node);
bool node_contains_fills(const Node& node);
// The source range of a node: its start tag's start to the end of its end tag (or of its start
// tag when it has no body).
CodegenValue node_range(const Node& node);
// The elements of the node's body, moved out of it (none without a body).
std::optional<std::vector<TemplateElement>> take_node_body(Node& node);

// --- Elements and attributes (compiler_elements.cpp) -------------------------------------------

// An ordinary markup element into the innermost frame (its body as a new frame).
CompileResult<Unit> compile_element_node(Node node, WorkList& work);
// One attribute call by the attribute's kind ("StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr"
// or "ForeignHtmlAttr"); a meta attribute is an internal error.
CompileResult<CodegenValue> compile_html_attribute(const HtmlAttr& attr);
// The Tuple of the calls of `attrs`, in order; the first error ends it.
CompileResult<CodegenValue> compile_attribute_calls(const std::vector<HtmlAttr>& attrs);
// The attribute call `call_name` over `attr` (one of the three value-carrying attribute calls).
CompileResult<CodegenValue> compile_template_attribute_value(std::string_view call_name, const HtmlAttr& attr);
// The literal text of `token` cut around `parts` (ordered by start), the parts as ForeignNode calls.
CompileResult<CodegenValues> compile_foreign_literal_pieces(const Token& token,
                                                            const std::vector<ForeignSourcePart>& parts);
CodegenValue compile_foreign_part(const ForeignSourcePart& part);

// --- Structural tags (compiler_structures.cpp) ---------------------------------------------------

// The chain continuation names of a leader ("y-if" -> "y-elif", "y-else"; "y-for" -> "y-empty").
std::vector<std::string_view> chain_continuation_names(std::string_view leader);

struct ChainContinuations {
  std::vector<Node> nodes;        // the continuation nodes taken, in order
  std::vector<std::string> held;  // white-space texts after the chain, to emit after its call
  size_t next = 0;                // index of the first element not consumed
};
// Looks at `elements` from `from` on: white-space-only texts are held, a node named by one of
// `names` joins the chain (dropping the held texts), anything else ends the chain unconsumed.
// Moves the taken nodes out of `elements`.
ChainContinuations collect_chain_continuations(std::vector<TemplateElement>& elements, size_t from,
                                               const std::vector<std::string_view>& names);

// One "IfNode" or "ForNode" call over a chain whose first node is named `leader`, followed by
// the `held` texts, into the innermost frame.
CompileResult<Unit> compile_node_group(std::vector<Node> nodes, std::string_view call_name, std::string_view leader,
                                       std::vector<std::string> held, WorkList& work);
// "SlotNode" or "FillNode" into the innermost frame.
CompileResult<Unit> compile_slot_or_fill_node(Node node, std::string_view call_name, WorkList& work);
// "ComponentNode"; `kind_word` is "range" for a component, "element" for a `y-element` kept as one.
CompileResult<Unit> compile_component_node(Node node, std::string_view kind_word, WorkList& work);
// A `y-component` or `y-element` node resolved by its static name.
CompileResult<Unit> compile_dynamic_tag_node(Node node, WorkList& work);
// The completions of the structural calls: the body's values finish the call (appended to the
// innermost frame), or the group's open branch (opening the next branch's body, if any).
CompileResult<Unit> finish_node_call(FinishNodeCall pending, CodegenValues body, WorkList& work);
CompileResult<Unit> continue_node_group(FinishGroup group, CodegenValues body, WorkList& work);

// The fixed `is` name of a dynamic tag, or none (a `y-bind`, or no non-empty `is` value).
std::optional<std::string> static_dynamic_tag_name(const Node& node);
// An ASCII letter, then ASCII letters, digits, "-", "." and "_".
bool is_valid_html_tag_name(std::string_view name);

}  // namespace yelmo::template_parser
