#include "i18n/format/list_unit_relative.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numfmt.h>
#include <unicode/reldatefmt.h>

#include "i18n/format/exact_decimal.h"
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
                                                               const std::vector<std::string>& values) {
  auto call = lookup_profile_and_locale(profiles, "list", profile, locale);
  if (!call) return support::unexpected(std::move(call).error());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
      call->locale.icu, call->profile->kind == ListKind::kAnd ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR,
      list_width(call->profile->length), status));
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
                                                               std::string_view value, std::string_view unit) {
  auto found = lookup_profile(profiles, "unit", profile);
  if (!found) return support::unexpected(std::move(found).error());
  if (!is_unit_id(unit)) {
    return support::unexpected(format_error(
        "I18N_UNIT_ID", "unit ID " + debug_quoted(unit) + " must use lowercase ASCII letters, digits, and '-'"));
  }
  auto parsed_locale = parse_format_locale(locale);
  if (!parsed_locale) return support::unexpected(std::move(parsed_locale).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());
  UErrorCode status = U_ZERO_ERROR;
  std::string id(unit);
  icu::MeasureUnit measure = icu::MeasureUnit::forIdentifier(id.c_str(), status);
  if (U_FAILURE(status)) return support::unexpected(format_data_error("unit", profile, icu_error_text(status)));
  icu::UnicodeString text = format_every_digit(
      exact_number_formatter(parsed_locale->icu, *decimal).unit(measure).unitWidth(unit_width((*found)->width)),
      parsed_locale->icu, *decimal, status);
  if (U_FAILURE(status)) return support::unexpected(format_data_error("unit", profile, icu_error_text(status)));
  return to_utf8(text);
}

support::Result<std::string, I18nError> format_relative_time_by_profile(
    const ProfileMap<RelativeTimeProfile>& profiles, std::string_view locale, std::string_view profile,
    std::string_view value, std::string_view unit) {
  auto found = lookup_profile(profiles, "relative_time", profile);
  if (!found) return support::unexpected(std::move(found).error());
  if (unit != "day") {
    return support::unexpected(format_error("I18N_RELATIVE_TIME_UNIT", "relative-time profile " + debug_quoted(profile) +
                                                                           " requires unit 'day'; got " +
                                                                           debug_quoted(unit)));
  }
  auto parsed_locale = parse_format_locale(locale);
  if (!parsed_locale) return support::unexpected(std::move(parsed_locale).error());
  auto decimal = parse_value_text(value);
  if (!decimal) return support::unexpected(std::move(decimal).error());

  auto data_error = [&](UErrorCode status) {
    return support::unexpected(format_data_error_currency("relative_time", profile, icu_error_text(status)));
  };
  UErrorCode status = U_ZERO_ERROR;
  // The count shows every written digit, so its plural form is that of the written number.
  std::unique_ptr<icu::NumberFormat> count(icu::NumberFormat::createInstance(parsed_locale->icu, status));
  if (U_FAILURE(status) || !count) return data_error(status);
  int32_t fraction = std::min(decimal->fraction_digits(), 999);
  count->setMinimumFractionDigits(fraction);
  count->setMaximumFractionDigits(fraction);
  count->setMinimumIntegerDigits(std::min(decimal->upper + 1, 999));
  icu::RelativeDateTimeFormatter formatter(parsed_locale->icu, count.release(), UDAT_STYLE_LONG,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return data_error(status);
  bool past = decimal->sign == DecimalSign::kNegative;
  ExactDecimal magnitude = std::move(decimal).value();
  magnitude.sign = DecimalSign::kNone;
  double quantity = std::strtod(magnitude.plain_text().c_str(), nullptr);
  icu::UnicodeString text;
  formatter.format(quantity, past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, UDAT_RELATIVE_DAYS, text, status);
  if (U_FAILURE(status)) return data_error(status);
  return to_utf8(text);
}

}  // namespace yelmo::i18n::format
