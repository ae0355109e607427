// The JavaScript syntax tree: one node record for every kind, owned by the arena of one parse.
// Children sit in the fields `a`, `list`, `b`, `c`, `d`, and a traversal that visits them in that
// order visits them in source order (the table below says what each field holds per kind).
// `sem` is filled by the scope analysis: the reference index of an identifier reference, the symbol
// index of a binding identifier, -1 elsewhere.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/stack_bounds.h"

namespace yelmo::javascript {

enum class NodeKind : uint8_t {
  // Statements and declarations
  Program,              // list: body
  ExpressionStatement,  // a: expression; str: directive text when the statement is a directive
  BlockStatement,       // list: body
  EmptyStatement,
  DebuggerStatement,
  WithStatement,         // a: object, b: body
  ReturnStatement,       // a: argument or null
  LabeledStatement,      // a: label (IdentifierName), b: body
  BreakStatement,        // a: label or null
  ContinueStatement,     // a: label or null
  IfStatement,           // a: test, b: consequent, c: alternate or null
  SwitchStatement,       // a: discriminant, list: cases
  SwitchCase,            // a: test or null (default), list: consequent
  ThrowStatement,        // a: argument
  TryStatement,          // a: block, b: handler or null, c: finalizer or null
  CatchClause,           // a: param or null, b: body
  WhileStatement,        // a: test, b: body
  DoWhileStatement,      // a: body, b: test
  ForStatement,          // a: init, b: test, c: update, d: body (each but d may be null)
  ForInStatement,        // a: left, b: right, d: body
  ForOfStatement,        // a: left, b: right, d: body; flag kAwait for `for await`
  FunctionDeclaration,   // a: id or null, list: params, b: body
  VariableDeclaration,   // list: declarators; str: "var", "let" or "const"
  VariableDeclarator,    // a: id (pattern), b: init or null
  ClassDeclaration,      // a: id or null, b: superclass or null, c: ClassBody
  ClassBody,             // list: members
  MethodDefinition,      // a: key, b: value (FunctionExpression); str: "method", "get", "set", "constructor"
  PropertyDefinition,    // a: key, b: value or null
  StaticBlock,           // list: body
  ImportDeclaration,     // list: specifiers, b: source
  ImportSpecifier,       // a: imported name, b: local binding
  ImportDefaultSpecifier,    // b: local binding
  ImportNamespaceSpecifier,  // b: local binding
  ImportAttribute,           // a: key, b: value
  ExportNamedDeclaration,    // a: declaration or null, list: specifiers, b: source or null
  ExportSpecifier,           // a: local, b: exported
  ExportDefaultDeclaration,  // a: declaration or expression
  ExportAllDeclaration,      // a: exported name or null, b: source
  // Expressions
  IdentifierReference,  // str: the name (escapes decoded)
  BindingIdentifier,    // str: the name
  IdentifierName,       // str: the name (property names, labels, module export names)
  PrivateIdentifier,    // str: the name without '#'
  StringLiteral,        // str: the value (WTF-8: lone surrogates kept)
  NumericLiteral,       // num: the value
  BigIntLiteral,        // str: the digits in decimal form as written (without the n)
  BooleanLiteral,       // flag kTrue
  NullLiteral,
  RegExpLiteral,        // str: the literal as written
  TemplateLiteral,      // list: TemplateElement and expressions, alternating, elements first and last
  TemplateElement,      // str: cooked text; flag kInvalidCooked when it has none
  TaggedTemplate,       // a: tag, b: TemplateLiteral
  ThisExpression,
  Super,
  ArrayExpression,      // list: elements (null for a hole)
  ObjectExpression,     // list: Property or SpreadElement
  Property,             // a: key, b: value; str: "init", "get", "set"; flags kComputed, kShorthand, kMethod
  FunctionExpression,   // a: id or null, list: params, b: body
  ArrowFunctionExpression,  // list: params, b: body (BlockStatement or expression)
  ClassExpression,      // as ClassDeclaration
  UnaryExpression,      // a: argument; str: operator
  UpdateExpression,     // a: argument; str: operator; flag kPrefix
  BinaryExpression,     // a: left, b: right; str: operator
  LogicalExpression,    // a: left, b: right; str: operator
  AssignmentExpression, // a: left, b: right; str: operator
  ConditionalExpression,  // a: test, b: consequent, c: alternate
  CallExpression,       // a: callee, list: arguments; flag kOptional for `?.(`
  NewExpression,        // a: callee, list: arguments
  MemberExpression,     // a: object, b: property; flags kComputed, kOptional
  ChainExpression,      // a: the optional chain
  SequenceExpression,   // list: expressions
  YieldExpression,      // a: argument or null; flag kDelegate
  AwaitExpression,      // a: argument
  MetaProperty,         // str: "new.target" or "import.meta"
  ImportExpression,     // a: source, b: options or null
  SpreadElement,        // a: argument
  ParenthesizedExpression,  // a: expression
  // Patterns
  ObjectPattern,        // list: Property or RestElement
  ArrayPattern,         // list: elements (null for a hole)
  AssignmentPattern,    // a: left, b: right (default value)
  RestElement,          // a: argument
};

// Node flags.
constexpr uint16_t kComputed = 1 << 0;
constexpr uint16_t kOptional = 1 << 1;
constexpr uint16_t kShorthand = 1 << 2;
constexpr uint16_t kMethod = 1 << 3;
constexpr uint16_t kStatic = 1 << 4;
constexpr uint16_t kAsync = 1 << 5;
constexpr uint16_t kGenerator = 1 << 6;
constexpr uint16_t kPrefix = 1 << 7;
constexpr uint16_t kDelegate = 1 << 8;
constexpr uint16_t kAwait = 1 << 9;
constexpr uint16_t kTrue = 1 << 10;
constexpr uint16_t kInvalidCooked = 1 << 11;
constexpr uint16_t kExpressionBody = 1 << 13;  // arrow function with an expression body
constexpr uint16_t kStrict = 1 << 14;          // function or class body in strict code
constexpr uint16_t kSimpleParams = 1 << 15;    // function whose parameters are plain identifiers

struct Node {
  NodeKind kind;
  uint16_t flags = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t height = 1;  // nesting height (see `continues_chain`); bounds every recursive walk
  int32_t sem = -1;
  double num = 0;
  std::string_view str;
  Node* a = nullptr;
  Node* b = nullptr;
  Node* c = nullptr;
  Node* d = nullptr;
  std::vector<Node*> list;

  bool has(uint16_t flag) const { return (flags & flag) != 0; }
  bool is_function() const {
    return kind == NodeKind::FunctionDeclaration || kind == NodeKind::FunctionExpression ||
           kind == NodeKind::ArrowFunctionExpression;
  }
  bool is_class() const { return kind == NodeKind::ClassDeclaration || kind == NodeKind::ClassExpression; }
};

// Owns every node and every decoded text of one parse; pointers stay valid while it lives.
class Arena {
 public:
  Node* make(NodeKind kind, uint32_t start) {
    if (used_ == kChunk) {
      chunks_.push_back(std::make_unique<Node[]>(kChunk));
      used_ = 0;
    }
    Node& node = chunks_.back()[used_++];
    node.kind = kind;
    node.start = start;
    return &node;
  }
  std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }

 private:
  // Nodes come in chunks of their own: one allocation per kChunk nodes, never moved.
  static constexpr size_t kChunk = 1024;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  size_t used_ = kChunk;
  std::deque<std::string> texts_;
};

// Calls `f(child)` for every non-null child of `node`, in source order.
template <typename F>
void for_each_child(const Node& node, F&& f) {
  if (node.a) f(node.a);
  for (Node* child : node.list) {
    if (child) f(child);
  }
  if (node.b) f(node.b);
  if (node.c) f(node.c);
  if (node.d) f(node.d);
}

// Left-leaning chains ('a + b + c', 'a.b.c', 'f()()', a tag's template): a node of these kinds
// continues the chain of its `a` when that is one too. Walks follow a chain with a loop, so its
// length costs no stack, and a node's height does not grow along it: the height of a chain node
// is the greater of its `a`'s height and one more than its other children's.
inline bool continues_chain(NodeKind kind) {
  return kind == NodeKind::BinaryExpression || kind == NodeKind::LogicalExpression ||
         kind == NodeKind::MemberExpression || kind == NodeKind::CallExpression || kind == NodeKind::TaggedTemplate;
}

// Calls `f(child)` for every non-null child of `node` but its `a`, in source order.
template <typename F>
void for_each_child_after_first(const Node& node, F&& f) {
  for (Node* child : node.list) {
    if (child) f(child);
  }
  if (node.b) f(node.b);
  if (node.c) f(node.c);
  if (node.d) f(node.d);
}

// Thrown by a walk over the tree when the thread's stack runs short; the analyses catch it and
// give the same negative result as for a tree past the nesting bound.
struct StackExhausted : std::exception {
  const char* what() const noexcept override { return "stack exhausted"; }
};

// The chain nodes of the left spine that starts at `top` (itself included), top down; `top`
// continues a chain. Returns the node below the spine, or null.
inline Node* left_spine(Node* top, std::vector<Node*>& spine) {
  Node* node = top;
  while (node && continues_chain(node->kind)) {
    spine.push_back(node);
    node = node->a;
  }
  return node;
}

// Pre-order traversal: `visit(node)` runs for every node in source order and returns whether to
// descend into its children. Recursion follows the nesting height only; chains take a loop.
// Throws StackExhausted when the stack runs short.
template <typename Visit>
void walk_preorder(const Node* node, Visit& visit);

// The node without any ParenthesizedExpression around it (`node` is not null).
inline const Node* strip_parens(const Node* node) {
  while (node->kind == NodeKind::ParenthesizedExpression && node->a != nullptr) node = node->a;
  return node;
}

template <typename Visit>
void walk_preorder(const Node* node, Visit& visit) {
  if (support::stack_is_short()) throw StackExhausted();
  if (!visit(node)) return;
  if (!continues_chain(node->kind)) {
    for_each_child(*node, [&](const Node* child) { walk_preorder(child, visit); });
    return;
  }
  std::vector<const Node*> spine{node};
  const Node* below = node->a;
  while (below && continues_chain(below->kind)) {
    if (!visit(below)) {
      below = nullptr;
      break;
    }
    spine.push_back(below);
    below = below->a;
  }
  if (below) walk_preorder(below, visit);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    for_each_child_after_first(**it, [&](const Node* child) { walk_preorder(child, visit); });
  }
}

}  // namespace yelmo::javascript
