// safe_eval_transform (see safe_eval.h): wrap, parse, check that the parse stays inside the
// wrapper, rewrite in place, then turn the collected names and the comments into records of the
// author's text.
#include "python_safe_eval/safe_eval.h"

#include <algorithm>
#include <memory>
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
std::optional<std::string> check_wrapper_closed_last(const ParseState& state, std::string_view source) {
  const uint32_t last = static_cast<uint32_t>(state.source.size() - 1);
  int64_t depth = 0;
  for (const Token& token : state.tokens) {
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

// Line and column (both from 1, the column in characters) of offsets asked in ascending order. A
// line ends at "\n", "\r\n" or a lone "\r", as the tokenizer counts lines. Each lookup goes on
// from the previous one, so a long one-line expression with many names costs one pass over the text
// rather than one per name.
class AscendingPositions {
 public:
  explicit AscendingPositions(std::string_view text) : text_(text) {}

  LineColumn at(uint32_t offset) {
    offset = std::min(offset, static_cast<uint32_t>(text_.size()));
    if (offset < position_) *this = AscendingPositions(text_);  // out of order: start over
    for (; position_ < offset; ++position_) {
      const char c = text_[position_];
      const bool crlf = c == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n';
      if (c == '\n' || (c == '\r' && !crlf)) {
        ++line_;
        column_ = 1;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++column_;
      }
    }
    return {line_, column_};
  }

 private:
  std::string_view text_;
  uint32_t position_ = 0;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
};

// The records of the author's text, sorted by start (stably): text read back from the wrapped text,
// positions less the wrapper's prefix, lines counted from the source's first line.
std::vector<SafeEvalName> convert_names(std::vector<RecordedName>& recorded, std::string_view wrapped) {
  const auto by_start = [](const RecordedName& a, const RecordedName& b) { return a.start < b.start; };
  // The walk meets most names in text order already; the sort (which allocates) is for the rest.
  if (!std::is_sorted(recorded.begin(), recorded.end(), by_start)) {
    std::stable_sort(recorded.begin(), recorded.end(), by_start);
  }
  AscendingPositions positions(wrapped);
  std::vector<SafeEvalName> names;
  names.reserve(recorded.size());
  for (const RecordedName& name : recorded) {
    std::string_view text = name.start < name.end && name.end <= wrapped.size()
                                ? wrapped.substr(name.start, name.end - name.start)
                                : name.text;
    LineColumn place = positions.at(name.start);
    names.push_back({std::string(text), unwrap(name.start), unwrap(name.end), place.line - 1, place.column});
  }
  return names;
}

// The comments of the wrapped text as records of the author's text (same conversion as names).
std::vector<SafeEvalComment> convert_comments(std::string_view wrapped) {
  AscendingPositions positions(wrapped);
  std::vector<SafeEvalComment> comments;
  for (CommentSpan span : scan_python_comments(wrapped)) {
    LineColumn text_place = positions.at(span.start);
    LineColumn body_place = positions.at(span.start + 1);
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

// Wraps `source` into `state`, which must be empty, parses it and checks that the parse stays
// inside the wrapper. Returns the message of a refusal.
std::optional<std::string> parse_into(ParseState& state, std::string_view source) {
  state.source.reserve(source.size() + kWrapperOpen.size() + kWrapperClose.size());
  state.source.append(kWrapperOpen).append(source).append(kWrapperClose);
  if (auto message = parse_python_expression_at_into(state, source, kWrapperOffset)) return message;
  return check_wrapper_closed_last(state, source);
}

// Rewrites the parse in `state` where it stands (the parse belongs to this call alone), so that
// `state.body` becomes the rewritten expression. Returns the message of a refusal.
std::optional<std::string> rewrite_parsed(ParseState& state, SafeEvalRewriter& rewriter) {
  rewriter.offset = kWrapperOffset;
  rewriter.arena = &state.arena;
  safe_eval_rewrite_expr(rewriter, state.body);
  return std::move(rewriter.error);
}

std::optional<std::string> rewrite_into(ParseState& state, SafeEvalRewriter& rewriter, std::string_view source) {
  if (auto message = parse_into(state, source)) return message;
  return rewrite_parsed(state, rewriter);
}

// The parse state and output buffer of safe_eval_source_reused, kept per thread from call to call
// so that their text, token, arena and output buffers are reused: a call on a short expression
// then allocates nothing. A state whose text, tokens or output grew past kRetainedBytes for a long
// text is released after the call rather than kept for the thread's lifetime (its arena keeps at
// most one block of bounded size by itself). One thread-local record, so that a call looks up the
// thread's storage once.
constexpr size_t kRetainedBytes = 64 * 1024;

struct ThreadScratch {
  ParseState state;
  std::string out;
  std::vector<RecordedName> used;  // safe_eval_analyse's lists, lent to its rewriter
  std::vector<RecordedName> assigned;

  bool grown() const {
    return state.source.capacity() > kRetainedBytes || state.tokens.capacity() * sizeof(Token) > kRetainedBytes ||
           out.capacity() > kRetainedBytes;
  }
  bool lists_grown() const { return (used.capacity() + assigned.capacity()) * sizeof(RecordedName) > kRetainedBytes; }
};

thread_local std::unique_ptr<ThreadScratch> thread_scratch;

ThreadScratch& scratch() {
  std::unique_ptr<ThreadScratch>& slot = thread_scratch;
  if (slot == nullptr) slot = std::make_unique<ThreadScratch>();
  return *slot;
}

// safe_eval_source (the three-argument form) over `state`.
std::optional<std::string> print_source(ParseState& state, std::string_view source, std::string& out,
                                        bool* printed_directly) {
  out.clear();
  if (printed_directly != nullptr) *printed_directly = false;
  state.clear();
  std::optional<std::string> message = parse_into(state, source);
  if (message) return message;
  // Printed while walking the parse; an expression the walk hands back (a refusal among them,
  // whose message the rewrite alone tells) takes the rewrite and the code generator.
  if (safe_eval_print_direct(out, *state.body, state.source, kWrapperOffset)) {
    if (printed_directly != nullptr) *printed_directly = true;
    return std::nullopt;
  }
  out.clear();
  SafeEvalRewriter rewriter;
  rewriter.record_names = false;  // the lists are not part of the result
  message = rewrite_parsed(state, rewriter);
  if (!message) append_expression(out, *state.body, state.source);
  return message;
}

}  // namespace

support::Result<SafeEvalOutput, std::string> safe_eval_transform(std::string_view source) {
  auto state = std::make_unique<ParseState>();
  SafeEvalRewriter rewriter;
  if (auto message = rewrite_into(*state, rewriter, source)) return support::unexpected(std::move(*message));
  std::string_view text = state->source;
  std::vector<SafeEvalName> used = convert_names(rewriter.used_variables, text);
  std::vector<SafeEvalName> assigned = convert_names(rewriter.assigned_names, text);
  std::vector<SafeEvalComment> comments = convert_comments(text);
  return SafeEvalOutput{ParsedExpression(std::move(state)), std::move(used), std::move(assigned), std::move(comments)};
}

support::Result<SafeEvalAnalysis, std::string> safe_eval_analyse(std::string_view source) {
  ThreadScratch& thread = scratch();
  ParseState& state = thread.state;
  state.clear();
  SafeEvalRewriter rewriter;
  rewriter.build_tree = false;
  rewriter.used_variables.swap(thread.used);
  rewriter.assigned_names.swap(thread.assigned);
  std::optional<std::string> message = rewrite_into(state, rewriter, source);
  support::Result<SafeEvalAnalysis, std::string> result =
      message ? support::Result<SafeEvalAnalysis, std::string>(support::unexpected(std::move(*message)))
              : SafeEvalAnalysis{convert_names(rewriter.used_variables, state.source),
                                 convert_names(rewriter.assigned_names, state.source), convert_comments(state.source)};
  // The lists go back to the thread, empty, with their capacity.
  rewriter.used_variables.clear();
  rewriter.assigned_names.clear();
  rewriter.used_variables.swap(thread.used);
  rewriter.assigned_names.swap(thread.assigned);
  if (thread.grown() || thread.lists_grown()) thread_scratch.reset();
  return result;
}

support::Result<support::Unit, std::string> safe_eval_source(std::string_view source, std::string& out,
                                                             bool* printed_directly) {
  ThreadScratch& thread = scratch();
  std::optional<std::string> message = print_source(thread.state, source, out, printed_directly);
  if (thread.grown()) thread_scratch.reset();
  if (message) return support::unexpected(std::move(*message));
  return support::Unit{};
}

std::optional<std::string> detail::safe_eval_source_reused(std::string_view source, TakeText take, void* context) {
  ThreadScratch& thread = scratch();
  std::optional<std::string> message = print_source(thread.state, source, thread.out, nullptr);
  if (!message) take(context, thread.out);
  if (thread.grown()) thread_scratch.reset();
  return message;
}

support::Result<std::string, std::string> safe_eval_source(std::string_view source) {
  std::string out;
  auto done = safe_eval_source(source, out);
  if (!done.ok()) return support::unexpected(std::move(done).error());
  return out;
}

}  // namespace yelmo::python_safe_eval
