// The built-in Python expression formatter.
//
// The printer rebuilds an expression from its significant tokens with canonical spacing: one space
// around binary operators and keyword operators, none inside brackets, before commas, around dots,
// around keyword-argument "=" or after unary operators, one after commas and dict colons. String
// literals keep their quotes as written. Anything whose canonical form this printer cannot vouch
// for (comments, f-strings, lambdas, slices, star arguments, "**", magic trailing commas,
// non-decimal or exponent numbers, prefixed strings, ...) is refused, and so is any splittable
// expression too wide for its line, because its canonical form would span several lines.
#include "template_formatter/python.h"

#include <optional>

#include "python_syntax/dump.h"
#include "template_parser/parser_context.h"
#include "template_formatter/source.h"

namespace yelmo::template_formatter {
namespace {

namespace ps = python_syntax;
using K = ps::TokenKind;

bool is_operand_end(K kind) {
  switch (kind) {
    case K::kName: case K::kInt: case K::kFloat: case K::kString: case K::kNone: case K::kTrue:
    case K::kFalse: case K::kRpar: case K::kRsqb: case K::kRbrace: case K::kEllipsis:
      return true;
    default:
      return false;
  }
}

bool is_binary_operator(K kind) {
  switch (kind) {
    case K::kPlus: case K::kMinus: case K::kStar: case K::kSlash: case K::kDoubleSlash: case K::kPercent:
    case K::kAt: case K::kVbar: case K::kAmper: case K::kCircumflex: case K::kLeftShift: case K::kRightShift:
    case K::kLess: case K::kGreater: case K::kEqEqual: case K::kNotEqual: case K::kLessEqual:
    case K::kGreaterEqual:
      return true;
    default:
      return false;
  }
}

bool is_word_operator(K kind) {
  switch (kind) {
    case K::kAnd: case K::kOr: case K::kNot: case K::kIn: case K::kIs: case K::kIf: case K::kElse: case K::kFor:
      return true;
    default:
      return false;
  }
}

bool plain_number(std::string_view text, bool is_float) {
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.front() == '_') return false;
  if (text.size() > 1 && text[0] == '0' && !is_float) {
    for (char c : text) if (c != '0' && c != '_') return false;
  }
  int dots = 0;
  for (char c : text) {
    if (c == '.') ++dots;
    else if ((c < '0' || c > '9') && c != '_') return false;
  }
  return is_float ? dots == 1 : dots == 0;
}

// A subscript opened at `open` whose contents are only names, integers and at least one colon:
// its colons are written without spaces. Any other slice is refused by the printer.
bool is_simple_slice(const std::vector<ps::Token>& tokens, size_t open) {
  bool colon = false;
  for (size_t i = open + 1; i < tokens.size(); ++i) {
    K kind = tokens[i].kind;
    if (kind == K::kRsqb) return colon;
    if (kind == K::kColon) colon = true;
    else if (kind != K::kName && kind != K::kInt && !(ps::is_trivia(kind) && kind != K::kComment)) return false;
  }
  return false;
}

struct Printed {
  std::string text;
  bool splittable = false;
};

// The canonical one-line text of a parsed expression, or nothing when outside the subset.
std::optional<Printed> print_canonical(std::string_view source, const std::vector<ps::Token>& tokens) {
  Printed out;
  std::vector<K> brackets;  // kLpar / kLsqb / kLbrace as opened
  std::vector<bool> simple_slice;  // per bracket: a subscript of names, integers and colons only
  std::optional<K> prev;
  bool no_space_next = true;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const ps::Token& token = tokens[i];
    if (token.kind == K::kComment) return std::nullopt;
    if (ps::is_trivia(token.kind)) continue;
    std::string_view text = source.substr(token.start, token.end - token.start);
    bool prev_operand = prev && is_operand_end(*prev);
    bool space = !no_space_next;
    bool next_no_space = false;
    switch (token.kind) {
      case K::kName: case K::kNone: case K::kTrue: case K::kFalse: case K::kEllipsis:
        if (prev_operand) return std::nullopt;
        break;
      case K::kInt: case K::kFloat:
        if (prev_operand || !plain_number(text, token.kind == K::kFloat)) return std::nullopt;
        break;
      case K::kString:
        if (text.empty() || (text[0] != '"' && text[0] != '\'')) return std::nullopt;
        if (prev_operand && *prev != K::kString) return std::nullopt;
        if (prev_operand) out.splittable = true;  // implicit concatenation can be split
        break;
      case K::kDot:
        if (!prev_operand || *prev == K::kInt || *prev == K::kFloat) return std::nullopt;
        space = false;
        next_no_space = true;
        break;
      case K::kComma: {
        if (!prev_operand) return std::nullopt;
        // A comma right before a closing bracket would make the canonical form explode.
        size_t j = i + 1;
        while (j < tokens.size() && ps::is_trivia(tokens[j].kind) && tokens[j].kind != K::kComment) ++j;
        if (j < tokens.size() && (tokens[j].kind == K::kRpar || tokens[j].kind == K::kRsqb ||
                                  tokens[j].kind == K::kRbrace)) {
          return std::nullopt;
        }
        space = false;
        out.splittable = true;
        break;
      }
      case K::kColon:
        if (!brackets.empty() && brackets.back() == K::kLsqb && simple_slice.back()) {
          space = false;
          next_no_space = true;
          break;
        }
        if (brackets.empty() || brackets.back() != K::kLbrace || !prev_operand) return std::nullopt;
        space = false;
        out.splittable = true;
        break;
      case K::kEqual:
        if (brackets.empty() || brackets.back() != K::kLpar || !prev || *prev != K::kName) return std::nullopt;
        space = false;
        next_no_space = true;
        break;
      case K::kLpar: case K::kLsqb: case K::kLbrace:
        if (prev_operand) {
          if (token.kind == K::kLbrace) return std::nullopt;
          space = false;
        }
        brackets.push_back(token.kind);
        simple_slice.push_back(token.kind == K::kLsqb && prev_operand && is_simple_slice(tokens, i));
        next_no_space = true;
        out.splittable = true;
        break;
      case K::kRpar: case K::kRsqb: case K::kRbrace: {
        K open = token.kind == K::kRpar ? K::kLpar : token.kind == K::kRsqb ? K::kLsqb : K::kLbrace;
        if (brackets.empty() || brackets.back() != open) return std::nullopt;
        brackets.pop_back();
        simple_slice.pop_back();
        space = false;
        break;
      }
      default:
        if (is_binary_operator(token.kind)) {
          bool unary = !prev_operand;
          if (unary && token.kind != K::kMinus && token.kind != K::kPlus) return std::nullopt;
          if (unary) next_no_space = true;
          out.splittable = true;
          break;
        }
        if (token.kind == K::kTilde) {
          if (prev_operand) return std::nullopt;
          next_no_space = true;
          break;
        }
        if (is_word_operator(token.kind)) {
          out.splittable = true;
          break;
        }
        return std::nullopt;
    }
    if (space) out.text.push_back(' ');
    out.text.append(text);
    no_space_next = next_no_space;
    prev = token.kind;
  }
  if (!brackets.empty()) return std::nullopt;
  return out;
}

bool is_pragma_comment(std::string_view comment) {
  if (!comment.empty() && comment.front() == '#') comment.remove_prefix(1);
  comment = template_parser::trim_unicode_whitespace(comment);
  return comment == "fmt: off" || comment == "fmt: on" || comment == "fmt: skip" || comment == "fmt:off" ||
         comment == "fmt:on" || comment == "fmt:skip";
}

}  // namespace

bool formatter_python_pragma_probe(const python_safe_eval::ParsedPythonExpression& parsed) {
  std::string_view source = parsed.source();
  for (const ps::Token& token : parsed.tokens()) {
    if (token.kind == K::kComment && is_pragma_comment(source.substr(token.start, token.end - token.start))) {
      return true;
    }
  }
  return false;
}

FormatResult<uint32_t> formatter_python_expression_suffix(std::string_view source, uint32_t position) {
  if (!is_char_boundary(source, position)) {
    return format_fail(formatter_span_error("expression suffix is not valid UTF-8 source", position, position));
  }
  size_t end = source.find_first_of("\r\n", position);
  if (end == std::string_view::npos) end = source.size();
  return static_cast<uint32_t>(char_count(source.substr(position, end - position)));
}

FormatResult<std::string> formatter_format_python_expression(std::string_view source, uint32_t width,
                                                             std::string_view /*newline*/) {
  auto parsed = python_safe_eval::parse_python_expression(source);
  if (!parsed.ok()) {
    return format_fail(formatter_invariant_error(
        "Yelmo accepted a Python expression that the formatter provider rejected: " + parsed.error().display()));
  }
  if (formatter_python_pragma_probe(parsed.value())) return std::string(source);
  std::optional<Printed> printed = print_canonical(parsed->source(), parsed->tokens());
  if (!printed) {
    return format_fail(formatter_unsupported_error(
        "the built-in Python expression formatter does not rewrite this expression yet", std::nullopt));
  }
  size_t columns = char_count(printed->text);
  bool ascii = columns == printed->text.size();
  size_t budget = width >= 2 ? width - 2 : 0;
  if (printed->splittable && (columns > budget || (!ascii && columns * 2 > budget))) {
    return format_fail(formatter_unsupported_error(
        "the built-in Python expression formatter does not split expressions across lines yet", std::nullopt));
  }
  auto reparsed = python_safe_eval::parse_python_expression(printed->text);
  if (!reparsed.ok()) {
    return format_fail(formatter_invariant_error("Python expression provider returned invalid syntax: " +
                                                 reparsed.error().display()));
  }
  if (!python_syntax::equal_ignoring_positions(*parsed->body(), *reparsed->body())) {
    return format_fail(formatter_invariant_error("Python expression provider changed the expression syntax tree"));
  }
  return std::move(printed->text);
}

}  // namespace yelmo::template_formatter
