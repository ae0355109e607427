// The Python expression service of the template formatter.
//
// An expression is formatted as the single argument of a call, "x((" expression "))", laid out
// by the built-in Python code formatter at two columns more than the expression's own budget, so
// that the expression fits exactly when its own line does. The text between the call's
// parentheses is cut out and dedented, and the inner pair of parentheses is dropped unless the
// expression needs it to parse (a bare tuple or an operator chain split over lines). The result
// must reparse to the same syntax tree and give the same comment signatures.
#include "template_formatter/python.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "python_syntax/dump.h"
#include "python_syntax/tokenizer.h"
#include "support/stack_bounds.h"
#include "template_formatter/newline.h"
#include "template_formatter/python_code_formatter.h"
#include "template_parser/parser_context.h"
#include "template_formatter/source.h"

namespace yelmo::template_formatter {
namespace {

namespace ps = python_syntax;
using K = ps::TokenKind;

bool is_pragma_comment(std::string_view comment) {
  if (!comment.empty() && comment.front() == '#') comment.remove_prefix(1);
  comment = template_parser::trim_unicode_whitespace(comment);
  return comment == "fmt: off" || comment == "fmt: on" || comment == "fmt: skip" || comment == "fmt:off" ||
         comment == "fmt:on" || comment == "fmt:skip";
}

// A significant token as a signature names it: "Kind:text".
std::string describe_token(std::string_view source, const ps::Token& token) {
  std::string out(ps::token_kind_name(token.kind));
  out.push_back(':');
  out.append(source.substr(token.start, token.end - token.start));
  return out;
}

// A string literal, f-string or t-string written over several lines: its later lines would be
// shifted by the indentation the template gives a multi-line expression, which changes the value.
bool has_multi_line_string(std::string_view source, const std::vector<ps::Token>& tokens) {
  size_t depth = 0;
  uint32_t start = 0;
  for (const ps::Token& token : tokens) {
    switch (token.kind) {
      case K::kString:
        if (depth == 0 && has_line_break(source.substr(token.start, token.end - token.start))) return true;
        break;
      case K::kFStringStart: case K::kTStringStart:
        if (depth++ == 0) start = token.start;
        break;
      case K::kFStringEnd: case K::kTStringEnd:
        if (depth > 0 && --depth == 0 && has_line_break(source.substr(start, token.end - start))) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// Line breaks as line feeds, outer line feeds removed, the common indentation of the non-blank
// lines (spaces and tabs) taken off every line long enough to have it.
std::string dedent(std::string_view text) {
  std::string normalized;
  std::string_view body = text;
  if (text.find('\r') != std::string_view::npos) {
    normalized = formatter_normalize_newlines(text);
    body = normalized;
  }
  while (!body.empty() && body.front() == '\n') body.remove_prefix(1);
  while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  // Calls `f` with each line of `body`, in order.
  const auto each_line = [&](auto&& f) {
    for (size_t start = 0;;) {
      size_t at = body.find('\n', start);
      f(body.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
  };
  size_t indent = SIZE_MAX;
  each_line([&](std::string_view line) {
    if (template_parser::is_blank(line)) return;
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    indent = std::min(indent, n);
  });
  if (indent == SIZE_MAX) indent = 0;
  std::string out;
  out.reserve(body.size());
  bool first = true;
  each_line([&](std::string_view line) {
    if (!first) out.push_back('\n');
    first = false;
    out.append(line.size() >= indent ? line.substr(indent) : line);
  });
  return out;
}

// `text` without its surrounding Unicode white space, reusing its buffer when nothing is cut.
std::string trimmed(std::string text) {
  std::string_view kept = template_parser::trim_unicode_whitespace(text);
  if (kept.size() == text.size()) return text;
  return std::string(kept);
}

// Bounds within which the module parse of a wrapper "x(" T ")\n" provably succeeds when the parse
// of T did (see formatter_wrapper_tokens): the wrapper has one more bracket level, one more nesting
// level and five more tokens, and the stack must be deep enough that neither the parser's stack
// check nor its tree-depth check can be the one that fails.
constexpr size_t kMaxDerivedBrackets = 190;            // the tokenizer allows 200
constexpr uint32_t kMaxDerivedNesting = ps::kMaxNestingDepth - 8;
constexpr size_t kMaxDerivedTokens = ps::kMaxTreeDepth / 2 - 16;  // so the tree depth is never walked
constexpr size_t kDerivedStackBytes = (support::kSanitizedBuild ? 4 : 2) * 1024 * 1024;

// A parse state borrowed for one formatting's wrapper text and tokens.
struct BorrowedState {
  std::unique_ptr<ps::ParseState> state = ps::acquire_parse_state();
  ~BorrowedState() { ps::release_parse_state(std::move(state)); }
};

PythonLineEnding line_ending_of(std::string_view newline) {
  if (newline == "\r\n") return PythonLineEnding::kCarriageReturnLineFeed;
  if (newline == "\r") return PythonLineEnding::kCarriageReturn;
  return PythonLineEnding::kLineFeed;
}

FormatResult<std::string> lay_out(std::string_view source, const python_safe_eval::ParsedPythonExpression& parsed,
                                  uint32_t width, std::string_view newline,
                                  std::optional<python_safe_eval::ParsedPythonExpression>& bare);

// An expression of comments alone (read through the template's parentheses, the empty tuple) is
// its comments, one a line: laid out by the code formatter it would come back inside a pair of
// parentheses of its own, which gives its comments neighbours.
std::optional<std::string> comments_alone(const python_safe_eval::ParsedPythonExpression& parsed) {
  const std::string_view source = parsed.source();
  std::string out;
  for (const ps::Token& token : parsed.tokens()) {
    if (token.kind == K::kComment) {
      if (!out.empty()) out.push_back('\n');
      out.append(template_parser::trim_unicode_whitespace(source.substr(token.start, token.end - token.start)));
      continue;
    }
    const bool wrapper = (token.kind == K::kLpar && token.start == 0) ||
                         (token.kind == K::kRpar && token.end == source.size());
    if (!wrapper && !ps::is_trivia(token.kind)) return std::nullopt;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The formatting of a parsed expression, and the bare parse of the result when the check made one.
FormatResult<FormattedPython> format_parsed(std::string_view source,
                                           const python_safe_eval::ParsedPythonExpression& parsed, uint32_t width,
                                           std::string_view newline) {
  std::vector<PythonCommentSignature> signatures = formatter_python_comment_signatures(parsed, true);
  if (formatter_python_pragma_probe(parsed)) return FormattedPython{std::string(source), std::nullopt};
  std::optional<python_safe_eval::ParsedPythonExpression> bare;
  std::optional<std::string> alone = comments_alone(parsed);
  std::string candidate = alone ? std::move(*alone) : std::string();
  if (!alone) {
    auto laid_out = lay_out(source, parsed, width, newline, bare);
    if (!laid_out.ok()) return format_fail(std::move(laid_out).error());
    candidate = std::move(laid_out).value();
  }
  auto reparsed = bare ? decltype(formatter_parse_template_expression(candidate))(std::move(*bare))
                       : formatter_parse_template_expression(candidate);
  if (!reparsed.ok()) {
    return format_fail(formatter_python_parse_error("Python expression provider returned invalid syntax: ",
                                                    reparsed.error()));
  }
  if (!python_syntax::equal_ignoring_positions(*parsed.body(), *reparsed->body())) {
    return format_fail(formatter_invariant_error("Python expression provider changed the expression syntax tree"));
  }
  if (formatter_python_comment_signatures(reparsed.value(), !bare.has_value()) != signatures) {
    return format_fail(formatter_invariant_error("Python expression provider changed Python comments"));
  }
  FormattedPython result{std::move(candidate), std::nullopt};
  if (bare) result.bare_parse.emplace(std::move(reparsed).value());
  return result;
}

// The code formatter's layout of a parsed expression that holds code: the candidate text, with
// its bare parse in `bare` when the candidate is the inner text of a pair of parentheses.
FormatResult<std::string> lay_out(std::string_view source, const python_safe_eval::ParsedPythonExpression& parsed,
                                  uint32_t width, std::string_view newline,
                                  std::optional<python_safe_eval::ParsedPythonExpression>& bare) {
  if (has_multi_line_string(parsed.source(), parsed.tokens())) {
    return format_fail(formatter_unsupported_error(
        "the built-in Python expression formatter cannot re-indent a string literal that spans lines",
        std::nullopt));
  }

  PythonFormatOptions options;
  options.line_width = width + 2;
  options.indent_width = 2;
  options.line_ending = line_ending_of(newline);
  BorrowedState borrowed;
  std::string& wrapper = borrowed.state->source;
  wrapper.reserve(source.size() + 3 * newline.size() + 5);
  wrapper.append("x((").append(newline).append(source).append(newline).append("))").append(newline);
  // The wrapper's tokens come from `parsed` where that is shown to give the module parse's.
  std::optional<python_syntax::ParsedModule> module;
  if (!formatter_wrapper_tokens(parsed, wrapper, borrowed.state->tokens)) {
    auto module_parse = python_syntax::parse_expression_module(wrapper);
    if (!module_parse.ok()) {
      return format_fail(formatter_python_parse_error("Python expression wrapper failed to parse: ",
                                                      module_parse.error()));
    }
    module.emplace(std::move(module_parse).value());
  }
  auto printed = module ? format_python_module(*module, options)
                        : format_python_tokens(wrapper, borrowed.state->tokens, options);
  if (!printed.ok()) return format_fail(formatter_invariant_error("Python provider failed: " + printed.error()));

  std::string_view text = printed.value();
  const size_t suffix = 1 + newline.size();
  if (text.size() < 2 + suffix || text.substr(0, 2) != "x(" || text[text.size() - suffix] != ')' ||
      text.substr(text.size() - newline.size()) != newline) {
    return format_fail(formatter_invariant_error("Python expression provider changed its wrapper structure"));
  }
  std::string candidate = trimmed(dedent(text.substr(2, text.size() - 2 - suffix)));
  // The inner text, when it parses on its own, is the candidate; that parse then serves the checks
  // (a bare parse has the signatures of the same text read through the wrapper).
  if (candidate.size() >= 2 && candidate.front() == '(' && candidate.back() == ')') {
    std::string inner = trimmed(dedent(std::string_view(candidate).substr(1, candidate.size() - 2)));
    auto inner_parse = python_safe_eval::parse_python_expression(inner);
    if (inner_parse.ok()) {
      candidate = std::move(inner);
      bare.emplace(std::move(inner_parse).value());
    } else if (inner_parse.error().kind == ps::SyntaxErrorKind::kNesting) {
      // The inner text is no deeper than the expression, so only a short stack refuses it here;
      // keeping the parentheses would make the text depend on the thread.
      return format_fail(formatter_python_parse_error({}, inner_parse.error()));
    }
  }
  return candidate;
}

}  // namespace

std::vector<PythonCommentSignature> formatter_python_comment_signatures(
    const python_safe_eval::ParsedPythonExpression& parsed, bool template_wrapped) {
  std::string_view source = parsed.source();
  const std::vector<ps::Token>& tokens = parsed.tokens();
  if (std::none_of(tokens.begin(), tokens.end(), [](const ps::Token& t) { return t.kind == K::kComment; })) return {};
  // The neighbours of every comment come from one pass each way, so a run of comments costs no
  // rescans; in a wrapped parse the wrapper's first and last parentheses are nobody's neighbour.
  const auto significant = [&](size_t j) {
    if (ps::is_trivia(tokens[j].kind)) return false;
    if (!template_wrapped) return true;
    const bool opener = tokens[j].start == 0 && tokens[j].kind == K::kLpar;
    const bool closer = tokens[j].end == source.size() && tokens[j].kind == K::kRpar;
    return !opener && !closer;
  };
  std::vector<int64_t> next(tokens.size() + 1, -1);
  for (size_t j = tokens.size(); j > 0; --j) next[j - 1] = significant(j - 1) ? static_cast<int64_t>(j - 1) : next[j];
  std::vector<PythonCommentSignature> signatures;
  int64_t previous = -1;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != K::kComment) {
      if (significant(i)) previous = static_cast<int64_t>(i);
      continue;
    }
    PythonCommentSignature signature;
    std::string_view text = source.substr(tokens[i].start, tokens[i].end - tokens[i].start);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    signature.text = std::string(template_parser::trim_unicode_whitespace(text));
    if (previous >= 0) {
      const ps::Token& before = tokens[static_cast<size_t>(previous)];
      signature.before = describe_token(source, before);
      signature.trailing = !has_line_break(source.substr(before.end, tokens[i].start - before.end));
    }
    if (next[i + 1] >= 0) signature.after = describe_token(source, tokens[static_cast<size_t>(next[i + 1])]);
    signatures.push_back(std::move(signature));
  }
  return signatures;
}

FormatError formatter_python_parse_error(std::string_view context, const python_safe_eval::PythonSyntaxError& error) {
  if (error.kind == ps::SyntaxErrorKind::kNesting) {
    return formatter_unsupported_error("template nesting is too deep to format", std::nullopt);
  }
  return formatter_invariant_error(std::string(context) + error.display());
}

support::Result<python_safe_eval::ParsedPythonExpression, python_safe_eval::PythonSyntaxError>
formatter_parse_template_expression(std::string_view source) {
  constexpr std::string_view kOpen = "(\n", kClose = "\n)";
  std::string wrapped;
  wrapped.reserve(source.size() + kOpen.size() + kClose.size());
  wrapped.append(kOpen).append(source).append(kClose);
  // Ranges of a refusal are given in the author's text.
  const auto in_source = [&](python_safe_eval::PythonSyntaxError error) {
    const auto unwrap = [&](uint32_t at) {
      return static_cast<uint32_t>(std::min<size_t>(at > kOpen.size() ? at - kOpen.size() : 0, source.size()));
    };
    error.start = unwrap(error.start);
    error.end = std::max(error.start, unwrap(error.end));
    return support::unexpected(std::move(error));
  };
  auto parsed = python_safe_eval::parse_python_expression(wrapped);
  if (!parsed.ok()) return in_source(std::move(parsed).error());
  int64_t depth = 0;
  for (const ps::Token& token : parsed->tokens()) {
    if (token.kind == K::kLpar) {
      ++depth;
    } else if (token.kind == K::kRpar && --depth == 0) {
      if (token.end == wrapped.size()) break;
      return in_source(python_safe_eval::PythonSyntaxError{ps::SyntaxErrorKind::kSyntax, "unmatched ')'", token.start,
                                                           token.end});
    }
  }
  return parsed;
}

bool formatter_python_pragma_probe(const python_safe_eval::ParsedPythonExpression& parsed) {
  std::string_view source = parsed.source();
  for (const ps::Token& token : parsed.tokens()) {
    if (token.kind == K::kComment && is_pragma_comment(source.substr(token.start, token.end - token.start))) {
      return true;
    }
  }
  return false;
}

// Inside the call's parenthesis the tokenizer reads T exactly as it does alone (its bracket depth
// is only ever tested against its limit), so T's tokens up to its closing parenthesis are the
// wrapper's, shifted by the two bytes of "x("; the wrapper adds "x" and "(" before them and ")",
// the line end and the end of the file after. In module mode the wrapper is one expression
// statement calling "x" with the single argument T, whose parenthesized atom the parser reads as it
// reads T's, one call level deeper; the bounds keep that level and the five tokens more within
// every limit of the parse.
bool formatter_wrapper_tokens(const python_safe_eval::ParsedPythonExpression& parsed, std::string_view wrapper,
                              std::vector<python_syntax::Token>& tokens) {
  const std::string_view text = parsed.source();
  const std::vector<ps::Token>& own = parsed.tokens();
  if (wrapper.size() != text.size() + 4 || wrapper.size() > ps::kMaxSourceBytes || wrapper.substr(0, 2) != "x(" ||
      wrapper.substr(2, text.size()) != text || wrapper.substr(text.size() + 2) != ")\n") {
    return false;
  }
  if (own.size() < 3 || own.size() > kMaxDerivedTokens || parsed.deepest_nesting() > kMaxDerivedNesting) return false;
  if (own[0].kind != K::kLpar || own[0].start != 0) return false;
  const size_t last = own.size() - 3;  // T's closing parenthesis, then a zero-width line end and the end
  const uint32_t end = static_cast<uint32_t>(text.size());
  if (own[last].kind != K::kRpar || own[last].end != end || own[last + 1].kind != K::kNewline ||
      own[last + 1].start != end || own[last + 2].kind != K::kEndOfFile || own[last + 2].start != end) {
    return false;
  }
  const size_t remaining = support::stack_remaining();
  if (remaining != SIZE_MAX && remaining < kDerivedStackBytes) return false;
  tokens.clear();
  tokens.reserve(own.size() + 3);
  tokens.push_back(ps::Token{K::kName, 0, 1});
  tokens.push_back(ps::Token{K::kLpar, 1, 2});
  size_t depth = 0, deepest = 0;
  for (size_t i = 0; i <= last; ++i) {
    const ps::Token& token = own[i];
    switch (token.kind) {
      case K::kLpar: case K::kLsqb: case K::kLbrace:
        deepest = std::max(deepest, ++depth);
        break;
      case K::kRpar: case K::kRsqb: case K::kRbrace:
        // T's first parenthesis closes at T's end and nowhere before it.
        if (depth == 0 || (--depth == 0 && i != last)) return false;
        break;
      default:
        break;
    }
    tokens.push_back(ps::Token{token.kind, token.start + 2, token.end + 2});
  }
  if (depth != 0 || deepest > kMaxDerivedBrackets) return false;
  tokens.push_back(ps::Token{K::kRpar, end + 2, end + 3});
  tokens.push_back(ps::Token{K::kNewline, end + 3, end + 4});
  tokens.push_back(ps::Token{K::kEndOfFile, end + 4, end + 4});
  return true;
}

FormatResult<uint32_t> formatter_python_expression_suffix(std::string_view source, uint32_t position) {
  if (!is_char_boundary(source, position)) {
    return format_fail(formatter_span_error("expression suffix is not valid UTF-8 source", position, position));
  }
  size_t end = source.find_first_of("\r\n", position);
  if (end == std::string_view::npos) end = source.size();
  return static_cast<uint32_t>(char_count(source.substr(position, end - position)));
}

FormatResult<FormattedPython> formatter_format_python_expression_keeping_parse(std::string_view source,
                                                                               uint32_t width,
                                                                               std::string_view newline) {
  auto parsed = formatter_parse_template_expression(source);
  if (!parsed.ok()) {
    return format_fail(formatter_python_parse_error(
        "Yelmo accepted a Python expression that the formatter provider rejected: ", parsed.error()));
  }
  return format_parsed(source, parsed.value(), width, newline);
}

FormatResult<std::string> formatter_format_python_expression(std::string_view source, uint32_t width,
                                                             std::string_view newline) {
  auto formatted = formatter_format_python_expression_keeping_parse(source, width, newline);
  if (!formatted.ok()) return format_fail(std::move(formatted).error());
  return std::move(formatted).value().text;
}

FormatResult<FormattedPython> formatter_format_parsed_python_expression_keeping_parse(
    std::string_view source, const python_safe_eval::ParsedPythonExpression& parsed, uint32_t width,
    std::string_view newline) {
  return format_parsed(source, parsed, width, newline);
}

bool formatter_parses_alone_as_wrapped(const python_safe_eval::ParsedPythonExpression& wrapped,
                                       std::string_view text) {
  const std::string_view source = wrapped.source();
  const std::vector<ps::Token>& tokens = wrapped.tokens();
  // "(" "\n" then the atom's "(" at byte 2, closed by the parenthesis that ends `text`.
  if (source.size() != text.size() + 4 || source.substr(0, 2) != "(\n" || source.substr(2, text.size()) != text ||
      source.substr(text.size() + 2) != "\n)" || tokens.size() < 3 || tokens[2].kind != K::kLpar ||
      tokens[2].start != 2) {
    return false;
  }
  const size_t remaining = support::stack_remaining();
  if (remaining != SIZE_MAX && remaining < kDerivedStackBytes) return false;
  size_t depth = 0;
  for (size_t i = 2; i < tokens.size(); ++i) {
    switch (tokens[i].kind) {
      case K::kLpar: case K::kLsqb: case K::kLbrace:
        ++depth;
        break;
      case K::kRpar: case K::kRsqb: case K::kRbrace:
        if (depth == 0) return false;
        if (--depth == 0) return tokens[i].kind == K::kRpar && tokens[i].end == text.size() + 2;
        break;
      default:
        break;
    }
  }
  return false;
}

FormatResult<std::string> formatter_format_parsed_python_expression(
    std::string_view source, const python_safe_eval::ParsedPythonExpression& parsed, uint32_t width,
    std::string_view newline) {
  auto formatted = format_parsed(source, parsed, width, newline);
  if (!formatted.ok()) return format_fail(std::move(formatted).error());
  return std::move(formatted).value().text;
}

}  // namespace yelmo::template_formatter
