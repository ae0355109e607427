/*
 * Builds locale date formatters from skeletons and converts between calendar dates and instants. A
 * skeleton made from the wanted fields and length goes to make_skeleton_formatter, whose result
 * works in GMT on a Gregorian calendar without a Julian period. utc_instant reads the given fields
 * as UTC through days_from_civil, so such a formatter shows the same fields again. Both sides must
 * keep the same zone and calendar rule, or the shown dates shift.
 */
#include "i18n/format/temporal_formatter.h"

#include <string_view>

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "i18n/format/icu_text.h"

namespace yelmo::i18n::format {
namespace {

// Far enough before year -9999 that every date the runtime handles is proleptic Gregorian.
constexpr double kProlepticChange = -8.64e15;

const char* pick(TemporalLength length, const char* short_form, const char* medium_form, const char* long_form) {
  switch (length) {
    case TemporalLength::kShort: return short_form;
    case TemporalLength::kMedium: return medium_form;
    case TemporalLength::kLong: return long_form;
  }
  return medium_form;
}

// Some locale data writes the week-based year (Y) where a calendar year was asked for (the
// Burmese Indian-calendar date "dd/MM/Y"); around the turn of a year that shows another year
// than the date's. The pattern's unquoted Y becomes y.
void use_calendar_year(icu::SimpleDateFormat& formatter) {
  icu::UnicodeString pattern;
  formatter.toPattern(pattern);
  bool quoted = false;
  bool changed = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    // A doubled quote, which stands for a literal apostrophe, toggles twice and leaves the state
    // as it was.
    if (c == u'\'') {
      quoted = !quoted;
    } else if (!quoted && c == u'Y') {
      pattern.setCharAt(i, u'y');
      changed = true;
    }
  }
  if (changed) formatter.applyPattern(pattern);
}

}  // namespace

// The skeleton names only fields and widths; the locale's data decides their order and separators.
// kMonthDay at medium length gives "MMMd", which may come out as "Mar 5" or "5 Mar".
icu::UnicodeString date_skeleton(DateFields fields, TemporalLength length) {
  const char* skeleton = "yMd";
  switch (fields) {
    case DateFields::kYear: skeleton = "y"; break;
    case DateFields::kMonth: skeleton = pick(length, "M", "MMM", "MMMM"); break;
    case DateFields::kDay: skeleton = "d"; break;
    case DateFields::kWeekday: skeleton = pick(length, "EEE", "EEE", "EEEE"); break;
    case DateFields::kYearMonth: skeleton = pick(length, "yM", "yMMM", "yMMMM"); break;
    case DateFields::kMonthDay: skeleton = pick(length, "Md", "MMMd", "MMMMd"); break;
    case DateFields::kDayWeekday: skeleton = pick(length, "dEEE", "dEEE", "dEEEE"); break;
    case DateFields::kMonthDayWeekday: skeleton = pick(length, "MdEEE", "MMMdEEE", "MMMMdEEEE"); break;
    case DateFields::kYearMonthDay: skeleton = pick(length, "yMd", "yMMMd", "yMMMMd"); break;
    case DateFields::kYearMonthDayWeekday: skeleton = pick(length, "yMdEEE", "yMMMdEEE", "yMMMMdEEEE"); break;
  }
  return icu::UnicodeString(skeleton, -1, US_INV);
}

// The letter j asks for the locale's preferred hour cycle, 12 or 24 hours. The short form leaves
// out the seconds.
icu::UnicodeString time_skeleton(TemporalLength length) {
  return icu::UnicodeString(pick(length, "jmm", "jmmss", "jmmss"), -1, US_INV);
}

support::Result<std::unique_ptr<icu::DateFormat>, UErrorCode> make_skeleton_formatter(
    const icu::Locale& locale, const icu::UnicodeString& skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createInstanceForSkeleton(skeleton, locale, status));
  // A null formatter with a success status still has to reach the caller as a failure code.
  if (U_FAILURE(status) || !formatter) return support::unexpected(U_FAILURE(status) ? status : U_MISSING_RESOURCE_ERROR);
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatter.get())) use_calendar_year(*simple);
  std::unique_ptr<icu::Calendar> calendar(formatter->getCalendar()->clone());
  calendar->adoptTimeZone(icu::TimeZone::getGMT()->clone());
  // ICU otherwise switches to Julian dates before October 1582, and the proleptic date 1582-10-04
  // would show as 1582-09-24. The cast also matches calendars derived from the Gregorian one, such
  // as the Buddhist.
  if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get())) {
    gregorian->setGregorianChange(kProlepticChange, status);
    if (U_FAILURE(status)) return support::unexpected(status);
  }
  formatter->adoptCalendar(calendar.release());  // reloads the symbols of the calendar
  if (std::string_view(formatter->getCalendar()->getType()) == "iso8601") {
    // The locale data gives the ISO-8601 calendar its own patterns but no format-context month
    // names ("y MMM d" would write "1987  23"). Its months, days and eras are the Gregorian ones.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatter.get())) {
      // Replaces only the calendar keyword, so the language and other settings of the locale stay.
      // This has to follow adoptCalendar, whose reload would overwrite the symbols.
      icu::Locale gregorian(locale);
      gregorian.setKeywordValue("calendar", "gregorian", status);
      auto symbols = std::make_unique<icu::DateFormatSymbols>(gregorian, status);
      if (U_FAILURE(status)) return support::unexpected(status);
      simple->adoptDateFormatSymbols(symbols.release());
    }
  }
  return formatter;
}

std::unique_ptr<icu::TimeZone> system_time_zone(std::string_view id) {
  icu::UnicodeString text = to_icu(id);
  icu::UnicodeString canonical;
  UBool system_id = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(text, canonical, system_id, status);
  // createTimeZone answers an unknown identifier with a placeholder zone instead of null, so
  // identifiers are checked first. Custom ones such as "GMT+5" are refused too, as they are not
  // system zones.
  if (U_FAILURE(status) || !system_id || canonical == UNICODE_STRING_SIMPLE("Etc/Unknown")) return nullptr;
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(text));
}

// Counts days from 1970-01-01. Years start in March here, so a leap day falls at the end, and
// 400-year eras have 146097 days each. 1970-01-01 becomes year 1969, era 4, day 135080 of the era:
// 584388 + 135080 - 719468 = 0. The month must be 1 to 12.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1 and year_of_era 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

IsoDate civil_from_days(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. On the era's last day, 146096, this gives
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would give 400, a year too many.
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Month 0 is March. Day 306 gives 1532 / 153 = 10, which is January, and the day formula then
  // gives 1.
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const int64_t year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2);
  return {year, month, day};
}

double utc_instant(int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                   uint32_t nanosecond) {
  int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // Nanoseconds are cut to whole milliseconds, not rounded, so 999999999 gives 999 and never
  // reaches the next second.
  return static_cast<double>(seconds) * 1000.0 + static_cast<double>(nanosecond / 1000000);
}

}  // namespace yelmo::i18n::format
