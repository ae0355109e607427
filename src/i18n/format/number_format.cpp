/*
 * Turns an exact decimal given as text into localized number, percent or currency text without
 * losing a written digit. The by-profile entry points resolve profile and locale, parse the value
 * and finish their own arithmetic before a formatter is picked, because precision and zero fill
 * come from the decimal's final positions. Formatters kept in the locale's cache entry are tried
 * first, and one built for the call is the fallback. The general path ends in run_formatter, which
 * also adds zeros beyond ICU's bound; short plain numbers take a cheaper route through ICU's
 * simple formatter. Failures come back as I18nError results.
 */
#include "i18n/format/number_format.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <unicode/dcfmtsym.h>
#include <unicode/formattedvalue.h>

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/simplenumberformatter.h>
#include <unicode/ucurr.h>

#include "i18n/format/format_cache.h"
#include "i18n/format/format_error.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/profile_lookup.h"

namespace yelmo::i18n::format {
namespace {

namespace number = icu::number;

constexpr int32_t kMaxIcuDigits = 999;  // ICU's bound on fraction digits and integer width

}  // namespace

// The shown positions come from the value itself: "007.50" has upper 2 and two fraction digits, so
// the formatter asks for three integer digits and exactly two fraction digits. It therefore fits
// only values of the same shape and sign style, and a value that is scaled or rounded later needs
// another formatter.
number::LocalizedNumberFormatter exact_number_formatter(const icu::Locale& locale, const ExactDecimal& value) {
  int32_t fraction = std::min(value.fraction_digits(), kMaxIcuDigits);
  // Above the bound only a minimum is set, so non-zero digits past position 999 are still written
  // instead of being rounded away. What can then be lacking is trailing zeros, which
  // every_digit_text appends.
  auto precision = value.fraction_digits() > kMaxIcuDigits ? number::Precision::minFraction(fraction)
                                                           : number::Precision::minMaxFraction(fraction, fraction);
  // The always-sign is used only for a value written with a plus. The automatic sign covers the
  // rest: it writes a minus for negative values, negative zero included, and nothing for unsigned
  // ones.
  return number::NumberFormatter::withLocale(locale)
      .precision(precision)
      .integerWidth(number::IntegerWidth::zeroFillTo(std::min(value.upper + 1, kMaxIcuDigits)))
      .sign(value.sign == DecimalSign::kPositive ? UNUM_SIGN_ALWAYS : UNUM_SIGN_AUTO);
}

namespace {

// The grouping a formatter applied to an integer part.
struct Grouping {
  int32_t primary = 0;    // 0: no grouping
  // Size of the groups left of the primary one; equal to primary when the text shows only one
  // separator.
  int32_t secondary = 0;
  icu::UnicodeString separator;
};

// Reads the grouping the formatter applied from its grouping separators: the digits after the
// last one are the primary group, those between the last two the secondary group.
Grouping applied_grouping(const icu::UnicodeString& text, const std::vector<std::pair<int32_t, int32_t>>& separators,
                          int32_t integer_end) {
  // The separators must be sorted by position. For "12,34,567" they are [2,3) and [5,6) and
  // integer_end is 9, which gives primary 3 and secondary 2.
  Grouping grouping;
  if (separators.empty()) return grouping;
  // Counts code points, not UTF-16 units, because some numbering systems have digits outside the
  // BMP that take two units each.
  auto digits_between = [&](int32_t start, int32_t end) { return text.countChar32(start, end - start); };
  const auto& last = separators.back();
  // tempSubString gives a read-only alias of text's buffer, and moving it into the field can keep
  // it an alias. Use the separator before text is changed; every_digit_text copies it into its
  // prefix before inserting.
  grouping.separator = text.tempSubString(last.first, last.second - last.first);
  grouping.primary = digits_between(last.second, integer_end);
  grouping.secondary = separators.size() >= 2
                           ? digits_between(separators[separators.size() - 2].second, last.first)
                           : grouping.primary;
  return grouping;
}

}  // namespace

number::FormattedNumber format_decimal(const number::LocalizedNumberFormatter& formatter, const ExactDecimal& value,
                                       UErrorCode& status) {
  std::string plain = value.plain_text();
  return formatter.formatDecimal(icu::StringPiece(plain.data(), static_cast<int32_t>(plain.size())), status);
}

// Needs the locale the formatter was built for, since the zeros added afterwards use that locale's
// digit symbol.
icu::UnicodeString format_every_digit(const number::LocalizedNumberFormatter& formatter, const icu::Locale& locale,
                                      const ExactDecimal& value, UErrorCode& status) {
  const number::FormattedNumber formatted = format_decimal(formatter, value, status);
  return every_digit_text(formatted, locale, value, status);
}

icu::UnicodeString every_digit_text(const number::FormattedNumber& formatted, const icu::Locale& locale,
                                    const ExactDecimal& value, UErrorCode& status) {
  icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return text;
  const int32_t needed_integer = value.upper + 1;
  const int32_t needed_fraction = value.fraction_digits();
  // The usual case: ICU has already filled every position, so the field walk and the symbol
  // loading below are skipped.
  if (needed_integer <= kMaxIcuDigits && needed_fraction <= kMaxIcuDigits) return text;

  // ICU zero-fills and pads the fraction to at most kMaxIcuDigits positions; the further leading
  // and trailing zeros that the text writes are added here, in the locale's digits and grouping.
  int32_t integer_start = -1;
  int32_t integer_end = -1;
  int32_t fraction_end = -1;
  // Fraction digits ICU really wrote. This can be more than 999, as the minimum-only precision
  // keeps later non-zero digits.
  int32_t fraction_count = 0;
  std::vector<std::pair<int32_t, int32_t>> separators;
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  // Collects where the integer, fraction and grouping fields lie in the text. Offsets are UTF-16
  // indexes into the unmodified text, so they hold only until the first insertion in front of
  // them.
  while (formatted.nextPosition(position, status)) {
    const int32_t start = position.getStart();
    const int32_t limit = position.getLimit();
    switch (position.getField()) {
      case UNUM_INTEGER_FIELD:
        integer_start = start;
        integer_end = limit;
        break;
      case UNUM_FRACTION_FIELD:
        fraction_end = limit;
        fraction_count = text.countChar32(start, limit - start);
        break;
      case UNUM_GROUPING_SEPARATOR_FIELD: separators.emplace_back(start, limit); break;
      default: break;
    }
  }
  // Without an integer field there is no place to anchor the zeros, so the text is returned as ICU
  // wrote it.
  if (U_FAILURE(status) || integer_start < 0) return text;
  // applied_grouping takes the last two entries as the rightmost separators, so the list has to be
  // in text order.
  std::sort(separators.begin(), separators.end());
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return text;
  const icu::UnicodeString zero = symbols.getConstDigitSymbol(0);

  // The fraction is extended before the integer part: it lies further right, so this insertion
  // leaves the integer and separator offsets valid. The other order would shift fraction_end.
  if (needed_fraction > fraction_count && fraction_end >= 0) {
    icu::UnicodeString zeros;
    for (int32_t i = fraction_count; i < needed_fraction; ++i) zeros += zero;
    text.insert(fraction_end, zeros);
  }
  // The integer field spans its grouping separators too, so they are subtracted to get the number
  // of digits: "1,234" counts 5, less 1, gives 4.
  int32_t shown_integer = text.countChar32(integer_start, integer_end - integer_start);
  for (const auto& separator : separators) shown_integer -= text.countChar32(separator.first, separator.second - separator.first);
  if (needed_integer > shown_integer) {
    const Grouping grouping = applied_grouping(text, separators, integer_end);
    icu::UnicodeString prefix;
    // k is a digit position counted from the right, starting at 0. With 999 digits shown, 1001
    // needed and groups of three, k = 1000 adds a zero alone, as 997 % 3 is 1, and k = 999 adds a
    // zero and a separator, as 996 % 3 is 0. The prefix "00," then joins the full group that
    // follows.
    for (int32_t k = needed_integer - 1; k >= shown_integer; --k) {
      prefix += zero;
      // A separator stands right of position k when k closes a group counted from the right.
      if (grouping.primary > 0 && k >= grouping.primary && grouping.secondary > 0 &&
          (k - grouping.primary) % grouping.secondary == 0) {
        prefix += grouping.separator;
      }
    }
    text.insert(integer_start, prefix);
  }
  return text;
}

namespace {

// The status is checked once at the end, because ICU calls do nothing once it holds a failure.
// Text produced before a failure is dropped.
support::Result<std::string, I18nError> run_formatter(const number::LocalizedNumberFormatter& formatter,
                                                      const icu::Locale& locale, const ExactDecimal& value,
                                                      std::string_view kind, std::string_view profile) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = format_every_digit(formatter, locale, value, status);
  if (U_FAILURE(status)) return support::unexpected(format_data_error(kind, profile, icu_error_text(status)));
  return to_utf8(text);
}

// Checks the form only: "usd" and "US" fail, while any three capitals pass, whether or not such a
// currency exists.
bool is_currency_code(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

support::Result<ExactDecimal, I18nError> parse_value_text(std::string_view text) {
  auto parsed = parse_exact_decimal(text);
  if (!parsed) {
    return support::unexpected(format_error("I18N_FORMAT_NUMBER_VALUE", "invalid exact decimal " + debug_quoted(text) +
                                                                             ": " +
                                                                             decimal_parse_error_text(parsed.error())));
  }
  return std::move(parsed).value();
}

support::Result<std::string, I18nError> format_exact_decimal(const icu::Locale& locale, const ExactDecimal& value,
                                                             std::string_view kind, std::string_view profile) {
  return run_formatter(exact_number_formatter(locale, value), locale, value, kind, profile);
}

// Works on bytes, which is sound for UTF-8: the byte of "%" does not occur inside a multi-byte
// character.
std::string localize_percent_sign(std::string text, std::string_view numbering_system) {
  if (numbering_system != "arab" && numbering_system != "arabext") return text;
  std::string out;
  for (char c : text) {
    if (c == '%') {
      out += "\u066a";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Profile and locale are resolved before the value is parsed, so with several bad arguments their
// error is the one reported.
support::Result<std::string, I18nError> format_number_by_profile(const ProfileMap<NumberProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 std::string_view value, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "number", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());
  return format_plain_number(call->locale.icu, call->cached, *decimal, "number", profile);
}

namespace {

constexpr int32_t kSimpleDigits = 18;  // every such digit string is an int64

// The text of a decimal of at most kSimpleDigits digits through ICU's simple formatter: the same
// digits, separators, grouping and signs as exact_number_formatter writes, at a fraction of the
// cost. nullopt when the formatter cannot be built or fails.
std::optional<std::string> simple_number_text(const icu::number::SimpleNumberFormatter& formatter,
                                              const ExactDecimal& value) {
  int64_t digits = 0;
  // Eighteen digits reach at most 999999999999999999, well below the int64 limit of about 9.22e18;
  // a nineteenth could overflow. The caller must check the length first.
  for (char c : value.digits) digits = digits * 10 + (c - '0');
  UErrorCode status = U_ZERO_ERROR;
  auto number = icu::number::SimpleNumber::forInt64(digits, status);
  // The digits were read as a whole number, so the exponent restores the point. For "-007.50", 750
  // scaled by lower = -2 is 7.5; two minimum fraction digits and three integer digits bring back
  // "007.50".
  number.multiplyByPowerOfTen(value.lower, status);
  number.setMinimumFractionDigits(static_cast<uint32_t>(value.fraction_digits()), status);
  number.setMinimumIntegerDigits(static_cast<uint32_t>(value.upper + 1), status);
  // The sign is set apart from the digits, which were read without it. A negative zero therefore
  // keeps its minus, which an int64 could not carry.
  number.setSign(value.sign == DecimalSign::kNegative   ? UNUM_SIMPLE_NUMBER_MINUS_SIGN
                 : value.sign == DecimalSign::kPositive ? UNUM_SIMPLE_NUMBER_PLUS_SIGN
                                                        : UNUM_SIMPLE_NUMBER_NO_SIGN,
                 status);
  const number::FormattedNumber formatted = formatter.format(std::move(number), status);
  std::string text;
  formatted.toTempString(status).toUTF8String(text);
  if (U_FAILURE(status)) return std::nullopt;
  return text;
}

}  // namespace

// Tries three routes from cheapest to most general: the kept simple formatter, a kept full
// formatter, then one built for this call. A failure of the simple route is not reported; the next
// route decides.
support::Result<std::string, I18nError> format_plain_number(const icu::Locale& locale, const LocaleEntry* cached,
                                                            const ExactDecimal& value, std::string_view kind,
                                                            std::string_view profile) {
  // upper - lower is one less than the digit count: upper 15 and lower -2 make 18 digits and pass,
  // upper 16 makes 19 and does not. This guard is what keeps simple_number_text from overflowing.
  if (cached != nullptr && value.upper - value.lower < kSimpleDigits) {
    const auto* simple = cached->simple_numbers.get_or_build([&]() -> std::unique_ptr<number::SimpleNumberFormatter> {
      UErrorCode status = U_ZERO_ERROR;
      auto built = std::make_unique<number::SimpleNumberFormatter>(number::SimpleNumberFormatter::forLocale(locale, status));
      return U_SUCCESS(status) ? std::move(built) : nullptr;
    });
    if (simple != nullptr) {
      if (auto text = simple_number_text(*simple, value)) return std::move(*text);
    }
  }
  if (cached != nullptr) {
    if (auto* kept = cached->numbers.get(locale, value, [](auto base) { return base; })) {
      return run_formatter(*kept, locale, value, kind, profile);
    }
  }
  return format_exact_decimal(locale, value, kind, profile);
}

support::Result<std::string, I18nError> format_percent_by_profile(const ProfileMap<PercentProfile>& profiles,
                                                                  std::string_view locale, std::string_view profile,
                                                                  std::string_view value, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "percent", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  // Only the numbering system is read: from the kept symbols when there are some.
  auto load_symbols = [&] { return load_number_parser_symbols(call->locale, profile); };
  std::string numbering_system;
  if (call->cached != nullptr) {
    // Loading the symbols can fail, and that failure is returned before the value text is even
    // parsed.
    auto kept = kept_or_loaded(call->cached->symbols, load_symbols);
    if (!kept) return support::unexpected(std::move(kept).error());
    numbering_system = (*kept)->numbering_system;
  } else {
    auto loaded = load_symbols();
    if (!loaded) return support::unexpected(std::move(loaded).error());
    numbering_system = std::move(loaded->numbering_system);
  }
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());
  ExactDecimal scaled = std::move(decimal).value();
  // Multiplying by 100 moves the highest position up by two, so the range is checked before
  // anything is changed. Zero is exempt here because its leading zeros are trimmed first.
  if (!scaled.is_zero() && scaled.upper + 2 > kMaxDigitPosition) {
    return support::unexpected(format_error("I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100"));
  }
  // Leading zeros are not shown anyway; dropping them first keeps a huge zero in range.
  scaled.trim_leading_zeros();
  if (!scaled.shift(2)) {
    return support::unexpected(format_error("I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100"));
  }
  // The shift can turn the units zero into a leading one: "0.125" becomes "012.5", which would be
  // zero-filled to three integer digits. Trimming gives "12.5".
  scaled.trim_leading_zeros();
  // ICU's percent unit only adds the sign and does not scale the number, which is why the ratio
  // was shifted above. The same function serves the kept and the fresh formatter, so both write
  // the same text.
  auto percent = [](auto base) { return base.unit(icu::NoUnit::percent()); };
  const number::LocalizedNumberFormatter* kept =
      call->cached != nullptr ? call->cached->percents.get(call->locale.icu, scaled, percent) : nullptr;
  const icu::Locale& icu_locale = call->locale.icu;
  auto text = kept != nullptr ? run_formatter(*kept, icu_locale, scaled, "percent", profile)
                              : run_formatter(percent(exact_number_formatter(icu_locale, scaled)), icu_locale, scaled,
                                              "percent", profile);
  if (!text) return text;
  // Runs last, on the finished text, as the sign is put in by the formatter.
  return localize_percent_sign(std::move(text).value(), numbering_system);
}

// Checks run in the order profile, currency code, locale, value, and the first failure is the one
// returned.
support::Result<std::string, I18nError> format_currency_by_profile(const ProfileMap<EmptyProfile>& profiles,
                                                                   std::string_view locale, std::string_view profile,
                                                                   std::string_view value, std::string_view currency,
                                                                   const FormatCache* cache) {
  auto found = lookup_profile(profiles, "currency", profile);
  if (!found) return support::unexpected(std::move(found).error());
  if (!is_currency_code(currency)) {
    return support::unexpected(format_error(
        "I18N_CURRENCY_CODE", "currency code must be exactly three uppercase ASCII letters; got " + debug_quoted(currency)));
  }
  auto parsed_locale = resolve_format_locale(locale, cache);
  if (!parsed_locale) return support::unexpected(std::move(parsed_locale).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());

  // The currency's unit and rounding data, from the cache entry or looked up for this call.
  const CachedCurrency* kept = nullptr;
  // Reports failure through status and still returns a record, so callers must check status before
  // using it. The unit is constructed only if both lookups succeeded.
  auto look_up = [&](UErrorCode& status) {
    icu::UnicodeString code = to_icu(currency);
    // The ucurr functions need a NUL-terminated code. The pointer belongs to the local string,
    // which must stay unchanged while it is in use.
    const UChar* iso = code.getTerminatedBuffer();
    int32_t fraction = ucurr_getDefaultFractionDigits(iso, &status);
    double increment = ucurr_getRoundingIncrement(iso, &status);
    icu::CurrencyUnit unit;
    if (U_SUCCESS(status)) unit = icu::CurrencyUnit(iso, status);
    return std::make_unique<CachedCurrency>(std::move(unit), fraction, increment);
  };
  if (parsed_locale->cached != nullptr) {
    // A failed lookup yields no entry and its status is lost inside this lambda.
    kept = parsed_locale->cached->currencies.find_or_build(currency, [&]() -> std::unique_ptr<CachedCurrency> {
      UErrorCode status = U_ZERO_ERROR;
      auto looked_up = look_up(status);
      return U_SUCCESS(status) ? std::move(looked_up) : nullptr;
    });
  }
  UErrorCode status = U_ZERO_ERROR;
  // Runs without a cache and also after a failed cached lookup; in the second case the repeat
  // brings the ICU status needed for the error text.
  std::unique_ptr<CachedCurrency> owned = kept != nullptr ? nullptr : look_up(status);
  // Refers to the cache entry or to owned, so owned has to live until the formatting is done.
  const CachedCurrency& data = kept != nullptr ? *kept : *owned;
  if (U_FAILURE(status)) return support::unexpected(format_data_error_currency("currency", profile, icu_error_text(status)));
  if (data.increment != 0) {
    // The increment is a multiple of the smallest unit: write it in those units.
    double units = data.increment;
    // An increment of 0.05 with two fraction digits becomes 5. Adding 0.5 before the cast below
    // keeps a product such as 4.9999 from being cut to 4.
    for (int32_t i = 0; i < data.fraction; ++i) units *= 10;
    return support::unexpected(format_error("I18N_CURRENCY_ROUNDING_UNRATIFIED",
                                            "currency " + debug_quoted(currency) + " requires rounding increment " +
                                                std::to_string(static_cast<long long>(units + 0.5)) +
                                                ", which is not checked yet"));
  }
  ExactDecimal amount = std::move(decimal).value();
  // Rounding has to come before a formatter is chosen, since the precision is read from amount:
  // unrounded, "1.239" would ask for three fraction digits even in a two-digit currency. That
  // explicit precision also replaces ICU's own currency rounding.
  amount.round_to_fraction(data.fraction);
  auto with_unit = [&](auto base) { return base.unit(data.unit); };
  if (kept != nullptr) {
    if (const auto* formatter = kept->formatters.get(parsed_locale->locale.icu, amount, with_unit)) {
      return run_formatter(*formatter, parsed_locale->locale.icu, amount, "currency", profile);
    }
  }
  // Reached without a cache entry or when the entry supplies no formatter; the unit is put on a
  // fresh formatter in the same way.
  return run_formatter(with_unit(exact_number_formatter(parsed_locale->locale.icu, amount)), parsed_locale->locale.icu,
                       amount, "currency", profile);
}

}  // namespace yelmo::i18n::format
