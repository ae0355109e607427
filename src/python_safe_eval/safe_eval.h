// safe_eval_transform: the one entry into the sandbox rewrite. It parses the author's Python
// expression inside a small wrapper, rewrites the tree so that every access goes through the
// sandbox functions (rewriter.h), and returns the rewritten tree with three position-annotated
// lists: the free variables read, the names assigned with the walrus operator, and the comments.
// Its caller is the template parser's Python back-end, which keeps the lists; the Python function
// safe_eval(source) takes safe_eval_source_reused, which prints the same rewrite without building
// the tree (and tells refusals through the rewrite itself). Plain C++; nothing of one call reaches
// the next but the reused buffers of the calling thread.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <string_view>
#include <vector>

#include "python_safe_eval/safe_eval_output.h"
#include "python_syntax/ast.h"
#include "python_syntax/parser.h"
#include "support/result.h"

namespace yelmo::python_safe_eval {

// The successful result. It owns the parse (wrapped text, tokens and the arena of the tree); the
// expression points into it and stays valid for as long as the output lives, moves included.
struct SafeEvalOutput {
  python_syntax::ParsedExpression parsed;
  std::vector<SafeEvalName> used_variables;  // free reads, one per occurrence, sorted by start
  std::vector<SafeEvalName> assigned_names;  // walrus targets, sorted by start
  std::vector<SafeEvalComment> comments;     // in text order

  // The rewritten expression (node ranges are positions in the wrapped text "(\n" + source + "\n)").
  const python_syntax::Expr& expression() const { return *parsed.body(); }
};

// Rewrites `source` (UTF-8, the author's text). On failure the result is one message text:
// "Parse error: ..." for text that is no single expression (positions and snippet relative to the
// source), or the rewriter's last error, "Validation Error: ..." or "SyntaxError: ...", for a
// refused construct or a rebinding. Never throws for any input; positions in the output are byte
// offsets into `source`, lines count from its first line.
support::Result<SafeEvalOutput, std::string> safe_eval_transform(std::string_view source);

// What safe_eval_transform tells besides the rewritten tree, for a caller that keeps only that: the
// same lists, or the same message, found by the same walk without building the sandbox calls. The
// parse goes into the reused state of the calling thread (see safe_eval_source_reused).
struct SafeEvalAnalysis {
  std::vector<SafeEvalName> used_variables;  // as SafeEvalOutput's
  std::vector<SafeEvalName> assigned_names;
  std::vector<SafeEvalComment> comments;
};
support::Result<SafeEvalAnalysis, std::string> safe_eval_analyse(std::string_view source);

// safe_eval_transform, then the rewritten expression printed as Python source on one line: what the
// Python function safe_eval returns.
support::Result<std::string, std::string> safe_eval_source(std::string_view source);

// The same, printed into `out` (emptied first, its capacity kept): the form for a caller that
// reuses one buffer from call to call. The text is printed while walking the parse, without
// building the rewritten tree; an expression the walk does not print (a refused one, an f-string or
// t-string) goes through the rewrite and the code generator, which give the same text or message.
// `printed_directly`, when given, tells which it was.
support::Result<support::Unit, std::string> safe_eval_source(std::string_view source, std::string& out,
                                                             bool* printed_directly = nullptr);

namespace detail {
using TakeText = void (*)(void* context, std::string_view text);
std::optional<std::string> safe_eval_source_reused(std::string_view source, TakeText take, void* context);
}  // namespace detail

// safe_eval_source printed into a buffer of the calling thread that is reused from call to call
// (one that a long text grew is let go after the call): `take(text)` receives the text while it is
// valid, and must not throw. Returns the refusal message, if any; `take` is then not called.
template <typename Take>
std::optional<std::string> safe_eval_source_reused(std::string_view source, Take&& take) {
  return detail::safe_eval_source_reused(
      source, [](void* context, std::string_view text) { (*static_cast<std::remove_reference_t<Take>*>(context))(text); },
      &take);
}

}  // namespace yelmo::python_safe_eval
