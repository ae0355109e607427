/*
 * Turns typed text into ASCII decimal text through a chain of checks whose order decides which
 * issue is reported. A localized number loses its sign, is split at the decimal separator and then
 * at the grouping separator, has its group sizes checked, and has its digits mapped to ASCII last.
 * Scientific input is cut at the exponent letter: its mantissa takes that same path and the
 * exponent then shifts the result. Issues in the input end up inside the JSON answer, while
 * profile, locale and symbol failures come back as errors.
 */
#include "i18n/format/number_input.h"

#include <unicode/uchar.h>

#include <vector>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/format/locale_digits.h"
#include "support/utf8.h"

namespace yelmo::i18n::format {
namespace {

using State = InputParseState;

// Incomplete marks text that still lacks something, such as digits after a sign; invalid marks
// text in which something already typed has to change.
constexpr ParseIssue kEmpty{"empty", State::kIncomplete};
constexpr ParseIssue kWhitespace{"whitespace", State::kInvalid};
constexpr ParseIssue kSignWithoutDigits{"sign_without_digits", State::kIncomplete};
constexpr ParseIssue kMultipleDecimalSeparators{"multiple_decimal_separators", State::kInvalid};
constexpr ParseIssue kMissingIntegerDigits{"missing_integer_digits", State::kIncomplete};
constexpr ParseIssue kMissingFractionDigits{"missing_fraction_digits", State::kIncomplete};
constexpr ParseIssue kUnfinishedGroup{"unfinished_group", State::kIncomplete};
constexpr ParseIssue kEmptyGroup{"empty_group", State::kInvalid};
constexpr ParseIssue kGroupingNotAllowed{"grouping_not_allowed", State::kInvalid};
constexpr ParseIssue kWrongPrimaryGroup{"wrong_primary_group", State::kInvalid};
constexpr ParseIssue kWrongSecondaryGroup{"wrong_secondary_group", State::kInvalid};
constexpr ParseIssue kWrongLeadingGroup{"wrong_leading_group", State::kInvalid};
constexpr ParseIssue kForeignOrInvalidDigit{"foreign_or_invalid_digit", State::kInvalid};
constexpr ParseIssue kGroupingInFraction{"grouping_in_fraction", State::kInvalid};
constexpr ParseIssue kNumberOutOfRange{"number_out_of_range", State::kInvalid};
constexpr ParseIssue kMultipleExponents{"multiple_exponents", State::kInvalid};
constexpr ParseIssue kMissingExponentDigits{"missing_exponent_digits", State::kIncomplete};
constexpr ParseIssue kForeignOrInvalidExponentDigit{"foreign_or_invalid_exponent_digit", State::kInvalid};
constexpr ParseIssue kExponentOutOfRange{"exponent_out_of_range", State::kInvalid};

ParseOutcome<std::string> issue(ParseIssue value) { return support::unexpected(value); }

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

char32_t first_char(std::string_view text) { return support::decode_utf8(text, 0).code_point; }
// Needs non-empty text, since size() - 1 would wrap. Steps back from the last byte to the start of
// its character, because a locale's digit or sign may take several bytes.
char32_t last_char(std::string_view text) {
  size_t at = text.size() - 1;
  while (at > 0 && !support::is_char_boundary(text, at)) --at;
  return support::decode_utf8(text, at).code_point;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Cuts `prefix` and `suffix` off `text` when both frame it without overlapping.
bool strip_frame(std::string_view text, std::string_view prefix, std::string_view suffix, std::string_view& body) {
  // Two empty affixes would match every text, and a plain "5" would then be read as signed.
  if (prefix.empty() && suffix.empty()) return false;
  // Comparing with the summed lengths matters when one character could serve as both affixes: "-"
  // framed by "-" and "-" has size 1 against 2 and is refused before the length below can wrap.
  if (text.size() < prefix.size() + suffix.size() || !starts_with(text, prefix) || !ends_with(text, suffix)) {
    return false;
  }
  body = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return true;
}

// Gives at least one piece and keeps empty ones, which the callers use to find misplaced
// separators: "1,,2" gives "1", "", "2" and "1," gives "1", "". The pieces are views into `text`.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // A locale without a grouping separator gets its whole integer part back as one group.
  if (separator.empty()) return {text};
  for (size_t start = 0;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// Appends the ASCII form of locale digits; false at the first character that is no locale digit.
bool append_ascii_digits(std::string& out, std::string_view text, const NumberParserSymbols& symbols) {
  for (size_t at = 0; at < text.size();) {
    auto decoded = support::decode_utf8(text, at);
    int digit = locale_digit_value(symbols.digits, decoded.code_point);
    // `out` keeps the digits appended so far, so a caller has to drop it on false.
    if (digit < 0) return false;
    out.push_back(static_cast<char>('0' + digit));
    at += decoded.length;
  }
  return true;
}

}  // namespace

support::Result<int16_t, I16TextError> parse_i16_text(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Covers both the empty text and a lone sign.
  if (i == text.size()) return support::unexpected(I16TextError::kInvalidDigit);
  int32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return support::unexpected(I16TextError::kInvalidDigit);
    value = value * 10 + (text[i] - '0');
    // Tested at each digit so that a long text cannot overflow: value is at most 32768 before a
    // step and so at most 327689 after it. 32768 itself passes here because "-32768" needs it.
    if (value > 32768) return support::unexpected(negative ? I16TextError::kTooSmall : I16TextError::kTooLarge);
  }
  if (negative) value = -value;
  // Without a minus, 32768 is the one value left that does not fit.
  if (value > 32767) return support::unexpected(I16TextError::kTooLarge);
  return static_cast<int16_t>(value);
}

ParseOutcome<std::string> parse_localized_number(const NumberParserSymbols& symbols, std::string_view text) {
  if (text.empty()) return issue(kEmpty);
  // Comes after the empty test, as last_char needs a character. Surrounding space is refused, not
  // trimmed.
  if (is_white_space(first_char(text)) || is_white_space(last_char(text))) return issue(kWhitespace);

  bool negative = false;
  bool signed_input = true;
  std::string_view body;
  // The locale's own affixes go first, so a sign written behind the number is recognised too. The
  // ASCII signs are the fallback for locales whose sign is another character or carries invisible
  // marks.
  if (strip_frame(text, symbols.minus_prefix, symbols.minus_suffix, body)) {
    negative = true;
  } else if (strip_frame(text, symbols.plus_prefix, symbols.plus_suffix, body)) {
  } else if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    body = text.substr(1);
  } else {
    signed_input = false;
    body = text;
  }
  // An unsigned body is the whole text and cannot be empty here.
  if (signed_input && body.empty()) return issue(kSignWithoutDigits);

  // The decimal separator is split off before the groups, so group sizes are counted in the
  // integer part alone. With "." as separator, ".5" lacks integer digits, "1." lacks fraction
  // digits and "1.2.3" gives three pieces.
  auto pieces = split(body, symbols.decimal);
  if (pieces.size() >= 3) return issue(kMultipleDecimalSeparators);
  std::string_view integer = pieces[0];
  if (integer.empty()) return issue(kMissingIntegerDigits);
  if (pieces.size() == 2 && pieces[1].empty()) return issue(kMissingFractionDigits);

  auto groups = split(integer, symbols.grouping);
  for (size_t i = 0; i < groups.size(); ++i) {
    // An empty last group may still be typed, as in "1,"; an empty one before it, as in ",1" or
    // "1,,234", cannot be completed by typing on.
    if (groups[i].empty()) return issue(i + 1 == groups.size() ? kUnfinishedGroup : kEmptyGroup);
  }
  if (groups.size() >= 2) {
    if (symbols.primary_group == 0 || symbols.secondary_group == 0) return issue(kGroupingNotAllowed);
    // Sizes are counted in characters, not bytes, since digits outside ASCII take several bytes
    // each.
    size_t last = support::count_chars(groups.back(), 0, groups.back().size());
    // With sizes 3;2, "12,34,567" passes, "12,34,56" is unfinished, "12,34,5678" has a wrong
    // primary group, "1,234,567" a wrong secondary one and "123,45,678" a wrong leading one. A
    // number typed without separators skips these tests.
    if (last < symbols.primary_group) return issue(kUnfinishedGroup);
    if (last > symbols.primary_group) return issue(kWrongPrimaryGroup);
    for (size_t i = 1; i + 1 < groups.size(); ++i) {
      if (support::count_chars(groups[i], 0, groups[i].size()) != symbols.secondary_group) {
        return issue(kWrongSecondaryGroup);
      }
    }
    size_t leading = support::count_chars(groups[0], 0, groups[0].size());
    if (leading < 1 || leading > symbols.secondary_group) return issue(kWrongLeadingGroup);
  }

  // The minus stays even before a zero, so "-0" gives "-0".
  std::string value = negative ? "-" : "";
  size_t integer_digits = 0;
  for (std::string_view group : groups) {
    size_t before = value.size();
    if (!append_ascii_digits(value, group, symbols)) return issue(kForeignOrInvalidDigit);
    // Each digit adds one byte, so the growth of `value` is the digit count, without the minus.
    integer_digits += value.size() - before;
  }
  size_t fraction_digits = 0;
  if (pieces.size() == 2) {
    // Tested ahead of the digits, which would otherwise report the separator as a foreign digit.
    if (!symbols.grouping.empty() && pieces[1].find(symbols.grouping) != std::string_view::npos) {
      return issue(kGroupingInFraction);
    }
    value.push_back('.');
    size_t before = value.size();
    if (!append_ascii_digits(value, pieces[1], symbols)) return issue(kForeignOrInvalidDigit);
    fraction_digits = value.size() - before;
  }
  // Integer digits take positions 0 to kMaxDigitPosition, one more than that number, and fraction
  // digits take -1 down to kMinDigitPosition. Leading and trailing zeros count as well.
  if (integer_digits > static_cast<size_t>(kMaxDigitPosition) + 1 ||
      fraction_digits > static_cast<size_t>(-int64_t{kMinDigitPosition})) {
    return issue(kNumberOutOfRange);
  }
  return value;
}

ParseOutcome<std::string> scale_value_text(const std::string& value_text, int32_t exponent) {
  auto decimal = parse_exact_decimal(value_text);
  if (!decimal) return issue(kNumberOutOfRange);
  ExactDecimal value = std::move(decimal).value();
  if (!value.shift(exponent)) {
    // A zero has the same value at any exponent, so a shift beyond the positions is no error for
    // it. The lines below add the exponent themselves and so count on a failed shift leaving
    // `upper` and `lower` as they were.
    if (!value.is_zero()) return issue(kNumberOutOfRange);
    // A zero keeps the positions that still fit.
    int64_t upper = exponent > 0 ? int64_t{value.upper} + exponent : std::max<int64_t>(0, int64_t{value.upper} + exponent);
    int64_t lower = exponent > 0 ? std::min<int64_t>(0, int64_t{value.lower} + exponent) : int64_t{value.lower} + exponent;
    value.upper = static_cast<int32_t>(std::min<int64_t>(upper, kMaxDigitPosition));
    value.lower = static_cast<int32_t>(std::max<int64_t>(lower, kMinDigitPosition));
    value.digits.assign(static_cast<size_t>(value.upper - value.lower + 1), '0');
  }
  return value.plain_text();
}

ParseOutcome<std::string> parse_scientific_number(const NumberParserSymbols& symbols, std::string_view text) {
  size_t letter = text.find_first_of("eE");
  if (letter == std::string_view::npos) return parse_localized_number(symbols, text);
  // A second letter is reported before the mantissa is read, so it wins over any issue there.
  if (text.find_first_of("eE", letter + 1) != std::string_view::npos) return issue(kMultipleExponents);
  auto mantissa = parse_localized_number(symbols, text.substr(0, letter));
  // A mantissa issue wins over one in the exponent: "e5" is "empty" and not a number with exponent
  // 5.
  if (!mantissa) return mantissa;
  std::string_view exponent_text = text.substr(letter + 1);
  std::string exponent_ascii;
  // The exponent takes an ASCII sign and not the locale's affixes, though its digits are the
  // locale's.
  if (!exponent_text.empty() && (exponent_text[0] == '-' || exponent_text[0] == '+')) {
    exponent_ascii.push_back(exponent_text[0]);
    exponent_text.remove_prefix(1);
  }
  if (exponent_text.empty()) return issue(kMissingExponentDigits);
  if (!append_ascii_digits(exponent_ascii, exponent_text, symbols)) return issue(kForeignOrInvalidExponentDigit);
  // At least one digit is present and all are ASCII by now, so a failure here can be one of range
  // alone.
  auto exponent = parse_i16_text(exponent_ascii);
  // -32768 is refused too: exponents stay within -32767..32767.
  if (!exponent || *exponent == -32768) return issue(kExponentOutOfRange);
  return scale_value_text(mantissa.value(), *exponent);
}

support::Result<std::string, I18nError> parse_number_json(const ProfileMap<NumberProfile>& profiles,
                                                          std::string_view locale, std::string_view profile,
                                                          std::string_view input, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "number", profile, locale, cache);
  // Errors from here and from the symbols leave through the Result; what is wrong with `input` is
  // written as JSON below and counts as a successful call.
  if (!call) return support::unexpected(std::move(call).error());
  auto symbols = cached_number_parser_symbols(call->cached, call->locale, profile);
  if (!symbols) return support::unexpected(std::move(symbols).error());
  bool scientific = call->profile->input.notation == NumberNotation::kDecimalOrScientific;
  return write_number_parse_result(scientific ? parse_scientific_number(*symbols, input)
                                              : parse_localized_number(*symbols, input));
}

}  // namespace yelmo::i18n::format
