/*
 * Reads a typed percentage into an exact ratio by recognising what the locale writes around a
 * number. Loading formats a sample as a number and as negative, explicitly positive and plain
 * percentages, then finds the number in each percentage; what surrounds it becomes a pattern.
 * Parsing matches the input against those patterns in order, hands the text between the affixes to
 * the localized number parser and moves the result two places down. Sample and input lose their
 * bidi marks alike, or they would not match.
 */
#include "i18n/format/percent_input.h"

#include <unicode/numberformatter.h>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_error.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/locale_digits.h"
#include "i18n/format/number_format.h"
#include "i18n/format/number_input.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/profile_lookup.h"

namespace yelmo::i18n::format {
namespace {

namespace number = icu::number;

constexpr ParseIssue kBidiControl{"bidi_control", InputParseState::kInvalid};
constexpr ParseIssue kMissingPercentAffix{"missing_percent_affix", InputParseState::kIncomplete};
constexpr ParseIssue kWrongPercentAffix{"wrong_percent_affix", InputParseState::kInvalid};

// Seven integer digits are enough to show a secondary group, as in 12,34,567 against 1,234,567,
// and the fraction brings in the decimal separator.
constexpr const char* kSample = "1234567.89";
constexpr const char* kNegativeSample = "-1234567.89";

support::Result<std::string, I18nError> format_sample(const number::LocalizedNumberFormatter& formatter,
                                                      const char* sample, std::string_view profile) {
  UErrorCode status = U_ZERO_ERROR;
  // Both calls share one status, so a failure in either is seen by the test below. The sample is
  // passed as decimal text and never becomes a double.
  icu::UnicodeString text = formatter.formatDecimal(sample, status).toString(status);
  if (U_FAILURE(status)) {
    return support::unexpected(format_data_error("percent parser", profile, icu_error_text(status)));
  }
  return to_utf8(text);
}

// The text between `pattern`'s affixes, when both frame `text` without overlapping.
bool match_pattern(std::string_view text, const PercentPattern& pattern, std::string_view& body) {
  // Tested first, since the subtractions below would wrap for a shorter text and one character
  // could count for both affixes. An empty affix matches anywhere.
  if (text.size() < pattern.prefix.size() + pattern.suffix.size()) return false;
  if (text.substr(0, pattern.prefix.size()) != pattern.prefix) return false;
  if (text.substr(text.size() - pattern.suffix.size()) != pattern.suffix) return false;
  body = text.substr(pattern.prefix.size(), text.size() - pattern.prefix.size() - pattern.suffix.size());
  return true;
}

// The sample 1234567.89 written with the locale's digits and separators, grouped by `sizes`.
std::string localized_sample(const NumberParserSymbols& symbols, GroupSizes sizes) {
  // Returns a string because a locale's digit may take several bytes in UTF-8.
  auto digit = [&](char c) {
    std::string out;
    icu::UnicodeString(static_cast<UChar32>(symbols.digits[static_cast<size_t>(c - '0')])).toUTF8String(out);
    return out;
  };
  const std::string integer = "1234567";
  std::string out;
  for (size_t i = 0; i < integer.size(); ++i) {
    const size_t position = integer.size() - 1 - i;  // of the digit, counted from the right
    out += digit(integer[i]);
    // With sizes 3;2 a separator follows the digits at positions 5 and 3, giving 12,34,567; with
    // 3;3 it follows positions 6 and 3, giving 1,234,567. `secondary` must not be 0 when `primary`
    // is above 0, which pattern_group_sizes ensures by falling back to the primary size.
    if (sizes.primary > 0 && position >= sizes.primary && (position - sizes.primary) % sizes.secondary == 0) {
      out += symbols.grouping;
    }
  }
  return out + symbols.decimal + digit('8') + digit('9');
}

}  // namespace

support::Result<PercentPattern, I18nError> derive_percent_affixes(std::string_view percent, std::string_view number,
                                                                  bool negative, std::string_view profile) {
  // In "-1,234,567.89%" the number "1,234,567.89" leaves "-" as prefix and "%" as suffix. The
  // number has to match to the character, so it needs the same digits, separators and grouping as
  // the percentage.
  size_t at = percent.find(number);
  if (at == std::string_view::npos) {
    return support::unexpected(format_error(
        "I18N_PERCENT_PARSE_DATA", "percent profile " + debug_quoted(profile) + " did not preserve its localized number"));
  }
  return PercentPattern{strip_bidi_marks(percent.substr(0, at)), strip_bidi_marks(percent.substr(at + number.size())),
                        negative};
}

support::Result<PercentParserData, I18nError> load_percent_parser_data(const FormatLocale& locale,
                                                                       std::string_view profile) {
  auto symbols = load_number_parser_symbols(locale, profile);
  if (!symbols) return support::unexpected(std::move(symbols).error());
  auto decimal = number::NumberFormatter::withLocale(locale.icu);
  // The percent unit adds the sign without multiplying by 100, so the sample's digits stay the
  // same and can be found again.
  auto percent = decimal.unit(icu::NoUnit::percent());
  auto plus = percent.sign(UNUM_SIGN_ALWAYS);
  auto formatted_number = format_sample(decimal, kSample, profile);
  if (!formatted_number) return support::unexpected(std::move(formatted_number).error());
  auto plain = format_sample(percent, kSample, profile);
  if (!plain) return support::unexpected(std::move(plain).error());
  auto minus = format_sample(percent, kNegativeSample, profile);
  if (!minus) return support::unexpected(std::move(minus).error());
  auto explicit_plus = format_sample(plus, kSample, profile);
  if (!explicit_plus) return support::unexpected(std::move(explicit_plus).error());

  // A percent pattern may group otherwise than the number pattern (Bengali and Marathi numbers
  // group 3;2, their percentages by three): the number is then sought, and the typed percentage
  // read, with the percent pattern's grouping, which is what the percent formatter writes.
  auto percent_sizes = pattern_group_sizes(locale.icu, UNUM_PERCENT);
  if (!percent_sizes) {
    return support::unexpected(format_data_error("percent parser", profile, icu_error_text(percent_sizes.error())));
  }
  // The new sizes go into the symbols as well as the search text, so that typed percentages are
  // later checked against the same grouping. When the sizes agree, ICU's own text is kept.
  if (percent_sizes->primary != symbols->primary_group || percent_sizes->secondary != symbols->secondary_group) {
    symbols->primary_group = percent_sizes->primary;
    symbols->secondary_group = percent_sizes->secondary;
    formatted_number = localized_sample(*symbols, *percent_sizes);
  }
  // Copied out before the symbols are moved into `data` on the next line.
  const std::string system = symbols->numbering_system;
  PercentParserData data{std::move(symbols).value(), {}};
  // The order is the matching order. The plain pattern often has an empty prefix and would also
  // match "-5%", so the signed ones come first; index 0 is the one marked negative.
  const std::string* texts[3] = {&minus.value(), &explicit_plus.value(), &plain.value()};
  for (size_t i = 0; i < 3; ++i) {
    auto pattern =
        derive_percent_affixes(localize_percent_sign(*texts[i], system), *formatted_number, i == 0, profile);
    if (!pattern) return support::unexpected(std::move(pattern).error());
    data.patterns[i] = std::move(pattern).value();
  }
  return data;
}

ParseOutcome<std::string> percent_text_to_ratio(ParseOutcome<std::string> outcome, bool negative) {
  // An issue from the number parser passes through unchanged.
  if (!outcome) return outcome;
  const std::string& typed = outcome.value();
  bool add_minus = negative && (typed.empty() || typed.front() != '-');  // a minus is never doubled
  // "12.5" percent is the ratio 0.125. The shift can push the last digits below the lowest
  // position, so a number that parsed well may still end as out of range.
  return scale_value_text(add_minus ? "-" + typed : typed, -2);
}

ParseOutcome<std::string> parse_percent_input(const PercentParserData& data, PercentAffix affix,
                                              std::string_view input) {
  if (affix == PercentAffix::kOmit) {
    // The number parser handles any sign itself and puts the minus in its text, hence false. This
    // path neither refuses bidi controls nor strips marks.
    return percent_text_to_ratio(parse_localized_number(data.symbols, input), false);
  }
  // Looks at the raw input, before any marks are removed.
  if (contains_bidi_control(input)) return support::unexpected(kBidiControl);
  // `body` below is a view into this string, which has to live until the number is parsed.
  std::string text = strip_bidi_marks(input);
  for (const PercentPattern& pattern : data.patterns) {
    std::string_view body;
    if (match_pattern(text, pattern, body)) {
      // The first matching pattern decides: an issue found in its body is returned and later
      // patterns are not tried.
      return percent_text_to_ratio(parse_localized_number(data.symbols, body), pattern.negative);
    }
  }
  // Tells a misplaced sign from an absent one: where the sign belongs behind the number, "%5" has
  // a wrong affix and "5" is merely incomplete. U+066A is the Arabic percent sign.
  bool has_sign = text.find('%') != std::string::npos || text.find("\u066a") != std::string::npos;
  return support::unexpected(has_sign ? kWrongPercentAffix : kMissingPercentAffix);
}

support::Result<std::string, I18nError> parse_percent_json(const ProfileMap<PercentProfile>& profiles,
                                                           std::string_view locale, std::string_view profile,
                                                           std::string_view input, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "percent", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  auto data = cached_percent_parser_data(call->cached, call->locale, profile);
  // Failing locale data is an error of the call, unlike an issue in `input`, which becomes part of
  // the JSON.
  if (!data) return support::unexpected(std::move(data).error());
  return write_number_parse_result(parse_percent_input(*data, call->profile->input.affix, input));
}

}  // namespace yelmo::i18n::format
