// The statement half of the parser: tokens, names, statements, modules and the entry point.
#include <algorithm>
#include <array>
#include <unordered_set>

#include "javascript/parser_impl.h"

namespace yelmo::javascript {
namespace detail {

namespace {

// Words refused as identifiers in both goals and both modes. The words whose standing depends on
// context are not here: await is judged by check_identifier, and yield by the strict list together
// with check_identifier.
constexpr std::array<std::string_view, 36> kReserved = {
    "break",  "case",   "catch",   "class",      "const", "continue", "debugger", "default", "delete",
    "do",     "else",   "enum",    "export",     "extends", "false",  "finally",  "for",     "function",
    "if",     "import", "in",      "instanceof", "new",   "null",     "return",   "super",   "switch",
    "this",   "throw",  "true",    "try",        "typeof", "var",     "void",     "while",   "with"};
// Words refused on top of kReserved while strict_ is set. In sloppy code let stays an ordinary
// name, which is why the statement parsers look one token ahead before they treat it as a
// declaration.
constexpr std::array<std::string_view, 9> kStrictReserved = {
    "implements", "interface", "let", "package", "private", "protected", "public", "static", "yield"};

}  // namespace

// Module code starts out strict; a script turns strict later through a directive. No token is read
// here, so tok_ means nothing until parse_top makes its first advance.
Parser::Parser(std::string_view source, Goal goal, Arena& arena)
    : lexer_(source, goal == Goal::Script), goal_(goal), arena_(arena), strict_(goal == Goal::Module) {}

// Unwinding undoes only what destructors undo, such as DepthGuard's count. Plain counters like
// fn_.loop_depth keep their value after a throw; that does no harm because parse_program drops the
// whole Parser along with the error.
void Parser::fail(std::string_view message, uint32_t position) {
  throw ParseAbort{SyntaxError{std::string(message), position}};
}

void Parser::unexpected() {
  // An Error token carries the lexer's own message, which says more than "unexpected token".
  if (tok_.type == TokenType::Error) fail(tok_.error, tok_.start);
  fail(tok_.type == TokenType::Eof ? "unexpected end of input" : "unexpected token", tok_.start);
}

void Parser::advance() {
  // Taken before the next token replaces tok_, so finish can end a node at its last consumed token
  // and leave out the whitespace and comments that follow.
  prev_end_ = tok_.end;
  tok_ = lexer_.next();
  if (tok_.type == TokenType::Error) fail(tok_.error, tok_.start);
}

// Lexes one token past tok_ and rewinds. Both the position and the line-start flag must be put
// back, or the next advance would lex from a different state. A bad token is returned as type
// Error instead of failing: the callers' tests do not match it, and the error is raised when
// advance reaches it.
Token Parser::peek() {
  const uint32_t position = lexer_.position();
  const bool line_start = lexer_.at_line_start();
  Token next = lexer_.next();
  lexer_.reset(position, line_start);
  return next;
}

bool Parser::eat(std::string_view punct) {
  if (!is(punct)) return false;
  advance();
  return true;
}

void Parser::expect(std::string_view punct) {
  if (!eat(punct)) unexpected();
}

void Parser::expect_name(std::string_view name) {
  if (!is_name(name)) unexpected();
  advance();
}

bool Parser::can_insert_semicolon() const {
  // The three places where a missing semicolon is forgiven: the end of input, before a closing
  // brace, and after a line break. The test looks at the current token and consumes nothing.
  return tok_.type == TokenType::Eof || is("}") || tok_.newline_before;
}

// An inserted semicolon takes no token, so in '{ a }' the brace is still there for parse_block to
// close on.
void Parser::semicolon() {
  if (eat(";")) return;
  if (!can_insert_semicolon()) unexpected();
}

Node* Parser::finish(Node* node) { return finish_at(node, prev_end_); }

// Sets the end and computes the height from the children, so a node must have its children
// attached, and they must be finished, before it comes here. A child added afterwards would not be
// counted.
Node* Parser::finish_at(Node* node, uint32_t end) {
  node->end = end;
  uint32_t height = 0;
  if (continues_chain(node->kind)) {
    // Along a chain the height does not grow (see ast.h): the walks loop over it.
    for_each_child_after_first(*node, [&](const Node* child) { height = std::max(height, child->height); });
    // With a chain's first child at height 5 and its tallest other child at 2, this gives max(3,
    // 5) = 5, where an ordinary node would get 6. The 1 stands in when there is no first child.
    node->height = std::max(height + 1, node->a ? node->a->height : 1u);
  } else {
    // A node without children ends up with height 1.
    for_each_child(*node, [&](const Node* child) { height = std::max(height, child->height); });
    node->height = height + 1;
  }
  // DepthGuard bounds the recursion of the parser; this bounds the tree itself, whose height is
  // what a recursive walk over it has to descend.
  if (node->height > kMaxTreeHeight) fail("nesting too deep", node->start);
  return node;
}

bool Parser::is_reserved_word(std::string_view name) const {
  // The lookup compares the text it is given, and callers pass the decoded token value, so a
  // reserved word spelled with escapes is still refused as a name.
  if (std::find(kReserved.begin(), kReserved.end(), name) != kReserved.end()) return true;
  if (strict_ && std::find(kStrictReserved.begin(), kStrictReserved.end(), name) != kStrictReserved.end()) {
    return true;
  }
  return false;
}

// In a module await is a keyword even inside plain functions. In a script it depends on fn_, so
// the answer changes at function boundaries.
bool Parser::await_is_keyword() const { return goal_ == Goal::Module || fn_.is_async || fn_.in_static_block; }

// Checks one name against the current mode and function context. 'binding' tells a name being
// declared from one being used: eval and arguments may be read in strict code but not bound there,
// and allow_arguments limits reads alone.
void Parser::check_identifier(std::string_view name, uint32_t position, bool binding) {
  if (is_reserved_word(name)) fail("reserved word used as a name", position);
  if (name == "yield" && (fn_.is_generator || strict_)) fail("yield is reserved here", position);
  if (name == "await") {
    if (await_is_keyword()) fail("await is reserved here", position);
    // Here await is a legal plain name, but the parser may still be inside what turns out to be
    // arrow parameters. The position is kept so that the decision can be made once the arrow is
    // seen.
    await_positions_.push_back(position);
  }
  if (name == "yield") yield_positions_.push_back(position);
  if (binding && strict_ && (name == "eval" || name == "arguments")) fail("eval or arguments bound in strict code", position);
  if (!binding && name == "arguments" && !fn_.allow_arguments) fail("arguments in a class field or static block", position);
}

// A Name token as a node of `kind`; references and bindings are checked as such.
Node* Parser::parse_name(NodeKind kind) {
  if (tok_.type != TokenType::Name) unexpected();
  // An IdentifierName skips the check, so property names, labels and module export names may be
  // reserved words. Code that later uses such a name as a binding has to check it itself, as
  // parse_import_declaration does.
  if (kind != NodeKind::IdentifierName) check_identifier(tok_.value, tok_.start, kind == NodeKind::BindingIdentifier);
  Node* node = make(kind, tok_.start);
  // A name written without escapes is its own text in the source; only a decoded one is kept.
  node->str = tok_.escaped ? keep(tok_.value) : tok_.raw;
  // The order matters: finish reads prev_end_, which becomes the end of this name only once the
  // token has been passed.
  advance();
  return finish(node);
}

Node* Parser::parse_identifier_reference() { return parse_name(NodeKind::IdentifierReference); }
Node* Parser::parse_binding_identifier() { return parse_name(NodeKind::BindingIdentifier); }
Node* Parser::parse_identifier_name() { return parse_name(NodeKind::IdentifierName); }

// --- statements

void Parser::parse_directives_and_body(std::vector<Node*>& body, bool function_body, bool& use_strict) {
  // Leading string statements form the directive prologue; the first statement of another kind
  // ends it, and a later "use strict" is then just an expression.
  bool prologue = true;
  bool octal_directive = false;
  // A function body stops at its closing brace and leaves it for the caller. At the top level
  // there is no closer, so a stray '}' goes to the statement parser and is refused as a token.
  const char* close = function_body ? "}" : nullptr;
  while (tok_.type != TokenType::Eof && !(close && is(close))) {
    if (prologue) {
      if (tok_.type == TokenType::String) {
        // A copy, because tok_ is overwritten while the statement is parsed and the raw text is
        // needed again afterwards.
        const Token string = tok_;
        Token next = peek();
        const bool alone = (next.type == TokenType::Punct && (next.raw == ";" || next.raw == "}")) ||
                           next.type == TokenType::Eof || next.newline_before;
        if (alone) {
          if (string.legacy_octal) octal_directive = true;
          // The raw text between the quotes is compared, not the decoded value, so a spelling with
          // an escape such as "use\x20strict" is not the directive.
          if (string.raw.substr(1, string.raw.size() - 2) == "use strict") {
            // Reported even in code that is strict already: it refuses non-simple parameters.
            use_strict = true;
            // Set before the statement is parsed so that what follows is read as strict. It is not
            // reset here: a caller whose strictness ends with the body has to restore it.
            strict_ = true;
            // The flag remembers earlier directives too, so '"\01"; "use strict"' fails although
            // the octal escape came before the code turned strict.
            if (octal_directive) fail("octal escape in strict code", string.start);
          }
          Node* statement = parse_statement_list_item();
          if (statement->kind == NodeKind::ExpressionStatement && statement->a->kind == NodeKind::StringLiteral) {
            // A directive's statement node carries its raw text in str; ordinary expression
            // statements made in parse_labeled_or_expression leave str alone. The kind test skips
            // a string that turned out to open a longer expression.
            statement->str = string.raw.substr(1, string.raw.size() - 2);
          }
          body.push_back(statement);
          continue;
        }
      }
      prologue = false;
    }
    body.push_back(parse_statement_list_item());
  }
}

// In sloppy code let may be a variable: 'let x', 'let [' and 'let {' open a declaration, while
// 'let = 1' and 'let(1)' are expressions.
bool Parser::let_starts_declaration() {
  Token next = peek();
  if (next.type == TokenType::Name) return true;
  return next.type == TokenType::Punct && (next.raw == "[" || next.raw == "{");
}

Node* Parser::parse_statement_list_item() {
  DepthGuard guard(*this);
  const uint32_t start = tok_.start;
  // An escaped word is not accepted as a keyword, so it falls through to parse_statement, which
  // applies the same test and reads it as the start of a label or an expression.
  if (tok_.type == TokenType::Name && !tok_.escaped) {
    if (tok_.value == "function") return parse_function(start, false, true, false);
    if (tok_.value == "class") return parse_class(start, true, false);
    if (tok_.value == "const") {
      advance();
      Node* decl = parse_variable_declaration(start, "const", false, false);
      semicolon();
      return finish(decl);
    }
    if (tok_.value == "let" && (strict_ || let_starts_declaration())) {
      advance();
      Node* decl = parse_variable_declaration(start, "let", false, false);
      // The semicolon is consumed before finish so that the declaration's range includes it.
      // parse_variable_declaration returns its node unfinished for this reason.
      semicolon();
      return finish(decl);
    }
    if (tok_.value == "async") {
      Token next = peek();
      // The two words must share a line. In 'async', line break, 'function f() {}' the first line
      // is an expression statement naming async and the second a plain function.
      if (next.type == TokenType::Name && !next.escaped && next.value == "function" && !next.newline_before) {
        advance();
        return parse_function(start, true, true, false);
      }
    }
    if (tok_.value == "import") {
      Token next = peek();
      // 'import(' and 'import.' open expressions, allowed wherever a statement is, so they go on
      // to parse_statement and miss the top-level check.
      const bool expression = next.type == TokenType::Punct && (next.raw == "(" || next.raw == ".");
      if (!expression) {
        if (goal_ != Goal::Module || !top_level_) fail("import outside a module's top level", start);
        return parse_import_declaration();
      }
    }
    if (tok_.value == "export") {
      if (goal_ != Goal::Module || !top_level_) fail("export outside a module's top level", start);
      return parse_export_declaration();
    }
  }
  return parse_statement(false);
}

Node* Parser::parse_block() {
  Node* node = make(NodeKind::BlockStatement, tok_.start);
  expect("{");
  const bool saved_top = top_level_;
  // Cleared so that import and export declarations inside the block are refused, and put back
  // afterwards for the statements after it.
  top_level_ = false;
  while (!is("}")) {
    if (tok_.type == TokenType::Eof) unexpected();
    node->list.push_back(parse_statement_list_item());
  }
  top_level_ = saved_top;
  advance();
  return finish(node);
}

// The caller has already consumed the keyword and passes its position as 'start'. The returned
// node is not finished: statement callers take the semicolon first, while parse_for finishes at
// once because its head has none to include.
Node* Parser::parse_variable_declaration(uint32_t start, std::string_view kind, bool no_in, bool in_for) {
  Node* decl = make(NodeKind::VariableDeclaration, start);
  decl->str = kind;
  while (true) {
    Node* declarator = make(NodeKind::VariableDeclarator, tok_.start);
    if (kind != "var" && is_name("let")) fail("let cannot be a lexical name", tok_.start);
    declarator->a = parse_binding_target();
    if (eat("=")) {
      declarator->b = parse_assign(no_in);
    } else if (!in_for || !(is_name("of") || is_name("in"))) {
      // A for head excuses the initializer only when of or in comes next: 'for (const x of xs)'
      // passes, while 'for (const x;;)' arrives here with ';' as the current token and fails.
      if (kind == "const") fail("missing initializer in const declaration", tok_.start);
      if (declarator->a->kind != NodeKind::BindingIdentifier) fail("missing initializer in destructuring", tok_.start);
    }
    decl->list.push_back(finish(declarator));
    if (!eat(",")) break;
  }
  return decl;
}

// 'single' marks a place that takes one statement and no declaration, such as the body of a loop
// or with. 'label_function_ok' softens this for labels alone: a labelled function in a statement
// list stays legal through a run of labels.
Node* Parser::parse_statement(bool single, bool label_function_ok) {
  DepthGuard guard(*this);
  const uint32_t start = tok_.start;
  const bool saved_top = top_level_;
  // Restores top_level_ on every way out, including an unwinding error, so the branches below can
  // clear it and return directly.
  struct TopReset {
    bool& flag;
    bool saved;
    ~TopReset() { flag = saved; }
  } reset{top_level_, saved_top};
  if (tok_.type == TokenType::Punct) {
    if (is("{")) return parse_block();
    if (is(";")) {
      advance();
      return finish(make(NodeKind::EmptyStatement, start));
    }
  }
  if (tok_.type == TokenType::Name && !tok_.escaped) {
    const std::string_view word = tok_.value;
    top_level_ = false;
    if (word == "var") {
      advance();
      Node* decl = parse_variable_declaration(start, "var", false, false);
      semicolon();
      return finish(decl);
    }
    if (word == "if") return parse_if();
    if (word == "for") return parse_for();
    if (word == "while") {
      advance();
      Node* node = make(NodeKind::WhileStatement, start);
      node->a = parse_paren_head();
      // The count covers the body alone and lives in fn_, which is replaced at function
      // boundaries. A break inside a function nested in this loop therefore cannot count the loop
      // as its target.
      ++fn_.loop_depth;
      node->b = parse_statement(true);
      --fn_.loop_depth;
      return finish(node);
    }
    if (word == "do") {
      advance();
      Node* node = make(NodeKind::DoWhileStatement, start);
      ++fn_.loop_depth;
      node->a = parse_statement(true);
      --fn_.loop_depth;
      expect_name("while");
      expect("(");
      node->b = parse_expression(false);
      expect(")");
      // The semicolon is optional here even without a line break: 'do x(); while (0) y()' is two
      // statements.
      eat(";");
      return finish(node);
    }
    if (word == "return") {
      if (!fn_.allow_return) fail("return outside a function", start);
      advance();
      Node* node = make(NodeKind::ReturnStatement, start);
      // A line break ends the statement, so 'return', line break, 'x' returns nothing and x
      // becomes a statement of its own.
      if (!is(";") && !can_insert_semicolon()) node->a = parse_expression(false);
      semicolon();
      return finish(node);
    }
    if (word == "break" || word == "continue") {
      const bool is_break = word == "break";
      advance();
      Node* node = make(is_break ? NodeKind::BreakStatement : NodeKind::ContinueStatement, start);
      // A label counts only on the same line. After 'break', line break, 'a' the break stands
      // alone and a starts the next statement.
      if (tok_.type == TokenType::Name && !tok_.newline_before && !is_reserved_word(tok_.value)) {
        node->a = parse_identifier_name();
        auto found = std::find_if(fn_.labels.rbegin(), fn_.labels.rend(),
                                  [&](const Label& l) { return l.name == node->a->str; });
        if (found == fn_.labels.rend()) fail("undefined label", node->a->start);
        // break may leave any labelled statement that encloses it, but continue needs a label
        // whose loop flag was set in parse_labeled_or_expression.
        if (!is_break && !found->loop) fail("continue to a label that is not a loop", node->a->start);
      } else if (is_break ? (fn_.loop_depth == 0 && fn_.switch_depth == 0) : fn_.loop_depth == 0) {
        // A switch gives break a target but not continue: with loop_depth 0 and switch_depth 1,
        // 'break' passes and 'continue' fails.
        fail(is_break ? "break outside a loop or switch" : "continue outside a loop", start);
      }
      semicolon();
      return finish(node);
    }
    if (word == "throw") {
      advance();
      // No semicolon can be inserted here, since throw needs an operand; the break is reported
      // instead of reading the next line as that operand.
      if (tok_.newline_before) fail("line break after throw", tok_.start);
      Node* node = make(NodeKind::ThrowStatement, start);
      node->a = parse_expression(false);
      semicolon();
      return finish(node);
    }
    if (word == "try") return parse_try();
    if (word == "switch") return parse_switch();
    if (word == "with") {
      if (strict_) fail("with in strict code", start);
      advance();
      Node* node = make(NodeKind::WithStatement, start);
      node->a = parse_paren_head();
      node->b = parse_statement(true);
      return finish(node);
    }
    if (word == "debugger") {
      advance();
      semicolon();
      return finish(make(NodeKind::DebuggerStatement, start));
    }
    if (word == "function") {
      if (!single) return parse_function(start, false, true, false);
      // The places that take a function where a single statement is due, sloppy if branches and
      // labels, parse it themselves before calling here.
      fail("function declaration in a single-statement context", start);
    }
    if (word == "class" || word == "const" || word == "export") {
      if (!single) return parse_statement_list_item();
      fail("declaration in a single-statement context", start);
    }
    if (word == "import") {
      Token next = peek();
      if (!(next.type == TokenType::Punct && (next.raw == "(" || next.raw == "."))) fail("import here", start);
    }
    if (word == "let") {
      Token next = peek();
      // No expression statement may begin with 'let [', so 'if (x) let [a] = b' fails instead of
      // being read as an assignment to an element of let.
      if (next.type == TokenType::Punct && next.raw == "[") fail("lexical declaration here", start);
      if (!single && (strict_ || let_starts_declaration())) return parse_statement_list_item();
      if (single && next.type == TokenType::Punct && next.raw == "{" ) fail("lexical declaration here", start);
    }
    if (word == "async") {
      Token next = peek();
      if (next.type == TokenType::Name && !next.escaped && next.value == "function" && !next.newline_before) {
        if (!single) return parse_statement_list_item();
        fail("async function in a single-statement context", start);
      }
    }
  }
  // The Name branch above has cleared this already; statements that open with another token, such
  // as '(' or a string, need it here.
  top_level_ = false;
  return parse_labeled_or_expression(start, !single || label_function_ok);
}

Node* Parser::parse_labeled_or_expression(uint32_t start, bool function_ok) {
  if (tok_.type == TokenType::Name && !is_reserved_word(tok_.value)) {
    Token next = peek();
    if (next.type == TokenType::Punct && next.raw == ":" &&
        !(tok_.value == "await" && await_is_keyword()) && !(tok_.value == "yield" && fn_.is_generator)) {
      check_identifier(tok_.value, tok_.start, false);
      Node* node = make(NodeKind::LabeledStatement, start);
      node->a = parse_identifier_name();
      // Only enclosing labels are on the list, since each is popped after its statement. 'a: a: x'
      // fails, while 'a: x; a: y' is fine.
      for (const Label& label : fn_.labels) {
        if (label.name == node->a->str) fail("duplicate label", node->a->start);
      }
      advance();  // ':'
      // A label names a loop when a loop follows it directly or through further labels
      // ('a: b: while (1) continue a;'): the labels stacked before this one learn it here.
      const bool loop = is_name("for") || is_name("while") || is_name("do");
      bool stacked = false;
      if (tok_.type == TokenType::Name && !is_reserved_word(tok_.value)) {
        Token after = peek();
        stacked = after.type == TokenType::Punct && after.raw == ":";
      }
      fn_.labels.push_back({node->a->str, loop});
      if (loop) {
        // Trace 'a: b: while (1)': reading a pushes it with loop false and sets label_run_ to 1.
        // Reading b sees the loop, and with two labels on the list k = 0 marks index 0, which is
        // a. Labels further out, separated by a block or another statement, are outside the run
        // and stay unmarked.
        for (size_t k = 0; k < label_run_ && k + 1 < fn_.labels.size(); ++k) {
          fn_.labels[fn_.labels.size() - 2 - k].loop = true;
        }
      }
      // Only a label immediately followed by another extends the run. Anything else resets it to
      // 0, so labels inside the body start a run of their own.
      label_run_ = stacked ? label_run_ + 1 : 0;
      if (is_name("function")) {
        if (strict_ || !function_ok) fail("labelled function here", tok_.start);
        Node* fn = parse_function(tok_.start, false, true, false);
        if (fn->has(kGenerator)) fail("labelled generator", fn->start);
        node->b = fn;
      } else {
        // The body is a single statement, so declarations are refused; function_ok is passed on so
        // that 'a: b: function f() {}' is judged by where the first label stands.
        node->b = parse_statement(true, function_ok);
      }
      fn_.labels.pop_back();
      return finish(node);
    }
  }
  Node* node = make(NodeKind::ExpressionStatement, start);
  node->a = parse_expression(false);
  semicolon();
  return finish(node);
}

// '(' expression ')' after if, while, with and switch.
Node* Parser::parse_paren_head() {
  expect("(");
  Node* expr = parse_expression(false);
  expect(")");
  return expr;
}

Node* Parser::parse_if() {
  Node* node = make(NodeKind::IfStatement, tok_.start);
  advance();
  node->a = parse_paren_head();
  auto branch = [&]() -> Node* {
    // Sloppy code may put a plain function declaration directly under if and else.
    if (!strict_ && is_name("function")) {
      Node* fn = parse_function(tok_.start, false, true, false);
      if (fn->has(kGenerator)) fail("generator declaration under if", fn->start);
      return fn;
    }
    return parse_statement(true);
  };
  node->b = branch();
  // The innermost open if reaches this test first, so in 'if (a) if (b) x; else y' the else
  // belongs to the if on b.
  if (is_name("else")) {
    advance();
    node->c = branch();
  }
  return finish(node);
}

Node* Parser::parse_for() {
  const uint32_t start = tok_.start;
  advance();
  bool is_await = false;
  if (is_name("await")) {
    // In an async function, or at a module's top level outside every function and arrow.
    const bool top_level = goal_ == Goal::Module && !fn_.in_function && !fn_.in_static_block && !fn_.in_arrow;
    if (!(fn_.is_async || top_level)) unexpected();
    is_await = true;
    advance();
  }
  expect("(");
  Node* init = nullptr;
  const uint32_t init_start = tok_.start;
  bool declaration = false;
  bool lexical = false;
  if (is(";")) {
    if (is_await) unexpected();
  } else if (is_name("var") || is_name("const") ||
             (is_name("let") && (strict_ || [&] {
                // In sloppy code 'for (let in obj)' uses let as a plain name, so a following in or
                // of keeps it out of the declaration branch. Strict code skips the lookahead.
                Token next = peek();
                return next.type == TokenType::Name
                           ? !(next.value == "in" || (next.value == "of" && !next.escaped))
                           : next.type == TokenType::Punct && (next.raw == "[" || next.raw == "{");
              }()))) {
    const std::string_view kind = is_name("var") ? "var" : is_name("let") ? "let" : "const";
    advance();
    // Parsed with no_in, so that the in of 'for (var k in obj)' is left for the loop head and not
    // taken as an operator in an initializer.
    init = finish(parse_variable_declaration(init_start, kind, true, true));
    declaration = true;
    lexical = kind != "var";
  } else {
    const bool starts_let = is_name("let");
    const bool starts_async = is_name("async");
    // Errors recorded earlier belong to literals around this loop, so this branch judges only
    // those added from here on.
    const size_t saved = cover_errors_.size();
    // Whether '{a = 1}' is legal is not known yet: in 'for ({a = 1} of xs)' it is a pattern, in
    // 'for ({a = 1};;)' an error. Its cover errors are deferred until the token after it is seen.
    init = parse_assign(true, true);
    if (is(",")) {
      Node* sequence = make(NodeKind::SequenceExpression, init_start);
      sequence->list.push_back(init);
      while (eat(",")) sequence->list.push_back(parse_assign(true, true));
      init = finish(sequence);
    }
    if (is_name("of") || is_name("in")) {
      if (is_name("of") && starts_let) fail("for (let of ...)", init_start);
      // The kind test limits the refusal to the bare name: 'for (async.x of xs)' is accepted, and
      // so is 'for await (async of xs)'.
      if (is_name("of") && starts_async && init->kind == NodeKind::IdentifierReference && !is_await) {
        fail("for (async of ...)", init_start);
      }
      to_assign_target(init, false, true);
      cover_errors_.resize(saved);
    } else if (cover_errors_.size() > saved) {
      fail("only valid in a destructuring pattern", cover_errors_[saved]);
    }
  }
  // Both ways out below must undo this, or a break after the loop would be accepted.
  ++fn_.loop_depth;
  if (init && (is_name("of") || is_name("in"))) {
    const bool of = is_name("of");
    if (!of && is_await) unexpected();
    if (declaration) {
      if (init->list.size() != 1) fail("for-in/of declares one binding", init_start);
      const Node* declarator = init->list[0];
      if (declarator->b) {
        // One old form is kept for scripts: 'for (var i = 0 in obj)', in sloppy code, with var and
        // a plain name. With of, let, const or a pattern the initializer is an error.
        const bool annex_b = !of && !strict_ && !lexical && declarator->a->kind == NodeKind::BindingIdentifier;
        if (!annex_b) fail("for-in/of binding with an initializer", declarator->start);
      }
      if (lexical) {
        // parse_variable_declaration sees let only as the first token of a declarator. Collecting
        // the bound names also finds it inside a pattern, as in 'for (const [let] of xs)'.
        std::vector<const Node*> names;
        collect_bound_names(declarator->a, names);
        for (const Node* name : names) {
          if (name->str == "let") fail("let cannot be a lexical name", name->start);
        }
      }
    }
    Node* node = make(of ? NodeKind::ForOfStatement : NodeKind::ForInStatement, start);
    if (is_await) node->flags |= kAwait;
    advance();
    node->a = init;
    // of takes a single assignment expression and in a full one: 'for (x in a, b)' is accepted,
    // while 'for (x of a, b)' fails at the comma, where ')' is expected.
    node->b = of ? parse_assign(false) : parse_expression(false);
    expect(")");
    node->d = parse_statement(true);
    --fn_.loop_depth;
    return finish(node);
  }
  if (is_await) unexpected();
  Node* node = make(NodeKind::ForStatement, start);
  node->a = init;
  expect(";");
  // Each part of the head may be left out and then adds no child: 'for (;;)' sets only the body,
  // in d, the slot that for-in and for-of use as well.
  if (!is(";")) node->b = parse_expression(false);
  expect(";");
  if (!is(")")) node->c = parse_expression(false);
  expect(")");
  node->d = parse_statement(true);
  --fn_.loop_depth;
  return finish(node);
}

Node* Parser::parse_try() {
  Node* node = make(NodeKind::TryStatement, tok_.start);
  advance();
  node->a = parse_block();
  if (is_name("catch")) {
    Node* handler = make(NodeKind::CatchClause, tok_.start);
    advance();
    // The parameter is optional: 'catch {}' leaves the clause's a unset.
    if (eat("(")) {
      handler->a = parse_binding_target();
      std::vector<const Node*> names;
      collect_bound_names(handler->a, names);
      // A pattern can bind several names, so 'catch ([x, x])' is caught here by the failed second
      // insert.
      std::unordered_set<std::string_view> seen;
      for (const Node* name : names) {
        if (!seen.insert(name->str).second) fail("duplicate catch parameter", name->start);
      }
      expect(")");
    }
    handler->b = parse_block();
    node->b = finish(handler);
  }
  if (is_name("finally")) {
    advance();
    node->c = parse_block();
  }
  // A try needs at least one of the two clauses; the error falls on the token after its block.
  if (!node->b && !node->c) unexpected();
  return finish(node);
}

Node* Parser::parse_switch() {
  Node* node = make(NodeKind::SwitchStatement, tok_.start);
  advance();
  node->a = parse_paren_head();
  expect("{");
  ++fn_.switch_depth;
  bool has_default = false;
  while (!eat("}")) {
    Node* clause = make(NodeKind::SwitchCase, tok_.start);
    if (is_name("case")) {
      advance();
      clause->a = parse_expression(false);
    } else if (is_name("default")) {
      if (has_default) fail("duplicate default clause", tok_.start);
      has_default = true;
      advance();
    } else {
      unexpected();
    }
    expect(":");
    // A clause has no closer of its own and runs up to the next case, default or brace. Its
    // statements are list items, so declarations are allowed, but import and export declarations
    // are not: parse_statement cleared top_level_ before calling here.
    while (!is("}") && !is_name("case") && !is_name("default")) {
      if (tok_.type == TokenType::Eof) unexpected();
      clause->list.push_back(parse_statement_list_item());
    }
    node->list.push_back(finish(clause));
  }
  --fn_.switch_depth;
  return finish(node);
}

// --- modules

Node* Parser::parse_module_export_name() {
  if (tok_.type == TokenType::String) {
    // A string name must be well-formed Unicode: no lone surrogate.
    const std::string& value = tok_.value;
    for (size_t i = 0; i + 2 < value.size() + 2 && i < value.size(); ++i) {
      // In UTF-8 the code points D800 to DFFF would be ED followed by a byte from A0 up; D83D, for
      // one, is ED A0 BD. ED followed by 80 to 9F encodes ordinary characters and passes.
      if (static_cast<unsigned char>(value[i]) == 0xED && i + 1 < value.size() &&
          static_cast<unsigned char>(value[i + 1]) >= 0xA0) {
        fail("module name with a lone surrogate", tok_.start);
      }
    }
    Node* node = make(NodeKind::StringLiteral, tok_.start);
    node->str = keep(tok_.value);
    advance();
    return finish(node);
  }
  return parse_identifier_name();
}

void Parser::add_export_name(std::string_view name, uint32_t position) {
  // Names are compared by their decoded text, so exporting x and then another binding as "x"
  // collides. The set holds views, so the text behind them has to outlive it.
  if (!export_names_.insert(name).second) fail("duplicate export name", position);
}

namespace {
// 'with { type: "json" }' after a module specifier: checked, not kept.
void parse_import_attributes(Parser& p) {
  if (!p.is_name("with")) return;
  p.advance();
  p.expect("{");
  std::unordered_set<std::string_view> keys;
  while (!p.eat("}")) {
    Node* attribute = p.make(NodeKind::ImportAttribute, p.tok_.start);
    attribute->a = p.parse_module_export_name();
    // Keys are compared by text whichever way they are written: 'type' and '"type"' count as the
    // same key.
    if (!keys.insert(attribute->a->str).second) p.fail("duplicate import attribute", attribute->a->start);
    p.expect(":");
    if (p.tok_.type != TokenType::String) p.unexpected();
    attribute->b = p.parse_module_export_name();
    p.finish(attribute);
    // A comma is required between entries and allowed after the last one, since the loop tests for
    // the closing brace again.
    if (!p.is("}")) p.expect(",");
  }
}
}  // namespace

// The module specifier string after 'from' (or 'import'), and its attributes.
void Parser::parse_module_source(Node* node) {
  if (tok_.type != TokenType::String) unexpected();
  node->b = parse_module_export_name();
  parse_import_attributes(*this);
}

Node* Parser::parse_import_declaration() {
  Node* node = make(NodeKind::ImportDeclaration, tok_.start);
  advance();
  // 'import "m"' has no bindings and no from, so it goes straight to the source string.
  if (tok_.type != TokenType::String) {
    if (tok_.type == TokenType::Name) {
      Node* spec = make(NodeKind::ImportDefaultSpecifier, tok_.start);
      spec->b = parse_binding_identifier();
      node->list.push_back(finish(spec));
      if (!eat(",")) goto source;
    }
    if (is("*")) {
      Node* spec = make(NodeKind::ImportNamespaceSpecifier, tok_.start);
      advance();
      expect_name("as");
      spec->b = parse_binding_identifier();
      node->list.push_back(finish(spec));
    } else if (eat("{")) {
      while (!eat("}")) {
        Node* spec = make(NodeKind::ImportSpecifier, tok_.start);
        const bool string_name = tok_.type == TokenType::String;
        spec->a = parse_module_export_name();
        if (is_name("as")) {
          advance();
          spec->b = parse_binding_identifier();
        } else {
          // A string cannot name a local binding, so '{"a-b" as x}' is accepted and '{"a-b"}' is
          // not.
          if (string_name) unexpected();
          // The name was read as an IdentifierName, unchecked. Without 'as' it is also the local
          // binding, so it is checked now: '{default as d}' passes and '{default}' fails.
          check_identifier(spec->a->str, spec->a->start, true);
          Node* local = make(NodeKind::BindingIdentifier, spec->a->start);
          local->str = spec->a->str;
          spec->b = finish_at(local, spec->a->end);
        }
        node->list.push_back(finish(spec));
        if (!is("}")) expect(",");
      }
    } else if (node->list.empty()) {
      unexpected();
    }
  source:
    expect_name("from");
  }
  parse_module_source(node);
  semicolon();
  return finish(node);
}

Node* Parser::parse_export_declaration() {
  const uint32_t start = tok_.start;
  advance();
  if (is("*")) {
    Node* node = make(NodeKind::ExportAllDeclaration, start);
    advance();
    if (is_name("as")) {
      advance();
      node->a = parse_module_export_name();
      // Only 'export * as ns' adds a name. A plain 'export *' registers nothing, as the names it
      // brings are not known from this source.
      add_export_name(node->a->str, node->a->start);
    }
    expect_name("from");
    parse_module_source(node);
    semicolon();
    return finish(node);
  }
  if (is_name("default")) {
    Node* node = make(NodeKind::ExportDefaultDeclaration, start);
    add_export_name("default", tok_.start);
    advance();
    const uint32_t at = tok_.start;
    if (is_name("function")) {
      node->a = parse_function(at, false, true, true);
    } else if (is_name("async") && [&] {
                 Token next = peek();
                 return next.type == TokenType::Name && next.value == "function" && !next.escaped &&
                        !next.newline_before;
               }()) {
      advance();
      node->a = parse_function(at, true, true, true);
    } else if (is_name("class")) {
      node->a = parse_class(at, true, true);
    } else {
      node->a = parse_assign(false);
      // The semicolon belongs to the expression form alone; function and class declarations end
      // with their body.
      semicolon();
    }
    return finish(node);
  }
  Node* node = make(NodeKind::ExportNamedDeclaration, start);
  if (eat("{")) {
    std::vector<Node*> locals;
    while (!eat("}")) {
      Node* spec = make(NodeKind::ExportSpecifier, tok_.start);
      const bool string_local = tok_.type == TokenType::String;
      // Decided before the token is consumed. Strings and reserved words are legal here only with
      // a source, which shows up after the closing brace, so they are put aside in 'locals' until
      // then.
      const bool reserved = tok_.type == TokenType::Name && is_reserved_word(tok_.value);
      spec->a = parse_module_export_name();
      if (string_local || reserved) locals.push_back(spec->a);
      if (is_name("as")) {
        advance();
        spec->b = parse_module_export_name();
      }
      // The exported name is the one after 'as' when there is one: 'export {a as b}' registers b,
      // and a may be exported again under another name.
      const Node* exported = spec->b ? spec->b : spec->a;
      add_export_name(exported->str, exported->start);
      node->list.push_back(finish(spec));
      if (!is("}")) expect(",");
    }
    if (is_name("from")) {
      advance();
      parse_module_source(node);
    } else {
      if (!locals.empty()) fail("export of a name that cannot be local", locals.front()->start);
      // Without a source the locals are references to bindings of this module.
      for (Node* spec : node->list) {
        spec->a->kind = NodeKind::IdentifierReference;
      }
    }
    semicolon();
    return finish(node);
  }
  const uint32_t at = tok_.start;
  Node* decl = nullptr;
  if (is_name("var") || is_name("let") || is_name("const")) {
    const std::string_view kind = is_name("var") ? "var" : is_name("let") ? "let" : "const";
    advance();
    decl = parse_variable_declaration(at, kind, false, false);
    semicolon();
    finish(decl);
    std::vector<const Node*> names;
    // Patterns export each name they bind: 'export const {a, b: [c]} = o' registers a and c, but
    // not the key b.
    for (const Node* declarator : decl->list) collect_bound_names(declarator->a, names);
    for (const Node* name : names) add_export_name(name->str, name->start);
  } else if (is_name("function") || is_name("async")) {
    bool is_async = false;
    if (is_name("async")) {
      is_async = true;
      advance();
      if (!is_name("function") || tok_.newline_before) unexpected();
    }
    decl = parse_function(at, is_async, true, false);
    add_export_name(decl->a->str, decl->a->start);
  } else if (is_name("class")) {
    decl = parse_class(at, true, false);
    add_export_name(decl->a->str, decl->a->start);
  } else {
    unexpected();
  }
  node->a = decl;
  return finish(node);
}

Node* Parser::parse_top() {
  // Loads the first token; the parse functions expect tok_ to hold the token they start at.
  advance();
  Node* program = make(NodeKind::Program, 0);
  fn_.allow_arguments = true;
  fn_.is_async = goal_ == Goal::Module;  // top-level await
  bool use_strict = false;
  parse_directives_and_body(program->list, false, use_strict);
  // Every class body must have closed the private scope it opened; one left here would mean names
  // that were not checked.
  if (!private_scopes_.empty()) fail("internal: private scope left open", tok_.start);
  // The program spans the whole text from 0, including blanks and comments after the last token,
  // so its end is the source size and not prev_end_.
  return finish_at(program, static_cast<uint32_t>(lexer_.source().size()));
}

}  // namespace detail

support::Result<Node*, SyntaxError> parse_program(std::string_view source, Goal goal, Arena& arena) {
  // Positions are 32-bit, and the program node's end equals the source size, so the size itself
  // has to fit as well as the last offset.
  if (source.size() >= UINT32_MAX) return support::unexpected(SyntaxError{"source too large", 0});
  try {
    // The parser lives only for this call, while the nodes stay in the caller's arena. Names
    // written without escapes are views into 'source', so both the arena and the source text must
    // outlive the returned tree.
    detail::Parser parser(source, goal, arena);
    return parser.parse_top();
  } catch (detail::ParseAbort& abort) {
    return support::unexpected(std::move(abort.error));
  }
}

}  // namespace yelmo::javascript
