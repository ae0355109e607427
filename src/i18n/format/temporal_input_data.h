// What the date, time and date-time input parsers learn before they look at the input: the
// profile must declare the call's input mode, the locale's formatter is built, calendars whose
// dates cannot be typed as year, month and day numbers are refused, and a fixed sample is
// formatted and read back into the field order, the literal texts between the fields, whether
// months are written as names (and which), and the day-period words. Without a cache everything
// is learned anew on every call and dropped at its end; a catalog's cache keeps what it learned.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/calendar.h>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

enum class TemporalFieldKind : uint8_t { kYear, kMonth, kDay, kHour, kMinute, kSecond, kDayPeriod };

struct MonthNameCandidate {
  std::string name;             // bidi marks removed
  std::vector<uint8_t> months;  // month numbers of the locale's calendar, each once, in order seen
};

struct DayPeriodCandidate {
  std::string text;  // bidi marks removed
  bool is_pm = false;
};

// How the formatter numbers the hours: 0-23 (H), 1-24 (k, 24 for midnight), 1-12 (h) or 0-11 (K).
enum class HourCycle : uint8_t { kH23, kH24, kH12, kH11 };

struct TemporalParserData {
  std::vector<TemporalFieldKind> fields;   // in the order of the formatted sample
  std::vector<std::string> literals;       // fields.size() + 1 texts around and between the fields
  bool month_numeric = true;               // the month is written in the locale's digits
  HourCycle hour_cycle = HourCycle::kH23;  // of the hour field, when there is one
  std::vector<MonthNameCandidate> month_names;  // byte-wise by name
  std::vector<DayPeriodCandidate> day_periods;  // morning first, at most two
};

// Which method is being served: it decides the mode the profile must declare and the checks.
enum class TemporalCall : uint8_t {
  kDateText,
  kTimeText,
  kDateTimeText,
  kDateSegments,
  kTimeSegments,
  kDateTimeSegments,
};

// Everything a reader and the validators need beside the input.
struct PreparedTemporalInput {
  TemporalParserData data;
  std::array<char32_t, 10> digits{};
  std::unique_ptr<icu::Calendar> calendar;  // the formatter's calendar (date calls), UTC
  std::optional<int32_t> two_digit_year_start;
};

// Prepared data as a call reads it: kept by the catalog's cache, or owned by the call. It reads
// like the record itself: the same members, and it converts to a reference to it.
class PreparedInput {
 public:
  explicit PreparedInput(const PreparedTemporalInput* kept)
      : PreparedInput(kept, std::unique_ptr<PreparedTemporalInput>()) {}
  explicit PreparedInput(std::unique_ptr<PreparedTemporalInput> owned)
      : PreparedInput(owned.get(), std::move(owned)) {}

  operator const PreparedTemporalInput&() const { return *record_; }  // NOLINT: reads as the record

  const TemporalParserData& data;
  const std::array<char32_t, 10>& digits;
  const std::unique_ptr<icu::Calendar>& calendar;
  const std::optional<int32_t>& two_digit_year_start;

 private:
  // `owned` is taken by reference so that `record` may be read from it in the same call.
  PreparedInput(const PreparedTemporalInput* record, std::unique_ptr<PreparedTemporalInput>&& owned)
      : data(record->data),
        digits(record->digits),
        calendar(record->calendar),
        two_digit_year_start(record->two_digit_year_start),
        record_(record),
        owned_(std::move(owned)) {}

  const PreparedTemporalInput* record_;
  std::unique_ptr<PreparedTemporalInput> owned_;
};

class FormatCache;

// The profile checks, then the preparation; with the catalog's `cache` a preparation is learned
// once per locale text, profile and call and kept (a failure is not kept).
support::Result<PreparedInput, I18nError> prepare_date_input(const ProfileMap<DateProfile>& profiles,
                                                             std::string_view locale, std::string_view profile,
                                                             TemporalCall call, const FormatCache* cache = nullptr);
support::Result<PreparedInput, I18nError> prepare_time_input(const ProfileMap<TimeProfile>& profiles,
                                                             std::string_view locale, std::string_view profile,
                                                             TemporalCall call, const FormatCache* cache = nullptr);
support::Result<PreparedInput, I18nError> prepare_datetime_input(const ProfileMap<DateTimeProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 TemporalCall call,
                                                                 const FormatCache* cache = nullptr);

bool has_field(const TemporalParserData& data, TemporalFieldKind kind);

}  // namespace yelmo::i18n::format
