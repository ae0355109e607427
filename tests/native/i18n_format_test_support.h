// Shared fixtures of the formatting and input-parsing units: a registry with one profile of each
// shape the tables use, and helpers that read a Result as text or as its error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format::testing {

// Builds the spec anew and returns it by value, so a caller can change its copy without touching
// another test's. Names are keys within one kind: "short" stands under date, time and unit with
// different profile types. Tests also rely on names that are absent, such as a time profile
// "long", to get the unknown-profile error.
inline FormatRegistrySpec test_registry() {
  FormatRegistrySpec registry;
  registry.number["plain"] = NumberProfile{};
  registry.number["sci"] = NumberProfile{NumberInputProfile{NumberNotation::kDecimalOrScientific}};
  registry.percent["pct"] = PercentProfile{PercentInputProfile{PercentAffix::kRequired}};
  registry.percent["bare"] = PercentProfile{PercentInputProfile{PercentAffix::kOmit}};
  registry.currency["money"] = EmptyProfile{};
  // The last member is the input profile. nullopt marks a profile without one, while the in_ and
  // seg_ entries below carry one.
  registry.date["short"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kShort, std::nullopt};
  registry.date["medium"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kMedium, std::nullopt};
  registry.date["long"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kLong, std::nullopt};
  // With a single field the length picks the form of the name: kLong gives "Monday" for
  // 2026-08-10, and kMedium in the next entry gives "Aug 10".
  registry.date["weekday"] = DateProfile{DateFields::kWeekday, TemporalLength::kLong, std::nullopt};
  registry.date["month_day"] = DateProfile{DateFields::kMonthDay, TemporalLength::kMedium, std::nullopt};
  registry.time["short"] = TimeProfile{TemporalLength::kShort, std::nullopt};
  registry.time["medium"] = TimeProfile{TemporalLength::kMedium, std::nullopt};
  // kNone leaves out the zone name and with it the zone and offset errors: tests pass offset
  // 100000 or zone "Not/AZone" with this profile and still get text.
  registry.datetime["plain"] = DateTimeProfile{TemporalLength::kMedium, TimeZoneNameStyle::kNone, std::nullopt};
  registry.datetime["zoned"] = DateTimeProfile{TemporalLength::kShort, TimeZoneNameStyle::kShort, std::nullopt};
  const DateInputProfile strict_date{TemporalInputMode::kStrictText, std::nullopt};
  const DateInputProfile segment_date{TemporalInputMode::kSegments, std::nullopt};
  registry.date["in_short"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kShort, strict_date};
  registry.date["in_medium"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kMedium, strict_date};
  // Equal to in_short except for 1950 in place of nullopt, so a different outcome between the two
  // comes from that member.
  registry.date["in_1950"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kShort,
                                         DateInputProfile{TemporalInputMode::kStrictText, 1950}};
  registry.date["in_year_month"] = DateProfile{DateFields::kYearMonth, TemporalLength::kShort, strict_date};
  registry.date["seg_short"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kShort, segment_date};
  registry.date["seg_medium"] = DateProfile{DateFields::kYearMonthDay, TemporalLength::kMedium, segment_date};
  // The input profile of a time is given a mode alone; those of dates and date-times also take an
  // optional second member.
  registry.time["in_short"] = TimeProfile{TemporalLength::kShort, TimeInputProfile{TemporalInputMode::kStrictText}};
  registry.time["in_medium"] = TimeProfile{TemporalLength::kMedium, TimeInputProfile{TemporalInputMode::kStrictText}};
  registry.time["seg_short"] = TimeProfile{TemporalLength::kShort, TimeInputProfile{TemporalInputMode::kSegments}};
  registry.time["seg_medium"] = TimeProfile{TemporalLength::kMedium, TimeInputProfile{TemporalInputMode::kSegments}};
  registry.datetime["in_short"] = DateTimeProfile{TemporalLength::kShort, TimeZoneNameStyle::kNone,
                                                  DateTimeInputProfile{TemporalInputMode::kStrictText, std::nullopt}};
  registry.datetime["seg_short"] = DateTimeProfile{TemporalLength::kShort, TimeZoneNameStyle::kNone,
                                                   DateTimeInputProfile{TemporalInputMode::kSegments, std::nullopt}};
  registry.list["and"] = ListProfile{ListKind::kAnd, ListLength::kWide};
  registry.list["or"] = ListProfile{ListKind::kOr, ListLength::kWide};
  registry.list["and_narrow"] = ListProfile{ListKind::kAnd, ListLength::kNarrow};
  registry.unit["long"] = UnitProfile{UnitWidth::kLong};
  registry.unit["short"] = UnitProfile{UnitWidth::kShort};
  registry.unit["narrow"] = UnitProfile{UnitWidth::kNarrow};
  registry.relative_time["days"] = RelativeTimeProfile{};
  // Shows the same short date and time as "zoned"; just the zone name differs, for example
  // "Pacific Daylight Time" against "PDT".
  registry.datetime["zoned_long"] = DateTimeProfile{TemporalLength::kShort, TimeZoneNameStyle::kLong, std::nullopt};
  return registry;
}

// "ok:<text>" or "<code>: <message>", so one table column holds both outcomes.
template <typename T>
std::string outcome(const support::Result<T, I18nError>& result) {
  // value() is read only after ok() and error() only after a failure. The explicit std::string
  // lets T be any type a string can be built from.
  if (result.ok()) return "ok:" + std::string(result.value());
  return std::string(result.error().code) + ": " + result.error().message;
}

}  // namespace yelmo::i18n::format::testing
