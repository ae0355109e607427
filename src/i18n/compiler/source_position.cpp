// Byte offset to line and column (source_position.h).
#include "i18n/compiler/source_position.h"

#include <algorithm>

#include "support/internal_fault.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {

// Scans a source once, recording where lines begin and how many characters precede each block of
// bytes, so that a lookup needs only a binary search and a count within one block. UTF-8
// continuation bytes are not counted, which makes columns count code points rather than bytes.
// Callers pass the text again with each lookup, and only its length is compared with the indexed
// one.
SourceLineIndex::SourceLineIndex(std::string_view source) : size_(source.size()) {
  block_characters_.reserve(source.size() / kBlockBytes + 1);
  size_t characters = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    // Recorded before byte `i` is counted, so the entry covers only what precedes the block.
    if (i % kBlockBytes == 0 && i != 0) block_characters_.push_back(characters);
    const auto byte = static_cast<unsigned char>(source[i]);
    if ((byte & 0xC0) != 0x80) ++characters;
    if (byte == '\n') line_starts_.push_back(i + 1);
  }
  // The block that an offset at the very end falls in.
  if (block_characters_.size() <= source.size() / kBlockBytes) block_characters_.push_back(characters);
}

size_t SourceLineIndex::characters_before(std::string_view source, size_t offset) const {
  const size_t block = offset / kBlockBytes;
  return block_characters_[block] + support::count_chars(source, block * kBlockBytes, offset);
}

LineColumn SourceLineIndex::line_column(std::string_view source, size_t offset) const {
  if (source.size() != size_) throw support::InternalFault("line index used with another source");
  if (offset > source.size()) offset = source.size();
  if (!support::is_char_boundary(source, offset)) {
    throw support::InternalFault("catalog source offset is not on a character boundary");
  }
  // The last line start at or before the offset: a line feed just before it counts.
  const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  // In "aé\nbc" the lines start at 0 and 4. Offset 5 has both starts at or before it, so the line
  // is 2; 4 characters precede it and 3 precede the line, so the column is 1 + 4 - 3 = 2.
  const size_t line = static_cast<size_t>(after - line_starts_.begin());
  const size_t line_start = line_starts_[line - 1];
  return LineColumn{line, 1 + characters_before(source, offset) - characters_before(source, line_start)};
}

LineColumn source_offset_to_line_column(std::string_view source, size_t offset) {
  // Scans the whole source for a single answer; for several offsets, keep one SourceLineIndex.
  return SourceLineIndex(source).line_column(source, offset);
}

}  // namespace yelmo::i18n::compiler
