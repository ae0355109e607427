// Lines and columns of byte offsets in one catalog source: the one rule every located catalog
// error uses. Only a line feed ends a line (a carriage return is an ordinary character), and a
// column counts characters (UTF-8 lead bytes), so a tab or a four-byte character is one column.
#pragma once

#include <cstddef>
#include <string_view>

namespace yelmo::i18n::compiler {

struct LineColumn {
  size_t line = 1;
  size_t column = 1;
  bool operator==(const LineColumn&) const = default;
};

// Both counted from 1. An offset past the end is clamped to the end. An offset inside a
// multi-byte character is a broken invariant of the caller (spans come from the parser or from
// scans that stop at character boundaries): an InternalFault.
LineColumn source_offset_to_line_column(std::string_view source, size_t offset);

}  // namespace yelmo::i18n::compiler
