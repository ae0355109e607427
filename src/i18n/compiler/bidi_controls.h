// The invisible bidirectional-control characters that no authored catalog may hold, raw or as a
// decoded string literal: U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
#pragma once

namespace yelmo::i18n::compiler {

constexpr bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace yelmo::i18n::compiler
