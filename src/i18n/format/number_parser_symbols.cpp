/*
 * Collects a locale's digits, separators, sign affixes and group sizes from ICU into one plain
 * record. Digits come from the numbering system, separators from the decimal symbols, affixes from
 * formatting -1 and +1, and group sizes from the number pattern. The digits have to be loaded
 * before the affixes, which are found by searching for the locale's own digit one. ICU failures
 * become data errors that name the profile.
 */
#include "i18n/format/number_parser_symbols.h"

#include <memory>

#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/unum.h>

#include "i18n/format/format_error.h"
#include "i18n/format/icu_text.h"

namespace yelmo::i18n::format {
namespace {

constexpr int32_t kMaxGroupSize = 255;  // the record keeps sizes in one byte

// Zero and negative sizes both mean "none". Larger ones are capped because a plain cast would
// wrap: 300 would become 44, not 255.
uint8_t group_size(int32_t size) {
  if (size <= 0) return 0;
  return static_cast<uint8_t>(size > kMaxGroupSize ? kMaxGroupSize : size);
}

// Splits the formatted number around its single digit `one`.
bool split_affixes(const std::string& formatted, const std::string& one, std::string& prefix, std::string& suffix) {
  size_t at = formatted.find(one);
  // The outputs are left untouched on false, which the fallbacks to the plain sign symbols rely
  // on.
  if (at == std::string::npos) return false;
  prefix = formatted.substr(0, at);
  suffix = formatted.substr(at + one.size());
  return true;
}

}  // namespace

support::Result<GroupSizes, UErrorCode> pattern_group_sizes(const icu::Locale& locale, UNumberFormatStyle style) {
  UErrorCode status = U_ZERO_ERROR;
  // The name includes the locale's keywords, so a chosen numbering system reaches the C formatter
  // as well.
  const std::string locale_id = locale.getName();
  UNumberFormat* format = unum_open(style, nullptr, 0, locale_id.c_str(), nullptr, &status);
  if (U_FAILURE(status) || format == nullptr) {
    if (format != nullptr) unum_close(format);
    // A null formatter without a failure status still needs a failure code, or the caller would
    // report success as the error.
    return support::unexpected(U_FAILURE(status) ? status : U_MISSING_RESOURCE_ERROR);
  }
  bool grouped = unum_getAttribute(format, UNUM_GROUPING_USED) != 0;
  int32_t primary = unum_getAttribute(format, UNUM_GROUPING_SIZE);
  int32_t secondary = unum_getAttribute(format, UNUM_SECONDARY_GROUPING_SIZE);
  // The attributes are read before this, and the failure path above closes a formatter too, so no
  // path leaks it.
  unum_close(format);
  GroupSizes sizes;
  // Primary 3 without a secondary size becomes 3;3, while 3 and 2 stay 3;2. A pattern that does
  // not group gets primary 0, which is enough for the parser to refuse separators.
  sizes.primary = grouped ? group_size(primary) : 0;
  sizes.secondary = group_size(secondary) == 0 ? sizes.primary : group_size(secondary);
  return sizes;
}

support::Result<NumberParserSymbols, I18nError> load_number_parser_symbols(const FormatLocale& locale,
                                                                           std::string_view profile) {
  auto data_error = [&](UErrorCode status) {
    return support::unexpected(format_data_error("number parser", profile, icu_error_text(status)));
  };
  // The locale's numbering system is already resolved to a decimal one (parse_format_locale),
  // the same that every formatter of the locale writes with.
  const icu::Locale& data_locale = locale.icu;
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(data_locale, status);
  if (U_FAILURE(status)) return data_error(status);
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(data_locale, status));
  if (U_FAILURE(status) || !system) return data_error(status);

  NumberParserSymbols out;
  out.numbering_system = system->getName();
  const icu::UnicodeString description = system->getDescription();
  // Has to precede the loop, which takes the description to be ten digits in order.
  if (!is_decimal_numbering_system(*system)) {
    return support::unexpected(
        format_error("I18N_NUMBER_PARSE_DATA", "number profile " + debug_quoted(profile) + " did not load decimal digits"));
  }
  for (int32_t i = 0, offset = 0; i < 10; ++i) {
    UChar32 digit = description.char32At(offset);
    out.digits[static_cast<size_t>(i)] = static_cast<char32_t>(digit);
    // The description is UTF-16, and digits beyond the basic plane take two units, so the offset
    // advances by the length of each digit.
    offset += U16_LENGTH(digit);
  }
  out.decimal = to_utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  out.grouping = to_utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  // An empty decimal separator would leave every number unsplit, so it is refused. An empty
  // grouping separator is accepted and makes the integer part one group.
  if (out.decimal.empty()) {
    return support::unexpected(format_error(
        "I18N_NUMBER_PARSE_DATA", "number profile " + debug_quoted(profile) + " did not load decimal symbols"));
  }

  // The sign affixes are where the locale's pattern puts them: format -1 and +1 and cut around
  // the digit one.
  std::string one;
  // Built from the locale's digits because the formatted text contains those and not necessarily
  // an ASCII "1".
  icu::UnicodeString(static_cast<UChar32>(out.digits[1])).toUTF8String(one);
  auto formatter = icu::number::NumberFormatter::withLocale(data_locale);
  // "-1" gives prefix "-" and an empty suffix, while "1-" gives the reverse. Both calls share one
  // status, and ICU does nothing once it holds a failure, so one test after them is enough.
  std::string negative = to_utf8(formatter.formatInt(-1, status).toString(status));
  std::string positive =
      to_utf8(formatter.sign(UNUM_SIGN_ALWAYS).formatInt(1, status).toString(status));
  if (U_FAILURE(status)) return data_error(status);
  if (!split_affixes(negative, one, out.minus_prefix, out.minus_suffix)) {
    // Without a digit one to cut around, the bare symbol serves as prefix and the suffix stays
    // empty.
    out.minus_prefix = to_utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
  }
  if (!split_affixes(positive, one, out.plus_prefix, out.plus_suffix)) {
    out.plus_prefix = to_utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kPlusSignSymbol));
  }

  auto sizes = pattern_group_sizes(data_locale, UNUM_DECIMAL);
  if (!sizes) return data_error(sizes.error());
  out.primary_group = sizes->primary;
  out.secondary_group = sizes->secondary;
  return out;
}

}  // namespace yelmo::i18n::format
