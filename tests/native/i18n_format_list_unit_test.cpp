// List, unit and relative-time formatting: joining by the locale's patterns, unit identifiers and
// plural forms, and the direction of relative days by sign.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/format/list_unit_relative.h"
#include "i18n_format_test_support.h"

namespace yelmo::i18n::format {
namespace {

using testing::outcome;
using testing::test_registry;

// Checks list, unit and relative-time formatting against tables of expected text. The three
// helpers each keep one registry for all their calls and pass the result through outcome, so a
// success reads as "ok:" and the text, a failure as its code and message, and both compare as
// strings. Several rows contain more than one bad argument, which fixes the order in which the
// arguments are checked. A last test sends extreme numbers through the number-based formatters.
std::string list(const char* locale, const char* profile, std::vector<std::string> values) {
  static const auto registry = test_registry();
  return outcome(format_list_by_profile(registry.list, locale, profile, values));
}
std::string unit(const char* locale, const char* profile, const char* value, const char* id) {
  static const auto registry = test_registry();
  return outcome(format_unit_by_profile(registry.unit, locale, profile, value, id));
}
std::string days(const char* locale, const char* value, const char* id = "day", const char* profile = "days") {
  static const auto registry = test_registry();
  return outcome(format_relative_time_by_profile(registry.relative_time, locale, profile, value, id));
}

TEST(I18nFormatList, Table) {
  EXPECT_EQ(list("en", "and", {}), "ok:");
  EXPECT_EQ(list("en", "or", {"only"}), "ok:only");
  EXPECT_EQ(list("en", "and", {"a", "b"}), "ok:a and b");
  EXPECT_EQ(list("en", "and", {"a", "b", "c"}), "ok:a, b, and c");
  EXPECT_EQ(list("en", "or", {"a", "b", "c"}), "ok:a, b, or c");
  // Empty items are still joined, so the separators of a three-item list remain.
  EXPECT_EQ(list("en", "and", {"", "", ""}), "ok:, , and ");
  EXPECT_EQ(list("en", "and_narrow", {"a", "b", "c"}), "ok:a, b, c");
  EXPECT_EQ(list("de", "and", {"a", "b", "c"}), "ok:a, b und c");
  EXPECT_EQ(list("fr", "or", {"a", "b", "c"}), "ok:a, b ou c");
  EXPECT_EQ(list("ja", "and", {"a", "b", "c"}), "ok:a\u3001b\u3001c");
  EXPECT_EQ(list("ar", "and", {"a", "b"}), "ok:a \u0648b");
  EXPECT_EQ(list("es", "and", {"agua", "isla"}), "ok:agua e isla");  // the form before an "i" sound
  // There are no list patterns for xx, so the generic ones apply, with commas and no word for
  // "and".
  EXPECT_EQ(list("xx", "and", {"a", "b", "c"}), "ok:a, b, c");
  // Profile names are case-sensitive, and the name is checked even though an empty list needs no
  // formatting.
  EXPECT_EQ(list("en", "And", {}), "I18N_FORMAT_PROFILE_UNKNOWN: unknown list format profile \"And\"");
  // The locale is likewise parsed before the empty list yields its empty text.
  EXPECT_EQ(list("en-", "and", {}), "I18N_FORMAT_LOCALE: invalid format locale \"en-\": Invalid subtag");
}

TEST(I18nFormatUnit, Table) {
  EXPECT_EQ(unit("en", "long", "1", "meter"), "ok:1 meter");
  EXPECT_EQ(unit("en", "long", "2", "meter"), "ok:2 meters");
  // The visible fraction counts in English: 1 takes the singular, 1.0 the plural.
  EXPECT_EQ(unit("en", "long", "1.0", "meter"), "ok:1.0 meters");
  EXPECT_EQ(unit("en", "short", "1234.5", "kilometer-per-hour"), "ok:1,234.5 km/h");
  EXPECT_EQ(unit("en", "narrow", "-5", "celsius"), "ok:-5\u00b0C");
  EXPECT_EQ(unit("en", "long", "5", "liter-per-100-kilometer"), "ok:5 liters per 100 kilometers");
  EXPECT_EQ(unit("de", "long", "2", "meter"), "ok:2 Meter");
  // French takes the singular whenever the whole part is 0 or 1, so 1.5 is "mètre" without an s.
  EXPECT_EQ(unit("fr", "long", "1.5", "meter"), "ok:1,5\u00a0m\u00e8tre");
  EXPECT_EQ(unit("ja", "short", "3", "kilogram"), "ok:3 kg");
  EXPECT_EQ(unit("xx", "short", "3", "kilogram"), "ok:3 kg");
  for (const char* bad : {"", "Meter", "kilometer_per_hour", "kilo meter"}) {
    // The locale en_US and the value x are bad too, but the unit ID is what gets reported, so it
    // is checked before them.
    EXPECT_EQ(unit("en_US", "long", "x", bad), "I18N_UNIT_ID: unit ID \"" + std::string(bad) +
                                                   "\" must use lowercase ASCII letters, digits, and '-'");
  }
  // The ID passes the character check and fails only when the formatter is built. Just the start
  // is compared, since the rest is the detail of that failure.
  EXPECT_TRUE(unit("en", "long", "1", "xyz").starts_with("I18N_FORMAT_DATA: could not construct unit profile \"long\": "));
  // The value is an exact decimal with a dot and is not read by locale rules, so a comma is
  // refused.
  EXPECT_EQ(unit("en", "long", "1,5", "meter"),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1,5\": Failed to parse the input string");
  EXPECT_EQ(unit("en", "wide", "1", "meter"), "I18N_FORMAT_PROFILE_UNKNOWN: unknown unit format profile \"wide\"");
}

TEST(I18nFormatRelativeTime, Table) {
  EXPECT_EQ(days("en", "1"), "ok:in 1 day");
  EXPECT_EQ(days("en", "-2"), "ok:2 days ago");
  // Direction follows the sign as written: 0 lies in the future, while -0 on the next line lies in
  // the past.
  EXPECT_EQ(days("en", "0"), "ok:in 0 days");
  EXPECT_EQ(days("en", "-0"), "ok:0 days ago");
  EXPECT_EQ(days("en", "1.5"), "ok:in 1.5 days");
  EXPECT_EQ(days("en", "+3"), "ok:in 3 days");
  EXPECT_EQ(days("de", "-1"), "ok:vor 1 Tag");
  EXPECT_EQ(days("fr", "2"), "ok:dans 2 jours");
  EXPECT_EQ(days("ja", "-3"), "ok:3 \u65e5\u524d");
  EXPECT_EQ(days("ar-EG", "3"), "ok:\u062e\u0644\u0627\u0644 \u0663 \u0623\u064a\u0627\u0645");
  // Without data for xx the result is the generic signed form, which has no words for direction.
  EXPECT_EQ(days("xx", "2"), "ok:+2 d");
  // The unit has to be the singular "day" that the profile asks for; the plural is refused.
  EXPECT_EQ(days("en", "1", "days"),
            "I18N_RELATIVE_TIME_UNIT: relative-time profile \"days\" requires unit 'day'; got \"days\"");
  // As with unit IDs, the unit is checked before the bad locale and the bad number.
  EXPECT_EQ(days("en_US", "x", "Day"),
            "I18N_RELATIVE_TIME_UNIT: relative-time profile \"days\" requires unit 'day'; got \"Day\"");
  EXPECT_EQ(days("en", "1", "day", "hours"),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown relative_time format profile \"hours\"");
}

}  // namespace
}  // namespace yelmo::i18n::format

namespace yelmo::i18n::format {
namespace {

// Values at the edges of the digit-position range go through every number-based formatter
// without a crash, each with a text or an error.
TEST(I18nFormatExtremes, EdgeValuesNeverCrash) {
  const auto registry = testing::test_registry();
  const std::string huge = "9e32767";
  const std::string tiny = "1e-32768";
  const std::string long_fraction = "0." + std::string(5000, '7');
  // The returned values are dropped on purpose: getting through both calls is the test.
  for (const std::string& value : {huge, tiny, long_fraction, std::string("-0e-32768")}) {
    (void)format_unit_by_profile(registry.unit, "en", "long", value, "meter");
    (void)format_relative_time_by_profile(registry.relative_time, "en", "days", value, "day");
  }
  // Only the first digit is compared, because the full text runs to 32768 digits plus separators.
  EXPECT_EQ(testing::outcome(format_unit_by_profile(registry.unit, "en", "short", huge, "meter")).substr(0, 4), "ok:9");
}

}  // namespace
}  // namespace yelmo::i18n::format
