// LineIndex: line and column of a byte offset in one text. Lines count from 1 and end at a line
// feed, a carriage return followed by a line feed, or a lone carriage return (as the Python
// tokenizer reads them); columns count characters from 1 at the start of the line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/utf8.h"

namespace yelmo::python_safe_eval {

struct LineColumn {
  uint32_t line;
  uint32_t column;
};

class LineIndex {
 public:
  // `text` must outlive the index.
  explicit LineIndex(std::string_view text) : text_(text) {
    line_starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        line_starts_.push_back(static_cast<uint32_t>(i + 1));
      }
    }
  }

  // Offsets past the end count as the end of the text.
  LineColumn at(uint32_t offset) const {
    offset = std::min<uint32_t>(offset, static_cast<uint32_t>(text_.size()));
    auto next = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    uint32_t line_start = *(next - 1);
    return {static_cast<uint32_t>(next - line_starts_.begin()),
            static_cast<uint32_t>(support::count_chars(text_, line_start, offset) + 1)};
  }

 private:
  std::string_view text_;
  std::vector<uint32_t> line_starts_;
};

}  // namespace yelmo::python_safe_eval
