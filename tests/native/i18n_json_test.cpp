// The strict JSON reader (every failure text with its position) and the canonical writer (exact
// bytes) that the catalog records are read and written through.
#include <gtest/gtest.h>

#include <string>

#include "support/json_reader.h"
#include "support/json_writer.h"

namespace yelmo::support {
namespace {

// Reads one whole document (any value, then the end); "" when it is accepted.
std::string read_document(std::string_view text) {
  // skip_value stops after one value, so text behind it is found only by expect_end: "1 2" passes
  // the first step and fails the second. The first error ends the read.
  JsonReader reader(text);
  auto value = reader.skip_value();
  if (!value.ok()) return value.error().describe();
  auto end = reader.expect_end();
  return end.ok() ? "" : end.error().describe();
}

// An empty error means that the input must be accepted.
struct ReaderCase {
  std::string input;
  std::string error;
};

class JsonReaderErrors : public testing::TestWithParam<ReaderCase> {};

TEST_P(JsonReaderErrors, ReportsTextAndPosition) { EXPECT_EQ(read_document(GetParam().input), GetParam().error); }

// Columns count characters from 1, not bytes: in the case with a quoted two-byte é, the x behind
// it is at column 5. An error at the end of input gives the number of characters read on that
// line, hence column 0 for an empty text. A bad escape points at the offending character, a bad
// surrogate at the last hex digit read. 128 nested arrays are accepted and the 129th opening
// bracket fails. The UTF-8 bytes ed a0 80 encode a surrogate and are refused like other malformed
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Syntax, JsonReaderErrors,
    testing::Values(
        ReaderCase{"", "EOF while parsing a value at line 1 column 0"},
        ReaderCase{"   ", "EOF while parsing a value at line 1 column 3"},
        ReaderCase{"x", "expected value at line 1 column 1"},
        ReaderCase{"nul", "EOF while parsing a value at line 1 column 3"},
        ReaderCase{"nulx", "expected ident at line 1 column 4"},
        ReaderCase{"tru", "EOF while parsing a value at line 1 column 3"},
        ReaderCase{"[1,]", "trailing comma at line 1 column 4"},
        ReaderCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        ReaderCase{"[", "EOF while parsing a list at line 1 column 1"},
        ReaderCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        ReaderCase{"{", "EOF while parsing an object at line 1 column 1"},
        ReaderCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        ReaderCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        ReaderCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        ReaderCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        ReaderCase{"{1:2}", "key must be a string at line 1 column 2"},
        ReaderCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        ReaderCase{"\"a\\x\"", "invalid escape at line 1 column 4"},
        ReaderCase{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        ReaderCase{"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        ReaderCase{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        ReaderCase{"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
        ReaderCase{"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ReaderCase{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        ReaderCase{"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        ReaderCase{"01", "invalid number at line 1 column 2"},
        ReaderCase{"-", "EOF while parsing a value at line 1 column 1"},
        ReaderCase{"-x", "invalid number at line 1 column 2"},
        ReaderCase{"1.", "EOF while parsing a value at line 1 column 2"},
        ReaderCase{"1.x", "invalid number at line 1 column 3"},
        ReaderCase{"1e+", "EOF while parsing a value at line 1 column 3"},
        ReaderCase{"1e400", "number out of range at line 1 column 5"},
        ReaderCase{"1 2", "trailing characters at line 1 column 3"},
        ReaderCase{"{} {}", "trailing characters at line 1 column 4"},
        ReaderCase{"\n\n  x", "expected value at line 3 column 3"},
        ReaderCase{"\"\xc3\xa9\" x", "trailing characters at line 1 column 5"},
        ReaderCase{std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded at line 1 column 129"},
        ReaderCase{std::string(128, '[') + std::string(128, ']'), ""},
        ReaderCase{" {\"a\" : [1, -2.5e3, true, false, null, {}], \"b\": \"\\u00e9\"} \r\n", ""}));

TEST(JsonReader, NumbersKeepTheirForm) {
  const auto read = [](std::string_view text) {
    JsonReader reader(text);
    return reader.read_number().value();
  };
  // The form follows the text and its range: plain digits are unsigned while they fit 64 bits, a
  // minus sign makes an integer signed, and a fraction or one step past UINT64_MAX makes it a
  // float.
  EXPECT_EQ(read("18446744073709551615").form, JsonNumber::Form::kUnsigned);
  EXPECT_EQ(read("18446744073709551615").unsigned_value, UINT64_MAX);
  EXPECT_EQ(read("-9223372036854775808").signed_value, INT64_MIN);
  EXPECT_EQ(read("18446744073709551616").form, JsonNumber::Form::kFloat);
  EXPECT_EQ(read("2.0").form, JsonNumber::Form::kFloat);
  EXPECT_EQ(read("-0").form, JsonNumber::Form::kSigned);
  // Underflow gives 0, whereas overflow, as with 1e400 in the table above, is an error.
  EXPECT_EQ(read("1e-400").float_value, 0.0);
}

TEST(JsonReader, StringsUnescape) {
  // The literal holds each short escape, an escaped é, a surrogate pair and a raw é. The pair d83d
  // de00 joins into U+1F600, the four bytes f0 9f 98 80, and both forms of é give the same c3 a9.
  JsonReader reader(R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00é")");
  EXPECT_EQ(reader.read_string().value(), "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
}

TEST(JsonReader, KeysComeBeforeTheirValues) {
  JsonReader reader(R"({"a": [1], "b": {}})");
  // An object is read in a fixed order: begin_object, then for each member next_key,
  // value_separator and a call that consumes the value. The following next_key deals with the
  // comma.
  ASSERT_TRUE(reader.begin_object().ok());
  std::string key;
  ASSERT_TRUE(reader.next_key(key).value());
  EXPECT_EQ(key, "a");
  ASSERT_TRUE(reader.value_separator().ok());
  ASSERT_TRUE(reader.skip_value().ok());
  ASSERT_TRUE(reader.next_key(key).value());
  EXPECT_EQ(key, "b");
  ASSERT_TRUE(reader.value_separator().ok());
  ASSERT_TRUE(reader.skip_value().ok());
  // False means that the closing brace has been consumed too, since expect_end succeeds right
  // after it.
  EXPECT_FALSE(reader.next_key(key).value());
  EXPECT_TRUE(reader.expect_end().ok());
}

TEST(JsonReader, EndArrayRefusesMoreElements) {
  // The checks are EXPECT and not ASSERT because the lambda returns a string, and ASSERT macros
  // need a function that returns void.
  const auto after_first = [](std::string_view text) {
    JsonReader reader(text);
    EXPECT_TRUE(reader.begin_array().ok());
    EXPECT_TRUE(reader.next_element().value());
    EXPECT_TRUE(reader.skip_value().ok());
    auto end = reader.end_array();
    return end.ok() ? std::string() : end.error().describe();
  };
  EXPECT_EQ(after_first("[1]"), "");
  // end_array goes past the comma and judges what follows: the 2 here gives trailing characters
  // and the bracket in the next case a trailing comma, both at column 4.
  EXPECT_EQ(after_first("[1,2]"), "trailing characters at line 1 column 4");
  EXPECT_EQ(after_first("[1,]"), "trailing comma at line 1 column 4");
  EXPECT_EQ(after_first("[1 2]"), "trailing characters at line 1 column 4");
}

TEST(JsonReader, CapturedValuesReplayWithTheirPositions) {
  JsonReader reader("{\"a\":\n [1, \"x\"], \"b\": 2}");
  ASSERT_TRUE(reader.begin_object().ok());
  std::string key;
  ASSERT_TRUE(reader.next_key(key).value());
  ASSERT_TRUE(reader.value_separator().ok());
  const JsonCapture capture = reader.capture_value().value();
  // The outer reader goes on after the captured value.
  ASSERT_TRUE(reader.next_key(key).value());
  EXPECT_EQ(key, "b");
  // A replay reads the captured value again from its start, while the outer reader already stands
  // behind the key "b".
  JsonReader again = reader.replay(capture);
  ASSERT_TRUE(again.begin_array().ok());
  ASSERT_TRUE(again.next_element().value());
  EXPECT_EQ(again.read_number().value().unsigned_value, 1u);
  ASSERT_TRUE(again.next_element().value());
  auto not_a_number = again.read_number();
  ASSERT_FALSE(not_a_number.ok());
  EXPECT_EQ(not_a_number.error().describe(), "expected value at line 2 column 6");
  // The first replay stopped at an error, and a new one from the same capture still starts at the
  // beginning.
  JsonReader whole = reader.replay(capture);
  EXPECT_TRUE(whole.skip_value().ok());
  EXPECT_TRUE(whole.expect_end().ok());  // the replay ends with the captured value
}

TEST(JsonError, DescribeOmitsAMissingPosition) {
  EXPECT_EQ((JsonError{"broken", 0, 0}).describe(), "broken");
  EXPECT_EQ((JsonError{"broken", 2, 7}).describe(), "broken at line 2 column 7");
}

std::string written_string(std::string_view text) {
  ByteBuffer out;
  json_write_string(out, text);
  return std::string(out.view());
}

TEST(JsonWriter, EscapesOnlyWhatItMust) {
  EXPECT_EQ(written_string("a\tb\nc\x1f\"d/e\xc3\xa9"), "\"a\\tb\\nc\\u001f\\\"d/e\xc3\xa9\"");
  // The length 7 is passed because the text ends in a NUL, which construction from the bare
  // literal would drop. 0x7f goes out unescaped.
  EXPECT_EQ(written_string(std::string("\b\f\r\\\x7f\x01\0", 7)), "\"\\b\\f\\r\\\\\x7f\\u0001\\u0000\"");
  EXPECT_EQ(written_string(""), "\"\"");
}

TEST(JsonWriter, NumbersAndObjects) {
  ByteBuffer out;
  JsonObjectWriter object = JsonObjectWriter::open(out);
  // member() writes the key, with a comma where one is due, and returns the buffer to write to, so
  // one value must follow each call.
  json_write_unsigned(object.member("u"), UINT64_MAX);
  json_write_signed(object.member("s"), INT64_MIN);
  json_write_signed(object.member("z"), 0);
  json_write_bool(object.member("t"), true);
  json_write_null(object.member("n"));
  // The array writes into the same buffer as its object, so it has to be closed before the object
  // is.
  JsonArrayWriter array(object.member("a"));
  json_write_unsigned(array.item(), 1);
  json_write_unsigned(array.item(), 20);
  array.close();
  object.close();
  EXPECT_EQ(out.view(),
            R"({"u":18446744073709551615,"s":-9223372036854775808,"z":0,"t":true,"n":null,"a":[1,20]})");
}

}  // namespace
}  // namespace yelmo::support
