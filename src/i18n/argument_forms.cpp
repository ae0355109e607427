// Predicates over argument value texts; each is a single pass over the bytes.
#include "i18n/argument_forms.h"

#include "support/sha256.h"
#include "support/utf8.h"

namespace yelmo::i18n {
namespace {

// ASCII digits only, independent of the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for empty text, so callers test for emptiness themselves.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Non-empty digits, without a leading "0" unless the run is exactly "0".
bool is_integer_part(std::string_view digits) {
  if (digits.empty() || !all_digits(digits)) return false;
  return digits.size() == 1 || digits.front() != '0';
}

}  // namespace

// These are the code points of Unicode's bidirectional class B; the line separator U+2028 is not
// among them.
bool is_paragraph_boundary(char32_t code_point) {
  switch (code_point) {
    case 0x000A:
    case 0x000D:
    case 0x001C:
    case 0x001D:
    case 0x001E:
    case 0x0085:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Tests decoded code points, since U+0085 and U+2029 take several bytes in UTF-8.
bool contains_paragraph_boundary(std::string_view text) { return support::any_code_point(text, is_paragraph_boundary); }

// Accepts one spelling per integer: "007", "+5", "-" and "-0" all fail.
bool is_int_text(std::string_view text) {
  if (text.empty()) return false;
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (!is_integer_part(text)) return false;
  return !(negative && text == "0");
}

// Looser than `is_int_text`: "-0" and trailing zeros as in "1.50" pass, while ".5" and "5." fail.
bool is_decimal_text(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return is_integer_part(text);
  const std::string_view fraction = text.substr(dot + 1);
  if (!is_integer_part(text.substr(0, dot))) return false;
  return !fraction.empty() && all_digits(fraction);  // a second "." is not a digit
}

// Equal values get equal texts: "-1.50" becomes "-1.5", "3.000" becomes "3" and "-0.00" becomes
// "0". Works on the digits as text, so no precision is lost.
std::optional<std::string> canonical_decimal_text(std::string_view text) {
  if (!is_decimal_text(text)) return std::nullopt;
  // `front` needs non-empty text, which the check above guarantees.
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::string_view integer = text;
  std::string_view fraction;
  if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
    integer = text.substr(0, dot);
    fraction = text.substr(dot + 1);
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string out;
  out.reserve(text.size() + 1);
  // Relies on the trimming above: only then does an empty fraction show that the value is zero and
  // the sign must go.
  if (negative && !(integer == "0" && fraction.empty())) out.push_back('-');
  out.append(integer);
  if (!fraction.empty()) {
    out.push_back('.');
    out.append(fraction);
  }
  return out;
}

// Splits at the first "T", which belongs to neither half; both halves are views into `text`.
std::optional<std::pair<std::string_view, std::string_view>> split_datetime_text(std::string_view text) {
  const size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, t), text.substr(t + 1)};
}

// Tests the shape only: ASCII, a "T" and a zone mark. Digits and ranges are not checked.
bool is_datetime_text(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  const auto parts = split_datetime_text(text);
  if (!parts) return false;
  if (text.back() == 'Z') return true;
  // Searches after the "T" only, because the hyphens of a date like "2024-01-02" would pass for an
  // offset sign.
  return parts->second.find_first_of("+-") != std::string_view::npos;
}

// Hashing the slot name gives a part of fixed length in hex digits, whatever bytes the name holds.
// Each random byte adds two digits, high half first.
std::string make_slot_marker(std::string_view slot_name, const std::array<uint8_t, kSlotMarkerRandomBytes>& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(kSlotMarkerLength);
  out.append(kSlotMarkerPrefix);
  for (uint8_t byte : random) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  out.push_back('_');
  out.append(support::sha256_hex(slot_name));
  out.append(kSlotMarkerSuffix);
  return out;
}

// Compares the two ends only; the random part and the hash between them are not examined.
bool is_slot_marker(std::string_view text) {
  return text.size() >= kSlotMarkerPrefix.size() && text.starts_with(kSlotMarkerPrefix) &&
         text.ends_with(kSlotMarkerSuffix);
}

}  // namespace yelmo::i18n
