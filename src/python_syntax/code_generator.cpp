// The code generator; see code_generator.h. Each node is printed at a precedence level, and a
// child whose own level is below the level its position needs is put in parentheses.
#include "python_syntax/code_generator.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "python_syntax/ast_walk.h"
#include "support/utf8.h"

namespace yelmo::python_syntax {

namespace {

// Printing levels, lowest binding first.
enum Level : int {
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

void append_hex(std::string& out, const char* prefix, uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
  out += buffer;
}

class Generator {
 public:
  Generator(std::string& out, std::string_view source) : source_(source), out_(out) {}

  void expr(const Expr& e, int min_level) {
    bool wrap = level_of(e) < min_level;
    if (wrap) out_ += '(';
    body(e);
    if (wrap) out_ += ')';
  }

 private:
  void slice_of(uint32_t start, uint32_t end) {
    if (start <= end && end <= source_.size()) out_.append(source_.substr(start, end - start));
  }

  void list(Span<Expr*> items, int min_level) {
    for (uint32_t i = 0; i < items.size; ++i) {
      if (i) out_ += ", ";
      expr(*items[i], min_level);
    }
  }

  void parameter(const Parameter& p) {
    out_ += p.name;
    if (p.default_value != nullptr) {
      out_ += '=';
      expr(*p.default_value, kLevelTest);
    }
  }

  void parameters(const Parameters& p) {
    bool first = true;
    auto separator = [&] {
      if (!first) out_ += ", ";
      first = false;
    };
    for (const Parameter& q : p.posonly) {
      separator();
      parameter(q);
    }
    if (!p.posonly.empty()) {
      separator();
      out_ += '/';
    }
    for (const Parameter& q : p.args) {
      separator();
      parameter(q);
    }
    if (p.vararg != nullptr) {
      separator();
      out_ += '*';
      out_ += p.vararg->name;
    } else if (!p.kwonly.empty()) {
      separator();
      out_ += '*';
    }
    for (const Parameter& q : p.kwonly) {
      separator();
      parameter(q);
    }
    if (p.kwarg != nullptr) {
      separator();
      out_ += "**";
      out_ += p.kwarg->name;
    }
  }

  void generators(Span<Comprehension> items) {
    for (const Comprehension& g : items) {
      out_ += g.is_async ? " async for " : " for ";
      expr(*g.target, kLevelBitOr);
      out_ += " in ";
      expr(*g.iter, kLevelOr);
      for (const Expr* condition : g.ifs) {
        out_ += " if ";
        expr(*condition, kLevelOr);
      }
    }
  }

  void parts_from_source(Span<InterpolatedPart> parts) {
    for (uint32_t i = 0; i < parts.size; ++i) {
      if (i) out_ += ' ';
      slice_of(parts[i].start, parts[i].end);
    }
  }

  void body(const Expr& e) {
    switch (e.kind) {
      case ExprKind::kBoolOp: {
        auto& n = e.as<BoolOpExpr>();
        int level = level_of(e);
        for (uint32_t i = 0; i < n.values.size; ++i) {
          if (i) out_ += n.op == BoolOperator::kOr ? " or " : " and ";
          expr(*n.values[i], level + 1);
        }
        return;
      }
      case ExprKind::kNamedExpr: {
        auto& n = e.as<NamedExpr>();
        expr(*n.target, kLevelAtom);
        out_ += " := ";
        expr(*n.value, kLevelTest);
        return;
      }
      case ExprKind::kBinOp: {
        auto& n = e.as<BinOpExpr>();
        int level = binary_level(n.op);
        if (n.op == BinaryOperator::kPow) {
          expr(*n.left, kLevelAwait);
          out_ += " ** ";
          expr(*n.right, kLevelFactor);
          return;
        }
        expr(*n.left, level);
        out_ += ' ';
        out_ += binary_operator_text(n.op);
        out_ += ' ';
        expr(*n.right, level + 1);
        return;
      }
      case ExprKind::kUnaryOp: {
        auto& n = e.as<UnaryOpExpr>();
        if (n.op == UnaryOperator::kNot) {
          out_ += "not ";
          expr(*n.operand, kLevelNot);
        } else {
          out_ += unary_operator_text(n.op);
          expr(*n.operand, kLevelFactor);
        }
        return;
      }
      case ExprKind::kLambda: {
        auto& n = e.as<LambdaExpr>();
        out_ += "lambda";
        size_t mark = out_.size();
        out_ += ' ';
        parameters(*n.parameters);
        if (out_.size() == mark + 1) out_.resize(mark);
        out_ += ": ";
        expr(*n.body, kLevelTest);
        return;
      }
      case ExprKind::kIfExp: {
        auto& n = e.as<IfExpr>();
        expr(*n.body, kLevelOr);
        out_ += " if ";
        expr(*n.test, kLevelOr);
        out_ += " else ";
        expr(*n.orelse, kLevelTest);
        return;
      }
      case ExprKind::kDict: {
        auto& n = e.as<DictExpr>();
        out_ += '{';
        for (uint32_t i = 0; i < n.items.size; ++i) {
          if (i) out_ += ", ";
          const DictItem& item = n.items[i];
          if (item.key == nullptr) {
            out_ += "**";
            expr(*item.value, kLevelBitOr);
          } else {
            expr(*item.key, kLevelTest);
            out_ += ": ";
            expr(*item.value, kLevelTest);
          }
        }
        out_ += '}';
        return;
      }
      case ExprKind::kSet: {
        out_ += '{';
        list(e.as<SetExpr>().elts, kLevelTest);
        out_ += '}';
        return;
      }
      case ExprKind::kListComp:
      case ExprKind::kSetComp:
      case ExprKind::kGeneratorExp: {
        auto& n = static_cast<const ComprehensionExpr&>(e);
        const char* brackets = e.kind == ExprKind::kListComp ? "[]" : e.kind == ExprKind::kSetComp ? "{}" : "()";
        out_ += brackets[0];
        expr(*n.elt, kLevelTest);
        generators(n.generators);
        out_ += brackets[1];
        return;
      }
      case ExprKind::kDictComp: {
        auto& n = e.as<DictCompExpr>();
        out_ += '{';
        if (n.key != nullptr) {
          expr(*n.key, kLevelTest);
          out_ += ": ";
          expr(*n.value, kLevelTest);
        } else {
          out_ += "**";
          expr(*n.value, kLevelBitOr);
        }
        generators(n.generators);
        out_ += '}';
        return;
      }
      case ExprKind::kAwait:
        out_ += "await ";
        expr(*e.as<AwaitExpr>().value, kLevelAtom);
        return;
      case ExprKind::kYield: {
        const Expr* value = e.as<YieldExpr>().value;
        out_ += "yield";
        if (value != nullptr) {
          out_ += ' ';
          expr(*value, kLevelTest);
        }
        return;
      }
      case ExprKind::kYieldFrom:
        out_ += "yield from ";
        expr(*e.as<YieldFromExpr>().value, kLevelTest);
        return;
      case ExprKind::kCompare: {
        auto& n = e.as<CompareExpr>();
        expr(*n.left, kLevelBitOr);
        for (uint32_t i = 0; i < n.ops.size; ++i) {
          out_ += ' ';
          out_ += compare_operator_text(n.ops[i]);
          out_ += ' ';
          expr(*n.comparators[i], kLevelBitOr);
        }
        return;
      }
      case ExprKind::kCall: {
        auto& n = e.as<CallExpr>();
        expr(*n.func, kLevelAtom);
        out_ += '(';
        bool first = true;
        for_each_argument(n, [&](Expr*& value, Keyword* keyword) {
          if (!first) out_ += ", ";
          first = false;
          if (keyword != nullptr) {
            if (keyword->arg.empty()) {
              out_ += "**";
            } else {
              out_ += keyword->arg;
              out_ += '=';
            }
          }
          expr(*value, kLevelTest);
        });
        out_ += ')';
        return;
      }
      case ExprKind::kFString:
        parts_from_source(e.as<FStringExpr>().parts);
        return;
      case ExprKind::kTString:
        parts_from_source(e.as<TStringExpr>().parts);
        return;
      case ExprKind::kStringLiteral: {
        auto& n = e.as<StringLiteralExpr>();
        if (n.parts.empty()) {
          append_python_string_repr(out_, n.value);
          return;
        }
        for (uint32_t i = 0; i < n.parts.size; ++i) {
          if (i) out_ += ' ';
          slice_of(n.parts[i].start, n.parts[i].end);
        }
        return;
      }
      case ExprKind::kBytesLiteral: {
        auto& n = e.as<BytesLiteralExpr>();
        if (n.parts.empty()) {
          out_ += python_bytes_repr(n.value);
          return;
        }
        for (uint32_t i = 0; i < n.parts.size; ++i) {
          if (i) out_ += ' ';
          slice_of(n.parts[i].start, n.parts[i].end);
        }
        return;
      }
      case ExprKind::kNumberLiteral:
        out_ += e.as<NumberLiteralExpr>().text;
        return;
      case ExprKind::kBooleanLiteral:
        out_ += e.as<BooleanLiteralExpr>().value ? "True" : "False";
        return;
      case ExprKind::kNoneLiteral:
        out_ += "None";
        return;
      case ExprKind::kEllipsisLiteral:
        out_ += "...";
        return;
      case ExprKind::kAttribute: {
        auto& n = e.as<AttributeExpr>();
        // "1.real" would read as a float: an int literal gets parentheses.
        bool bare_int = n.value->kind == ExprKind::kNumberLiteral &&
                        n.value->as<NumberLiteralExpr>().number_kind == NumberKind::kInt;
        if (bare_int) out_ += '(';
        expr(*n.value, kLevelAtom);
        if (bare_int) out_ += ')';
        out_ += '.';
        out_ += n.attr;
        return;
      }
      case ExprKind::kSubscript: {
        auto& n = e.as<SubscriptExpr>();
        expr(*n.value, kLevelAtom);
        out_ += '[';
        if (n.slice->kind == ExprKind::kTuple && !n.slice->as<TupleExpr>().elts.empty()) {
          auto& tuple = n.slice->as<TupleExpr>();
          list(tuple.elts, kLevelTest);
          if (tuple.elts.size == 1) out_ += ',';
        } else {
          expr(*n.slice, kLevelTest);
        }
        out_ += ']';
        return;
      }
      case ExprKind::kStarred:
        out_ += '*';
        expr(*e.as<StarredExpr>().value, kLevelBitOr);
        return;
      case ExprKind::kName:
        out_ += e.as<NameExpr>().id;
        return;
      case ExprKind::kList:
        out_ += '[';
        list(e.as<ListExpr>().elts, kLevelTest);
        out_ += ']';
        return;
      case ExprKind::kTuple: {
        auto& n = e.as<TupleExpr>();
        out_ += '(';
        list(n.elts, kLevelTest);
        if (n.elts.size == 1) out_ += ',';
        out_ += ')';
        return;
      }
      case ExprKind::kSlice: {
        auto& n = e.as<SliceExpr>();
        if (n.lower != nullptr) expr(*n.lower, kLevelTest);
        out_ += ':';
        if (n.upper != nullptr) expr(*n.upper, kLevelTest);
        if (n.step != nullptr) {
          out_ += ':';
          expr(*n.step, kLevelTest);
        }
        return;
      }
    }
  }

  std::string_view source_;
  std::string& out_;
};

}  // namespace

std::string generate_expression(const Expr& expr, std::string_view source) {
  std::string out;
  append_expression(out, expr, source);
  return out;
}

void append_expression(std::string& out, const Expr& expr, std::string_view source) {
  Generator(out, source).expr(expr, kLevelTest);
}

void append_python_string_repr(std::string& out, std::string_view value) {
  bool has_single = value.find('\'') != std::string_view::npos;
  bool has_double = value.find('"') != std::string_view::npos;
  char quote = has_single && !has_double ? '"' : '\'';
  out.reserve(out.size() + value.size() + 2);
  out += quote;
  size_t i = 0;
  while (i < value.size()) {
    // Printable ASCII other than the quote and the backslash stands for itself, in runs.
    size_t run = i;
    while (run < value.size()) {
      const unsigned char c = static_cast<unsigned char>(value[run]);
      if (c < 0x20 || c >= 0x7f || c == static_cast<unsigned char>(quote) || c == '\\') break;
      ++run;
    }
    if (run > i) {
      out.append(value.substr(i, run - i));
      i = run;
      continue;
    }
    support::DecodedChar decoded = support::decode_utf8(value, i);
    char32_t cp = decoded.code_point;
    if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7f) {
      append_hex(out, "\\x", cp, 2);
    } else if (cp < 0x7f) {
      out += static_cast<char>(cp);
    } else if (is_printable(cp)) {
      out.append(value.substr(i, decoded.length));
    } else if (cp <= 0xff) {
      append_hex(out, "\\x", cp, 2);
    } else if (cp <= 0xffff) {
      append_hex(out, "\\u", cp, 4);
    } else {
      append_hex(out, "\\U", cp, 8);
    }
    i += decoded.length;
  }
  out += quote;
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
  std::string out = "b";
  out += quote;
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == static_cast<unsigned char>(quote) || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f) {
      append_hex(out, "\\x", byte, 2);
    } else {
      out += c;
    }
  }
  out += quote;
  return out;
}

}  // namespace yelmo::python_syntax
