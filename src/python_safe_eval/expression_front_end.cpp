// The Python expression front end; see expression_front_end.h.
#include "python_safe_eval/expression_front_end.h"

#include <memory>
#include <unordered_set>

#include "python_syntax/ast_walk.h"
#include "python_syntax/stack_check.h"
#include "support/utf8.h"

namespace yelmo::python_safe_eval {

namespace {

using python_syntax::CallExpr;
using python_syntax::Expr;
using python_syntax::ExprKind;

// Depth-first, children first; stops at the first error. Recursion follows the tree, whose depth
// the parser bounds (kMaxTreeDepth and this thread's stack); a stack that still runs short gives
// the parser's depth error.
class KeywordCheck {
 public:
  void walk(Expr& expr) {
    if (stack_.is_short()) {
      error_ = PythonSyntaxError{python_syntax::SyntaxErrorKind::kNesting, "expression is nested too deeply",
                                 expr.start, expr.end};
      return;
    }
    python_syntax::for_each_child(expr, [this](Expr*& child) {
      if (!error_) walk(*child);
    });
    if (!error_ && expr.kind == ExprKind::kCall) check_call(expr.as<CallExpr>());
  }

  std::optional<PythonSyntaxError> take() { return std::move(error_); }

 private:
  void check_call(const CallExpr& call) {
    const python_syntax::Span<python_syntax::Keyword> keywords = call.keywords;
    if (keywords.size < 2) return;
    // Calls pass few keywords: comparing each with those before it beats building a set, which
    // only pays off for long keyword lists.
    constexpr uint32_t kPairwiseLimit = 16;
    std::unordered_set<std::string_view> seen;
    for (uint32_t i = 0; i < keywords.size; ++i) {
      const python_syntax::Keyword& keyword = keywords[i];
      if (keyword.arg.empty()) continue;
      bool repeated = false;
      if (keywords.size <= kPairwiseLimit) {
        for (uint32_t j = 0; j < i && !repeated; ++j) repeated = keywords[j].arg == keyword.arg;
      } else {
        repeated = !seen.insert(keyword.arg).second;
      }
      if (repeated) {
        error_ = PythonSyntaxError{python_syntax::SyntaxErrorKind::kOther,
                                   "Duplicate keyword argument " + std::string(keyword.arg), keyword.start,
                                   keyword.end};
        return;
      }
    }
  }

  std::optional<PythonSyntaxError> error_;
  python_syntax::StackCheck stack_;
};

// A repeated keyword argument takes two "name=" tokens: a text with fewer "=" needs no keyword
// walk, which most expressions are spared that way.
bool has_two_equal_signs(const std::vector<python_syntax::Token>& tokens) {
  int count = 0;
  for (const python_syntax::Token& token : tokens) {
    if (token.kind == python_syntax::TokenKind::kEqual && ++count == 2) return true;
  }
  return false;
}

// Reads a run of ASCII digits at `p` as an unsigned 32-bit number (0 when it does not fit).
uint32_t read_u32(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

size_t digit_run(std::string_view text, size_t p) {
  size_t end = p;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - p;
}

}  // namespace

support::Result<ParsedPythonExpression, PythonSyntaxError> parse_python_expression(std::string_view text) {
  auto parsed = python_syntax::parse_expression(text);
  if (!parsed.ok() || !has_two_equal_signs(parsed->tokens())) return parsed;
  if (std::optional<PythonSyntaxError> error = check_python_expression(*parsed->body())) {
    return support::unexpected(std::move(*error));
  }
  return parsed;
}

std::optional<PythonSyntaxError> check_python_expression(const python_syntax::Expr& expr) {
  KeywordCheck check;
  // The walk only reads; for_each_child hands out mutable slots, hence the cast.
  check.walk(const_cast<Expr&>(expr));
  return check.take();
}

support::Result<ParsedPythonExpression, std::string> parse_python_expression_at(std::string_view wrapped,
                                                                                 std::string_view authored,
                                                                                 uint32_t offset) {
  auto state = std::make_unique<python_syntax::ParseState>();
  state->source.assign(wrapped);
  if (std::optional<std::string> message = parse_python_expression_at_into(*state, authored, offset)) {
    return support::unexpected(std::move(*message));
  }
  return ParsedPythonExpression(std::move(state));
}

std::optional<std::string> parse_python_expression_at_into(python_syntax::ParseState& state, std::string_view authored,
                                                           uint32_t offset) {
  std::optional<PythonSyntaxError> error = python_syntax::parse_expression_into(state);
  if (!error && has_two_equal_signs(state.tokens)) error = check_python_expression(*state.body);
  if (!error) return std::nullopt;
  return remap_byte_ranges("Parse error: " + error->display(), authored, offset);
}

std::string remap_byte_ranges(std::string_view message, std::string_view authored, uint32_t offset) {
  static constexpr std::string_view kLead = "byte range ";
  std::string out;
  out.reserve(message.size() + 16);
  size_t p = 0;
  while (p < message.size()) {
    size_t found = message.find(kLead, p);
    if (found == std::string_view::npos) break;
    size_t first = found + kLead.size();
    size_t first_length = digit_run(message, first);
    size_t dots = first + first_length;
    size_t second = dots + 2;
    size_t second_length = first_length > 0 && message.substr(dots, 2) == ".." ? digit_run(message, second) : 0;
    if (second_length == 0) {
      // No match here; the next match may start inside this text.
      out.append(message.substr(p, found + 1 - p));
      p = found + 1;
      continue;
    }
    uint32_t s = read_u32(message.substr(first, first_length));
    uint32_t e = read_u32(message.substr(second, second_length));
    uint32_t s2 = s > offset ? s - offset : 0;
    uint32_t e2 = e > offset ? e - offset : 0;
    out.append(message.substr(p, found - p));
    out += "byte range " + std::to_string(s2) + ".." + std::to_string(e2);
    if (e2 > s2 && e2 <= authored.size()) {
      out += ": '";
      out.append(support::char_slice(authored, s2, e2));
      out += '\'';
    }
    p = second + second_length;
  }
  if (p < message.size()) out.append(message.substr(p));
  return out;
}

}  // namespace yelmo::python_safe_eval
