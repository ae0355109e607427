// Parser: a recursive-descent parser for one Python expression (the interpreter's expression mode,
// the current grammar with t-strings). The text may hold leading blank lines, indentation and
// comments around the expression. The result owns the text, the token stream and the tree.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_syntax/arena.h"
#include "python_syntax/ast.h"
#include "python_syntax/syntax_error.h"
#include "python_syntax/token.h"
#include "support/result.h"
#include "support/stack_bounds.h"

namespace yelmo::python_syntax {

// Deepest parser recursion (brackets, unary operators, conditionals, lambdas); deeper input is a
// syntax error of kind kNesting rather than a stack overflow.
inline constexpr uint32_t kMaxNestingDepth = 200;
// Deepest finished tree (long operator chains and trailer chains included); every recursive walk
// over a parsed tree (dump, generator, copy, compare, checks, rewrites) may rely on this bound.
inline constexpr uint32_t kMaxTreeDepth = 1000;
// Stack one tree level costs any of those walks at most. A parse also refuses a tree deeper than
// the parsing thread's free stack (less kExpressionStackMarginBytes) can walk at this cost, so that
// a thread with a small stack gets the depth error instead of an overflow in a later walk; on a
// default stack kMaxTreeDepth is met first.
inline constexpr size_t kStackBytesPerTreeLevel = support::kSanitizedBuild ? 1536 : 384;

// What a parse owns: a copy of the text, its tokens and the arena of the tree.
struct ParseState {
  std::string source;
  std::vector<Token> tokens;
  Arena arena;
  Expr* body = nullptr;         // expression mode
  Span<Expr*> statements;       // module mode
  std::vector<Expr*> list_scratch;  // the parser's stack of list elements under construction
  uint32_t deepest_nesting = 0;     // the deepest nesting level (see kMaxNestingDepth) the parse reached

  // Empties the state for another parse, keeping the capacity of its buffers (the arena keeps its
  // newest block); every tree of the previous parse is gone.
  void clear() {
    source.clear();
    tokens.clear();
    arena.reset();
    body = nullptr;
    statements = {};
    list_scratch.clear();
    deepest_nesting = 0;
  }
};

// One parsed expression. Owns a copy of the parsed text, its token stream and the arena of the
// tree; node ranges and token ranges are byte offsets into `source()`. Movable, not copyable;
// moving keeps every node pointer valid.
// A cleared parse state, taken from this thread's few kept states when one is there: a parse
// reuses their buffers (text, tokens, arena block) instead of allocating its own.
std::unique_ptr<ParseState> acquire_parse_state();
// Hands a state whose trees are no longer used back to this thread's kept states (cleared), or
// frees it when enough are kept or its buffers grew large. Never throws.
void release_parse_state(std::unique_ptr<ParseState> state) noexcept;

class ParsedExpression {
 public:
  // Made by parse_expression; `state` must hold a parsed body.
  explicit ParsedExpression(std::unique_ptr<ParseState> state) : state_(std::move(state)) {}
  ParsedExpression(ParsedExpression&&) noexcept = default;
  ParsedExpression& operator=(ParsedExpression&&) noexcept = default;
  ~ParsedExpression() { release_parse_state(std::move(state_)); }

  // The expression; a rewrite may replace it (and any child) with nodes from `arena()`.
  Expr* body() const { return state_->body; }
  void set_body(Expr* body) { state_->body = body; }
  // Every token of the text, comments and line structure included, ending with kEndOfFile.
  const std::vector<Token>& tokens() const { return state_->tokens; }
  std::string_view source() const { return state_->source; }
  Arena& arena() const { return state_->arena; }
  // The deepest nesting level the parser reached, at most kMaxNestingDepth.
  uint32_t deepest_nesting() const { return state_->deepest_nesting; }

 private:
  std::unique_ptr<ParseState> state_;
};

// A parsed module made of expression statements only (the formatter's wrapper texts): the same
// ownership as ParsedExpression, with one tree per statement in source order.
class ParsedModule {
 public:
  explicit ParsedModule(std::unique_ptr<ParseState> state) : state_(std::move(state)) {}
  ParsedModule(ParsedModule&&) noexcept = default;
  ParsedModule& operator=(ParsedModule&&) noexcept = default;
  ~ParsedModule() { release_parse_state(std::move(state_)); }

  Span<Expr*> statements() const { return state_->statements; }
  const std::vector<Token>& tokens() const { return state_->tokens; }
  std::string_view source() const { return state_->source; }
  Arena& arena() const { return state_->arena; }

 private:
  std::unique_ptr<ParseState> state_;
};

// Parses `text` (UTF-8) as exactly one expression: a bare tuple ("a, b") is one expression, two
// expressions on separate lines or a statement are not. Fails with the first error found (lexical
// errors anywhere in the text come first). Never throws for any input.
support::Result<ParsedExpression, SyntaxError> parse_expression(std::string_view text);

// parse_expression for a state the caller owns: parses `state.source`, which the caller has set,
// into the state's tokens, arena and body. A state reused from parse to parse (clear() in between)
// keeps its buffers, so that parsing a short text allocates nothing. Returns the error, if any;
// the state then holds no usable tree.
std::optional<SyntaxError> parse_expression_into(ParseState& state);

// Parses `text` in module mode: statements separated by line breaks or ";", each of which must be
// an expression statement (any other statement is refused, as is indentation at the top level).
// Fails with the first error; never throws.
support::Result<ParsedModule, SyntaxError> parse_expression_module(std::string_view text);

}  // namespace yelmo::python_syntax
