// Scope analysis (see scope.h). One walk declares every binding in its scope and records every
// reference with the scope it stands in; references are resolved after the walk, so hoisted
// declarations are seen from anywhere in their scope.
#include "javascript/scope.h"

#include <unordered_map>

#include "support/stack_bounds.h"

namespace yelmo::javascript {
namespace {

// Turns a parsed tree into tables of symbols, references, unresolved names and declaration errors.
// The walk enters and leaves scopes by moving one current index over a list that only grows;
// declaring writes a name into a scope and a symbol index into the node, while a reference is
// queued with the index of its scope. resolve() then climbs from each queued scope through its
// parents, so it must run after the whole walk and needs the scopes that were left still in place.
// Two flags carry context from a statement's handler down to the declaring code. Running short of
// stack during the walk unwinds to run(), which reports it as an ordinary error.
enum class ScopeKind : uint8_t { Top, Function, Block, Catch, Class, FunctionName };
// VarThrough marks a block that a var passes on its way up to its function: the name is taken
// there, so a later let in that block clashes, but it binds nothing and resolve() skips it.
// CatchSimple is a plain catch (e), CatchPattern a destructured one; they differ in whether a var
// may reuse the name.
enum class BindingKind : uint8_t { Var, FunctionVar, Param, Lexical, FunctionLexical, CatchSimple, CatchPattern, VarThrough };

bool is_lexical(BindingKind kind) { return kind == BindingKind::Lexical || kind == BindingKind::FunctionLexical; }

struct Binding {
  int32_t symbol;
  BindingKind kind;
  bool plain_function = false;  // a function declaration that is neither async nor a generator
};

struct Scope {
  ScopeKind kind;
  int32_t parent;
  // Set on the block that is a catch clause's body, whose lexical names must also avoid the
  // parameter held in the parent scope.
  bool catch_body = false;
  bool strict = false;
  std::unordered_map<std::string_view, Binding> names;
};

class Analyzer {
 public:
  explicit Analyzer(Goal goal) : goal_(goal) {}

  // Good for one call per Analyzer, since the model is moved out at the end. The Top scope is
  // pushed first so that current_ is valid for every declaration, and a module's Top is strict
  // from the start.
  SemanticModel run(Node* program) {
    push(ScopeKind::Top, goal_ == Goal::Module);
    try {
      for (Node* statement : program->list) walk(statement);
    } catch (const StackExhausted&) {
      // A thread with a small stack: the same failure as a tree past the nesting bound.
      error("nesting too deep", program->start);
      // resolve() is skipped here, so the references recorded so far keep kNoSymbol and the
      // unresolved list stays empty; the error entry tells a caller that the tables are partial.
      return std::move(model_);
    }
    resolve();
    return std::move(model_);
  }

 private:
  // Strictness is inherited: a scope inside a strict one is strict whatever the caller passes,
  // which is why blocks can simply pass false.
  int32_t push(ScopeKind kind, bool strict) {
    Scope scope;
    scope.kind = kind;
    scope.parent = current_;
    scope.strict = strict || (current_ >= 0 && scopes_[static_cast<size_t>(current_)].strict);
    scopes_.push_back(std::move(scope));
    current_ = static_cast<int32_t>(scopes_.size() - 1);
    return current_;
  }
  // Only the index moves. The scope itself stays in scopes_, because queued references name it by
  // index and are looked up after the walk.
  void pop() { current_ = scopes_[static_cast<size_t>(current_)].parent; }
  // The reference is good only until the next push(), which may reallocate scopes_; fetch it again
  // after walking anything.
  Scope& scope(int32_t index) { return scopes_[static_cast<size_t>(index)]; }

  void error(std::string message, uint32_t position) { model_.errors.push_back({std::move(message), position}); }

  int32_t new_symbol(const Node* id) {
    model_.symbols.push_back({id->str, id, {}});
    return static_cast<int32_t>(model_.symbols.size() - 1);
  }

  bool is_var_scope(const Scope& s) const { return s.kind == ScopeKind::Top || s.kind == ScopeKind::Function; }

  // Var kinds go to declare_var(), which may climb; the other kinds bind in the current scope
  // alone. A clash is reported but the identifier still takes the earlier entry's symbol, and the
  // walk goes on to find further errors.
  void declare(Node* id, BindingKind kind) {
    if (kind == BindingKind::Var || kind == BindingKind::FunctionVar) {
      declare_var(id, kind);
      return;
    }
    Scope& s = scope(current_);
    auto found = s.names.find(id->str);
    if (found != s.names.end()) {
      const BindingKind old = found->second.kind;
      // Sloppy code may declare a plain function twice in one block.
      const bool annex_b = kind == BindingKind::FunctionLexical && old == BindingKind::FunctionLexical && !s.strict &&
                           s.kind == ScopeKind::Block && plain_function_ && found->second.plain_function;
      // Repeated parameters are not reported here: in function f(a, a) both identifiers share the
      // first one's symbol.
      const bool same_param = kind == BindingKind::Param && old == BindingKind::Param;
      if (annex_b || same_param) {
        id->sem = found->second.symbol;
        return;
      }
      error("redeclaration of " + std::string(id->str), id->start);
      id->sem = found->second.symbol;
      return;
    }
    // Catches catch (e) { let e; }. A let one block deeper is legal shadowing and passes, as only
    // the body block itself carries the flag. There is no return after the error, so the name
    // still gets a symbol of its own.
    if (is_lexical(kind) && s.catch_body && s.parent >= 0) {
      Scope& catch_scope = scope(s.parent);
      if (catch_scope.names.count(id->str)) error("redeclaration of catch parameter", id->start);
    }
    const int32_t symbol = new_symbol(id);
    s.names.emplace(id->str, Binding{symbol, kind, plain_function_});
    id->sem = symbol;
  }

  // Climbs from the current scope to the nearest Top or Function scope, checking for clashes at
  // each step, and binds the name there. For { let x; { var x; } } the inner block gets a
  // VarThrough entry, the outer block reports the clash with the let, and the climb still
  // continues, so the var ends up with a symbol in the enclosing function.
  void declare_var(Node* id, BindingKind kind) {
    int32_t index = current_;
    while (true) {
      Scope& s = scope(index);
      auto found = s.names.find(id->str);
      if (found != s.names.end()) {
        const BindingKind old = found->second.kind;
        // A lexical name clashes with a var at any level passed. A catch parameter is milder:
        // catch (e) { var e; } is allowed, whereas catch ([e]) { var e; } and catch (e) { for (var
        // e of y); } are errors.
        if (is_lexical(old)) {
          error("redeclaration of " + std::string(id->str), id->start);
        } else if ((old == BindingKind::CatchPattern || (old == BindingKind::CatchSimple && for_of_head_)) &&
                   kind == BindingKind::Var) {
          error("redeclaration of catch parameter", id->start);
        }
      }
      if (is_var_scope(s)) break;
      // Leaves an existing entry alone, so a catch parameter crossed by a var still resolves to
      // the parameter inside the clause.
      if (found == s.names.end()) s.names.emplace(id->str, Binding{kNoSymbol, BindingKind::VarThrough});
      index = s.parent;
    }
    Scope& var_scope = scope(index);
    auto found = var_scope.names.find(id->str);
    // A second var, or a var named like a parameter, joins the existing symbol, so the symbol's
    // declaration stays the first identifier.
    if (found != var_scope.names.end() && found->second.symbol != kNoSymbol) {
      id->sem = found->second.symbol;
      return;
    }
    const int32_t symbol = new_symbol(id);
    var_scope.names[id->str] = Binding{symbol, kind};
    id->sem = symbol;
  }

  // Stores the reference's own index in sem, not a symbol; resolve() relies on that when it checks
  // exports. The symbol stays kNoSymbol until then.
  void reference(Node* id, bool write) {
    model_.references.push_back({id, kNoSymbol, write, id->start, id->end});
    id->sem = static_cast<int32_t>(model_.references.size() - 1);
    pending_.push_back({id->str, static_cast<uint32_t>(id->sem), current_});
  }

  // Walks a pattern: a binding pattern's names are declared as `kind`, an assignment pattern's
  // identifiers are written; default values and computed keys are walked as expressions.
  void walk_pattern(Node* node, BindingKind kind) {
    if (!node) return;
    if (support::stack_is_short()) throw StackExhausted();
    switch (node->kind) {
      case NodeKind::BindingIdentifier:
        declare(node, kind);
        return;
      case NodeKind::IdentifierReference:
        reference(node, true);
        return;
      case NodeKind::ParenthesizedExpression:
      case NodeKind::RestElement:
        walk_pattern(node->a, kind);
        return;
      case NodeKind::AssignmentPattern:
        walk_pattern(node->a, kind);
        walk(node->b);
        return;
      case NodeKind::ArrayPattern:
        for (Node* element : node->list) walk_pattern(element, kind);
        return;
      case NodeKind::ObjectPattern:
        for (Node* prop : node->list) {
          if (prop->kind == NodeKind::RestElement) {
            walk_pattern(prop->a, kind);
            continue;
          }
          // A plain key such as the a in { a: b } is a property name and no reference; only a
          // computed key is an expression to walk.
          if (prop->has(kComputed)) walk(prop->a);
          walk_pattern(prop->b, kind);
        }
        return;
      default:
        // Reached by targets such as o.p = 1: the object o is read rather than written, so it is
        // walked as an expression.
        walk(node);
        return;
    }
  }
  void walk_binding(Node* node, BindingKind kind) { walk_pattern(node, kind); }
  // The kind matters only for a BindingIdentifier; the identifiers of an assignment target are
  // references, so Lexical is just a filler here.
  void walk_target(Node* node) { walk_pattern(node, BindingKind::Lexical); }

  void walk_function(Node* fn) {
    const bool strict = fn->has(kStrict);
    // A named function expression gets an extra scope around it for its own name. The name is thus
    // visible inside but not outside, and (function f() { let f; }) shadows it without a clash.
    if (fn->kind == NodeKind::FunctionExpression && fn->a) {
      push(ScopeKind::FunctionName, strict);
      declare(fn->a, BindingKind::Lexical);
    }
    push(ScopeKind::Function, strict);
    // Parameters and the body's top-level statements share one scope, so function f(a) { let a; }
    // is a redeclaration while var a reuses the parameter. The body's list is walked directly, as
    // walk_block() would open a second scope.
    for (Node* param : fn->list) walk_binding(param, BindingKind::Param);
    if (fn->has(kExpressionBody)) {
      walk(fn->b);
    } else {
      for (Node* statement : fn->b->list) walk(statement);
    }
    pop();
    if (fn->kind == NodeKind::FunctionExpression && fn->a) pop();
  }

  void walk_class(Node* cls) {
    // A declaration binds its name in the surrounding scope, an expression only inside the class
    // scope, where its heritage and members can see it.
    if (cls->kind == NodeKind::ClassDeclaration && cls->a) declare(cls->a, BindingKind::Lexical);
    push(ScopeKind::Class, true);
    if (cls->kind == NodeKind::ClassExpression && cls->a) declare(cls->a, BindingKind::Lexical);
    walk(cls->b);
    for (Node* member : cls->c->list) {
      if (member->kind == NodeKind::StaticBlock) {
        // A Function scope makes a var in a static block stop here instead of leaking into the
        // code around the class.
        push(ScopeKind::Function, true);
        for (Node* statement : member->list) walk(statement);
        pop();
        continue;
      }
      if (member->has(kComputed)) walk(member->a);
      if (member->b) {
        if (member->kind == NodeKind::PropertyDefinition) {
          push(ScopeKind::Function, true);
          walk(member->b);
          pop();
        } else {
          walk(member->b);
        }
      }
    }
    pop();
  }

  void walk_block(const std::vector<Node*>& body, bool catch_body = false) {
    push(ScopeKind::Block, false);
    scope(current_).catch_body = catch_body;
    for (Node* statement : body) walk(statement);
    pop();
  }

  // The heavier cases of walk() stay out of line, so that its own frame, which every level of a
  // deep tree stacks, stays small.
  [[gnu::noinline]] void walk_variables(Node* node) {
    const BindingKind kind = node->str == "var" ? BindingKind::Var : BindingKind::Lexical;
    for (Node* declarator : node->list) {
      walk_binding(declarator->a, kind);
      walk(declarator->b);
    }
  }

  [[gnu::noinline]] void walk_function_declaration(Node* node) {
    if (node->a) {
      const Scope& s = scope(current_);
      // At the top of a function or script, functions behave like var and may repeat. At the top
      // of a module or in a block they are lexical, so a second function f there is a
      // redeclaration, save for the sloppy block case in declare().
      const bool var_like = s.kind == ScopeKind::Function || (s.kind == ScopeKind::Top && goal_ == Goal::Script);
      // Raised for this one declare() call, which both tests the flag and stores it in the
      // binding; cleared before the body is walked so that nested declarations do not inherit it.
      plain_function_ = !node->has(kAsync) && !node->has(kGenerator);
      declare(node->a, var_like ? BindingKind::FunctionVar : BindingKind::FunctionLexical);
      plain_function_ = false;
    }
    walk_function(node);
  }

  [[gnu::noinline]] void walk_for(Node* node) {
    // Holds the head's let and const names, so they end with the loop; a block body opens its own
    // scope below and may shadow them.
    push(ScopeKind::Block, false);
    if (node->kind != NodeKind::ForStatement && node->a && node->a->kind != NodeKind::VariableDeclaration) {
      walk_target(node->a);
    } else {
      // A var of a for-of head may not share a catch parameter's name.
      for_of_head_ = node->kind == NodeKind::ForOfStatement;
      walk(node->a);
      for_of_head_ = false;
    }
    walk(node->b);
    walk(node->c);
    walk(node->d);
    pop();
  }

  [[gnu::noinline]] void walk_switch(Node* node) {
    walk(node->a);
    // All clauses share one block, so a let x under two different cases is a redeclaration. The
    // discriminant is walked before the push and cannot see those names.
    push(ScopeKind::Block, false);
    for (Node* clause : node->list) {
      walk(clause->a);
      for (Node* statement : clause->list) walk(statement);
    }
    pop();
  }

  [[gnu::noinline]] void walk_catch(Node* node) {
    push(ScopeKind::Catch, false);
    if (node->a) {
      walk_binding(node->a, node->a->kind == NodeKind::BindingIdentifier ? BindingKind::CatchSimple
                                                                          : BindingKind::CatchPattern);
    }
    walk_block(node->b->list, true);
    pop();
  }

  // A function declaration directly under if or else is scoped as if a block held it.
  [[gnu::noinline]] void walk_if(Node* node) {
    walk(node->a);
    for (Node* branch : {node->b, node->c}) {
      if (branch && branch->kind == NodeKind::FunctionDeclaration) {
        push(ScopeKind::Block, false);
        walk(branch);
        pop();
      } else {
        walk(branch);
      }
    }
  }

  [[gnu::noinline]] void walk_module_item(Node* node) {
    if (node->kind == NodeKind::ImportDeclaration) {
      for (Node* spec : node->list) declare(spec->b, BindingKind::Lexical);
      return;
    }
    if (node->a) walk(node->a);
    // With node->b set, as in export { a } from 'm', the listed names belong to the other module
    // and are not references here. Local ones are checked in resolve(), since an export may come
    // before its declaration.
    if (!node->b) {
      for (Node* spec : node->list) {
        reference(spec->a, false);
        exported_.push_back(spec->a);
      }
    }
  }

  // A chain ('a + b + c', 'a.b.c', 'f()()') by a loop: the operand below the spine first, then
  // the other children of each chain node bottom up, which is source order.
  [[gnu::noinline]] void walk_chain(Node* top) {
    // For a.b[c](d) the operand a is walked first, then c, then d; the plain name b is skipped.
    // The loop keeps a chain of thousands of links from using a stack frame for each.
    std::vector<Node*> spine;
    walk(left_spine(top, spine));
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
      Node* node = *it;
      if (node->kind == NodeKind::MemberExpression) {
        if (node->has(kComputed)) walk(node->b);
        continue;
      }
      for_each_child_after_first(*node, [&](Node* child) { walk(child); });
    }
  }

  // Null is accepted, so callers can pass optional children straight on. A kind needs its own case
  // when it opens a scope, declares or writes names, or holds identifiers that are not references;
  // the rest fall to walk_children().
  void walk(Node* node) {
    if (!node) return;
    if (support::stack_is_short()) throw StackExhausted();
    switch (node->kind) {
      case NodeKind::IdentifierReference:
        reference(node, false);
        return;
      case NodeKind::BindingIdentifier:
        declare(node, BindingKind::Lexical);
        return;
      case NodeKind::IdentifierName:
      case NodeKind::PrivateIdentifier:
        return;
      case NodeKind::VariableDeclaration:
        walk_variables(node);
        return;
      case NodeKind::FunctionDeclaration:
        walk_function_declaration(node);
        return;
      case NodeKind::FunctionExpression:
      case NodeKind::ArrowFunctionExpression:
        walk_function(node);
        return;
      case NodeKind::ClassDeclaration:
      case NodeKind::ClassExpression:
        walk_class(node);
        return;
      case NodeKind::BlockStatement:
        walk_block(node->list);
        return;
      case NodeKind::ForStatement:
      case NodeKind::ForInStatement:
      case NodeKind::ForOfStatement:
        walk_for(node);
        return;
      case NodeKind::SwitchStatement:
        walk_switch(node);
        return;
      case NodeKind::CatchClause:
        walk_catch(node);
        return;
      case NodeKind::LabeledStatement:
        walk(node->b);
        return;
      case NodeKind::IfStatement:
        walk_if(node);
        return;
      case NodeKind::BreakStatement:
      case NodeKind::ContinueStatement:
        return;
      case NodeKind::MemberExpression:
      case NodeKind::CallExpression:
      case NodeKind::BinaryExpression:
      case NodeKind::LogicalExpression:
      case NodeKind::TaggedTemplate:
        walk_chain(node);
        return;
      case NodeKind::Property:
        if (node->has(kComputed)) walk(node->a);
        walk(node->b);
        return;
      case NodeKind::AssignmentExpression:
        // The operator is not looked at, so x = 1 and x += 1 each leave a single reference marked
        // as a write.
        walk_target(node->a);
        walk(node->b);
        return;
      case NodeKind::UpdateExpression:
        walk_target(node->a);
        return;
      case NodeKind::ImportDeclaration:
      case NodeKind::ExportNamedDeclaration:
        walk_module_item(node);
        return;
      case NodeKind::ExportAllDeclaration:
        return;
      default:
        walk_children(node);
        return;
    }
  }

  // Visits a, the list, b, c, d in that order. References are numbered as they are met, so a node
  // kind whose source order differs needs a case of its own in walk().
  void walk_children(Node* node) {
    if (node->a) walk(node->a);
    for (Node* child : node->list) {
      if (child) walk(child);
    }
    if (node->b) walk(node->b);
    if (node->c) walk(node->c);
    if (node->d) walk(node->d);
  }

  // Takes references in recorded order, which keeps every symbol's list ascending. The climb ends
  // at the first real binding or past Top, whose parent is -1.
  void resolve() {
    for (const Pending& pending : pending_) {
      const uint32_t ref_index = pending.reference;
      const int32_t scope_index = pending.scope;
      const std::string_view name = pending.name;
      Reference& ref = model_.references[ref_index];
      int32_t index = scope_index;
      while (index >= 0) {
        const Scope& s = scope(index);
        if (!s.names.empty()) {  // most scopes declare nothing: no hashing there
          auto found = s.names.find(name);
          if (found != s.names.end() && found->second.kind != BindingKind::VarThrough) {
            ref.symbol = found->second.symbol;
            break;
          }
        }
        index = s.parent;
      }
      if (ref.symbol != kNoSymbol) {
        model_.symbols[static_cast<size_t>(ref.symbol)].references.push_back(ref_index);
        continue;
      }
      // Groups appear in order of first use and are found by position, as the vector may move
      // while it grows. For print(x); print(y); with nothing declared, print gets references 0 and
      // 2, x gets 1 and y gets 3.
      auto group = unresolved_index_.find(name);
      if (group == unresolved_index_.end()) {
        unresolved_index_.emplace(name, model_.unresolved.size());
        model_.unresolved.push_back({name, {ref_index}});
      } else {
        model_.unresolved[group->second].references.push_back(ref_index);
      }
    }
    for (const Node* local : exported_) {
      if (model_.references[static_cast<size_t>(local->sem)].symbol == kNoSymbol) {
        error("export of an undeclared name", local->start);
      }
    }
  }

  Goal goal_;
  std::vector<Scope> scopes_;
  int32_t current_ = -1;
  SemanticModel model_;
  // References to resolve once every declaration is known; the name is kept here so that the
  // resolution reads this table in order rather than the tree's nodes.
  struct Pending {
    std::string_view name;
    uint32_t reference;
    int32_t scope;
  };
  std::vector<Pending> pending_;
  std::unordered_map<std::string_view, size_t> unresolved_index_;
  std::vector<const Node*> exported_;
  bool plain_function_ = false;
  bool for_of_head_ = false;
};

}  // namespace

// The model holds pointers to the tree's nodes, so the tree must outlive it.
SemanticModel analyze_scopes(Node* program, Goal goal) { return Analyzer(goal).run(program); }

}  // namespace yelmo::javascript
