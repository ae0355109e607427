// The catalog-model records that formatting and input parsing read: the failure record
// `I18nError` and the format-profile records of the registry. The catalog model owns these types;
// until its headers land, this file holds stand-ins of the same shape, and every file of this
// folder names the records only through this header, so switching to the model's own records is
// a change of this one file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace yelmo::i18n::format {

struct I18nRelatedLocation {
  std::string message;
  std::string path;
  size_t start = 0;
  size_t end = 0;
  size_t line = 0;
  size_t column = 0;
};

// One failure of the catalog code. Formatting and parsing set only `code` (a constant text) and
// `message`.
struct I18nError {
  const char* code = "";
  std::string message;
  std::optional<std::string> path;
  std::optional<size_t> start;
  std::optional<size_t> end;
  std::optional<size_t> line;
  std::optional<size_t> column;
  std::optional<std::string> message_id;
  std::vector<I18nRelatedLocation> related;
};

enum class NumberNotation : uint8_t { kDecimal, kDecimalOrScientific };
struct NumberInputProfile {
  NumberNotation notation = NumberNotation::kDecimal;
};
struct NumberProfile {
  NumberInputProfile input;
};

enum class PercentAffix : uint8_t { kRequired, kOmit };
struct PercentInputProfile {
  PercentAffix affix = PercentAffix::kRequired;
};
struct PercentProfile {
  PercentInputProfile input;
};

struct EmptyProfile {};

enum class DateFields : uint8_t {
  kYear,
  kMonth,
  kDay,
  kWeekday,
  kYearMonth,
  kMonthDay,
  kDayWeekday,
  kMonthDayWeekday,
  kYearMonthDay,
  kYearMonthDayWeekday,
};
enum class TemporalLength : uint8_t { kShort, kMedium, kLong };
enum class TimeZoneNameStyle : uint8_t { kNone, kShort, kLong };
enum class TemporalInputMode : uint8_t { kStrictText, kSegments };

struct DateInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  std::optional<int32_t> two_digit_year_start;
};
struct TimeInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
};
struct DateTimeInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  std::optional<int32_t> two_digit_year_start;
};

struct DateProfile {
  DateFields fields = DateFields::kYearMonthDay;
  TemporalLength length = TemporalLength::kShort;
  std::optional<DateInputProfile> input;
};
struct TimeProfile {
  TemporalLength length = TemporalLength::kShort;
  std::optional<TimeInputProfile> input;
};
struct DateTimeProfile {
  TemporalLength length = TemporalLength::kShort;
  TimeZoneNameStyle time_zone_name = TimeZoneNameStyle::kNone;
  std::optional<DateTimeInputProfile> input;
};

enum class RelativeTimeUnit : uint8_t { kDay };
struct RelativeTimeProfile {
  RelativeTimeUnit unit = RelativeTimeUnit::kDay;
};
enum class ListKind : uint8_t { kAnd, kOr };
enum class ListLength : uint8_t { kWide, kShort, kNarrow };
struct ListProfile {
  ListKind kind = ListKind::kAnd;
  ListLength length = ListLength::kWide;
};
enum class UnitWidth : uint8_t { kLong, kShort, kNarrow };
struct UnitProfile {
  UnitWidth width = UnitWidth::kLong;
};

// Ordered by name, byte-wise (std::string's operator< compares bytes).
template <typename Profile>
using ProfileMap = std::map<std::string, Profile>;

struct FormatRegistrySpec {
  ProfileMap<NumberProfile> number;
  ProfileMap<PercentProfile> percent;
  ProfileMap<EmptyProfile> currency;
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  ProfileMap<RelativeTimeProfile> relative_time;
  ProfileMap<ListProfile> list;
  ProfileMap<UnitProfile> unit;
};

}  // namespace yelmo::i18n::format
