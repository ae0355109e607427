// ColumnIndex and ProjectedColumns; see columns.h.
#include "template_formatter/columns.h"

#include <algorithm>
#include <cstring>

namespace yelmo::template_formatter {
namespace {

// Must stay a multiple of 8: the constructor reads each block as whole 8-byte words.
constexpr uint32_t kBlock = 16;  // bytes per counted block: a query counts fewer than this many

bool is_break(char c) { return c == '\n' || c == '\r'; }
bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

ColumnIndex::ColumnIndex(std::string_view text) : text_(text) {
  block_chars_.reserve(text.size() / kBlock + 1);
  uint32_t count = 0;
  const uint32_t size = static_cast<uint32_t>(text.size());
  uint32_t i = 0;
  // Eight bytes at a time: the characters are the bytes that do not continue a sequence, and a
  // word without a line feed or carriage return adds no line.
  for (; i + kBlock <= size; i += kBlock) {
    block_chars_.push_back(count);
    for (uint32_t at = i; at < i + kBlock; at += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
      // A continuation byte has bit 7 set and bit 6 clear; the shift lines bit 6 up with bit 7,
      // leaving one high bit per such byte. The multiplication then sums these into the top byte:
      // one continuation byte in the word gives 8 - 1 = 7 characters.
      const uint64_t continuation = word & kHighs & ~(word << 1);
      count += 8 - static_cast<uint32_t>(((continuation >> 7) * kOnes) >> 56);
      // XOR turns a matching byte into zero, which the next line detects. A borrow can also flag a
      // byte above a real match, so the loop tests each byte again.
      const uint64_t lf = word ^ (kOnes * '\n'), cr = word ^ (kOnes * '\r');
      const bool maybe_break = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
      if (maybe_break) {
        for (uint32_t j = at; j < at + 8; ++j) {
          if (is_break(text[j])) line_starts_.push_back(j + 1);
        }
      }
    }
  }
  for (; i < size; ++i) {
    if (i % kBlock == 0) block_chars_.push_back(count);
    count += starts_char(text[i]);
    if (is_break(text[i])) line_starts_.push_back(i + 1);
  }
  // A 32-byte text needs entry 2 for position 32, and an empty text gets its only entry here.
  block_chars_.push_back(count);  // a position at the very end of a text of whole blocks
}

uint32_t ColumnIndex::chars_before(uint32_t position) const {
  position = std::min<uint32_t>(position, static_cast<uint32_t>(text_.size()));
  // For position 29: take the count stored for block 1, add the word at 16 to 23, then test bytes
  // 24 to 28 singly.
  uint32_t block = position / kBlock;
  uint32_t count = block_chars_[block];
  uint32_t i = block * kBlock;
  for (; i + 8 <= position; i += 8) {
    uint64_t word;
    std::memcpy(&word, text_.data() + i, 8);
    const uint64_t continuation = word & 0x8080808080808080ull & ~(word << 1);
    count += 8 - static_cast<uint32_t>(((continuation >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; i < position; ++i) count += starts_char(text_[i]);
  return count;
}

uint32_t ColumnIndex::line_start(uint32_t position) const {
  // A position equal to a line start belongs to that line: in "ab\ncd" offset 3 gives 3, while
  // offset 2 gives 0.
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  return after == line_starts_.begin() ? 0 : *(after - 1);
}

uint32_t ColumnIndex::column(uint32_t position) const { return chars(line_start(position), position); }

uint32_t ColumnIndex::suffix(uint32_t position) const {
  auto next = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
  uint32_t end = next == line_starts_.end() ? static_cast<uint32_t>(text_.size()) : *next - 1;
  return chars(position, end);
}

uint32_t ProjectedColumns::column(uint32_t position) const {
  // The present column holds if a break in the old text separates the last edit from the position.
  // Otherwise, after an edit ending at column 4, a position five characters on is at 9.
  if (!any_ || position < last_end_ || index_.line_start(position) > last_end_) return index_.column(position);
  return last_column_ + index_.chars(last_end_, position);
}

void ProjectedColumns::record_break(uint32_t start, uint32_t end, std::string_view newline, uint32_t indent) {
  if (!enabled_ || (any_ && start < last_end_)) return;
  if (!moved_) {
    const std::string_view old = index_.text().substr(start, end - start);
    // Only an exact match counts as unmoved: old text "\n" plus four spaces, with indent 4, leaves
    // the flag alone.
    moved_ = old.size() != newline.size() + indent || old.substr(0, newline.size()) != newline ||
             old.find_first_not_of(' ', newline.size()) != std::string_view::npos;
  }
  any_ = true;
  last_end_ = end;
  last_column_ = indent;
}

void ProjectedColumns::record(uint32_t start, uint32_t end, std::string_view replacement) {
  if (!enabled_ || (any_ && start < last_end_)) return;
  moved_ = moved_ || index_.text().substr(start, end - start) != replacement;
  // Read before the fields below are overwritten, because column() builds on the previous edit.
  uint32_t column_after = column(start);
  size_t last_break = std::string_view::npos;
  for (size_t i = replacement.size(); i > 0; --i) {
    if (is_break(replacement[i - 1])) {
      last_break = i - 1;
      break;
    }
  }
  std::string_view tail = last_break == std::string_view::npos ? replacement : replacement.substr(last_break + 1);
  uint32_t tail_chars = 0;
  for (char c : tail) tail_chars += starts_char(c);
  // A break in the replacement restarts the count: "a\nbcd" ends at column 3, while "xy" placed at
  // column 5 ends at 7.
  column_after = last_break == std::string_view::npos ? column_after + tail_chars : tail_chars;
  any_ = true;
  last_end_ = end;
  last_column_ = column_after;
}

}  // namespace yelmo::template_formatter
