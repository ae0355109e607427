// The compact dump of an expression tree; see dump.h. The format mirrors the field order of the
// interpreter's tree classes so that a dump of the interpreter's own tree (written by the test
// oracle) can be compared byte for byte.
#include "python_syntax/dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "python_syntax/literals.h"

namespace yelmo::python_syntax {

namespace {

// Writes one tree into out_ as nested `Name(fields)` text without spaces: expr opens a node,
// writes its fields in a fixed order and closes it, and the private helpers write the pieces that
// recur. `x.y` gives `Attribute(Name(x,Load),y,Load)`. An absent child is written as `_`, so the
// fields after it keep their place. A change to this text can also change which trees
// equal_ignoring_positions takes as equal.
class Dumper {
 public:
  // Most dumps are short: one allocation covers them.
  explicit Dumper(DumpOptions options) : options_(options) { out_.reserve(kInitialCapacity); }

  // Moves the text out, so a Dumper serves for one dump.
  std::string take() { return std::move(out_); }

  // The commas between fields are written by the cases themselves, except that context brings its
  // own leading comma. Recursion goes as deep as the tree.
  void expr(const Expr& e) {
    switch (e.kind) {
      case ExprKind::kBoolOp: {
        auto& n = e.as<BoolOpExpr>();
        open("BoolOp", e);
        out_ += bool_operator_name(n.op);
        out_ += ',';
        list(n.values);
        close();
        return;
      }
      case ExprKind::kNamedExpr: {
        auto& n = e.as<NamedExpr>();
        open("NamedExpr", e);
        expr(*n.target);
        out_ += ',';
        expr(*n.value);
        close();
        return;
      }
      case ExprKind::kBinOp: {
        auto& n = e.as<BinOpExpr>();
        open("BinOp", e);
        expr(*n.left);
        out_ += ',';
        out_ += binary_operator_name(n.op);
        out_ += ',';
        expr(*n.right);
        close();
        return;
      }
      case ExprKind::kUnaryOp: {
        auto& n = e.as<UnaryOpExpr>();
        open("UnaryOp", e);
        out_ += unary_operator_name(n.op);
        out_ += ',';
        expr(*n.operand);
        close();
        return;
      }
      case ExprKind::kLambda: {
        auto& n = e.as<LambdaExpr>();
        open("Lambda", e);
        parameters(*n.parameters);
        out_ += ',';
        expr(*n.body);
        close();
        return;
      }
      case ExprKind::kIfExp: {
        auto& n = e.as<IfExpr>();
        open("IfExp", e);
        // The test comes first although the source has the body first: `a if b else c` gives
        // `IfExp(Name(b,Load),Name(a,Load),Name(c,Load))`.
        expr(*n.test);
        out_ += ',';
        expr(*n.body);
        out_ += ',';
        expr(*n.orelse);
        close();
        return;
      }
      case ExprKind::kDict: {
        auto& n = e.as<DictExpr>();
        open("Dict", e);
        // Keys and values go into two parallel lists. A `**` item has no key and puts `_` in the
        // first, so `{**a, b: c}` gives `[_,Name(b,Load)]` and `[Name(a,Load),Name(c,Load)]`, and
        // entries still pair up by index.
        out_ += '[';
        for (uint32_t i = 0; i < n.items.size; ++i) {
          if (i) out_ += ',';
          optional(n.items[i].key);
        }
        out_ += "],[";
        for (uint32_t i = 0; i < n.items.size; ++i) {
          if (i) out_ += ',';
          expr(*n.items[i].value);
        }
        out_ += ']';
        close();
        return;
      }
      case ExprKind::kSet:
        open("Set", e);
        list(e.as<SetExpr>().elts);
        close();
        return;
      case ExprKind::kListComp:
      case ExprKind::kSetComp:
      case ExprKind::kGeneratorExp: {
        auto& n = static_cast<const ComprehensionExpr&>(e);
        open(e.kind == ExprKind::kListComp ? "ListComp" : e.kind == ExprKind::kSetComp ? "SetComp" : "GeneratorExp", e);
        expr(*n.elt);
        out_ += ',';
        generators(n.generators);
        close();
        return;
      }
      case ExprKind::kDictComp: {
        auto& n = e.as<DictCompExpr>();
        open("DictComp", e);
        optional(n.key);
        out_ += ',';
        expr(*n.value);
        out_ += ',';
        generators(n.generators);
        close();
        return;
      }
      case ExprKind::kAwait:
        open("Await", e);
        expr(*e.as<AwaitExpr>().value);
        close();
        return;
      case ExprKind::kYield:
        open("Yield", e);
        optional(e.as<YieldExpr>().value);
        close();
        return;
      case ExprKind::kYieldFrom:
        open("YieldFrom", e);
        expr(*e.as<YieldFromExpr>().value);
        close();
        return;
      case ExprKind::kCompare: {
        auto& n = e.as<CompareExpr>();
        open("Compare", e);
        expr(*n.left);
        // The operators come before the right-hand operands: `a < b < c` has one left operand,
        // then a list of two operators, then a list of two comparators.
        out_ += ",[";
        for (uint32_t i = 0; i < n.ops.size; ++i) {
          if (i) out_ += ',';
          out_ += compare_operator_name(n.ops[i]);
        }
        out_ += "],";
        list(n.comparators);
        close();
        return;
      }
      case ExprKind::kCall: {
        auto& n = e.as<CallExpr>();
        open("Call", e);
        expr(*n.func);
        out_ += ',';
        // Positional arguments and keywords are separate lists, so the order between them is lost:
        // `f(a=1, *b)` and `f(*b, a=1)` differ only in their ranges.
        list(n.args);
        out_ += ",[";
        for (uint32_t i = 0; i < n.keywords.size; ++i) {
          if (i) out_ += ',';
          const Keyword& k = n.keywords[i];
          out_ += "keyword";
          range(k.start, k.end);
          out_ += '(';
          if (k.arg.empty()) {
            out_ += '_';
          } else {
            out_ += k.arg;
          }
          out_ += ',';
          expr(*k.value);
          out_ += ')';
        }
        out_ += ']';
        close();
        return;
      }
      case ExprKind::kFString:
        interpolated(e, e.as<FStringExpr>().parts, false);
        return;
      case ExprKind::kTString:
        interpolated(e, e.as<TStringExpr>().parts, true);
        return;
      case ExprKind::kStringLiteral: {
        auto& n = e.as<StringLiteralExpr>();
        open("Constant", e);
        quoted('S', n.value);
        // Only the first part's flag counts, so `u'a' 'b'` is marked `u` and `'a' u'b'` is not. A
        // created literal has no parts and is left unmarked.
        out_ += (!n.parts.empty() && n.parts[0].flags.unicode) ? ",u" : ",_";
        close();
        return;
      }
      case ExprKind::kBytesLiteral:
        open("Constant", e);
        quoted('B', e.as<BytesLiteralExpr>().value);
        out_ += ",_";
        close();
        return;
      case ExprKind::kNumberLiteral: {
        auto& n = e.as<NumberLiteralExpr>();
        open("Constant", e);
        if (n.number_kind == NumberKind::kInt) {
          // The tag letter keeps the constant types apart: `1` gives `I1`, while `1.0` gives
          // `F3ff0000000000000`.
          out_ += 'I';
          decimal(n.text);
        } else {
          out_ += n.number_kind == NumberKind::kFloat ? 'F' : 'J';
          // Floats and imaginary numbers are written as the 16 hex digits of the double's bits, so
          // different spellings of one value agree and no decimal rounding comes in: `1e3` and
          // `1000.0` both give `F408f400000000000`.
          double value = float_literal_value(n.text);
          uint64_t bits;
          std::memcpy(&bits, &value, sizeof bits);
          char buffer[24];
          std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(bits));
          out_ += buffer;
        }
        out_ += ",_";
        close();
        return;
      }
      case ExprKind::kBooleanLiteral:
        open("Constant", e);
        out_ += e.as<BooleanLiteralExpr>().value ? "True,_" : "False,_";
        close();
        return;
      case ExprKind::kNoneLiteral:
        open("Constant", e);
        out_ += "None,_";
        close();
        return;
      case ExprKind::kEllipsisLiteral:
        open("Constant", e);
        out_ += "Ellipsis,_";
        close();
        return;
      case ExprKind::kAttribute: {
        auto& n = e.as<AttributeExpr>();
        open("Attribute", e);
        expr(*n.value);
        out_ += ',';
        out_ += n.attr;
        context(n.ctx);
        close();
        return;
      }
      case ExprKind::kSubscript: {
        auto& n = e.as<SubscriptExpr>();
        open("Subscript", e);
        expr(*n.value);
        out_ += ',';
        expr(*n.slice);
        context(n.ctx);
        close();
        return;
      }
      case ExprKind::kStarred: {
        auto& n = e.as<StarredExpr>();
        open("Starred", e);
        expr(*n.value);
        context(n.ctx);
        close();
        return;
      }
      case ExprKind::kName: {
        auto& n = e.as<NameExpr>();
        open("Name", e);
        out_ += n.id;
        context(n.ctx);
        close();
        return;
      }
      case ExprKind::kList: {
        auto& n = e.as<ListExpr>();
        open("List", e);
        list(n.elts);
        context(n.ctx);
        close();
        return;
      }
      case ExprKind::kTuple: {
        auto& n = e.as<TupleExpr>();
        open("Tuple", e);
        list(n.elts);
        context(n.ctx);
        close();
        return;
      }
      case ExprKind::kSlice: {
        auto& n = e.as<SliceExpr>();
        open("Slice", e);
        optional(n.lower);
        out_ += ',';
        optional(n.upper);
        out_ += ',';
        optional(n.step);
        close();
        return;
      }
    }
  }

 private:
  void open(const char* name, const Expr& e) {
    out_ += name;
    range(e.start, e.end);
    out_ += '(';
  }
  void close() { out_ += ')'; }

  // Writes `@start:end` only when positions are asked for: `x` at the start of the source is
  // `Name@0:1(x,Load)` with them and `Name(x,Load)` without. Nodes, keywords, parameters and
  // replacement fields share it.
  void range(uint32_t start, uint32_t end) {
    if (!options_.positions) return;
    out_ += '@';
    out_ += std::to_string(start);
    out_ += ':';
    out_ += std::to_string(end);
  }

  // The value of an int literal in decimal; a plain decimal literal without leading zeros or
  // underscores is that text already.
  void decimal(std::string_view text) {
    // A text that starts with 0 is not taken as plain, even a lone `0`, because `0x`, `0o` and
    // `0b` start that way too. `1000` is copied at whatever length it has, so nothing can overflow
    // here, while `1_000` and `0x3e8` go to int_literal_decimal.
    const bool plain = !text.empty() && text[0] != '0' &&
                       std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (plain) {
      out_ += text;
    } else {
      out_ += int_literal_decimal(text);
    }
  }

  void context(ExprContext ctx) {
    // The leading comma means this must follow another field. A context other than load and store
    // is written as Del.
    out_ += ctx == ExprContext::kLoad ? ",Load" : ctx == ExprContext::kStore ? ",Store" : ",Del";
  }

  void optional(const Expr* e) {
    if (e == nullptr) {
      out_ += '_';
    } else {
      expr(*e);
    }
  }

  void list(Span<Expr*> items) {
    out_ += '[';
    for (uint32_t i = 0; i < items.size; ++i) {
      if (i) out_ += ',';
      expr(*items[i]);
    }
    out_ += ']';
  }

  // The tag and the quotes frame the bytes of the value. The quote and the backslash are escaped
  // in hex as well, so the text cannot end the frame early: `it's` gives `S'it\x27s'`. Non-ASCII
  // text is escaped byte by byte, `é` as `\xc3\xa9`.
  void quoted(char tag, std::string_view value) {
    out_ += tag;
    out_ += '\'';
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : value) {
      auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '\'') {
        out_ += c;
      } else {
        out_ += "\\x";
        out_ += kHex[byte >> 4];
        out_ += kHex[byte & 15];
      }
    }
    out_ += '\'';
  }

  void parameter(const Parameter& p) {
    out_ += "arg";
    range(p.start, p.end);
    out_ += '(';
    out_ += p.name;
    // The two fixed `_` fill the places of the interpreter's annotation and type comment, which a
    // lambda's parameters cannot have.
    out_ += ",_,_)";
  }

  void parameters(const Parameters& p) {
    // `lambda a, b=1, *, c, d=2: 0` gives
    // `arguments([],[arg(a,_,_),arg(b,_,_)],_,[arg(c,_,_),arg(d,_,_)],[_,Constant(I2,_)],_,[Constant(I1,_)])`:
    // the keyword-only defaults follow their parameters, and the positional defaults come last,
    // after kwarg.
    out_ += "arguments([";
    for (uint32_t i = 0; i < p.posonly.size; ++i) {
      if (i) out_ += ',';
      parameter(p.posonly[i]);
    }
    out_ += "],[";
    for (uint32_t i = 0; i < p.args.size; ++i) {
      if (i) out_ += ',';
      parameter(p.args[i]);
    }
    out_ += "],";
    if (p.vararg) {
      parameter(*p.vararg);
    } else {
      out_ += '_';
    }
    out_ += ",[";
    for (uint32_t i = 0; i < p.kwonly.size; ++i) {
      if (i) out_ += ',';
      parameter(p.kwonly[i]);
    }
    out_ += "],[";
    // A keyword-only parameter may have no default even after one that has, so this list holds an
    // entry for each parameter, `_` where there is none.
    for (uint32_t i = 0; i < p.kwonly.size; ++i) {
      if (i) out_ += ',';
      optional(p.kwonly[i].default_value);
    }
    out_ += "],";
    if (p.kwarg) {
      parameter(*p.kwarg);
    } else {
      out_ += '_';
    }
    out_ += ",[";
    bool first = true;
    // Positional defaults form one list over both groups and hold only those present. Python lets
    // no positional parameter without a default follow one that has it, so the list lines up with
    // the last parameters and gaps need no mark.
    for (const Span<Parameter>* group : {&p.posonly, &p.args}) {
      for (const Parameter& q : *group) {
        if (q.default_value == nullptr) continue;
        if (!first) out_ += ',';
        first = false;
        expr(*q.default_value);
      }
    }
    out_ += "])";
  }

  void generators(Span<Comprehension> items) {
    out_ += '[';
    for (uint32_t i = 0; i < items.size; ++i) {
      if (i) out_ += ',';
      // A clause without conditions still writes its empty list, as in
      // `comprehension(target,iter,[],0)`; the last field is 1 for `async for`.
      const Comprehension& g = items[i];
      out_ += "comprehension(";
      expr(*g.target);
      out_ += ',';
      expr(*g.iter);
      out_ += ',';
      list(g.ifs);
      out_ += g.is_async ? ",1)" : ",0)";
    }
    out_ += ']';
  }

  // The interpreter's view of an f-string or t-string: literal text of adjacent parts and
  // elements merged into one constant, a self-documenting field's text written before it.
  void interpolated(const Expr& e, Span<InterpolatedPart> parts, bool is_template) {
    open(is_template ? "TemplateStr" : "JoinedStr", e);
    out_ += '[';
    // `pending` gathers literal text and `first` tells whether a comma is due. Both live across
    // the parts, so text merges over their borders: `'a' f'b{x!r}c'` gives
    // `JoinedStr([Constant(S'ab',_),FormattedValue(Name(x,Load),114,_),Constant(S'c',_)])`.
    bool first = true;
    std::string pending;
    for (const InterpolatedPart& part : parts) {
      if (part.is_literal) {
        pending += part.value;
        continue;
      }
      elements(part.elements, is_template, pending, first);
    }
    // Text after the last field is still pending here and would be lost without this call.
    flush(pending, first);
    out_ += "])";
  }

  // Ends a run of text as one constant. Empty text writes nothing, so two adjacent fields get no
  // blank constant between them, and clearing `pending` starts the next run. The constant has no
  // range even with positions on; its text may come from several parts.
  void flush(std::string& pending, bool& first) {
    if (pending.empty()) return;
    if (!first) out_ += ',';
    first = false;
    out_ += "Constant(";
    quoted('S', pending);
    out_ += ",_)";
    pending.clear();
  }

  // Works on the caller's `pending` and `first` and leaves trailing text unflushed, so that it can
  // merge with what follows. The caller must flush after its last call.
  void elements(Span<InterpolatedElement> items, bool is_template, std::string& pending, bool& first) {
    for (const InterpolatedElement& element : items) {
      if (element.is_literal) {
        pending += element.literal;
        continue;
      }
      // The debug text joins the text before the field and is flushed with it: `f'a{x=}'` gives
      // the constant `ax=` and then the field.
      pending += element.debug_text;
      flush(pending, first);
      if (!first) out_ += ',';
      first = false;
      out_ += is_template ? "Interpolation" : "FormattedValue";
      range(element.start, element.end);
      out_ += '(';
      expr(*element.expression);
      // An explicit conversion wins. A field with debug text and no format specifier defaults to
      // repr: `{x=}` gives 114, the character code of `r`, while `{x=:>5}` and `{x}` give -1.
      int conversion = element.conversion != 0 ? element.conversion
                       : (!element.debug_text.empty() && element.format_spec == nullptr) ? 'r'
                                                                                           : -1;
      out_ += ',';
      out_ += std::to_string(conversion);
      out_ += ',';
      if (element.format_spec == nullptr) {
        out_ += '_';
      } else {
        out_ += "JoinedStr([";
        // The specifier is a list of its own and needs fresh state: with the outer pair, its text
        // would run into the enclosing string and its first entry would get a stray comma. It is
        // also flushed on its own, before its list is closed.
        bool spec_first = true;
        std::string spec_pending;
        // A format specifier is a JoinedStr in both kinds of string: its fields are FormattedValue.
        elements(element.format_spec->elements, /*is_template=*/false, spec_pending, spec_first);
        flush(spec_pending, spec_first);
        out_ += "])";
      }
      out_ += ')';
    }
  }

  static constexpr size_t kInitialCapacity = 128;
  DumpOptions options_;
  std::string out_;
};

}  // namespace

std::string dump_expression(const Expr& expr, DumpOptions options) {
  Dumper dumper(options);
  dumper.expr(expr);
  return dumper.take();
}

namespace {

// True only when the two trees certainly have the same dump: the same kinds and, field by field,
// the values the dump writes (positions aside). Trees that match only after the dump's
// normalisation (number spelling, for one) answer false and are left to the dumps. Recursion
// follows the dump's, one level per tree level, within the same bound.
class SameTree {
 public:
  // The kind test must stay ahead of the switch, as both nodes are cast to the type that `a.kind`
  // selects. Operators and contexts are tested before the child trees, so a mismatch there ends
  // the walk early.
  bool expr(const Expr& a, const Expr& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case ExprKind::kBoolOp: {
        auto &x = cast<BoolOpExpr>(a), &y = cast<BoolOpExpr>(b);
        return x.op == y.op && list(x.values, y.values);
      }
      case ExprKind::kNamedExpr: {
        auto &x = cast<NamedExpr>(a), &y = cast<NamedExpr>(b);
        return expr(*x.target, *y.target) && expr(*x.value, *y.value);
      }
      case ExprKind::kBinOp: {
        auto &x = cast<BinOpExpr>(a), &y = cast<BinOpExpr>(b);
        return x.op == y.op && expr(*x.left, *y.left) && expr(*x.right, *y.right);
      }
      case ExprKind::kUnaryOp: {
        auto &x = cast<UnaryOpExpr>(a), &y = cast<UnaryOpExpr>(b);
        return x.op == y.op && expr(*x.operand, *y.operand);
      }
      case ExprKind::kLambda: {
        auto &x = cast<LambdaExpr>(a), &y = cast<LambdaExpr>(b);
        return parameters(*x.parameters, *y.parameters) && expr(*x.body, *y.body);
      }
      case ExprKind::kIfExp: {
        auto &x = cast<IfExpr>(a), &y = cast<IfExpr>(b);
        return expr(*x.test, *y.test) && expr(*x.body, *y.body) && expr(*x.orelse, *y.orelse);
      }
      case ExprKind::kDict: {
        auto &x = cast<DictExpr>(a), &y = cast<DictExpr>(b);
        if (x.items.size != y.items.size) return false;
        for (uint32_t i = 0; i < x.items.size; ++i) {
          if (!optional(x.items[i].key, y.items[i].key) || !expr(*x.items[i].value, *y.items[i].value)) return false;
        }
        return true;
      }
      case ExprKind::kSet:
        return list(cast<SetExpr>(a).elts, cast<SetExpr>(b).elts);
      case ExprKind::kListComp:
      case ExprKind::kSetComp:
      case ExprKind::kGeneratorExp: {
        auto &x = static_cast<const ComprehensionExpr&>(a), &y = static_cast<const ComprehensionExpr&>(b);
        return expr(*x.elt, *y.elt) && generators(x.generators, y.generators);
      }
      case ExprKind::kDictComp: {
        auto &x = cast<DictCompExpr>(a), &y = cast<DictCompExpr>(b);
        return optional(x.key, y.key) && expr(*x.value, *y.value) && generators(x.generators, y.generators);
      }
      case ExprKind::kAwait:
        return expr(*cast<AwaitExpr>(a).value, *cast<AwaitExpr>(b).value);
      case ExprKind::kYield:
        return optional(cast<YieldExpr>(a).value, cast<YieldExpr>(b).value);
      case ExprKind::kYieldFrom:
        return expr(*cast<YieldFromExpr>(a).value, *cast<YieldFromExpr>(b).value);
      case ExprKind::kCompare: {
        auto &x = cast<CompareExpr>(a), &y = cast<CompareExpr>(b);
        if (x.ops.size != y.ops.size) return false;
        for (uint32_t i = 0; i < x.ops.size; ++i) {
          if (x.ops[i] != y.ops[i]) return false;
        }
        return expr(*x.left, *y.left) && list(x.comparators, y.comparators);
      }
      case ExprKind::kCall: {
        auto &x = cast<CallExpr>(a), &y = cast<CallExpr>(b);
        // The keyword counts are compared before the loop that indexes both lists by x's count.
        // Keywords are matched by position, so `f(a=1, b=2)` and `f(b=2, a=1)` are not the same
        // tree, here or in the dumps.
        if (x.keywords.size != y.keywords.size || !expr(*x.func, *y.func) || !list(x.args, y.args)) return false;
        for (uint32_t i = 0; i < x.keywords.size; ++i) {
          if (x.keywords[i].arg != y.keywords[i].arg || !expr(*x.keywords[i].value, *y.keywords[i].value)) {
            return false;
          }
        }
        return true;
      }
      case ExprKind::kFString:
        return interpolated(cast<FStringExpr>(a).parts, cast<FStringExpr>(b).parts);
      case ExprKind::kTString:
        return interpolated(cast<TStringExpr>(a).parts, cast<TStringExpr>(b).parts);
      case ExprKind::kStringLiteral: {
        auto &x = cast<StringLiteralExpr>(a), &y = cast<StringLiteralExpr>(b);
        // The `u` mark is read as the dump reads it, from the first part only. A created literal
        // counts as unmarked, so a created `'a'` matches a parsed `'a'`.
        const bool x_unicode = !x.parts.empty() && x.parts[0].flags.unicode;
        const bool y_unicode = !y.parts.empty() && y.parts[0].flags.unicode;
        return x.value == y.value && x_unicode == y_unicode;
      }
      case ExprKind::kBytesLiteral:
        return cast<BytesLiteralExpr>(a).value == cast<BytesLiteralExpr>(b).value;
      case ExprKind::kNumberLiteral: {
        auto &x = cast<NumberLiteralExpr>(a), &y = cast<NumberLiteralExpr>(b);
        // Spellings are compared, not values: `16` and `0x10` answer false here and are then found
        // equal by the dumps, which both write `I16`.
        return x.number_kind == y.number_kind && x.text == y.text;
      }
      case ExprKind::kBooleanLiteral:
        return cast<BooleanLiteralExpr>(a).value == cast<BooleanLiteralExpr>(b).value;
      case ExprKind::kNoneLiteral:
      case ExprKind::kEllipsisLiteral:
        return true;
      case ExprKind::kAttribute: {
        auto &x = cast<AttributeExpr>(a), &y = cast<AttributeExpr>(b);
        return x.attr == y.attr && x.ctx == y.ctx && expr(*x.value, *y.value);
      }
      case ExprKind::kSubscript: {
        auto &x = cast<SubscriptExpr>(a), &y = cast<SubscriptExpr>(b);
        return x.ctx == y.ctx && expr(*x.value, *y.value) && expr(*x.slice, *y.slice);
      }
      case ExprKind::kStarred: {
        auto &x = cast<StarredExpr>(a), &y = cast<StarredExpr>(b);
        return x.ctx == y.ctx && expr(*x.value, *y.value);
      }
      case ExprKind::kName: {
        auto &x = cast<NameExpr>(a), &y = cast<NameExpr>(b);
        return x.id == y.id && x.ctx == y.ctx;
      }
      case ExprKind::kList: {
        auto &x = cast<ListExpr>(a), &y = cast<ListExpr>(b);
        return x.ctx == y.ctx && list(x.elts, y.elts);
      }
      case ExprKind::kTuple: {
        auto &x = cast<TupleExpr>(a), &y = cast<TupleExpr>(b);
        return x.ctx == y.ctx && list(x.elts, y.elts);
      }
      case ExprKind::kSlice: {
        auto &x = cast<SliceExpr>(a), &y = cast<SliceExpr>(b);
        return optional(x.lower, y.lower) && optional(x.upper, y.upper) && optional(x.step, y.step);
      }
    }
    return false;
  }

 private:
  // The kinds are known equal here, so the checked Expr::as would test them again.
  template <typename T>
  static const T& cast(const Expr& e) {
    return static_cast<const T&>(e);
  }

  bool optional(const Expr* a, const Expr* b) {
    // With at least one pointer null, comparing them gives true only when both are, so an omitted
    // child matches only another omitted one.
    if (a == nullptr || b == nullptr) return a == b;
    return expr(*a, *b);
  }

  bool list(Span<Expr*> a, Span<Expr*> b) {
    if (a.size != b.size) return false;
    for (uint32_t i = 0; i < a.size; ++i) {
      if (!expr(*a[i], *b[i])) return false;
    }
    return true;
  }

  static bool parameter_names(Span<Parameter> a, Span<Parameter> b) {
    if (a.size != b.size) return false;
    for (uint32_t i = 0; i < a.size; ++i) {
      if (a[i].name != b[i].name) return false;
    }
    return true;
  }

  static bool same_optional_parameter(const Parameter* a, const Parameter* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->name == b->name;
  }

  // Sizes are not checked here: `b` is indexed by a's size, so the caller must already have found
  // the two sizes equal.
  bool defaults(Span<Parameter> a, Span<Parameter> b) {
    for (uint32_t i = 0; i < a.size; ++i) {
      if (!optional(a[i].default_value, b[i].default_value)) return false;
    }
    return true;
  }

  bool parameters(const Parameters& a, const Parameters& b) {
    // The order of the tests matters: parameter_names compares the sizes of the three lists, and
    // && then keeps defaults from running on lists of different lengths.
    return parameter_names(a.posonly, b.posonly) && parameter_names(a.args, b.args) &&
           parameter_names(a.kwonly, b.kwonly) && same_optional_parameter(a.vararg, b.vararg) &&
           same_optional_parameter(a.kwarg, b.kwarg) && defaults(a.posonly, b.posonly) &&
           defaults(a.args, b.args) && defaults(a.kwonly, b.kwonly);
  }

  bool generators(Span<Comprehension> a, Span<Comprehension> b) {
    if (a.size != b.size) return false;
    for (uint32_t i = 0; i < a.size; ++i) {
      if (a[i].is_async != b[i].is_async || !expr(*a[i].target, *b[i].target) || !expr(*a[i].iter, *b[i].iter) ||
          !list(a[i].ifs, b[i].ifs)) {
        return false;
      }
    }
    return true;
  }

  // Compares the elements as parsed, without the dump's merging or its default conversion. `{x=}`
  // and `{x=!r}` differ in `conversion` and answer false here, yet both dump 114.
  bool elements(Span<InterpolatedElement> a, Span<InterpolatedElement> b) {
    if (a.size != b.size) return false;
    for (uint32_t i = 0; i < a.size; ++i) {
      const InterpolatedElement &x = a[i], &y = b[i];
      if (x.is_literal != y.is_literal) return false;
      if (x.is_literal) {
        if (x.literal != y.literal) return false;
        continue;
      }
      if (x.debug_text != y.debug_text || x.conversion != y.conversion) return false;
      if (x.format_spec == nullptr || y.format_spec == nullptr) {
        if (x.format_spec != y.format_spec) return false;
      } else if (!elements(x.format_spec->elements, y.format_spec->elements)) {
        return false;
      }
      if (!expr(*x.expression, *y.expression)) return false;
    }
    return true;
  }

  // Parts must match one for one: `'a' f'b'` against `f'ab'` answers false, and the dumps, which
  // merge the text, then find them equal.
  bool interpolated(Span<InterpolatedPart> a, Span<InterpolatedPart> b) {
    if (a.size != b.size) return false;
    for (uint32_t i = 0; i < a.size; ++i) {
      if (a[i].is_literal != b[i].is_literal) return false;
      if (a[i].is_literal ? a[i].value != b[i].value : !elements(a[i].elements, b[i].elements)) return false;
    }
    return true;
  }
};

}  // namespace

// Equality is that of the dumps; the two tests before them only save work. A pair that differs
// pays for the walk up to the first mismatch and then for two full dumps.
bool equal_ignoring_positions(const Expr& a, const Expr& b) {
  if (&a == &b) return true;
  // Trees equal field by field have equal dumps; any other pair is settled by the dumps.
  if (SameTree().expr(a, b)) return true;
  // Both dumps use the default DumpOptions, which must leave positions off for the answer to
  // ignore them.
  return dump_expression(a) == dump_expression(b);
}

}  // namespace yelmo::python_syntax
