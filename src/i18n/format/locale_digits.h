// Small text helpers of the input parsers: the value of a locale digit, the check for bidi
// controls, and the removal of the bidi marks (U+200E, U+200F, U+061C) that formatters put around fields and that typed input may
// carry.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace yelmo::i18n::format {

// The digit value 0..9 of `c` among the locale's ten digits, or -1.
inline int locale_digit_value(const std::array<char32_t, 10>& digits, char32_t c) {
  for (int i = 0; i < 10; ++i) {
    if (digits[static_cast<size_t>(i)] == c) return i;
  }
  return -1;
}

// `text` without U+200E, U+200F and U+061C; every other character kept.
inline std::string strip_bidi_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    std::string_view rest = text.substr(i);
    if (rest.substr(0, 3) == "\u200e" || rest.substr(0, 3) == "\u200f") {
      i += 3;
    } else if (rest.substr(0, 2) == "\u061c") {
      i += 2;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

// True when `text` holds an embedding, override or isolate control (U+202A..U+202E,
// U+2066..U+2069): typed input with one of them is refused, as it can reorder what is shown.
inline bool contains_bidi_control(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != '\xe2') continue;
    auto second = static_cast<unsigned char>(text[i + 1]);
    auto third = static_cast<unsigned char>(text[i + 2]);
    if (second == 0x80 && third >= 0xaa && third <= 0xae) return true;  // U+202A..U+202E
    if (second == 0x81 && third >= 0xa6 && third <= 0xa9) return true;  // U+2066..U+2069
  }
  return false;
}

}  // namespace yelmo::i18n::format
