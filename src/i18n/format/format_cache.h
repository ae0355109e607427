// What a compiled catalog keeps of the locale data between calls: per locale text, the parsed
// locale, the formatters of its profiles and the data its input parsers learn. A catalog's
// registry never changes and the locale data is compiled in, so each of these is the same on
// every call; building it once makes a call cost what using it costs.
//
// Everything here is built on first use and never changed or dropped until the catalog goes:
// readers take no lock (support/once_cell.h). The objects kept are only those safe for
// concurrent use through const methods (ICU's LocalizedNumberFormatter, ListFormatter, plural
// rules, the plain records of the parsers); date formatters, which are not, are handed out one
// copy per use from a pool (support/object_pool.h).
//
// Keys: the caller's locale text exactly as given (so the numbering system, calendar and hour
// cycle keywords are part of it), then the profile name or the caller's unit, currency or zone
// text. Every table has a fixed entry limit; past it, and for any failure, the core does its
// work uncached, which gives the same result and the same error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <unicode/datefmt.h>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/simplenumberformatter.h>
#include <unicode/timezone.h>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/percent_input.h"
#include "i18n/format/plural_affixes.h"
#include "i18n/format/temporal_input_data.h"
#include "i18n/runtime/exact_plural_rules.h"
#include "support/object_pool.h"
#include "support/once_cell.h"

namespace yelmo::i18n::format {

// The exact-digit number formatters of one kind (plain, percent, a currency, a unit) in one
// locale, one per decimal shape: the sign shown always or only when negative, and 0 to
// kFractionDigits - 1 fraction digits. A value written with leading zeros, with more fraction
// digits or with more than kIntegerDigits integer digits has no kept formatter.
class ExactFormatterSet {
 public:
  static constexpr int32_t kFractionDigits = 8;
  static constexpr int32_t kIntegerDigits = 40;

  // The formatter for `value`'s shape, built on first use as `decorate(base)` where `base` is the
  // formatter exact_number_formatter gives for that shape; nullptr when the shape is not kept.
  template <typename Decorate>
  const icu::number::LocalizedNumberFormatter* get(const icu::Locale& locale, const ExactDecimal& value,
                                                   Decorate&& decorate) const {
    if (!keeps(value)) return nullptr;
    const bool plus = value.sign == DecimalSign::kPositive;
    return cells_[plus ? 1 : 0][value.fraction_digits()].get_or_build([&] {
      return std::make_unique<icu::number::LocalizedNumberFormatter>(decorate(shape_formatter(locale, value)));
    });
  }

  // Whether a value of this shape has a kept formatter: fewer than kFractionDigits fraction
  // digits, fewer than kIntegerDigits integer digits, and no leading zero (so that the number of
  // integer digits it shows is the one the formatter writes anyway).
  static bool keeps(const ExactDecimal& value) {
    if (value.fraction_digits() >= kFractionDigits || value.upper >= kIntegerDigits) return false;
    return value.upper == 0 || (!value.digits.empty() && value.digits.front() != '0');
  }

 private:
  // exact_number_formatter for a value of `value`'s sign and fraction digits whose integer part
  // has no leading zero: its integer width is then the one every such value shows anyway.
  static icu::number::LocalizedNumberFormatter shape_formatter(const icu::Locale& locale, const ExactDecimal& value);

  support::OnceCell<icu::number::LocalizedNumberFormatter> cells_[2][kFractionDigits];
};

// A currency's unit and rounding data (the same in every locale) and its formatters in one locale.
struct CachedCurrency {
  CachedCurrency(icu::CurrencyUnit known, int32_t digits, double step)
      : unit(std::move(known)), fraction(digits), increment(step) {}

  const icu::CurrencyUnit unit;
  const int32_t fraction;
  const double increment;
  ExactFormatterSet formatters;
};

// A unit as the locale data knows it, and its formatters at one width in one locale.
struct CachedUnit {
  CachedUnit(icu::MeasureUnit known, UNumberUnitWidth width);

  const icu::MeasureUnit unit;
  // Whether the text is one display name, chosen by plural category, around the number as a
  // plain number writes it. Not so for a mixed unit (foot-and-inch: a number of each unit) nor
  // for percent and permille below the long width (the number's own percent pattern).
  const bool plural_names;
  ExactFormatterSet formatters;
  PluralAffixTable affixes;  // the display name around the number, by plural category
};

// A copy of a date formatter with a calendar of its own type to format through: DateFormat's
// format of an instant copies the formatter's calendar on every call, a Calendar passed in it uses
// as it is.
struct PooledDateFormat {
  std::unique_ptr<icu::DateFormat> formatter;
  std::unique_ptr<icu::Calendar> calendar;
};

// A date formatter that is never used itself, only copied, and the pool of copies in use.
struct DateFormatterPool {
  std::unique_ptr<icu::DateFormat> prototype;
  support::ObjectPool<PooledDateFormat> copies;

  // A copy for the caller's exclusive use; nullptr when one cannot be made.
  std::unique_ptr<PooledDateFormat> take() const {
    return copies.take([&]() -> std::unique_ptr<PooledDateFormat> {
      auto copy = std::make_unique<PooledDateFormat>();
      copy->formatter.reset(prototype->clone());
      if (copy->formatter) copy->calendar.reset(copy->formatter->getCalendar()->clone());
      return copy->calendar ? std::move(copy) : nullptr;
    });
  }
  void give_back(std::unique_ptr<PooledDateFormat> copy) const { copies.give_back(std::move(copy)); }
};

// The locale data of one locale text.
struct LocaleEntry {
  explicit LocaleEntry(FormatLocale parsed) : locale(std::move(parsed)) {}

  const FormatLocale locale;
  support::OnceCell<NumberParserSymbols> symbols;
  support::OnceCell<PercentParserData> percent_data;
  ExactFormatterSet numbers;
  // The locale's plain numbers of up to kSimpleDigits digits (number_format.h, format_plain_number).
  support::OnceCell<icu::number::SimpleNumberFormatter> simple_numbers;
  ExactFormatterSet percents;
  support::BoundedCache<CachedCurrency> currencies{32};          // by currency code
  support::BoundedCache<CachedUnit> units{64};                   // by width letter and unit id
  support::BoundedCache<icu::ListFormatter> lists{32};           // by profile name
  support::OnceCell<runtime::ExactPluralRules> cardinal_rules;
  PluralAffixTable relative_days[2];  // the pattern of days ahead [0] and ago [1], by plural category
  support::BoundedCache<DateFormatterPool> date_formatters{64};  // by kind letter and profile name
  support::BoundedCache<PreparedTemporalInput> temporal_inputs{64};  // by call letter and profile name
};

// A time zone as the date-time formatter resolves it: null for an identifier that the locale
// data does not know as a system zone.
struct CachedZone {
  std::unique_ptr<icu::TimeZone> zone;
  std::optional<double> history_start;  // zone_history_start of `zone`
};

class FormatCache {
 public:
  static constexpr size_t kLocales = 64;
  static constexpr size_t kZones = 256;

  // The entry of a locale text, or nullptr when the text does not parse or the table is full.
  const LocaleEntry* entry(std::string_view locale_text) const;
  // The zone of an identifier, or nullptr when the table is full.
  const CachedZone* zone(std::string_view id) const;

 private:
  support::BoundedCache<LocaleEntry> locales_{kLocales};
  support::BoundedCache<CachedZone> zones_{kZones};
};

// The key of a per-profile table: one letter for the kind or call, then the name.
std::string profile_key(char kind, std::string_view name);

// What `load()` (a support::Result<T, E>) gives, kept in `cell` on success: a failure is never
// kept, so an error names the profile of its own call.
template <typename T, typename Load, typename E = std::decay_t<decltype(std::declval<Load&>()().error())>>
support::Result<const T*, E> kept_or_loaded(const support::OnceCell<T>& cell, Load&& load) {
  std::optional<E> failure;
  const T* kept = cell.get_or_build([&]() -> std::unique_ptr<T> {
    auto loaded = load();
    if (!loaded) {
      failure.emplace(std::move(loaded).error());
      return nullptr;
    }
    return std::make_unique<T>(std::move(loaded).value());
  });
  if (kept != nullptr) return kept;
  return support::unexpected(std::move(*failure));
}

// load_number_parser_symbols and load_percent_parser_data, through the entry's cells when there
// is an entry (a copy of what it keeps).
support::Result<NumberParserSymbols, I18nError> cached_number_parser_symbols(const LocaleEntry* cached,
                                                                             const FormatLocale& locale,
                                                                             std::string_view profile);
support::Result<PercentParserData, I18nError> cached_percent_parser_data(const LocaleEntry* cached,
                                                                         const FormatLocale& locale,
                                                                         std::string_view profile);

// The locale's cardinal plural rules: the entry's, or loaded into `owned` without an entry. The
// failure is the locale data's text (runtime::load_plural_rules).
support::Result<const runtime::ExactPluralRules*, std::string> cached_cardinal_rules(
    const LocaleEntry* cached, const icu::Locale& locale, std::optional<runtime::ExactPluralRules>& owned);

}  // namespace yelmo::i18n::format
