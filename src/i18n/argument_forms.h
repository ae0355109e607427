// The value forms of message arguments, shared by the catalog compiler and the runtime so that a
// value the compiler writes into a compiled catalog reads the same way when a message is resolved:
// the integer, decimal and date-time wire forms, the canonical decimal, the Slot marker, and the
// two character sets refused in argument values (bidi controls, see bidi_control.h, and paragraph
// boundaries). Digits are the ASCII digits only and the only sign is "-".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "i18n/bidi_control.h"

namespace yelmo::i18n {

// The fixed parts of a Slot marker: "__YELMO_SLOT_", 32 hex digits of randomness, "_", the 64 hex
// digits of the SHA-256 of the Slot name, "__".
inline constexpr std::string_view kSlotMarkerPrefix = "__YELMO_SLOT_";
inline constexpr std::string_view kSlotMarkerSuffix = "__";
inline constexpr size_t kSlotMarkerLength = 112;
inline constexpr size_t kSlotMarkerRandomBytes = 16;

// True for the paragraph separators of bidi class B: U+000A, U+000D, U+001C..U+001E, U+0085 and
// U+2029 (U+2028 is not one).
bool is_paragraph_boundary(char32_t code_point);

// True when any character of `text` is a paragraph boundary.
bool contains_paragraph_boundary(std::string_view text);

// "0", or an optional "-" and digits without a leading "0"; "-0" is not an integer text.
bool is_int_text(std::string_view text);

// An optional "-", an integer part without leading zeros (or exactly "0"), and optionally "."
// and a non-empty run of digits. No exponent; "-0" and "0.50" qualify.
bool is_decimal_text(std::string_view text);

// The canonical form of a decimal text: trailing fraction zeros dropped, a dot only before a
// remaining fraction, and no sign on zero. Nothing when `text` is not a decimal text.
std::optional<std::string> canonical_decimal_text(std::string_view text);

// The (date, time) parts around the first "T", both borrowing from `text`; nothing without a "T".
std::optional<std::pair<std::string_view, std::string_view>> split_datetime_text(std::string_view text);

// ASCII with a "T", and either a final "Z" or a "+" or "-" after the first "T". The fields
// themselves are not checked: the form only demands that a zone be stated.
bool is_datetime_text(std::string_view text);

// A new Slot marker for `slot_name` from 16 random bytes.
std::string make_slot_marker(std::string_view slot_name, const std::array<uint8_t, kSlotMarkerRandomBytes>& random);

// The check applied to Slot argument values and to the argument of SLOT: at least as long as the
// prefix, starting with the prefix and ending with "__". The hex parts are not examined.
bool is_slot_marker(std::string_view text);

}  // namespace yelmo::i18n
