// Lines and columns of byte offsets in one catalog source: the one rule every located catalog
// error uses. Only a line feed ends a line (a carriage return is an ordinary character), and a
// column counts characters (UTF-8 lead bytes), so a tab or a four-byte character is one column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace yelmo::i18n::compiler {

struct LineColumn {
  size_t line = 1;
  size_t column = 1;
  bool operator==(const LineColumn&) const = default;
};

// The line starts and running character counts of one source, found in one pass, so that each
// lookup costs a binary search and a count over at most one block of bytes, however long the
// source or its lines. The index keeps no view of the text: each lookup is handed the same text
// the index was built from (a moved std::string may move its bytes).
class SourceLineIndex {
 public:
  SourceLineIndex() = default;
  explicit SourceLineIndex(std::string_view source);

  // As source_offset_to_line_column, for the source the index was built from.
  LineColumn line_column(std::string_view source, size_t offset) const;

 private:
  // Characters counted once per this many bytes.
  static constexpr size_t kBlockBytes = 256;
  size_t characters_before(std::string_view source, size_t offset) const;

  size_t size_ = 0;
  std::vector<size_t> line_starts_{0};
  std::vector<size_t> block_characters_{0};  // characters before byte i * kBlockBytes
};

// Both counted from 1. An offset past the end is clamped to the end. An offset inside a
// multi-byte character is a broken invariant of the caller (spans come from the parser or from
// scans that stop at character boundaries): an InternalFault. Indexes the whole source: a caller
// that places many offsets in one source keeps a SourceLineIndex instead.
LineColumn source_offset_to_line_column(std::string_view source, size_t offset);

}  // namespace yelmo::i18n::compiler
