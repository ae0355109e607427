// Date, time and date-time input parsing, from one typed text or from one text per field. Both
// read fields with the same readers and validate with the same validators, so they give the same
// values and the same result JSON. Meant to run on every keystroke: what can still be completed is
// incomplete, not invalid.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/calendar.h>

#include "i18n/format/parse_result.h"
#include "i18n/format/temporal_input_data.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "support/result.h"

namespace yelmo::i18n::format {

// Field kind to its token: ASCII digits, a month number read by name, or "am"/"pm".
using TemporalFieldMap = std::map<TemporalFieldKind, std::string>;

struct FieldToken {
  std::string token;
  std::string_view rest;
};

// The text without bidi marks, or "bidi_control".
ParseOutcome<std::string> check_temporal_bidi(std::string_view text);
ParseOutcome<FieldToken> read_date_field_digits(std::string_view text, const std::array<char32_t, 10>& digits,
                                                size_t max_digits);
ParseOutcome<FieldToken> match_month_name(const std::vector<MonthNameCandidate>& candidates, std::string_view text);
ParseOutcome<FieldToken> match_day_period(const std::vector<DayPeriodCandidate>& candidates, std::string_view text);

ParseOutcome<TemporalFieldMap> tokenize_temporal_input(const TemporalParserData& data, std::string_view input,
                                                       const std::array<char32_t, 10>& digits);
// `calendar` is the formatter's calendar; the result is always an ISO date.
ParseOutcome<DateValue> validate_date_fields(const TemporalFieldMap& fields,
                                             std::optional<int32_t> two_digit_year_start,
                                             const icu::Calendar& calendar);
// `cycle` is the formatter's: under 1-24 hours 24 is midnight, under 0-11 hours with a day
// period 0 is the first hour (0 PM is noon); 12 keeps its 12-hour meaning.
ParseOutcome<TimeValue> validate_time_fields(const TemporalFieldMap& fields, HourCycle cycle);

// The calls after argument conversion: preparation (raises), parse, result JSON.
support::Result<std::string, I18nError> parse_date_json(const ProfileMap<DateProfile>& profiles,
                                                        std::string_view locale, std::string_view profile,
                                                        std::string_view input, const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> parse_time_json(const ProfileMap<TimeProfile>& profiles,
                                                        std::string_view locale, std::string_view profile,
                                                        std::string_view input, const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> parse_datetime_json(const ProfileMap<DateTimeProfile>& profiles,
                                                            std::string_view locale, std::string_view profile,
                                                            std::string_view input, const FormatCache* cache = nullptr);

struct TimeSegments {
  std::string_view hour;
  std::string_view minute;
  std::optional<std::string_view> second;
  std::optional<std::string_view> day_period;
};

support::Result<std::string, I18nError> parse_date_segments_json(const ProfileMap<DateProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 std::string_view year, std::string_view month,
                                                                 std::string_view day,
                                                                 const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> parse_time_segments_json(const ProfileMap<TimeProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 const TimeSegments& time,
                                                                 const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> parse_datetime_segments_json(const ProfileMap<DateTimeProfile>& profiles,
                                                                     std::string_view locale,
                                                                     std::string_view profile, std::string_view year,
                                                                     std::string_view month, std::string_view day,
                                                                     const TimeSegments& time,
                                                                 const FormatCache* cache = nullptr);

}  // namespace yelmo::i18n::format
