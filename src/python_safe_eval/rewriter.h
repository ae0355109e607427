// The sandbox rewriter: turns a parsed Python expression into one whose every free variable read,
// call, attribute access, subscript, slice, assignment expression and string interpolation is a
// call of a sandbox function (`variable`, `call`, `attribute`, `subscript`, `slice`, `assign`,
// `format`, `template`, `interpolation`) that the evaluating host supplies. Names bound inside the
// expression (lambda parameters, comprehension targets) stay plain. Constructs that cannot be made
// safe are refused with a message; the free variables read and the names assigned are collected on
// the way. safe_eval_transform (safe_eval.h) drives it.
//
// Every sandbox call reads `sandbox_name(context, source, (start, end), ...)`, where start and end
// are the construct's byte range in the author's text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "python_syntax/arena.h"
#include "python_syntax/ast.h"
#include "python_syntax/small_list.h"
#include "python_syntax/stack_check.h"

namespace yelmo::python_safe_eval {

namespace ast = python_syntax;

// A recorded name: the identifier and the range of its name node in the parsed (wrapped) text, not
// yet reduced by the rewriter's offset.
struct RecordedName {
  std::string_view text;
  uint32_t start;
  uint32_t end;
};

// Names bound by the scopes that enclose the current position, with multiplicity (nested scopes
// may bind the same name again). Scopes bind a few names as a rule: they stand in a short list
// (a name bound twice stands twice); past kListLimit names a hash map takes over, so that a scope
// binding thousands of names still rewrites in linear time.
class BoundNames {
 public:
  bool contains(std::string_view name) const {
    if (!counts_.empty()) return counts_.contains(name);
    for (std::string_view bound : list_) {
      if (bound == name) return true;
    }
    return false;
  }
  void add(std::string_view name) {
    if (counts_.empty() && list_.size() < kListLimit) {
      list_.push_back(name);
      return;
    }
    if (counts_.empty()) {
      for (std::string_view bound : list_) ++counts_[bound];
      list_.clear();
    }
    ++counts_[name];
  }
  void remove(std::string_view name) {
    if (counts_.empty()) {
      for (size_t i = list_.size(); i-- > 0;) {
        if (list_[i] == name) {
          list_.erase(i);
          return;
        }
      }
      return;
    }
    auto it = counts_.find(name);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  }

 private:
  static constexpr size_t kListLimit = 16;
  ast::SmallList<std::string_view, kListLimit> list_;        // while no more names are bound
  std::unordered_map<std::string_view, uint32_t> counts_;  // once more were
};

// The state of one rewrite. A child scope (a lambda body, a generator's iterable and conditions, a
// comprehension element) adds the names it binds to the sets while it is rewritten and removes them
// afterwards; it shares the error and the lists with its parent, which is the same as starting from
// a copy of the parent's error and appending the child's records to the parent's lists on merge.
struct SafeEvalRewriter {
  // The last error recorded; the one reported is therefore the last in traversal order.
  std::optional<std::string> error;
  std::vector<RecordedName> assigned_names;  // walrus targets, in the order met
  std::vector<RecordedName> used_variables;  // free reads, one entry per occurrence, in the order met
  BoundNames comprehension_names;            // loop targets of the enclosing comprehensions
  BoundNames lambda_parameters;              // parameters of the enclosing lambdas
  bool record_names = true;                  // false when the caller has no use for the two lists
  // false when the caller keeps only the error and the two lists: no sandbox call is built and the
  // tree stays as parsed, while the walk, its errors and its lists are those of the rewrite.
  bool build_tree = true;
  uint32_t offset = 0;                       // byte position of the author's text in the parsed text
  ast::Arena* arena = nullptr;               // where created nodes go (the parse's own arena)
  python_syntax::StackCheck stack;           // read when the rewrite starts
};

// Rewrites `slot` in place: the node it points at may be replaced by a sandbox call. Errors and
// collected names go into `rewriter`. A refused node stays as parsed (the caller discards the tree
// when an error exists). Recursion follows the tree, whose depth the parser bounds.
void safe_eval_rewrite_expr(SafeEvalRewriter& rewriter, ast::Expr*& slot);

// The rewrite of `expr` printed straight into `out` (appended), as safe_eval_rewrite_expr and then
// the code generator would print it, without building the sandbox calls. `source` is the parsed
// (wrapped) text and `offset` the author's text's position in it. Returns false, with `out` holding
// an unfinished text, for an expression the rewrite would refuse: the caller then takes the
// rewrite and the code generator, whose message alone is the rewrite's.
// Recursion follows the tree, whose depth the parser bounds.
bool safe_eval_print_direct(std::string& out, const ast::Expr& expr, std::string_view source, uint32_t offset);

// The f-string and t-string rewrites (interpolation.cpp), entered from safe_eval_rewrite_expr.
ast::Expr* rewrite_fstring(SafeEvalRewriter& rewriter, ast::FStringExpr& node);
ast::Expr* rewrite_tstring(SafeEvalRewriter& rewriter, ast::TStringExpr& node);
// Appends `literal` for a str.format template: every brace doubled (interpolation.cpp).
void append_format_literal(std::string& out, std::string_view literal);

// `name(context, source, (s, e), ...)` with (s, e) the construct's range [start, end) in the parsed
// text reduced by the offset (never below 0), `own` null argument slots after the leading three for
// the caller to fill, and `keywords` (only `call` has any). The created nodes carry the construct's
// own range, so the code generator keeps the leading arguments first and the construct's arguments
// in their written order. `name` must outlive the tree (the nine sandbox names are literals).
ast::CallExpr* make_sandbox_call(SafeEvalRewriter& rewriter, std::string_view name, uint32_t own,
                                 ast::Span<ast::Keyword> keywords, uint32_t start, uint32_t end);
// The same with the construct's own arguments given.
ast::CallExpr* make_sandbox_call(SafeEvalRewriter& rewriter, std::string_view name, std::initializer_list<ast::Expr*> own,
                                 uint32_t start, uint32_t end);
ast::CallExpr* make_sandbox_call(SafeEvalRewriter& rewriter, std::string_view name, const std::vector<ast::Expr*>& own,
                                 uint32_t start, uint32_t end);

void record_used_variable(SafeEvalRewriter& rewriter, std::string_view name, uint32_t start, uint32_t end);
void record_assigned_name(SafeEvalRewriter& rewriter, std::string_view name, uint32_t start, uint32_t end);
void record_rewrite_error(SafeEvalRewriter& rewriter, std::string message);

}  // namespace yelmo::python_safe_eval
