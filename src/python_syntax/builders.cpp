// Node builders and deep copy; see builders.h. The copy recurses once per tree level, which the
// parser's kMaxTreeDepth bounds.
#include "python_syntax/builders.h"

#include <string>

namespace yelmo::python_syntax {

namespace {

// Creates expression nodes in an arena, either from given values or as a copy of an existing tree.
// The make_ functions stamp kind and range through one helper and then fill in the fields, storing
// child pointers as given. Deep copying works top down: a node is first duplicated with its old
// child pointers, then each pointer or list in the duplicate is replaced by a copy of what it
// referred to. Results live as long as the arena they were built in and become invalid when it is
// reset.
template <typename T>
T* fresh(Arena& arena, uint32_t start, uint32_t end) {
  // Without arguments `make` value-initialises the record, so fields a builder leaves alone are
  // null pointers, empty spans or false.
  T* node = arena.make<T>();
  node->kind = T::kKind;
  node->start = start;
  node->end = end;
  return node;
}

// Copies into `arena_` while leaving the source untouched. Ranges, flags and contexts are carried
// over unchanged; a node reachable by two paths would be copied twice, since no record is kept of
// nodes already seen.
class Copier {
 public:
  explicit Copier(Arena& arena) : arena_(arena) {}

  // Null gives null, which lets callers pass optional children (a bare yield's value, an absent
  // slice bound, a "**" item's key) without testing them.
  Expr* copy(const Expr* e) { return e == nullptr ? nullptr : copy_node(*e); }

 private:
  // Shallow copy: child pointers, spans and string views still refer to the source's data
  // afterwards. T must be the node's concrete type, because fields beyond T are not copied.
  template <typename T>
  T* clone(const Expr& e) {
    T* node = arena_.make<T>(e.as<T>());
    return node;
  }

  Span<Expr*> copy_list(Span<Expr*> items) {
    if (items.empty()) return {};
    // The span has to be duplicated before the loop runs; writing through the original span would
    // replace the children of the source tree.
    Span<Expr*> out = arena_.copy_span(items.data, items.size);
    for (Expr*& item : out) item = copy(item);
    return out;
  }

  Span<Comprehension> copy_generators(Span<Comprehension> items) {
    Span<Comprehension> out = arena_.copy_span(items.data, items.size);
    for (Comprehension& g : out) {
      g.target = copy(g.target);
      g.iter = copy(g.iter);
      g.ifs = copy_list(g.ifs);
    }
    return out;
  }

  Span<InterpolatedElement> copy_elements(Span<InterpolatedElement> items) {
    Span<InterpolatedElement> out = arena_.copy_span(items.data, items.size);
    for (InterpolatedElement& element : out) {
      // Literal elements hold only text and no child nodes, so the shallow copy already completes
      // them.
      if (element.is_literal) continue;
      element.expression = copy(element.expression);
      if (element.format_spec != nullptr) {
        FormatSpec* spec = arena_.make<FormatSpec>(*element.format_spec);
        // Specifiers can contain fields of their own, as in "{x:{width}}": the outer field's
        // specifier holds an element whose expression is `width`, reached by this recursion.
        spec->elements = copy_elements(spec->elements);
        element.format_spec = spec;
      }
    }
    return out;
  }

  Span<InterpolatedPart> copy_parts(Span<InterpolatedPart> items) {
    Span<InterpolatedPart> out = arena_.copy_span(items.data, items.size);
    // Plain string parts go through here too; an empty element span simply comes back empty.
    for (InterpolatedPart& part : out) part.elements = copy_elements(part.elements);
    return out;
  }

  Span<Parameter> copy_parameters(Span<Parameter> items) {
    Span<Parameter> out = arena_.copy_span(items.data, items.size);
    // For "lambda a, b=1: a" the entry of `a` keeps its null default and that of `b` gets a new
    // number node.
    for (Parameter& p : out) p.default_value = copy(p.default_value);
    return out;
  }

  Expr* copy_node(const Expr& e) {
    switch (e.kind) {
      case ExprKind::kBoolOp: {
        auto* n = clone<BoolOpExpr>(e);
        n->values = copy_list(n->values);
        return n;
      }
      case ExprKind::kNamedExpr: {
        auto* n = clone<NamedExpr>(e);
        n->target = copy(n->target);
        n->value = copy(n->value);
        return n;
      }
      case ExprKind::kBinOp: {
        auto* n = clone<BinOpExpr>(e);
        n->left = copy(n->left);
        n->right = copy(n->right);
        return n;
      }
      case ExprKind::kUnaryOp: {
        auto* n = clone<UnaryOpExpr>(e);
        n->operand = copy(n->operand);
        return n;
      }
      case ExprKind::kLambda: {
        auto* n = clone<LambdaExpr>(e);
        // Parameters is a separate record behind a pointer, so cloning the lambda alone would
        // leave both trees sharing it, and a default replaced in one would change in the other. It
        // is dereferenced untested because a lambda always has one.
        Parameters* p = arena_.make<Parameters>(*n->parameters);
        p->posonly = copy_parameters(p->posonly);
        p->args = copy_parameters(p->args);
        p->kwonly = copy_parameters(p->kwonly);
        // Python allows no default on "*name" or "**name", so duplicating the record is enough
        // here.
        if (p->vararg != nullptr) p->vararg = arena_.make<Parameter>(*p->vararg);
        if (p->kwarg != nullptr) p->kwarg = arena_.make<Parameter>(*p->kwarg);
        n->parameters = p;
        n->body = copy(n->body);
        return n;
      }
      case ExprKind::kIfExp: {
        auto* n = clone<IfExpr>(e);
        n->test = copy(n->test);
        n->body = copy(n->body);
        n->orelse = copy(n->orelse);
        return n;
      }
      case ExprKind::kDict: {
        auto* n = clone<DictExpr>(e);
        n->items = arena_.copy_span(n->items.data, n->items.size);
        for (DictItem& item : n->items) {
          item.key = copy(item.key);
          item.value = copy(item.value);
        }
        return n;
      }
      case ExprKind::kSet: {
        auto* n = clone<SetExpr>(e);
        n->elts = copy_list(n->elts);
        return n;
      }
      case ExprKind::kListComp:
      case ExprKind::kSetComp:
      case ExprKind::kGeneratorExp: {
        // Each kind is cloned as its own type before being handled through the common base;
        // cloning as ComprehensionExpr would lose the `parenthesized` flag of a generator.
        ComprehensionExpr* n = e.kind == ExprKind::kListComp  ? static_cast<ComprehensionExpr*>(clone<ListCompExpr>(e))
                               : e.kind == ExprKind::kSetComp ? static_cast<ComprehensionExpr*>(clone<SetCompExpr>(e))
                                                              : static_cast<ComprehensionExpr*>(clone<GeneratorExpr>(e));
        n->elt = copy(n->elt);
        n->generators = copy_generators(n->generators);
        return n;
      }
      case ExprKind::kDictComp: {
        auto* n = clone<DictCompExpr>(e);
        n->key = copy(n->key);
        n->value = copy(n->value);
        n->generators = copy_generators(n->generators);
        return n;
      }
      case ExprKind::kAwait: {
        auto* n = clone<AwaitExpr>(e);
        n->value = copy(n->value);
        return n;
      }
      case ExprKind::kYield: {
        auto* n = clone<YieldExpr>(e);
        n->value = copy(n->value);
        return n;
      }
      case ExprKind::kYieldFrom: {
        auto* n = clone<YieldFromExpr>(e);
        n->value = copy(n->value);
        return n;
      }
      case ExprKind::kCompare: {
        auto* n = clone<CompareExpr>(e);
        // Operators are plain values and need no further copying. Both spans keep their length, so
        // they stay paired: "a < b <= c" has ops kLt, kLtE and comparators b, c.
        n->ops = arena_.copy_span(n->ops.data, n->ops.size);
        n->comparators = copy_list(n->comparators);
        return n;
      }
      case ExprKind::kCall: {
        auto* n = clone<CallExpr>(e);
        n->func = copy(n->func);
        n->args = copy_list(n->args);
        // Keeping the ranges preserves the written order that `for_each_argument` derives from
        // them: in "f(a, k=b, *c)" the starts 2, 5 and 10 still place `k` between the two
        // positional arguments.
        n->keywords = arena_.copy_span(n->keywords.data, n->keywords.size);
        for (Keyword& k : n->keywords) k.value = copy(k.value);
        return n;
      }
      case ExprKind::kFString: {
        auto* n = clone<FStringExpr>(e);
        n->parts = copy_parts(n->parts);
        return n;
      }
      case ExprKind::kTString: {
        auto* n = clone<TStringExpr>(e);
        n->parts = copy_parts(n->parts);
        return n;
      }
      case ExprKind::kStringLiteral: {
        auto* n = clone<StringLiteralExpr>(e);
        // Parts contain no nodes, so copying the records suffices. An empty span stays empty, and
        // a created literal remains one.
        n->parts = arena_.copy_span(n->parts.data, n->parts.size);
        return n;
      }
      case ExprKind::kBytesLiteral: {
        auto* n = clone<BytesLiteralExpr>(e);
        n->parts = arena_.copy_span(n->parts.data, n->parts.size);
        return n;
      }
      case ExprKind::kNumberLiteral: return clone<NumberLiteralExpr>(e);
      case ExprKind::kBooleanLiteral: return clone<BooleanLiteralExpr>(e);
      case ExprKind::kNoneLiteral: return clone<NoneLiteralExpr>(e);
      case ExprKind::kEllipsisLiteral: return clone<EllipsisLiteralExpr>(e);
      case ExprKind::kAttribute: {
        auto* n = clone<AttributeExpr>(e);
        n->value = copy(n->value);
        return n;
      }
      case ExprKind::kSubscript: {
        auto* n = clone<SubscriptExpr>(e);
        n->value = copy(n->value);
        n->slice = copy(n->slice);
        return n;
      }
      case ExprKind::kStarred: {
        auto* n = clone<StarredExpr>(e);
        n->value = copy(n->value);
        return n;
      }
      case ExprKind::kName: return clone<NameExpr>(e);
      case ExprKind::kList: {
        auto* n = clone<ListExpr>(e);
        n->elts = copy_list(n->elts);
        return n;
      }
      case ExprKind::kTuple: {
        auto* n = clone<TupleExpr>(e);
        n->elts = copy_list(n->elts);
        return n;
      }
      case ExprKind::kSlice: {
        auto* n = clone<SliceExpr>(e);
        n->lower = copy(n->lower);
        n->upper = copy(n->upper);
        n->step = copy(n->step);
        return n;
      }
    }
    // Every enumerator returns above. A kind added to ExprKind without a case here would silently
    // become a null child in the copy.
    return nullptr;
  }

  Arena& arena_;
};

}  // namespace

NameExpr* make_name(Arena& arena, std::string_view id, uint32_t start, uint32_t end) {
  NameExpr* name = fresh<NameExpr>(arena, start, end);
  // The characters are copied, so `id` may refer to a temporary.
  name->id = arena.copy_text(id);
  // A name meant as an assignment or comprehension target needs its context changed to kStore by
  // the caller.
  name->ctx = ExprContext::kLoad;
  return name;
}

StringLiteralExpr* make_string_literal(Arena& arena, std::string_view value, uint32_t start, uint32_t end) {
  StringLiteralExpr* literal = fresh<StringLiteralExpr>(arena, start, end);
  // `parts` stays empty, which marks the literal as created rather than parsed.
  literal->value = arena.copy_text(value);
  return literal;
}

NumberLiteralExpr* make_int_literal(Arena& arena, uint64_t value, uint32_t start, uint32_t end) {
  NumberLiteralExpr* literal = fresh<NumberLiteralExpr>(arena, start, end);
  literal->number_kind = NumberKind::kInt;
  // The temporary string lives until the end of this statement, long enough for its digits to
  // reach the arena. 255 becomes "255"; a negative number cannot be expressed here and needs a
  // kUSub node around the literal.
  literal->text = arena.copy_text(std::to_string(value));
  return literal;
}

NoneLiteralExpr* make_none_literal(Arena& arena, uint32_t start, uint32_t end) {
  return fresh<NoneLiteralExpr>(arena, start, end);
}

TupleExpr* make_tuple_expr(Arena& arena, const std::vector<Expr*>& elts, uint32_t start, uint32_t end) {
  TupleExpr* tuple = fresh<TupleExpr>(arena, start, end);
  // Only the pointers are copied: the vector may be discarded, but the element nodes become part
  // of this tree and must live as long as it does.
  tuple->elts = arena.copy_span(elts);
  tuple->ctx = ExprContext::kLoad;
  tuple->parenthesized = true;
  return tuple;
}

AttributeExpr* make_attribute(Arena& arena, Expr* value, std::string_view attr, uint32_t start, uint32_t end) {
  AttributeExpr* attribute = fresh<AttributeExpr>(arena, start, end);
  attribute->value = value;
  attribute->attr = arena.copy_text(attr);
  attribute->ctx = ExprContext::kLoad;
  return attribute;
}

CallExpr* make_call(Arena& arena, Expr* func, const std::vector<Expr*>& args, const std::vector<Keyword>& keywords,
                    uint32_t start, uint32_t end) {
  CallExpr* call = fresh<CallExpr>(arena, start, end);
  call->func = func;
  call->args = arena.copy_span(args);
  // Copies the Keyword records but not the characters of their `arg` views, which the caller must
  // keep alive, unlike `attr` in make_attribute. Their `start` values matter as well: when all
  // starts are 0 the walk visits positional arguments first, while a keyword starting at 10 comes
  // before an argument starting at 40.
  call->keywords = arena.copy_span(keywords);
  return call;
}

// Names and literal texts in the result are views of the same characters as in `expr`, so the
// storage behind them must outlive the copy even when `arena` is a different one.
Expr* deep_copy(Arena& arena, const Expr& expr) { return Copier(arena).copy(&expr); }

}  // namespace yelmo::python_syntax
