/*
 * Formats lists, unit amounts and relative days by a named profile. Each operation looks up its
 * profile and locale, then uses what the locale's cache entry keeps, or builds the same objects
 * for this call alone when there is no entry or it cannot keep them. Units and relative days share
 * one method: the number is written with the caller's digits, and the words around it come from
 * formatting a sample number of the same plural category. ICU failures become I18N_FORMAT_DATA
 * errors, except a failed allocation, which is thrown.
 */
#include "i18n/format/list_unit_relative.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numfmt.h>
#include <unicode/formattedvalue.h>
#include <unicode/reldatefmt.h>

#include "i18n/format/data_locale.h"
#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_cache.h"
#include "i18n/format/format_error.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/number_format.h"
#include "i18n/format/plural_affixes.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/runtime/exact_plural_rules.h"

namespace yelmo::i18n::format {
namespace {

UListFormatterWidth list_width(ListLength length) {
  switch (length) {
    case ListLength::kWide: return ULISTFMT_WIDTH_WIDE;
    case ListLength::kShort: return ULISTFMT_WIDTH_SHORT;
    case ListLength::kNarrow: return ULISTFMT_WIDTH_NARROW;
  }
  // Reached only by a value that no case names.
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

// Checks spelling only: "foot-and-inch" passes, while an empty text, "Meter" or "square_meter"
// does not. Whether the unit exists is left to ICU's lookup.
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
  // Writes its outcome to the shared status, so that has to hold success before each call.
  auto make = [&]() {
    return std::unique_ptr<icu::ListFormatter>(icu::ListFormatter::createInstance(
        without_keywords(call->locale.icu), call->profile->kind == ListKind::kAnd ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR,
        list_width(call->profile->length), status));
  };
  const icu::ListFormatter* formatter = nullptr;
  if (call->cached != nullptr) {
    // The builder runs only when the table has no formatter for this profile; returning nullptr on
    // failure keeps a broken formatter out of it.
    formatter = call->cached->lists.find_or_build(profile, [&]() -> std::unique_ptr<icu::ListFormatter> {
      auto built = make();
      return U_SUCCESS(status) ? std::move(built) : nullptr;
    });
  }
  std::unique_ptr<icu::ListFormatter> owned;
  // No entry, a full table and a failed build all arrive here. The status is cleared because ICU
  // would otherwise return at once with the old failure; a real data error simply shows up again
  // and is reported below.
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

namespace {

// Selects the fields that make up the number, such as integer, separator and fraction. The unit's
// own field is left out because its name has to remain in the text around the number.
bool is_unit_number_field(int32_t category, int32_t field) {
  return category == UFIELD_CATEGORY_NUMBER && field != UNUM_MEASURE_UNIT_FIELD;
}

// The relative-time formatter marks its count with a field category of its own, so the test for
// units would not find it.
bool is_relative_number_field(int32_t category, int32_t field) {
  return category == UFIELD_CATEGORY_RELATIVE_DATETIME && field == UDAT_REL_NUMERIC_FIELD;
}

// A sample's text as a decimal (samples are well-formed by construction).
ExactDecimal sample_decimal(const std::string& sample) {
  auto parsed = parse_exact_decimal(sample);
  return parsed ? std::move(parsed).value() : ExactDecimal{};
}

}  // namespace

support::Result<std::string, I18nError> format_unit_by_profile(const ProfileMap<UnitProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               std::string_view value, std::string_view unit,
                                                               const FormatCache* cache) {
  // Checks run in the order profile, unit spelling, locale, value, and the first failure is the
  // one reported.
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
  const UNumberUnitWidth width = unit_width((*found)->width);
  const icu::Locale& icu_locale = parsed_locale->locale.icu;
  const LocaleEntry* entry = parsed_locale->cached;
  auto look_up = [&](UErrorCode& status) {
    // The copy supplies the terminating NUL that ICU needs and a string_view need not have; it
    // lives until the call returns.
    return icu::MeasureUnit::forIdentifier(std::string(unit).c_str(), status);
  };
  const CachedUnit* kept = nullptr;
  if (entry != nullptr) {
    // The width is part of the key because the kept formatters and affixes are specific to it:
    // "kilometer" at the long and the short width needs two entries.
    kept = entry->units.find_or_build(profile_key(static_cast<char>('0' + width), unit),
                                      [&]() -> std::unique_ptr<CachedUnit> {
                                        // A status of its own keeps this failure out of the outer
                                        // one; the uncached path repeats the lookup and reports
                                        // it.
                                        UErrorCode lookup = U_ZERO_ERROR;
                                        icu::MeasureUnit measure = look_up(lookup);
                                        if (U_FAILURE(lookup)) return nullptr;
                                        return std::make_unique<CachedUnit>(std::move(measure), width);
                                      });
  }
  UErrorCode status = U_ZERO_ERROR;
  std::optional<CachedUnit> owned_unit;
  if (kept == nullptr) {
    icu::MeasureUnit measure = look_up(status);
    if (U_FAILURE(status)) return support::unexpected(format_data_error("unit", profile, icu_error_text(status)));
    // From here kept may point into owned_unit, which is why that is declared outside this block
    // and must outlive every use of kept.
    kept = &owned_unit.emplace(std::move(measure), width);
  }
  const bool uncached = owned_unit.has_value();  // the unit's tables are then the call's own
  auto with_unit = [&](auto base) { return base.unit(kept->unit).unitWidth(width); };
  // ICU's own text: where the number is not inside one plural pattern, and the failure of a unit
  // that the locale data lacks.
  auto icu_text = [&]() -> support::Result<std::string, I18nError> {
    // The set returns nullptr for a shape it does not keep, such as "007" with its leading zeros
    // or "0.00000001" with eight fraction digits; a formatter is then built for this call.
    const icu::number::LocalizedNumberFormatter* formatter =
        uncached ? nullptr : kept->formatters.get(icu_locale, *decimal, with_unit);
    std::optional<icu::number::LocalizedNumberFormatter> owned;
    if (formatter == nullptr) formatter = &owned.emplace(with_unit(exact_number_formatter(icu_locale, *decimal)));
    UErrorCode format_status = U_ZERO_ERROR;
    icu::UnicodeString text = format_every_digit(*formatter, icu_locale, *decimal, format_status);
    if (U_FAILURE(format_status)) {
      return support::unexpected(format_data_error("unit", profile, icu_error_text(format_status)));
    }
    return to_utf8(text);
  };
  if (!kept->plural_names) return icu_text();

  // The display name of the number's exact plural category around the number format_number writes.
  std::optional<runtime::ExactPluralRules> owned_rules;
  auto rules = cached_cardinal_rules(entry, icu_locale, owned_rules);
  if (!rules) return support::unexpected(format_data_error("unit", profile, rules.error()));
  // The category depends on the digits as written, not only on the numeric value: in English "1"
  // selects "one" but "1.0" selects "other", hence "1 kilometer" and "1.0 kilometers".
  const size_t category = plural_category_index((*rules)->select(runtime::plural_operands(*decimal)));
  // Derives a category's affixes by formatting its sample with and without the unit. With the
  // English sample "1", "1 kilometer" against "1" leaves an empty prefix and the suffix "
  // kilometer". A category without a sample, or a failure in ICU, gives no affixes.
  auto sample_affixes = [&](size_t index) -> std::optional<PluralAffixes> {
    auto sample = plural_sample(**rules, index);
    if (!sample) return std::nullopt;
    UErrorCode sample_status = U_ZERO_ERROR;
    const ExactDecimal sample_value = sample_decimal(*sample);
    const icu::number::LocalizedNumberFormatter alone = exact_number_formatter(icu_locale, sample_value);
    const icu::number::FormattedNumber shown = format_decimal(with_unit(alone), sample_value, sample_status);
    const icu::number::FormattedNumber number = format_decimal(alone, sample_value, sample_status);
    PluralAffixes affixes = affixes_of(shown, number.toTempString(sample_status), is_unit_number_field, sample_status);
    if (U_FAILURE(sample_status)) return std::nullopt;
    return affixes;
  };
  std::optional<PluralAffixes> owned_affixes;
  // Without a kept unit the result is stored in owned_affixes, so that must live as long as the
  // returned pointer is used.
  const PluralAffixes* affixes = PluralAffixTable::find(uncached ? nullptr : &kept->affixes, category,
                                                        owned_affixes, sample_affixes);
  // ICU formats the whole text instead, which also brings out its own error code if the unit has
  // no data.
  if (affixes == nullptr) return icu_text();
  auto number = format_plain_number(icu_locale, entry, *decimal, "unit", profile);
  if (!number) return support::unexpected(std::move(number).error());
  return affixes->around(*number);
}

namespace {

// The formatter of relative days whose count shows `fraction` fraction digits.
support::Result<std::unique_ptr<icu::RelativeDateTimeFormatter>, UErrorCode> relative_days_formatter(
    const icu::Locale& locale, int32_t fraction) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> count(icu::NumberFormat::createInstance(locale, status));
  // A null result without a failure code is passed on as an allocation failure, which
  // icu_error_text later throws as std::bad_alloc.
  if (U_FAILURE(status) || !count) return support::unexpected(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR);
  // Minimum and maximum are set alike so that the sample shows exactly its own fraction digits. A
  // sample "1.0" shown as "1" could select the pattern of another plural category.
  count->setMinimumFractionDigits(fraction);
  count->setMaximumFractionDigits(fraction);
  // The formatter adopts the number format, hence the release.
  auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(locale, count.release(), UDAT_STYLE_LONG,
                                                                    UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return support::unexpected(status);
  return formatter;
}

}  // namespace

// Writes the count and the direction separately: "-2.50" becomes the count "2.50" and the past
// pattern, in English " days ago", giving "2.50 days ago".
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

  auto data_error = [&](std::string_view detail) {
    return support::unexpected(format_data_error_currency("relative_time", profile, detail));
  };
  const icu::Locale& icu_locale = parsed_locale->locale.icu;
  const LocaleEntry* entry = parsed_locale->cached;
  // Read before the value is moved from. Only a minus sign means the past, so "0" is formatted as
  // days ahead.
  const bool past = decimal->sign == DecimalSign::kNegative;
  ExactDecimal magnitude = std::move(decimal).value();
  // The pattern already expresses the direction, so a sign left here would appear a second time; a
  // leading plus is dropped too.
  magnitude.sign = DecimalSign::kNone;
  // The count is the number format_number writes, every digit as given; its plural category
  // chooses the locale's pattern for that direction.
  auto number = format_plain_number(icu_locale, entry, magnitude, "relative_time", profile);
  if (!number) return support::unexpected(std::move(number).error());
  std::optional<runtime::ExactPluralRules> owned_rules;
  auto rules = cached_cardinal_rules(entry, icu_locale, owned_rules);
  if (!rules) return data_error(rules.error());
  const size_t category = plural_category_index((*rules)->select(runtime::plural_operands(magnitude)));

  // Lives outside the lambda because the table lookup returns only a pointer: this is how the
  // cause of a failure reaches the error below.
  UErrorCode status = U_ZERO_ERROR;
  auto sample_affixes = [&](size_t index) -> std::optional<PluralAffixes> {
    auto sample = plural_sample(**rules, index);
    if (!sample) {
      status = U_MISSING_RESOURCE_ERROR;
      return std::nullopt;
    }
    auto formatter = relative_days_formatter(icu_locale, sample_decimal(*sample).fraction_digits());
    if (!formatter) {
      status = formatter.error();
      return std::nullopt;
    }
    // A double suffices because only the sample passes through it; the caller's digits are already
    // in number.
    double quantity = 0;
    std::from_chars(sample->data(), sample->data() + sample->size(), quantity);  // not the C locale's reading
    // Asks for the numeric wording, such as "in 1 day" rather than "tomorrow", since the count has
    // to be present to be cut out.
    const icu::FormattedRelativeDateTime shown = (*formatter)->formatToValue(
        quantity, past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, UDAT_RELATIVE_DAYS, status);
    icu::UnicodeString count;
    (*formatter)->getNumberFormat().format(quantity, count);
    PluralAffixes affixes = affixes_of(shown, count, is_relative_number_field, status);
    if (U_FAILURE(status)) return std::nullopt;
    return affixes;
  };
  std::optional<PluralAffixes> owned_affixes;
  // Each direction has its own table because the words differ: "in 3 days" ahead, "3 days ago"
  // behind.
  const PluralAffixes* affixes = PluralAffixTable::find(entry != nullptr ? &entry->relative_days[past ? 1 : 0] : nullptr,
                                                        category, owned_affixes, sample_affixes);
  // Unlike units, there is no fallback to ICU's whole text here, so missing affixes end the call
  // with an error.
  if (affixes == nullptr) return data_error(icu_error_text(status));
  return affixes->around(*number);
}

}  // namespace yelmo::i18n::format
