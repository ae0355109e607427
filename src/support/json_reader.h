// The strict JSON reader: a pull reader over one UTF-8 text, for readers of records that need to
// see keys before their values (unknown and duplicate members are refused before the value is
// read) and to report the place of a failure. It accepts exactly RFC 8259 JSON: no comments, no
// trailing commas, no leading zeros, no unescaped control characters, one value with only white
// space (space, tab, line feed, carriage return) around it.
//
// Every failure is a JsonError whose message is one of the reader's fixed texts and whose line and
// column (1-based line; the column counts the characters of that line up to and including the
// last one the reader examined, 0 before any) tell where the reader stood. Nesting deeper than
// kMaxJsonDepth is refused with "recursion limit exceeded", so no input can exhaust the stack of a
// recursive record reader or of skip_value().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace yelmo::support {

// Arrays and objects nest at most this deep: deeper input is refused rather than walked.
inline constexpr size_t kMaxJsonDepth = 128;

// An error of the JSON reader (with its position) or of a JSON writer (line 0: no position).
struct JsonError {
  std::string message;
  size_t line = 0;
  size_t column = 0;

  // The message, followed by " at line {line} column {column}" when the error has a line.
  std::string describe() const;
};

template <typename T>
using JsonResult = Result<T, JsonError>;

// One value of a text that a reader has read ahead (to find the tag of a tagged union, say): its
// byte span and the nesting depth it stood at. A reader made by JsonReader::replay() reads it
// again with the same rules and reports the same positions.
struct JsonCapture {
  size_t begin = 0;
  size_t end = 0;
  size_t depth = 0;
};

// The kind of the next value, decided by its first byte.
enum class JsonKind { kNull, kBool, kNumber, kString, kArray, kObject };

// A JSON number as read: an integer without fraction or exponent that fits 64 bits (unsigned when
// not negative, signed when negative), or else a finite double.
struct JsonNumber {
  enum class Form { kUnsigned, kSigned, kFloat };
  Form form = Form::kUnsigned;
  uint64_t unsigned_value = 0;
  int64_t signed_value = 0;
  double float_value = 0.0;
};

class JsonReader {
 public:
  // The reader views `text`, which must outlive it (hence no reader over a temporary string).
  explicit JsonReader(std::string_view text) : text_(text) {}
  explicit JsonReader(const char* text) : text_(text) {}
  explicit JsonReader(std::string&&) = delete;

  // Skips white space and gives the kind of the next value, or "expected value" (or the
  // end-of-input text) when no value starts there.
  JsonResult<JsonKind> peek_kind();
  // Skips white space; the next byte, or -1 at the end of the text.
  int peek_byte();

  // Scalars. Each skips white space first and fails with "invalid type" texts of its own only
  // through the record layer; here a value of another kind is a syntax failure of the caller's
  // making, so callers peek first.
  JsonResult<Unit> read_null();
  JsonResult<bool> read_bool();
  JsonResult<std::string> read_string();
  JsonResult<JsonNumber> read_number();

  // Objects: begin_object() consumes "{". next_key() then gives each key in turn (false at the
  // closing brace, which it consumes), and value_separator() consumes the ":" after a key, so a
  // caller can refuse a key before reading the separator or the value.
  JsonResult<Unit> begin_object();
  JsonResult<bool> next_key(std::string& key);
  JsonResult<Unit> value_separator();
  // For a reader that stops before the closing brace: "}" or the trailing texts.
  JsonResult<Unit> end_object();

  // Arrays: begin_array() consumes "["; next_element() tells whether another element follows
  // (consuming the comma before it, or the closing bracket when none does); end_array() is for a
  // reader that has taken all the elements it wants: only the closing bracket may follow.
  JsonResult<Unit> begin_array();
  JsonResult<bool> next_element();
  JsonResult<Unit> end_array();

  // Reads and discards one whole value of any kind.
  JsonResult<Unit> skip_value();
  // Reads one whole value and gives its span, to be read again through replay().
  JsonResult<JsonCapture> capture_value();
  // A reader positioned at a captured value of this reader's text that ends with that value.
  JsonReader replay(const JsonCapture& capture) const;

  // After the document's value: only white space may follow, else "trailing characters".
  JsonResult<Unit> expect_end();

  // Failures at the reader's position: after the bytes consumed so far (error), or including the
  // byte about to be read (peek_error).
  JsonError error(std::string message) const;
  JsonError peek_error(std::string message) const;

  size_t offset() const { return pos_; }

 private:
  void skip_white_space();
  JsonError error_through(size_t end, std::string message) const;
  JsonResult<Unit> expect_literal(std::string_view word);
  JsonResult<Unit> read_string_into(std::string& out);
  JsonResult<uint32_t> read_hex4();
  JsonResult<Unit> enter();
  void close_container();  // consumes the closing byte

  std::string_view text_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  bool first_ = true;  // no member or element read yet in the innermost open container
};

}  // namespace yelmo::support
