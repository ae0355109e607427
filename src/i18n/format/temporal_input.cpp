/*
 * Turns typed dates and times into validated ISO values and writes the outcome as JSON. Each JSON
 * call first obtains the preparation for a locale and profile, then collects tokens in a
 * TemporalFieldMap, either by walking one text along the prepared literals and fields or by
 * reading separate segments, and last hands the map to the validators. Both routes meet in that
 * map, where digits are already ASCII and month names already numbers, so validation needs no
 * locale text. A failed preparation is returned as an I18nError, while a problem in the typed text
 * becomes a ParseIssue inside a successful JSON result. Reading stops at the first issue.
 */
#include "i18n/format/temporal_input.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "i18n/format/locale_digits.h"
#include "i18n/format/temporal_formatter.h"
#include "support/utf8.h"

namespace yelmo::i18n::format {
namespace {

using State = InputParseState;
using K = TemporalFieldKind;

constexpr ParseIssue kBidiControl{"bidi_control", State::kInvalid};
constexpr ParseIssue kWrongDateSeparator{"wrong_date_separator", State::kInvalid};
constexpr ParseIssue kUnfinishedDateSeparator{"unfinished_date_separator", State::kIncomplete};
constexpr ParseIssue kTrailingTemporalInput{"trailing_temporal_input", State::kInvalid};
// Also given for an empty hour, minute or second, because those fields go through the same digit
// reader as the date. The same holds for foreign_or_invalid_digit and date_field_too_long.
constexpr ParseIssue kMissingDateField{"missing_date_field", State::kIncomplete};
constexpr ParseIssue kForeignOrInvalidDigit{"foreign_or_invalid_digit", State::kInvalid};
constexpr ParseIssue kDateFieldTooLong{"date_field_too_long", State::kInvalid};
constexpr ParseIssue kMissingMonthName{"missing_month_name", State::kIncomplete};
constexpr ParseIssue kUnknownMonthName{"unknown_month_name", State::kInvalid};
constexpr ParseIssue kAmbiguousMonthName{"ambiguous_month_name", State::kAmbiguous};
constexpr ParseIssue kMissingDayPeriod{"missing_day_period", State::kIncomplete};
constexpr ParseIssue kUnknownDayPeriod{"unknown_day_period", State::kInvalid};
constexpr ParseIssue kMissingTemporalField{"missing_temporal_field", State::kIncomplete};
// Incomplete because a short year may be the start of a longer one: "19" can still grow into
// "1987". Two digits end here when the profile has no two-digit start.
constexpr ParseIssue kYearRequiresFourDigits{"year_requires_four_digits", State::kIncomplete};
constexpr ParseIssue kDateFieldOutOfRange{"date_field_out_of_range", State::kInvalid};
constexpr ParseIssue kInvalidDate{"invalid_date", State::kInvalid};
constexpr ParseIssue kDateOutOfRange{"date_out_of_range", State::kInvalid};
constexpr ParseIssue kTimeFieldOutOfRange{"time_field_out_of_range", State::kInvalid};
constexpr ParseIssue kHourOutOfRange{"hour_out_of_range", State::kInvalid};
constexpr ParseIssue kTrailingMonthInput{"trailing_month_input", State::kInvalid};
constexpr ParseIssue kMissingSecond{"missing_second", State::kIncomplete};
constexpr ParseIssue kUnexpectedSecond{"unexpected_second", State::kInvalid};
constexpr ParseIssue kUnexpectedDayPeriod{"unexpected_day_period", State::kInvalid};
constexpr ParseIssue kTrailingDayPeriodInput{"trailing_day_period_input", State::kInvalid};

// Five digits leave room for calendars that count ahead of ISO: a Buddhist 10542 is the ISO year
// 9999, while a Gregorian 10542 is read and then refused as date_out_of_range.
constexpr size_t kYearDigits = 5;   // the longest year a reader takes
constexpr size_t kFieldDigits = 2;  // every other numeric field

constexpr int32_t kMinIsoYear = 1;
constexpr int32_t kMaxIsoYear = 9999;

// Carries an issue from one outcome type to another: a reader's error is rewrapped for the field
// map and later for the value type, with its code and state unchanged.
template <typename T>
ParseOutcome<T> fail(ParseIssue issue) {
  return support::unexpected(issue);
}

// The locale digit that `text` begins with, with its byte length, or -1.
int leading_digit(std::string_view text, const std::array<char32_t, 10>& digits, size_t& length) {
  if (text.empty()) return -1;
  auto decoded = support::decode_utf8(text, 0);
  // `length` is set even when the code point is not a locale digit, but stays untouched for empty
  // text, so callers use it just after a result of 0 or more.
  length = decoded.length;
  return locale_digit_value(digits, decoded.code_point);
}

// The candidates whose text begins `text`, longest first (stable among equal lengths).
template <typename Candidate, typename TextOf>
const Candidate* longest_prefix(const std::vector<Candidate>& candidates, std::string_view text, TextOf text_of) {
  const Candidate* best = nullptr;
  for (const Candidate& candidate : candidates) {
    const std::string& name = text_of(candidate);
    if (text.substr(0, name.size()) != name) continue;
    // Length decides when one name begins another: with "Jun" and "June" as candidates, the text
    // "June 5" takes "June". The shorter match would leave "e 5", which then fails on the literal.
    if (best == nullptr || name.size() > text_of(*best).size()) best = &candidate;
  }
  return best;
}

// Parses an ASCII digit token as an unsigned number no larger than `max`.
std::optional<uint32_t> token_value(const std::string& token, uint32_t max) {
  // The token must already be ASCII digits; nothing else is checked for. The bound is tested after
  // each digit, so `value` fits in 32 bits before the next multiplication and the 64-bit sum
  // cannot overflow. With max 255, "256" runs through 2, 25 and 256 and gives nullopt. An empty
  // token gives 0.
  uint64_t value = 0;
  for (char c : token) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Matches the literal at the start of `rest`; an issue when it is not there.
std::optional<ParseIssue> match_literal(std::string_view& rest, const std::string& literal) {
  // An empty literal matches at once and consumes nothing, so touching fields and a text without
  // leading or trailing literal go through the same call.
  if (rest.substr(0, literal.size()) == literal) {
    rest.remove_prefix(literal.size());
    return std::nullopt;
  }
  // Text that ends inside the literal is unfinished: for the literal ", " a rest of "" or "," can
  // still be completed, while "-" is a wrong separator. `rest` is not advanced in either case.
  if (rest.size() <= literal.size() && std::string_view(literal).substr(0, rest.size()) == rest) {
    return kUnfinishedDateSeparator;
  }
  return kWrongDateSeparator;
}

// Picks the reader for one field of the single text. The reader consumes its own field and returns
// the remainder, which the caller then matches against the next literal.
ParseOutcome<FieldToken> read_field(const TemporalParserData& data, K kind, std::string_view text,
                                    const std::array<char32_t, 10>& digits) {
  switch (kind) {
    case K::kYear: return read_date_field_digits(text, digits, kYearDigits);
    case K::kMonth:
      // When months are read by name, a single text has to contain one of the learned names;
      // parse_date_segments is more lenient and tries digits first.
      return data.month_numeric ? read_date_field_digits(text, digits, kFieldDigits)
                                : match_month_name(data.month_names, text);
    case K::kDayPeriod: return match_day_period(data.day_periods, text);
    default: return read_date_field_digits(text, digits, kFieldDigits);
  }
}

// One segment of digits: bidi check, the digit reader, nothing left after it.
ParseOutcome<std::string> parse_segment_digits(std::string_view segment, const std::array<char32_t, 10>& digits,
                                               size_t max_digits) {
  // `read->rest` is a view into `*clean`, so the cleaned copy has to stay alive until the
  // emptiness test below. The token is a string of its own and may leave the function.
  auto clean = check_temporal_bidi(segment);
  if (!clean) return fail<std::string>(clean.error());
  auto read = read_date_field_digits(*clean, digits, max_digits);
  if (!read) return fail<std::string>(read.error());
  // What is left here starts with something other than a locale digit, since one digit too many
  // has already ended as date_field_too_long. "5a" therefore reports foreign_or_invalid_digit.
  if (!read->rest.empty()) return fail<std::string>(kForeignOrInvalidDigit);
  return std::move(read->token);
}

// A segment read by a word matcher: bidi check, the matcher, `trailing` for text after the word.
template <typename Matcher>
ParseOutcome<std::string> parse_segment_word(std::string_view segment, Matcher matcher, ParseIssue trailing) {
  auto clean = check_temporal_bidi(segment);
  if (!clean) return fail<std::string>(clean.error());
  auto read = matcher(std::string_view(*clean));
  if (!read) return fail<std::string>(read.error());
  if (!read->rest.empty()) return fail<std::string>(trailing);
  return std::move(read->token);
}

// Reads the segments in the fixed order year, month, day, whatever order the locale shows, so the
// year's issue is the one reported when several segments are bad. Ranges and the calendar are left
// to validate_date_fields.
ParseOutcome<TemporalFieldMap> parse_date_segments(const PreparedTemporalInput& prepared, std::string_view year,
                                                   std::string_view month, std::string_view day) {
  TemporalFieldMap fields;
  auto year_token = parse_segment_digits(year, prepared.digits, kYearDigits);
  if (!year_token) return fail<TemporalFieldMap>(year_token.error());
  fields[K::kYear] = std::move(year_token).value();
  auto month_token = parse_segment_digits(month, prepared.digits, kFieldDigits);
  if (!month_token) {
    if (prepared.data.month_numeric) return fail<TemporalFieldMap>(month_token.error());
    // Digits are accepted even where the format writes names, and names are tried after the digits
    // fail: "11" stays "11", while "November" fails on its first letter and is then matched to
    // "11". The issue reported is the one from the name attempt, so an empty segment gives
    // missing_month_name.
    month_token = parse_segment_word(
        month, [&](std::string_view text) { return match_month_name(prepared.data.month_names, text); },
        kTrailingMonthInput);
    if (!month_token) return fail<TemporalFieldMap>(month_token.error());
  }
  fields[K::kMonth] = std::move(month_token).value();
  auto day_token = parse_segment_digits(day, prepared.digits, kFieldDigits);
  if (!day_token) return fail<TemporalFieldMap>(day_token.error());
  fields[K::kDay] = std::move(day_token).value();
  return fields;
}

// Hour and minute are read in all cases; whether a second and a day period are expected depends on
// the fields found in the formatter's sample.
ParseOutcome<TemporalFieldMap> parse_time_segments(const PreparedTemporalInput& prepared, const TimeSegments& time) {
  TemporalFieldMap fields;
  for (auto [kind, text] : {std::pair{K::kHour, time.hour}, std::pair{K::kMinute, time.minute}}) {
    auto token = parse_segment_digits(text, prepared.digits, kFieldDigits);
    if (!token) return fail<TemporalFieldMap>(token.error());
    fields[kind] = std::move(token).value();
  }
  if (has_field(prepared.data, K::kSecond)) {
    // A segment that was not passed differs from an empty one: nullopt gives missing_second, while
    // empty text goes on to the digit reader and gives missing_date_field. Both count as
    // incomplete.
    if (!time.second) return fail<TemporalFieldMap>(kMissingSecond);
    auto token = parse_segment_digits(*time.second, prepared.digits, kFieldDigits);
    if (!token) return fail<TemporalFieldMap>(token.error());
    fields[K::kSecond] = std::move(token).value();
  } else if (time.second && !time.second->empty()) {
    // An empty segment for a field the format lacks is ignored, so a caller may pass an unused one
    // as empty text. Typed content is refused instead of being dropped silently.
    return fail<TemporalFieldMap>(kUnexpectedSecond);
  }
  if (has_field(prepared.data, K::kDayPeriod)) {
    if (!time.day_period) return fail<TemporalFieldMap>(kMissingDayPeriod);
    auto token = parse_segment_word(
        *time.day_period, [&](std::string_view text) { return match_day_period(prepared.data.day_periods, text); },
        kTrailingDayPeriodInput);
    if (!token) return fail<TemporalFieldMap>(token.error());
    fields[K::kDayPeriod] = std::move(token).value();
  } else if (time.day_period && !time.day_period->empty()) {
    return fail<TemporalFieldMap>(kUnexpectedDayPeriod);
  }
  return fields;
}

// The date is checked first, so its issue hides one in the time. Neither half changes the other:
// hour 24 becomes hour 0 of the same date.
ParseOutcome<DateTimeValue> validate_datetime(const TemporalFieldMap& fields, const PreparedTemporalInput& prepared) {
  auto date = validate_date_fields(fields, prepared.two_digit_year_start, *prepared.calendar);
  if (!date) return fail<DateTimeValue>(date.error());
  auto time = validate_time_fields(fields, prepared.data.hour_cycle);
  if (!time) return fail<DateTimeValue>(time.error());
  return DateTimeValue{*date, *time};
}

}  // namespace

// The learned literals, month names and day periods went through strip_bidi_marks as well, which
// is what lets the matchers compare bytes. The result is a new string, so the readers' views must
// point into it and not into the input.
ParseOutcome<std::string> check_temporal_bidi(std::string_view text) {
  if (contains_bidi_control(text)) return fail<std::string>(kBidiControl);
  return strip_bidi_marks(text);
}

// Rewrites a run of locale digits as ASCII, so Arabic-Indic "٢٣" becomes the token "23" and later
// steps need no digit table. `max_digits` counts digits, not bytes.
ParseOutcome<FieldToken> read_date_field_digits(std::string_view text, const std::array<char32_t, 10>& digits,
                                                size_t max_digits) {
  if (text.empty()) return fail<FieldToken>(kMissingDateField);
  std::string token;
  size_t length = 0;
  int digit = leading_digit(text, digits, length);
  if (digit < 0) return fail<FieldToken>(kForeignOrInvalidDigit);
  while (digit >= 0 && token.size() < max_digits) {
    token.push_back(static_cast<char>('0' + digit));
    text.remove_prefix(length);
    digit = leading_digit(text, digits, length);
  }
  // The loop leaves `digit` describing the next character, so 0 or more means the run is longer
  // than allowed. With a limit of 2, "123" reads "12", sees 3 and fails here instead of leaving
  // "3" for the literal.
  if (digit >= 0) return fail<FieldToken>(kDateFieldTooLong);
  return FieldToken{std::move(token), text};
}

ParseOutcome<FieldToken> match_month_name(const std::vector<MonthNameCandidate>& candidates, std::string_view text) {
  const MonthNameCandidate* best =
      longest_prefix(candidates, text, [](const MonthNameCandidate& c) -> const std::string& { return c.name; });
  if (best == nullptr) return fail<FieldToken>(text.empty() ? kMissingMonthName : kUnknownMonthName);
  // learn_month_names records each month a name was seen for. With more than one, the name alone
  // cannot choose the number; with exactly one, months[0] below exists.
  if (best->months.size() != 1) return fail<FieldToken>(kAmbiguousMonthName);
  return FieldToken{std::to_string(best->months[0]), text.substr(best->name.size())};
}

ParseOutcome<FieldToken> match_day_period(const std::vector<DayPeriodCandidate>& candidates, std::string_view text) {
  const DayPeriodCandidate* best =
      longest_prefix(candidates, text, [](const DayPeriodCandidate& c) -> const std::string& { return c.text; });
  if (best == nullptr) return fail<FieldToken>(text.empty() ? kMissingDayPeriod : kUnknownDayPeriod);
  // These two spellings are a contract with validate_time_fields, which compares the token with
  // "pm". They do not depend on the locale's own words.
  return FieldToken{best->is_pm ? "pm" : "am", text.substr(best->text.size())};
}

// Walks literals[0], then fields[i] and literals[i + 1] in turn, so `data` must hold one literal
// more than fields. With month, day, year and the literals "", "/", "/", "", the input "11/2"
// yields 11, "/" and 2, then stops as unfinished_date_separator because the second "/" has not
// been typed yet.
ParseOutcome<TemporalFieldMap> tokenize_temporal_input(const TemporalParserData& data, std::string_view input,
                                                       const std::array<char32_t, 10>& digits) {
  auto clean = check_temporal_bidi(input);
  if (!clean) return fail<TemporalFieldMap>(clean.error());
  std::string_view rest = *clean;
  if (auto issue = match_literal(rest, data.literals[0])) return fail<TemporalFieldMap>(*issue);
  TemporalFieldMap fields;
  for (size_t i = 0; i < data.fields.size(); ++i) {
    auto read = read_field(data, data.fields[i], rest, digits);
    if (!read) return fail<TemporalFieldMap>(read.error());
    fields[data.fields[i]] = std::move(read->token);
    rest = read->rest;
    if (auto issue = match_literal(rest, data.literals[i + 1])) return fail<TemporalFieldMap>(*issue);
  }
  if (!rest.empty()) return fail<TemporalFieldMap>(kTrailingTemporalInput);
  return fields;
}

ParseOutcome<DateValue> validate_date_fields(const TemporalFieldMap& fields,
                                             std::optional<int32_t> two_digit_year_start,
                                             const icu::Calendar& calendar) {
  auto year_entry = fields.find(K::kYear);
  if (year_entry == fields.end()) return fail<DateValue>(kMissingTemporalField);
  const std::string& year_token = year_entry->second;
  int64_t year = 0;
  // The length of the token decides, not its value: "87" is a two-digit year, while "0087" is the
  // year 87.
  if (year_token.size() == 2) {
    if (!two_digit_year_start) return fail<DateValue>(kYearRequiresFourDigits);
    int64_t start = *two_digit_year_start;
    int64_t typed = (year_token[0] - '0') * 10 + (year_token[1] - '0');
    int64_t start_mod = ((start % 100) + 100) % 100;
    // Picks the one year from start to start + 99 that ends in the typed digits. With start 1950,
    // typed 49 gives (49 - 50) mod 100 = 99 and so 2049, while typed 50 gives 0 and so 1950.
    // Adding 100 before the second remainder is needed because % keeps the sign of a negative
    // operand.
    year = start + (((typed - start_mod) % 100) + 100) % 100;
  } else if (year_token.size() < 4) {
    return fail<DateValue>(kYearRequiresFourDigits);
  } else {
    auto value = token_value(year_token, INT32_MAX);
    if (!value) return fail<DateValue>(kDateFieldOutOfRange);
    year = *value;
  }
  uint32_t month_day[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    auto entry = fields.find(i == 0 ? K::kMonth : K::kDay);
    if (entry == fields.end()) return fail<DateValue>(kMissingTemporalField);
    auto value = token_value(entry->second, 255);
    if (!value) return fail<DateValue>(kDateFieldOutOfRange);
    month_day[i] = *value;
  }

  std::unique_ptr<icu::Calendar> local(calendar.clone());
  // Drops the fields the clone brought along. The unset time of day then resolves to midnight, so
  // in the formatter's UTC zone the instant marks the start of the typed day.
  local->clear();
  // Makes getTime fail for 30 February, which a lenient calendar would roll over into March.
  local->setLenient(false);
  if (std::string_view(local->getType()) == "buddhist") {
    // Its extended year is the Gregorian one; the typed year is the year of its single era.
    local->set(UCAL_ERA, 0);
    // Typed 2567 in era 0 is Gregorian 2024; set as the extended year it would mean Gregorian
    // 2567.
    local->set(UCAL_YEAR, static_cast<int32_t>(year));
  } else {
    local->set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(year));
  }
  local->set(UCAL_MONTH, static_cast<int32_t>(month_day[0]) - 1);
  local->set(UCAL_DATE, static_cast<int32_t>(month_day[1]));
  UErrorCode status = U_ZERO_ERROR;
  double instant = local->getTime(status);
  // The set() calls report nothing, so impossible fields come to light in getTime. A zero month or
  // day is refused explicitly as well.
  if (U_FAILURE(status) || month_day[0] == 0 || month_day[1] == 0) return fail<DateValue>(kInvalidDate);
  IsoDate iso = civil_from_days(static_cast<int64_t>(std::floor(instant / 86400000.0)));
  // The limits apply to the converted ISO year and not to the typed one: a Buddhist 10000 is ISO
  // 9457 and passes.
  if (iso.year < kMinIsoYear || iso.year > kMaxIsoYear) return fail<DateValue>(kDateOutOfRange);
  return DateValue{static_cast<int32_t>(iso.year), static_cast<uint8_t>(iso.month), static_cast<uint8_t>(iso.day)};
}

ParseOutcome<TimeValue> validate_time_fields(const TemporalFieldMap& fields, HourCycle cycle) {
  uint32_t values[3] = {0, 0, 0};
  const K kinds[3] = {K::kHour, K::kMinute, K::kSecond};
  for (int i = 0; i < 3; ++i) {
    auto entry = fields.find(kinds[i]);
    if (entry == fields.end()) {
      // A format without seconds is normal, and the value stays 0. A missing hour or minute is an
      // issue.
      if (kinds[i] == K::kSecond) continue;
      return fail<TimeValue>(kMissingTemporalField);
    }
    auto value = token_value(entry->second, 255);
    if (!value) return fail<TimeValue>(kTimeFieldOutOfRange);
    values[i] = *value;
  }
  uint32_t hour = values[0];
  auto period = fields.find(K::kDayPeriod);
  if (period != fields.end()) {
    const uint32_t lowest = cycle == HourCycle::kH11 ? 0 : 1;
    if (hour < lowest || hour > 12) return fail<TimeValue>(kHourOutOfRange);
    // Maps 12 to 0 before the afternoon shift, so 12 am gives 0, 12 pm gives 12 and 7 pm gives 19.
    // Under a 0-11 cycle, 0 pm gives 12 too.
    hour = hour == 12 ? 0 : hour;
    if (period->second == "pm") hour += 12;
  } else if (cycle == HourCycle::kH24 && hour == 24) {
    hour = 0;
  } else if (hour > 23) {
    return fail<TimeValue>(kTimeFieldOutOfRange);
  }
  if (values[1] > 59 || values[2] > 59) return fail<TimeValue>(kTimeFieldOutOfRange);
  return TimeValue{static_cast<uint8_t>(hour), static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2]), 0};
}

support::Result<std::string, I18nError> parse_date_json(const ProfileMap<DateProfile>& profiles,
                                                        std::string_view locale, std::string_view profile,
                                                        std::string_view input, const FormatCache* cache) {
  auto prepared = prepare_date_input(profiles, locale, profile, TemporalCall::kDateText, cache);
  // This error leaves as the function's failure, whereas the issues below are written into the
  // JSON of a successful return.
  if (!prepared) return support::unexpected(std::move(prepared).error());
  auto fields = tokenize_temporal_input(prepared->data, input, prepared->digits);
  if (!fields) return write_date_parse_result(fail<DateValue>(fields.error()));
  return write_date_parse_result(validate_date_fields(*fields, prepared->two_digit_year_start, *prepared->calendar));
}

support::Result<std::string, I18nError> parse_time_json(const ProfileMap<TimeProfile>& profiles,
                                                        std::string_view locale, std::string_view profile,
                                                        std::string_view input, const FormatCache* cache) {
  auto prepared = prepare_time_input(profiles, locale, profile, TemporalCall::kTimeText, cache);
  if (!prepared) return support::unexpected(std::move(prepared).error());
  auto fields = tokenize_temporal_input(prepared->data, input, prepared->digits);
  if (!fields) return write_time_parse_result(fail<TimeValue>(fields.error()));
  return write_time_parse_result(validate_time_fields(*fields, prepared->data.hour_cycle));
}

support::Result<std::string, I18nError> parse_datetime_json(const ProfileMap<DateTimeProfile>& profiles,
                                                            std::string_view locale, std::string_view profile,
                                                            std::string_view input, const FormatCache* cache) {
  auto prepared = prepare_datetime_input(profiles, locale, profile, TemporalCall::kDateTimeText, cache);
  if (!prepared) return support::unexpected(std::move(prepared).error());
  auto fields = tokenize_temporal_input(prepared->data, input, prepared->digits);
  if (!fields) return write_datetime_parse_result(fail<DateTimeValue>(fields.error()));
  return write_datetime_parse_result(validate_datetime(*fields, *prepared));
}

support::Result<std::string, I18nError> parse_date_segments_json(const ProfileMap<DateProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 std::string_view year, std::string_view month,
                                                                 std::string_view day, const FormatCache* cache) {
  // The call kind makes the preparation demand a profile in segments mode, so a strict-text
  // profile is refused before a segment is read.
  auto prepared = prepare_date_input(profiles, locale, profile, TemporalCall::kDateSegments, cache);
  if (!prepared) return support::unexpected(std::move(prepared).error());
  auto fields = parse_date_segments(*prepared, year, month, day);
  if (!fields) return write_date_parse_result(fail<DateValue>(fields.error()));
  return write_date_parse_result(validate_date_fields(*fields, prepared->two_digit_year_start, *prepared->calendar));
}

support::Result<std::string, I18nError> parse_time_segments_json(const ProfileMap<TimeProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 const TimeSegments& time, const FormatCache* cache) {
  auto prepared = prepare_time_input(profiles, locale, profile, TemporalCall::kTimeSegments, cache);
  if (!prepared) return support::unexpected(std::move(prepared).error());
  auto fields = parse_time_segments(*prepared, time);
  if (!fields) return write_time_parse_result(fail<TimeValue>(fields.error()));
  return write_time_parse_result(validate_time_fields(*fields, prepared->data.hour_cycle));
}

support::Result<std::string, I18nError> parse_datetime_segments_json(const ProfileMap<DateTimeProfile>& profiles,
                                                                     std::string_view locale,
                                                                     std::string_view profile, std::string_view year,
                                                                     std::string_view month, std::string_view day,
                                                                     const TimeSegments& time,
                                                                     const FormatCache* cache) {
  auto prepared = prepare_datetime_input(profiles, locale, profile, TemporalCall::kDateTimeSegments, cache);
  if (!prepared) return support::unexpected(std::move(prepared).error());
  auto date_fields = parse_date_segments(*prepared, year, month, day);
  if (!date_fields) return write_datetime_parse_result(fail<DateTimeValue>(date_fields.error()));
  auto time_fields = parse_time_segments(*prepared, time);
  if (!time_fields) return write_datetime_parse_result(fail<DateTimeValue>(time_fields.error()));
  TemporalFieldMap joined = std::move(date_fields).value();
  // Nothing is overwritten: the date map holds year, month and day, and the time map holds hour,
  // minute, second and day period.
  for (auto& [kind, token] : time_fields.value()) joined[kind] = token;  // apply_temporal_segments
  return write_datetime_parse_result(validate_datetime(joined, *prepared));
}

}  // namespace yelmo::i18n::format
