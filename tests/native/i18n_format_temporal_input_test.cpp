// Date, time and date-time input parsing: the learned parser data, the profile and calendar
// refusals, every issue of the text tokenizer, the field readers and the validators, round trips
// through the formatters of several calendars, and the segment methods.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/temporal_format.h"
#include "i18n/format/temporal_input.h"
#include "i18n_format_test_support.h"

namespace yelmo::i18n::format {
namespace {

using testing::outcome;
using testing::test_registry;

// Built on first use and shared by all tests of this program part, so a test must not rely on
// changing it.
const FormatRegistrySpec& registry() {
  static const FormatRegistrySpec value = test_registry();
  return value;
}

// Turns a call into one string to compare. A call that went through starts with "ok:" followed by
// its JSON, even if the typed text was bad; a refused profile, locale or calendar gives an error
// code and message without that prefix.
std::string date_in(const char* locale, const char* profile, const std::string& input) {
  return outcome(parse_date_json(registry().date, locale, profile, input));
}
std::string time_in(const char* locale, const char* profile, const std::string& input) {
  return outcome(parse_time_json(registry().time, locale, profile, input));
}
std::string datetime_in(const char* locale, const char* profile, const std::string& input) {
  return outcome(parse_datetime_json(registry().datetime, locale, profile, input));
}

// The comparison is on exact text, so key order, missing spaces and unpadded numbers are all part
// of what is tested.
std::string date_value(int y, int m, int d) {
  return "ok:{\"state\":\"valid\",\"value\":{\"year\":" + std::to_string(y) + ",\"month\":" + std::to_string(m) +
         ",\"day\":" + std::to_string(d) + "},\"error\":null}";
}
// Nanoseconds are fixed at 0, since none of the inputs in these tables carries a fraction of a
// second.
std::string time_value(int h, int m, int s) {
  return "ok:{\"state\":\"valid\",\"value\":{\"hour\":" + std::to_string(h) + ",\"minute\":" + std::to_string(m) +
         ",\"second\":" + std::to_string(s) + ",\"nanosecond\":0},\"error\":null}";
}
// Expected result for text that could not be read: the call itself succeeds, the value is null and
// the code says why. The state "incomplete" is for input that stops short, "invalid" for input
// that is wrong as it stands.
std::string issue(const char* state, const char* code) {
  return std::string("ok:{\"state\":\"") + state + "\",\"value\":null,\"error\":\"" + code + "\"}";
}

// Looks at the parser data directly instead of through a parse, so a change in what is learned
// from a locale's pattern shows up here before it shows as odd parse results in the tables below.
TEST(I18nTemporalInputData, LearnedShapes) {
  auto numeric = prepare_date_input(registry().date, "en", "in_short", TemporalCall::kDateText);
  ASSERT_TRUE(numeric.ok()) << numeric.error().message;
  EXPECT_EQ(numeric->data.fields, (std::vector<TemporalFieldKind>{TemporalFieldKind::kMonth, TemporalFieldKind::kDay,
                                                                  TemporalFieldKind::kYear}));
  // There is one literal more than there are fields: the text before the first, between neighbours
  // and after the last. Three fields give four entries, and the outer two are empty for
  // 11/23/1987.
  EXPECT_EQ(numeric->data.literals, (std::vector<std::string>{"", "/", "/", ""}));
  EXPECT_TRUE(numeric->data.month_numeric);
  EXPECT_TRUE(numeric->data.month_names.empty());

  auto named = prepare_date_input(registry().date, "en", "in_medium", TemporalCall::kDateText);
  ASSERT_TRUE(named.ok());
  EXPECT_FALSE(named->data.month_numeric);
  // The size is asserted, not just expected, because the next lines index into the list.
  ASSERT_EQ(named->data.month_names.size(), 12u);
  EXPECT_EQ(named->data.month_names[0].name, "Apr");  // byte-wise order
  // A list of months and not a single number, because one name can stand for several;
  // MonthNameMatcher below covers that case.
  EXPECT_EQ(named->data.month_names[0].months, std::vector<uint8_t>{4});

  auto twelve_hour = prepare_time_input(registry().time, "en", "in_short", TemporalCall::kTimeText);
  ASSERT_TRUE(twelve_hour.ok());
  // The entries are addressed by position, AM first and PM second, so the count has to hold before
  // they are read.
  ASSERT_EQ(twelve_hour->data.day_periods.size(), 2u);
  EXPECT_EQ(twelve_hour->data.day_periods[0].text, "AM");
  EXPECT_FALSE(twelve_hour->data.day_periods[0].is_pm);
  EXPECT_EQ(twelve_hour->data.day_periods[1].text, "PM");
  auto day_hours = prepare_time_input(registry().time, "de", "in_medium", TemporalCall::kTimeText);
  ASSERT_TRUE(day_hours.ok());
  // German times run on a 24-hour clock, so no day period is learned and the last literal stays
  // empty.
  EXPECT_TRUE(day_hours->data.day_periods.empty());
  EXPECT_EQ(day_hours->data.literals, (std::vector<std::string>{"", ":", ":", ""}));
}

// These errors concern the profile, the locale or the calendar. Most inputs are empty on purpose:
// had the text been looked at first, the answer would be an "ok:" result with state "incomplete"
// instead of a refusal.
TEST(I18nTemporalInputData, Refusals) {
  EXPECT_EQ(date_in("en", "nope", ""), "I18N_FORMAT_PROFILE_UNKNOWN: unknown date format profile \"nope\"");
  EXPECT_EQ(date_in("en", "in_year_month", ""),
            "I18N_DATE_INPUT_FIELDS: date format profile \"in_year_month\" must use year_month_day fields for input");
  EXPECT_EQ(date_in("en", "short", ""),
            "I18N_DATE_INPUT_MODE: date format profile \"short\" does not declare an input mode");
  // This profile does accept input, but by segments, and the text call must not fall back to it.
  // The next check is the reverse: a text profile called with segments.
  EXPECT_EQ(date_in("en", "seg_short", ""),
            "I18N_DATE_INPUT_MODE: date format profile \"seg_short\" does not declare strict_text input");
  EXPECT_EQ(outcome(parse_date_segments_json(registry().date, "en", "in_short", "", "", "")),
            "I18N_DATE_INPUT_MODE: date format profile \"in_short\" does not declare segments input");
  EXPECT_EQ(time_in("en", "short", ""), "I18N_TIME_INPUT_MODE: time format profile \"short\" does not declare an input mode");
  // The code differs from the date case above: a date profile in the wrong mode reports
  // I18N_DATE_INPUT_MODE, while time and date-time profiles report I18N_TEMPORAL_INPUT_MODE.
  // Callers that match on codes depend on the difference.
  EXPECT_EQ(time_in("en", "seg_short", ""),
            "I18N_TEMPORAL_INPUT_MODE: time format profile \"seg_short\" does not declare strict_text input");
  EXPECT_EQ(datetime_in("en", "plain", ""),
            "I18N_DATETIME_INPUT_MODE: datetime format profile \"plain\" does not declare an input mode");
  EXPECT_EQ(datetime_in("en", "seg_short", ""),
            "I18N_TEMPORAL_INPUT_MODE: datetime format profile \"seg_short\" does not declare strict_text input");
  // The profile is checked before the locale.
  EXPECT_EQ(date_in("en_US", "short", ""),
            "I18N_DATE_INPUT_MODE: date format profile \"short\" does not declare an input mode");
  // The same bad locale as just before, now with a usable profile, so the check gets as far as the
  // locale.
  EXPECT_EQ(date_in("en_US", "in_short", ""),
            "I18N_FORMAT_LOCALE: invalid format locale \"en_US\": The given language subtag is invalid");
  // Year, month and day numbers alone do not name a date in these calendars: a Japanese year needs
  // its era, and Chinese and Hebrew years can have a leap month.
  EXPECT_EQ(date_in("ja-JP-u-ca-japanese", "in_short", ""),
            "I18N_DATE_INPUT_CALENDAR: date profile \"in_short\" needs explicit era or leap-month fields for calendar "
            "Japanese");
  EXPECT_EQ(datetime_in("zh-u-ca-chinese", "in_short", ""),
            "I18N_DATE_INPUT_CALENDAR: date profile \"in_short\" needs explicit era or leap-month fields for calendar "
            "Chinese");
  EXPECT_EQ(date_in("he-u-ca-hebrew", "in_short", ""),
            "I18N_DATE_INPUT_CALENDAR: date profile \"in_short\" needs explicit era or leap-month fields for calendar "
            "Hebrew");
  // A time call has no calendar check.
  EXPECT_TRUE(time_in("ja-JP-u-ca-japanese", "in_short", "13:05").starts_with("ok:"));
}

// The text is read from left to right against the learned pattern, so the code tells where it
// stopped. "11" ends after a field and lacks its separator, "11/23/" ends after a separator and
// lacks its field, and anything left after the year, even a space, is trailing input.
TEST(I18nDateInput, EnglishTable) {
  // Length is judged before range. A year of six digits is too long, while 10000 with five passes
  // that step and fails as out of range, as does 0000. Two or three year digits are incomplete,
  // but in_1950 takes two: 87 becomes 1987 and 23 becomes 2023.
  const struct {
    const char* profile;
    std::string input;
    std::string expected;
  } cases[] = {
      {"in_short", "11/23/1987", date_value(1987, 11, 23)},
      {"in_short", "1/2/2026", date_value(2026, 1, 2)},
      {"in_short", "", issue("incomplete", "missing_date_field")},
      {"in_short", "11", issue("incomplete", "unfinished_date_separator")},
      {"in_short", "11/23", issue("incomplete", "unfinished_date_separator")},
      {"in_short", "11/23/", issue("incomplete", "missing_date_field")},
      {"in_short", "11-23-1987", issue("invalid", "wrong_date_separator")},
      {"in_short", "11/23/1987x", issue("invalid", "trailing_temporal_input")},
      {"in_short", "11/23/1987 ", issue("invalid", "trailing_temporal_input")},
      {"in_short", "x1/23/1987", issue("invalid", "foreign_or_invalid_digit")},
      {"in_short", "111/23/1987", issue("invalid", "date_field_too_long")},
      {"in_short", "11/23/198765", issue("invalid", "date_field_too_long")},
      {"in_short", "11/23/87", issue("incomplete", "year_requires_four_digits")},
      {"in_short", "11/23/198", issue("incomplete", "year_requires_four_digits")},
      {"in_1950", "11/23/87", date_value(1987, 11, 23)},
      {"in_1950", "11/23/23", date_value(2023, 11, 23)},
      {"in_short", "2/29/2024", date_value(2024, 2, 29)},
      {"in_short", "2/29/2023", issue("invalid", "invalid_date")},
      {"in_short", "2/30/2024", issue("invalid", "invalid_date")},
      {"in_short", "13/1/2024", issue("invalid", "invalid_date")},
      {"in_short", "0/1/2024", issue("invalid", "invalid_date")},
      {"in_short", "1/0/2024", issue("invalid", "invalid_date")},
      {"in_short", "1/1/10000", issue("invalid", "date_out_of_range")},
      {"in_short", "1/1/0000", issue("invalid", "date_out_of_range")},
      {"in_short", "\u200e11/23/\u200f1987\u061c", date_value(1987, 11, 23)},
      {"in_short", "\u202a11/23/1987", issue("invalid", "bidi_control")},
      {"in_short", "11/23/1987\u2069", issue("invalid", "bidi_control")},
      {"in_short", "\u0661\u0661/23/1987", issue("invalid", "foreign_or_invalid_digit")},
      {"in_medium", "Nov 23, 1987", date_value(1987, 11, 23)},
      {"in_medium", "Sep 1, 2026", date_value(2026, 9, 1)},
      {"in_medium", "", issue("incomplete", "missing_month_name")},
      {"in_medium", "No", issue("invalid", "unknown_month_name")},
      {"in_medium", "11 23, 1987", issue("invalid", "unknown_month_name")},
      {"in_medium", "nov 23, 1987", issue("invalid", "unknown_month_name")},
      {"in_medium", "Nov 23", issue("incomplete", "unfinished_date_separator")},
      {"in_medium", "Nov 23 1987", issue("invalid", "wrong_date_separator")},
  };
  // The direction marks U+200E, U+200F and U+061C are skipped wherever they stand in the text,
  // while embedding and isolate controls such as U+202A and U+2069 are refused. Month names must
  // match in case, so "nov" is unknown. The profile and input are printed because the rows have no
  // names of their own.
  for (const auto& c : cases) EXPECT_EQ(date_in("en", c.profile, c.input), c.expected) << c.profile << " " << c.input;
}

TEST(I18nDateInput, RoundTripsThroughTheFormatter) {
  // What the locale's formatter writes reads back as the same ISO date, whatever its calendar.
  for (const char* locale : {"en", "de", "fr", "ja", "ar-EG", "fa", "th", "xx", "en-u-nu-arab", "am-u-ca-ethiopic"}) {
    // The two profiles take different paths where the locale writes month names in the medium
    // form: one reads a month number, the other looks up a name.
    for (const char* profile : {"in_short", "in_medium"}) {
      const FormatRegistrySpec& r = registry();
      auto written = format_date_by_profile(r.date, locale, profile, DateValue{2026, 8, 10});
      ASSERT_TRUE(written.ok()) << locale << " " << written.error().message;
      // The expected value is the same for all locales because results are ISO dates. Thai text
      // shows the year 2569 for 2026, and the parser has to take the 543 years off again.
      EXPECT_EQ(date_in(locale, profile, *written), date_value(2026, 8, 10)) << locale << " " << profile << " "
                                                                              << *written;
    }
  }
  // Native digits only: the Persian form with ASCII digits is refused.
  EXPECT_EQ(date_in("fa", "in_short", "1405/5/19"), issue("invalid", "foreign_or_invalid_digit"));
}

// On a twelve-hour clock the hour must lie between 1 and 12, and the day period then moves it: 12
// AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Hours 0 and 13 get hour_out_of_range there,
// while 24 on a 24-hour clock gets time_field_out_of_range.
TEST(I18nTimeInput, Table) {
  // English puts a narrow no-break space, U+202F, before the day period, and a plain space counts
  // as a wrong separator. Times share some codes with dates, so "13:" reports missing_date_field
  // although a minute is missing. A second of 60 is refused, which leaves no room for leap
  // seconds.
  const struct {
    const char* locale;
    const char* profile;
    std::string input;
    std::string expected;
  } cases[] = {
      {"en", "in_short", "1:05\u202fPM", time_value(13, 5, 0)},
      {"en", "in_short", "12:00\u202fAM", time_value(0, 0, 0)},
      {"en", "in_short", "12:30\u202fPM", time_value(12, 30, 0)},
      {"en", "in_short", "0:30\u202fAM", issue("invalid", "hour_out_of_range")},
      {"en", "in_short", "13:30\u202fPM", issue("invalid", "hour_out_of_range")},
      {"en", "in_short", "1:05 PM", issue("invalid", "wrong_date_separator")},
      {"en", "in_short", "1:05", issue("incomplete", "unfinished_date_separator")},
      {"en", "in_short", "1:05\u202f", issue("incomplete", "missing_day_period")},
      {"en", "in_short", "1:05\u202fpm", issue("invalid", "unknown_day_period")},
      {"en", "in_short", "1:60\u202fPM", issue("invalid", "time_field_out_of_range")},
      {"en", "in_medium", "1:47:59\u202fPM", time_value(13, 47, 59)},
      {"de", "in_short", "13:47", time_value(13, 47, 0)},
      {"de", "in_short", "24:00", issue("invalid", "time_field_out_of_range")},
      {"de", "in_short", "23:60", issue("invalid", "time_field_out_of_range")},
      {"de", "in_medium", "13:47:60", issue("invalid", "time_field_out_of_range")},
      {"de", "in_short", "13:", issue("incomplete", "missing_date_field")},
      {"ja", "in_short", "13:47", time_value(13, 47, 0)},
      {"xx", "in_short", "13:47", time_value(13, 47, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(time_in(c.locale, c.profile, c.input), c.expected) << c.locale << " " << c.input;
  }
}

TEST(I18nDateTimeInput, TextAndPrecedence) {
  // The time has 9 seconds but the short form does not write them, so the value read back below
  // has second 0.
  auto written = format_datetime_by_profile(registry().datetime, "en", "in_short", DateValue{2026, 8, 10},
                                            TimeValue{13, 5, 9, 0}, "", 0, 0);
  ASSERT_TRUE(written.ok());
  // Date and time fields sit side by side in one flat value object, unlike a nested date and time.
  EXPECT_EQ(datetime_in("en", "in_short", *written),
            "ok:{\"state\":\"valid\",\"value\":{\"year\":2026,\"month\":8,\"day\":10,\"hour\":13,\"minute\":5,"
            "\"second\":0,\"nanosecond\":0},\"error\":null}");
  // Both halves wrong: the date's issue wins.
  EXPECT_EQ(datetime_in("en", "in_short", "2/30/2026, 13:05\u202fPM"), issue("invalid", "invalid_date"));
  // The same hour with a date that exists: now the time's issue comes through, which shows that
  // the check above really had two errors to choose from.
  EXPECT_EQ(datetime_in("en", "in_short", "2/28/2026, 13:05\u202fPM"), issue("invalid", "hour_out_of_range"));
}

// Segments arrive as separate strings in the fixed order year, month, day, whatever order the
// locale writes them in, so no separators are involved and the separator issues cannot occur.
TEST(I18nSegmentInput, Dates) {
  auto seg = [](const char* locale, const char* profile, const char* y, const char* m, const char* d) {
    return outcome(parse_date_segments_json(registry().date, locale, profile, y, m, d));
  };
  EXPECT_EQ(seg("en", "seg_short", "1987", "11", "23"), date_value(1987, 11, 23));
  // Segments are not trimmed: a space before or after the digits is treated as a bad digit. In
  // whole text a space after the year was trailing input instead.
  EXPECT_EQ(seg("en", "seg_short", " 1987", "11", "23"), issue("invalid", "foreign_or_invalid_digit"));
  EXPECT_EQ(seg("en", "seg_short", "1987 ", "11", "23"), issue("invalid", "foreign_or_invalid_digit"));
  EXPECT_EQ(seg("en", "seg_short", "", "11", "23"), issue("incomplete", "missing_date_field"));
  EXPECT_EQ(seg("en", "seg_short", "1987", "", "23"), issue("incomplete", "missing_date_field"));
  EXPECT_EQ(seg("en", "seg_short", "87", "11", "23"), issue("incomplete", "year_requires_four_digits"));
  EXPECT_EQ(seg("en", "seg_short", "198", "11", "23"), issue("incomplete", "year_requires_four_digits"));
  EXPECT_EQ(seg("en", "seg_short", "1987", "11", "\u202a23"), issue("invalid", "bidi_control"));
  // A profile with month names takes the month as a number too, so both "11" and "Nov" give
  // November.
  EXPECT_EQ(seg("en", "seg_medium", "1987", "11", "23"), date_value(1987, 11, 23));
  EXPECT_EQ(seg("en", "seg_medium", "1987", "Nov", "23"), date_value(1987, 11, 23));
  // The name is matched at the start of the segment and the rest must be empty. "Nov." matches and
  // leaves a dot, which differs from "Foo", where nothing matches.
  EXPECT_EQ(seg("en", "seg_medium", "1987", "Nov.", "23"), issue("invalid", "trailing_month_input"));
  // An empty month has its own code in a profile with month names; the numeric profile above
  // reports missing_date_field for the same gap.
  EXPECT_EQ(seg("en", "seg_medium", "1987", "", "23"), issue("incomplete", "missing_month_name"));
  EXPECT_EQ(seg("en", "seg_medium", "1987", "Foo", "23"), issue("invalid", "unknown_month_name"));
  // The name is resolved to month 2 first and the day is then checked against the year, so a known
  // name does not save a date that does not exist.
  EXPECT_EQ(seg("en", "seg_medium", "2023", "Feb", "29"), issue("invalid", "invalid_date"));
}

// Second and day period are optional segments, and the cases turn on the difference between one
// that is absent (nullopt) and one that is present but empty.
TEST(I18nSegmentInput, TimesAndDateTimes) {
  auto seg = [](const char* locale, const char* profile, TimeSegments time) {
    return outcome(parse_time_segments_json(registry().time, locale, profile, time));
  };
  // The order is hour, minute, second, day period.
  EXPECT_EQ(seg("de", "seg_medium", {"13", "5", "9", std::nullopt}), time_value(13, 5, 9));
  // Where the pattern has seconds, an absent segment gives missing_second, while an empty one is
  // read as a number field without digits and gives missing_date_field.
  EXPECT_EQ(seg("de", "seg_medium", {"13", "5", std::nullopt, std::nullopt}), issue("incomplete", "missing_second"));
  EXPECT_EQ(seg("de", "seg_medium", {"13", "5", "", std::nullopt}), issue("incomplete", "missing_date_field"));
  // Where the pattern lacks a field, a filled segment is refused and not silently dropped. Empty
  // strings pass, as the next check shows, so a form may send its unused boxes.
  EXPECT_EQ(seg("de", "seg_short", {"13", "5", "30", std::nullopt}), issue("invalid", "unexpected_second"));
  EXPECT_EQ(seg("de", "seg_short", {"13", "5", "", ""}), time_value(13, 5, 0));
  EXPECT_EQ(seg("de", "seg_short", {"13", "5", std::nullopt, "PM"}), issue("invalid", "unexpected_day_period"));
  EXPECT_EQ(seg("en", "seg_short", {"1", "5", std::nullopt, "PM"}), time_value(13, 5, 0));
  // Without a day period 1:05 could be either half of the day, so the parser asks for it instead
  // of assuming AM. Absent and empty are treated alike here, unlike the second above.
  EXPECT_EQ(seg("en", "seg_short", {"1", "5", std::nullopt, std::nullopt}), issue("incomplete", "missing_day_period"));
  EXPECT_EQ(seg("en", "seg_short", {"1", "5", std::nullopt, ""}), issue("incomplete", "missing_day_period"));
  // As with month names, the day period matches first and the leftover space is reported
  // separately from an unknown text such as "XM".
  EXPECT_EQ(seg("en", "seg_short", {"1", "5", std::nullopt, "PM "}), issue("invalid", "trailing_day_period_input"));
  EXPECT_EQ(seg("en", "seg_short", {"1", "5", std::nullopt, "XM"}), issue("invalid", "unknown_day_period"));

  auto both = [](const char* y, const char* m, const char* d, TimeSegments time) {
    return outcome(parse_datetime_segments_json(registry().datetime, "en", "seg_short", y, m, d, time));
  };
  EXPECT_EQ(both("2026", "8", "10", {"1", "5", std::nullopt, "PM"}),
            "ok:{\"state\":\"valid\",\"value\":{\"year\":2026,\"month\":8,\"day\":10,\"hour\":13,\"minute\":5,"
            "\"second\":0,\"nanosecond\":0},\"error\":null}");
  // Both halves are wrong here too, and the date's issue comes first even though it is merely
  // incomplete while the hour "x" is invalid.
  EXPECT_EQ(both("", "8", "10", {"x", "5", std::nullopt, "PM"}), issue("incomplete", "missing_date_field"));
  // Hour 0 is out of range on a twelve-hour clock, yet the missing February 30 is what gets
  // reported.
  EXPECT_EQ(both("2026", "2", "30", {"0", "5", std::nullopt, "PM"}), issue("invalid", "invalid_date"));
}

// Uses a made-up name list, so that one name is the start of others and also stands for two
// months, without depending on a locale that has such names.
TEST(I18nTemporalReaders, MonthNameMatcher) {
  const std::vector<MonthNameCandidate> names = {{"Ma", {3, 5}}, {"Mar", {3}}, {"May", {5}}};
  // "Mar 1" also begins with "Ma", but the longer name wins and gives month 3. If the shorter one
  // were taken, the result would be ambiguous and an "r" would be left over. The month comes back
  // as digits in a string, the same form a typed number has.
  EXPECT_EQ(match_month_name(names, "Mar 1")->token, "3");
  EXPECT_EQ(match_month_name(names, "May")->token, "5");
  // Here no longer name fits, so "Ma" matches and its months 3 and 5 cannot be told apart. The
  // matcher reports that instead of picking the first.
  auto ambiguous = match_month_name(names, "Ma 1");
  ASSERT_FALSE(ambiguous.ok());
  // Compares the characters; a plain equality check on C strings would compare pointers.
  EXPECT_STREQ(ambiguous.error().code, "ambiguous_month_name");
  EXPECT_EQ(ambiguous.error().state, InputParseState::kAmbiguous);
  // Passes the issue on to the JSON writer to show that the third state has its own name in the
  // output and, like the others, comes with a null value.
  EXPECT_EQ(write_date_parse_result(support::unexpected(ambiguous.error())),
            "{\"state\":\"ambiguous\",\"value\":null,\"error\":\"ambiguous_month_name\"}");
}

}  // namespace
}  // namespace yelmo::i18n::format
