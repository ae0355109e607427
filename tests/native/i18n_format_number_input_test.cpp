// Number and percent input parsing: the learned symbols, every issue code with its state, the
// scientific form and the percent ratio, over locales with Latin, Arabic-Indic and Indian-style
// conventions and one without data of its own.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/number_input.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/percent_input.h"
#include "i18n_format_test_support.h"

namespace yelmo::i18n::format {
namespace {

using testing::outcome;
using testing::test_registry;

// Checks what the parsers learn from a locale and how they judge typed numbers and percents. The
// first tests load symbols and percent patterns for a locale directly; the tables then send whole
// inputs through the JSON functions. A judged input is a successful call whose JSON holds a state,
// a value and an error code, built here by valid and issue. Only a bad profile or locale makes the
// call itself fail, and a separate test covers that.
NumberParserSymbols symbols_of(const char* locale) {
  return load_number_parser_symbols(parse_format_locale(locale).value(), "p").value();
}

// The value is a plain decimal text and not a JSON number, so zeros such as those in "007" and
// "1234.50" survive.
std::string valid(const char* value) { return std::string("ok:{\"state\":\"valid\",\"value\":\"") + value + "\",\"error\":null}"; }
// The state is "incomplete" or "invalid", and the value is null in both cases.
std::string issue(const char* state, const char* code) {
  return std::string("ok:{\"state\":\"") + state + "\",\"value\":null,\"error\":\"" + code + "\"}";
}

TEST(I18nNumberParserSymbols, Locales) {
  auto en = symbols_of("en");
  EXPECT_EQ(en.decimal, ".");
  EXPECT_EQ(en.grouping, ",");
  EXPECT_EQ(en.minus_prefix, "-");
  EXPECT_EQ(en.minus_suffix, "");
  EXPECT_EQ(en.plus_prefix, "+");
  EXPECT_EQ(en.primary_group, 3);
  EXPECT_EQ(en.secondary_group, 3);
  EXPECT_EQ(en.numbering_system, "latn");
  EXPECT_EQ(en.digits[0], U'0');

  auto de = symbols_of("de");
  EXPECT_EQ(de.decimal, ",");
  EXPECT_EQ(de.grouping, ".");

  auto hi = symbols_of("en-IN");
  EXPECT_EQ(hi.primary_group, 3);
  // Groups after the first have two digits, as in 12,34,567.
  EXPECT_EQ(hi.secondary_group, 2);

  auto ar = symbols_of("ar-EG");
  EXPECT_EQ(ar.numbering_system, "arab");
  EXPECT_EQ(ar.digits[0], U'\u0660');
  EXPECT_EQ(ar.digits[9], U'\u0669');
  EXPECT_EQ(ar.decimal, "\u066b");
  // The minus sign comes with an Arabic letter mark, U+061C, in front of it.
  EXPECT_EQ(ar.minus_prefix, "\u061c-");

  // The numbering keyword overrides the region's own digits.
  auto ar_latn = symbols_of("ar-EG-u-nu-latn");
  EXPECT_EQ(ar_latn.numbering_system, "latn");
  EXPECT_EQ(ar_latn.digits[0], U'0');

  // Unknown numbering system and unknown language: defaults, no error, and never the German
  // process locale.
  EXPECT_EQ(symbols_of("en-u-nu-zzzz").numbering_system, "latn");
  auto none = symbols_of("xx");
  EXPECT_EQ(none.decimal, ".");
  EXPECT_EQ(none.grouping, ",");
  EXPECT_EQ(none.digits[5], U'5');
}

// The expected member holds the whole outcome text, so state, value and error are compared
// together.
struct Case {
  std::string input;
  std::string expected;
};

TEST(I18nNumberInput, EnglishTable) {
  // Grouping separators and a leading plus disappear from the value, while leading zeros, trailing
  // zeros and the sign of -0 stay. More typing can complete an incomplete group: 1,23 may become
  // 1,234, but 1,2345 already has too many digits and is invalid. An exponent is refused under
  // this profile though the sci profile takes it. The highest digit position is 32767, counting
  // from 0, so 32769 digits are one too many.
  const Case cases[] = {
      {"", issue("incomplete", "empty")},
      {" 1", issue("invalid", "whitespace")},
      {"1\u00a0", issue("invalid", "whitespace")},
      {"-", issue("incomplete", "sign_without_digits")},
      {"+", issue("incomplete", "sign_without_digits")},
      {"+5", valid("5")},
      {"-5", valid("-5")},
      {"-0", valid("-0")},
      {"007", valid("007")},
      {"1,234.50", valid("1234.50")},
      {"1,234,567.89", valid("1234567.89")},
      {"12345", valid("12345")},
      {"1,234,", issue("incomplete", "unfinished_group")},
      {"1,23", issue("incomplete", "unfinished_group")},
      {"12,345,67", issue("incomplete", "unfinished_group")},
      {"1,2345", issue("invalid", "wrong_primary_group")},
      {"1,,234", issue("invalid", "empty_group")},
      {",234", issue("invalid", "empty_group")},
      {"1234,567", issue("invalid", "wrong_leading_group")},
      {"1.", issue("incomplete", "missing_fraction_digits")},
      {".5", issue("incomplete", "missing_integer_digits")},
      {"-.", issue("incomplete", "missing_integer_digits")},
      {"1.2.3", issue("invalid", "multiple_decimal_separators")},
      {"1.2,3", issue("invalid", "grouping_in_fraction")},
      {"1a", issue("invalid", "foreign_or_invalid_digit")},
      {"1e5", issue("invalid", "foreign_or_invalid_digit")},
      {"\u0661", issue("invalid", "foreign_or_invalid_digit")},
      {std::string(32769, '1'), issue("invalid", "number_out_of_range")},
  };
  const auto registry = test_registry();
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(parse_number_json(registry.number, "en", "plain", c.input)), c.expected) << c.input;
  }
}

TEST(I18nNumberInput, OtherLocales) {
  // The same characters change meaning with the locale: in German the dot groups, so 1.5 is a
  // group that lacks two digits and not one and a half. Indian grouping wants 12,34,567 and
  // refuses 1,234,567. For ar-EG the minus is accepted with or without its letter mark, but ASCII
  // digits are foreign.
  const struct {
    const char* locale;
    const char* input;
    std::string expected;
  } cases[] = {
      {"de", "1.5", issue("incomplete", "unfinished_group")},
      {"de", "1,5", valid("1.5")},
      {"de", "1.234,5", valid("1234.5")},
      {"fr", "1\u202f234,5", valid("1234.5")},
      {"en-IN", "12,34,567", valid("1234567")},
      {"en-IN", "1,234,567", issue("invalid", "wrong_secondary_group")},
      {"ar-EG", "\u0661\u066c\u0662\u0663\u0664\u066b\u0665", valid("1234.5")},
      {"ar-EG", "\u061c-\u0665", valid("-5")},
      {"ar-EG", "-\u0665", valid("-5")},
      {"ar-EG", "+\u0665", valid("5")},
      {"ar-EG", "15", issue("invalid", "foreign_or_invalid_digit")},
      {"ja", "1,234.5", valid("1234.5")},
      {"xx", "1,234.5", valid("1234.5")},
  };
  const auto registry = test_registry();
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parse_number_json(registry.number, c.locale, "plain", c.input)), c.expected)
        << c.locale << " " << c.input;
  }
}

TEST(I18nNumberInput, Scientific) {
  // The exponent moves the decimal point through the written digits: 1.50e1 gives 15.0 and keeps
  // its last zero, and 1.5e3 gives 1500. Two limits apply in turn, first on the exponent and then
  // on the positions of the digits. In 10e32767 the exponent passes, but the 1 lands at position
  // 32768; in 1.55e-32767 the last digit falls two places below -32767. A zero at the upper limit
  // is written out in full as 32768 zeros. Without digits before the e, the number counts as
  // empty.
  const Case cases[] = {
      {"1e5", valid("100000")},
      {"1.5E-3", valid("0.0015")},
      {"1.50e1", valid("15.0")},
      {"1.5e3", valid("1500")},
      {"-2e0", valid("-2")},
      {"1e+2", valid("100")},
      {"12", valid("12")},
      {"1e", issue("incomplete", "missing_exponent_digits")},
      {"1e-", issue("incomplete", "missing_exponent_digits")},
      {"1e5e", issue("invalid", "multiple_exponents")},
      {"e5", issue("incomplete", "empty")},
      {"1e99999", issue("invalid", "exponent_out_of_range")},
      {"1e-32768", issue("invalid", "exponent_out_of_range")},
      {"1e1.5", issue("invalid", "foreign_or_invalid_exponent_digit")},
      {"1e--5", issue("invalid", "foreign_or_invalid_exponent_digit")},
      {"10e32767", issue("invalid", "number_out_of_range")},
      {"1.55e-32767", issue("invalid", "number_out_of_range")},
      {"0e32767", valid(("0" + std::string(32767, '0')).c_str())},
      {"1,2e3", issue("incomplete", "unfinished_group")},
  };
  const auto registry = test_registry();
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(parse_number_json(registry.number, "en", "sci", c.input)), c.expected) << c.input;
  }
}

TEST(I18nNumberInput, CallFailures) {
  const auto registry = test_registry();
  // The locale en_US is bad as well, so this fixes that the profile is looked up first.
  EXPECT_EQ(outcome(parse_number_json(registry.number, "en_US", "nope", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"nope\"");
  EXPECT_EQ(outcome(parse_number_json(registry.number, "", "plain", "1")),
            "I18N_FORMAT_LOCALE: invalid format locale \"\": The given language subtag is invalid");
  // The name plain exists among the number profiles only; each kind of format has its own set.
  EXPECT_EQ(outcome(parse_percent_json(registry.percent, "en", "plain", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown percent format profile \"plain\"");
}

TEST(I18nPercentInput, LearnedPatterns) {
  auto data = load_percent_parser_data(parse_format_locale("en").value(), "pct").value();
  // The three patterns stand in a fixed order: negative, explicit plus, no sign.
  EXPECT_EQ(data.patterns[0].prefix, "-");
  EXPECT_EQ(data.patterns[0].suffix, "%");
  EXPECT_TRUE(data.patterns[0].negative);
  EXPECT_EQ(data.patterns[1].prefix, "+");
  EXPECT_EQ(data.patterns[2].prefix, "");
  EXPECT_EQ(data.patterns[2].suffix, "%");
  auto ar = load_percent_parser_data(parse_format_locale("ar-EG").value(), "pct").value();
  // Arabic for Egypt uses its own percent sign, U+066A.
  EXPECT_EQ(ar.patterns[2].suffix, "\u066a");
}

TEST(I18nPercentInput, Table) {
  // The value is the ratio, found by moving the decimal point two places left: 12.5% gives 0.125
  // and 50% gives 0.50, with its zero kept. Two minus signs do not cancel out. An empty input
  // lacks its percent sign, whereas a lone "%" lacks its number, so their codes differ. Direction
  // marks at the ends are ignored, but isolating controls are refused. The bare profile takes no
  // percent sign, yet its value is still divided by 100.
  const struct {
    const char* locale;
    const char* profile;
    const char* input;
    std::string expected;
  } cases[] = {
      {"en", "pct", "12.5%", valid("0.125")},
      {"en", "pct", "-5%", valid("-0.05")},
      {"en", "pct", "+5%", valid("0.05")},
      {"en", "pct", "50%", valid("0.50")},
      {"en", "pct", "100%", valid("1.00")},
      {"en", "pct", "0%", valid("0.00")},
      {"en", "pct", "007%", valid("0.07")},
      {"en", "pct", "1,234.5%", valid("12.345")},
      {"en", "pct", "--5%", valid("-0.05")},
      {"en", "pct", "5", issue("incomplete", "missing_percent_affix")},
      {"en", "pct", "", issue("incomplete", "missing_percent_affix")},
      {"en", "pct", "%5", issue("invalid", "wrong_percent_affix")},
      {"en", "pct", "5 %", issue("invalid", "whitespace")},
      {"en", "pct", "%", issue("incomplete", "empty")},
      {"en", "pct", "-%", issue("incomplete", "empty")},
      {"en", "pct", "\u200f12.5%\u061c", valid("0.125")},
      {"en", "pct", "\u206612.5%\u2069", issue("invalid", "bidi_control")},
      {"en", "bare", "12.5", valid("0.125")},
      {"en", "bare", "12.5%", issue("invalid", "foreign_or_invalid_digit")},
      {"en", "bare", "-5", valid("-0.05")},
      {"de", "pct", "12,5\u00a0%", valid("0.125")},
      {"ar-EG", "pct", "\u0661\u0662\u066b\u0665\u066a", valid("0.125")},
      {"ar-EG", "pct", "\u0661\u0662\u066b\u0665%", issue("invalid", "wrong_percent_affix")},
      {"xx", "pct", "12.5%", valid("0.125")},
  };
  const auto registry = test_registry();
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parse_percent_json(registry.percent, c.locale, c.profile, c.input)), c.expected)
        << c.locale << " " << c.input;
  }
}

}  // namespace
}  // namespace yelmo::i18n::format
