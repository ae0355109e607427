/*
 * Writes the JSON answer of the input parsers by appending its parts in a fixed order: state,
 * value, error. One template owns that frame for every kind of value, and each public writer
 * supplies just the code for its own value. The helpers emit fragments that are not valid JSON
 * alone, so they have to be called in that order.
 */
#include "i18n/format/parse_result.h"

namespace yelmo::i18n::format {
namespace {

// Leaves the object open behind "value":, so a value or null has to follow directly.
void write_parse_state(std::string& out, InputParseState state) {
  out += "{\"state\":\"";
  out += parse_state_text(state);
  out += "\",\"value\":";
}

// Closes the object, so nothing may be appended after it. A null `code` stands for success.
void write_parse_error_entry(std::string& out, const char* code) {
  out += ",\"error\":";
  if (code == nullptr) {
    out += "null}";
  } else {
    append_json_string(out, code);
    out += '}';
  }
}

// Writes no braces, which lets the date-time writer join these members with those of the time in
// one flat object.
void append_date_members(std::string& out, const DateValue& date) {
  out += "\"year\":" + std::to_string(date.year) + ",\"month\":" + std::to_string(date.month) +
         ",\"day\":" + std::to_string(date.day);
}

void append_time_members(std::string& out, const TimeValue& time) {
  // to_string turns the byte-sized fields into numbers; appended directly they would become
  // characters. Nothing is padded, so 5 nanoseconds are written as 5.
  out += "\"hour\":" + std::to_string(time.hour) + ",\"minute\":" + std::to_string(time.minute) +
         ",\"second\":" + std::to_string(time.second) + ",\"nanosecond\":" + std::to_string(time.nanosecond);
}

// The shared frame: state, value (written by `value_writer`) or null, error or null.
template <typename T, typename Writer>
std::string write_result(const ParseOutcome<T>& outcome, Writer value_writer) {
  // The value "12.5" gives {"state":"valid","value":"12.5","error":null}; the issue "empty" gives
  // {"state":"incomplete","value":null,"error":"empty"}.
  std::string out;
  if (outcome.ok()) {
    write_parse_state(out, InputParseState::kValid);
    value_writer(out, outcome.value());
    write_parse_error_entry(out, nullptr);
  } else {
    write_parse_state(out, outcome.error().state);
    out += "null";
    write_parse_error_entry(out, outcome.error().code);
  }
  return out;
}

}  // namespace

const char* parse_state_text(InputParseState state) {
  switch (state) {
    case InputParseState::kValid: return "valid";
    case InputParseState::kIncomplete: return "incomplete";
    case InputParseState::kInvalid: return "invalid";
    case InputParseState::kAmbiguous: return "ambiguous";
  }
  // Reached just by a number outside the enumerators; a missing case is left for the compiler to
  // warn about, as there is no default label.
  return "invalid";
}

void append_json_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    // char may be signed, and the bytes of a non-ASCII character would then compare below 0x20 and
    // be escaped one by one. As unsigned they pass through unchanged.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string write_number_parse_result(const ParseOutcome<std::string>& outcome) {
  // A string keeps each digit and zero, where a JSON reader could round a number.
  return write_result(outcome, [](std::string& out, const std::string& value) { append_json_string(out, value); });
}

std::string write_date_parse_result(const ParseOutcome<DateValue>& outcome) {
  return write_result(outcome, [](std::string& out, const DateValue& value) {
    out += '{';
    append_date_members(out, value);
    out += '}';
  });
}

std::string write_time_parse_result(const ParseOutcome<TimeValue>& outcome) {
  return write_result(outcome, [](std::string& out, const TimeValue& value) {
    out += '{';
    append_time_members(out, value);
    out += '}';
  });
}

std::string write_datetime_parse_result(const ParseOutcome<DateTimeValue>& outcome) {
  return write_result(outcome, [](std::string& out, const DateTimeValue& value) {
    out += '{';
    append_date_members(out, value.date);
    out += ',';
    append_time_members(out, value.time);
    out += '}';
  });
}

}  // namespace yelmo::i18n::format
