// The canonical JSON text of a client-graph value, the plain-C++ half: string quoting, key order and
// numbers. The walk over the Python value lives in the bindings and calls these. The canonical form
// follows JavaScript: keys ordered by UTF-16 code units, strings quoted as JSON.stringify quotes
// them, and only integers that a JavaScript number holds exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/byte_buffer.h"
#include "support/result.h"

namespace yelmo::client_graph {

// The largest integer a JavaScript number holds exactly (2^53 - 1).
inline constexpr uint64_t kMaxClientGraphInteger = 9007199254740991;

inline constexpr std::string_view kIntegerOutOfRange = "integer is outside the client-graph range";
inline constexpr std::string_view kNotDecodedInteger = "number is not a decoded integer";
inline constexpr std::string_view kKeysMustBeStrings = "client-graph object keys must be strings";
inline constexpr std::string_view kUnsupportedValue = "unsupported client-graph JSON value ";

// Appends `value` in decimal.
void write_decimal(uint64_t value, support::ByteBuffer& out);

// A float's integer value: the error text when it is not finite, has a fraction, is below zero
// (-0.0 is not) or above kMaxClientGraphInteger.
support::Result<uint64_t, std::string_view> integer_of_double(double value);

// Appends one quoted JSON string for well-formed UTF-8 `text`: `\b \t \n \f \r \" \\`, other
// characters below U+0020 as `\u00xx`, everything else as it stands.
void write_json_string(std::string_view text, support::ByteBuffer& out);

// The same for UTF-16 code units that may hold lone surrogates: a surrogate pair is written as the
// UTF-8 of its character, a lone surrogate as `\uxxxx`.
void write_json_string_utf16(std::u16string_view units, support::ByteBuffer& out);

// The UTF-16 code units of well-formed UTF-8 text.
std::u16string utf16_units(std::string_view text);

// Whether well-formed UTF-8 `a` sorts before `b` by UTF-16 code units (shorter first on a common
// prefix). This differs from byte order only between characters above U+FFFF and U+E000..U+FFFF.
bool utf16_less(std::string_view a, std::string_view b);

}  // namespace yelmo::client_graph
