// The parser's private state, shared by its two halves: parser_expressions.cpp (expressions,
// functions, classes, patterns) and parser_statements.cpp (statements, modules, the entry point).
// A syntax error unwinds the descent as a ParseAbort, caught only by parse_program.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "javascript/lexer.h"
#include "javascript/parser.h"
#include "support/stack_bounds.h"

namespace yelmo::javascript::detail {

// Equality of two short texts (punctuators, keywords) without a call into the library's memcmp.
inline bool same_text(std::string_view x, std::string_view y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

struct ParseAbort {
  SyntaxError error;
};

struct Label {
  std::string_view name;
  bool loop;
};

// What the code being parsed may contain; saved and replaced at every function boundary.
struct FunctionContext {
  bool in_function = false;  // inside any non-arrow function (or class element) body
  bool is_async = false;
  bool is_generator = false;
  bool allow_return = false;
  bool allow_super_property = false;
  bool allow_super_call = false;
  bool allow_new_target = false;
  bool allow_arguments = true;  // false in field initializers and static blocks
  bool in_static_block = false;
  bool in_arrow = false;  // inside the body of an arrow function
  bool in_params = false;  // parsing formal parameters: yield and await expressions are refused
  std::vector<Label> labels;
  uint32_t loop_depth = 0;
  uint32_t switch_depth = 0;
};

// Private names of one class body: declared ones (with the accessor kinds for get/set pairs) and
// used ones, checked when the body closes.
struct PrivateScope {
  std::unordered_map<std::string_view, uint8_t> declared;  // bit 1 getter, 2 setter, 4 other (static: 8)
  std::vector<std::pair<std::string_view, uint32_t>> used;
};

class Parser {
 public:
  Parser(std::string_view source, Goal goal, Arena& arena);
  Node* parse_top();

  // --- tokens (parser_statements.cpp)
  void advance();
  Token peek();
  [[noreturn]] void fail(std::string_view message, uint32_t position);
  [[noreturn]] void unexpected();
  bool is(std::string_view punct) const { return tok_.type == TokenType::Punct && same_text(tok_.raw, punct); }
  bool is_name(std::string_view name) const {
    return tok_.type == TokenType::Name && !tok_.escaped && tok_.value == name;
  }
  bool is_name_token() const { return tok_.type == TokenType::Name; }
  bool eat(std::string_view punct);
  void expect(std::string_view punct);
  void expect_name(std::string_view name);
  void semicolon();
  bool can_insert_semicolon() const;
  Node* make(NodeKind kind, uint32_t start) { return arena_.make(kind, start); }
  Node* finish(Node* node);
  Node* finish_at(Node* node, uint32_t end);
  std::string_view keep(std::string text) { return arena_.keep(std::move(text)); }

  // --- names
  bool is_reserved_word(std::string_view name) const;
  bool await_is_keyword() const;
  void check_identifier(std::string_view name, uint32_t position, bool binding);
  Node* parse_identifier_reference();
  Node* parse_binding_identifier();
  Node* parse_identifier_name();
  Node* parse_name(NodeKind kind);

  // --- statements (parser_statements.cpp)
  void parse_directives_and_body(std::vector<Node*>& body, bool function_body, bool& use_strict);
  Node* parse_statement_list_item();
  Node* parse_statement(bool single, bool label_function_ok = false);
  Node* parse_block();
  Node* parse_variable_declaration(uint32_t start, std::string_view kind, bool no_in, bool in_for);
  Node* parse_for();
  Node* parse_if();
  Node* parse_try();
  Node* parse_switch();
  Node* parse_labeled_or_expression(uint32_t start, bool function_ok);
  Node* parse_import_declaration();
  Node* parse_export_declaration();
  Node* parse_module_export_name();
  void parse_module_source(Node* node);
  void add_export_name(std::string_view name, uint32_t position);
  bool let_starts_declaration();

  // --- expressions (parser_expressions.cpp)
  Node* parse_expression(bool no_in);
  // `defer`: a cover-grammar error inside is left for the caller, which may still turn the
  // expression into a pattern (array and object elements, arrow parameters, for-in/of heads).
  Node* parse_assign(bool no_in, bool defer = false);
  Node* parse_yield(bool no_in);
  Node* parse_conditional(bool no_in);
  Node* parse_binary(int min_precedence, bool no_in);
  Node* parse_unary();
  Node* parse_postfix();
  Node* parse_lhs();
  Node* parse_subscripts(Node* base, uint32_t start, bool no_call);
  Node* parse_primary();
  Node* parse_literal();
  Node* parse_paren_head();
  Node* parse_new();
  Node* parse_super();
  Node* parse_import_expression(uint32_t start);
  Node* parse_paren_or_arrow();
  Node* parse_async_arrow_or_call(uint32_t start, Node* async_id);
  Node* parse_arrow(uint32_t start, std::vector<Node*> params, bool is_async);
  Node* parse_template(bool tagged);
  Node* parse_array_literal();
  Node* parse_object_literal();
  void parse_member_modifiers(bool& is_async, bool& is_generator, std::string_view& kind);
  Node* parse_property_key(Node* owner, bool allow_private);
  Node* parse_method(uint32_t start, bool is_async, bool is_generator, std::string_view kind, bool derived);
  Node* parse_function(uint32_t start, bool is_async, bool declaration, bool default_export);
  void parse_function_params_and_body(Node* fn, bool simple_required, bool is_arrow);
  Node* parse_class(uint32_t start, bool declaration, bool default_export);
  void parse_class_body(Node* body, bool derived);
  std::vector<Node*> parse_arguments();

  // --- patterns (parser_expressions.cpp)
  Node* parse_binding_target();
  Node* parse_binding_element();
  void parse_binding_list(std::vector<Node*>& out, std::string_view close, bool holes);
  void to_assign_target(Node* node, bool binding, bool top);
  void check_simple_target(Node* node);
  void collect_bound_names(const Node* pattern, std::vector<const Node*>& out);
  void bind_pattern_names(Node* pattern);
  void check_params(const std::vector<Node*>& params, bool allow_duplicates, bool strict_names);
  bool is_simple_params(const std::vector<Node*>& params) const;
  void use_private_name(std::string_view name, uint32_t position);

  Lexer lexer_;
  Goal goal_;
  Arena& arena_;
  Token tok_;
  uint32_t prev_end_ = 0;
  bool strict_;
  uint32_t depth_ = 0;
  FunctionContext fn_;
  std::vector<PrivateScope> private_scopes_;
  // Positions of cover-grammar constructs that are only valid as patterns ('{a = 1}', a repeated
  // __proto__); cleared when the enclosing literal becomes a pattern, an error otherwise.
  std::vector<uint32_t> cover_errors_;
  // Positions of yield and await expressions and of 'await' identifiers, for arrow parameters.
  std::vector<uint32_t> yield_positions_;
  std::vector<uint32_t> await_positions_;
  std::unordered_set<std::string_view> export_names_;
  bool top_level_ = true;
  // The `no_in` of the assignment expression being parsed: an arrow function's expression body
  // takes it over ('for (a => b in c;;)' leaves 'in c' outside the arrow).
  bool no_in_ = false;
  size_t label_run_ = 0;  // labels directly stacked before the one being read
};

// Counts one level of recursion; the parse fails past kMaxNesting.
class DepthGuard {
 public:
  explicit DepthGuard(Parser& parser) : parser_(parser) {
    // A thread with a small stack meets the same failure before its stack runs out.
    if (++parser_.depth_ > kMaxNesting || support::stack_is_short()) {
      parser_.fail("nesting too deep", parser_.tok_.start);
    }
  }
  ~DepthGuard() { --parser_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Parser& parser_;
};

}  // namespace yelmo::javascript::detail
