// Number, percent and currency formatting by profile. The value is an exact decimal given as ASCII
// text; the program does its own decimal arithmetic (scaling a ratio by 100, rounding to the
// currency's digits) and hands the locale's formatter a decimal whose every written digit is shown.
#pragma once

#include <string>
#include <string_view>

#include <unicode/numberformatter.h>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_locale.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

// Reads a value text; a failure is I18N_FORMAT_NUMBER_VALUE "invalid exact decimal {}: {}".
support::Result<ExactDecimal, I18nError> parse_value_text(std::string_view text);

// The decimal in the locale's digits, separators and signs, with every written digit shown.
// `kind` names the formatter in a data failure.
support::Result<std::string, I18nError> format_exact_decimal(const icu::Locale& locale, const ExactDecimal& value,
                                                             std::string_view kind, std::string_view profile);

// A number formatter of `locale` that shows exactly the decimal's positions and its sign as
// written; units and percent are added on top of it.
icu::number::LocalizedNumberFormatter exact_number_formatter(const icu::Locale& locale, const ExactDecimal& value);

// Formats `value` with `formatter` (built on exact_number_formatter) showing every written
// position, also beyond ICU's bound on zero fill and fraction digits. ICU failures set `status`.
icu::UnicodeString format_every_digit(const icu::number::LocalizedNumberFormatter& formatter,
                                      const icu::Locale& locale, const ExactDecimal& value, UErrorCode& status);
// The two halves of format_every_digit: ICU's formatting of the decimal, then its text with the
// positions ICU does not fill added.
icu::number::FormattedNumber format_decimal(const icu::number::LocalizedNumberFormatter& formatter,
                                            const ExactDecimal& value, UErrorCode& status);
icu::UnicodeString every_digit_text(const icu::number::FormattedNumber& formatted, const icu::Locale& locale,
                                    const ExactDecimal& value, UErrorCode& status);

// Every "%" becomes U+066A where the numbering system is "arab" or "arabext".
std::string localize_percent_sign(std::string text, std::string_view numbering_system);

class FormatCache;
struct LocaleEntry;

// The text format_number writes for `value` in `locale`: through the kept formatters of `cached`
// (the locale's cache entry) when given. A data failure names `kind` and `profile`.
support::Result<std::string, I18nError> format_plain_number(const icu::Locale& locale, const LocaleEntry* cached,
                                                            const ExactDecimal& value, std::string_view kind,
                                                            std::string_view profile);

// The cores of the three methods. With the catalog's `cache` they reuse the formatters and data
// kept there; without, they build them for the call. The results are the same.
support::Result<std::string, I18nError> format_number_by_profile(const ProfileMap<NumberProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 std::string_view value,
                                                                 const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> format_percent_by_profile(const ProfileMap<PercentProfile>& profiles,
                                                                  std::string_view locale, std::string_view profile,
                                                                  std::string_view value,
                                                                  const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> format_currency_by_profile(const ProfileMap<EmptyProfile>& profiles,
                                                                   std::string_view locale, std::string_view profile,
                                                                   std::string_view value, std::string_view currency,
                                                                   const FormatCache* cache = nullptr);

}  // namespace yelmo::i18n::format
