// Number input parsing: reading what a person typed in a locale's conventions (its digits,
// separators, grouping and sign affixes) into exact ASCII decimal text, or an issue that says what
// is wrong or still missing. `parse_localized_number` is the one reader of localized numbers; the
// percent parser reads its number through it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/parse_result.h"
#include "support/result.h"

namespace yelmo::i18n::format {

// The value text is "-" for a negative input, the integer digits in ASCII without grouping and,
// only when a decimal separator was typed, "." and the fraction digits; zeros stay as typed.
ParseOutcome<std::string> parse_localized_number(const NumberParserSymbols& symbols, std::string_view text);

// As parse_localized_number, with an exponent after the first "e" or "E".
ParseOutcome<std::string> parse_scientific_number(const NumberParserSymbols& symbols, std::string_view text);

enum class I16TextError : uint8_t { kInvalidDigit, kTooLarge, kTooSmall };
// [+-]digits in ASCII, within -32768..32767.
support::Result<int16_t, I16TextError> parse_i16_text(std::string_view text);

// Reads an ASCII value text of the decimal form, moves its digits by `exponent` places and writes
// it again ("number_out_of_range" when a non-zero value leaves the 16-bit positions).
ParseOutcome<std::string> scale_value_text(const std::string& value_text, int32_t exponent);

class FormatCache;

// The whole call after argument conversion: profile, locale, symbols, parse, JSON. With the
// catalog's `cache` the locale and its symbols come from there.
support::Result<std::string, I18nError> parse_number_json(const ProfileMap<NumberProfile>& profiles,
                                                          std::string_view locale, std::string_view profile,
                                                          std::string_view input, const FormatCache* cache = nullptr);

}  // namespace yelmo::i18n::format
