/*
 * Reads ASCII decimal text into a sign, a digit string and the positions of its first and last
 * digit, then scales, rounds and prints it without binary floating point. The digit of position p
 * sits at index upper - p, so digits and bounds have to change together. The parser leaves the
 * exponent to shift, which enforces the position range.
 */
#include "i18n/format/exact_decimal.h"

#include <algorithm>

namespace yelmo::i18n::format {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digit at `position`, '0' outside the shown range.
char digit_at(const ExactDecimal& value, int32_t position) {
  if (position > value.upper || position < value.lower) return '0';
  return value.digits[static_cast<size_t>(value.upper - position)];
}

}  // namespace

bool ExactDecimal::is_zero() const {
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

std::string ExactDecimal::plain_text() const {
  std::string out;
  if (sign == DecimalSign::kNegative) out.push_back('-');
  for (int32_t position = upper; position >= lower; --position) {
    if (position == -1) out.push_back('.');
    out.push_back(digit_at(*this, position));
  }
  return out;
}

bool ExactDecimal::shift(int32_t places) {
  // The sums are 64-bit so that a large shift cannot overflow before the range check. 1.50
  // (positions 0 to -2) moved by 3 gets positions 3 to 0 and digits 1500; moved by -1 it gets 0 to
  // -3 and 0150, printed as 0.150.
  int64_t new_upper = places > 0 ? int64_t{upper} + places : std::max<int64_t>(0, int64_t{upper} + places);
  int64_t new_lower = places > 0 ? std::min<int64_t>(0, int64_t{lower} + places) : int64_t{lower} + places;
  if (new_upper > kMaxDigitPosition || new_lower < kMinDigitPosition) return false;
  std::string moved;
  moved.reserve(static_cast<size_t>(new_upper - new_lower + 1));
  for (int64_t position = new_upper; position >= new_lower; --position) {
    moved.push_back(digit_at(*this, static_cast<int32_t>(position - places)));
  }
  digits = std::move(moved);
  upper = static_cast<int32_t>(new_upper);
  lower = static_cast<int32_t>(new_lower);
  return true;
}

void ExactDecimal::trim_leading_zeros() {
  // 007 starts with upper 2, loses two zeros and ends with upper 0; 000 also stops at position 0
  // and keeps one zero.
  size_t drop = 0;
  while (upper - static_cast<int32_t>(drop) > 0 && digits[drop] == '0') ++drop;
  digits.erase(0, drop);
  upper -= static_cast<int32_t>(drop);
}

void ExactDecimal::round_to_fraction(int32_t fraction) {
  if (-lower > fraction) {
    size_t keep = static_cast<size_t>(upper + fraction + 1);  // digits of positions upper..-fraction
    // The first dropped digit decides alone, since a half already rounds up, and the sign plays no
    // part: -2.5 becomes -3 at zero fraction digits.
    bool round_up = digits[keep] >= '5';
    digits.resize(keep);
    lower = -fraction;
    if (round_up) {
      // The carry turns trailing nines into zeros and may need a new leading digit: 9.95 at one
      // fraction digit is cut to 99, becomes 00, then 100 with upper 1, which is 10.0.
      size_t i = keep;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        ++upper;
      } else {
        ++digits[i - 1];
      }
    }
  }
  while (-lower < fraction) {
    digits.push_back('0');
    --lower;
  }
}

const char* decimal_parse_error_text(DecimalParseError error) {
  return error == DecimalParseError::kSyntax ? "Failed to parse the input string"
                                             : "Magnitude or number of digits exceeded";
}

support::Result<ExactDecimal, DecimalParseError> parse_exact_decimal(std::string_view text) {
  auto syntax = [] { return support::unexpected(DecimalParseError::kSyntax); };
  auto limit = [] { return support::unexpected(DecimalParseError::kLimit); };
  ExactDecimal value;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    value.sign = text[i] == '-' ? DecimalSign::kNegative : DecimalSign::kPositive;
    ++i;
  }
  size_t int_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  std::string_view integer = text.substr(int_start, i - int_start);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    size_t frac_start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    fraction = text.substr(frac_start, i - frac_start);
    if (fraction.empty()) return syntax();
  }
  if (integer.empty() && fraction.empty()) return syntax();
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    size_t exp_start = i;
    while (i < text.size() && is_digit(text[i])) {
      // Beyond this any non-zero mantissa leaves the position range anyway.
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exp_start) return syntax();
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return syntax();
  // Digits are counted as written, leading zeros included, before the exponent could bring them
  // into range.
  if (integer.size() > static_cast<size_t>(kMaxDigitPosition) + 1 ||
      fraction.size() > static_cast<size_t>(-int64_t{kMinDigitPosition})) {
    return limit();
  }
  value.digits.assign(integer.empty() ? std::string_view("0") : integer);
  value.digits.append(fraction);
  value.upper = integer.empty() ? 0 : static_cast<int32_t>(integer.size()) - 1;
  value.lower = -static_cast<int32_t>(fraction.size());
  if (exponent != 0) {
    // Limits the exponent to 65535 either way, so the narrowing below loses nothing; shift then
    // makes the exact check. Zero gets no exemption: 0e40000 fails there.
    if (exponent > kMaxDigitPosition - kMinDigitPosition || exponent < kMinDigitPosition - kMaxDigitPosition) {
      return limit();
    }
    if (!value.shift(static_cast<int32_t>(exponent))) return limit();
  }
  return value;
}

}  // namespace yelmo::i18n::format
