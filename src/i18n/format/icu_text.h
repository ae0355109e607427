// Conversions between ICU's UTF-16 strings and the UTF-8 texts of the catalog code, and the text
// of an ICU failure code. One place, so every formatter speaks UTF-8 the same way.
#pragma once

#include <string>
#include <string_view>

#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "support/icu_reserve.h"

namespace yelmo::i18n::format {

inline std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

inline icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The locale data's own description of a failure, for the third placeholder of I18N_FORMAT_DATA.
// A failure to allocate inside the locale data code is no fault of the data: it is thrown as
// std::bad_alloc, like a failed allocation of this code's own, and so reaches Python as
// MemoryError.
inline std::string icu_error_text(UErrorCode status) {
  support::throw_if_out_of_memory(status);
  return u_errorName(status);
}

}  // namespace yelmo::i18n::format
