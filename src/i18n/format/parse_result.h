// Input parse results: the verdict of every input parser (valid, incomplete, invalid,
// ambiguous), the issue that stands in for a value, the value records of the temporal parsers,
// and the one compact JSON form all of them are answered in:
// {"state":…,"value":…|null,"error":…|null}.
#pragma once

#include <cstdint>
#include <string>

#include "support/result.h"

namespace yelmo::i18n::format {

enum class InputParseState : uint8_t { kValid, kIncomplete, kInvalid, kAmbiguous };

const char* parse_state_text(InputParseState state);

// What a parser reports instead of a value. `code` is a constant text of a fixed table; each code
// always comes with the same state.
struct ParseIssue {
  const char* code;
  InputParseState state;
};

struct DateValue {
  int32_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
};
struct TimeValue {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint32_t nanosecond = 0;
};
struct DateTimeValue {
  DateValue date;
  TimeValue time;
};

template <typename T>
using ParseOutcome = support::Result<T, ParseIssue>;

// The writers cannot fail: they append to a growing string and every text they write is UTF-8.
std::string write_number_parse_result(const ParseOutcome<std::string>& outcome);  // value as a JSON string
std::string write_date_parse_result(const ParseOutcome<DateValue>& outcome);
std::string write_time_parse_result(const ParseOutcome<TimeValue>& outcome);
std::string write_datetime_parse_result(const ParseOutcome<DateTimeValue>& outcome);

// A JSON string literal of `text`, escaped as all catalog JSON is.
void append_json_string(std::string& out, const std::string& text);

}  // namespace yelmo::i18n::format
