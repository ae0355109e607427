// The code generator; see code_generator.h. Each node is printed at a precedence level, and a
// child whose own level is below the level its position needs is put in parentheses.
#include "python_syntax/code_generator.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "python_syntax/ast_walk.h"
#include "python_syntax/print_buffer.h"
#include "support/utf8.h"

namespace yelmo::python_syntax {

namespace {

// Printing levels, lowest binding first.
enum Level : int {
  // The order of these values decides where parentheses go. A level inserted before kLevelTest
  // moves it away from 3 and trips the static_assert further down until kArgumentLevel is changed
  // with it.
  kLevelYield = 1,   // yield, yield from
  kLevelNamed,       // x := v
  kLevelTest,        // lambda, conditional
  kLevelOr,
  kLevelAnd,
  kLevelNot,
  kLevelCompare,
  kLevelBitOr,
  kLevelBitXor,
  kLevelBitAnd,
  kLevelShift,
  kLevelArith,
  kLevelTerm,
  kLevelFactor,      // unary + - ~
  kLevelPower,
  kLevelAwait,
  kLevelAtom,
};

// Used by level_of for a node's own level and by body for its operands, so both follow one table.
// The default gives kLevelTerm to every operator without a case, so a new operator of another
// precedence needs its own case.
int binary_level(BinaryOperator op) {
  switch (op) {
    case BinaryOperator::kBitOr: return kLevelBitOr;
    case BinaryOperator::kBitXor: return kLevelBitXor;
    case BinaryOperator::kBitAnd: return kLevelBitAnd;
    case BinaryOperator::kLShift: case BinaryOperator::kRShift: return kLevelShift;
    case BinaryOperator::kAdd: case BinaryOperator::kSub: return kLevelArith;
    case BinaryOperator::kPow: return kLevelPower;
    default: return kLevelTerm;
  }
}

// The level a node has by itself, which compound compares with the level its place needs. The
// default is the highest level, so kinds that land there, such as displays, subscripts and starred
// expressions, are not wrapped. A new kind that binds more loosely than an atom needs a case, or
// its parentheses are left out.
int level_of(const Expr& e) {
  switch (e.kind) {
    case ExprKind::kYield: case ExprKind::kYieldFrom: return kLevelYield;
    case ExprKind::kNamedExpr: return kLevelNamed;
    case ExprKind::kLambda: case ExprKind::kIfExp: return kLevelTest;
    case ExprKind::kBoolOp: return e.as<BoolOpExpr>().op == BoolOperator::kOr ? kLevelOr : kLevelAnd;
    case ExprKind::kUnaryOp: return e.as<UnaryOpExpr>().op == UnaryOperator::kNot ? kLevelNot : kLevelFactor;
    case ExprKind::kCompare: return kLevelCompare;
    case ExprKind::kBinOp: return binary_level(e.as<BinOpExpr>().op);
    case ExprKind::kAwait: return kLevelAwait;
    default: return kLevelAtom;
  }
}

// Decides whether a non-ASCII character enters a repr as it stands. The ASCII space is let through
// first because its category, U_SPACE_SEPARATOR, is refused below: U+00A0 shares that category and
// comes out as `\xa0`, while `é` is kept.
bool is_printable(char32_t cp) {
  if (cp == ' ') return true;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_SURROGATE: case U_PRIVATE_USE_CHAR: case U_UNASSIGNED:
    case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR: case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// The printers' output (print_buffer.h).
using Output = PrintBuffer;

// Pads `value` with zeros to `digits`. The longest text asked for is `\U` with eight digits,
// eleven bytes with the terminator, which fits the buffer.
void append_hex(Output& out, const char* prefix, uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
  out.put(std::string_view(buffer));
}

// The short escapes str and bytes reprs share (tab, line feed, carriage return); false, writing
// nothing, for any other character.
bool put_line_escape(Output& out, char32_t c) {
  switch (c) {
    case '\t': out.put("\\t"); return true;
    case '\n': out.put("\\n"); return true;
    case '\r': out.put("\\r"); return true;
    default: return false;
  }
}

// What a byte of a str value asks of repr(): nothing (printable ASCII), a look at the quotes, or
// the escaping loop (controls, the backslash, and every byte of a non-ASCII character).
constexpr uint8_t kReprSingleQuote = 1;
constexpr uint8_t kReprDoubleQuote = 2;
constexpr uint8_t kReprEscaped = 4;
constexpr std::array<uint8_t, 256> kReprByteClass = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte >= 0x7f || byte == '\\') table[byte] = kReprEscaped;
  }
  table['\''] = kReprSingleQuote;
  table['"'] = kReprDoubleQuote;
  return table;
}();

// repr() of a str value into `out` (see python_string_repr).
void put_string_repr(Output& out, std::string_view value) {
  // Most values (names, attributes, created templates) are printable ASCII without a quote or a
  // backslash: one pass tells, and such a value is copied whole.
  uint8_t seen = 0;
  // The classes are separate bits, so OR-ing them tells which quotes occur and whether some byte
  // needs escaping, though not where. For `it's` the result is kReprSingleQuote alone.
  for (char c : value) seen |= kReprByteClass[static_cast<unsigned char>(c)];
  const bool has_single = (seen & kReprSingleQuote) != 0;
  const bool has_double = (seen & kReprDoubleQuote) != 0;
  // Double quotes are picked only when they spare an escape: `it's` prints as `"it's"`, while a
  // value with both kinds keeps single quotes outside and escapes the single ones inside.
  const char quote = has_single && !has_double ? '"' : '\'';
  // With both kinds of quote present, the chosen one occurs in the text and must be escaped, so
  // the value takes the loop even if nothing else in it needs escaping.
  if ((seen & kReprEscaped) == 0 && !(has_single && has_double)) {
    out.put(quote);
    out.put(value);
    out.put(quote);
    return;
  }
  out.put(quote);
  size_t i = 0;
  while (i < value.size()) {
    support::DecodedChar decoded = support::decode_utf8(value, i);
    char32_t cp = decoded.code_point;
    if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out.put('\\');
      out.put(static_cast<char>(cp));
    } else if (put_line_escape(out, cp)) {
      // put_line_escape has written it
    } else if (cp < 0x20 || cp == 0x7f) {
      append_hex(out, "\\x", cp, 2);
    } else if (cp < 0x7f) {
      out.put(static_cast<char>(cp));
    } else if (is_printable(cp)) {
      out.put(value.substr(i, decoded.length));
    } else if (cp <= 0xff) {
      append_hex(out, "\\x", cp, 2);
    } else if (cp <= 0xffff) {
      append_hex(out, "\\u", cp, 4);
    } else {
      append_hex(out, "\\U", cp, 8);
    }
    i += decoded.length;
  }
  out.put(quote);
}

// Prints one tree into one output. Recursion runs through expr, which lets the hook in, then plain
// and compound, which settles the parentheses, and body, which calls expr for each child with the
// level that child's place needs. printer_ keeps a pointer to this object and a reference to out_,
// so a Generator must not be copied or moved while in use.
class Generator {
 public:
  Generator(std::string& out, std::string_view source, PrintHook* hook = nullptr)
      : source_(source), out_(out), hook_(hook), printer_(this, out_) {}

  // With a hook set, the hook alone decides what is written. To print `e` itself it must call the
  // printer's plain, because the printer's expr on the same node would call the hook again without
  // end. Text it writes in place of a node gets no parentheses from here, so the hook has to
  // respect min_level.
  void expr(const Expr& e, int min_level) {
    if (hook_ != nullptr) {
      hook_->print(printer_, e, min_level);
      return;
    }
    plain(e, min_level);
  }

  void plain(const Expr& e, int min_level) {
    // Names and numbers are half the nodes of a rewritten tree (each sandbox call holds four
    // names and two numbers): they print inline here; every other node goes out of line.
    switch (e.kind) {
      case ExprKind::kName:
        out_.put(e.as<NameExpr>().id);
        return;
      case ExprKind::kNumberLiteral:
        out_.put(e.as<NumberLiteralExpr>().text);
        return;
      default:
        compound(e, min_level);
        return;
    }
  }

 private:
  [[gnu::noinline]] void compound(const Expr& e, int min_level) {
    // Created str literals, calls and tuples make up most of the rest: they print here, short of
    // the general case's large frame. None of them ever needs parentheses.
    switch (e.kind) {
      case ExprKind::kStringLiteral:
        string_literal(e.as<StringLiteralExpr>());
        return;
      case ExprKind::kCall:
        call(e.as<CallExpr>());
        return;
      case ExprKind::kTuple:
        tuple(e.as<TupleExpr>());
        return;
      default:
        break;
    }
    // In `(a + b) * c` the sum has kLevelArith where kLevelTerm is needed, so it is wrapped; in `a
    // * b + c` the product ranks higher than needed and stays bare.
    bool wrap = level_of(e) < min_level;
    if (wrap) out_.put('(');
    body(e);
    if (wrap) out_.put(')');
  }

  void call(const CallExpr& n) {
    // A called lambda must print as `(lambda: x)()`; without the parentheses the call would belong
    // to the lambda's body.
    expr(*n.func, kLevelAtom);
    out_.put('(');
    bool first = true;
    for_each_argument(n, [&](Expr*& value, Keyword* keyword) {
      if (!first) out_.put(", ");
      first = false;
      if (keyword != nullptr) {
        // An empty name marks `**` unpacking. Its value is printed at kLevelTest, so `**a or b`
        // stays bare in a call, whereas a dict display takes a bitwise-or operand after `**` and
        // needs `**(a or b)`.
        if (keyword->arg.empty()) {
          out_.put("**");
        } else {
          out_.put(keyword->arg);
          out_.put('=');
        }
      }
      expr(*value, kLevelTest);
    });
    out_.put(')');
  }

  void tuple(const TupleExpr& n) {
    out_.put('(');
    list(n.elts, kLevelTest);
    if (n.elts.size == 1) out_.put(',');
    out_.put(')');
  }

  void string_literal(const StringLiteralExpr& n) {
    // Parts tell a parsed literal from a created one. Adjacent literals print part by part with a
    // space between, so `'a' 'b'` keeps both spellings and reads back as one implicit
    // concatenation.
    if (n.parts.empty()) {
      put_string_repr(out_, n.value);
      return;
    }
    for (uint32_t i = 0; i < n.parts.size; ++i) {
      if (i) out_.put(' ');
      slice_of(n.parts[i].start, n.parts[i].end);
    }
  }

  void slice_of(uint32_t start, uint32_t end) {
    if (start <= end && end <= source_.size()) out_.put(source_.substr(start, end - start));
  }

  void list(Span<Expr*> items, int min_level) {
    for (uint32_t i = 0; i < items.size; ++i) {
      if (i) out_.put(", ");
      expr(*items[i], min_level);
    }
  }

  void parameter(const Parameter& p) {
    out_.put(p.name);
    if (p.default_value != nullptr) {
      out_.put('=');
      expr(*p.default_value, kLevelTest);
    }
  }

  // Prints the groups in Python's order with their markers: one parameter in each of posonly, args
  // and kwonly gives `a, /, b, *, c`. A vararg already separates the keyword-only group, so the
  // bare `*` is written only without one. The separator puts a comma before each entry but the
  // first, whichever groups are empty.
  void parameters(const Parameters& p) {
    bool first = true;
    auto separator = [&] {
      if (!first) out_.put(", ");
      first = false;
    };
    for (const Parameter& q : p.posonly) {
      separator();
      parameter(q);
    }
    if (!p.posonly.empty()) {
      separator();
      out_.put('/');
    }
    for (const Parameter& q : p.args) {
      separator();
      parameter(q);
    }
    if (p.vararg != nullptr) {
      separator();
      out_.put('*');
      out_.put(p.vararg->name);
    } else if (!p.kwonly.empty()) {
      separator();
      out_.put('*');
    }
    for (const Parameter& q : p.kwonly) {
      separator();
      parameter(q);
    }
    if (p.kwarg != nullptr) {
      separator();
      out_.put("**");
      out_.put(p.kwarg->name);
    }
  }

  void generators(Span<Comprehension> items) {
    for (const Comprehension& g : items) {
      out_.put(g.is_async ? " async for " : " for ");
      expr(*g.target, kLevelBitOr);
      out_.put(" in ");
      // kLevelOr wraps a conditional, as in `[x for x in (a if b else c)]`: printed bare, its `if`
      // would be read as the start of a filter. The conditions below ask for the same level.
      expr(*g.iter, kLevelOr);
      for (const Expr* condition : g.ifs) {
        out_.put(" if ");
        expr(*condition, kLevelOr);
      }
    }
  }

  void parts_from_source(Span<InterpolatedPart> parts) {
    for (uint32_t i = 0; i < parts.size; ++i) {
      if (i) out_.put(' ');
      slice_of(parts[i].start, parts[i].end);
    }
  }

  void body(const Expr& e) {
    switch (e.kind) {
      case ExprKind::kBoolOp: {
        auto& n = e.as<BoolOpExpr>();
        int level = level_of(e);
        for (uint32_t i = 0; i < n.values.size; ++i) {
          if (i) out_.put(n.op == BoolOperator::kOr ? " or " : " and ");
          // One level up, so an `or` directly inside an `or` keeps its parentheses and reads back
          // as a nested node, `a or (b or c)`. An `and` inside an `or` stays bare.
          expr(*n.values[i], level + 1);
        }
        return;
      }
      case ExprKind::kNamedExpr: {
        auto& n = e.as<NamedExpr>();
        expr(*n.target, kLevelAtom);
        out_.put(" := ");
        expr(*n.value, kLevelTest);
        return;
      }
      case ExprKind::kBinOp: {
        auto& n = e.as<BinOpExpr>();
        int level = binary_level(n.op);
        if (n.op == BinaryOperator::kPow) {
          // Power groups to the right and accepts a unary operator there: `a ** b ** c` and `2 **
          // -1` print bare, while a power or unary on the left is wrapped, as in `(a ** b) ** c`.
          expr(*n.left, kLevelAwait);
          out_.put(" ** ");
          expr(*n.right, kLevelFactor);
          return;
        }
        // The remaining operators group to the left, so the left operand may have the same level,
        // `a - b - c`, but the right one needs a level more, `a - (b - c)`.
        expr(*n.left, level);
        out_.put(' ');
        out_.put(binary_operator_text(n.op));
        out_.put(' ');
        expr(*n.right, level + 1);
        return;
      }
      case ExprKind::kUnaryOp: {
        auto& n = e.as<UnaryOpExpr>();
        if (n.op == UnaryOperator::kNot) {
          out_.put("not ");
          expr(*n.operand, kLevelNot);
        } else {
          out_.put(unary_operator_text(n.op));
          expr(*n.operand, kLevelFactor);
        }
        return;
      }
      case ExprKind::kLambda: {
        auto& n = e.as<LambdaExpr>();
        out_.put("lambda");
        // The space is written before it is known whether parameters follow. If nothing came after
        // it, the output is cut back to `mark`, so an empty list prints `lambda: x` and not
        // `lambda : x`.
        size_t mark = out_.size();
        out_.put(' ');
        parameters(*n.parameters);
        if (out_.size() == mark + 1) out_.truncate(mark);
        out_.put(": ");
        expr(*n.body, kLevelTest);
        return;
      }
      case ExprKind::kIfExp: {
        auto& n = e.as<IfExpr>();
        // A conditional as the body or the test is wrapped; the else branch takes kLevelTest, so a
        // chain prints bare: `a if b else c if d else e`.
        expr(*n.body, kLevelOr);
        out_.put(" if ");
        expr(*n.test, kLevelOr);
        out_.put(" else ");
        expr(*n.orelse, kLevelTest);
        return;
      }
      case ExprKind::kDict: {
        auto& n = e.as<DictExpr>();
        out_.put('{');
        for (uint32_t i = 0; i < n.items.size; ++i) {
          if (i) out_.put(", ");
          const DictItem& item = n.items[i];
          if (item.key == nullptr) {
            out_.put("**");
            expr(*item.value, kLevelBitOr);
          } else {
            expr(*item.key, kLevelTest);
            out_.put(": ");
            expr(*item.value, kLevelTest);
          }
        }
        out_.put('}');
        return;
      }
      case ExprKind::kSet: {
        out_.put('{');
        list(e.as<SetExpr>().elts, kLevelTest);
        out_.put('}');
        return;
      }
      case ExprKind::kListComp:
      case ExprKind::kSetComp:
      case ExprKind::kGeneratorExp: {
        auto& n = static_cast<const ComprehensionExpr&>(e);
        const char* brackets = e.kind == ExprKind::kListComp ? "[]" : e.kind == ExprKind::kSetComp ? "{}" : "()";
        out_.put(brackets[0]);
        expr(*n.elt, kLevelTest);
        generators(n.generators);
        out_.put(brackets[1]);
        return;
      }
      case ExprKind::kDictComp: {
        auto& n = e.as<DictCompExpr>();
        out_.put('{');
        if (n.key != nullptr) {
          expr(*n.key, kLevelTest);
          out_.put(": ");
          expr(*n.value, kLevelTest);
        } else {
          out_.put("**");
          expr(*n.value, kLevelBitOr);
        }
        generators(n.generators);
        out_.put('}');
        return;
      }
      case ExprKind::kAwait:
        out_.put("await ");
        expr(*e.as<AwaitExpr>().value, kLevelAtom);
        return;
      case ExprKind::kYield: {
        const Expr* value = e.as<YieldExpr>().value;
        out_.put("yield");
        if (value != nullptr) {
          out_.put(' ');
          expr(*value, kLevelTest);
        }
        return;
      }
      case ExprKind::kYieldFrom:
        out_.put("yield from ");
        expr(*e.as<YieldFromExpr>().value, kLevelTest);
        return;
      case ExprKind::kCompare: {
        auto& n = e.as<CompareExpr>();
        // Operands need the level above comparisons, so a nested comparison keeps its parentheses:
        // `(a < b) < c` is a different tree from the chain `a < b < c`, which is one node with two
        // operators. There must be a comparator for each operator.
        expr(*n.left, kLevelBitOr);
        for (uint32_t i = 0; i < n.ops.size; ++i) {
          out_.put(' ');
          out_.put(compare_operator_text(n.ops[i]));
          out_.put(' ');
          expr(*n.comparators[i], kLevelBitOr);
        }
        return;
      }
      case ExprKind::kCall:
        call(e.as<CallExpr>());
        return;
      case ExprKind::kFString:
        parts_from_source(e.as<FStringExpr>().parts);
        return;
      case ExprKind::kTString:
        parts_from_source(e.as<TStringExpr>().parts);
        return;
      case ExprKind::kStringLiteral:
        string_literal(e.as<StringLiteralExpr>());
        return;
      case ExprKind::kBytesLiteral: {
        auto& n = e.as<BytesLiteralExpr>();
        if (n.parts.empty()) {
          out_.put(python_bytes_repr(n.value));
          return;
        }
        for (uint32_t i = 0; i < n.parts.size; ++i) {
          if (i) out_.put(' ');
          slice_of(n.parts[i].start, n.parts[i].end);
        }
        return;
      }
      case ExprKind::kNumberLiteral:
        out_.put(e.as<NumberLiteralExpr>().text);
        return;
      case ExprKind::kBooleanLiteral:
        out_.put(e.as<BooleanLiteralExpr>().value ? "True" : "False");
        return;
      case ExprKind::kNoneLiteral:
        out_.put("None");
        return;
      case ExprKind::kEllipsisLiteral:
        out_.put("...");
        return;
      case ExprKind::kAttribute: {
        auto& n = e.as<AttributeExpr>();
        // "1.real" would read as a float: an int literal gets parentheses.
        bool bare_int = n.value->kind == ExprKind::kNumberLiteral &&
                        n.value->as<NumberLiteralExpr>().number_kind == NumberKind::kInt;
        if (bare_int) out_.put('(');
        expr(*n.value, kLevelAtom);
        if (bare_int) out_.put(')');
        out_.put('.');
        out_.put(n.attr);
        return;
      }
      case ExprKind::kSubscript: {
        auto& n = e.as<SubscriptExpr>();
        expr(*n.value, kLevelAtom);
        out_.put('[');
        // A tuple index prints without parentheses because slices may stand in it, and `x[(1:2,
        // 3)]` would not parse. A single element keeps its comma, as `x[a,]` differs from `x[a]`;
        // an empty tuple goes through expr and gives `x[()]`. On this path the hook sees the
        // elements but not the tuple node.
        if (n.slice->kind == ExprKind::kTuple && !n.slice->as<TupleExpr>().elts.empty()) {
          auto& tuple = n.slice->as<TupleExpr>();
          list(tuple.elts, kLevelTest);
          if (tuple.elts.size == 1) out_.put(',');
        } else {
          expr(*n.slice, kLevelTest);
        }
        out_.put(']');
        return;
      }
      case ExprKind::kStarred:
        out_.put('*');
        expr(*e.as<StarredExpr>().value, kLevelBitOr);
        return;
      case ExprKind::kName:
        out_.put(e.as<NameExpr>().id);
        return;
      case ExprKind::kList:
        out_.put('[');
        list(e.as<ListExpr>().elts, kLevelTest);
        out_.put(']');
        return;
      case ExprKind::kTuple:
        tuple(e.as<TupleExpr>());
        return;
      case ExprKind::kSlice: {
        auto& n = e.as<SliceExpr>();
        if (n.lower != nullptr) expr(*n.lower, kLevelTest);
        out_.put(':');
        if (n.upper != nullptr) expr(*n.upper, kLevelTest);
        if (n.step != nullptr) {
          out_.put(':');
          expr(*n.step, kLevelTest);
        }
        return;
      }
    }
  }

  friend class yelmo::python_syntax::ExpressionPrinter;

  std::string_view source_;
  Output out_;
  PrintHook* hook_;
  ExpressionPrinter printer_;
};

}  // namespace

std::string generate_expression(const Expr& expr, std::string_view source) {
  std::string out;
  append_expression(out, expr, source);
  return out;
}

void append_expression(std::string& out, const Expr& expr, std::string_view source) {
  // The root is printed at the level of an argument, so a walrus or a yield at the top is wrapped,
  // as in `(x := 1)`.
  Generator(out, source).expr(expr, kLevelTest);
}

void append_expression(std::string& out, const Expr& expr, std::string_view source, PrintHook& hook) {
  Generator(out, source, &hook).expr(expr, kLevelTest);
}

// The header holds the level as a plain number because Level is local to this file. The assert
// keeps the two equal, so a hook that passes argument_level gets the same parentheses as a call's
// own arguments.
static_assert(ExpressionPrinter::argument_level() == kLevelTest);
void ExpressionPrinter::put_string_repr(std::string_view value) {
  python_syntax::put_string_repr(out_, value);
}
void ExpressionPrinter::expr(const Expr& e, int min_level) { static_cast<Generator*>(generator_)->expr(e, min_level); }
void ExpressionPrinter::plain(const Expr& e, int min_level) { static_cast<Generator*>(generator_)->plain(e, min_level); }

void append_python_string_repr(std::string& out, std::string_view value) {
  Output output(out);
  put_string_repr(output, value);
}

std::string python_string_repr(std::string_view value) {
  std::string out;
  append_python_string_repr(out, value);
  return out;
}

std::string python_bytes_repr(std::string_view value) {
  bool has_single = value.find('\'') != std::string_view::npos;
  bool has_double = value.find('"') != std::string_view::npos;
  char quote = has_single && !has_double ? '"' : '\'';
  std::string result;
  {
    Output out(result);
    out.put('b');
    out.put(quote);
    for (char c : value) {
      auto byte = static_cast<unsigned char>(c);
      if (byte == static_cast<unsigned char>(quote) || byte == '\\') {
        out.put('\\');
        out.put(c);
      } else if (put_line_escape(out, byte)) {
        // put_line_escape has written it
      } else if (byte < 0x20 || byte >= 0x7f) {
        // Bytes are taken one at a time and not decoded, so the UTF-8 bytes of `é` print as
        // `\xc3\xa9`.
        append_hex(out, "\\x", byte, 2);
      } else {
        out.put(c);
      }
    }
    out.put(quote);
  }
  return result;
}

}  // namespace yelmo::python_syntax
