// The expression half of the parser: expressions, functions, classes and patterns. Arrow
// parameters and destructuring assignment are parsed as expressions first (the cover grammar) and
// reinterpreted as patterns when '=>' or '=' follows (to_assign_target).
#include <algorithm>
#include <unordered_set>

#include "javascript/parser_impl.h"
#include "javascript/regexp.h"

namespace yelmo::javascript::detail {
namespace {

// Turns expressions, functions, classes and binding patterns into tree nodes, one method per
// grammar level. Control descends from parse_assign through the conditional, binary, unary and
// postfix levels to parse_primary, and operators and subscripts are attached on the way back. Text
// that is valid only as a pattern is noted in cover_errors_: once '=' or '=>' proves a pattern the
// list is cut back to its earlier size, otherwise the first new entry becomes the failure. fn_,
// strict_ and no_in_ carry the enclosing code's rules and are restored on leaving. An
// unparenthesized arrow function passes up these levels untouched, since it can be no operand.
bool is_bare_arrow(const Node* node) { return node->kind == NodeKind::ArrowFunctionExpression; }

// Binary operator precedence of the current token (0: not a binary operator).
int binary_precedence(const Token& tok, bool no_in) {
  // The two word operators count only when written without escapes. 'in' also drops out under
  // `no_in`, so that in 'for (a in b)' the expression stops after 'a' and leaves 'in' to the loop
  // head.
  if (tok.type == TokenType::Name && !tok.escaped) {
    if (tok.value == "instanceof") return 8;
    if (tok.value == "in" && !no_in) return 8;
    return 0;
  }
  if (tok.type != TokenType::Punct) return 0;
  const std::string_view op = tok.raw;
  switch (op[0]) {  // most tokens are no binary operator: decide on the first byte
    case '?': case '|': case '&': case '^': case '=': case '!': case '<': case '>': case '+': case '-':
    case '*': case '/': case '%':
      break;
    default:
      return 0;
  }
  // A higher number binds tighter. In 'a + b * c' the '+' (10) parses its right side with a
  // minimum of 11, which '*' (11) meets, so 'b * c' becomes one operand; in 'a * b + c' the '+'
  // stays below the minimum of 12 and is left to the outer loop.
  if (op == "??") return 1;
  if (op == "||") return 2;
  if (op == "&&") return 3;
  if (op == "|") return 4;
  if (op == "^") return 5;
  if (op == "&") return 6;
  if (op == "==" || op == "!=" || op == "===" || op == "!==") return 7;
  if (op == "<" || op == ">" || op == "<=" || op == ">=") return 8;
  if (op == "<<" || op == ">>" || op == ">>>") return 9;
  if (op == "+" || op == "-") return 10;
  if (op == "*" || op == "/" || op == "%") return 11;
  if (op == "**") return 12;
  return 0;
}

// The last byte is a quick filter and the list decides: '==', '<=' and '!=' also end in '=' but
// are not listed, so they remain binary operators.
bool is_assign_op(const Token& tok) {
  if (tok.type != TokenType::Punct) return false;
  if (tok.raw.back() != '=') return false;
  // The last entry escapes one '?' because the plain three characters form a trigraph for '#'
  // where trigraphs are enabled.
  static constexpr std::string_view kOps[] = {"=",   "+=",  "-=",  "*=",   "/=",  "%=",  "**=", "<<=",
                                              ">>=", ">>>=", "&=", "|=",   "^=",  "&&=", "||=", "?\?="};
  return std::any_of(std::begin(kOps), std::end(kOps), [&](std::string_view op) { return same_text(op, tok.raw); });
}

// Tells parse_yield whether an operand follows. '/' and '/=' are listed because they begin a
// regular expression in this place. A Name counts whatever its text, so the caller has to rule out
// 'in' and 'instanceof' itself.
bool starts_expression(const Token& tok) {
  switch (tok.type) {
    case TokenType::Name:
    case TokenType::Number:
    case TokenType::BigInt:
    case TokenType::String:
    case TokenType::Template:
    case TokenType::PrivateName:
      return true;
    case TokenType::Punct: {
      static constexpr std::string_view kStarts[] = {"(", "[", "{", "+", "-", "!", "~", "++", "--", "/", "/="};
      return std::find(std::begin(kStarts), std::end(kStarts), tok.raw) != std::end(kStarts);
    }
    default:
      return false;
  }
}

bool is_logical_mix(const Node* node, bool coalesce) {
  if (node->kind != NodeKind::LogicalExpression) return false;
  return coalesce ? node->str != "??" : node->str == "??";
}

// Restores the function context (and strictness) when a function, arrow or class element ends.
// The yield and await expressions inside it are forgotten: they do not make an enclosing arrow's
// parameters invalid ('(a = async () => await b) => a').
class ContextScope {
 public:
  // Takes a snapshot and leaves fn_ as it is, so it must be constructed before the caller changes
  // fn_ or strict_. A function or class element then replaces fn_ as a whole, while an arrow edits
  // the inherited copy.
  explicit ContextScope(Parser& parser)
      : parser_(parser),
        saved_(parser.fn_),
        strict_(parser.strict_),
        top_(parser.top_level_),
        yields_(parser.yield_positions_.size()),
        awaits_(parser.await_positions_.size()) {
    parser.top_level_ = false;
  }
  // Strictness is put back here too, so code that needs to know whether a body turned itself
  // strict has to read strict_ while the scope is still alive.
  ~ContextScope() {
    parser_.fn_ = std::move(saved_);
    parser_.strict_ = strict_;
    parser_.top_level_ = top_;
    parser_.yield_positions_.resize(yields_);
    parser_.await_positions_.resize(awaits_);
  }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  Parser& parser_;
  FunctionContext saved_;
  bool strict_;
  bool top_;
  size_t yields_;
  size_t awaits_;
};

// The context of a function body (`returns`: a function's, not a class element's).
FunctionContext body_context(bool returns, bool is_async, bool is_generator) {
  FunctionContext context;
  context.in_function = true;
  context.is_async = is_async;
  context.is_generator = is_generator;
  context.allow_return = returns;
  // Independent of `returns`, because field initializers and static blocks accept 'new.target'
  // although they refuse 'return'.
  context.allow_new_target = true;
  return context;
}

// A static block or a field initializer: super properties, no 'arguments'.
FunctionContext class_element_context() {
  FunctionContext context = body_context(false, false, false);
  context.allow_super_property = true;
  context.allow_arguments = false;
  return context;
}

}  // namespace

// A lone expression is returned without a wrapper; a SequenceExpression is made once a first comma
// is seen. Each part is parsed without deferral, so a leftover pattern-only form fails inside its
// own part.
Node* Parser::parse_expression(bool no_in) {
  const uint32_t start = tok_.start;
  Node* first = parse_assign(no_in);
  if (!is(",")) return first;
  Node* sequence = make(NodeKind::SequenceExpression, start);
  sequence->list.push_back(first);
  while (eat(",")) sequence->list.push_back(parse_assign(no_in));
  return finish(sequence);
}

// With `defer` set, pattern-only syntax is left in cover_errors_ and the caller takes over the
// duty to drop or report it. Array, object and parenthesis parsing use this, since they cannot
// know yet whether '=' or '=>' will follow the closing bracket.
Node* Parser::parse_assign(bool no_in, bool defer) {
  DepthGuard guard(*this);
  // no_in_ mirrors the `no_in` argument of the innermost parse_assign, so that parse_arrow, which
  // is reached through parse_primary without that argument, can read it. The destructor restores
  // the outer value on each way out.
  struct NoInScope {
    bool& flag;
    bool saved;
    ~NoInScope() { flag = saved; }
  } no_in_scope{no_in_, no_in_};
  no_in_ = no_in;
  if (fn_.is_generator && is_name("yield")) return parse_yield(no_in);
  const uint32_t start = tok_.start;
  const size_t saved = cover_errors_.size();
  Node* left = parse_conditional(no_in);
  // An arrow function ends the assignment expression: no operator may follow it, so whatever comes
  // next is left to the caller.
  if (is_bare_arrow(left)) return left;
  if (is_assign_op(tok_)) {
    const std::string_view op = tok_.raw;
    if (op == "=") {
      // The left side was parsed as an expression and is now rewritten in place as a target. In
      // '({a = 1} = b)' the '=' after 'a' had added an entry to cover_errors_; the outer '=' makes
      // it a legal default, so the list is cut back to `saved`.
      to_assign_target(left, false, true);
      cover_errors_.resize(saved);
    } else {
      // Compound operators such as '+=' take no patterns, so here a pattern-only form inside the
      // left side is an error at once.
      if (cover_errors_.size() > saved) fail("only valid in a destructuring pattern", cover_errors_[saved]);
      check_simple_target(left);
    }
    advance();
    Node* node = make(NodeKind::AssignmentExpression, start);
    node->str = op;
    node->a = left;
    // Recursing on the right side makes assignment right-associative: 'a = b = c' becomes a = (b =
    // c).
    node->b = parse_assign(no_in);
    return finish(node);
  }
  if (!defer && cover_errors_.size() > saved) fail("only valid in a destructuring pattern", cover_errors_[saved]);
  return left;
}

Node* Parser::parse_yield(bool no_in) {
  if (fn_.in_params) fail("yield in parameters", tok_.start);
  const uint32_t start = tok_.start;
  // Recorded because a yield that is legal here may turn out to stand in arrow parameters, which
  // is known only when '=>' is reached. The parenthesis parser compares the list's size with the
  // one it saved.
  yield_positions_.push_back(start);
  advance();
  Node* node = make(NodeKind::YieldExpression, start);
  // An operand, or the '*', must start on the same line. After a line break the yield stands alone
  // and the next line is left for whatever follows.
  if (!tok_.newline_before) {
    if (eat("*")) {
      node->flags |= kDelegate;
      node->a = parse_assign(no_in);
    } else if (starts_expression(tok_) && !is_name("in") && !is_name("instanceof")) {
      node->a = parse_assign(no_in);
    }
  }
  return finish(node);
}

// Returns the test unchanged when no '?' follows. An arrow is returned before that check, because
// it cannot be the test of a conditional without parentheses.
Node* Parser::parse_conditional(bool no_in) {
  const uint32_t start = tok_.start;
  const size_t saved = cover_errors_.size();
  Node* test = parse_binary(0, no_in);
  if (is_bare_arrow(test) || !is("?")) return test;
  if (cover_errors_.size() > saved) fail("only valid in a destructuring pattern", cover_errors_[saved]);
  advance();
  Node* node = make(NodeKind::ConditionalExpression, start);
  node->a = test;
  // The middle part stands between '?' and ':', so 'in' is allowed there even in a loop head; the
  // last part is open-ended and keeps the caller's restriction.
  node->b = parse_assign(false);
  expect(":");
  node->c = parse_assign(no_in);
  return finish(node);
}

// Precedence climbing: reads one operand, then folds in operators as long as they bind at least as
// tightly as `min_precedence`. Chains of equal precedence grow `left` in the loop, so 'a - b - c'
// becomes (a - b) - c.
Node* Parser::parse_binary(int min_precedence, bool no_in) {
  const uint32_t start = tok_.start;
  const size_t saved = cover_errors_.size();
  Node* left;
  if (tok_.type == TokenType::PrivateName) {
    // '#x in object': a private name stands only on the left of 'in'.
    left = make(NodeKind::PrivateIdentifier, start);
    left->str = keep(tok_.value);
    use_private_name(left->str, start);
    advance();
    finish(left);
    // 'in' has precedence 8, so a private name is refused where the operand belongs to a tighter
    // operator. In '1 + #x in o' the right side is parsed with a minimum of 11, and accepting '#x'
    // would leave it as an operand of '+'. After '==' the minimum is 8 and '#x in o' is accepted.
    if (!is_name("in") || no_in || min_precedence > 8) unexpected();
  } else {
    left = parse_unary();
    if (is_bare_arrow(left)) return left;
  }
  while (true) {
    const int precedence = binary_precedence(tok_, no_in);
    if (precedence == 0 || precedence < min_precedence) break;
    if (cover_errors_.size() > saved) fail("only valid in a destructuring pattern", cover_errors_[saved]);
    // A word operator is mapped to a string literal because tok_.value is owned by the token and
    // changes at advance(), while `op` is still needed for the node.
    const std::string_view op = tok_.type == TokenType::Name ? std::string_view(tok_.value == "in" ? "in" : "instanceof")
                                                             : tok_.raw;
    // '-a ** b' is ambiguous to a reader and the grammar forbids it. '(-a) ** b' passes, since its
    // left side is a ParenthesizedExpression, and 'a ** -b' passes, since the right side is not
    // tested.
    if (op == "**" && (left->kind == NodeKind::UnaryExpression || left->kind == NodeKind::AwaitExpression)) {
      fail("unary operator before **", left->start);
    }
    advance();
    // Asking for one more than the operator's own precedence stops the right side at an equal
    // operator, which gives left associativity. '**' asks for its own level, 12, so 'a ** b ** c'
    // becomes a ** (b ** c).
    Node* right = parse_binary(op == "**" ? precedence : precedence + 1, no_in);
    if (is_bare_arrow(right)) fail("arrow function as an operand", right->start);
    const bool logical = op == "&&" || op == "||" || op == "??";
    if (logical && (is_logical_mix(left, op == "??") || is_logical_mix(right, op == "??"))) {
      fail("?? mixed with && or || without parentheses", start);
    }
    Node* node = make(logical ? NodeKind::LogicalExpression : NodeKind::BinaryExpression, start);
    node->str = op;
    node->a = left;
    node->b = right;
    left = finish(node);
  }
  if (left->kind == NodeKind::PrivateIdentifier) unexpected();
  return left;
}

// Each prefix operator recurses into this method for its operand, so '- - - x' nests one level per
// operator; the guard bounds that depth.
Node* Parser::parse_unary() {
  DepthGuard guard(*this);
  const uint32_t start = tok_.start;
  const bool word_op =
      tok_.type == TokenType::Name && !tok_.escaped &&
      (tok_.value == "delete" || tok_.value == "void" || tok_.value == "typeof");
  if (word_op || is("!") || is("~") || is("+") || is("-")) {
    // The word is passed through keep() because a view of tok_.value would not survive the
    // advance() below.
    const std::string_view op = word_op ? keep(tok_.value) : tok_.raw;
    advance();
    Node* node = make(NodeKind::UnaryExpression, start);
    node->str = op;
    node->a = parse_unary();
    if (is_bare_arrow(node->a)) fail("arrow function as an operand", node->a->start);
    // Parentheses are looked through, so 'delete (x)' and 'delete (this.#a)' are refused like
    // their bare forms. For 'delete o?.#a' the member sits one step further down, inside the
    // ChainExpression.
    if (op == "delete") {
      const Node* target = strip_parens(node->a);
      if (strict_ && target->kind == NodeKind::IdentifierReference) fail("delete of a name in strict code", start);
      const Node* member = target->kind == NodeKind::ChainExpression ? target->a : target;
      if (member->kind == NodeKind::MemberExpression && member->b->kind == NodeKind::PrivateIdentifier) {
        fail("delete of a private field", start);
      }
    }
    return finish(node);
  }
  if (is("++") || is("--")) {
    const std::string_view op = tok_.raw;
    advance();
    Node* node = make(NodeKind::UpdateExpression, start);
    node->str = op;
    node->flags |= kPrefix;
    node->a = parse_unary();
    check_simple_target(node->a);
    return finish(node);
  }
  if (is_name("await") && fn_.is_async) {
    // While an async function's own parameters are being read an await fails immediately. Possible
    // arrow parameters are not known as such yet, so for them the position is recorded and judged
    // when '=>' appears.
    if (fn_.in_params) fail("await in parameters", start);
    await_positions_.push_back(start);
    advance();
    Node* node = make(NodeKind::AwaitExpression, start);
    node->a = parse_unary();
    if (is_bare_arrow(node->a)) fail("arrow function as an operand", node->a->start);
    return finish(node);
  }
  return parse_postfix();
}

Node* Parser::parse_postfix() {
  const uint32_t start = tok_.start;
  const size_t saved = cover_errors_.size();
  Node* expr = parse_lhs();
  // A line break before '++' or '--' keeps it from being a postfix operator: 'a' newline '++b' is
  // two statements, with the operator belonging to 'b'.
  if ((is("++") || is("--")) && !tok_.newline_before && !is_bare_arrow(expr)) {
    if (cover_errors_.size() > saved) fail("only valid in a destructuring pattern", cover_errors_[saved]);
    check_simple_target(expr);
    Node* node = make(NodeKind::UpdateExpression, start);
    node->str = tok_.raw;
    advance();
    node->a = expr;
    return finish(node);
  }
  return expr;
}

// Reads a base and then its members, calls and tagged templates. parse_class calls it directly for
// the superclass and so bypasses the checks in parse_assign.
Node* Parser::parse_lhs() {
  const uint32_t start = tok_.start;
  const size_t saved = cover_errors_.size();
  Node* base;
  if (is_name("new")) {
    base = parse_new();
  } else if (is_name("super")) {
    base = parse_super();
  } else if (is_name("import")) {
    base = parse_import_expression(start);
  } else {
    base = parse_primary();
  }
  if (is_bare_arrow(base)) return base;
  Node* result = parse_subscripts(base, start, false);
  // A subscript proves that the base is a value. The check cannot wait: in '[{a = 1}.b] = c' the
  // member expression is a valid target, so the outer '=' would discard the entry for 'a = 1' and
  // accept it.
  if (result != base && cover_errors_.size() > saved) fail("only valid in a destructuring pattern", cover_errors_[saved]);
  return result;
}

Node* Parser::parse_super() {
  const uint32_t start = tok_.start;
  advance();
  // The node covers the word alone. Which form follows is only checked here against fn_; the '(' ,
  // '.' or '[' stays current and parse_subscripts consumes it.
  Node* node = finish(make(NodeKind::Super, start));
  if (is("(")) {
    if (!fn_.allow_super_call) fail("super call outside a derived constructor", start);
  } else if (is(".") || is("[")) {
    if (!fn_.allow_super_property) fail("super property outside a method", start);
  } else {
    unexpected();
  }
  return node;
}

// Handles 'import.meta', which needs the module goal, and the call form with one or two arguments.
Node* Parser::parse_import_expression(uint32_t start) {
  advance();
  if (eat(".")) {
    if (!is_name("meta") || goal_ != Goal::Module) unexpected();
    advance();
    Node* node = make(NodeKind::MetaProperty, start);
    node->str = "import.meta";
    return finish(node);
  }
  expect("(");
  Node* node = make(NodeKind::ImportExpression, start);
  node->a = parse_assign(false);
  // The test for ')' lets a comma end the list after the first argument, as in 'import(a,)'; the
  // later eat does the same after the second.
  if (eat(",") && !is(")")) {
    node->b = parse_assign(false);
    eat(",");
  }
  expect(")");
  return finish(node);
}

// Nested 'new' recurses, hence the guard. Each level takes at most one argument list: in 'new new
// A(1)(2)' the inner one takes '(1)' and the outer one '(2)'.
Node* Parser::parse_new() {
  DepthGuard guard(*this);
  const uint32_t start = tok_.start;
  advance();
  if (eat(".")) {
    if (!is_name("target")) unexpected();
    if (!fn_.allow_new_target) fail("new.target outside a function", start);
    advance();
    Node* node = make(NodeKind::MetaProperty, start);
    node->str = "new.target";
    return finish(node);
  }
  const uint32_t callee_start = tok_.start;
  Node* callee;
  if (is_name("new")) {
    callee = parse_new();
  } else if (is_name("super")) {
    callee = parse_super();
    // 'super' can be constructed through a property, as in 'new super.x()', but a super call is no
    // callee of 'new'.
    if (is("(")) unexpected();
  } else if (is_name("import")) {
    // 'new import.meta' constructs the meta object's value; 'new import(...)' is no call.
    const Token next = peek();
    if (next.type != TokenType::Punct || next.raw != ".") fail("new import()", tok_.start);
    callee = parse_import_expression(tok_.start);
  } else if (is_name("async") && peek().type == TokenType::Punct && peek().raw == "(") {
    // 'new async(x)': the name called as a constructor, never the head of an async arrow.
    callee = parse_identifier_reference();
  } else {
    callee = parse_primary();
    if (is_bare_arrow(callee)) fail("arrow function after new", callee->start);
  }
  // Calls are switched off so that the first '(' is left for this 'new': in 'new a.b(c)' the
  // callee is 'a.b' and 'c' its argument. Later subscripts, as in 'new A().x', are added by
  // parse_lhs. Without a '(' the argument list stays empty.
  callee = parse_subscripts(callee, callee_start, true);
  Node* node = make(NodeKind::NewExpression, start);
  node->a = callee;
  if (is("(")) node->list = parse_arguments();
  return finish(node);
}

// Consumes both parentheses. A trailing comma is accepted because the loop tests for ')' again
// after it, while an empty slot as in 'f(,)' reaches parse_assign and fails there.
std::vector<Node*> Parser::parse_arguments() {
  expect("(");
  std::vector<Node*> args;
  while (!is(")")) {
    if (is("...")) {
      Node* spread = make(NodeKind::SpreadElement, tok_.start);
      advance();
      spread->a = parse_assign(false);
      args.push_back(finish(spread));
    } else {
      args.push_back(parse_assign(false));
    }
    if (!is(")")) expect(",");
  }
  advance();
  return args;
}

// Wraps `base` once per subscript in a loop, so a long chain nests in the tree without recursing
// here. The nodes share `start`, the position of the whole chain's first token.
Node* Parser::parse_subscripts(Node* base, uint32_t start, bool no_call) {
  bool in_chain = false;
  while (true) {
    if (is(".") || is("?.")) {
      const bool optional = is("?.");
      if (optional && no_call) fail("optional chain after new", tok_.start);
      if (optional && base->kind == NodeKind::Super) unexpected();
      advance();
      if (optional) {
        // Remembered for the rest of the loop, because links after '?.' belong to the same chain:
        // in 'a?.b.c' the '.c' is skipped along with '.b' when 'a' is nullish. kOptional marks
        // just the link that was written with '?.'.
        in_chain = true;
        if (is("(")) {
          Node* call = make(NodeKind::CallExpression, start);
          call->flags |= kOptional;
          call->a = base;
          call->list = parse_arguments();
          base = finish(call);
          continue;
        }
        if (is("[")) {
          advance();
          Node* member = make(NodeKind::MemberExpression, start);
          member->flags |= kOptional | kComputed;
          member->a = base;
          member->b = parse_expression(false);
          expect("]");
          base = finish(member);
          continue;
        }
      }
      Node* member = make(NodeKind::MemberExpression, start);
      if (optional) member->flags |= kOptional;
      member->a = base;
      if (tok_.type == TokenType::PrivateName) {
        if (base->kind == NodeKind::Super) unexpected();
        Node* name = make(NodeKind::PrivateIdentifier, tok_.start);
        name->str = keep(tok_.value);
        use_private_name(name->str, tok_.start);
        advance();
        member->b = finish(name);
      } else {
        member->b = parse_identifier_name();
      }
      base = finish(member);
    } else if (is("[")) {
      advance();
      Node* member = make(NodeKind::MemberExpression, start);
      member->flags |= kComputed;
      member->a = base;
      member->b = parse_expression(false);
      expect("]");
      base = finish(member);
    } else if (!no_call && is("(")) {
      Node* call = make(NodeKind::CallExpression, start);
      call->a = base;
      call->list = parse_arguments();
      base = finish(call);
    } else if (tok_.type == TokenType::Template) {
      if (in_chain) fail("tagged template in an optional chain", tok_.start);
      Node* tagged = make(NodeKind::TaggedTemplate, start);
      tagged->a = base;
      tagged->b = parse_template(true);
      base = finish(tagged);
    } else {
      break;
    }
  }
  // One ChainExpression encloses the finished chain and marks how far short-circuiting reaches. It
  // also makes 'a?.b = 1' fail, since that kind is accepted by neither check_simple_target nor
  // to_assign_target.
  if (in_chain) {
    Node* chain = make(NodeKind::ChainExpression, start);
    chain->a = base;
    base = finish(chain);
  }
  return base;
}

// The list alternates text and substitution, beginning and ending with text, so the texts have
// even indices. A template with n substitutions has 2n + 1 entries, and a missing text is an empty
// element.
Node* Parser::parse_template(bool tagged) {
  Node* node = make(NodeKind::TemplateLiteral, tok_.start);
  while (true) {
    if (tok_.type != TokenType::Template) unexpected();
    // The token includes its delimiters and the element does not. For a template `a${b}c` starting
    // at 0, the first token spans 0 to 4; adding 1 at the front and taking 2 off the end gives 1
    // to 2, the 'a'. The last token ends with a backquote, so 1 is taken off.
    Node* element = make(NodeKind::TemplateElement, tok_.start + 1);
    // A tag function can receive a part without a cooked value, so the element is marked; an
    // untagged template has to produce a string and fails.
    if (tok_.cooked_invalid) {
      if (!tagged) fail("invalid escape in template", tok_.start);
      element->flags |= kInvalidCooked;
    }
    element->str = keep(tok_.value);
    const bool tail = tok_.template_tail;
    finish_at(element, tok_.end - (tail ? 1 : 2));
    node->list.push_back(element);
    advance();
    if (tail) break;
    node->list.push_back(parse_expression(false));
    if (!is("}")) unexpected();
    // The '}' was lexed as a punctuator. Lexing again from its position reads the text after it as
    // the next template part, which the loop then checks and stores.
    tok_ = lexer_.rescan_template(tok_.start);
    if (tok_.type == TokenType::Error) fail(tok_.error, tok_.start);
  }
  return finish(node);
}

// The innermost level, and the point where brackets, functions and classes lead back into the
// upper levels. The guard counts each such round.
Node* Parser::parse_primary() {
  DepthGuard guard(*this);
  const uint32_t start = tok_.start;
  switch (tok_.type) {
    case TokenType::Name: {
      if (!tok_.escaped) {
        const std::string_view word = tok_.value;
        if (word == "this") {
          advance();
          return finish(make(NodeKind::ThisExpression, start));
        }
        if (word == "null") {
          advance();
          return finish(make(NodeKind::NullLiteral, start));
        }
        if (word == "true" || word == "false") {
          Node* node = make(NodeKind::BooleanLiteral, start);
          if (word == "true") node->flags |= kTrue;
          advance();
          return finish(node);
        }
        if (word == "function") return parse_function(start, false, false, false);
        if (word == "class") return parse_class(start, false, false);
        if (word == "new") return parse_new();
        if (word == "async") {
          // A line break after 'async' makes it an ordinary name, so the special forms below are
          // tried only when the next token is on the same line.
          Token next = peek();
          if (!next.newline_before) {
            if (next.type == TokenType::Name && !next.escaped && next.value == "function") {
              advance();
              return parse_function(start, true, false, false);
            }
            if (next.type == TokenType::Name) {
              // Two tokens are needed to recognize 'async x =>', and peek sees one. The current
              // token is therefore saved and passed, and if no '=>' follows the node for 'async'
              // is built from the saved copy, with tok_ already on the following word.
              const Token async_token = tok_;
              advance();
              const Token after = peek();
              if (after.type != TokenType::Punct || after.raw != "=>") {
                // Not 'async x =>': the name `async` itself ('async in o', 'async instanceof C',
                // 'for await (async of x)'); what follows is the caller's.
                Node* id = make(NodeKind::IdentifierReference, start);
                // `raw` equals the name because escaped spellings were excluded, and unlike
                // `value` it is not storage owned by the local token.
                id->str = async_token.raw;
                return finish_at(id, async_token.end);
              }
              // Opened just for the parameter name: parse_arrow sets up its own context for the
              // body, and this one restores fn_ afterwards.
              ContextScope scope(*this);
              fn_.is_async = true;  // 'await' is no parameter name of an async arrow
              Node* param = parse_binding_identifier();
              if (!is("=>") || tok_.newline_before) unexpected();
              std::vector<Node*> params{param};
              return parse_arrow(start, std::move(params), true);
            }
            if (next.type == TokenType::Punct && next.raw == "(") {
              Node* id = parse_identifier_reference();
              return parse_async_arrow_or_call(start, id);
            }
          }
        }
      }
      Node* id = parse_identifier_reference();
      if (is("=>") && !tok_.newline_before) {
        to_assign_target(id, true, false);
        std::vector<Node*> params{id};
        return parse_arrow(start, std::move(params), false);
      }
      return id;
    }
    case TokenType::Number:
    case TokenType::BigInt:
    case TokenType::String:
      return parse_literal();
    case TokenType::Template:
      return parse_template(false);
    case TokenType::Punct: {
      if (is("/") || is("/=")) {
        // The lexer produced '/' or '/=' as a punctuator. An operand is expected here, so the same
        // position is read again as a regular expression.
        tok_ = lexer_.rescan_regexp(tok_.start);
        if (tok_.type == TokenType::Error) fail(tok_.error, tok_.start);
        // The literal is a slash, the body, a slash and the flags, so the flags start at the
        // body's length plus 2. For '/ab/gi' the body has 2 bytes and substr(4) gives 'gi'.
        const std::string_view flags = tok_.raw.substr(tok_.value.size() + 2);
        const std::string_view fault = check_regexp(tok_.value, flags);
        if (!fault.empty()) fail(fault, start);
        Node* node = make(NodeKind::RegExpLiteral, start);
        node->str = tok_.raw;
        advance();
        return finish(node);
      }
      if (is("(")) return parse_paren_or_arrow();
      if (is("[")) return parse_array_literal();
      if (is("{")) return parse_object_literal();
      unexpected();
    }
    default:
      unexpected();
  }
}

// A number, BigInt or string token as its literal node; legacy octal forms are refused in strict code.
Node* Parser::parse_literal() {
  const uint32_t start = tok_.start;
  if (tok_.legacy_octal && strict_) fail("legacy octal literal or escape in strict code", start);
  Node* node;
  if (tok_.type == TokenType::Number) {
    node = make(NodeKind::NumericLiteral, start);
    node->num = tok_.number;
  } else {
    node = make(tok_.type == TokenType::BigInt ? NodeKind::BigIntLiteral : NodeKind::StringLiteral, start);
    node->str = keep(tok_.value);
  }
  advance();
  return finish(node);
}

// Reads the items as deferred expressions and decides after ')': with '=>' on the same line they
// become parameters, otherwise they must form a parenthesized expression. The three saved sizes
// mark which recorded positions arose inside these parentheses.
Node* Parser::parse_paren_or_arrow() {
  const uint32_t start = tok_.start;
  advance();
  const size_t saved_cover = cover_errors_.size();
  const size_t saved_yield = yield_positions_.size();
  const size_t saved_await = await_positions_.size();
  std::vector<Node*> items;
  Node* rest = nullptr;
  bool trailing_comma = false;
  const uint32_t items_start = tok_.start;
  while (!is(")")) {
    if (is("...")) {
      // '...' directly inside parentheses is possible only for arrow parameters, so its target is
      // read as a binding from the start and needs no conversion.
      rest = make(NodeKind::RestElement, tok_.start);
      advance();
      rest->a = parse_binding_target();
      finish(rest);
      if (!is(")")) unexpected();
      break;
    }
    items.push_back(parse_assign(false, true));
    if (!eat(",")) break;
    if (is(")")) trailing_comma = true;
  }
  const uint32_t items_end = prev_end_;
  expect(")");
  if (is("=>") && !tok_.newline_before) {
    for (Node* item : items) to_assign_target(item, true, false);
    if (rest) items.push_back(rest);
    cover_errors_.resize(saved_cover);
    // The yields recorded since '(' were valid as an expression and become errors now that the
    // text is a parameter list.
    if (yield_positions_.size() > saved_yield && (fn_.is_generator || strict_)) {
      fail("yield in arrow parameters", yield_positions_[saved_yield]);
    }
    if (await_positions_.size() > saved_await && (fn_.is_async || goal_ == Goal::Module)) {
      fail("await in arrow parameters", await_positions_[saved_await]);
    }
    return parse_arrow(start, std::move(items), false);
  }
  // '()', '(a,)' and '(...a)' are meaningful only before '=>', which did not follow.
  if (items.empty() || rest || trailing_comma) unexpected();
  if (cover_errors_.size() > saved_cover) fail("only valid in a destructuring pattern", cover_errors_[saved_cover]);
  Node* expr = items[0];
  if (items.size() > 1) {
    // The sequence covers the items without the parentheses: in '(a, b)' at 0 it runs from 1 to 5
    // and the enclosing node from 0 to 6.
    expr = make(NodeKind::SequenceExpression, items_start);
    expr->list = std::move(items);
    finish_at(expr, items_end);
  }
  Node* paren = make(NodeKind::ParenthesizedExpression, start);
  paren->a = expr;
  return finish(paren);
}

// 'async(' may open a call of a function named async or the parameters of an async arrow. The
// items are read as call arguments and converted when '=>' follows on the same line.
Node* Parser::parse_async_arrow_or_call(uint32_t start, Node* async_id) {
  const size_t saved_cover = cover_errors_.size();
  const size_t saved_yield = yield_positions_.size();
  const size_t saved_await = await_positions_.size();
  advance();  // '('
  std::vector<Node*> items;
  bool trailing_comma = false;
  while (!is(")")) {
    if (is("...")) {
      Node* spread = make(NodeKind::SpreadElement, tok_.start);
      advance();
      spread->a = parse_assign(false, true);
      items.push_back(finish(spread));
    } else {
      items.push_back(parse_assign(false, true));
    }
    if (!eat(",")) break;
    if (is(")")) trailing_comma = true;
  }
  expect(")");
  if (is("=>") && !tok_.newline_before) {
    for (size_t i = 0; i < items.size(); ++i) {
      Node* item = items[i];
      if (item->kind == NodeKind::SpreadElement) {
        // Calls may have a spread anywhere and a comma after it; parameters may not, so
        // 'async(...a, b)' is valid until '=>' follows.
        if (i + 1 != items.size() || trailing_comma) fail("rest parameter must be last", item->start);
        item->kind = NodeKind::RestElement;
        if (item->a->kind == NodeKind::AssignmentExpression) fail("rest parameter with a default", item->start);
        to_assign_target(item->a, true, false);
      } else {
        to_assign_target(item, true, false);
      }
    }
    cover_errors_.resize(saved_cover);
    if (yield_positions_.size() > saved_yield && (fn_.is_generator || strict_)) {
      fail("yield in arrow parameters", yield_positions_[saved_yield]);
    }
    // Unlike the plain arrow's check this one has no condition, since the arrow itself is async
    // whatever surrounds it.
    if (await_positions_.size() > saved_await) fail("await in async arrow parameters", await_positions_[saved_await]);
    // The names were read under the enclosing function's rules, where 'await' may be an ordinary
    // name, so they are collected and tested again.
    for (const Node* item : items) {
      std::vector<const Node*> names;
      collect_bound_names(item, names);
      for (const Node* name : names) {
        if (name->str == "await") fail("await as a parameter of an async arrow", name->start);
      }
    }
    return parse_arrow(start, std::move(items), true);
  }
  if (cover_errors_.size() > saved_cover) fail("only valid in a destructuring pattern", cover_errors_[saved_cover]);
  Node* call = make(NodeKind::CallExpression, start);
  call->a = async_id;
  call->list = std::move(items);
  return finish(call);
}

// Takes parameters that are already binding patterns, with '=>' as the current token, and parses
// the body. The flag from no_in_ is read first and handed on to an expression body, which is part
// of the surrounding expression; a braced body starts afresh.
Node* Parser::parse_arrow(uint32_t start, std::vector<Node*> params, bool is_async) {
  if (!is("=>") || tok_.newline_before) unexpected();
  const bool no_in = no_in_;
  advance();
  Node* fn = make(NodeKind::ArrowFunctionExpression, start);
  if (is_async) fn->flags |= kAsync;
  fn->list = std::move(params);
  const bool simple = is_simple_params(fn->list);
  if (simple) fn->flags |= kSimpleParams;
  // The arrow keeps the enclosing permissions for 'super', 'arguments' and 'new.target', since it
  // has none of its own, and overrides what belongs to a function body.
  ContextScope scope(*this);
  fn_.is_async = is_async;
  fn_.is_generator = false;
  fn_.in_arrow = true;
  fn_.allow_return = true;
  fn_.in_params = false;
  // Labels, loops and switches outside the arrow are no targets for a 'break' or 'continue' inside
  // it.
  fn_.labels.clear();
  fn_.loop_depth = 0;
  fn_.switch_depth = 0;
  if (is_async) fn_.in_static_block = false;
  bool use_strict = false;
  if (is("{")) {
    Node* body = make(NodeKind::BlockStatement, tok_.start);
    advance();
    parse_directives_and_body(body->list, true, use_strict);
    expect("}");
    fn->b = finish(body);
  } else {
    fn->flags |= kExpressionBody;
    fn->b = parse_assign(no_in);
  }
  // Checked after the body, because the directive is found only there, when the parameters have
  // long been parsed.
  if (use_strict && !simple) fail("use strict with non-simple parameters", start);
  if (strict_) fn->flags |= kStrict;
  // Arrow parameters may not repeat a name even in sloppy code. The names are tested under strict
  // rules again if the body's own directive introduced them.
  check_params(fn->list, false, use_strict);
  return finish(fn);
}

// Elements are deferred, so '[{a = 1}]' remains possible as a pattern until the enclosing
// parse_assign sees whether '=' follows.
Node* Parser::parse_array_literal() {
  Node* node = make(NodeKind::ArrayExpression, tok_.start);
  advance();
  while (!is("]")) {
    // A comma where an element should start is a hole, stored as null, while the comma after an
    // element is consumed below. '[a,,b]' gives a, null, b; '[a,]' gives one element and '[,]' one
    // null. Walks over the list have to expect null.
    if (is(",")) {
      advance();
      node->list.push_back(nullptr);
      continue;
    }
    if (is("...")) {
      Node* spread = make(NodeKind::SpreadElement, tok_.start);
      advance();
      spread->a = parse_assign(false, true);
      finish(spread);
      if (is(",")) spread->num = 1;  // a comma follows: no rest element in a pattern
      node->list.push_back(spread);
    } else {
      node->list.push_back(parse_assign(false, true));
    }
    if (!is("]")) expect(",");
  }
  advance();
  return finish(node);
}

// Returns the key and sets kComputed on `owner` for the bracket form, so the flag has to be read
// after this call. A private key is returned without being recorded as used; parse_class_body
// declares it.
Node* Parser::parse_property_key(Node* owner, bool allow_private) {
  const uint32_t start = tok_.start;
  switch (tok_.type) {
    case TokenType::Punct:
      if (is("[")) {
        advance();
        owner->flags |= kComputed;
        Node* key = parse_assign(false);
        expect("]");
        return key;
      }
      unexpected();
    case TokenType::String:
    case TokenType::Number:
    case TokenType::BigInt:
      return parse_literal();
    case TokenType::Name:
      return parse_identifier_name();
    case TokenType::PrivateName: {
      if (!allow_private) unexpected();
      Node* key = make(NodeKind::PrivateIdentifier, start);
      key->str = keep(tok_.value);
      advance();
      return finish(key);
    }
    default:
      unexpected();
  }
}

namespace {
// Whether the token after a modifier word ('get', 'set', 'async', 'static') ends the member, so the
// word is the member's own name.
bool modifier_is_name(const Token& next) {
  // These tokens are tested after a word such as 'get': in 'get() {}', 'get = 1' and '{ get: 1 }'
  // the word is the name, while in 'get x() {}' the next token is a name and the word is a
  // modifier.
  if (next.type != TokenType::Punct) return next.type == TokenType::Eof;
  return next.raw == "(" || next.raw == "=" || next.raw == ";" || next.raw == "}" || next.raw == "," ||
         next.raw == ":";
}

// Gives an empty view for computed, numeric and private keys, so special names match just when
// spelled as a name or string: 'constructor' in quotes counts, ['constructor'] does not.
std::string_view plain_key_name(const Node* owner, const Node* key) {
  if (owner->has(kComputed)) return {};
  if (key->kind == NodeKind::IdentifierName || key->kind == NodeKind::StringLiteral) return key->str;
  return {};
}
}  // namespace

// Reads the 'async', '*', 'get' and 'set' before a method's name; a word that the member's end
// follows is the member's own name instead. `kind` becomes "get" or "set" for an accessor.
void Parser::parse_member_modifiers(bool& is_async, bool& is_generator, std::string_view& kind) {
  if (is_name("async")) {
    Token next = peek();
    // 'async' needs its method name on the same line, whereas the test for 'get' and 'set' below
    // ignores line breaks.
    if (!modifier_is_name(next) && !next.newline_before) {
      is_async = true;
      advance();
    }
  }
  if (is("*")) {
    is_generator = true;
    advance();
  }
  if (!is_async && !is_generator && (is_name("get") || is_name("set"))) {
    Token next = peek();
    if (!modifier_is_name(next)) {
      kind = is_name("get") ? "get" : "set";
      advance();
    }
  }
}

// Builds the literal so that it can still become a pattern: values are deferred, and forms that
// are errors in just one of the two readings are recorded or marked for to_assign_target to judge.
Node* Parser::parse_object_literal() {
  Node* node = make(NodeKind::ObjectExpression, tok_.start);
  advance();
  bool has_proto = false;
  while (!eat("}")) {
    const uint32_t start = tok_.start;
    if (is("...")) {
      Node* spread = make(NodeKind::SpreadElement, start);
      advance();
      spread->a = parse_assign(false, true);
      node->list.push_back(finish(spread));
      if (!is("}")) expect(",");
      continue;
    }
    Node* prop = make(NodeKind::Property, start);
    prop->str = "init";
    bool is_async = false;
    bool is_generator = false;
    std::string_view kind = "init";
    parse_member_modifiers(is_async, is_generator, kind);
    const bool name_token = tok_.type == TokenType::Name;
    // Copied before the key is consumed, because the shorthand branch needs to know whether the
    // name was written with an escape.
    const Token key_token = tok_;
    prop->a = parse_property_key(prop, false);
    if (kind != "init") {
      prop->str = kind;
      prop->b = parse_method(tok_.start, false, false, kind, false);
    } else if (is_async || is_generator || is("(")) {
      prop->flags |= kMethod;
      prop->b = parse_method(tok_.start, is_async, is_generator, "method", false);
    } else if (eat(":")) {
      if (plain_key_name(prop, prop->a) == "__proto__") {
        // A second '__proto__: v' is an error in an object literal but not in a pattern, so it is
        // recorded as a cover error. Shorthand and method forms do not reach this count.
        if (has_proto) cover_errors_.push_back(prop->a->start);
        has_proto = true;
      }
      prop->b = parse_assign(false, true);
    } else if (name_token && !prop->has(kComputed) && (is(",") || is("}") || is("="))) {
      prop->flags |= kShorthand;
      // As a property key a reserved word is fine, but shorthand also uses it as a variable, and
      // an escape must not hide it.
      if (key_token.escaped && is_reserved_word(key_token.value)) fail("escaped reserved word", key_token.start);
      check_identifier(prop->a->str, prop->a->start, false);
      Node* value = make(NodeKind::IdentifierReference, prop->a->start);
      value->str = prop->a->str;
      finish_at(value, prop->a->end);
      if (is("=")) {
        // '{a = 1}' has a meaning only as a pattern with a default. The node is an
        // AssignmentExpression for now, and to_assign_target changes it to an AssignmentPattern.
        cover_errors_.push_back(tok_.start);
        advance();
        Node* assign = make(NodeKind::AssignmentExpression, value->start);
        assign->str = "=";
        assign->a = value;
        // The default is a real expression and is not deferred. Its parse_assign starts counting
        // after the entry just added, so that entry does not trip it, while a nested '{b = 1}'
        // does.
        assign->b = parse_assign(false);
        value = finish(assign);
      }
      prop->b = value;
    } else {
      unexpected();
    }
    node->list.push_back(finish(prop));
    if (!is("}")) expect(",");
  }
  return finish(node);
}

// Parses from the '(' on; the key belongs to the surrounding property or member. The context is
// replaced as a whole, so labels and async state outside do not leak in. `derived` matters just
// for a constructor, the one kind that may call super().
Node* Parser::parse_method(uint32_t start, bool is_async, bool is_generator, std::string_view kind, bool derived) {
  Node* fn = make(NodeKind::FunctionExpression, start);
  fn->flags |= kMethod;
  if (is_async) fn->flags |= kAsync;
  if (is_generator) fn->flags |= kGenerator;
  ContextScope scope(*this);
  fn_ = body_context(true, is_async, is_generator);
  fn_.allow_super_property = true;
  fn_.allow_super_call = kind == "constructor" && derived;
  parse_function_params_and_body(fn, true, false);
  if (kind == "get" && !fn->list.empty()) fail("getter with parameters", start);
  // The size is tested first, so list[0] exists when it is read. A default, as in 'set x(a = 1)',
  // still counts as one parameter; a rest parameter is refused.
  if (kind == "set" && (fn->list.size() != 1 || fn->list[0]->kind == NodeKind::RestElement)) {
    fail("setter takes one parameter", start);
  }
  return finish(fn);
}

// Expects 'function' as the current token, after a possible 'async'. `start` may therefore lie
// before it, so that the node includes 'async'. A missing name is accepted for expressions and
// default exports.
Node* Parser::parse_function(uint32_t start, bool is_async, bool declaration, bool default_export) {
  advance();  // 'function'
  const bool is_generator = eat("*");
  Node* fn = make(declaration ? NodeKind::FunctionDeclaration : NodeKind::FunctionExpression, start);
  if (is_async) fn->flags |= kAsync;
  if (is_generator) fn->flags |= kGenerator;
  if (tok_.type == TokenType::Name) {
    if (declaration) {
      fn->a = parse_binding_identifier();
    } else {
      // A function expression's own name follows the function's own yield and await rules.
      const FunctionContext saved = fn_;
      fn_.is_generator = is_generator;
      fn_.is_async = is_async;
      fn_.in_static_block = false;
      fn->a = parse_binding_identifier();
      fn_ = saved;
    }
  } else if (declaration && !default_export) {
    unexpected();
  }
  ContextScope scope(*this);
  fn_ = body_context(true, is_async, is_generator);
  const bool was_strict = strict_;
  parse_function_params_and_body(fn, false, false);
  // The name was accepted before the body was seen. If a directive in the body made the function
  // strict, names such as 'eval' become invalid, so it is tested again while strict_ still holds
  // the body's value.
  if (!was_strict && strict_ && fn->a) check_identifier(fn->a->str, fn->a->start, true);
  return finish(fn);
}

// Shared by functions and methods, with fn_ already set to the new context. Parameters come first,
// then the body, then the checks that depend on whether the body declared itself strict.
void Parser::parse_function_params_and_body(Node* fn, bool unique, bool is_arrow) {
  expect("(");
  // While this is set, parse_yield and the await branch of parse_unary fail instead of recording a
  // position.
  fn_.in_params = true;
  parse_binding_list(fn->list, ")", false);
  fn_.in_params = false;
  const bool simple = is_simple_params(fn->list);
  if (simple) fn->flags |= kSimpleParams;
  Node* body = make(NodeKind::BlockStatement, tok_.start);
  expect("{");
  bool use_strict = false;
  parse_directives_and_body(body->list, true, use_strict);
  expect("}");
  fn->b = finish(body);
  if (use_strict && !simple) fail("use strict with non-simple parameters", fn->start);
  if (strict_) fn->flags |= kStrict;
  // Repeated names are tolerated just in a sloppy function with plain names: 'function f(a, a) {}'
  // passes, while 'function f(a, a = 1) {}' fails because its list is not simple. Methods pass
  // `unique` and refuse them too.
  check_params(fn->list, !strict_ && simple && !unique && !is_arrow, use_strict);
}

Node* Parser::parse_class(uint32_t start, bool declaration, bool default_export) {
  const bool saved_strict = strict_;
  // Class code is strict throughout, including the class name and the superclass expression, so
  // this comes before both are parsed.
  strict_ = true;
  advance();  // 'class'
  Node* node = make(declaration ? NodeKind::ClassDeclaration : NodeKind::ClassExpression, start);
  if (tok_.type == TokenType::Name && !is_name("extends")) {
    node->a = parse_binding_identifier();
  } else if (declaration && !default_export) {
    unexpected();
  }
  if (is_name("extends")) {
    advance();
    const uint32_t super_start = tok_.start;
    const size_t saved_cover = cover_errors_.size();
    // The superclass is a left-hand-side expression, so 'class A extends B {}' stops before '{'
    // and leaves it for the class body.
    node->b = parse_lhs();
    if (is_bare_arrow(node->b)) fail("arrow function as a superclass", super_start);
    // The superclass is an expression, never a pattern: '{x = 1}' is refused here.
    if (cover_errors_.size() > saved_cover) fail("only valid in a destructuring pattern", cover_errors_[saved_cover]);
  }
  Node* body = make(NodeKind::ClassBody, tok_.start);
  parse_class_body(body, node->b != nullptr);
  node->c = finish(body);
  strict_ = saved_strict;
  return finish(node);
}

// Private names may be used before their declaration, so uses are collected in a scope of their
// own and matched when the body ends.
void Parser::parse_class_body(Node* body, bool derived) {
  expect("{");
  private_scopes_.emplace_back();
  bool has_constructor = false;
  while (!eat("}")) {
    if (eat(";")) continue;
    const uint32_t start = tok_.start;
    bool is_static = false;
    bool is_async = false;
    bool is_generator = false;
    std::string_view kind = "method";
    if (is_name("static")) {
      Token next = peek();
      if (!modifier_is_name(next) || (next.type == TokenType::Punct && next.raw == "{")) {
        is_static = true;
        advance();
      }
    }
    if (is_static && is("{")) {
      Node* block = make(NodeKind::StaticBlock, start);
      advance();
      // A static block gets its own context, so 'return', 'arguments' and outer labels are not
      // available. The scope ends at the 'continue', after the block is complete.
      ContextScope scope(*this);
      fn_ = class_element_context();
      fn_.in_static_block = true;
      while (!is("}")) {
        // The end of input is no '}' and would otherwise be handed to the statement parser again.
        if (tok_.type == TokenType::Eof) unexpected();
        block->list.push_back(parse_statement_list_item());
      }
      advance();
      body->list.push_back(finish(block));
      continue;
    }
    parse_member_modifiers(is_async, is_generator, kind);
    Node* member = make(NodeKind::MethodDefinition, start);
    if (is_static) member->flags |= kStatic;
    member->a = parse_property_key(member, true);
    const std::string_view name = plain_key_name(member, member->a);
    const bool is_private = member->a->kind == NodeKind::PrivateIdentifier;
    if (is_private && member->a->str == "constructor") fail("#constructor", member->a->start);
    // Encodes the form of a private member: 1 for a getter, 2 for a setter, 4 for anything else.
    // The value 8 is added for static members when it is stored.
    uint8_t private_kind = 4;
    if (is("(")) {
      // A static method named 'constructor' is an ordinary method; a non-static one is the class
      // constructor and may appear once, without modifiers.
      const bool constructor = !is_static && name == "constructor";
      if (constructor) {
        if (kind != "method" || is_async || is_generator) fail("special constructor", start);
        if (has_constructor) fail("duplicate constructor", start);
        has_constructor = true;
        kind = "constructor";
      }
      if (is_static && name == "prototype") fail("static prototype method", start);
      member->str = kind;
      member->b = parse_method(tok_.start, is_async, is_generator, kind, derived);
      if (kind == "get") private_kind = 1;
      if (kind == "set") private_kind = 2;
    } else {
      // No '(' follows, so this is a field, and 'get', 'set', 'async' or '*' before it would have
      // needed a method.
      if (kind != "method" || is_async || is_generator) unexpected();
      if (name == "constructor" || (is_static && name == "prototype")) fail("invalid field name", start);
      member->kind = NodeKind::PropertyDefinition;
      if (eat("=")) {
        // The initializer runs as code of its own, so yield, await and 'arguments' of the
        // surrounding function do not apply inside it.
        ContextScope scope(*this);
        fn_ = class_element_context();
        member->b = parse_assign(false);
      }
      semicolon();
    }
    if (is_private) {
      PrivateScope& scope = private_scopes_.back();
      const uint8_t bits = static_cast<uint8_t>(private_kind | (is_static ? 8 : 0));
      auto found = scope.declared.find(member->a->str);
      if (found == scope.declared.end()) {
        scope.declared.emplace(member->a->str, bits);
      } else {
        const uint8_t old = found->second;
        const bool pair = ((old & 7) | private_kind) == 3 && (old & 7) != private_kind && (old & 8) == (bits & 8);
        if (!pair) fail("duplicate private name", member->a->start);
        found->second = static_cast<uint8_t>(old | bits);
      }
    }
    body->list.push_back(finish(member));
  }
  // Moved out before the pop, so that back() below refers to the enclosing class.
  PrivateScope closed = std::move(private_scopes_.back());
  private_scopes_.pop_back();
  // A name this class does not declare may belong to an outer one, so it is passed outward with
  // its position. It fails once no class is left, which reports the place of the use.
  for (const auto& [name, position] : closed.used) {
    if (closed.declared.count(name)) continue;
    if (private_scopes_.empty()) fail("undeclared private name", position);
    private_scopes_.back().used.emplace_back(name, position);
  }
}

void Parser::use_private_name(std::string_view name, uint32_t position) {
  if (private_scopes_.empty()) fail("private name outside a class", position);
  private_scopes_.back().used.emplace_back(name, position);
}

// --- patterns

Node* Parser::parse_binding_target() {
  // Reads a declaration's target directly as a pattern, where no expression reading is possible.
  // Names become BindingIdentifier at once and need no conversion by to_assign_target.
  DepthGuard guard(*this);
  const uint32_t start = tok_.start;
  if (is("[")) {
    Node* node = make(NodeKind::ArrayPattern, start);
    advance();
    parse_binding_list(node->list, "]", true);
    return finish(node);
  }
  if (is("{")) {
    Node* node = make(NodeKind::ObjectPattern, start);
    advance();
    while (!eat("}")) {
      if (is("...")) {
        Node* rest = make(NodeKind::RestElement, tok_.start);
        advance();
        // An object rest collects into a plain name, with no nested pattern, and must be directly
        // followed by '}'. An array or parameter rest goes through parse_binding_target instead
        // and may be a pattern.
        rest->a = parse_binding_identifier();
        node->list.push_back(finish(rest));
        if (!is("}")) unexpected();
        continue;
      }
      Node* prop = make(NodeKind::Property, tok_.start);
      prop->str = "init";
      const bool name_token = tok_.type == TokenType::Name;
      const Token key_token = tok_;
      prop->a = parse_property_key(prop, false);
      if (eat(":")) {
        prop->b = parse_binding_element();
      } else {
        // Without ':' the key doubles as the variable, so it has to be a name: '{1}', '{"a"}' and
        // '{[k]}' are refused as bindings.
        if (!name_token || prop->has(kComputed)) unexpected();
        if (key_token.escaped && is_reserved_word(key_token.value)) fail("escaped reserved word", key_token.start);
        prop->flags |= kShorthand;
        check_identifier(prop->a->str, prop->a->start, true);
        Node* value = make(NodeKind::BindingIdentifier, prop->a->start);
        value->str = prop->a->str;
        finish_at(value, prop->a->end);
        if (eat("=")) {
          Node* assign = make(NodeKind::AssignmentPattern, value->start);
          assign->a = value;
          assign->b = parse_assign(false);
          value = finish(assign);
        }
        prop->b = value;
      }
      node->list.push_back(finish(prop));
      if (!is("}")) expect(",");
    }
    return finish(node);
  }
  return parse_binding_identifier();
}

// Binding elements up to `close` (consumed), a rest element last; `holes`: an array pattern's
// elisions are null entries.
void Parser::parse_binding_list(std::vector<Node*>& out, std::string_view close, bool holes) {
  while (!is(close)) {
    // Just array patterns have holes; in a parameter list the stray comma reaches
    // parse_binding_element and fails.
    if (holes && is(",")) {
      advance();
      out.push_back(nullptr);
      continue;
    }
    if (is("...")) {
      Node* rest = make(NodeKind::RestElement, tok_.start);
      advance();
      // Calling parse_binding_target rather than parse_binding_element leaves a default unread, so
      // '...a = 1' fails on the '=' where `close` is required, as does a trailing comma.
      rest->a = parse_binding_target();
      out.push_back(finish(rest));
      if (!is(close)) unexpected();
      break;
    }
    out.push_back(parse_binding_element());
    if (!is(close)) expect(",");
  }
  advance();
}

Node* Parser::parse_binding_element() {
  const uint32_t start = tok_.start;
  Node* target = parse_binding_target();
  if (!is("=")) return target;
  advance();
  Node* node = make(NodeKind::AssignmentPattern, start);
  node->a = target;
  node->b = parse_assign(false);
  return finish(node);
}

// For '++', '--' and compound assignment, which read the old value and so accept a name or member
// but no pattern. Parentheses do not matter: '(a)++' passes.
void Parser::check_simple_target(Node* node) {
  const Node* target = strip_parens(node);
  if (target->kind == NodeKind::IdentifierReference) {
    if (strict_ && (target->str == "eval" || target->str == "arguments")) fail("assignment to eval or arguments", target->start);
    return;
  }
  if (target->kind == NodeKind::MemberExpression) return;
  fail("invalid assignment target", node->start);
}

// Rewrites an expression tree as a pattern by changing node kinds in place. `binding` asks for
// declared names, as in parameters, and turns references into bindings; without it members are
// allowed and names stay references. `top` marks the direct left side of '=', where a default
// makes no sense. In '[a = 1, b.c] = d' the array becomes an ArrayPattern, 'a = 1' an
// AssignmentPattern, and 'b.c' stays a member.
void Parser::to_assign_target(Node* node, bool binding, bool top) {
  DepthGuard guard(*this);
  switch (node->kind) {
    case NodeKind::IdentifierReference:
      if (binding) {
        node->kind = NodeKind::BindingIdentifier;
        check_identifier(node->str, node->start, true);
      } else if (strict_ && (node->str == "eval" || node->str == "arguments")) {
        fail("assignment to eval or arguments", node->start);
      }
      return;
    case NodeKind::BindingIdentifier:
      return;
    case NodeKind::ObjectPattern:
    case NodeKind::ArrayPattern:
      // Made a pattern already by an assignment ('({ b } = {}) => b'): as a parameter, what it
      // assigns to must be names, and they become bindings.
      if (binding) bind_pattern_names(node);
      return;
    case NodeKind::MemberExpression:
      if (binding) fail("member expression as a binding", node->start);
      return;
    case NodeKind::ParenthesizedExpression: {
      if (binding) fail("parenthesized binding", node->start);
      // Parentheses may surround a single name or member, as in '[(a)] = b', but not a nested
      // pattern.
      Node* inner = node->a;
      while (inner->kind == NodeKind::ParenthesizedExpression) inner = inner->a;
      if (inner->kind != NodeKind::IdentifierReference && inner->kind != NodeKind::MemberExpression) {
        fail("invalid assignment target", node->start);
      }
      to_assign_target(inner, false, false);
      return;
    }
    case NodeKind::ArrayExpression: {
      node->kind = NodeKind::ArrayPattern;
      for (size_t i = 0; i < node->list.size(); ++i) {
        Node* element = node->list[i];
        if (!element) continue;
        if (element->kind == NodeKind::SpreadElement) {
          // `num` was set by parse_array_literal when a comma followed the spread, since '[...a,]'
          // leaves no other trace in the list.
          if (i + 1 != node->list.size() || element->num != 0) fail("rest element must be last", element->start);
          if (element->a->kind == NodeKind::AssignmentExpression) fail("rest element with a default", element->start);
          element->kind = NodeKind::RestElement;
          to_assign_target(element->a, binding, false);
        } else {
          to_assign_target(element, binding, false);
        }
      }
      return;
    }
    case NodeKind::ObjectExpression: {
      node->kind = NodeKind::ObjectPattern;
      for (size_t i = 0; i < node->list.size(); ++i) {
        Node* prop = node->list[i];
        if (prop->kind == NodeKind::SpreadElement) {
          if (i + 1 != node->list.size()) fail("rest element must be last", prop->start);
          const Node* arg = prop->a;
          const bool ok = arg->kind == NodeKind::IdentifierReference ||
                          (!binding && (arg->kind == NodeKind::MemberExpression ||
                                        (arg->kind == NodeKind::ParenthesizedExpression &&
                                         (strip_parens(arg)->kind == NodeKind::IdentifierReference ||
                                          strip_parens(arg)->kind == NodeKind::MemberExpression))));
          if (!ok) fail("invalid rest element", prop->start);
          prop->kind = NodeKind::RestElement;
          to_assign_target(prop->a, binding, false);
          continue;
        }
        // Accessors have a `str` other than 'init' and methods carry kMethod, so both are caught.
        // The value is converted and the key left alone: in '{k: v}' the target is 'v'.
        if (prop->has(kMethod) || prop->str != "init") fail("method in a pattern", prop->start);
        to_assign_target(prop->b, binding, false);
      }
      return;
    }
    case NodeKind::AssignmentExpression:
      // Other operators, as in '[a += 1] = b', are no defaults. Just the left part is converted,
      // because the right one remains an ordinary expression.
      if (top || node->str != "=") fail("invalid assignment target", node->start);
      node->kind = NodeKind::AssignmentPattern;
      to_assign_target(node->a, binding, false);
      return;
    // Reached when an earlier '=' has already converted the surrounding pattern and its names are
    // now to become bindings.
    case NodeKind::AssignmentPattern:
      if (top) fail("invalid assignment target", node->start);
      to_assign_target(node->a, binding, false);
      return;
    default:
      fail("invalid assignment target", node->start);
  }
}

// Walks the direct elements of a converted pattern and sends each back through to_assign_target,
// which returns here for nested patterns. A member target such as the one in '({a: b.c} = {}) =>
// 1' is refused on the way.
void Parser::bind_pattern_names(Node* pattern) {
  for (Node* element : pattern->list) {
    if (!element) continue;
    if (element->kind == NodeKind::RestElement) {
      to_assign_target(element->a, true, false);
    } else if (pattern->kind == NodeKind::ObjectPattern) {
      to_assign_target(element->b, true, false);
    } else {
      to_assign_target(element, true, false);
    }
  }
}

// Appends the bound names in source order, repeats included, so that check_params can report the
// second occurrence. Default values are not entered, since they bind nothing in this list, and a
// null hole is skipped.
void Parser::collect_bound_names(const Node* pattern, std::vector<const Node*>& out) {
  if (!pattern) return;
  if (support::stack_is_short()) fail("nesting too deep", pattern->start);
  switch (pattern->kind) {
    case NodeKind::BindingIdentifier:
      out.push_back(pattern);
      return;
    case NodeKind::ArrayPattern:
      for (const Node* element : pattern->list) collect_bound_names(element, out);
      return;
    case NodeKind::ObjectPattern:
      for (const Node* prop : pattern->list) {
        collect_bound_names(prop->kind == NodeKind::RestElement ? prop->a : prop->b, out);
      }
      return;
    case NodeKind::AssignmentPattern:
    case NodeKind::RestElement:
      collect_bound_names(pattern->a, out);
      return;
    default:
      return;
  }
}

// An empty list counts as simple. A default, a pattern or a rest element makes it non-simple,
// which rules out both a 'use strict' directive in the body and repeated names.
bool Parser::is_simple_params(const std::vector<Node*>& params) const {
  return std::all_of(params.begin(), params.end(),
                     [](const Node* p) { return p->kind == NodeKind::BindingIdentifier; });
}

void Parser::check_params(const std::vector<Node*>& params, bool allow_duplicates, bool strict_names) {
  std::vector<const Node*> names;
  for (const Node* param : params) collect_bound_names(param, names);
  std::unordered_set<std::string_view> seen;
  for (const Node* name : names) {
    if (strict_names) check_identifier(name->str, name->start, true);
    // The insertion comes first in the condition, so each name is recorded even where duplicates
    // are allowed.
    if (!seen.insert(name->str).second && !allow_duplicates) fail("duplicate parameter name", name->start);
  }
}

}  // namespace yelmo::javascript::detail
