// ExactDecimal: a decimal number kept exactly as written, with its display bounds. Every digit
// position from `upper` down to `lower` is shown, so 1.50 keeps two fraction digits and 007 three
// integer digits. Positions are limited to the signed 16-bit range: the locale formatters and the
// browser-side parser agree on that bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace yelmo::i18n::format {

constexpr int32_t kMaxDigitPosition = 32767;   // highest position a decimal may hold
constexpr int32_t kMinDigitPosition = -32768;  // lowest (most fraction digits)

enum class DecimalSign : uint8_t { kNone, kNegative, kPositive };

struct ExactDecimal {
  DecimalSign sign = DecimalSign::kNone;
  int32_t upper = 0;    // highest shown position (>= 0)
  int32_t lower = 0;    // lowest shown position (<= 0)
  std::string digits;   // ASCII digits for positions upper..lower, upper - lower + 1 of them

  bool is_zero() const;
  int32_t fraction_digits() const { return -lower; }
  // "-" for a negative value, the digits, "." between positions 0 and -1. No "+".
  std::string plain_text() const;
  // Moves every digit by `places` positions (ten to that power). Upwards the lowest position
  // rises but not above 0; downwards the highest falls but not below 0. False, with the value
  // unchanged, when a shown position would leave the 16-bit range.
  bool shift(int32_t places);
  // Drops leading zeros down to the highest non-zero digit, keeping at least position 0.
  void trim_leading_zeros();
  // Rounds half away from zero to `fraction` digits, then pads with zeros to exactly that many.
  void round_to_fraction(int32_t fraction);
};

enum class DecimalParseError : uint8_t { kSyntax, kLimit };

// The texts of the two refusals: "Failed to parse the input string" and "Magnitude or number of
// digits exceeded".
const char* decimal_parse_error_text(DecimalParseError error);

// Reads the ASCII value text of the formatting methods: [+-]digits[.digits][(e|E)[-]digits].
support::Result<ExactDecimal, DecimalParseError> parse_exact_decimal(std::string_view text);

}  // namespace yelmo::i18n::format
