#include "i18n/format/list_unit_relative.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>

#include "i18n/format/data_locale.h"
#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_cache.h"
#include "i18n/format/format_error.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/number_format.h"
#include "i18n/format/profile_lookup.h"

namespace yelmo::i18n::format {
namespace {

UListFormatterWidth list_width(ListLength length) {
  switch (length) {
    case ListLength::kWide: return ULISTFMT_WIDTH_WIDE;
    case ListLength::kShort: return ULISTFMT_WIDTH_SHORT;
    case ListLength::kNarrow: return ULISTFMT_WIDTH_NARROW;
  }
  return ULISTFMT_WIDTH_WIDE;
}

UNumberUnitWidth unit_width(UnitWidth width) {
  switch (width) {
    case UnitWidth::kLong: return UNUM_UNIT_WIDTH_FULL_NAME;
    case UnitWidth::kShort: return UNUM_UNIT_WIDTH_SHORT;
    case UnitWidth::kNarrow: return UNUM_UNIT_WIDTH_NARROW;
  }
  return UNUM_UNIT_WIDTH_FULL_NAME;
}

bool is_unit_id(std::string_view unit) {
  return !unit.empty() && std::all_of(unit.begin(), unit.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

support::Result<std::string, I18nError> format_list_by_profile(const ProfileMap<ListProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               const std::vector<std::string>& values,
                                                               const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "list", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  UErrorCode status = U_ZERO_ERROR;
  auto make = [&]() {
    return std::unique_ptr<icu::ListFormatter>(icu::ListFormatter::createInstance(
        without_keywords(call->locale.icu), call->profile->kind == ListKind::kAnd ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR,
        list_width(call->profile->length), status));
  };
  const icu::ListFormatter* formatter = nullptr;
  if (call->cached != nullptr) {
    formatter = call->cached->lists.find_or_build(profile, [&]() -> std::unique_ptr<icu::ListFormatter> {
      auto built = make();
      return U_SUCCESS(status) ? std::move(built) : nullptr;
    });
  }
  std::unique_ptr<icu::ListFormatter> owned;
  if (formatter == nullptr) {
    status = U_ZERO_ERROR;
    owned = make();
    formatter = owned.get();
  }
  if (U_FAILURE(status) || !formatter) {
    return support::unexpected(format_data_error("list", profile, icu_error_text(status)));
  }
  std::vector<icu::UnicodeString> items;
  items.reserve(values.size());
  for (const std::string& value : values) items.push_back(to_icu(value));
  icu::UnicodeString text;
  formatter->format(items.data(), static_cast<int32_t>(items.size()), text, status);
  if (U_FAILURE(status)) return support::unexpected(format_data_error("list", profile, icu_error_text(status)));
  return to_utf8(text);
}

support::Result<std::string, I18nError> format_unit_by_profile(const ProfileMap<UnitProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               std::string_view value, std::string_view unit,
                                                               const FormatCache* cache) {
  auto found = lookup_profile(profiles, "unit", profile);
  if (!found) return support::unexpected(std::move(found).error());
  if (!is_unit_id(unit)) {
    return support::unexpected(format_error(
        "I18N_UNIT_ID", "unit ID " + debug_quoted(unit) + " must use lowercase ASCII letters, digits, and '-'"));
  }
  auto parsed_locale = resolve_format_locale(locale, cache);
  if (!parsed_locale) return support::unexpected(std::move(parsed_locale).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());
  UErrorCode status = U_ZERO_ERROR;
  std::string id(unit);
  const UNumberUnitWidth width = unit_width((*found)->width);
  const CachedUnit* kept = nullptr;
  if (parsed_locale->cached != nullptr) {
    kept = parsed_locale->cached->units.find_or_build(profile_key(static_cast<char>('0' + width), unit),
                                       [&]() -> std::unique_ptr<CachedUnit> {
                                         UErrorCode lookup = U_ZERO_ERROR;
                                         icu::MeasureUnit measure = icu::MeasureUnit::forIdentifier(id.c_str(), lookup);
                                         if (U_FAILURE(lookup)) return nullptr;
                                         return std::make_unique<CachedUnit>(std::move(measure));
                                       });
  }
  icu::MeasureUnit measure = kept != nullptr ? kept->unit : icu::MeasureUnit::forIdentifier(id.c_str(), status);
  if (U_FAILURE(status)) return support::unexpected(format_data_error("unit", profile, icu_error_text(status)));
  auto with_unit = [&](auto base) { return base.unit(measure).unitWidth(width); };
  const icu::number::LocalizedNumberFormatter* formatter =
      kept != nullptr ? kept->formatters.get(parsed_locale->locale.icu, *decimal, with_unit) : nullptr;
  std::optional<icu::number::LocalizedNumberFormatter> owned;
  if (formatter == nullptr) {
    formatter = &owned.emplace(with_unit(exact_number_formatter(parsed_locale->locale.icu, *decimal)));
  }
  icu::UnicodeString text = format_every_digit(*formatter, parsed_locale->locale.icu, *decimal, status);
  if (U_FAILURE(status)) return support::unexpected(format_data_error("unit", profile, icu_error_text(status)));
  return to_utf8(text);
}

namespace {

// The formatter of relative days whose count shows `fraction` fraction digits and at least
// `integer` integer digits.
support::Result<std::unique_ptr<icu::RelativeDateTimeFormatter>, UErrorCode> relative_days_formatter(
    const icu::Locale& locale, int32_t fraction, int32_t integer) {
  UErrorCode status = U_ZERO_ERROR;
  // The count shows every written digit, so its plural form is that of the written number.
  std::unique_ptr<icu::NumberFormat> count(icu::NumberFormat::createInstance(locale, status));
  if (U_FAILURE(status) || !count) return support::unexpected(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR);
  count->setMinimumFractionDigits(fraction);
  count->setMaximumFractionDigits(fraction);
  count->setMinimumIntegerDigits(integer);
  auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(locale, count.release(), UDAT_STYLE_LONG,
                                                                    UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return support::unexpected(status);
  return formatter;
}

}  // namespace

support::Result<std::string, I18nError> format_relative_time_by_profile(
    const ProfileMap<RelativeTimeProfile>& profiles, std::string_view locale, std::string_view profile,
    std::string_view value, std::string_view unit, const FormatCache* cache) {
  auto found = lookup_profile(profiles, "relative_time", profile);
  if (!found) return support::unexpected(std::move(found).error());
  if (unit != "day") {
    return support::unexpected(format_error("I18N_RELATIVE_TIME_UNIT", "relative-time profile " + debug_quoted(profile) +
                                                                           " requires unit 'day'; got " +
                                                                           debug_quoted(unit)));
  }
  auto parsed_locale = resolve_format_locale(locale, cache);
  if (!parsed_locale) return support::unexpected(std::move(parsed_locale).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());

  auto data_error = [&](UErrorCode status) {
    return support::unexpected(format_data_error_currency("relative_time", profile, icu_error_text(status)));
  };
  const icu::RelativeDateTimeFormatter* formatter = nullptr;
  if (parsed_locale->cached != nullptr && ExactFormatterSet::keeps(*decimal)) {
    formatter = parsed_locale->cached->relative_days[decimal->fraction_digits()].get_or_build([&] {
      auto built = relative_days_formatter(parsed_locale->locale.icu, decimal->fraction_digits(), 1);
      return built ? std::move(built).value() : nullptr;
    });
  }
  std::unique_ptr<icu::RelativeDateTimeFormatter> owned;
  if (formatter == nullptr) {
    auto built = relative_days_formatter(parsed_locale->locale.icu, std::min(decimal->fraction_digits(), 999),
                                         std::min(decimal->upper + 1, 999));
    if (!built) return data_error(built.error());
    owned = std::move(built).value();
    formatter = owned.get();
  }
  bool past = decimal->sign == DecimalSign::kNegative;
  ExactDecimal magnitude = std::move(decimal).value();
  magnitude.sign = DecimalSign::kNone;
  double quantity = std::strtod(magnitude.plain_text().c_str(), nullptr);
  UErrorCode status = U_ZERO_ERROR;
  const icu::FormattedRelativeDateTime formatted =
      formatter->formatToValue(quantity, past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, UDAT_RELATIVE_DAYS, status);
  const icu::UnicodeString text = formatted.toTempString(status);  // read while `formatted` lives
  if (U_FAILURE(status)) return data_error(status);
  return to_utf8(text);
}

}  // namespace yelmo::i18n::format
