// Line starts are found once; each lookup is a binary search and a character count.
#include "python_syntax/line_index.h"

#include <algorithm>

#include "support/utf8.h"

namespace yelmo::python_syntax {

// The constructor records 0 and the byte after each line break, so the list of starts is sorted
// and never empty, and line_column depends on both.
LineIndex::LineIndex(std::string_view text) : text_(text) {
  line_starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      line_starts_.push_back(static_cast<uint32_t>(i + 1));
    } else if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line_starts_.push_back(static_cast<uint32_t>(i + 1));
    }
  }
}

LineColumn LineIndex::line_column(uint32_t offset) const {
  if (offset > text_.size()) offset = static_cast<uint32_t>(text_.size());
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  size_t line = static_cast<size_t>(after - line_starts_.begin());
  uint32_t start = line_starts_[line - 1];
  return LineColumn{static_cast<uint32_t>(line), static_cast<uint32_t>(support::count_chars(text_, start, offset) + 1)};
}

}  // namespace yelmo::python_syntax
