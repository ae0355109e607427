// Date, time and date-time formatting: the field ranges and their messages, the calendars of the
// locale, and the time-zone name chosen by zone, offset and instant.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/temporal_format.h"
#include "i18n_format_test_support.h"

namespace yelmo::i18n::format {
namespace {

using testing::outcome;
using testing::test_registry;

// The registry is a function-local static, built on the first call and shared by later ones. Text
// or error comes back as one string, so a table line can pin down either.
std::string date(const char* locale, const char* profile, int32_t y, uint8_t m, uint8_t d) {
  static const auto registry = test_registry();
  return outcome(format_date_by_profile(registry.date, locale, profile, DateValue{y, m, d}));
}

std::string time_of(const char* locale, const char* profile, uint8_t h, uint8_t m, uint8_t s, uint32_t ns = 0) {
  static const auto registry = test_registry();
  return outcome(format_time_by_profile(registry.time, locale, profile, TimeValue{h, m, s, ns}));
}

// The date and time fields are passed apart from zone, offset and instant, and nothing here checks
// that they agree. Offset and epoch are in seconds: the default fields, 2026-08-10 13:05:09, at
// offset -25200 are 20:05:09 UTC, which is epoch 1786392309.
std::string datetime(const char* locale, const char* profile, const char* zone, int32_t offset, int64_t epoch,
                     DateValue d = {2026, 8, 10}, TimeValue t = {13, 5, 9, 0}) {
  static const auto registry = test_registry();
  return outcome(format_datetime_by_profile(registry.datetime, locale, profile, d, t, zone, offset, epoch));
}

TEST(I18nFormatDate, LocaleTable) {
  EXPECT_EQ(date("en", "short", 1987, 11, 23), "ok:11/23/1987");
  EXPECT_EQ(date("en", "medium", 1987, 11, 23), "ok:Nov 23, 1987");
  EXPECT_EQ(date("en", "long", 1987, 11, 23), "ok:November 23, 1987");
  EXPECT_EQ(date("de", "medium", 1987, 11, 23), "ok:23. Nov. 1987");
  EXPECT_EQ(date("fr", "long", 1987, 11, 23), "ok:23 novembre 1987");
  EXPECT_EQ(date("ja", "long", 1987, 11, 23), "ok:1987\u5e7411\u670823\u65e5");
  EXPECT_EQ(date("ar-EG", "short", 1987, 11, 23), "ok:\u0662\u0663\u200f/\u0661\u0661\u200f/\u0661\u0669\u0668\u0667");
  // A well-formed language without locale data falls back to a neutral pattern instead of failing.
  EXPECT_EQ(date("xx", "medium", 1987, 11, 23), "ok:1987 M11 23");
  EXPECT_EQ(date("en", "weekday", 2026, 8, 10), "ok:Monday");
  EXPECT_EQ(date("en", "month_day", 2026, 8, 10), "ok:Aug 10");
  // Other calendars show the same day in their own numbering.
  EXPECT_EQ(date("th", "long", 2026, 8, 10), "ok:10 \u0e2a\u0e34\u0e07\u0e2b\u0e32\u0e04\u0e21 2569");
  // Era year 8 is 2026 - 2018. The calendar comes from the -u-ca- extension of the tag, while the
  // Thai case above gets its calendar from the locale alone.
  EXPECT_EQ(date("ja-JP-u-ca-japanese", "long", 2026, 8, 10), "ok:\u4ee4\u548c8\u5e748\u670810\u65e5");
  // Proleptic Gregorian far back and year 0 (1 BC).
  EXPECT_EQ(date("en", "long", 1000, 1, 1), "ok:January 1, 1000");
  EXPECT_EQ(date("en", "long", 0, 3, 1), "ok:March 1, 1");
}

TEST(I18nFormatDate, Ranges) {
  // 2000 is a leap year because 400 divides it. 1900 below is not, since 100 divides it and 400
  // does not, so its February ends at 28.
  EXPECT_EQ(date("en", "short", 2000, 2, 29), "ok:2/29/2000");
  EXPECT_EQ(date("en", "short", 2024, 2, 29), "ok:2/29/2024");
  EXPECT_EQ(date("en", "short", 1900, 2, 29), "I18N_DATE_VALUE: The day = 29 argument is out of range 1..=28");
  EXPECT_EQ(date("en", "short", 2023, 2, 29), "I18N_DATE_VALUE: The day = 29 argument is out of range 1..=28");
  // The upper bound in the message is the length of the given month, 30 for April, not a fixed 31.
  EXPECT_EQ(date("en", "short", 2023, 4, 31), "I18N_DATE_VALUE: The day = 31 argument is out of range 1..=30");
  EXPECT_EQ(date("en", "short", 2023, 13, 1), "I18N_DATE_VALUE: The month = 13 argument is out of range 1..=12");
  EXPECT_EQ(date("en", "short", 2023, 0, 1), "I18N_DATE_VALUE: The month = 0 argument is out of range 1..=12");
  EXPECT_EQ(date("en", "short", 10000, 1, 1),
            "I18N_DATE_VALUE: The year = 10000 argument is out of range -9999..=9999");
  EXPECT_EQ(date("en", "short", -10000, 1, 1),
            "I18N_DATE_VALUE: The year = -10000 argument is out of range -9999..=9999");
  EXPECT_TRUE(date("en", "short", -9999, 1, 1).starts_with("ok:"));
  // Profile first, then locale, then values.
  EXPECT_EQ(date("", "short ", 0, 0, 0), "I18N_FORMAT_PROFILE_UNKNOWN: unknown date format profile \"short \"");
  // Month 0 and day 0 are invalid as well, yet the locale error is the one reported.
  EXPECT_EQ(date("", "short", 0, 0, 0),
            "I18N_FORMAT_LOCALE: invalid format locale \"\": The given language subtag is invalid");
}

TEST(I18nFormatTime, Table) {
  // The character before PM is U+202F, a narrow no-break space; an ordinary space would not match.
  EXPECT_EQ(time_of("en", "short", 13, 47, 59), "ok:1:47\u202fPM");
  EXPECT_EQ(time_of("en", "medium", 13, 47, 59), "ok:1:47:59\u202fPM");
  // The hc extension overrides the 12-hour clock that English uses by default.
  EXPECT_EQ(time_of("en-u-hc-h23", "short", 13, 47, 59), "ok:13:47");
  EXPECT_EQ(time_of("de", "medium", 13, 47, 59), "ok:13:47:59");
  EXPECT_EQ(time_of("fr", "short", 0, 5, 0), "ok:00:05");
  EXPECT_EQ(time_of("ja", "medium", 13, 47, 59), "ok:13:47:59");
  EXPECT_EQ(time_of("ar-EG", "short", 13, 47, 0), "ok:\u0661:\u0664\u0667 \u0645");
  EXPECT_EQ(time_of("xx", "short", 13, 47, 0), "ok:13:47");
  // A leap second shows as the last second of its minute, never as the next minute or day.
  EXPECT_EQ(time_of("en", "medium", 23, 59, 60), "ok:11:59:59\u202fPM");
  // The fraction is dropped, not rounded, so 999999999 ns on top of a leap second does not carry
  // into midnight.
  EXPECT_EQ(time_of("en", "short", 23, 59, 60, 999999999), "ok:11:59\u202fPM");
  EXPECT_EQ(datetime("en", "plain", "", 0, 0, {2026, 12, 31}, {23, 59, 60, 0}), "ok:Dec 31, 2026, 11:59:59\u202fPM");
  // Instant 1798758000 is 23:00:00 UTC on December 31, which is already midnight of January 1 in
  // Paris. The text still says December 31 because the fields are not recomputed from the instant.
  EXPECT_EQ(datetime("en", "zoned", "Europe/Paris", 3600, 1798758000, {2026, 12, 31}, {23, 59, 60, 0}),
            "ok:12/31/2026, 11:59\u202fPM GMT+1");
  EXPECT_EQ(time_of("en", "short", 24, 0, 0), "I18N_TIME_VALUE: The Hour = 24 argument is out of range 0..=23");
  EXPECT_EQ(time_of("en", "short", 1, 60, 0), "I18N_TIME_VALUE: The Minute = 60 argument is out of range 0..=59");
  // Second 60 is accepted for leap seconds, so the first refused value is 61.
  EXPECT_EQ(time_of("en", "short", 1, 0, 61), "I18N_TIME_VALUE: The Second = 61 argument is out of range 0..=60");
  EXPECT_EQ(time_of("en", "short", 1, 0, 0, 1000000000),
            "I18N_TIME_VALUE: The Nanosecond = 1000000000 argument is out of range 0..=999999999");
  EXPECT_EQ(time_of("en", "short", 1, 0, 0, 4294967295u),
            "I18N_TIME_VALUE: The Nanosecond = 4294967295 argument is out of range 0..=999999999");
  // "long" is registered for dates but not for times: each kind of profile has its own table of
  // names.
  EXPECT_EQ(time_of("en", "long", 1, 0, 0), "I18N_FORMAT_PROFILE_UNKNOWN: unknown time format profile \"long\"");
}

TEST(I18nFormatDateTime, ZonesAndOffsets) {
  // Summer in Los Angeles: daylight name; the shown fields are the given ones.
  EXPECT_EQ(datetime("en", "zoned", "America/Los_Angeles", -25200, 1786392309), "ok:8/10/2026, 1:05\u202fPM PDT");
  EXPECT_EQ(datetime("en", "zoned_long", "America/Los_Angeles", -25200, 1786392309),
            "ok:8/10/2026, 1:05\u202fPM Pacific Daylight Time");
  // The winter offset selects the standard name. The instant is midnight UTC, 16:00 on December 31
  // in Los Angeles, and the given 1:05 PM on January 1 is shown all the same.
  EXPECT_EQ(datetime("en", "zoned", "America/Los_Angeles", -28800, 1767225600, {2026, 1, 1}),
            "ok:1/1/2026, 1:05\u202fPM PST");
  EXPECT_EQ(datetime("de", "zoned_long", "Europe/Berlin", 7200, 1786392309),
            "ok:10.8.2026, 13:05 Mitteleurop\u00e4ische Sommerzeit");
  // This profile shows no zone name, so neither the out-of-range offset here nor the unknown zone
  // in the next case is refused.
  EXPECT_EQ(datetime("en", "plain", "", 100000, 0), "ok:Aug 10, 2026, 1:05:09\u202fPM");
  EXPECT_EQ(datetime("en", "plain", "Not/AZone", 0, 0), "ok:Aug 10, 2026, 1:05:09\u202fPM");
  // Zone and offset are both bad and the zone is reported, so it takes precedence over the offset.
  EXPECT_EQ(datetime("en", "zoned", "Not/AZone", 100000, 0),
            "I18N_TIME_ZONE_DATA: the IANA time-zone identifier is not recognised by the locale data: \"Not/AZone\"");
  EXPECT_EQ(datetime("en", "zoned", "", 0, 0),
            "I18N_TIME_ZONE_DATA: the IANA time-zone identifier is not recognised by the locale data: \"\"");
  // 18 hours are 64800 seconds, so 64801 is one past the limit; the two cases below show that both
  // ends are inclusive.
  EXPECT_EQ(datetime("en", "zoned", "Europe/Paris", 64801, 0),
            "I18N_TIME_ZONE_OFFSET: invalid UTC offset: The time zone offset was invalid. Must be within "
            "\u00b118:00:00.");
  EXPECT_TRUE(datetime("en", "zoned", "Europe/Paris", -64800, 0).starts_with("ok:"));
  EXPECT_TRUE(datetime("en", "zoned", "Europe/Paris", 64800, 0).starts_with("ok:"));
  // A date-time reports a bad date field under its own code, not I18N_DATE_VALUE; the next case
  // shows the same for a time field.
  EXPECT_EQ(datetime("en", "zoned", "Europe/Paris", 0, 0, {2026, 2, 30}),
            "I18N_DATETIME_VALUE: The day = 30 argument is out of range 1..=28");
  EXPECT_EQ(datetime("en", "zoned", "Europe/Paris", 0, 0, {2026, 2, 1}, {12, 0, 0, 1000000000}),
            "I18N_DATETIME_VALUE: The Nanosecond = 1000000000 argument is out of range 0..=999999999");
  EXPECT_EQ(datetime("en", "none", "Europe/Paris", 0, 0),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown datetime format profile \"none\"");
}

}  // namespace
}  // namespace yelmo::i18n::format
