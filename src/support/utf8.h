// UTF-8 helpers over byte offsets. Texts handed to the core are valid UTF-8 (they come from Python
// `str` objects), so decoding here assumes well-formed input and only guards the bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace yelmo::support {

// True when `offset` is a character boundary of `text` (0 and text.size() included).
inline bool is_char_boundary(std::string_view text, size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// A half-open byte range of a text.
struct CharRange {
  size_t begin;
  size_t end;
};

// [begin, end) widened to whole characters of `text`: both ends are clamped to the text, then
// `begin` moves back to the lead byte of the character it falls in and `end` forward past the
// character it cuts. Every text a message, snippet or quoted form takes from a slice of its input
// goes through this (or char_slice), so that no range an error carries can split a character.
inline CharRange widen_to_char_boundaries(std::string_view text, size_t begin, size_t end) {
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  end = end < text.size() ? end : text.size();
  begin = begin < end ? begin : end;
  while (begin > 0 && begin < text.size() && continuation(begin)) --begin;
  while (end < text.size() && continuation(end)) ++end;
  return {begin, end};
}

// The text of [begin, end) widened to whole characters (see widen_to_char_boundaries).
inline std::string_view char_slice(std::string_view text, size_t begin, size_t end) {
  const CharRange range = widen_to_char_boundaries(text, begin, end);
  return text.substr(range.begin, range.end - range.begin);
}

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a character boundary.
inline std::string_view char_prefix(std::string_view text, size_t max_bytes) {
  if (max_bytes >= text.size()) return text;
  while (max_bytes > 0 && (static_cast<unsigned char>(text[max_bytes]) & 0xC0) == 0x80) --max_bytes;
  return text.substr(0, max_bytes);
}

// Byte length of the character whose lead byte is `lead` (1 for a stray continuation byte).
inline size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// True when every byte of `text` is ASCII: 32 bytes at a time, then 8, then single bytes.
inline bool is_ascii(std::string_view text) {
  const char* p = text.data();
  const size_t size = text.size();
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    uint64_t words[4];
    std::memcpy(words, p + i, 32);
    seen |= words[0] | words[1] | words[2] | words[3];
  }
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    seen |= word;
  }
  for (; i < size; ++i) seen |= static_cast<unsigned char>(p[i]);
  return (seen & 0x8080808080808080u) == 0;
}

// Copies `size` bytes from `from` to `to` (which may not overlap) and tells whether all were ASCII.
inline bool copy_and_check_ascii(char* to, const char* from, size_t size) {
  std::memcpy(to, from, size);
  return is_ascii(std::string_view(from, size));
}

struct DecodedChar {
  char32_t code_point;
  size_t length;  // bytes consumed
};

// Decodes the character starting at `offset` (offset < text.size()).
inline DecodedChar decode_utf8(std::string_view text, size_t offset) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  unsigned char lead = byte(0);
  size_t length = utf8_sequence_length(lead);
  if (offset + length > text.size()) return {lead, 1};
  switch (length) {
    case 2:
      return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    case 3:
      return {static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)), 3};
    case 4:
      return {static_cast<char32_t>(((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                                    (byte(3) & 0x3F)),
              4};
    default:
      return {lead, 1};
  }
}

// True when `predicate(code_point)` holds for any character of `text`; stops at the first.
template <typename Predicate>
bool any_code_point(std::string_view text, Predicate&& predicate) {
  for (size_t offset = 0; offset < text.size();) {
    const DecodedChar decoded = decode_utf8(text, offset);
    if (predicate(decoded.code_point)) return true;
    offset += decoded.length;
  }
  return false;
}

// Appends the UTF-8 encoding of `code_point` to `out`.
template <typename String>
void append_utf8(String& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Number of characters in text[begin, end).
inline size_t count_chars(std::string_view text, size_t begin, size_t end) {
  size_t count = 0;
  for (size_t i = begin; i < end && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace yelmo::support
