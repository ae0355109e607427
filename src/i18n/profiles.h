// The format profile records: the value that stands under each profile name of the nine kinds of
// the format registry (format_registry.h). Number and percent profiles carry only the settings for
// reading user input back; currency profiles carry nothing; the temporal profiles carry their
// field set, length and optional input settings; relative-time, list and unit profiles one or two
// enumerated values each.
//
// Each record has one reader (the shared rules of json_records.h: keyed or positional form,
// strict keys, defaults) and one writer of its canonical form: compact JSON, every member written
// in declared order, absent values as null, enumerated values as their texts. The written forms
// enter the formats revision, so they are byte-exact and never depend on how the input spelled
// the record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "i18n/json_records.h"
#include "support/byte_buffer.h"
#include "support/json_writer.h"

namespace yelmo::i18n {

// Enumerations: each value's index is its place in the declared order of its texts.
enum class NumberNotation : uint8_t { kDecimal, kDecimalOrScientific };
enum class PercentAffix : uint8_t { kRequired, kOmit };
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
enum class RelativeTimeUnit : uint8_t { kDay };
enum class ListKind : uint8_t { kAnd, kOr };
enum class ListLength : uint8_t { kWide, kShort, kNarrow };  // note: not the order of UnitWidth
enum class UnitWidth : uint8_t { kLong, kShort, kNarrow };

// The JSON text of each value ("decimal_or_scientific", "year_month_day", ...).
std::string_view text_of(NumberNotation value);
std::string_view text_of(PercentAffix value);
std::string_view text_of(DateFields value);
std::string_view text_of(TemporalLength value);
std::string_view text_of(TimeZoneNameStyle value);
std::string_view text_of(TemporalInputMode value);
std::string_view text_of(RelativeTimeUnit value);
std::string_view text_of(ListKind value);
std::string_view text_of(ListLength value);
std::string_view text_of(UnitWidth value);

struct NumberInputProfile {
  NumberNotation notation = NumberNotation::kDecimal;
  bool operator==(const NumberInputProfile&) const = default;
};
struct NumberProfile {
  NumberInputProfile input;  // absent in the input: notation decimal
  bool operator==(const NumberProfile&) const = default;
};
struct PercentInputProfile {
  PercentAffix affix = PercentAffix::kRequired;
  bool operator==(const PercentInputProfile&) const = default;
};
struct PercentProfile {
  PercentInputProfile input;
  bool operator==(const PercentProfile&) const = default;
};
// The currency profile: a name callers may use, and nothing more.
struct EmptyProfile {
  bool operator==(const EmptyProfile&) const = default;
};

struct DateInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  // Any i32 reads; the registry's validation accepts only 1 through 9900.
  std::optional<int32_t> two_digit_year_start;
  bool operator==(const DateInputProfile&) const = default;
};
// The same shape as DateInputProfile; a type of its own for its own message texts.
struct DateTimeInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  std::optional<int32_t> two_digit_year_start;
  bool operator==(const DateTimeInputProfile&) const = default;
};
struct TimeInputProfile {
  TemporalInputMode mode = TemporalInputMode::kStrictText;
  bool operator==(const TimeInputProfile&) const = default;
};
struct DateProfile {
  DateFields fields = DateFields::kYearMonthDay;
  TemporalLength length = TemporalLength::kShort;
  std::optional<DateInputProfile> input;  // absent: no parsing settings
  bool operator==(const DateProfile&) const = default;
};
struct TimeProfile {
  TemporalLength length = TemporalLength::kShort;
  std::optional<TimeInputProfile> input;
  bool operator==(const TimeProfile&) const = default;
};
struct DateTimeProfile {
  TemporalLength length = TemporalLength::kShort;
  TimeZoneNameStyle time_zone_name = TimeZoneNameStyle::kNone;
  std::optional<DateTimeInputProfile> input;
  bool operator==(const DateTimeProfile&) const = default;
};

struct RelativeTimeProfile {
  RelativeTimeUnit unit = RelativeTimeUnit::kDay;
  bool operator==(const RelativeTimeProfile&) const = default;
};
struct ListProfile {
  ListKind kind = ListKind::kAnd;
  ListLength length = ListLength::kWide;
  bool operator==(const ListProfile&) const = default;
};
struct UnitProfile {
  UnitWidth width = UnitWidth::kLong;
  bool operator==(const UnitProfile&) const = default;
};

// Readers: the record at the reader's position, or the reader's error.
JsonResult<NumberProfile> number_profile_deserialize(JsonReader& reader);
JsonResult<NumberInputProfile> number_input_profile_deserialize(JsonReader& reader);
JsonResult<PercentProfile> percent_profile_deserialize(JsonReader& reader);
JsonResult<PercentInputProfile> percent_input_profile_deserialize(JsonReader& reader);
JsonResult<EmptyProfile> empty_profile_deserialize(JsonReader& reader);
JsonResult<DateProfile> date_profile_deserialize(JsonReader& reader);
JsonResult<TimeProfile> time_profile_deserialize(JsonReader& reader);
JsonResult<DateTimeProfile> datetime_profile_deserialize(JsonReader& reader);
JsonResult<DateInputProfile> date_input_profile_deserialize(JsonReader& reader);
JsonResult<TimeInputProfile> time_input_profile_deserialize(JsonReader& reader);
JsonResult<DateTimeInputProfile> datetime_input_profile_deserialize(JsonReader& reader);
JsonResult<RelativeTimeProfile> relative_time_profile_deserialize(JsonReader& reader);
JsonResult<ListProfile> list_profile_deserialize(JsonReader& reader);
JsonResult<UnitProfile> unit_profile_deserialize(JsonReader& reader);

// Writers: append the record's canonical form.
void profile_serialize(const NumberProfile& profile, support::ByteBuffer& out);
void profile_serialize(const PercentProfile& profile, support::ByteBuffer& out);
void profile_serialize(const EmptyProfile& profile, support::ByteBuffer& out);
void profile_serialize(const DateProfile& profile, support::ByteBuffer& out);
void profile_serialize(const TimeProfile& profile, support::ByteBuffer& out);
void profile_serialize(const DateTimeProfile& profile, support::ByteBuffer& out);
void profile_serialize(const RelativeTimeProfile& profile, support::ByteBuffer& out);
void profile_serialize(const ListProfile& profile, support::ByteBuffer& out);
void profile_serialize(const UnitProfile& profile, support::ByteBuffer& out);

// The member writers shared with the browser parser artifact, so both documents spell these
// members identically: "notation" and "affix" with the value's text.
void write_number_notation(support::JsonObjectWriter& object, NumberNotation notation);
void write_percent_affix(support::JsonObjectWriter& object, PercentAffix affix);

}  // namespace yelmo::i18n
