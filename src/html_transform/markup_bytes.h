// Byte classes and name tests shared by the passes over finished HTML (the marker scanner and the
// transform reader). Every decision these passes make looks at ASCII bytes only, and names compare
// with ASCII case folding; non-ASCII bytes are never whitespace, delimiters or letters.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "template_parser/tag_names.h"

namespace yelmo::html_transform {

// Bit flags of kByteClass.
inline constexpr uint8_t kSpaceByte = 1;   // tab, line feed, form feed, carriage return, space
inline constexpr uint8_t kSlashByte = 2;   // "/"
inline constexpr uint8_t kCloseByte = 4;   // ">"
inline constexpr uint8_t kEqualsByte = 8;  // "="
inline constexpr uint8_t kQuoteByte = 16;  // '"' and "'"
inline constexpr uint8_t kLetterByte = 32; // A-Z, a-z

inline constexpr std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> table{};
  // Vertical tab (0x0B) is deliberately not whitespace.
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) table[c] |= kSpaceByte;
  table['/'] |= kSlashByte;
  table['>'] |= kCloseByte;
  table['='] |= kEqualsByte;
  table['"'] |= kQuoteByte;
  table['\''] |= kQuoteByte;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<size_t>(c)] |= kLetterByte;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<size_t>(c)] |= kLetterByte;
  return table;
}();

inline bool has_class(char c, uint8_t classes) { return (kByteClass[static_cast<unsigned char>(c)] & classes) != 0; }
inline bool is_markup_space(char c) { return has_class(c, kSpaceByte); }
inline bool is_ascii_letter(char c) { return has_class(c, kLetterByte); }

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Same length and equal bytes after folding A-Z to a-z.
inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The 14 void elements, compared ASCII case-insensitively.
inline bool is_void_element_name(std::string_view name) {
  if (name.size() < 2 || name.size() > 6) return false;
  for (std::string_view candidate : template_parser::kHtmlVoidElements) {
    if (ascii_iequals(name, candidate)) return true;
  }
  return false;
}

// Elements whose body is text up to their own end tag.
inline constexpr std::array<std::string_view, 4> kRawTextElementNames = {"style", "title", "script", "textarea"};

inline bool is_raw_text_element_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 8) return false;
  for (std::string_view candidate : kRawTextElementNames) {
    if (ascii_iequals(name, candidate)) return true;
  }
  return false;
}

// Offset of the first occurrence of `needle` in text[from, end), or text.size() when there is none.
inline size_t find_from(std::string_view text, size_t from, std::string_view needle) {
  size_t found = text.find(needle, from);
  return found == std::string_view::npos ? text.size() : found;
}

// Offset of the first byte `c` in text[from, end), or text.size().
inline size_t find_byte(std::string_view text, size_t from, char c) {
  if (from >= text.size()) return text.size();
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace yelmo::html_transform
