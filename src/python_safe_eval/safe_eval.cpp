// safe_eval_transform (see safe_eval.h): wrap, parse, check that the parse stays inside the
// wrapper, rewrite in place, then turn the collected names and the comments into records of the
// author's text.
#include "python_safe_eval/safe_eval.h"

#include <algorithm>
#include <optional>

#include "python_safe_eval/comments.h"
#include "python_safe_eval/expression_front_end.h"
#include "python_safe_eval/rewriter.h"
#include "python_syntax/code_generator.h"
#include "python_syntax/line_index.h"

namespace yelmo::python_safe_eval {

using namespace python_syntax;

namespace {

// The wrapper: a source that spans several lines, ends in a comment, or is a bare tuple or
// generator expression still parses, and a blank source is the empty tuple.
constexpr std::string_view kWrapperOpen = "(\n";
constexpr std::string_view kWrapperClose = "\n)";
constexpr uint32_t kWrapperOffset = 2;  // the source starts at this byte of the wrapped text, on line 2

uint32_t unwrap(uint32_t position) { return position > kWrapperOffset ? position - kWrapperOffset : 0; }

// A source that closes the wrapper's parenthesis early and opens another ("x)(y", "a) + (b")
// parses as a different expression than the author wrote; it is refused at that parenthesis.
std::optional<std::string> check_wrapper_closed_last(const ParsedExpression& parsed, std::string_view source) {
  const uint32_t last = static_cast<uint32_t>(parsed.source().size() - 1);
  int64_t depth = 0;
  for (const Token& token : parsed.tokens()) {
    if (token.kind == TokenKind::kLpar) {
      ++depth;
    } else if (token.kind == TokenKind::kRpar && --depth == 0) {
      if (token.start == last) return std::nullopt;
      PythonSyntaxError error{SyntaxErrorKind::kSyntax, "unmatched ')'", token.start, token.end};
      return remap_byte_ranges("Parse error: " + error.display(), source, kWrapperOffset);
    }
  }
  return std::nullopt;
}

std::vector<SafeEvalName> convert_names(std::vector<RecordedName>& recorded, std::string_view wrapped,
                                        const LineIndex& index) {
  std::vector<SafeEvalName> names;
  names.reserve(recorded.size());
  for (const RecordedName& name : recorded) {
    std::string_view text = name.start < name.end && name.end <= wrapped.size()
                                ? wrapped.substr(name.start, name.end - name.start)
                                : name.text;
    LineColumn place = index.line_column(name.start);
    names.push_back({std::string(text), unwrap(name.start), unwrap(name.end), place.line - 1, place.column});
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const SafeEvalName& a, const SafeEvalName& b) { return a.start < b.start; });
  return names;
}

std::vector<SafeEvalComment> convert_comments(std::string_view wrapped, const LineIndex& index) {
  std::vector<SafeEvalComment> comments;
  for (CommentSpan span : scan_python_comments(wrapped)) {
    LineColumn text_place = index.line_column(span.start);
    LineColumn body_place = index.line_column(span.start + 1);
    SafeEvalComment& c = comments.emplace_back();
    c.text = std::string(wrapped.substr(span.start, span.end - span.start));
    c.start = unwrap(span.start);
    c.end = unwrap(span.end);
    c.line = text_place.line - 1;
    c.column = text_place.column;
    c.body = c.text.substr(1);
    c.body_start = unwrap(span.start + 1);
    c.body_end = unwrap(span.end);
    c.body_line = body_place.line - 1;
    c.body_column = body_place.column;
  }
  return comments;
}

// The rewrite; the result lists are made only when `collect` is set (safe_eval discards them).
support::Result<SafeEvalOutput, std::string> transform(std::string_view source, bool collect) {
  std::string wrapped;
  wrapped.reserve(source.size() + kWrapperOpen.size() + kWrapperClose.size());
  wrapped.append(kWrapperOpen).append(source).append(kWrapperClose);

  auto parse = parse_python_expression_at(wrapped, source, kWrapperOffset);
  if (!parse.ok()) return support::unexpected(std::move(parse).error());
  ParsedExpression parsed = std::move(parse).value();
  if (auto escape = check_wrapper_closed_last(parsed, source)) return support::unexpected(std::move(*escape));

  // The parse belongs to this call alone, so the tree is rewritten where it stands.
  SafeEvalRewriter rewriter;
  rewriter.offset = kWrapperOffset;
  rewriter.arena = &parsed.arena();
  rewriter.used_variables.reserve(16);
  Expr* body = parsed.body();
  safe_eval_rewrite_expr(rewriter, body);
  parsed.set_body(body);
  if (rewriter.error) return support::unexpected(std::move(*rewriter.error));
  if (!collect) return SafeEvalOutput{std::move(parsed), {}, {}, {}};

  std::string_view text = parsed.source();
  LineIndex index(text);
  std::vector<SafeEvalName> used = convert_names(rewriter.used_variables, text, index);
  std::vector<SafeEvalName> assigned = convert_names(rewriter.assigned_names, text, index);
  std::vector<SafeEvalComment> comments = convert_comments(text, index);
  return SafeEvalOutput{std::move(parsed), std::move(used), std::move(assigned), std::move(comments)};
}

}  // namespace

support::Result<SafeEvalOutput, std::string> safe_eval_transform(std::string_view source) {
  return transform(source, true);
}

support::Result<std::string, std::string> safe_eval_source(std::string_view source) {
  auto output = transform(source, false);
  if (!output.ok()) return support::unexpected(std::move(output).error());
  return generate_expression(output.value().expression(), output.value().parsed.source());
}

}  // namespace yelmo::python_safe_eval
