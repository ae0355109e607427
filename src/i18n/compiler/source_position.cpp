// Byte offset to line and column (source_position.h).
#include "i18n/compiler/source_position.h"

#include "support/internal_fault.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {

LineColumn source_offset_to_line_column(std::string_view source, size_t offset) {
  if (offset > source.size()) offset = source.size();
  if (!support::is_char_boundary(source, offset)) {
    throw support::InternalFault("catalog source offset is not on a character boundary");
  }
  std::string_view before = source.substr(0, offset);
  LineColumn position;
  size_t line_start = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\n') {
      ++position.line;
      line_start = i + 1;
    }
  }
  position.column = 1 + support::count_chars(before, line_start, before.size());
  return position;
}

}  // namespace yelmo::i18n::compiler
