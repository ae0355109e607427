// The initializer scan (see component_scan.h).
#include "template_parser/browser/component_scan.h"

#include <algorithm>

#include "support/internal_fault.h"

namespace yelmo::template_parser {
namespace {

using javascript::Node;
using javascript::NodeKind;

// Strips parentheses and optional-chain wrappers, in any order.
const Node* strip_parens_and_chain(const Node* node) {
  // In '(Object?.assign)(...)' this peels the parentheses, then the chain, and returns the member
  // access.
  while (true) {
    if (node->kind == NodeKind::ParenthesizedExpression || node->kind == NodeKind::ChainExpression) {
      node = node->a;
    } else {
      return node;
    }
  }
}

const Node* strip_defaults(const Node* node) {
  while (node->kind == NodeKind::AssignmentPattern) node = node->a;
  return node;
}

// The name of a member access's property as written: 'o.x', 'o["x"]' or 'o[`x`]' (a template
// without substitutions), with the range of the name, the literal or the template.
std::optional<std::string> member_property_name(const Node* member) {
  const Node* property = member->b;
  if (!member->has(javascript::kComputed)) {
    if (property->kind == NodeKind::IdentifierName) return std::string(property->str);
    return std::nullopt;
  }
  if (property->kind == NodeKind::StringLiteral) return std::string(property->str);
  if (property->kind == NodeKind::TemplateLiteral) return javascript::static_property_name(property);
  return std::nullopt;
}

// Gathers the writes of one initializer. 'stop_at' ends as the start of the first direct
// assignment to the scope binding, if there is one; Scanner::initializer applies it after the
// walk.
struct WriteCollector {
  const javascript::AnalyzedProgram& program;
  std::string_view scope_name;
  int32_t scope_symbol;
  std::optional<uint32_t> stop_at;
  std::vector<ScopeWrite> writes;

  // The symbol test matters when an inner block declares its own variable of the same name.
  bool is_scope(const Node* node) const {
    node = javascript::strip_parens(node);
    return node->kind == NodeKind::IdentifierReference && node->str == scope_name &&
           program.resolved_symbol(node) == scope_symbol;
  }

  // A parenthesized target is the target itself: '(scope) = o', '(scope.a) = 1'.
  void assignment(const Node* node) {
    const Node* target = javascript::strip_parens(node->a);
    if (target->kind == NodeKind::IdentifierReference && target->str == scope_name &&
        program.resolved_symbol(target) == scope_symbol) {
      stop_at = stop_at ? std::min(*stop_at, node->start) : node->start;
      return;
    }
    if (target->kind != NodeKind::MemberExpression || target->b->kind == NodeKind::PrivateIdentifier) return;
    // Direct members count, deeper ones do not: the object of 'scope.a.b = 1' is 'scope.a', which
    // is not the binding.
    if (!is_scope(target->a)) return;
    auto name = member_property_name(target);
    if (!name) return;
    // The name range is that of the property node, so for 'scope["x"]' it takes in the quotes.
    writes.push_back({*name, target->b->start, target->b->end, node->b->start, node->b->end});
  }

  // Treats 'Object.assign(scope, { a: 1 })' as a write of 'a' with value '1'. Just the second
  // argument is read, and it must be an object literal: 'Object.assign(scope, x, { b: 2 })' gives
  // nothing.
  void merge_call(const Node* call) {
    const Node* callee = strip_parens_and_chain(call->a);
    if (callee->kind != NodeKind::MemberExpression || callee->b->kind == NodeKind::PrivateIdentifier) return;
    const Node* object = javascript::strip_parens(callee->a);
    if (object->kind != NodeKind::IdentifierReference || object->str != "Object") return;
    if (member_property_name(callee) != std::optional<std::string>("assign")) return;
    if (call->list.size() < 2 || call->list[0]->kind == NodeKind::SpreadElement || !is_scope(call->list[0])) return;
    const Node* literal = call->list[1];
    if (literal->kind != NodeKind::ObjectExpression) return;
    for (const Node* prop : literal->list) {
      if (prop->kind != NodeKind::Property) continue;
      auto name = javascript::static_property_name(prop->a);
      if (!name) continue;
      writes.push_back({*name, prop->a->start, prop->a->end, prop->b->start, prop->b->end});
    }
  }

  // Pre-order over everything but functions.
  void walk(const Node* node) {
    auto visit = [this](const Node* n) {
      // A function's body need not run where it is written, so its writes are not taken as
      // synchronous; false keeps the walk out of it.
      if (n->is_function()) return false;
      // Compound operators such as '+=' are not collected. The walk goes on below a match, so
      // 'scope.a = scope.b = 1' gives both writes.
      if (n->kind == NodeKind::AssignmentExpression && n->str == "=") assignment(n);
      if (n->kind == NodeKind::CallExpression) merge_call(n);
      return true;
    };
    javascript::walk_preorder(node, visit);
  }
};

class Scanner {
 public:
  Scanner(const javascript::AnalyzedProgram& program, bool strict_init) : program_(program), strict_init_(strict_init) {}

  InitializerScan run() {
    for (const Node* statement : program_.program->list) walk(statement);
    return std::move(scan_);
  }

 private:
  void walk(const Node* node) {
    auto visit = [this](const Node* n) {
      if (n->kind == NodeKind::CallExpression) call_rule(n);
      return true;
    };
    javascript::walk_preorder(node, visit);
  }

  void call_rule(const Node* call) {
    const Node* callee = javascript::strip_parens(call->a);
    if (callee->kind != NodeKind::IdentifierReference || callee->str != "$component") return;
    // A '$component' that the script declares or imports itself resolves to a symbol, and its
    // calls are skipped.
    if (program_.resolved_symbol(callee) != javascript::kNoSymbol) return;
    if (call->list.empty() || call->list[0]->kind == NodeKind::SpreadElement) return;
    candidate(call->list[0]);
  }

  // Recurses through init_members, so 'init' may itself be an object with an 'init' member. Other
  // values, such as an identifier, give no initializer.
  void candidate(const Node* node) {
    node = javascript::strip_parens(node);
    if (node->kind == NodeKind::ArrowFunctionExpression || node->kind == NodeKind::FunctionExpression) {
      initializer(node);
    } else if (node->kind == NodeKind::ObjectExpression) {
      init_members(node);
    }
  }

  void init_members(const Node* object) {
    // The object is checked whole before a member is followed, so a rejected one adds nothing to
    // the scan. A spread or computed key could hide another 'init', and '{ init: f, init: g }'
    // fails with a count of 2.
    if (strict_init_) {
      size_t inits = 0;
      for (const Node* prop : object->list) {
        if (prop->kind != NodeKind::Property) return;
        auto name = javascript::static_property_name(prop->a);
        if (!name) return;
        if (*name == "init") {
          if (prop->str != "init") return;
          ++inits;
        }
      }
      if (inits != 1) return;
    }
    for (const Node* prop : object->list) {
      if (prop->kind != NodeKind::Property) continue;
      if (javascript::static_property_name(prop->a) == std::optional<std::string>("init")) candidate(prop->b);
    }
  }

  void initializer(const Node* fn) {
    // Recorded before the parameter is looked at, so '(ctx) => ...' still contributes its range
    // though it has no bindings.
    scan_.ranges.push_back({fn->start, fn->end});
    const Node* pattern = fn->list.empty() ? nullptr : fn->list[0];
    if (!pattern || pattern->kind != NodeKind::ObjectPattern) return;
    const Node* scope_id = nullptr;
    for (const Node* prop : pattern->list) {
      if (prop->kind != NodeKind::Property) continue;
      auto key = javascript::static_property_name(prop->a);
      if (!key) continue;
      const Node* value = strip_defaults(prop->b);
      // Nested patterns such as '{ props: { a } }' bind no single identifier to the key and are
      // skipped.
      if (value->kind != NodeKind::BindingIdentifier) continue;
      // Callers index the symbol table with this value, so a negative one must not leave here.
      if (value->sem < 0) throw support::InternalFault("binding identifier without a symbol");
      scan_.bindings.push_back({*key, std::string(value->str), value->sem, value->start, value->end,
                                prop->b->kind == NodeKind::BindingIdentifier});
      // With '{ scope: a, scope: b }' writes are collected through 'a' alone.
      if (!scope_id && *key == "scope") scope_id = value;
    }
    if (!scope_id) return;
    WriteCollector collector{program_, scope_id->str, scope_id->sem, std::nullopt, {}};
    // Here 'fn->b' is the expression itself, otherwise a block whose statements are walked.
    // Starting at 'fn' would collect nothing, since the walk refuses functions.
    if (fn->has(javascript::kExpressionBody)) {
      collector.walk(fn->b);
    } else {
      for (const Node* statement : fn->b->list) collector.walk(statement);
    }
    for (ScopeWrite& write : collector.writes) {
      // With offsets counted from the body's first statement, 'scope.a = 1; scope = o; scope.b =
      // 2' sets stop_at to 13. The name 'a' at 6 stays, and 'b' at 30 is dropped because that
      // write goes to 'o'.
      if (collector.stop_at && write.name_start >= *collector.stop_at) continue;
      scan_.writes.push_back(std::move(write));
    }
  }

  const javascript::AnalyzedProgram& program_;
  bool strict_init_;
  InitializerScan scan_;
};

}  // namespace

InitializerScan scan_initializers(const javascript::AnalyzedProgram& program, bool strict_init) {
  return Scanner(program, strict_init).run();
}

}  // namespace yelmo::template_parser
