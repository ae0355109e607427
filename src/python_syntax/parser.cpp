// Recursive-descent parser over the token stream of tokenizer.h. Each function parses one rule of
// the expression grammar and returns null once an error is recorded; the first error wins. Binary
// operators use precedence climbing so that one bracket level costs a fixed, small number of frames.
#include "python_syntax/parser.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <new>
#include <utility>

#include "python_syntax/ast_walk.h"
#include "python_syntax/literals.h"
#include "python_syntax/small_list.h"
#include "python_syntax/stack_check.h"
#include "python_syntax/tokenizer.h"
#include "support/icu_reserve.h"
#include "support/stack_bounds.h"
#include "support/utf8.h"

namespace yelmo::python_syntax {

namespace {

// Builds expression trees from source text, with the nodes placed in an arena. An entry point
// takes a ParseState, usually one kept by the thread, tokenizes its source, lets Parser descend
// from the expression rule to atoms, and then measures the finished tree against the remaining
// stack. The rules share the token position, the end of the last token taken, the nesting count
// and the error, so a rule that gets null from another has to give up as well. Lists under
// construction share one scratch stack and must be finished innermost first.
const char* target_kind_label(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::kBoolOp: case ExprKind::kBinOp: case ExprKind::kUnaryOp: return "expression";
    case ExprKind::kNamedExpr: return "named expression";
    case ExprKind::kLambda: return "lambda";
    case ExprKind::kIfExp: return "conditional expression";
    case ExprKind::kDict: return "dict literal";
    case ExprKind::kSet: return "set display";
    case ExprKind::kListComp: return "list comprehension";
    case ExprKind::kSetComp: return "set comprehension";
    case ExprKind::kDictComp: return "dict comprehension";
    case ExprKind::kGeneratorExp: return "generator expression";
    case ExprKind::kAwait: return "await expression";
    case ExprKind::kYield: case ExprKind::kYieldFrom: return "yield expression";
    case ExprKind::kCompare: return "comparison";
    case ExprKind::kCall: return "function call";
    case ExprKind::kFString: return "f-string expression";
    case ExprKind::kTString: return "t-string expression";
    case ExprKind::kStringLiteral: case ExprKind::kBytesLiteral: case ExprKind::kNumberLiteral:
    case ExprKind::kEllipsisLiteral: return "literal";
    case ExprKind::kBooleanLiteral: return expr.as<BooleanLiteralExpr>().value ? "True" : "False";
    case ExprKind::kNoneLiteral: return "None";
    case ExprKind::kAttribute: return "attribute";
    case ExprKind::kSubscript: return "subscript";
    case ExprKind::kStarred: return "starred";
    case ExprKind::kName: return "name";
    case ExprKind::kList: return "list";
    case ExprKind::kTuple: return "tuple";
    case ExprKind::kSlice: return "slice";
  }
  return "expression";
}

// The elements of an f-string or t-string part, or of a format specifier, while they are parsed.
using InterpolatedElements = SmallList<InterpolatedElement, 4>;

// A primary already parsed at the start of an operator rule, handed down the operator levels so
// that each goes on after it as if it had parsed it itself (see Parser::parse_disjunction). `expr`
// is null when the rule parses its first operand itself.
struct Lead {
  Expr* expr = nullptr;
  uint32_t start = 0;  // where the primary's text starts
};

// Reads one token stream from front to back. The text, tokens and arena must outlive the parser,
// and the text must outlive the tree too, since names and literals can be views of it. The token
// vector must hold at least the end token, because last_ is its size minus one.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<Token>& tokens, Arena& arena, std::vector<Expr*>& scratch)
      : text_(text), arena_(arena), all_tokens_(tokens), tokens_(tokens.data()), last_(tokens.size() - 1),
        scratch_(scratch), ascii_text_(support::is_ascii(text)) {
    // The text may open with comments or blank lines, so the position is moved to the first token
    // the grammar sees before a rule looks at it.
    pos_ = skip_trivia(0);
  }

  Expr* parse_top() {
    Expr* body = parse_expressions_list(/*allow_star=*/false);
    if (body == nullptr) return nullptr;
    while (peek() == TokenKind::kNewline) advance();
    // The expression rule stops at the first token it cannot use, so leftovers show up here: "a b"
    // parses a and then fails at b.
    if (peek() != TokenKind::kEndOfFile) return fail_here("invalid syntax");
    return body;
  }

  // Expression statements up to the end of the text.
  bool parse_module(Span<Expr*>& statements) {
    // The token access functions hide INDENT from the rules, so it has to be looked for
    // separately; otherwise an indented statement would parse as if it stood at the margin. As
    // this scan runs first, an indent is reported even when a syntax error comes earlier in the
    // text.
    for (const Token& token : all_tokens_) {
      if (token.kind == TokenKind::kIndent) {
        fail(SyntaxErrorKind::kSyntax, "unexpected indent", token.start, token.end);
        return false;
      }
    }
    ListBuilder items(*this);
    while (true) {
      while (peek() == TokenKind::kNewline || peek() == TokenKind::kSemi) {
        // A semicolon needs a statement before it, so ";a" is refused while "a;" passes.
        if (peek() == TokenKind::kSemi && items.empty()) {
          fail_here("invalid syntax");
          return false;
        }
        advance();
      }
      if (peek() == TokenKind::kEndOfFile) break;
      // parse_atom refuses a bare yield, so a statement that starts with one has to be sent to
      // parse_yield from here.
      Expr* statement = peek() == TokenKind::kYield ? parse_yield() : parse_expressions_list(/*allow_star=*/true);
      if (statement == nullptr) return false;
      // A statement must run up to a separator or the end. "x = 1" stops at "=", and "x: int" at
      // ":", which earn a message that says what is accepted; other leftovers get the general one.
      if (peek() != TokenKind::kNewline && peek() != TokenKind::kSemi && peek() != TokenKind::kEndOfFile) {
        fail_here(peek() == TokenKind::kEqual || peek() == TokenKind::kColon
                      ? "only expression statements are accepted here"
                      : "invalid syntax");
        return false;
      }
      items.push(statement);
    }
    statements = items.finish();
    return true;
  }

  bool failed() const { return failed_; }
  uint32_t deepest_nesting() const { return deepest_; }
  SyntaxError take_error() { return std::move(error_); }

 private:
  // ---- token access --------------------------------------------------------------------------
  // The grammar sees comments, non-logical newlines, INDENT and DEDENT as nothing; `pos_` always
  // rests on a token it sees (NEWLINE and the end token included).
  static bool skipped(TokenKind kind) {
    return kind == TokenKind::kComment || kind == TokenKind::kNonLogicalNewline || kind == TokenKind::kIndent ||
           kind == TokenKind::kDedent;
  }
  // The token array is read through a plain pointer and the index of its last token (the end
  // token): the parser looks at tokens all the time.
  size_t skip_trivia(size_t index) const {
    while (index < last_ && skipped(tokens_[index].kind)) ++index;
    return index;
  }
  TokenKind peek() const { return tokens_[pos_].kind; }
  // Looks ahead by tokens the grammar sees and leaves pos_ alone, so a comment or line break
  // between two tokens does not hide the second. Near the end it stays on the end token, which
  // makes any distance valid.
  TokenKind peek(size_t ahead) const {
    size_t index = pos_;
    for (size_t i = 0; i < ahead; ++i) index = skip_trivia(index < last_ ? index + 1 : index);
    return tokens_[index].kind;
  }
  const Token& current() const { return tokens_[pos_]; }
  // Returns a copy of the token and records its end, which the rules use as the end of the node
  // they are building. The tokens skipped afterwards do not count, so a trailing comment stays
  // outside the node. At the end token the position stays put, and advancing again returns the
  // same token.
  Token advance() {
    Token token = tokens_[pos_];
    if (pos_ < last_) pos_ = skip_trivia(pos_ + 1);
    previous_end_ = token.end;
    return token;
  }
  bool accept(TokenKind kind) {
    if (peek() != kind) return false;
    advance();
    return true;
  }
  std::string_view text_of(const Token& token) const { return text_.substr(token.start, token.end - token.start); }

  // ---- errors --------------------------------------------------------------------------------
  // Out of line, and taking literals as `const char*`, so that no rule's frame holds an error text:
  // a nesting level costs the rules' frames, which bound how deep a small stack lets input go.
  [[gnu::cold, gnu::noinline]] std::nullptr_t fail(SyntaxErrorKind kind, std::string message, uint32_t start,
                                                   uint32_t end) {
    // Callers may report again while the failure travels up; the first report describes the real
    // cause, so later ones leave it alone.
    if (!failed_) {
      failed_ = true;
      // Error ranges cover whole characters: callers quote the range's text.
      const support::CharRange range = support::widen_to_char_boundaries(text_, start, end);
      error_ = SyntaxError{kind, std::move(message), static_cast<uint32_t>(range.begin),
                           static_cast<uint32_t>(range.end)};
    }
    return nullptr;
  }
  [[gnu::cold, gnu::noinline]] std::nullptr_t fail(std::string message, uint32_t start, uint32_t end) {
    return fail(SyntaxErrorKind::kSyntax, std::move(message), start, end);
  }
  [[gnu::cold, gnu::noinline]] std::nullptr_t fail(const char* message, uint32_t start, uint32_t end) {
    return fail(SyntaxErrorKind::kSyntax, std::string(message), start, end);
  }
  [[gnu::cold, gnu::noinline]] std::nullptr_t fail_here(const char* message) { return fail_here(std::string(message)); }
  [[gnu::cold, gnu::noinline]] std::nullptr_t fail_here(std::string message) {
    const Token& token = current();
    // There is no useful text to quote at the end of a line or of the input, so the range shrinks
    // to the token's start and the general message says that something is missing.
    if (token.kind == TokenKind::kEndOfFile || token.kind == TokenKind::kNewline) {
      if (message == "invalid syntax") message = "invalid syntax: unexpected end of expression";
      return fail(std::move(message), token.start, token.start);
    }
    return fail(std::move(message), token.start, token.end);
  }
  std::nullptr_t expect_failed(const char* what) { return fail_here(std::string("expected ") + what); }

  // Recursion guard: every self-recursive rule enters through one.
  struct DepthGuard {
    // Counts the level on entry, before too_deep() judges it, and the destructor takes it back on
    // each way out, the refused one included. Code that raises depth_ without a guard, as the
    // prefix loops do, has to restore it by hand.
    explicit DepthGuard(Parser& parser) : parser_(parser) { ++parser_.depth_; }
    ~DepthGuard() { --parser_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    Parser& parser_;
  };
  // The fixed bound is met first on a default stack; a thread with a small stack fails the same
  // way once its stack runs short.
  bool too_deep() {
    // Recorded before the test, so the level that fails is included. The current level is already
    // counted in depth_: exactly kMaxNestingDepth levels pass and the next one is refused.
    deepest_ = std::max(deepest_, depth_);
    if (depth_ <= kMaxNestingDepth && !stack_.is_short()) return false;
    const Token& token = current();
    fail(SyntaxErrorKind::kNesting, "expression is nested too deeply", token.start, token.end);
    return true;
  }

  // ---- node construction ---------------------------------------------------------------------
  // Collects the elements of one list on the parser's shared scratch stack and copies them into
  // the arena when done; nested lists stack above it and are finished first.
  class ListBuilder {
   public:
    // base_ marks where this list begins on the shared stack. For "[a, [b, c], d]" the outer list
    // has pushed a when the inner one starts at base 1; the inner one copies b and c out and drops
    // back to 1, and then the outer list pushes the finished inner node and d.
    explicit ListBuilder(Parser& parser) : parser_(parser), base_(parser.scratch_.size()) {}
    // Removes what an early return on error left behind, so that an enclosing list does not take
    // in stray elements. After finish() the size is back at base_ and this changes nothing.
    ~ListBuilder() { parser_.scratch_.resize(base_); }
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;
    void push(Expr* expr) { parser_.scratch_.push_back(expr); }
    bool empty() const { return parser_.scratch_.size() == base_; }
    // Takes everything above base_, so a nested builder must have finished or been destroyed
    // before this is called; its elements would otherwise end up in this list.
    Span<Expr*> finish() {
      Span<Expr*> span = parser_.arena_.copy_span(parser_.scratch_.data() + base_, parser_.scratch_.size() - base_);
      parser_.scratch_.resize(base_);
      return span;
    }

   private:
    Parser& parser_;
    size_t base_;
  };

  template <typename T>
  T* node(uint32_t start, uint32_t end) {
    // The arena owns the node, so there is nothing to free when a rule fails halfway. Setting kind
    // from T in this one place keeps the tag and the real type in step for the switches that use
    // as<T>(). Comprehensions pass 0 as the end and fill it in once they have read their last
    // token.
    T* result = arena_.make<T>();
    result->kind = T::kKind;
    result->start = start;
    result->end = end;
    return result;
  }

  std::string_view identifier(const Token& token) {
    std::string_view raw = text_of(token);
    if (ascii_text_) return raw;  // most texts: no name needs normalizing
    return non_ascii_text_identifier(raw);
  }

  [[gnu::noinline]] std::string_view non_ascii_text_identifier(std::string_view raw) {
    // Tests this one name, so that an ASCII name in a text whose only non-ASCII characters sit in
    // strings or comments still skips the normalizer and stays a view of the source.
    for (char c : raw) {
      if (static_cast<unsigned char>(c) >= 0x80) return normalize_identifier(raw);
    }
    return raw;
  }

  // Python compares identifiers in NFKC form, so a name written with the single-character ligature
  // "ﬁ" is the same name as one written with "f" and "i". The result goes into the arena because
  // the local string ends with this call. An ICU failure other than lack of memory leaves the name
  // as written.
  std::string_view normalize_identifier(std::string_view raw) {
    support::hold_icu_reserve();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    support::throw_if_out_of_memory(status);  // a name left unnormalised would be another name
    if (U_FAILURE(status)) return raw;
    std::string normalized;
    icu::StringByteSink<std::string> sink(&normalized);
    nfkc->normalizeUTF8(0, icu::StringPiece(raw.data(), static_cast<int32_t>(raw.size())), sink, nullptr, status);
    support::throw_if_out_of_memory(status);
    if (U_FAILURE(status)) return raw;
    return arena_.copy_text(normalized);
  }

  NameExpr* name_node(const Token& token, ExprContext ctx) {
    // The range covers the name as written in the source, while id holds its normalized form, so
    // the two may differ in length.
    NameExpr* name = node<NameExpr>(token.start, token.end);
    name->id = identifier(token);
    name->ctx = ctx;
    return name;
  }

  // ---- expression lists ----------------------------------------------------------------------
  // expression (',' expression)* [','] at the top level (no starred elements in eval mode).
  Expr* parse_expressions_list(bool allow_star) {
    // Taken from the token and not from the parsed node, because parentheses are not part of a
    // node's range: in "(a), b" first->start is 1, but the tuple has to start at 0.
    uint32_t start = current().start;
    Expr* first = allow_star ? parse_star_expression() : parse_expression();
    if (first == nullptr) return nullptr;
    if (peek() != TokenKind::kComma) return first;
    // The stop test is what allows a trailing comma: in "a," the end token starts no expression,
    // so the loop ends after the comma and leaves a tuple of one. Without a comma, the first
    // expression is returned as it is.
    return comma_tuple(
        start, first, ExprContext::kLoad,
        [&] { return allow_star ? parse_star_expression() : parse_expression(); },
        [&](TokenKind next) { return !starts_expression(next) && !(allow_star && next == TokenKind::kStar); });
  }

  // The rest of an unparenthesized tuple after its first element: (',' item)* [','], ending before
  // a token for which `stops` holds; the range runs from `start` through the last comma or item.
  template <typename ParseItem, typename Stops>
  Expr* comma_tuple(uint32_t start, Expr* first, ExprContext ctx, ParseItem parse_item, Stops stops) {
    ListBuilder elts(*this);
    elts.push(first);
    while (accept(TokenKind::kComma)) {
      if (stops(peek())) break;
      Expr* next = parse_item();
      if (next == nullptr) return nullptr;
      elts.push(next);
    }
    // previous_end_ still belongs to the last token taken, so for "a, b," the tuple runs from 0 to
    // 5 although its last element ends at 4.
    TupleExpr* tuple = node<TupleExpr>(start, previous_end_);
    tuple->elts = elts.finish();
    tuple->ctx = ctx;
    return tuple;
  }

  // Tells a trailing comma from one with another item after it, and a bare yield from one with a
  // value. A star is left out because some lists refuse it; callers that accept starred items test
  // for it themselves. A token that parse_atom learns to accept has to be added here too, or lists
  // would end before it.
  static bool starts_expression(TokenKind kind) {
    switch (kind) {
      case TokenKind::kName: case TokenKind::kInt: case TokenKind::kFloat: case TokenKind::kComplex:
      case TokenKind::kString: case TokenKind::kFStringStart: case TokenKind::kTStringStart:
      case TokenKind::kFalse: case TokenKind::kNone: case TokenKind::kTrue: case TokenKind::kAwait:
      case TokenKind::kLambda: case TokenKind::kNot: case TokenKind::kLpar: case TokenKind::kLsqb:
      case TokenKind::kLbrace: case TokenKind::kPlus: case TokenKind::kMinus: case TokenKind::kTilde:
      case TokenKind::kEllipsis:
        return true;
      default:
        return false;
    }
  }

  // '*' bitwise_or | expression
  Expr* parse_star_expression() {
    if (peek() == TokenKind::kStar) return parse_starred(/*operand_is_expression=*/false);
    return parse_expression();
  }

  // '*' bitwise_or | named_expression
  Expr* parse_star_named_expression() {
    if (peek() == TokenKind::kStar) return parse_starred(false);
    return parse_named_expression();
  }

  Expr* parse_starred(bool operand_is_expression) {
    Token star = advance();
    // The operand of "*" depends on the place. Call arguments and subscripts take a full
    // expression, so "f(*a or b)" unpacks the result of "or". Displays and targets take the
    // bitwise-or level: "[*a or b]" stops at "or", and the list rule then reports an error.
    Expr* value = operand_is_expression ? parse_expression() : parse_binary(1);
    if (value == nullptr) return nullptr;
    StarredExpr* starred = node<StarredExpr>(star.start, previous_end_);
    starred->value = value;
    starred->ctx = ExprContext::kLoad;
    return starred;
  }

  // NAME ':=' expression | expression !':='
  Expr* parse_named_expression() {
    // Looks two tokens ahead before taking either, since a name on its own is just as well the
    // start of an ordinary expression. The target is therefore a plain name; other operands before
    // ":=" are parsed normally and refused below.
    if (peek() == TokenKind::kName && peek(1) == TokenKind::kColonEqual) {
      Token name = advance();
      advance();
      Expr* value = parse_expression();
      if (value == nullptr) return nullptr;
      NamedExpr* named = node<NamedExpr>(name.start, previous_end_);
      named->target = name_node(name, ExprContext::kStore);
      named->value = value;
      return named;
    }
    Expr* expr = parse_expression();
    if (expr == nullptr) return nullptr;
    // Reached with something that is not a plain name before ":=", so the message can say what it
    // was: "(a.b := 1)" reports an attribute. Without this test the caller would stop at ":=" with
    // a vaguer error.
    if (peek() == TokenKind::kColonEqual) return fail_assignment_to(*expr);
    return expr;
  }

  [[gnu::cold, gnu::noinline]] std::nullptr_t fail_assignment_to(const Expr& expr) {
    return fail(std::string("cannot use assignment expressions with ") + target_kind_label(expr), expr.start, expr.end);
  }

  // ---- expression ----------------------------------------------------------------------------
  // disjunction 'if' disjunction 'else' expression | disjunction | lambdef
  Expr* parse_expression() {
    // Bracket contents, lambda bodies and else parts come back through this rule, so this guard
    // counts most of the nesting in a text.
    DepthGuard guard(*this);
    if (too_deep()) return nullptr;
    if (peek() == TokenKind::kLambda) return parse_lambda();
    // Saved before the body is read, because a parenthesized body does not include its parentheses
    // in its own range.
    uint32_t start = current().start;
    Expr* body = parse_disjunction();
    if (body == nullptr) return nullptr;
    if (peek() != TokenKind::kIf) return body;
    advance();
    // The condition is a disjunction, so a second conditional expression or a lambda there needs
    // parentheses.
    Expr* test = parse_disjunction();
    if (test == nullptr) return nullptr;
    if (!accept(TokenKind::kElse)) return fail_here("expected 'else' after 'if' expression");
    // Recursion for the else part groups a chain to the right: "a if b else c if d else e" reads
    // as "a if b else (c if d else e)". Each link costs one nesting level.
    Expr* orelse = parse_expression();
    if (orelse == nullptr) return nullptr;
    IfExpr* result = node<IfExpr>(start, previous_end_);
    result->test = test;
    result->body = body;
    result->orelse = orelse;
    return result;
  }

  // Has to be called before the operand is parsed. With a lead, the position is already past the
  // primary, so the current token would give the place of the operator instead.
  uint32_t start_of(const Lead& lead) const { return lead.expr != nullptr ? lead.start : current().start; }

  // The tokens after an operand that one of the operator levels (power, binary, comparison,
  // "and", "or") would take up.
  static bool continues_operand(TokenKind kind) {
    switch (kind) {
      case TokenKind::kDoubleStar: case TokenKind::kVbar: case TokenKind::kCircumflex: case TokenKind::kAmper:
      case TokenKind::kLeftShift: case TokenKind::kRightShift: case TokenKind::kPlus: case TokenKind::kMinus:
      case TokenKind::kStar: case TokenKind::kSlash: case TokenKind::kDoubleSlash: case TokenKind::kPercent:
      case TokenKind::kAt: case TokenKind::kEqEqual: case TokenKind::kNotEqual: case TokenKind::kLess:
      case TokenKind::kLessEqual: case TokenKind::kGreater: case TokenKind::kGreaterEqual: case TokenKind::kIn:
      // kNot is listed for the sake of "not in". When some other token follows "not",
      // comparison_operator turns it down and the operand comes back unchanged.
      case TokenKind::kIs: case TokenKind::kNot: case TokenKind::kAnd: case TokenKind::kOr:
        return true;
      default:
        return false;
    }
  }

  Expr* parse_disjunction() {
    // Most operands are a lone primary (a name, a literal, a call, an attribute or subscript
    // chain). Unless a prefix operator comes first, the primary is parsed straight away; when no
    // operator follows it, it is the whole disjunction, and the levels in between, which would
    // each hand it on unchanged, are skipped.
    switch (peek()) {
      case TokenKind::kNot: case TokenKind::kPlus: case TokenKind::kMinus: case TokenKind::kTilde:
      case TokenKind::kAwait:
        return parse_bool_chain(TokenKind::kOr);
      default:
        break;
    }
    // The start is kept beside the node because the node's own range leaves out parentheses: for
    // "(a) + b" the lead starts at 0 while a itself starts at 1.
    Lead lead{nullptr, current().start};
    lead.expr = parse_primary();
    if (lead.expr == nullptr || !continues_operand(peek())) return lead.expr;
    // In "a + b", a is handed down through "or", "and", "not" and comparison to parse_factor,
    // which returns it at once; parse_binary then finds the "+" and goes on from there. Parsing
    // the primary again is impossible, as its tokens are already taken.
    return parse_bool_chain(TokenKind::kOr, lead);
  }

  // Serves two levels: for "or" the operands are "and" chains, and for "and" they are inversions,
  // so "a or b and c" gives Or[a, And[b, c]]. A run of the same keyword makes one flat node, with
  // three values for "a or b or c". The lead belongs to the first operand alone; later ones are
  // parsed from the tokens.
  Expr* parse_bool_chain(TokenKind keyword, Lead lead = {}) {
    uint32_t start = start_of(lead);
    Expr* first = keyword == TokenKind::kOr ? parse_bool_chain(TokenKind::kAnd, lead) : parse_inversion(lead);
    if (first == nullptr || peek() != keyword) return first;
    ListBuilder values(*this);
    values.push(first);
    while (accept(keyword)) {
      Expr* next = keyword == TokenKind::kOr ? parse_bool_chain(TokenKind::kAnd) : parse_inversion();
      if (next == nullptr) return nullptr;
      values.push(next);
    }
    BoolOpExpr* result = node<BoolOpExpr>(start, previous_end_);
    result->op = keyword == TokenKind::kOr ? BoolOperator::kOr : BoolOperator::kAnd;
    result->values = values.finish();
    return result;
  }

  Expr* parse_inversion(Lead lead = {}) {
    // With a lead the operand is already parsed, so a "not" at the current token can only belong
    // to "not in" and must not be read as a prefix.
    if (lead.expr != nullptr || peek() != TokenKind::kNot) return parse_comparison(lead);
    return parse_not_run();
  }

  // Prefix operators are read with loops, not recursion, so a run of them costs no stack; each
  // still counts one nesting level (taken by `take_prefix`) for what it applies to, and the caller
  // gives the levels back once the operand is parsed.
  bool take_prefix(SmallList<uint32_t, 8>& starts) {
    // Raised before the test, and left raised when the test fails: the caller saved the old depth
    // and must put it back on both outcomes.
    ++depth_;
    if (too_deep()) return false;
    starts.push_back(advance().start);
    return true;
  }

  // Wraps `operand` in the prefix operators `from..to` of `starts` and `ops`, innermost (last)
  // first; each ends where the whole operand ends.
  Expr* apply_prefixes(Expr* operand, const SmallList<uint32_t, 8>& starts, const SmallList<UnaryOperator, 8>& ops,
                       size_t from, size_t to) {
    // Works from the innermost operator outwards. "not not a" has starts {0, 4}: i = 1 wraps a in
    // the range 4 to 9, and i = 0 wraps that in 0 to 9. No token may be taken between the operand
    // and this call, or previous_end_ would be too far on. An empty range returns the operand
    // unchanged.
    for (size_t i = to; i-- > from;) {
      UnaryOpExpr* result = node<UnaryOpExpr>(starts[i], previous_end_);
      result->op = ops[i];
      result->operand = operand;
      operand = result;
    }
    return operand;
  }

  // 'not'+ comparison
  [[gnu::noinline]] Expr* parse_not_run() {
    // Remembered because take_prefix adds a level per "not" without a guard. The levels stay
    // counted while the operand is parsed, so that nesting inside it adds to them, and are dropped
    // on both ways out.
    const uint32_t outer_depth = depth_;
    SmallList<uint32_t, 8> starts;
    SmallList<UnaryOperator, 8> ops;
    while (peek() == TokenKind::kNot) {
      if (!take_prefix(starts)) {
        depth_ = outer_depth;
        return nullptr;
      }
      ops.push_back(UnaryOperator::kNot);
    }
    Expr* operand = parse_comparison();
    depth_ = outer_depth;
    if (operand == nullptr) return nullptr;
    return apply_prefixes(operand, starts, ops, 0, starts.size());
  }

  // Looks without taking anything, and reports in width how many tokens the operator spans: 2 for
  // "is not" and "not in", else 1. op has a meaning only when the result is true.
  bool comparison_operator(CompareOperator& op, int& width) {
    width = 1;
    switch (peek()) {
      case TokenKind::kEqEqual: op = CompareOperator::kEq; return true;
      case TokenKind::kNotEqual: op = CompareOperator::kNotEq; return true;
      case TokenKind::kLess: op = CompareOperator::kLt; return true;
      case TokenKind::kLessEqual: op = CompareOperator::kLtE; return true;
      case TokenKind::kGreater: op = CompareOperator::kGt; return true;
      case TokenKind::kGreaterEqual: op = CompareOperator::kGtE; return true;
      case TokenKind::kIn: op = CompareOperator::kIn; return true;
      case TokenKind::kIs:
        if (peek(1) == TokenKind::kNot) {
          op = CompareOperator::kIsNot;
          width = 2;
        } else {
          op = CompareOperator::kIs;
        }
        return true;
      case TokenKind::kNot:
        // For "a not b" this is no operator, so the comparison ends after a and an outer rule
        // reports the stray "not".
        if (peek(1) != TokenKind::kIn) return false;
        op = CompareOperator::kNotIn;
        width = 2;
        return true;
      default:
        return false;
    }
  }

  Expr* parse_comparison(Lead lead = {}) {
    uint32_t start = start_of(lead);
    Expr* left = parse_binary(1, lead);
    if (left == nullptr) return nullptr;
    CompareOperator op;
    int width;
    // Tested once ahead of the loop so that an operand without a comparison returns before the
    // lists are set up. The loop asks about the same token again, which works because the question
    // takes nothing.
    if (!comparison_operator(op, width)) return left;
    SmallList<CompareOperator, 4> ops;
    ListBuilder comparators(*this);
    while (comparison_operator(op, width)) {
      for (int i = 0; i < width; ++i) advance();
      Expr* right = parse_binary(1);
      if (right == nullptr) return nullptr;
      ops.push_back(op);
      comparators.push(right);
    }
    // A chain is one node, not nested pairs: "a < b <= c" has left a, ops {kLt, kLtE} and
    // comparators {b, c}. The two lists grow together and have the same length.
    CompareExpr* result = node<CompareExpr>(start, previous_end_);
    result->left = left;
    result->ops = arena_.copy_span(ops);
    result->comparators = comparators.finish();
    return result;
  }

  // Precedence of the binary operator at the current token, 0 when there is none.
  int binary_precedence(BinaryOperator& op) const {
    switch (peek()) {
      case TokenKind::kVbar: op = BinaryOperator::kBitOr; return 1;
      case TokenKind::kCircumflex: op = BinaryOperator::kBitXor; return 2;
      case TokenKind::kAmper: op = BinaryOperator::kBitAnd; return 3;
      case TokenKind::kLeftShift: op = BinaryOperator::kLShift; return 4;
      case TokenKind::kRightShift: op = BinaryOperator::kRShift; return 4;
      case TokenKind::kPlus: op = BinaryOperator::kAdd; return 5;
      case TokenKind::kMinus: op = BinaryOperator::kSub; return 5;
      case TokenKind::kStar: op = BinaryOperator::kMult; return 6;
      case TokenKind::kSlash: op = BinaryOperator::kDiv; return 6;
      case TokenKind::kDoubleSlash: op = BinaryOperator::kFloorDiv; return 6;
      case TokenKind::kPercent: op = BinaryOperator::kMod; return 6;
      case TokenKind::kAt: op = BinaryOperator::kMatMult; return 6;
      default: return 0;
    }
  }

  // Left-associative binary operators of precedence >= min_precedence (bitwise or through term).
  Expr* parse_binary(int min_precedence, Lead lead = {}) {
    uint32_t start = start_of(lead);
    Expr* left = parse_factor(lead);
    if (left == nullptr) return nullptr;
    BinaryOperator op;
    int precedence;
    while ((precedence = binary_precedence(op)) >= min_precedence && precedence > 0) {
      advance();
      // Asking for a higher precedence on the right groups equal operators to the left: in "a - b
      // - c" the right side of the first "-" is read at level 6, returns b alone, and the loop
      // takes the second "-". In "a + b * c" the "*" has level 6 and is taken on the right. The
      // minimum rises with each recursion and nothing matches at 7, so this needs no depth guard.
      Expr* right = parse_binary(precedence + 1);
      if (right == nullptr) return nullptr;
      // The new node wraps all that was read so far, so it begins where the first operand began,
      // parentheses included.
      BinOpExpr* result = node<BinOpExpr>(start, previous_end_);
      result->left = left;
      result->op = op;
      result->right = right;
      left = result;
    }
    return left;
  }

  static bool sign_operator(TokenKind kind, UnaryOperator& op) {
    switch (kind) {
      case TokenKind::kPlus: op = UnaryOperator::kUAdd; return true;
      case TokenKind::kMinus: op = UnaryOperator::kUSub; return true;
      case TokenKind::kTilde: op = UnaryOperator::kInvert; return true;
      default: return false;
    }
  }

  // factor: ('+' | '-' | '~') factor | power;  power: await_primary ['**' factor]
  Expr* parse_factor(Lead lead = {}) {
    UnaryOperator op;
    if (lead.expr == nullptr && !sign_operator(peek(), op)) {
      // The common case: a lone primary, no prefix and no power.
      uint32_t start = current().start;
      Expr* base = parse_await_primary();
      if (base == nullptr || peek() != TokenKind::kDoubleStar) return base;
      lead = Lead{base, start};
    } else if (lead.expr != nullptr && peek() != TokenKind::kDoubleStar) {
      // No sign can stand before a lead, because parse_disjunction makes one only when the text
      // does not open with a prefix operator. Without "**" there is nothing left to do at this
      // level.
      return lead.expr;
    }
    // Reached with a lead when "**" follows the first primary, or with an empty one when the
    // factor opens with a sign.
    return parse_factor_chain(lead);
  }

  // A factor with prefixes or powers, read as a sequence of links "sign* base" joined by "**" and
  // folded from the right: the signs of a link apply to its base raised to the rest of the chain
  // ("-a ** -b" is -(a ** (-b))). Every node ends where the chain ends.
  [[gnu::noinline]] Expr* parse_factor_chain(Lead lead) {
    struct Link {
      size_t signs_end;  // the link's signs are starts[previous link's signs_end .. signs_end)
      uint32_t base_start;
      Expr* base;
    };
    // Signs raise depth_ through take_prefix, so the old value is saved here and restored on
    // failure and after the last link.
    const uint32_t outer_depth = depth_;
    SmallList<uint32_t, 8> starts;
    SmallList<UnaryOperator, 8> ops;
    SmallList<Link, 4> links;
    while (true) {
      Expr* base = nullptr;
      uint32_t base_start = 0;
      // A lead can supply the first link alone. It carries no signs, so its signs_end is 0.
      if (links.empty() && lead.expr != nullptr) {
        base = lead.expr;
        base_start = lead.start;
      } else {
        UnaryOperator op;
        while (sign_operator(peek(), op)) {
          if (!take_prefix(starts)) {
            depth_ = outer_depth;
            return nullptr;
          }
          ops.push_back(op);
        }
        base_start = current().start;
        base = parse_await_primary();
        if (base == nullptr) {
          depth_ = outer_depth;
          return nullptr;
        }
      }
      // The signs of the different links share one list, and a link stores where its own signs
      // end. "-a ** -b" gives starts {0, 6} and the links (signs_end 1, a) and (signs_end 2, b).
      links.push_back(Link{starts.size(), base_start, base});
      if (peek() != TokenKind::kDoubleStar) break;
      advance();
    }
    depth_ = outer_depth;
    Expr* rest = nullptr;
    // Folding starts at the last link. For "-a ** -b", i = 1 makes -b with the range 6 to 8; i = 0
    // raises a to that, 1 to 8, and then applies the first sign, 0 to 8. Going the other way would
    // bind the sign to a before the power.
    for (size_t i = links.size(); i-- > 0;) {
      Expr* expr = links[i].base;
      if (rest != nullptr) {
        BinOpExpr* power = node<BinOpExpr>(links[i].base_start, previous_end_);
        power->left = expr;
        power->op = BinaryOperator::kPow;
        power->right = rest;
        expr = power;
      }
      rest = apply_prefixes(expr, starts, ops, i == 0 ? 0 : links[i - 1].signs_end, links[i].signs_end);
    }
    return rest;
  }

  Expr* parse_await_primary() {
    if (peek() != TokenKind::kAwait) return parse_primary();
    Token keyword = advance();
    // await takes a primary and nothing looser, so "await a ** b" raises the awaited value to b,
    // while "await -a" and "await await a" fail in parse_atom.
    Expr* value = parse_primary();
    if (value == nullptr) return nullptr;
    AwaitExpr* result = node<AwaitExpr>(keyword.start, previous_end_);
    result->value = value;
    return result;
  }

  // atom followed by any number of '.' NAME, '(' arguments ')', '[' slices ']'.
  Expr* parse_primary() {
    // Shared by the nodes of the chain, which start where the first atom's text starts: in "(a).b"
    // that is the parenthesis at 0.
    uint32_t start = current().start;
    Expr* expr = parse_atom();
    // Each round wraps what came before, so the tree for "a.b.c" grows deeper without recursion or
    // a nesting level here. The nesting bound does not see such chains; find_too_deep measures
    // them after the parse.
    while (expr != nullptr) {
      switch (peek()) {
        case TokenKind::kDot: {
          advance();
          if (peek() != TokenKind::kName) return fail_here("invalid syntax");
          Token name = advance();
          AttributeExpr* attribute = node<AttributeExpr>(start, name.end);
          attribute->value = expr;
          attribute->attr = identifier(name);
          attribute->ctx = ExprContext::kLoad;
          expr = attribute;
          break;
        }
        case TokenKind::kLpar:
          // A failed call makes expr null, which ends the loop and leads to the null return below.
          expr = parse_call(expr, start);
          break;
        case TokenKind::kLsqb: {
          advance();
          Expr* slice = parse_slices();
          if (slice == nullptr) return nullptr;
          if (peek() != TokenKind::kRsqb) return fail_here("invalid syntax");
          Token close = advance();
          SubscriptExpr* subscript = node<SubscriptExpr>(start, close.end);
          subscript->value = expr;
          subscript->slice = slice;
          subscript->ctx = ExprContext::kLoad;
          expr = subscript;
          break;
        }
        default:
          return expr;
      }
    }
    return nullptr;
  }

  // ---- calls ---------------------------------------------------------------------------------
  [[gnu::noinline]] Expr* parse_call(Expr* func, uint32_t start) {
    // The token is kept, not just skipped, because a lone generator argument takes the call's
    // parentheses as its own range.
    Token open = advance();
    ListBuilder args(*this);
    SmallList<Keyword, 4> keywords;
    bool seen_keyword = false;
    bool seen_double_star = false;
    while (peek() != TokenKind::kRpar) {
      if (peek() == TokenKind::kStar) {
        // Iterables may follow named arguments, as in "f(a=1, *b)", but not a "**" argument. The
        // refused argument is still parsed first, so that the error covers it whole and a syntax
        // error inside it is reported instead.
        if (seen_double_star) {
          Token star = current();
          Expr* starred = parse_starred(true);
          if (starred == nullptr) return nullptr;
          return fail("iterable argument unpacking follows keyword argument unpacking", star.start, starred->end);
        }
        Expr* starred = parse_starred(true);
        if (starred == nullptr) return nullptr;
        args.push(starred);
      } else if (peek() == TokenKind::kDoubleStar) {
        Token stars = advance();
        Expr* value = parse_expression();
        if (value == nullptr) return nullptr;
        // An empty name is what marks a "**" argument; named ones carry their identifier.
        keywords.push_back(Keyword{{}, value, stars.start, previous_end_});
        // Further named arguments and further "**" arguments may still follow; the flag restricts
        // starred and positional ones.
        seen_double_star = true;
      } else if (peek() == TokenKind::kName && peek(1) == TokenKind::kEqual) {
        Token name = advance();
        advance();
        Expr* value = parse_expression();
        if (value == nullptr) return nullptr;
        keywords.push_back(Keyword{identifier(name), value, name.start, previous_end_});
        seen_keyword = true;
      } else {
        Expr* value = parse_named_expression();
        if (value == nullptr) return nullptr;
        if (peek() == TokenKind::kFor || (peek() == TokenKind::kAsync && peek(1) == TokenKind::kFor)) {
          Expr* generator = parse_comprehension_tail<GeneratorExpr>(value, value->start);
          if (generator == nullptr) return nullptr;
          // A generator may do without its own parentheses only as the sole argument. The ")" has
          // to come at once, so even the trailing comma in "f(x for x in y,)" is refused.
          if (!args.empty() || !keywords.empty() || peek() != TokenKind::kRpar) {
            return fail("Generator expression must be parenthesized", value->start, previous_end_);
          }
          // In "f(x for x in y)" the generator runs from 1 to 15, with both parentheses included.
          // The ")" is only looked at here; the call takes it after the loop and ends there as
          // well.
          generator->start = open.start;
          generator->end = current().end;
          value = generator;
        } else if (peek() == TokenKind::kEqual) {
          // A plain name before "=" was dealt with above, so what stands here cannot name an
          // argument: "f(True=1)" says it cannot assign to True, and "f(a.b=1)" asks whether "=="
          // was meant.
          return fail(value->kind == ExprKind::kBooleanLiteral || value->kind == ExprKind::kNoneLiteral
                          ? std::string("cannot assign to ") + target_kind_label(*value)
                          : std::string("expression cannot contain assignment, perhaps you meant \"==\"?"),
                      value->start, current().end);
        }
        // Tested ahead of seen_keyword, since both flags may be set and the message about "**" is
        // the stricter rule. Both tests come after the argument is parsed, so the error can cover
        // all of it.
        if (seen_double_star) {
          return fail("positional argument follows keyword argument unpacking", value->start, value->end);
        }
        if (seen_keyword) return fail("positional argument follows keyword argument", value->start, value->end);
        args.push(value);
      }
      // After a comma the loop condition looks for ")" again, which lets a trailing comma through.
      // At the end of the input no argument can start, so an unclosed call ends in an error and
      // not in an endless loop.
      if (!accept(TokenKind::kComma)) {
        if (peek() != TokenKind::kRpar) return fail_here("invalid syntax. Perhaps you forgot a comma?");
      }
    }
    Token close = advance();
    CallExpr* call = node<CallExpr>(start, close.end);
    call->func = func;
    call->args = args.finish();
    call->keywords = arena_.copy_span(keywords);
    return call;
  }

  // ---- subscripts ----------------------------------------------------------------------------
  [[gnu::noinline]] Expr* parse_slices() {
    uint32_t start = current().start;
    Expr* first = parse_slice_item();
    if (first == nullptr) return nullptr;
    // A lone starred index still makes a tuple ("x[*a]" indexes by (*a,)).
    if (peek() != TokenKind::kComma && first->kind != ExprKind::kStarred) return first;
    // For a lone starred index the loop finds no comma and the tuple gets that one element.
    // Otherwise it runs to the "]", which is left for parse_primary, with a trailing comma
    // accepted on the way.
    return comma_tuple(
        start, first, ExprContext::kLoad, [&] { return parse_slice_item(); },
        [](TokenKind next) { return next == TokenKind::kRsqb; });
  }

  // Right after a colon, these tokens mean that the bound was left out.
  bool ends_slice_part(TokenKind kind) const {
    return kind == TokenKind::kColon || kind == TokenKind::kComma || kind == TokenKind::kRsqb;
  }

  Expr* parse_slice_item() {
    if (peek() == TokenKind::kStar) return parse_starred(true);
    uint32_t start = current().start;
    Expr* lower = nullptr;
    if (peek() != TokenKind::kColon) {
      // Only a bare assignment expression cannot be a slice bound; a parenthesized one can.
      const bool bare_assignment = peek() == TokenKind::kName && peek(1) == TokenKind::kColonEqual;
      lower = parse_named_expression();
      if (lower == nullptr) return nullptr;
      // Without a colon the item is an ordinary index, and there an assignment expression is
      // allowed: "x[n := 1]" passes, while "x[n := 1:2]" is refused by the next test.
      if (peek() != TokenKind::kColon) return lower;
      if (bare_assignment) return fail_here("invalid syntax");
    }
    advance();  // ':'
    Expr* upper = nullptr;
    Expr* step = nullptr;
    // Bounds that are left out stay null. In "x[::2]" the lower bound is skipped before the first
    // colon, the second colon ends the upper bound at once, and the step becomes 2. "x[1:]" leaves
    // both upper and step null.
    if (!ends_slice_part(peek())) {
      upper = parse_expression();
      if (upper == nullptr) return nullptr;
    }
    if (accept(TokenKind::kColon)) {
      if (!ends_slice_part(peek())) {
        step = parse_expression();
        if (step == nullptr) return nullptr;
      }
    }
    SliceExpr* slice = node<SliceExpr>(start, previous_end_);
    slice->lower = lower;
    slice->upper = upper;
    slice->step = step;
    return slice;
  }

  // ---- atoms ---------------------------------------------------------------------------------
  Expr* parse_atom() {
    const Token& token = current();
    switch (token.kind) {
      case TokenKind::kName: {
        Token name = advance();
        return name_node(name, ExprContext::kLoad);
      }
      case TokenKind::kTrue:
      case TokenKind::kFalse: {
        Token keyword = advance();
        BooleanLiteralExpr* literal = node<BooleanLiteralExpr>(keyword.start, keyword.end);
        literal->value = keyword.kind == TokenKind::kTrue;
        return literal;
      }
      case TokenKind::kNone: {
        Token keyword = advance();
        return node<NoneLiteralExpr>(keyword.start, keyword.end);
      }
      case TokenKind::kEllipsis: {
        Token dots = advance();
        return node<EllipsisLiteralExpr>(dots.start, dots.end);
      }
      case TokenKind::kInt:
      case TokenKind::kFloat:
      case TokenKind::kComplex: {
        Token number = advance();
        NumberLiteralExpr* literal = node<NumberLiteralExpr>(number.start, number.end);
        literal->number_kind = number.kind == TokenKind::kInt     ? NumberKind::kInt
                               : number.kind == TokenKind::kFloat ? NumberKind::kFloat
                                                                  : NumberKind::kComplex;
        // The number is kept as written, with its base prefix and underscores, and no value is
        // computed here, so the size of an integer does not matter to the parser.
        literal->text = text_of(number);
        return literal;
      }
      case TokenKind::kString:
      case TokenKind::kFStringStart:
      case TokenKind::kTStringStart:
        return parse_strings();
      case TokenKind::kLpar:
        return parse_parenthesized();
      case TokenKind::kLsqb:
        return parse_list();
      case TokenKind::kLbrace:
        return parse_braces();
      // Rules that allow a star take it before they come down here, so one that arrives is out of
      // place, as in "not *a". The next two cases work the same way and also say that parentheses
      // would help.
      case TokenKind::kStar:
        return fail_here("cannot use starred expression here");
      case TokenKind::kYield:
        return fail_here("invalid syntax: a yield expression must be in parentheses here");
      case TokenKind::kColonEqual:
        return fail_here("invalid syntax: an assignment expression must be in parentheses here");
      default:
        return fail_here("invalid syntax");
    }
  }

  Expr* parse_yield() {
    Token keyword = advance();
    // "yield from" takes a single expression, so a comma after it is left to the caller. A plain
    // yield takes a whole list: "yield a, b" yields one tuple.
    if (accept(TokenKind::kFrom)) {
      Expr* value = parse_expression();
      if (value == nullptr) return nullptr;
      YieldFromExpr* result = node<YieldFromExpr>(keyword.start, previous_end_);
      result->value = value;
      return result;
    }
    Expr* value = nullptr;
    // A token that cannot start a value, such as ")" or a line end, means a bare yield: value
    // stays null and the node covers just the keyword.
    if (starts_expression(peek()) || peek() == TokenKind::kStar) {
      value = parse_expressions_list(/*allow_star=*/true);
      if (value == nullptr) return nullptr;
    }
    YieldExpr* result = node<YieldExpr>(keyword.start, previous_end_);
    result->value = value;
    return result;
  }

  // "async" counts only with "for" right behind it, which lets parse_generators take both tokens
  // without another test.
  bool at_comprehension() const {
    return peek() == TokenKind::kFor || (peek() == TokenKind::kAsync && peek(1) == TokenKind::kFor);
  }

  [[gnu::noinline]] Expr* parse_parenthesized() {
    Token open = advance();
    if (peek() == TokenKind::kRpar) {
      Token close = advance();
      TupleExpr* tuple = node<TupleExpr>(open.start, close.end);
      tuple->ctx = ExprContext::kLoad;
      tuple->parenthesized = true;
      return tuple;
    }
    // A yield takes up its commas itself, so nothing but the ")" may follow. The node's range
    // starts at the keyword, not at the parenthesis.
    if (peek() == TokenKind::kYield) {
      Expr* value = parse_yield();
      if (value == nullptr) return nullptr;
      if (!accept(TokenKind::kRpar)) return fail_here("invalid syntax");
      return value;
    }
    Expr* first = parse_star_named_expression();
    if (first == nullptr) return nullptr;
    // Parentheses around one expression leave no trace: "(a)" returns the name with the range 1 to
    // 2. This is why the rules above read their start from the token before they parse an operand.
    // A starred expression goes on to the next function, because "(*a)" is valid only with a
    // comma.
    if (peek() == TokenKind::kRpar && first->kind != ExprKind::kStarred) {
      advance();
      return first;
    }
    return parse_parenthesized_rest(open, first);
  }

  // A parenthesized generator expression or tuple after its first element, or the errors there.
  [[gnu::noinline]] Expr* parse_parenthesized_rest(const Token& open, Expr* first) {
    if (at_comprehension()) {
      GeneratorExpr* generator = parse_bracketed_comprehension<GeneratorExpr>(first, open, TokenKind::kRpar);
      if (generator != nullptr) generator->parenthesized = true;
      return generator;
    }
    // Only a starred element can meet ")" here, since the caller has already returned for the
    // others.
    if (peek() == TokenKind::kRpar) {
      advance();
      return fail("cannot use starred expression here", first->start, first->end);
    }
    if (peek() != TokenKind::kComma) return fail_here("invalid syntax. Perhaps you forgot a comma?");
    ListBuilder elts(*this);
    elts.push(first);
    if (!parse_element_list(elts, TokenKind::kRpar)) return nullptr;
    Token close = advance();
    TupleExpr* tuple = node<TupleExpr>(open.start, close.end);
    tuple->elts = elts.finish();
    tuple->ctx = ExprContext::kLoad;
    tuple->parenthesized = true;
    return tuple;
  }

  // After the first element: (',' star_named_expression)* [','] up to `close` (not consumed).
  bool parse_element_list(ListBuilder& elts, TokenKind close) {
    while (true) {
      // Ends the list right after an item; the second test below does so after a trailing comma.
      // In both cases the closing bracket is left in place, because the caller needs its end for
      // the node's range.
      if (peek() == close) return true;
      if (!accept(TokenKind::kComma)) {
        fail_here("invalid syntax. Perhaps you forgot a comma?");
        return false;
      }
      if (peek() == close) return true;
      Expr* next = parse_star_named_expression();
      if (next == nullptr) return false;
      elts.push(next);
    }
  }

  [[gnu::noinline]] Expr* parse_list() {
    Token open = advance();
    ListBuilder elts(*this);
    if (peek() != TokenKind::kRsqb) {
      Expr* first = parse_star_named_expression();
      if (first == nullptr) return nullptr;
      // What follows the first element decides between a comprehension and a plain list. The
      // builder is still empty at this point, so returning past it loses nothing.
      if (at_comprehension()) return parse_bracketed_comprehension<ListCompExpr>(first, open, TokenKind::kRsqb);
      elts.push(first);
      if (!parse_element_list(elts, TokenKind::kRsqb)) return nullptr;
    }
    Token close = advance();
    ListExpr* list = node<ListExpr>(open.start, close.end);
    list->elts = elts.finish();
    list->ctx = ExprContext::kLoad;
    return list;
  }

  // The first element decides what the braces hold. Nothing at all or a leading "**" makes a dict,
  // a ":" after the first element makes a dict or a dict comprehension, and the rest are sets or
  // set comprehensions.
  [[gnu::noinline]] Expr* parse_braces() {
    Token open = advance();
    if (peek() == TokenKind::kRbrace) {
      Token close = advance();
      return node<DictExpr>(open.start, close.end);
    }
    SmallList<DictItem, 4> items;
    if (peek() == TokenKind::kDoubleStar) {
      advance();
      // In a display, "**" takes an operand of the bitwise-or level, unlike in a call, so "{**a or
      // b}" stops at "or" and finish_dict reports it.
      Expr* value = parse_binary(1);
      if (value == nullptr) return nullptr;
      // A null key marks an unpacked mapping, so code that walks the items has to test the key
      // before using it.
      items.push_back(DictItem{nullptr, value});
      if (at_comprehension()) return fail("dict unpacking cannot be used in dict comprehension", value->start, value->end);
      return finish_dict(open, items);
    }
    // A bare assignment expression can be a set element but no dict key.
    const bool bare_assignment = peek() == TokenKind::kName && peek(1) == TokenKind::kColonEqual;
    Expr* first = parse_star_named_expression();
    if (first == nullptr) return nullptr;
    if (peek() == TokenKind::kColon) {
      if (bare_assignment) return fail_here("invalid syntax");
      if (first->kind == ExprKind::kStarred) return fail("cannot use a starred expression in a dictionary key", first->start, first->end);
      advance();
      Expr* value = parse_expression();
      if (value == nullptr) return nullptr;
      if (at_comprehension()) {
        // Has its own code because it stores a key and a value where the other comprehensions have
        // one element. The end stays 0 until the brace is taken; if a generator fails first, the
        // unfinished node is not returned.
        DictCompExpr* comprehension = node<DictCompExpr>(open.start, 0);
        comprehension->key = first;
        comprehension->value = value;
        if (!parse_generators(comprehension->generators)) return nullptr;
        if (peek() != TokenKind::kRbrace) return fail_here("invalid syntax");
        comprehension->end = advance().end;
        return comprehension;
      }
      items.push_back(DictItem{first, value});
      return finish_dict(open, items);
    }
    if (at_comprehension()) return parse_bracketed_comprehension<SetCompExpr>(first, open, TokenKind::kRbrace);
    ListBuilder elts(*this);
    elts.push(first);
    if (!parse_element_list(elts, TokenKind::kRbrace)) return nullptr;
    Token close = advance();
    SetExpr* set = node<SetExpr>(open.start, close.end);
    set->elts = elts.finish();
    return set;
  }

  // The remaining items of a dict display after the first; consumes the closing brace.
  Expr* finish_dict(const Token& open, SmallList<DictItem, 4>& items) {
    // Entered after the first item, so each round has to open with a comma. A brace right after
    // that comma ends the dict as a trailing comma.
    while (peek() != TokenKind::kRbrace) {
      if (!accept(TokenKind::kComma)) return fail_here("invalid syntax. Perhaps you forgot a comma?");
      if (peek() == TokenKind::kRbrace) break;
      if (accept(TokenKind::kDoubleStar)) {
        Expr* value = parse_binary(1);
        if (value == nullptr) return nullptr;
        items.push_back(DictItem{nullptr, value});
        continue;
      }
      // Later keys are read without "*" or ":=", so in "{a: 1, b := 2}" the key is b and the
      // missing ":" is what gets reported.
      Expr* key = parse_expression();
      if (key == nullptr) return nullptr;
      if (!accept(TokenKind::kColon)) return fail_here("':' expected after dictionary key");
      Expr* value = parse_expression();
      if (value == nullptr) return nullptr;
      items.push_back(DictItem{key, value});
    }
    Token close = advance();
    DictExpr* dict = node<DictExpr>(open.start, close.end);
    dict->items = arena_.copy_span(items);
    return dict;
  }

  // ---- comprehensions ------------------------------------------------------------------------
  // A comprehension whose element `first` was just parsed after the bracket `open`; consumes the
  // generators and the closing bracket `close`.
  template <typename T>
  T* parse_bracketed_comprehension(Expr* first, const Token& open, TokenKind close) {
    // Tested here and not while the element is read, because a starred element is fine in a plain
    // display and only the "for" after it makes it wrong.
    if (first->kind == ExprKind::kStarred) {
      fail("iterable unpacking cannot be used in comprehension", first->start, first->end);
      return nullptr;
    }
    T* comprehension = parse_comprehension_tail<T>(first, open.start);
    if (comprehension == nullptr) return nullptr;
    if (peek() != close) {
      fail_here("invalid syntax");
      return nullptr;
    }
    // Replaces the end set by parse_comprehension_tail, which stops before the bracket.
    comprehension->end = advance().end;
    return comprehension;
  }

  template <typename T>
  T* parse_comprehension_tail(Expr* element, uint32_t start) {
    // parse_call uses this directly, since the closing parenthesis there belongs to the call. The
    // caller must have seen the start of a "for" clause; otherwise the node would come back
    // without generators.
    T* comprehension = node<T>(start, 0);
    comprehension->elt = element;
    if (!parse_generators(comprehension->generators)) return nullptr;
    comprehension->end = previous_end_;
    return comprehension;
  }

  bool parse_generators(Span<Comprehension>& out) {
    SmallList<Comprehension, 2> generators;
    while (at_comprehension()) {
      Comprehension generator{};
      generator.start = current().start;
      // Takes "async" when it is there; at_comprehension has already made sure that "for" is the
      // next token, so the line below can skip it unseen.
      generator.is_async = accept(TokenKind::kAsync);
      advance();  // 'for'
      generator.target = parse_target_list();
      if (generator.target == nullptr) return false;
      if (!accept(TokenKind::kIn)) {
        fail_here("expected 'in'");
        return false;
      }
      // Iterables and conditions are disjunctions, not full expressions. In "x for x in a if b" a
      // full expression would take the "if" as the start of a conditional and then fail for want
      // of "else".
      generator.iter = parse_disjunction();
      if (generator.iter == nullptr) return false;
      ListBuilder conditions(*this);
      while (accept(TokenKind::kIf)) {
        Expr* condition = parse_disjunction();
        if (condition == nullptr) return false;
        conditions.push(condition);
      }
      // Finished before the next clause starts, so the conditions of one "for" do not run into
      // those of the next.
      generator.ifs = conditions.finish();
      generator.end = previous_end_;
      generators.push_back(generator);
    }
    out = arena_.copy_span(generators);
    return true;
  }

  // star_targets of a comprehension: targets separated by commas, stored as a tuple when there
  // are several (or a trailing comma).
  Expr* parse_target_list() {
    uint32_t start = current().start;
    Expr* first = parse_target();
    if (first == nullptr || peek() != TokenKind::kComma) return first;
    // The stop test is for "in": "for a, in b" has a trailing comma and gives a target tuple of
    // one.
    return comma_tuple(
        start, first, ExprContext::kStore, [&] { return parse_target(); },
        [](TokenKind next) { return next == TokenKind::kIn; });
  }

  Expr* parse_target() {
    // Targets are read as ordinary operands and converted afterwards. The level is below
    // comparison on purpose, as the comparison rule would read "x in y" as a test and take the
    // "in" of the clause.
    Expr* target = peek() == TokenKind::kStar ? parse_starred(false) : parse_binary(1);
    if (target == nullptr) return nullptr;
    if (!make_store(*target)) return nullptr;
    return target;
  }

  bool make_store_all(Span<Expr*> elts) {
    // Stops at the first element that cannot be assigned to. Earlier ones have already changed
    // context, which does no harm because the whole parse fails.
    for (Expr* elt : elts) {
      if (!make_store(*elt)) return false;
    }
    return true;
  }

  // Turns a parsed expression into an assignment target (store context), refusing what cannot be
  // assigned. Target nesting is bounded by the tree's own (already bounded) depth.
  bool make_store(Expr& target) {
    switch (target.kind) {
      case ExprKind::kName: target.as<NameExpr>().ctx = ExprContext::kStore; return true;
      // Only the outer node is stored to. In "for a.b in c" the name a stays in load context, as
      // it is read to reach the attribute; the same holds for the value and index of a subscript.
      case ExprKind::kAttribute: target.as<AttributeExpr>().ctx = ExprContext::kStore; return true;
      case ExprKind::kSubscript: target.as<SubscriptExpr>().ctx = ExprContext::kStore; return true;
      case ExprKind::kStarred: {
        auto& starred = target.as<StarredExpr>();
        starred.ctx = ExprContext::kStore;
        // A star is a wrapper, so what it holds must be assignable as well: "*a" passes and "*1"
        // is refused with the label of the number.
        return make_store(*starred.value);
      }
      case ExprKind::kTuple:
        target.as<TupleExpr>().ctx = ExprContext::kStore;
        return make_store_all(target.as<TupleExpr>().elts);
      case ExprKind::kList:
        target.as<ListExpr>().ctx = ExprContext::kStore;
        return make_store_all(target.as<ListExpr>().elts);
      default:
        fail(std::string("cannot assign to ") + target_kind_label(target), target.start, target.end);
        return false;
    }
  }

  // ---- lambda --------------------------------------------------------------------------------
  [[gnu::noinline]] Expr* parse_lambda() {
    Token keyword = advance();
    Parameters* parameters = arena_.make<Parameters>();
    // Names gather in positional until a "/" moves them to posonly, and after a star they go to
    // kwonly. "lambda a, /, b, *, c: 0" ends with posonly {a}, args {b} and kwonly {c}.
    SmallList<Parameter, 4> positional;
    SmallList<Parameter, 4> kwonly;
    bool seen_default = false;
    bool seen_star = false;
    bool bare_star = false;
    uint32_t bare_star_start = 0;
    while (peek() != TokenKind::kColon) {
      // Tested at the top of each round, so nothing may come after the "**" parameter except a
      // trailing comma, which the loop condition lets through when ":" follows.
      if (parameters->kwarg != nullptr) return fail_here("arguments cannot follow var-keyword argument");
      if (peek() == TokenKind::kSlash) {
        Token slash = advance();
        if (seen_star) return fail("/ must be ahead of *", slash.start, slash.end);
        // Has to come before the next test: the first "/" emptied positional, so "a, /, /" would
        // otherwise be reported as having no argument in front.
        if (!parameters->posonly.empty()) return fail("/ may appear only once", slash.start, slash.end);
        if (positional.empty()) return fail("at least one argument must precede /", slash.start, slash.end);
        parameters->posonly = arena_.copy_span(positional);
        positional.clear();
      } else if (peek() == TokenKind::kStar) {
        Token star = advance();
        if (seen_star) return fail("* argument may appear only once", star.start, star.end);
        seen_star = true;
        if (peek() == TokenKind::kName) {
          Token name = advance();
          if (peek() == TokenKind::kEqual) return fail_here("var-positional argument cannot have default value");
          parameters->vararg = arena_.make<Parameter>(Parameter{identifier(name), name.start, name.end, nullptr});
        } else {
          // A bare "*" is only a divider and is acceptable only when a named parameter follows,
          // which is known after the loop. Its start is kept for that error.
          bare_star = true;
          bare_star_start = star.start;
        }
      } else if (peek() == TokenKind::kDoubleStar) {
        advance();
        if (peek() != TokenKind::kName) return fail_here("invalid syntax");
        Token name = advance();
        if (peek() == TokenKind::kEqual) return fail_here("var-keyword argument cannot have default value");
        parameters->kwarg = arena_.make<Parameter>(Parameter{identifier(name), name.start, name.end, nullptr});
      } else if (peek() == TokenKind::kName) {
        Token name = advance();
        Parameter parameter{identifier(name), name.start, name.end, nullptr};
        if (accept(TokenKind::kEqual)) {
          parameter.default_value = parse_expression();
          if (parameter.default_value == nullptr) return nullptr;
        }
        // Parameters after a star are passed by name, so those with and without defaults may come
        // in any order: "*, a=1, b" is fine.
        if (seen_star) {
          kwonly.push_back(parameter);
        } else {
          if (parameter.default_value != nullptr) {
            // Not reset by "/", so the order of defaults is checked across it: "a=1, /, b" is
            // refused.
            seen_default = true;
          } else if (seen_default) {
            return fail("parameter without a default follows parameter with a default", name.start, name.end);
          }
          positional.push_back(parameter);
        }
      } else {
        return fail_here("invalid syntax");
      }
      if (!accept(TokenKind::kComma) && peek() != TokenKind::kColon) return fail_here("expected ':'");
    }
    // "lambda *: 0" ends up here, and so does "lambda *, **k: 0", because a "**" parameter is not
    // counted as a named one.
    if (bare_star && kwonly.empty()) {
      return fail("named arguments must follow bare *", bare_star_start, current().end);
    }
    advance();  // ':'
    parameters->args = arena_.copy_span(positional);
    parameters->kwonly = arena_.copy_span(kwonly);
    // The body is one expression, so a comma ends it: "lambda: a, b" is a tuple of a lambda and b.
    Expr* body = parse_expression();
    if (body == nullptr) return nullptr;
    LambdaExpr* lambda = node<LambdaExpr>(keyword.start, previous_end_);
    lambda->parameters = parameters;
    lambda->body = body;
    return lambda;
  }

  // ---- strings -------------------------------------------------------------------------------
  [[gnu::noinline]] Expr* parse_strings() {
    // Adjacent literals form one node, but its type is known only after the last of them, since an
    // f-string may follow plain strings. Parts are therefore recorded in both lists, and the flags
    // pick the node and the list at the end.
    uint32_t start = current().start;
    SmallList<StringPart, 2> plain;            // str and bytes parts, when no f-string is involved
    SmallList<InterpolatedPart, 2> parts;      // every part, when an f-string or t-string is involved
    bool any_bytes = false;
    bool any_text = false;
    bool any_interpolated = false;
    bool any_template = false;
    bool any_plain = false;
    std::string scratch;
    while (true) {
      TokenKind kind = peek();
      if (kind == TokenKind::kString) {
        Token token = advance();
        StringFlags flags;
        // Most literals hold no escape: their value is a view of the (owned) source text.
        std::string_view value = string_token_body(text_of(token), flags);
        if (!body_is_verbatim(value, flags)) {
          LiteralError error;
          scratch.clear();
          if (!decode_string_token(text_of(token), flags, scratch, error)) {
            // The error covers the whole token; the finer offset in LiteralError is not used here.
            return fail(SyntaxErrorKind::kLexical, error.message, token.start, token.end);
          }
          // The copy is needed because scratch is cleared for the next literal, which would change
          // the text under the view.
          value = arena_.copy_text(scratch);
        }
        (flags.bytes ? any_bytes : any_text) = true;
        any_plain = true;
        plain.push_back(StringPart{value, flags, token.start, token.end});
        parts.push_back(InterpolatedPart{true, value, {}, flags, token.start, token.end});
      } else if (kind == TokenKind::kFStringStart || kind == TokenKind::kTStringStart) {
        InterpolatedPart part{};
        if (!parse_interpolated(part)) return nullptr;
        any_text = true;
        (kind == TokenKind::kTStringStart ? any_template : any_interpolated) = true;
        parts.push_back(part);
      } else {
        break;
      }
    }
    uint32_t end = previous_end_;
    // Interpolated strings count as text, so a bytes literal next to an f-string is refused here,
    // ahead of the rules for t-strings.
    if (any_bytes && any_text) return fail("cannot mix bytes and nonbytes literals", start, end);
    if (any_template) {
      if (any_plain || any_interpolated) {
        return fail("cannot mix t-string literals with string or bytes literals", start, end);
      }
      TStringExpr* result = node<TStringExpr>(start, end);
      result->parts = arena_.copy_span(parts);
      return result;
    }
    // One f-string is enough to make the whole run an FStringExpr; plain strings beside it become
    // parts flagged as plain, in source order.
    if (any_interpolated) {
      FStringExpr* result = node<FStringExpr>(start, end);
      result->parts = arena_.copy_span(parts);
      return result;
    }
    std::string_view value;
    // A single literal shares its part's text. Several are joined into one value in the arena, so
    // "a" "b" has the value "ab", and parts still records the two pieces.
    if (plain.size() == 1) {
      value = plain[0].value;
    } else {
      scratch.clear();
      for (const StringPart& part : plain) scratch.append(part.value);
      value = arena_.copy_text(scratch);
    }
    if (any_bytes) {
      BytesLiteralExpr* result = node<BytesLiteralExpr>(start, end);
      result->value = value;
      result->parts = arena_.copy_span(plain);
      return result;
    }
    StringLiteralExpr* result = node<StringLiteralExpr>(start, end);
    result->value = value;
    result->parts = arena_.copy_span(plain);
    return result;
  }

  bool parse_interpolated(InterpolatedPart& part) {
    Token start = advance();
    bool is_template = start.kind == TokenKind::kTStringStart;
    part.flags = interpolated_start_flags(text_of(start));
    part.start = start.start;
    InterpolatedElements elements;
    // Returns at the first token that is neither text nor a field, whatever it is, so the end
    // token has to be checked here.
    if (!parse_interpolated_elements(part.flags, is_template, false, elements)) return false;
    TokenKind end_kind = is_template ? TokenKind::kTStringEnd : TokenKind::kFStringEnd;
    if (peek() != end_kind) {
      fail_here(is_template ? "t-string: expecting '}'" : "f-string: expecting '}'");
      return false;
    }
    part.end = advance().end;
    part.elements = arena_.copy_span(elements);
    return true;
  }

  // Literal segments and replacement fields up to the end token or (in a format specifier)
  // the closing brace of the enclosing field; neither is consumed.
  bool parse_interpolated_elements(const StringFlags& flags, bool is_template, bool in_spec,
                                   InterpolatedElements& elements) {
    TokenKind middle = is_template ? TokenKind::kTStringMiddle : TokenKind::kFStringMiddle;
    std::string scratch;
    while (true) {
      if (peek() == middle) {
        Token segment = advance();
        std::string_view literal = text_of(segment);
        // body_is_verbatim does not look at braces, and "{{" stands for a single "{", so a brace
        // sends the segment through the decoder too.
        if (!body_is_verbatim(literal, flags) || literal.find_first_of("{}") != std::string_view::npos) {
          scratch.clear();
          LiteralError error;
          if (!decode_interpolated_segment(literal, flags, in_spec, scratch, error)) {
            fail(SyntaxErrorKind::kLexical, error.message, segment.start, segment.end);
            return false;
          }
          literal = arena_.copy_text(scratch);
        }
        InterpolatedElement element{};
        element.is_literal = true;
        element.literal = literal;
        element.start = segment.start;
        element.end = segment.end;
        elements.push_back(element);
      } else if (peek() == TokenKind::kLbrace) {
        InterpolatedElement element{};
        // A format specifier leads back into this function through the field, as in "{a:{b}}". The
        // depth guard in parse_replacement_field bounds that recursion.
        if (!parse_replacement_field(flags, is_template, element)) return false;
        elements.push_back(element);
      } else {
        // Leaves it to the caller to judge the token: the string's end for the outer text, "}" for
        // a format specifier.
        return true;
      }
    }
  }

  // The text of a self-documenting field, from after "{" through "=" and the blanks after it, with
  // comments left out and line breaks read as line feeds, as the interpreter does.
  std::string_view debug_text(uint32_t start, uint32_t end) {
    std::string_view whole = text_.substr(start, end - start);
    // The quick way out for most fields. A "#" inside a string literal also leads to the slow path
    // but survives it, since only comment tokens are cut.
    if (whole.find_first_of("#\r") == std::string_view::npos) return whole;
    std::string kept;
    uint32_t cursor = start;
    // Tokens are in text order: look only at those inside the field's text.
    auto first = std::lower_bound(all_tokens_.begin(), all_tokens_.end(), start,
                                  [](const Token& token, uint32_t offset) { return token.start < offset; });
    for (auto it = first; it != all_tokens_.end() && it->start < end; ++it) {
      if (it->kind != TokenKind::kComment || it->end > end) continue;
      // Copies the text between the previous comment and this one, then moves past the comment;
      // what follows the last comment is added after the loop.
      kept.append(text_.substr(cursor, it->start - cursor));
      cursor = it->end;
    }
    kept.append(text_.substr(cursor, end - cursor));
    // Line breaks read as "\n", as everywhere in the interpreter's view of the source.
    std::string normalized;
    normalized.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      if (kept[i] != '\r') {
        normalized.push_back(kept[i]);
        continue;
      }
      normalized.push_back('\n');
      if (i + 1 < kept.size() && kept[i + 1] == '\n') ++i;
    }
    return arena_.copy_text(normalized);
  }

  bool parse_replacement_field(const StringFlags& flags, bool is_template, InterpolatedElement& element) {
    // Needed besides the guard in parse_expression, because fields nested through format
    // specifiers do not pass through that rule on the way down.
    DepthGuard guard(*this);
    if (too_deep()) return false;
    const char* label = is_template ? "t-string" : "f-string";
    Token open = advance();
    element.start = open.start;
    if (peek() == TokenKind::kRbrace) {
      fail_here(std::string(label) + ": valid expression required before '}'");
      return false;
    }
    // A field accepts what a statement accepts: a bare yield, or a list with commas and stars, so
    // "{a, b}" formats a tuple.
    Expr* expression = peek() == TokenKind::kYield ? parse_yield() : parse_expressions_list(/*allow_star=*/true);
    if (expression == nullptr) return false;
    element.expression = expression;
    if (peek() == TokenKind::kEqual) {
      advance();
      // Runs from the end of "{" to the start of the next token, which takes in the blanks on both
      // sides of "=": the field "{a = }" gives "a = ".
      element.debug_text = debug_text(open.end, current().start);
    }
    if (peek() == TokenKind::kExclamation) {
      Token bang = advance();
      // The conversion letter must touch the "!", so "{a! r}" is refused although the tokens are
      // in order.
      if (peek() != TokenKind::kName || current().start != bang.end) {
        fail_here(std::string(label) + ": missing conversion character");
        return false;
      }
      Token conversion = advance();
      std::string_view letter = text_of(conversion);
      // The whole name is compared, so "{a!rs}" fails instead of being read as "r".
      if (letter != "s" && letter != "r" && letter != "a") {
        fail(std::string(label) + ": invalid conversion character '" + std::string(letter) +
                 "': expected 's', 'r', or 'a'",
             conversion.start, conversion.end);
        return false;
      }
      element.conversion = letter[0];
    }
    if (peek() == TokenKind::kColon) {
      Token colon = advance();
      FormatSpec* spec = arena_.make<FormatSpec>();
      // The specifier's range is the text between ":" and "}". In f"{a:>5}" that is 5 to 7. An
      // empty one, as in "{a:}", still creates a FormatSpec without elements, which keeps it apart
      // from a field that has none.
      spec->start = colon.end;
      InterpolatedElements spec_elements;
      if (!parse_interpolated_elements(flags, is_template, true, spec_elements)) return false;
      spec->elements = arena_.copy_span(spec_elements);
      spec->end = current().start;
      element.format_spec = spec;
    }
    if (peek() != TokenKind::kRbrace) {
      // The message names what could still have come: after a conversion or a specifier only the
      // brace is suggested, before them the other marks as well.
      fail_here(element.conversion != 0 || element.format_spec != nullptr
                    ? std::string(label) + ": expecting '}'"
                    : std::string(label) + ": expecting '=', or '!', or ':', or '}'");
      return false;
    }
    element.end = advance().end;
    return true;
  }

  std::string_view text_;
  Arena& arena_;
  const std::vector<Token>& all_tokens_;
  const Token* tokens_;  // all_tokens_.data(); the stream always ends with the end token
  size_t last_;          // index of the end token
  std::vector<Expr*>& scratch_;  // the stack of ListBuilder elements (kept by the parse state)
  size_t pos_ = 0;
  // End of the last token taken by advance(); node ranges end here, so read it before taking
  // another token.
  uint32_t previous_end_ = 0;
  // Nesting levels open now: one per live DepthGuard plus one per prefix operator still waiting
  // for its operand.
  uint32_t depth_ = 0;
  uint32_t deepest_ = 0;  // the largest depth_ that too_deep() saw
  StackCheck stack_;
  bool ascii_text_;  // the whole text is ASCII, every identifier as written
  bool failed_ = false;
  SyntaxError error_;
};

// The deepest node, walked with an explicit stack so that any tree can be measured. A tree is
// never deeper than twice its token count (every node covers a token of its own, except a tuple
// or list that shares its range with its only element), so short texts skip the walk.
const Expr* find_too_deep(Expr* body, size_t token_count, uint32_t limit) {
  // With a limit of 100, 48 tokens give 98 and skip the walk, while 49 give 100 and are measured.
  if (token_count * 2 + 2 < limit) return nullptr;
  struct Item {
    Expr* expr;
    uint32_t depth;
  };
  std::vector<Item> stack{{body, 1}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    // The root is level 1, so a tree with exactly `limit` levels passes. The walk stops at the
    // first node found beyond it, and that node's range becomes the place of the error.
    if (item.depth > limit) return item.expr;
    for_each_child(*item.expr, [&](Expr*& child) { stack.push_back(Item{child, item.depth + 1}); });
  }
  return nullptr;
}

// The deepest tree this thread's stack lets the walks after the parse take (see
// kStackBytesPerTreeLevel), never above kMaxTreeDepth.
uint32_t tree_depth_limit() {
  const size_t remaining = support::stack_remaining();
  // SIZE_MAX sets no bound from the stack, so the fixed limit applies alone.
  if (remaining == SIZE_MAX) return kMaxTreeDepth;
  // Subtracting first would wrap around to a huge number when less than the margin is left. The
  // result 0 refuses every tree, because even a single node has depth 1.
  const size_t usable = remaining > kExpressionStackMarginBytes ? remaining - kExpressionStackMarginBytes : 0;
  return static_cast<uint32_t>(std::min<size_t>(kMaxTreeDepth, usable / kStackBytesPerTreeLevel));
}

// Tokenizes and parses `state.source` in expression or module mode, then bounds the depth of each
// tree.
std::optional<SyntaxError> parse_state(ParseState& state, bool module) {
  // A caller deep in its own walk may leave too little stack for the tokenizer's frames (large in
  // sanitizer builds) and the parser's first levels: the answer is then the depth error.
  if (support::stack_is_short(kExpressionStackMarginBytes)) {
    return SyntaxError{SyntaxErrorKind::kNesting, "expression is nested too deeply", 0, 0};
  }
  if (std::optional<SyntaxError> error = tokenize_into(state.source, state.tokens)) return error;
  // Built after tokenizing because the constructor takes the address and size of the token array;
  // the array must not change while the parser is in use.
  Parser parser(state.source, state.tokens, state.arena, state.list_scratch);
  Span<Expr*> roots;
  if (module) {
    // The recorded error is asked for as well as the result, so a parse that noted a failure is
    // not accepted even if a value came back.
    if (!parser.parse_module(state.statements) || parser.failed()) return parser.take_error();
    roots = state.statements;
  } else {
    state.body = parser.parse_top();
    if (state.body == nullptr || parser.failed()) return parser.take_error();
    // A span of one over the state's own body pointer, so both modes can share the depth check
    // below.
    roots = Span<Expr*>{&state.body, 1};
  }
  state.deepest_nesting = parser.deepest_nesting();
  // Loops in the parser can build trees much deeper than its own recursion, as with long attribute
  // chains, so passing the nesting bound is not enough.
  const uint32_t depth_limit = tree_depth_limit();
  for (Expr* root : roots) {
    if (const Expr* deep = find_too_deep(root, state.tokens.size(), depth_limit)) {
      return SyntaxError{SyntaxErrorKind::kNesting, "expression is nested too deeply", deep->start, deep->end};
    }
  }
  return std::nullopt;
}

support::Result<std::unique_ptr<ParseState>, SyntaxError> run_parse(std::string_view text, bool module) {
  std::unique_ptr<ParseState> state = acquire_parse_state();
  // The text is copied into the state because names and literals in the tree are views of it; the
  // caller's text need not outlive this call.
  state->source.assign(text);
  if (std::optional<SyntaxError> error = parse_state(*state, module)) {
    release_parse_state(std::move(state));
    return support::unexpected(std::move(*error));
  }
  return state;
}

// The states a thread keeps for its next parses: a few small ones, so that what stays allocated
// per thread is bounded by kKeptStates times the retained sizes below.
constexpr size_t kKeptStates = 8;
// Applied to each of four buffers separately in small_enough_to_keep, so one kept state may hold
// up to 4 * 16 = 64 KiB in them, and eight states up to 512 KiB.
constexpr size_t kRetainedStateBytes = 16 * 1024;

struct KeptStates {
  std::vector<std::unique_ptr<ParseState>> states;
  // The room is reserved up front, so that giving a state back (also while an allocation failure
  // unwinds, and first on a thread other than the one that parsed) never allocates; a thread that
  // cannot have it keeps no states.
  KeptStates() noexcept {
    try {
      // If this fails, the capacity stays 0, and release_parse_state then sees size equal to
      // capacity and frees the state instead of storing it.
      states.reserve(kKeptStates);
    } catch (const std::bad_alloc&) {
    }
  }
  ~KeptStates();
};

// Set once this thread's KeptStates is gone (at thread exit, while other thread-local values that
// hold parses may still be destroyed after it): a release then frees the state.
thread_local bool kept_states_gone = false;

// The destructor's body runs before the vector is destroyed, so the flag is already up while the
// kept states go away.
KeptStates::~KeptStates() { kept_states_gone = true; }

// The list is built on a thread's first use. Callers have to test kept_states_gone first, because
// the object must not be touched after its destructor has run.
KeptStates& kept_states() {
  thread_local KeptStates kept;
  return kept;
}

bool small_enough_to_keep(const ParseState& state) {
  // Capacities are compared, not sizes, since a cleared buffer has size 0 but still holds its
  // memory. One long text would otherwise leave large buffers with the thread.
  return state.source.capacity() <= kRetainedStateBytes &&
         state.tokens.capacity() * sizeof(Token) <= kRetainedStateBytes &&
         state.list_scratch.capacity() * sizeof(Expr*) <= kRetainedStateBytes &&
         state.arena.retained_bytes() <= kRetainedStateBytes;
}

}  // namespace

std::unique_ptr<ParseState> acquire_parse_state() {
  if (!kept_states_gone) {
    std::vector<std::unique_ptr<ParseState>>& states = kept_states().states;
    if (!states.empty()) {
      // Takes the state given back last. It was cleared before it was stored, so it can be used as
      // it is, with the room of its buffers still allocated.
      std::unique_ptr<ParseState> state = std::move(states.back());
      states.pop_back();
      return state;
    }
  }
  return std::make_unique<ParseState>();
}

void release_parse_state(std::unique_ptr<ParseState> state) noexcept {
  if (state == nullptr || kept_states_gone) return;
  std::vector<std::unique_ptr<ParseState>>& states = kept_states().states;
  // The second test also covers a list that could not reserve its room, where both numbers are 0;
  // a push would then allocate, and a throw from this noexcept function would end the program.
  // Returning here frees the state.
  if (states.size() >= kKeptStates || states.size() == states.capacity()) return;
  // Clearing comes first so that the size test judges what the state holds on to when idle. A
  // state that is too large is freed when the parameter goes out of scope.
  state->clear();
  // Within the room reserved up front, so this push never allocates.
  if (small_enough_to_keep(*state)) states.push_back(std::move(state));
}

support::Result<ParsedExpression, SyntaxError> parse_expression(std::string_view text) {
  auto state = run_parse(text, /*module=*/false);
  if (!state.ok()) return support::unexpected(std::move(state).error());
  // The result takes over the whole state, because the tree lives in its arena and refers to its
  // source.
  return ParsedExpression(std::move(state).value());
}

// The caller sets state.source beforehand and keeps the state in both outcomes; unlike run_parse,
// this does not give it back after an error.
std::optional<SyntaxError> parse_expression_into(ParseState& state) { return parse_state(state, /*module=*/false); }

support::Result<ParsedModule, SyntaxError> parse_expression_module(std::string_view text) {
  auto state = run_parse(text, /*module=*/true);
  if (!state.ok()) return support::unexpected(std::move(state).error());
  return ParsedModule(std::move(state).value());
}

}  // namespace yelmo::python_syntax
