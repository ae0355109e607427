// NumberParserSymbols: what every input parser of the runtime needs to read a localized number
// (digits, separators, sign affixes, grouping sizes), built for one locale from the CLDR decimal
// data. This is the parsers' only contact with decimal locale data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/unum.h>

#include "i18n/format/format_locale.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

struct NumberParserSymbols {
  std::array<char32_t, 10> digits{};  // the character at index i stands for the value i
  std::string decimal;
  std::string grouping;
  std::string minus_prefix;
  std::string minus_suffix;
  std::string plus_prefix;
  std::string plus_suffix;
  std::string numbering_system;
  uint8_t primary_group = 0;    // 0: the locale does not group
  uint8_t secondary_group = 0;  // the primary size where the data gives none
};

struct GroupSizes {
  uint8_t primary = 0;    // 0: the pattern does not group
  uint8_t secondary = 0;  // the primary size where the pattern gives none
};

// The grouping sizes of the locale's pattern of `style` (decimal, percent, ...); patterns of one
// locale may group differently (Bengali numbers group 3;2, its percentages by three).
support::Result<GroupSizes, UErrorCode> pattern_group_sizes(const icu::Locale& locale, UNumberFormatStyle style);

// Loads the symbols of `locale` (its "nu" keyword, else its default numbering system; an unknown
// numbering system falls back to the default). `profile` names the profile in messages only.
// Fails with I18N_FORMAT_DATA ("number parser") or I18N_NUMBER_PARSE_DATA.
support::Result<NumberParserSymbols, I18nError> load_number_parser_symbols(const FormatLocale& locale,
                                                                           std::string_view profile);

}  // namespace yelmo::i18n::format
