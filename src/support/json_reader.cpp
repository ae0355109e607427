// The strict JSON pull reader (json_reader.h). Positions are computed only when a failure is
// reported, by one scan of the text before the failing place.
#include "support/json_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "support/stack_bounds.h"
#include "support/utf8.h"

namespace yelmo::support {
namespace {

// The EOF texts are reported through error(), since at the end of the text there is no next byte
// to count in the column.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Takes an int so that the -1 standing for the end of the text can be passed in and is simply not
// a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Length of the well-formed UTF-8 sequence at text[i] (lead byte >= 0x80), or 0.
size_t valid_utf8_length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // Bounds of the second byte. Four lead bytes narrow them: E0 and F0 to refuse overlong forms, ED
  // to refuse surrogates, F4 to stay at or below U+10FFFF. Later bytes need only the 10xxxxxx
  // pattern.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before byte(1) is read: a sequence cut off by the end of the text is refused here
  // instead of being read past it.
  if (i + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string JsonError::describe() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

JsonError JsonReader::error_through(size_t end, std::string message) const {
  if (end > text_.size()) end = text_.size();
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return JsonError{std::move(message), line, count_chars(text_, line_start, end)};
}

JsonError JsonReader::error(std::string message) const { return error_through(pos_, std::move(message)); }

// Counts the offending byte as examined. At the end of the text there is none, so the result is
// then the same as error().
JsonError JsonReader::peek_error(std::string message) const {
  return error_through(pos_ < text_.size() ? pos_ + 1 : pos_, std::move(message));
}

void JsonReader::skip_white_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// Leaves pos_ on the byte it returns. The cast to unsigned char keeps a 0xFF byte at 255; as a
// signed char it would be -1 and look like the end of the text.
int JsonReader::peek_byte() {
  skip_white_space();
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

// Consumes only white space and looks at one byte, so a kind is no proof of a valid value: "tru"
// is kBool here and fails in read_bool(). The default branch may index text_[pos_] because the end
// of the text has its own case.
JsonResult<JsonKind> JsonReader::peek_kind() {
  switch (peek_byte()) {
    case -1:
      return unexpected(error(std::string(kEofValue)));
    case 'n':
      return JsonKind::kNull;
    case 't':
    case 'f':
      return JsonKind::kBool;
    case '"':
      return JsonKind::kString;
    case '[':
      return JsonKind::kArray;
    case '{':
      return JsonKind::kObject;
    default:
      if (text_[pos_] == '-' || is_digit(text_[pos_])) return JsonKind::kNumber;
      return unexpected(peek_error(std::string(kExpectedValue)));
  }
}

// Does not look at what follows the word: in "nullx" the null is accepted, and the x is refused by
// whichever call comes next, such as expect_end(). On failure pos_ stays at the byte that did not
// match.
JsonResult<Unit> JsonReader::expect_literal(std::string_view word) {
  // The first byte has been peeked; the rest must follow exactly.
  ++pos_;
  for (size_t i = 1; i < word.size(); ++i) {
    if (pos_ >= text_.size()) return unexpected(error(std::string(kEofValue)));
    if (text_[pos_] != word[i]) return unexpected(peek_error(std::string(kExpectedIdent)));
    ++pos_;
  }
  return Unit{};
}

JsonResult<Unit> JsonReader::read_null() {
  if (peek_byte() != 'n') return unexpected(peek_error(std::string(kExpectedValue)));
  return expect_literal("null");
}

JsonResult<bool> JsonReader::read_bool() {
  const int c = peek_byte();
  if (c != 't' && c != 'f') return unexpected(peek_error(std::string(kExpectedValue)));
  auto r = expect_literal(c == 't' ? "true" : "false");
  if (!r.ok()) return unexpected(std::move(r).error());
  return c == 't';
}

// Needs exactly four digits, in either case, and builds the value from the left: "00e9" gives 14 *
// 16 + 9 = 233. The result may be half of a surrogate pair, which the caller has to check.
JsonResult<uint32_t> JsonReader::read_hex4() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= text_.size()) return unexpected(error(std::string(kEofString)));
    const char c = text_[pos_];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return unexpected(peek_error(std::string(kInvalidEscape)));
    }
    ++pos_;
    value = value * 16 + digit;
  }
  return value;
}

// Appends to `out` without clearing it, and on failure leaves there what was decoded so far. Plain
// bytes are not copied singly: `run` marks where the uncopied stretch starts, and it is flushed at
// an escape or at the closing quote. For ab\ncd" the appends are "ab", a line feed, then "cd".
JsonResult<Unit> JsonReader::read_string_into(std::string& out) {
  ++pos_;  // the opening quotation mark, peeked by the caller
  size_t run = pos_;
  while (true) {
    if (pos_ >= text_.size()) return unexpected(error(std::string(kEofString)));
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      out.append(text_.data() + run, pos_ - run);
      ++pos_;
      return Unit{};
    }
    if (c < 0x20) return unexpected(peek_error(std::string(kControlCharacter)));
    if (c >= 0x80) {
      const size_t length = valid_utf8_length(text_, pos_);
      if (length == 0) return unexpected(peek_error(std::string(kInvalidCodePoint)));
      // The checked sequence stays in the current run and is copied with it. Stepping over it
      // whole keeps its continuation bytes from being taken for lead bytes.
      pos_ += length;
      continue;
    }
    if (c != '\\') {
      ++pos_;
      continue;
    }
    out.append(text_.data() + run, pos_ - run);
    ++pos_;
    if (pos_ >= text_.size()) return unexpected(error(std::string(kEofString)));
    // The escape letter is consumed before it is judged, so error() in the default case already
    // counts it in the column.
    const char escape = text_[pos_++];
    switch (escape) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto unit = read_hex4();
        if (!unit.ok()) return unexpected(std::move(unit).error());
        uint32_t code_point = unit.value();
        // A trailing surrogate is valid only as the second half of a pair, which is read below, so
        // one that comes first is refused.
        if (code_point >= 0xDC00 && code_point <= 0xDFFF) return unexpected(error(std::string(kInvalidCodePoint)));
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
          // A leading surrogate must be followed at once by the escape of a trailing one.
          if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
            return unexpected(error(std::string(kLoneSurrogate)));
          }
          pos_ += 2;
          auto trailing = read_hex4();
          if (!trailing.ok()) return unexpected(std::move(trailing).error());
          if (trailing.value() < 0xDC00 || trailing.value() > 0xDFFF) {
            return unexpected(error(std::string(kLoneSurrogate)));
          }
          code_point = 0x10000 + ((code_point - 0xD800) << 10) + (trailing.value() - 0xDC00);
        }
        append_utf8(out, static_cast<char32_t>(code_point));
        break;
      }
      default:
        return unexpected(error(std::string(kInvalidEscape)));
    }
    // The next run starts after the whole escape, so its source bytes are not copied beside the
    // decoded character.
    run = pos_;
  }
}

JsonResult<std::string> JsonReader::read_string() {
  if (peek_byte() != '"') return unexpected(peek_error(std::string(kExpectedValue)));
  std::string out;
  auto r = read_string_into(out);
  if (!r.ok()) return unexpected(std::move(r).error());
  return out;
}

// Works in two passes: the scan checks the JSON grammar and finds the end of the number, then
// from_chars converts exactly that span. The scan cannot be dropped, because from_chars also takes
// forms that JSON forbids, such as "012", "1." and "inf".
JsonResult<JsonNumber> JsonReader::read_number() {
  skip_white_space();
  const size_t begin = pos_;
  // Gives -1 past the end, so the tests below need no bounds check of their own.
  const auto at = [&](size_t i) { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1; };
  const bool negative = at(pos_) == '-';
  if (negative) ++pos_;
  if (at(pos_) == '0') {
    ++pos_;
    // A leading zero must stand alone before the fraction or exponent: "0", "0.5" and "0e1" pass,
    // "01" is refused at the 1.
    if (is_digit(at(pos_))) return unexpected(peek_error(std::string(kInvalidNumber)));
  } else if (is_digit(at(pos_))) {
    while (is_digit(at(pos_))) ++pos_;
  } else {
    if (pos_ >= text_.size()) return unexpected(error(std::string(kEofValue)));
    // After a minus sign the number has begun and is malformed; without one, no value starts here
    // at all.
    return unexpected(peek_error(std::string(negative ? kInvalidNumber : kExpectedValue)));
  }
  bool integral = true;
  if (at(pos_) == '.') {
    integral = false;
    ++pos_;
    if (!is_digit(at(pos_))) {
      if (pos_ >= text_.size()) return unexpected(error(std::string(kEofValue)));
      return unexpected(peek_error(std::string(kInvalidNumber)));
    }
    while (is_digit(at(pos_))) ++pos_;
  }
  if (at(pos_) == 'e' || at(pos_) == 'E') {
    integral = false;
    ++pos_;
    if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
    if (!is_digit(at(pos_))) {
      if (pos_ >= text_.size()) return unexpected(error(std::string(kEofValue)));
      return unexpected(peek_error(std::string(kInvalidNumber)));
    }
    while (is_digit(at(pos_))) ++pos_;
  }
  const char* first = text_.data() + begin;
  const char* last = text_.data() + pos_;
  JsonNumber number;
  // 18446744073709551615 is the largest kUnsigned value and -9223372036854775808 the lowest
  // kSigned one. One step beyond either, from_chars reports a range error and control falls
  // through to the double conversion.
  if (integral) {
    // Integers that fit 64 bits stay exact; wider ones are read as floating point below.
    if (negative) {
      int64_t value = 0;
      auto [end, ec] = std::from_chars(first, last, value);
      if (ec == std::errc() && end == last) {
        number.form = JsonNumber::Form::kSigned;
        number.signed_value = value;
        return number;
      }
    } else {
      uint64_t value = 0;
      auto [end, ec] = std::from_chars(first, last, value);
      if (ec == std::errc() && end == last) {
        number.form = JsonNumber::Form::kUnsigned;
        number.unsigned_value = value;
        return number;
      }
    }
  }
  double value = 0.0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow (a negative exponent) reads as zero; overflow has no finite value.
    const std::string_view digits(first, static_cast<size_t>(last - first));
    // from_chars gives the same code for too large and too small and leaves `value` unchanged, so
    // the exponent's sign in the text decides: "1e-400" becomes 0.0, "-1e-400" becomes -0.0 and
    // "1e400" is refused.
    const size_t e = digits.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-') {
      number.form = JsonNumber::Form::kFloat;
      number.float_value = negative ? -0.0 : 0.0;
      return number;
    }
    return unexpected(error(std::string(kNumberOutOfRange)));
  }
  if (ec != std::errc() || end != last || !std::isfinite(value)) {
    return unexpected(error(std::string(kNumberOutOfRange)));
  }
  number.form = JsonNumber::Form::kFloat;
  number.float_value = value;
  return number;
}

// Consumes the opening bracket, once the caller has checked it. The limit is tested first, so a
// refusal leaves pos_ and depth_ as they were. With kMaxJsonDepth at 128, the 128th nested
// container opens and the 129th is refused; stack_is_short() can refuse sooner.
JsonResult<Unit> JsonReader::enter() {
  if (depth_ >= kMaxJsonDepth || stack_is_short()) return unexpected(peek_error(std::string(kRecursionLimit)));
  ++depth_;
  ++pos_;
  first_ = true;
  return Unit{};
}

// Needs pos_ on the closing byte and a container open, since depth_ is unsigned and would wrap
// below zero. One flag serves all levels: in [[],1] the inner close sets first_ to false, so the
// outer array demands the comma before 1.
void JsonReader::close_container() {
  ++pos_;
  --depth_;
  first_ = false;  // the closed container was a member or element of the one around it
}

JsonResult<Unit> JsonReader::begin_object() {
  if (peek_byte() != '{') return unexpected(peek_error(std::string(kExpectedValue)));
  return enter();
}

// The brace is tested before the comma, which lets an empty object and a normal end through. A
// brace after a comma, as in {"a":1,}, is the trailing comma error. Once this returns true, the
// caller must take the separator and the value before calling again.
JsonResult<bool> JsonReader::next_key(std::string& key) {
  int c = peek_byte();
  if (c == '}') {
    close_container();
    return false;
  }
  if (c == -1) return unexpected(error(std::string(kEofObject)));
  if (!first_) {
    if (c != ',') return unexpected(peek_error(std::string(kExpectedObjectCommaOrEnd)));
    ++pos_;
    c = peek_byte();
    if (c == '}') return unexpected(peek_error(std::string(kTrailingComma)));
    // After a comma another member is due, so the end of the text is reported with the value text
    // and not the object one.
    if (c == -1) return unexpected(error(std::string(kEofValue)));
  }
  if (c != '"') return unexpected(peek_error(std::string(kKeyMustBeString)));
  first_ = false;
  // read_string_into() appends, so a key left from the previous call would otherwise become a
  // prefix of this one.
  key.clear();
  auto r = read_string_into(key);
  if (!r.ok()) return unexpected(std::move(r).error());
  return true;
}

JsonResult<Unit> JsonReader::value_separator() {
  const int c = peek_byte();
  if (c == -1) return unexpected(error(std::string(kEofObject)));
  if (c != ':') return unexpected(peek_error(std::string(kExpectedColon)));
  ++pos_;
  return Unit{};
}

// Does not step over a comma: any comma here is reported as trailing, whether or not a member
// follows it.
JsonResult<Unit> JsonReader::end_object() {
  const int c = peek_byte();
  if (c == '}') {
    close_container();
    return Unit{};
  }
  if (c == -1) return unexpected(error(std::string(kEofObject)));
  if (c == ',') return unexpected(peek_error(std::string(kTrailingComma)));
  return unexpected(peek_error(std::string(kTrailingCharacters)));
}

JsonResult<Unit> JsonReader::begin_array() {
  if (peek_byte() != '[') return unexpected(peek_error(std::string(kExpectedValue)));
  return enter();
}

// Returns true with the reader before the element, without checking that a value starts there: in
// [1,,2] the second call succeeds and the read that follows fails with "expected value".
JsonResult<bool> JsonReader::next_element() {
  int c = peek_byte();
  if (c == ']') {
    close_container();
    return false;
  }
  if (c == -1) return unexpected(error(std::string(kEofList)));
  if (!first_) {
    if (c != ',') return unexpected(peek_error(std::string(kExpectedListCommaOrEnd)));
    ++pos_;
    c = peek_byte();
    if (c == ']') return unexpected(peek_error(std::string(kTrailingComma)));
    if (c == -1) return unexpected(error(std::string(kEofValue)));
  }
  // Cleared before the element is read; a nested container sets it to true on entry and back to
  // false on closing, so it is right again for the next call.
  first_ = false;
  return true;
}

JsonResult<Unit> JsonReader::end_array() {
  int c = peek_byte();
  if (c == ']') {
    close_container();
    return Unit{};
  }
  if (c == -1) return unexpected(error(std::string(kEofList)));
  // Looks past the comma to tell two mistakes apart: [1,] is a trailing comma, while [1,2] stopped
  // after the 1 has trailing characters, reported at the 2.
  if (c == ',') {
    ++pos_;
    c = peek_byte();
    if (c == ']') return unexpected(peek_error(std::string(kTrailingComma)));
  }
  return unexpected(peek_error(std::string(kTrailingCharacters)));
}

// Runs the same readers as a real read, so a skipped value is checked in full and fails with the
// same texts and positions. Containers recurse once for each element or member value.
JsonResult<Unit> JsonReader::skip_value() {
  auto kind = peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  switch (kind.value()) {
    case JsonKind::kNull:
      return read_null();
    case JsonKind::kBool: {
      auto r = read_bool();
      if (!r.ok()) return unexpected(std::move(r).error());
      return Unit{};
    }
    case JsonKind::kNumber: {
      auto r = read_number();
      if (!r.ok()) return unexpected(std::move(r).error());
      return Unit{};
    }
    case JsonKind::kString: {
      // The string is decoded even though it is thrown away, so that bad escapes and malformed
      // UTF-8 are still refused.
      std::string ignored;
      skip_white_space();
      return read_string_into(ignored);
    }
    case JsonKind::kArray: {
      if (auto r = begin_array(); !r.ok()) return r;
      while (true) {
        auto more = next_element();
        if (!more.ok()) return unexpected(std::move(more).error());
        if (!more.value()) return Unit{};
        if (auto r = skip_value(); !r.ok()) return r;  // depth-bounded by enter()
      }
    }
    case JsonKind::kObject: {
      if (auto r = begin_object(); !r.ok()) return r;
      std::string key;
      while (true) {
        auto more = next_key(key);
        if (!more.ok()) return unexpected(std::move(more).error());
        if (!more.value()) return Unit{};
        if (auto r = value_separator(); !r.ok()) return r;
        if (auto r = skip_value(); !r.ok()) return r;
      }
    }
  }
  return Unit{};
}

// White space is skipped first so that `begin` is the value's first byte; `end` is one past its
// last. In {"k": [1, 2]}, capturing after the separator gives begin 6, end 12 and depth 1. The
// value has been checked in full by then, and this reader stands after it.
JsonResult<JsonCapture> JsonReader::capture_value() {
  skip_white_space();
  JsonCapture capture{pos_, pos_, depth_};
  if (auto r = skip_value(); !r.ok()) return unexpected(std::move(r).error());
  capture.end = pos_;
  return capture;
}

// Leaves this reader where it is, so one capture can be replayed more than once. The capture must
// come from the same text, and the new reader views that text too, so the text must outlive it.
JsonReader JsonReader::replay(const JsonCapture& capture) const {
  // The text up to the value's end, so that positions count from the same start.
  JsonReader reader(text_.substr(0, capture.end));
  reader.pos_ = capture.begin;
  // Carrying the depth over makes the nesting limit count from the document's root, as it did in
  // the first pass.
  reader.depth_ = capture.depth;
  return reader;
}

// Moves past white space only, so a failure leaves the reader at the first unexpected byte. On a
// replayed reader the text ends with the captured value, so this succeeds right after it.
JsonResult<Unit> JsonReader::expect_end() {
  if (peek_byte() != -1) return unexpected(peek_error(std::string(kTrailingCharacters)));
  return Unit{};
}

}  // namespace yelmo::support
