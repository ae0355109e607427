// The `locale` argument of formatting and input parsing: a strict Unicode BCP 47 locale identifier
// (hyphens only, case normalised, no alias canonicalisation), turned into the ICU locale that the
// formatters read. ICU would take a locale without data of its own from the process default
// locale (LANG/LC_ALL); the first parse pins that default to the root locale, so the fallback
// chain of every locale ends at root whatever the environment says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/numsys.h>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

struct FormatLocale {
  icu::Locale icu;                              // extension keywords become ICU keywords
  std::optional<std::string> numbering_system;  // the value of the "nu" keyword, lower case
};

// A numbering system whose digits can be read back: ten digits, radix ten, not algorithmic.
bool is_decimal_numbering_system(const icu::NumberingSystem& system);

// One resolution of the "nu" keyword for every formatter and parser of a locale: the system it
// names (native, traditio and finance resolved through the locale's data) when that is a decimal
// system; otherwise the keyword is dropped and the locale's default applies. Afterwards the ICU
// locale carries the resolved name (or no "numbers" keyword) and `numbering_system` matches it.
void resolve_numbering_system(FormatLocale& locale);

// The parser's reason for a refused identifier: "The given language subtag is invalid",
// "Invalid subtag", "Invalid extension" or "Duplicated extension".
support::Result<FormatLocale, std::string> parse_bcp47_locale(std::string_view text);

// parse_bcp47_locale with the failure as I18N_FORMAT_LOCALE "invalid format locale {}: {}", the
// ICU locale reduced to its equivalent from a bounded set (data_locale.h), and the numbering
// system resolved (resolve_numbering_system). Every formatter and input parser of a caller's
// locale text takes its locale from here.
support::Result<FormatLocale, I18nError> parse_format_locale(std::string_view text);

// Makes ICU's default locale the root locale, once per process; parse_format_locale calls it.
void pin_icu_default_locale();

}  // namespace yelmo::i18n::format
