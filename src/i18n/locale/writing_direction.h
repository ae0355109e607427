// The writing direction of a locale, from its likely script: the explicit script, else the
// likely-subtags entry of language and region, of the language, or of the region alone; the script
// is then looked up in two fixed tables of right-to-left and left-to-right scripts.
#pragma once

#include <optional>
#include <string_view>

#include "i18n/locale/canonical_locale.h"

namespace yelmo::i18n::locale {

enum class WritingDirection { kLeftToRight, kRightToLeft };

// "ltr" or "rtl".
std::string_view text_of(WritingDirection direction);

// Nothing when the script is in neither table, or when no script can be found.
std::optional<WritingDirection> script_direction(std::string_view script);

// The direction of a canonicalised locale (its likely script's), or nothing.
std::optional<WritingDirection> locale_direction(const CanonicalLocale& locale);

}  // namespace yelmo::i18n::locale
