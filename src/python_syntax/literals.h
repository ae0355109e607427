// Literal values: decoding of string and bytes literals (escape sequences, prefixes) and the
// numeric values of number literals. Used by the parser while it builds literal nodes and by the
// comparable form, which compares literals by value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "python_syntax/ast.h"

namespace yelmo::python_syntax {

struct LiteralError {
  std::string message;
  uint32_t offset;  // byte offset of the offending escape within the decoded text's token
};

// Splits the prefix and quotes off a str or bytes literal token (prefix included) and decodes its
// body into `out`. Returns false with `error` set for a malformed escape or a non-ASCII character
// in a bytes literal. Lone surrogates written as escapes are kept as three-byte sequences.
bool decode_string_token(std::string_view token, StringFlags& flags, std::string& out, LiteralError& error);

// The body of a str or bytes literal token (between its quotes), with its flags.
std::string_view string_token_body(std::string_view token, StringFlags& flags);

// True when the body of a literal reads as itself: no escape to decode and, for bytes, ASCII only.
bool body_is_verbatim(std::string_view body, const StringFlags& flags);

// Reads the prefix and quotes of an f-string or t-string start token ("rf'''" ...).
StringFlags interpolated_start_flags(std::string_view start_token);

// Decodes a literal segment of an f-string or t-string: escapes (unless raw) and doubled braces.
bool decode_interpolated_segment(std::string_view segment, const StringFlags& flags, bool in_format_spec,
                                 std::string& out, LiteralError& error);

// The value of an integer literal ("0x_ff", "1_000") in decimal digits, of any size.
std::string int_literal_decimal(std::string_view text);

// The value of a float literal, or of the imaginary part of a complex literal ("1.5j").
double float_literal_value(std::string_view text);

}  // namespace yelmo::python_syntax
