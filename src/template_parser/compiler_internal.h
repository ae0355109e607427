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

// --- Nodes ------------------------------------------------------------------------------------
//
// The walk recurses once per nested body: compile_template_to_values -> a node compiler ->
// compile_node_body -> compile_template_to_values. So the node compilers work on the node in place
// (moving its body out) and keep their frames small; what does not recurse lives in helpers that
// are never inlined into them. The depth is bounded by the tree records (kMaxNodeDepth nested
// bodies; lifting adds at most two wrappers per node).

// The fields the two node variants share, reached without caring which one it is.
std::vector<Token>& node_used_variables(Node& node);
std::vector<Token>& node_introduced_variables(Node& node);
HtmlStartTag& node_start_tag(Node& node);
bool node_contains_fills(const Node& node);
// The source range of a node: its start tag's start to the end of its end tag (or of its start
// tag when it has no body).
CodegenValue node_range(const Node& node);
// The values of the node's body (compiled and merged), or an empty list without a body. Moves
// the body out of the node.
CompileResult<CodegenValues> compile_node_body(Node& node);

// --- Elements and attributes (compiler_elements.cpp) -------------------------------------------

// An ordinary markup element, appended to `out`. Moves the body out of `node`.
CompileResult<Unit> compile_element_node(Node& node, CodegenValues& out);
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

// One "IfNode" or "ForNode" call over a chain whose first node is named `leader`.
CompileResult<CodegenValue> compile_node_group(std::vector<Node>& nodes, std::string_view call_name,
                                               std::string_view leader);
// "SlotNode" or "FillNode".
CompileResult<CodegenValue> compile_slot_or_fill_node(Node& node, std::string_view call_name);
// "ComponentNode"; `kind_word` is "range" for a component, "element" for a `y-element` kept as one.
CompileResult<CodegenValue> compile_component_node(Node& node, std::string_view kind_word);
// A `y-component` or `y-element` node resolved by its static name, appended to `out`.
CompileResult<Unit> compile_dynamic_tag_node(Node& node, CodegenValues& out);

// The fixed `is` name of a dynamic tag, or none (a `y-bind`, or no non-empty `is` value).
std::optional<std::string> static_dynamic_tag_name(const Node& node);
// An ASCII letter, then ASCII letters, digits, "-", "." and "_".
bool is_valid_html_tag_name(std::string_view name);

}  // namespace yelmo::template_parser
