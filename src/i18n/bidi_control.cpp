/*
 * Classifies a code point through one switch of twelve listed values; the string check passes that
 * same function to the decoder, so both answers share one list.
 */
#include "i18n/bidi_control.h"

#include "support/utf8.h"

namespace yelmo::i18n {

bool is_bidi_control(char32_t code_point) {
  switch (code_point) {
    case 0x061C:
    case 0x200E:
    case 0x200F:
    case 0x202A:
    case 0x202B:
    case 0x202C:
    case 0x202D:
    case 0x202E:
    case 0x2066:
    case 0x2067:
    case 0x2068:
    case 0x2069:
      return true;
    default:
      return false;
  }
}

bool contains_bidi_control(std::string_view text) { return support::any_code_point(text, is_bidi_control); }

}  // namespace yelmo::i18n
