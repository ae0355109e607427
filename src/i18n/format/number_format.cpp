#include "i18n/format/number_format.h"

#include <algorithm>
#include <memory>

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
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

number::LocalizedNumberFormatter exact_number_formatter(const icu::Locale& locale, const ExactDecimal& value) {
  int32_t fraction = std::min(value.fraction_digits(), kMaxIcuDigits);
  auto precision = value.fraction_digits() > kMaxIcuDigits ? number::Precision::minFraction(fraction)
                                                           : number::Precision::minMaxFraction(fraction, fraction);
  return number::NumberFormatter::withLocale(locale)
      .precision(precision)
      .integerWidth(number::IntegerWidth::zeroFillTo(std::min(value.upper + 1, kMaxIcuDigits)))
      .sign(value.sign == DecimalSign::kPositive ? UNUM_SIGN_ALWAYS : UNUM_SIGN_AUTO);
}

namespace {

support::Result<std::string, I18nError> run_formatter(const number::LocalizedNumberFormatter& formatter,
                                                      const ExactDecimal& value, std::string_view kind,
                                                      std::string_view profile) {
  UErrorCode status = U_ZERO_ERROR;
  std::string plain = value.plain_text();
  const number::FormattedNumber formatted =
      formatter.formatDecimal(icu::StringPiece(plain.data(), static_cast<int32_t>(plain.size())), status);
  const icu::UnicodeString text = formatted.toTempString(status);  // read before `formatted` goes
  if (U_FAILURE(status)) return support::unexpected(format_data_error(kind, profile, icu_error_text(status)));
  return to_utf8(text);
}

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
  return run_formatter(exact_number_formatter(locale, value), value, kind, profile);
}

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

support::Result<std::string, I18nError> format_number_by_profile(const ProfileMap<NumberProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 std::string_view value, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "number", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());
  if (call->cached != nullptr) {
    if (auto* kept = call->cached->numbers.get(call->locale.icu, *decimal, [](auto base) { return base; })) {
      return run_formatter(*kept, *decimal, "number", profile);
    }
  }
  return format_exact_decimal(call->locale.icu, *decimal, "number", profile);
}

support::Result<std::string, I18nError> format_percent_by_profile(const ProfileMap<PercentProfile>& profiles,
                                                                  std::string_view locale, std::string_view profile,
                                                                  std::string_view value, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "percent", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  auto symbols = cached_number_parser_symbols(call->cached, call->locale, profile);
  if (!symbols) return support::unexpected(std::move(symbols).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());
  ExactDecimal scaled = std::move(decimal).value();
  if (!scaled.is_zero() && scaled.upper + 2 > kMaxDigitPosition) {
    return support::unexpected(format_error("I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100"));
  }
  // Leading zeros are not shown anyway; dropping them first keeps a huge zero in range.
  scaled.trim_leading_zeros();
  if (!scaled.shift(2)) {
    return support::unexpected(format_error("I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100"));
  }
  scaled.trim_leading_zeros();
  auto percent = [](auto base) { return base.unit(icu::NoUnit::percent()); };
  const number::LocalizedNumberFormatter* kept =
      call->cached != nullptr ? call->cached->percents.get(call->locale.icu, scaled, percent) : nullptr;
  auto text = kept != nullptr ? run_formatter(*kept, scaled, "percent", profile)
                              : run_formatter(percent(exact_number_formatter(call->locale.icu, scaled)), scaled,
                                              "percent", profile);
  if (!text) return text;
  return localize_percent_sign(std::move(text).value(), symbols->numbering_system);
}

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
  auto look_up = [&](UErrorCode& status) {
    icu::UnicodeString code = to_icu(currency);
    const UChar* iso = code.getTerminatedBuffer();
    int32_t fraction = ucurr_getDefaultFractionDigits(iso, &status);
    double increment = ucurr_getRoundingIncrement(iso, &status);
    icu::CurrencyUnit unit;
    if (U_SUCCESS(status)) unit = icu::CurrencyUnit(iso, status);
    return std::make_unique<CachedCurrency>(std::move(unit), fraction, increment);
  };
  if (parsed_locale->cached != nullptr) {
    kept = parsed_locale->cached->currencies.find_or_build(currency, [&]() -> std::unique_ptr<CachedCurrency> {
      UErrorCode status = U_ZERO_ERROR;
      auto looked_up = look_up(status);
      return U_SUCCESS(status) ? std::move(looked_up) : nullptr;
    });
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<CachedCurrency> owned = kept != nullptr ? nullptr : look_up(status);
  const CachedCurrency& data = kept != nullptr ? *kept : *owned;
  if (U_FAILURE(status)) return support::unexpected(format_data_error_currency("currency", profile, icu_error_text(status)));
  if (data.increment != 0) {
    // The increment is a multiple of the smallest unit: write it in those units.
    double units = data.increment;
    for (int32_t i = 0; i < data.fraction; ++i) units *= 10;
    return support::unexpected(format_error("I18N_CURRENCY_ROUNDING_UNRATIFIED",
                                            "currency " + debug_quoted(currency) + " requires rounding increment " +
                                                std::to_string(static_cast<long long>(units + 0.5)) +
                                                ", which is not checked yet"));
  }
  ExactDecimal amount = std::move(decimal).value();
  amount.round_to_fraction(data.fraction);
  auto with_unit = [&](auto base) { return base.unit(data.unit); };
  if (kept != nullptr) {
    if (const auto* formatter = kept->formatters.get(parsed_locale->locale.icu, amount, with_unit)) {
      return run_formatter(*formatter, amount, "currency", profile);
    }
  }
  return run_formatter(with_unit(exact_number_formatter(parsed_locale->locale.icu, amount)), amount, "currency",
                       profile);
}

}  // namespace yelmo::i18n::format
