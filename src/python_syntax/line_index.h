// LineIndex: byte offset to 1-based line and character column of one source text. A line ends at
// "\n", "\r\n" (counted once) or a lone "\r", as the tokenizer counts lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace yelmo::python_syntax {

struct LineColumn {
  uint32_t line;    // from 1
  uint32_t column;  // from 1, in characters (code points) from the start of the line
};

class LineIndex {
 public:
  // Keeps a view of `text`: the text must outlive the index.
  explicit LineIndex(std::string_view text);

  // Line and column of `offset`; an offset past the end counts as the end. An offset inside a
  // character counts the characters that start before it.
  LineColumn line_column(uint32_t offset) const;

  uint32_t line_count() const { return static_cast<uint32_t>(line_starts_.size()); }
  // Byte offset where `line` (from 1, at most line_count()) starts.
  uint32_t line_start(uint32_t line) const { return line_starts_[line - 1]; }

 private:
  std::string_view text_;
  std::vector<uint32_t> line_starts_;
};

}  // namespace yelmo::python_syntax
