// The bidi-control characters (the Unicode Bidi_Control property): authored catalog text must
// not hold them, because the runtime places its own isolation marks around formatted values and
// a stray control could reorder the text around them.
#pragma once

#include <string_view>

namespace yelmo::i18n {

// True for U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
bool is_bidi_control(char32_t code_point);

// True when any character of `text` (valid UTF-8) is a bidi control.
bool contains_bidi_control(std::string_view text);

}  // namespace yelmo::i18n
