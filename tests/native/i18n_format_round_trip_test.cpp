// Every parser reads back what its formatter writes: for every locale ICU makes available
// (regional ones included), calendars the date parsers accept and every profile kind with input
// (number, percent, date, time, date-time), the formatter's text of a sample value parses to that
// value with state "valid". The space is walked by sampling, so the walk stays within seconds:
// every locale with each kind, its default calendar and one of the accepted calendars in turn,
// the lengths in turn (YELMO_ROUND_TRIP_FULL walks them all). Each failure is reported with its
// locale, kind and text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "i18n/format/format_locale.h"
#include "i18n/format/number_format.h"
#include "i18n/format/number_input.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/percent_input.h"
#include "i18n/format/temporal_format.h"
#include "i18n/format/temporal_input.h"
#include "i18n/format/temporal_input_data.h"

namespace yelmo::i18n::format {
namespace {

// The calendars whose dates are typed as year, month and day numbers (the others need an era or
// a leap-month marker and are refused for input).
const char* const kAcceptedCalendars[] = {"buddhist", "coptic",        "ethiopic",    "ethioaa",
                                          "gregory",  "islamic-civil", "islamic-tbla", "islamic-umalqura",
                                          "indian",   "iso8601",       "persian"};
// Each entry is both a profile name in the registry below and a label in failure reports. Its
// position must match the lengths array in round_trip_registry, which pairs the two by index.
const char* const kLengths[] = {"short", "medium", "long"};

// Results are compared with these strings character for character, so "-42.50" demands that both
// the formatter and the parser keep the trailing zero; a numeric comparison would let "-42.5"
// through.
const char* const kNumbers[] = {"1234567.891", "-42.50", "0", "7"};
// The ratio is a fraction, so 0.25 is written as 25 percent in the locale's form and must come
// back as 0.25, not 25. The expected result has its own field so that a row can state a different
// spelling from its input.
struct PercentCase {
  const char* ratio;
  const char* read_back;
};
const PercentCase kPercents[] = {{"0.25", "0.25"}, {"-0.125", "-0.125"}, {"12345.678", "12345.678"}};
// ISO dates; a calendar in the locale tag changes the text but not these values. They include a
// leap day and both sides of a year's end.
const DateValue kDates[] = {{1987, 11, 23}, {2024, 2, 29}, {2000, 1, 1}, {1999, 12, 31}, {2031, 7, 4}};
// 0:30 and 12:00:05 exercise the two hours written as 12 on a twelve-hour clock, where a mix-up of
// the day periods would shift the result by twelve hours.
const TimeValue kTimes[] = {{0, 30, 0, 0}, {12, 0, 5, 0}, {13, 47, 59, 0}, {23, 59, 59, 0}};

FormatRegistrySpec round_trip_registry() {
  FormatRegistrySpec registry;
  registry.number["plain"] = NumberProfile{};
  registry.percent["pct"] = PercentProfile{PercentInputProfile{PercentAffix::kRequired}};
  // Keep this order in step with kLengths: the loop gives lengths[i] the name kLengths[i], and a
  // swap would test a length under another one's name.
  const TemporalLength lengths[] = {TemporalLength::kShort, TemporalLength::kMedium, TemporalLength::kLong};
  for (int i = 0; i < 3; ++i) {
    registry.date[kLengths[i]] =
        DateProfile{DateFields::kYearMonthDay, lengths[i], DateInputProfile{TemporalInputMode::kStrictText, std::nullopt}};
    registry.time[kLengths[i]] = TimeProfile{lengths[i], TimeInputProfile{TemporalInputMode::kStrictText}};
    registry.datetime[kLengths[i]] =
        DateTimeProfile{lengths[i], TimeZoneNameStyle::kNone, DateTimeInputProfile{TemporalInputMode::kStrictText, std::nullopt}};
  }
  return registry;
}

// Adds the calendar key to an existing -u- extension or starts one: "en" with "persian" gives
// "en-u-ca-persian", while "fa-u-nu-latn" gives "fa-u-nu-latn-ca-persian". The key goes at the
// very end, so the tag must not already hold a ca key or carry another extension after the -u-
// one.
std::string with_calendar(const std::string& tag, const std::string& calendar) {
  if (calendar.empty()) return tag;
  return tag + (tag.find("-u-") == std::string::npos ? "-u-ca-" : "-ca-") + calendar;
}

// For reports, not for comparison, so the parts are left unpadded: 2000-1-1.
std::string date_text(DateValue d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}
std::string time_text(TimeValue t) {
  return std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}
bool same_date(DateValue a, DateValue b) { return a.year == b.year && a.month == b.month && a.day == b.day; }
// Nanoseconds count here although time_text leaves them out, so a report can show two times that
// look alike and still differ.
bool same_time(TimeValue a, TimeValue b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.nanosecond == b.nanosecond;
}

// Collects results over the whole walk instead of stopping at the first bad locale. A sample ends
// in one call of check or fail, and both add to cases_, so cases() equals passed() plus the size
// of failures(). When the setup for a locale fails, that counts as one case in place of all its
// samples.
class RoundTrip {
 public:
  void number(const std::string& locale) {
    auto parsed = parse_format_locale(locale);
    if (!parsed) return fail(locale, "number", "", parsed.error().message);
    auto symbols = load_number_parser_symbols(*parsed, "plain");
    if (!symbols) return fail(locale, "number", "", symbols.error().message);
    for (const char* value : kNumbers) {
      auto text = format_number_by_profile(registry_.number, locale, "plain", value);
      if (!text) {
        fail(locale, "number", value, text.error().message);
        continue;
      }
      // The symbols were loaded once above and serve all samples, while the formatter looks the
      // locale up from its tag again; both must agree on digits and separators for the text to
      // read back.
      auto read = parse_localized_number(*symbols, *text);
      check(read.ok() && *read == value, locale, "number", *text, read.ok() ? *read : read.error().code);
    }
  }

  void percent(const std::string& locale) {
    auto parsed = parse_format_locale(locale);
    if (!parsed) return fail(locale, "percent", "", parsed.error().message);
    auto data = load_percent_parser_data(*parsed, "pct");
    if (!data) return fail(locale, "percent", "", data.error().message);
    for (const PercentCase& c : kPercents) {
      auto text = format_percent_by_profile(registry_.percent, locale, "pct", c.ratio);
      if (!text) {
        fail(locale, "percent", c.ratio, text.error().message);
        continue;
      }
      // The affix rule is passed by hand here and must stay the same as in the "pct" profile of
      // round_trip_registry, as this call does not consult the registry.
      auto read = parse_percent_input(*data, PercentAffix::kRequired, *text);
      check(read.ok() && *read == c.read_back, locale, "percent", *text, read.ok() ? *read : read.error().code);
    }
  }

  void date(const std::string& locale, const char* length) {
    auto prepared = prepare_date_input(registry_.date, locale, length, TemporalCall::kDateText);
    if (!prepared) return fail(locale, "date", length, prepared.error().message);
    for (DateValue value : kDates) {
      auto text = format_date_by_profile(registry_.date, locale, length, value);
      if (!text) {
        fail(locale, "date", date_text(value), text.error().message);
        continue;
      }
      // An empty result has already been recorded by tokens, so the loop moves on without counting
      // the sample twice.
      auto fields = tokens(*prepared, locale, "date", *text);
      if (!fields) continue;
      // The fields hold the year, month and day of the locale's calendar, and validation with that
      // calendar turns them back into an ISO date. With the buddhist calendar 1987 is written as
      // 2530 and has to return as 1987.
      auto read = validate_date_fields(*fields, prepared->two_digit_year_start, *prepared->calendar);
      check(read.ok() && same_date(*read, value), locale, "date", *text,
            read.ok() ? date_text(*read) : read.error().code);
    }
  }

  void time(const std::string& locale, const char* length) {
    auto prepared = prepare_time_input(registry_.time, locale, length, TemporalCall::kTimeText);
    if (!prepared) return fail(locale, "time", length, prepared.error().message);
    // Asks the learned pattern, not the length's name, whether seconds are written, since that is
    // up to the locale.
    const bool seconds = has_field(prepared->data, TemporalFieldKind::kSecond);
    for (TimeValue value : kTimes) {
      auto text = format_time_by_profile(registry_.time, locale, length, value);
      if (!text) {
        fail(locale, "time", time_text(value), text.error().message);
        continue;
      }
      TimeValue expected = value;
      // Text without seconds cannot give them back: 13:47:59 is expected as 13:47:00, cut off and
      // not rounded up to 13:48.
      if (!seconds) expected.second = 0;
      auto fields = tokens(*prepared, locale, "time", *text);
      if (!fields) continue;
      auto read = validate_time_fields(*fields, prepared->data.hour_cycle);
      check(read.ok() && same_time(*read, expected), locale, "time", *text,
            read.ok() ? time_text(*read) : read.error().code);
    }
  }

  void datetime(const std::string& locale, const char* length) {
    auto prepared = prepare_datetime_input(registry_.datetime, locale, length, TemporalCall::kDateTimeText);
    if (!prepared) return fail(locale, "datetime", length, prepared.error().message);
    const bool seconds = has_field(prepared->data, TemporalFieldKind::kSecond);
    for (size_t i = 0; i < std::size(kDates); ++i) {
      const DateValue date = kDates[i];
      // There are five dates and four times, so the index wraps: the fifth date, 2031-7-4, is
      // paired with 0:30 again. All times get used as long as the dates are not fewer.
      const TimeValue time = kTimes[i % std::size(kTimes)];
      auto text = format_datetime_by_profile(registry_.datetime, locale, length, date, time, "", 0, 0);
      if (!text) {
        fail(locale, "datetime", date_text(date), text.error().message);
        continue;
      }
      TimeValue expected = time;
      if (!seconds) expected.second = 0;
      auto fields = tokens(*prepared, locale, "datetime", *text);
      if (!fields) continue;
      // Both validators read the same field map, each picking out its own half, and both run even
      // when the date fails.
      auto read_date = validate_date_fields(*fields, prepared->two_digit_year_start, *prepared->calendar);
      auto read_time = validate_time_fields(*fields, prepared->data.hour_cycle);
      bool ok = read_date.ok() && read_time.ok() && same_date(*read_date, date) && same_time(*read_time, expected);
      // The order of the conditions matters: the values are dereferenced only after both error
      // branches are ruled out.
      check(ok, locale, "datetime", *text,
            !read_date.ok() ? read_date.error().code
                            : !read_time.ok() ? read_time.error().code : date_text(*read_date) + " " + time_text(*read_time));
    }
  }

  size_t cases() const { return cases_; }
  size_t passed() const { return passed_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  // The input's fields, or nothing with the failure recorded.
  std::optional<TemporalFieldMap> tokens(const PreparedTemporalInput& prepared, const std::string& locale,
                                         const char* kind, const std::string& text) {
    auto fields = tokenize_temporal_input(prepared.data, text, prepared.digits);
    if (fields) return std::move(fields).value();
    check(false, locale, kind, text, fields.error().code);
    return std::nullopt;
  }

  void check(bool ok, const std::string& locale, const char* kind, const std::string& text, const std::string& got) {
    ++cases_;
    if (ok) {
      ++passed_;
    } else {
      failures_.push_back(locale + " " + kind + " \"" + text + "\" read as " + got);
    }
  }
  // For failures before there is any text to parse, where a full message is at hand instead of an
  // issue code.
  void fail(const std::string& locale, const char* kind, const std::string& what, const std::string& message) {
    ++cases_;
    failures_.push_back(locale + " " + kind + " " + what + ": " + message);
  }

  FormatRegistrySpec registry_ = round_trip_registry();
  size_t cases_ = 0;
  size_t passed_ = 0;
  std::vector<std::string> failures_;
};

TEST(FormatRoundTrip, EveryParserReadsWhatItsFormatterWrites) {
  int32_t count = 0;
  // ICU owns this array; it must not be freed.
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  RoundTrip walk;
  // YELMO_ROUND_TRIP_FULL=1 walks every accepted calendar at every length (minutes, not seconds).
  const bool full = std::getenv("YELMO_ROUND_TRIP_FULL") != nullptr;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU names such as en_US use underscores, which the format locale parser refuses, so the
    // hyphenated tag en-US is what gets passed on.
    const std::string tag = locales[i].toLanguageTag<std::string>(status);
    ASSERT_TRUE(U_SUCCESS(status)) << locales[i].getName();
    const auto turn = static_cast<size_t>(i);
    const std::string calendar = kAcceptedCalendars[turn % std::size(kAcceptedCalendars)];
    walk.number(tag);
    walk.percent(tag);
    // The variable's presence decides, not its value, so setting it to 0 also starts the full
    // walk.
    if (full) {
      for (const char* length : kLengths) {
        walk.time(tag, length);
        walk.date(tag, length);
        walk.datetime(tag, length);
        for (const char* each : kAcceptedCalendars) {
          walk.date(with_calendar(tag, each), length);
          walk.datetime(with_calendar(tag, each), length);
        }
      }
      continue;
    }
    // For the locale at index 0 this gives a short date in the default calendar, a medium buddhist
    // date, a long time and a medium date-time in islamic-civil. As 3 and 11 share no factor, the
    // pairs of length and calendar repeat only after 33 locales.
    walk.date(tag, kLengths[turn % 3]);
    walk.date(with_calendar(tag, calendar), kLengths[(turn + 1) % 3]);
    walk.time(tag, kLengths[(turn + 2) % 3]);
    walk.datetime(with_calendar(tag, kAcceptedCalendars[(turn + 5) % std::size(kAcceptedCalendars)]),
                  kLengths[(turn + 1) % 3]);
  }
  std::cout << "round trip: " << count << " locales, " << walk.cases() << " cases, " << walk.passed() << " valid\n";
  std::string report;
  // The list is cut at 60 lines to stay readable; the total in the message below still counts them
  // all.
  for (size_t i = 0; i < walk.failures().size() && i < 60; ++i) report += walk.failures()[i] + "\n";
  EXPECT_TRUE(walk.failures().empty()) << walk.failures().size() << " failures:\n" << report;
}

}  // namespace
}  // namespace yelmo::i18n::format
