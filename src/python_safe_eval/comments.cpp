// The byte scan behind scan_python_comments: outside a string a quote opens one (three equal quotes
// a triple-quoted one) and "#" starts a comment; inside a string a backslash skips the next byte and
// only the opening quote (three of them for a triple-quoted string) closes it.
#include "python_safe_eval/comments.h"

namespace yelmo::python_safe_eval {

std::vector<CommentSpan> scan_python_comments(std::string_view text) {
  std::vector<CommentSpan> comments;
  // Most expressions hold no "#" at all: one memchr answers for them.
  if (text.find('#') == std::string_view::npos) return comments;
  const size_t size = text.size();
  size_t i = 0;
  char quote = 0;       // the quote of the open string, 0 outside a string
  bool triple = false;  // whether the open string is triple-quoted
  while (i < size) {
    const char c = text[i];
    if (quote == 0) {
      if (c == '"' || c == '\'') {
        quote = c;
        triple = i + 2 < size && text[i + 1] == c && text[i + 2] == c;
        i += triple ? 3 : 1;
      } else if (c == '#') {
        size_t end = i + 1;
        while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
        comments.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end)});
        i = end;
      } else {
        ++i;
      }
    } else if (c == '\\' && i + 1 < size) {
      i += 2;
    } else if (c == quote && !triple) {
      quote = 0;
      ++i;
    } else if (c == quote && i + 2 < size && text[i + 1] == quote && text[i + 2] == quote) {
      quote = 0;
      i += 3;
    } else {
      ++i;
    }
  }
  return comments;
}

}  // namespace yelmo::python_safe_eval
