// The rewrite rules of the sandbox rewriter (see rewriter.h): one case per expression kind,
// sub-expressions first, then the node itself is replaced; the scoping of lambdas and
// comprehensions; and the builders of the created nodes.
#include "python_safe_eval/rewriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "python_syntax/ast_walk.h"
#include "python_syntax/builders.h"
#include "python_syntax/code_generator.h"
#include "python_syntax/dump.h"
#include "python_syntax/small_list.h"
#include "python_syntax/syntax_error.h"
#include "support/utf8.h"

namespace yelmo::python_safe_eval {

using namespace python_syntax;

namespace {

// The names a lambda parameter or comprehension target must not take: the generated sandbox calls
// read them, so a binding of one inside the expression would hand the sandbox a value the
// expression chose.
constexpr std::array<std::string_view, 11> kReservedNames = {
    "context", "source", "variable", "call", "attribute", "subscript", "slice", "assign", "format", "template",
    "interpolation",
};

bool is_reserved(std::string_view name) {
  for (std::string_view reserved : kReservedNames) {
    if (name == reserved) return true;
  }
  return false;
}

// A created str literal of `text`, a name or attribute of the parse: the parse owns the text for as
// long as the tree lives, so the literal views it rather than copying it.
StringLiteralExpr* text_literal(Arena& arena, std::string_view text, uint32_t start, uint32_t end) {
  return arena.make<StringLiteralExpr>(Expr{ExprKind::kStringLiteral, start, end}, text, Span<StringPart>{});
}

uint32_t reduce(const SafeEvalRewriter& rewriter, uint32_t position) {
  return position > rewriter.offset ? position - rewriter.offset : 0;
}

// ---- scopes ---------------------------------------------------------------------------------------

// The names one lambda or comprehension binds, in written order.
using BoundList = SmallList<std::string_view, 8>;

// Adds the names `target` binds to `names`; false when the target is refused (the error recorded).
// A name that would shadow a sandbox name is recorded as an error but still bound.
bool comprehension_target_names(SafeEvalRewriter& rewriter, const Expr& target, BoundList& names) {
  if (target.is<NameExpr>()) {
    std::string_view name = target.as<NameExpr>().id;
    if (is_reserved(name)) {
      record_rewrite_error(rewriter, "Validation Error: Comprehension target '" + std::string(name) +
                                         "' would shadow a name of the sandbox");
    }
    names.push_back(name);
    return true;
  }
  if (target.is<TupleExpr>()) {
    for (const Expr* element : target.as<TupleExpr>().elts) {
      if (!comprehension_target_names(rewriter, *element, names)) return false;
    }
    return true;
  }
  record_rewrite_error(rewriter, "Validation Error: Unsupported target type in comprehension: " + dump_expression(target));
  return false;
}

// A child scope (a lambda body, a generator's iterable or conditions, a comprehension's element):
// binds the first `count` of `names` in `set` for as long as it lives. Entering one and leaving it
// again takes the place of copying the parent's sets into a child rewriter and merging it back.
class ChildScope {
 public:
  ChildScope(BoundNames& set, const BoundList& names, size_t count) : set_(set), names_(names), count_(count) {
    for (size_t i = 0; i < count_; ++i) set_.add(names_[i]);
  }
  ~ChildScope() {
    for (size_t i = 0; i < count_; ++i) set_.remove(names_[i]);
  }
  ChildScope(const ChildScope&) = delete;
  ChildScope& operator=(const ChildScope&) = delete;

 private:
  BoundNames& set_;
  const BoundList& names_;
  size_t count_;
};

void rewrite_lambda(SafeEvalRewriter& rewriter, LambdaExpr& node) {
  Parameters& p = *node.parameters;
  for (Span<Parameter> list : {p.posonly, p.args, p.kwonly}) {
    for (Parameter& parameter : list) {
      if (parameter.default_value != nullptr) safe_eval_rewrite_expr(rewriter, parameter.default_value);
    }
  }
  BoundList names;
  auto add = [&](const Parameter& parameter) {
    if (is_reserved(parameter.name)) {
      record_rewrite_error(rewriter, "Validation Error: Lambda parameter '" + std::string(parameter.name) +
                                         "' would shadow a name of the sandbox");
    }
    names.push_back(parameter.name);
  };
  // Written order: positional-only, ordinary, *args, keyword-only, **kwargs.
  for (const Parameter& parameter : p.posonly) add(parameter);
  for (const Parameter& parameter : p.args) add(parameter);
  if (p.vararg != nullptr) add(*p.vararg);
  for (const Parameter& parameter : p.kwonly) add(parameter);
  if (p.kwarg != nullptr) add(*p.kwarg);
  ChildScope scope(rewriter.lambda_parameters, names, names.size());
  safe_eval_rewrite_expr(rewriter, node.body);
}

// One generator: its iterable sees the first `iterable_names` entries of `bound`, its conditions the
// first `condition_names` (the targets of the generators before it, then its own as well).
void rewrite_comprehension_generator(SafeEvalRewriter& rewriter, Comprehension& generator,
                                     const BoundList& bound, size_t iterable_names,
                                     size_t condition_names) {
  {
    ChildScope scope(rewriter.comprehension_names, bound, iterable_names);
    safe_eval_rewrite_expr(rewriter, generator.iter);
  }
  ChildScope scope(rewriter.comprehension_names, bound, condition_names);
  for (Expr*& condition : generator.ifs) safe_eval_rewrite_expr(rewriter, condition);
}

// The generators of a comprehension, in the language's own scoping: the first iterable belongs to
// the enclosing scope, every later part sees the targets bound before it. Returns the names bound
// by all targets in `bound` (whose first entries then cover every target), or false when the
// comprehension is refused.
bool rewrite_generators(SafeEvalRewriter& rewriter, Span<Comprehension> generators, BoundList& bound) {
  for (const Comprehension& generator : generators) {
    if (generator.is_async) {
      record_rewrite_error(rewriter, "Validation Error: Async comprehensions are not allowed for security reasons");
      return false;
    }
  }
  // Where each generator's names end in `bound`.
  SmallList<size_t, 4> ends;
  for (const Comprehension& generator : generators) {
    if (!comprehension_target_names(rewriter, *generator.target, bound)) return false;
    ends.push_back(bound.size());
  }
  size_t before = 0;  // names bound by the generators before the current one
  for (uint32_t i = 0; i < generators.size; ++i) {
    rewrite_comprehension_generator(rewriter, generators[i], bound, before, ends[i]);
    before = ends[i];
  }
  return true;
}

void rewrite_comprehension(SafeEvalRewriter& rewriter, ComprehensionExpr& node) {
  BoundList bound;
  if (!rewrite_generators(rewriter, node.generators, bound)) return;
  ChildScope scope(rewriter.comprehension_names, bound, bound.size());
  safe_eval_rewrite_expr(rewriter, node.elt);
}

void rewrite_dict_comprehension(SafeEvalRewriter& rewriter, DictCompExpr& node) {
  BoundList bound;
  if (!rewrite_generators(rewriter, node.generators, bound)) return;
  ChildScope scope(rewriter.comprehension_names, bound, bound.size());
  if (node.key != nullptr) safe_eval_rewrite_expr(rewriter, node.key);
  safe_eval_rewrite_expr(rewriter, node.value);
}

// ---- the rules that replace a node ------------------------------------------------------------------

Expr* rewrite_name(SafeEvalRewriter& rewriter, NameExpr& node) {
  if (rewriter.comprehension_names.contains(node.id) || rewriter.lambda_parameters.contains(node.id)) return &node;
  record_used_variable(rewriter, node.id, node.start, node.end);
  if (!rewriter.build_tree) return &node;
  return make_sandbox_call(rewriter, "variable", {text_literal(*rewriter.arena, node.id, node.start, node.end)},
                           node.start, node.end);
}

Expr* rewrite_call(SafeEvalRewriter& rewriter, CallExpr& node) {
  safe_eval_rewrite_expr(rewriter, node.func);
  for (Expr*& argument : node.args) {
    if (argument->is<StarredExpr>()) {
      safe_eval_rewrite_expr(rewriter, argument->as<StarredExpr>().value);
    } else {
      safe_eval_rewrite_expr(rewriter, argument);
    }
  }
  for (Keyword& keyword : node.keywords) safe_eval_rewrite_expr(rewriter, keyword.value);
  if (!rewriter.build_tree) return &node;
  CallExpr* call = make_sandbox_call(rewriter, "call", node.args.size + 1, node.keywords, node.start, node.end);
  call->args[3] = node.func;
  std::copy(node.args.begin(), node.args.end(), call->args.begin() + 4);
  return call;
}

Expr* rewrite_named(SafeEvalRewriter& rewriter, NamedExpr& node) {
  safe_eval_rewrite_expr(rewriter, node.value);
  if (!node.target->is<NameExpr>()) {
    record_rewrite_error(rewriter, "Validation Error: Named expression target must be a simple variable name");
    return &node;
  }
  const NameExpr& target = node.target->as<NameExpr>();
  if (rewriter.comprehension_names.contains(target.id)) {
    record_rewrite_error(rewriter, "SyntaxError: assignment expression cannot rebind comprehension iteration variable '" +
                                       std::string(target.id) + "'");
    return &node;
  }
  if (rewriter.lambda_parameters.contains(target.id)) {
    record_rewrite_error(rewriter,
                         "SyntaxError: assignment expression cannot rebind lambda parameter '" + std::string(target.id) + "'");
    return &node;
  }
  record_assigned_name(rewriter, target.id, target.start, target.end);
  if (!rewriter.build_tree) return &node;
  return make_sandbox_call(rewriter, "assign",
                           {text_literal(*rewriter.arena, target.id, node.start, node.end), node.value}, node.start,
                           node.end);
}

void rewrite_each(SafeEvalRewriter& rewriter, Span<Expr*> list) {
  for (Expr*& element : list) safe_eval_rewrite_expr(rewriter, element);
}

void rewrite_optional(SafeEvalRewriter& rewriter, Expr*& slot) {
  if (slot != nullptr) safe_eval_rewrite_expr(rewriter, slot);
}

}  // namespace

void safe_eval_rewrite_expr(SafeEvalRewriter& rewriter, Expr*& slot) {
  Expr& node = *slot;
  if (rewriter.stack.is_short()) [[unlikely]] {
    // The parser sized the tree for this thread's stack; should it still run short, the answer is
    // the parser's own depth error.
    const uint32_t start = node.start > rewriter.offset ? node.start - rewriter.offset : 0;
    const uint32_t end = node.end > rewriter.offset ? node.end - rewriter.offset : 0;
    record_rewrite_error(rewriter, "Parse error: " + python_syntax::SyntaxError{python_syntax::SyntaxErrorKind::kNesting,
                                                                                  "expression is nested too deeply",
                                                                                  start, end}
                                                         .display());
    return;
  }
  switch (node.kind) {
    case ExprKind::kName:
      slot = rewrite_name(rewriter, node.as<NameExpr>());
      return;
    case ExprKind::kCall:
      slot = rewrite_call(rewriter, node.as<CallExpr>());
      return;
    case ExprKind::kAttribute: {
      auto& e = node.as<AttributeExpr>();
      safe_eval_rewrite_expr(rewriter, e.value);
      if (!rewriter.build_tree) return;
      slot = make_sandbox_call(rewriter, "attribute", {e.value, text_literal(*rewriter.arena, e.attr, e.start, e.end)},
                               e.start, e.end);
      return;
    }
    case ExprKind::kSubscript: {
      auto& e = node.as<SubscriptExpr>();
      safe_eval_rewrite_expr(rewriter, e.value);
      safe_eval_rewrite_expr(rewriter, e.slice);
      if (!rewriter.build_tree) return;
      slot = make_sandbox_call(rewriter, "subscript", {e.value, e.slice}, e.start, e.end);
      return;
    }
    case ExprKind::kSlice: {
      auto& e = node.as<SliceExpr>();
      Expr* parts[3] = {e.lower, e.upper, e.step};
      for (Expr*& part : parts) {
        if (part != nullptr) {
          safe_eval_rewrite_expr(rewriter, part);
        } else if (rewriter.build_tree) {
          part = make_none_literal(*rewriter.arena, e.start, e.end);
        }
      }
      if (!rewriter.build_tree) return;
      slot = make_sandbox_call(rewriter, "slice", {parts[0], parts[1], parts[2]}, e.start, e.end);
      return;
    }
    case ExprKind::kNamedExpr:
      slot = rewrite_named(rewriter, node.as<NamedExpr>());
      return;
    case ExprKind::kFString:
      slot = rewrite_fstring(rewriter, node.as<FStringExpr>());
      return;
    case ExprKind::kTString:
      slot = rewrite_tstring(rewriter, node.as<TStringExpr>());
      return;
    case ExprKind::kLambda:
      rewrite_lambda(rewriter, node.as<LambdaExpr>());
      return;
    case ExprKind::kListComp:
    case ExprKind::kSetComp:
    case ExprKind::kGeneratorExp:
      rewrite_comprehension(rewriter, static_cast<ComprehensionExpr&>(node));
      return;
    case ExprKind::kDictComp:
      rewrite_dict_comprehension(rewriter, node.as<DictCompExpr>());
      return;
    case ExprKind::kBoolOp:
      rewrite_each(rewriter, node.as<BoolOpExpr>().values);
      return;
    case ExprKind::kBinOp:
      safe_eval_rewrite_expr(rewriter, node.as<BinOpExpr>().left);
      safe_eval_rewrite_expr(rewriter, node.as<BinOpExpr>().right);
      return;
    case ExprKind::kUnaryOp:
      safe_eval_rewrite_expr(rewriter, node.as<UnaryOpExpr>().operand);
      return;
    case ExprKind::kStarred:
      safe_eval_rewrite_expr(rewriter, node.as<StarredExpr>().value);
      return;
    case ExprKind::kIfExp: {
      auto& e = node.as<IfExpr>();
      safe_eval_rewrite_expr(rewriter, e.test);
      safe_eval_rewrite_expr(rewriter, e.body);
      safe_eval_rewrite_expr(rewriter, e.orelse);
      return;
    }
    case ExprKind::kDict:
      for (DictItem& item : node.as<DictExpr>().items) {
        rewrite_optional(rewriter, item.key);
        safe_eval_rewrite_expr(rewriter, item.value);
      }
      return;
    case ExprKind::kSet:
      rewrite_each(rewriter, node.as<SetExpr>().elts);
      return;
    case ExprKind::kList:
      rewrite_each(rewriter, node.as<ListExpr>().elts);
      return;
    case ExprKind::kTuple:
      rewrite_each(rewriter, node.as<TupleExpr>().elts);
      return;
    case ExprKind::kCompare:
      safe_eval_rewrite_expr(rewriter, node.as<CompareExpr>().left);
      rewrite_each(rewriter, node.as<CompareExpr>().comparators);
      return;
    case ExprKind::kStringLiteral:
    case ExprKind::kBytesLiteral:
    case ExprKind::kNumberLiteral:
    case ExprKind::kBooleanLiteral:
    case ExprKind::kNoneLiteral:
    case ExprKind::kEllipsisLiteral:
      return;
    case ExprKind::kAwait:
    case ExprKind::kYield:
    case ExprKind::kYieldFrom:
      break;
  }
  record_rewrite_error(rewriter, "Validation Error: Unsupported expression: " + dump_expression(node));
}

namespace {

// The nodes every sandbox call has, allocated as one record: a rewrite makes one call per name,
// attribute, subscript and call of the expression, so building them one by one would dominate it.
struct SandboxCallNodes {
  CallExpr call;
  NameExpr callee;
  NameExpr context;
  NameExpr source;
  TupleExpr range;
  NumberLiteralExpr range_start;
  NumberLiteralExpr range_end;
  Expr* range_items[2];
  char digits[2][std::numeric_limits<uint32_t>::digits10 + 1];  // the texts of the two numbers
};

// A created decimal literal whose text is written into `digits`.
void set_int_literal(NumberLiteralExpr& literal, char* digits, uint32_t value, uint32_t start, uint32_t end) {
  char* last = std::to_chars(digits, digits + std::numeric_limits<uint32_t>::digits10 + 1, value).ptr;
  literal = NumberLiteralExpr{{ExprKind::kNumberLiteral, start, end}, NumberKind::kInt,
                              std::string_view(digits, static_cast<size_t>(last - digits))};
}

}  // namespace

CallExpr* make_sandbox_call(SafeEvalRewriter& rewriter, std::string_view name, uint32_t own, Span<Keyword> keywords,
                            uint32_t start, uint32_t end) {
  Arena& arena = *rewriter.arena;
  auto* nodes = static_cast<SandboxCallNodes*>(arena.allocate(sizeof(SandboxCallNodes), alignof(SandboxCallNodes)));
  const Expr header{ExprKind::kName, start, end};
  nodes->callee = NameExpr{header, name, ExprContext::kLoad};
  nodes->context = NameExpr{header, "context", ExprContext::kLoad};
  nodes->source = NameExpr{header, "source", ExprContext::kLoad};
  set_int_literal(nodes->range_start, nodes->digits[0], reduce(rewriter, start), start, end);
  set_int_literal(nodes->range_end, nodes->digits[1], reduce(rewriter, end), start, end);
  nodes->range_items[0] = &nodes->range_start;
  nodes->range_items[1] = &nodes->range_end;
  nodes->range = TupleExpr{{ExprKind::kTuple, start, end}, Span<Expr*>{nodes->range_items, 2}, ExprContext::kLoad, true};
  const uint32_t count = own + 3;
  auto* args = static_cast<Expr**>(arena.allocate(sizeof(Expr*) * count, alignof(Expr*)));
  args[0] = &nodes->context;
  args[1] = &nodes->source;
  args[2] = &nodes->range;
  for (uint32_t i = 3; i < count; ++i) args[i] = nullptr;
  nodes->call = CallExpr{{ExprKind::kCall, start, end}, &nodes->callee, Span<Expr*>{args, count}, keywords};
  return &nodes->call;
}

CallExpr* make_sandbox_call(SafeEvalRewriter& rewriter, std::string_view name, std::initializer_list<Expr*> own,
                            uint32_t start, uint32_t end) {
  CallExpr* call = make_sandbox_call(rewriter, name, static_cast<uint32_t>(own.size()), {}, start, end);
  std::copy(own.begin(), own.end(), call->args.begin() + 3);
  return call;
}

CallExpr* make_sandbox_call(SafeEvalRewriter& rewriter, std::string_view name, const std::vector<Expr*>& own,
                            uint32_t start, uint32_t end) {
  CallExpr* call = make_sandbox_call(rewriter, name, static_cast<uint32_t>(own.size()), {}, start, end);
  std::copy(own.begin(), own.end(), call->args.begin() + 3);
  return call;
}

void record_used_variable(SafeEvalRewriter& rewriter, std::string_view name, uint32_t start, uint32_t end) {
  if (rewriter.record_names) rewriter.used_variables.push_back({name, start, end});
}

void record_assigned_name(SafeEvalRewriter& rewriter, std::string_view name, uint32_t start, uint32_t end) {
  if (rewriter.record_names) rewriter.assigned_names.push_back({name, start, end});
}

void record_rewrite_error(SafeEvalRewriter& rewriter, std::string message) { rewriter.error = std::move(message); }

}  // namespace yelmo::python_safe_eval

// ---- the direct printer ---------------------------------------------------------------------------

namespace yelmo::python_safe_eval {

namespace {

// What printing a node asks beyond the rule of its kind: the names of a lambda or comprehension
// bound around it, or (for a comprehension target) printing it as written.
struct PendingScope {
  const Expr* node;
  BoundNames* set;           // null for a target
  const BoundList* names;
  size_t count;
};

class DirectPrinter final : public PrintHook {
 public:
  // `ascii_source`: the parsed text is ASCII, so every name of the tree is an ASCII identifier.
  DirectPrinter(uint32_t offset, bool ascii_source) : offset_(offset), ascii_source_(ascii_source) {}

  bool failed() const { return failed_; }

  // The generator hands every node here; the rules below hand their children straight back to it
  // rather than through the generator, which would only call it again.
  void print(ExpressionPrinter& printer, const Expr& e, int min_level) override {
    if (failed_) return;
    if (stack_.is_short()) [[unlikely]] {
      failed_ = true;  // the rewrite then gives the answer (see safe_eval_rewrite_expr)
      return;
    }
    if (!pending_.empty() && print_pending(printer, e, min_level)) return;
    if (raw_ > 0) {
      printer.plain(e, min_level);
      return;
    }
    node(printer, e, min_level);
  }

 private:
  // A node some scope waits for (see PendingScope): printed within that scope. False when `e` is
  // none of them.
  [[gnu::noinline]] bool print_pending(ExpressionPrinter& printer, const Expr& e, int min_level) {
    for (size_t i = pending_.size(); i-- > 0;) {
      if (pending_[i].node != &e) continue;
      PendingScope pending = pending_[i];
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      if (pending.set == nullptr) {
        ++raw_;
        printer.plain(e, min_level);
        --raw_;
        return true;
      }
      ChildScope scope(*pending.set, *pending.names, pending.count);
      node(printer, e, min_level);
      return true;
    }
    return false;
  }

  void node(ExpressionPrinter& printer, const Expr& e, int min_level) {
    const int argument = ExpressionPrinter::argument_level();
    switch (e.kind) {
      case ExprKind::kName: {
        auto& n = e.as<NameExpr>();
        if (comprehension_names_.contains(n.id) || lambda_parameters_.contains(n.id)) {
          printer.plain(e, min_level);
          return;
        }
        open(printer, "variable", e);
        close_with_name(printer, n.id);
        return;
      }
      case ExprKind::kCall: {
        auto& n = e.as<CallExpr>();
        open(printer, "call", e);
        printer.put(", ");
        print(printer, *n.func, argument);
        for_each_argument(n, [&](Expr*& value, Keyword* keyword) {
          printer.put(", ");
          if (keyword != nullptr) {
            if (keyword->arg.empty()) {
              printer.put("**");
            } else {
              printer.put(keyword->arg);
              printer.put("=");
            }
          }
          print(printer, *value, argument);
        });
        printer.put(")");
        return;
      }
      case ExprKind::kAttribute: {
        auto& n = e.as<AttributeExpr>();
        open(printer, "attribute", e);
        printer.put(", ");
        print(printer, *n.value, argument);
        close_with_name(printer, n.attr);
        return;
      }
      case ExprKind::kSubscript: {
        auto& n = e.as<SubscriptExpr>();
        open(printer, "subscript", e);
        printer.put(", ");
        print(printer, *n.value, argument);
        printer.put(", ");
        print(printer, *n.slice, argument);
        printer.put(")");
        return;
      }
      case ExprKind::kSlice: {
        auto& n = e.as<SliceExpr>();
        open(printer, "slice", e);
        for (const Expr* part : {n.lower, n.upper, n.step}) {
          printer.put(", ");
          if (part != nullptr) {
            print(printer, *part, argument);
          } else {
            printer.put("None");
          }
        }
        printer.put(")");
        return;
      }
      case ExprKind::kNamedExpr: {
        auto& n = e.as<NamedExpr>();
        if (!n.target->is<NameExpr>()) return fail();
        std::string_view id = n.target->as<NameExpr>().id;
        if (comprehension_names_.contains(id) || lambda_parameters_.contains(id)) return fail();
        open(printer, "assign", e);
        printer.put(", ");
        printer.put_string_repr(id);
        printer.put(", ");
        print(printer, *n.value, argument);
        printer.put(")");
        return;
      }
      case ExprKind::kLambda:
        return lambda(printer, e.as<LambdaExpr>(), min_level);
      case ExprKind::kListComp:
      case ExprKind::kSetComp:
      case ExprKind::kGeneratorExp: {
        auto& n = static_cast<const ComprehensionExpr&>(e);
        return comprehension(printer, e, n.generators, n.elt, nullptr, min_level);
      }
      case ExprKind::kDictComp: {
        auto& n = e.as<DictCompExpr>();
        return comprehension(printer, e, n.generators, n.key, n.value, min_level);
      }
      case ExprKind::kFString:
        return fstring(printer, e.as<FStringExpr>());
      case ExprKind::kTString:
        return tstring(printer, e.as<TStringExpr>());
      case ExprKind::kAwait:
      case ExprKind::kYield:
      case ExprKind::kYieldFrom:
        return fail();
      default:
        printer.plain(e, min_level);
        return;
    }
  }

  void fail() { failed_ = true; }

  // `name(context, source, (s, e)`, the range reduced by the offset.
  template <size_t N>
  void open(ExpressionPrinter& printer, const char (&name)[N], const Expr& e) {
    open(printer, name, e.start, e.end);
  }
  // Composed in place in the output: every replaced node starts with one. The name is one of the
  // sandbox functions', a constant, so that its copy takes no call.
  template <size_t N>
  void open(ExpressionPrinter& printer, const char (&name)[N], uint32_t start, uint32_t end) {
    constexpr std::string_view kLeading = "(context, source, (";
    constexpr size_t kDigits = std::numeric_limits<uint32_t>::digits10 + 1;
    PrintBuffer& out = printer.buffer();
    char* const first = out.reserve(N - 1 + kLeading.size() + 2 * kDigits + 3);
    std::memcpy(first, name, N - 1);
    char* at = first + (N - 1);
    std::memcpy(at, kLeading.data(), kLeading.size());
    at += kLeading.size();
    at = put_position(at, reduce_position(start));
    *at++ = ',';
    *at++ = ' ';
    at = put_position(at, reduce_position(end));
    *at++ = ')';
    out.commit(static_cast<size_t>(at - first));
  }

  // The decimal digits of `value` at `at` (room for ten); positions in an expression are mostly
  // below a hundred, which take no division loop.
  static char* put_position(char* at, uint32_t value) {
    if (value < 10) {
      *at = static_cast<char>('0' + value);
      return at + 1;
    }
    if (value < 100) {
      at[0] = static_cast<char>('0' + value / 10);
      at[1] = static_cast<char>('0' + value % 10);
      return at + 2;
    }
    return std::to_chars(at, at + std::numeric_limits<uint32_t>::digits10 + 1, value).ptr;
  }

  // `, 'name')`: the last argument of a variable or attribute call, the repr() of a name. An ASCII
  // identifier needs no escape and no choice of quote; any other goes through repr().
  void close_with_name(ExpressionPrinter& printer, std::string_view name) {
    if (ascii_source_) {
      printer.put(", '");
      printer.put(name);
      printer.put("')");
      return;
    }
    PrintBuffer& out = printer.buffer();
    char* const first = out.reserve(name.size() + 5);
    first[0] = ',';
    first[1] = ' ';
    first[2] = '\'';
    char* at = first + 3;
    for (char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        printer.put(", ");
        printer.put_string_repr(name);
        printer.put(")");
        return;
      }
      *at++ = c;
    }
    *at++ = '\'';
    *at++ = ')';
    out.commit(static_cast<size_t>(at - first));
  }

  uint32_t reduce_position(uint32_t position) const { return position > offset_ ? position - offset_ : 0; }

  // The f-string and t-string rules of interpolation.cpp, printed.
  [[gnu::noinline]] void fstring(ExpressionPrinter& printer, const FStringExpr& n) {
    std::string pieces;
    for (const InterpolatedPart& part : n.parts) {
      if (part.is_literal) {
        pieces += part.value;
        continue;
      }
      for (const InterpolatedElement& element : part.elements) {
        if (element.is_literal) {
          pieces += element.literal;
        } else {
          pieces += "{}";
        }
      }
    }
    open(printer, "format", n);
    printer.put(", ");
    printer.put_string_repr(pieces);
    for (const InterpolatedPart& part : n.parts) {
      if (part.is_literal) continue;
      for (const InterpolatedElement& element : part.elements) {
        if (element.is_literal) continue;
        printer.put(", (");
        print(printer, *element.expression, ExpressionPrinter::argument_level());
        printer.put(", ");
        conversion(printer, element);
        printer.put(", ");
        specification(printer, element, false);
        printer.put(")");
      }
    }
    printer.put(")");
  }

  [[gnu::noinline]] void tstring(ExpressionPrinter& printer, const TStringExpr& n) {
    open(printer, "template", n);
    for (const InterpolatedPart& part : n.parts) {
      for (const InterpolatedElement& element : part.elements) {
        printer.put(", ");
        if (element.is_literal) {
          printer.put_string_repr(element.literal);
          continue;
        }
        open(printer, "interpolation", element.start, element.end);
        printer.put(", ");
        print(printer, *element.expression, ExpressionPrinter::argument_level());
        printer.put(", '', ");
        conversion(printer, element);
        printer.put(", ");
        specification(printer, element, true);
        printer.put(")");
      }
    }
    printer.put(")");
  }

  void conversion(ExpressionPrinter& printer, const InterpolatedElement& field) {
    switch (field.conversion) {
      case 's': printer.put("'s'"); return;
      case 'r': printer.put("'r'"); return;
      case 'a': printer.put("'a'"); return;
      default: printer.put("None"); return;
    }
  }

  // specification_value (interpolation.cpp), printed: '', the text, the tuple (text, values...) or
  // text.format(values...).
  void specification(ExpressionPrinter& printer, const InterpolatedElement& field, bool tstring) {
    if (field.format_spec == nullptr) {
      printer.put("''");
      return;
    }
    Span<InterpolatedElement> elements = field.format_spec->elements;
    const bool has_values = std::any_of(elements.begin(), elements.end(),
                                        [](const InterpolatedElement& e) { return !e.is_literal; });
    std::string pieces;
    for (const InterpolatedElement& element : elements) {
      if (!element.is_literal) {
        pieces += "{}";
      } else if (tstring && has_values) {
        append_format_literal(pieces, element.literal);
      } else {
        pieces += element.literal;
      }
    }
    if (!has_values) {
      printer.put_string_repr(pieces);
      return;
    }
    if (!tstring) printer.put("(");
    printer.put_string_repr(pieces);
    printer.put(tstring ? ".format(" : ", ");
    bool first = true;
    for (const InterpolatedElement& element : elements) {
      if (element.is_literal) continue;
      if (!first) printer.put(", ");
      first = false;
      print(printer, *element.expression, ExpressionPrinter::argument_level());
    }
    printer.put(")");
  }


  [[gnu::noinline]] void lambda(ExpressionPrinter& printer, const LambdaExpr& n, int min_level) {
    const Parameters& p = *n.parameters;
    BoundList names;
    auto add = [&](const Parameter& parameter) {
      if (is_reserved(parameter.name)) fail();
      names.push_back(parameter.name);
    };
    for (const Parameter& parameter : p.posonly) add(parameter);
    for (const Parameter& parameter : p.args) add(parameter);
    if (p.vararg != nullptr) add(*p.vararg);
    for (const Parameter& parameter : p.kwonly) add(parameter);
    if (p.kwarg != nullptr) add(*p.kwarg);
    if (failed_) return;
    pending_.push_back({n.body, &lambda_parameters_, &names, names.size()});
    printer.plain(n, min_level);
  }

  // A comprehension whose element is `first` (a dict comprehension's key, null for `**`) and
  // `second` (a dict comprehension's value, else null).
  [[gnu::noinline]] void comprehension(ExpressionPrinter& printer, const Expr& e, Span<Comprehension> generators, const Expr* first,
                     const Expr* second, int min_level) {
    BoundList bound;
    SmallList<size_t, 4> ends;
    SafeEvalRewriter probe;  // the target checks' errors, never reported from here
    probe.record_names = false;
    for (const Comprehension& generator : generators) {
      if (generator.is_async || !comprehension_target_names(probe, *generator.target, bound) || probe.error) {
        return fail();
      }
      ends.push_back(bound.size());
    }
    size_t before = 0;
    for (uint32_t i = 0; i < generators.size; ++i) {
      pending_.push_back({generators[i].target, nullptr, &bound, 0});
      pending_.push_back({generators[i].iter, &comprehension_names_, &bound, before});
      for (const Expr* condition : generators[i].ifs) {
        pending_.push_back({condition, &comprehension_names_, &bound, ends[i]});
      }
      before = ends[i];
    }
    for (const Expr* element : {first, second}) {
      if (element != nullptr) pending_.push_back({element, &comprehension_names_, &bound, bound.size()});
    }
    printer.plain(e, min_level);
  }

  uint32_t offset_;
  bool ascii_source_;
  bool failed_ = false;
  python_syntax::StackCheck stack_;  // read when the print starts
  int raw_ = 0;  // inside a comprehension target, printed as written
  BoundNames comprehension_names_;
  BoundNames lambda_parameters_;
  std::vector<PendingScope> pending_;
};

}  // namespace

bool safe_eval_print_direct(std::string& out, const Expr& expr, std::string_view source, uint32_t offset) {
  DirectPrinter printer(offset, support::is_ascii(source));
  append_expression(out, expr, source, printer);
  return !printer.failed();
}

}  // namespace yelmo::python_safe_eval
