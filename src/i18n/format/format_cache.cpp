/*
 * Derives formatting data from a locale or time zone on first use and keeps it for later calls.
 * FormatCache looks up the entry for a locale text, and the cached_ functions fill that entry's
 * cells as each is needed. Given no entry, they load the value for the one call.
 */
#include "i18n/format/format_cache.h"

#include "i18n/format/icu_text.h"
#include "i18n/format/number_format.h"
#include "i18n/format/temporal_formatter.h"

namespace yelmo::i18n::format {

// Keeps only the sign and the number of fraction digits: -12.50 becomes a negative shape with
// upper 0, lower -2 and digits 111, the same as for -7.25.
icu::number::LocalizedNumberFormatter ExactFormatterSet::shape_formatter(const icu::Locale& locale,
                                                                         const ExactDecimal& value) {
  ExactDecimal shape;
  shape.sign = value.sign;
  shape.upper = 0;
  shape.lower = value.lower;
  shape.digits.assign(static_cast<size_t>(1 - value.lower), '1');
  return exact_number_formatter(locale, shape);
}

namespace {

bool writes_plural_names(const icu::MeasureUnit& unit, UNumberUnitWidth width) {
  UErrorCode status = U_ZERO_ERROR;
  // A mixed unit, or one whose complexity cannot be read, gives false. Percent and permille give
  // true only at full-name width, other units at every width.
  if (unit.getComplexity(status) == icu::UMEASURE_UNIT_MIXED || U_FAILURE(status)) return false;
  return width == UNUM_UNIT_WIDTH_FULL_NAME ||
         (unit != icu::MeasureUnit::getPercent() && unit != icu::MeasureUnit::getPermille());
}

}  // namespace

// The width test reads the member unit because known has been moved from by then, so unit must
// stay declared before plural_names.
CachedUnit::CachedUnit(icu::MeasureUnit known, UNumberUnitWidth width)
    : unit(std::move(known)), plural_names(writes_plural_names(unit, width)) {}

const LocaleEntry* FormatCache::entry(std::string_view locale_text) const {
  return locales_.find_or_build(locale_text, [&]() -> std::unique_ptr<LocaleEntry> {
    auto parsed = parse_format_locale(locale_text);  // a failure is reported by the uncached call
    if (!parsed) return nullptr;
    return std::make_unique<LocaleEntry>(std::move(parsed).value());
  });
}

const CachedZone* FormatCache::zone(std::string_view id) const {
  return zones_.find_or_build(id, [&] {
    auto cached = std::make_unique<CachedZone>(CachedZone{system_time_zone(id), std::nullopt});
    // An id without a zone still gets a CachedZone, with history_start empty, so callers must test
    // zone before using it.
    if (cached->zone) cached->history_start = zone_history_start(*cached->zone);
    return cached;
  });
}

namespace {

// A copy of what `load()` gives, kept in the entry's `cell` (loaded for the call alone without an
// entry).
template <typename T, typename Load>
support::Result<T, I18nError> kept_copy(const LocaleEntry* cached, support::OnceCell<T> LocaleEntry::*cell, Load load) {
  if (cached == nullptr) return load();
  auto kept = kept_or_loaded(cached->*cell, load);
  if (!kept) return support::unexpected(std::move(kept).error());
  return **kept;
}

}  // namespace

support::Result<NumberParserSymbols, I18nError> cached_number_parser_symbols(const LocaleEntry* cached,
                                                                             const FormatLocale& locale,
                                                                             std::string_view profile) {
  return kept_copy(cached, &LocaleEntry::symbols, [&] { return load_number_parser_symbols(locale, profile); });
}

support::Result<PercentParserData, I18nError> cached_percent_parser_data(const LocaleEntry* cached,
                                                                         const FormatLocale& locale,
                                                                         std::string_view profile) {
  return kept_copy(cached, &LocaleEntry::percent_data, [&] { return load_percent_parser_data(locale, profile); });
}

// The pointer leads into the entry's cell, or into owned when there is no entry, and is valid only
// as long as that holder. Without an entry, a successful load replaces whatever rules owned held
// before.
support::Result<const runtime::ExactPluralRules*, std::string> cached_cardinal_rules(
    const LocaleEntry* cached, const icu::Locale& locale, std::optional<runtime::ExactPluralRules>& owned) {
  auto load = [&] { return runtime::load_plural_rules(locale, UPLURAL_TYPE_CARDINAL); };
  if (cached == nullptr) {
    auto loaded = load();
    if (!loaded) return support::unexpected(std::move(loaded).error());
    return &owned.emplace(std::move(loaded).value());
  }
  return kept_or_loaded(cached->cardinal_rules, load);
}

// The kind takes exactly one character, so equal names of different kinds cannot share a key.
std::string profile_key(char kind, std::string_view name) {
  std::string key(1, kind);
  key.append(name);
  return key;
}

}  // namespace yelmo::i18n::format
