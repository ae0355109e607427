// The comment scanner of the sandbox rewrite. It finds the "#" comments of a Python expression text
// by a plain byte scan that only knows string literals (so a "#" inside a string is no comment);
// the parser's token stream is not needed. safe_eval_transform runs it over the wrapped text and
// turns the spans into SafeEvalComment records of the author's text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace yelmo::python_safe_eval {

// One comment: [start, end) runs from its "#" up to the line break (excluded) or the end of the
// text; the body starts one byte after the "#".
struct CommentSpan {
  uint32_t start;
  uint32_t end;
};

// Every comment of `text` in text order. The scan is linear and never fails: an unterminated string
// simply runs to the end of the text. String prefixes (r, b, f, t ...) need no handling: the letter
// is skipped and the quote after it opens the string.
std::vector<CommentSpan> scan_python_comments(std::string_view text);

}  // namespace yelmo::python_safe_eval
