// Number, percent and currency formatting, the profile lookup and the locale argument. The whole
// test binary runs with a German process locale (set below before ICU is touched): every table
// must still come out in the requested locale, never in the environment's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unicode/uloc.h>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/number_format.h"
#include "i18n_format_test_support.h"

namespace yelmo::i18n::format {
namespace {

using testing::outcome;
using testing::test_registry;

// The initializer calls the lambda, so both variables are set during static initialization, before
// gtest enters a test body. The constant itself is never read, hence maybe_unused; what counts is
// the side effect, which DefaultLocaleIsRootWhateverTheEnvironment asserts before it looks at ICU.
[[maybe_unused]] const bool kForeignProcessLocale = [] {
  // The last argument makes setenv replace a value inherited from the shell, so the outcome does
  // not depend on the machine that runs the tests.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  return true;
}();

// One row of the number and percent tables. expected is compared with the whole string from
// outcome, so a success row carries the "ok:" prefix in front of the formatted text.
struct Case {
  const char* locale;
  const char* value;
  const char* expected;
};

TEST(I18nFormatNumber, LocaleTable) {
  // Written digits survive formatting: "1.50" keeps its last zero, "007" its leading zeros and
  // "+5" its sign. An exponent just moves the decimal point, so "1.50e1" becomes "15.0" and not
  // "15". For ar-EG the digits, the separators and the mark before the minus come from the locale,
  // while the nu-latn extension brings back Latin digits and separators.
  const Case cases[] = {
      {"en", "1234567.891", "ok:1,234,567.891"},
      {"en", "1.50", "ok:1.50"},
      {"en", "0.12345678901234567890", "ok:0.12345678901234567890"},
      {"en", "+5", "ok:+5"},
      {"en", "-0", "ok:-0"},
      {"en", "007", "ok:007"},
      {"en", "1e3", "ok:1,000"},
      {"en", "1E-2", "ok:0.01"},
      {"en", ".5", "ok:0.5"},
      {"en", "1.50e1", "ok:15.0"},
      {"de", "1234567.891", "ok:1.234.567,891"},
      {"fr", "1234567.891", "ok:1\u202f234\u202f567,891"},
      {"ar-EG", "-1234.5", "ok:\u061c-\u0661\u066c\u0662\u0663\u0664\u066b\u0665"},
      {"ar-EG-u-nu-latn", "1234.5", "ok:1,234.5"},
      {"ja", "1234567.891", "ok:1,234,567.891"},
      // No data of its own: the root locale's symbols, not the process locale's German ones.
      {"xx", "1234567.891", "ok:1,234,567.891"},
      {"zz-FR", "1234.5", "ok:1,234.5"},
  };
  const auto registry = test_registry();
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(format_number_by_profile(registry.number, c.locale, "plain", c.value)), c.expected)
        << c.locale << " " << c.value;
  }
}

TEST(I18nFormatNumber, ValueRefusals) {
  const auto registry = test_registry();
  // The grammar is narrower than it may look beside LocaleTable: "1E-2" is read but an explicit
  // plus in the exponent is not, and ".5" is read but "5." is not. Spaces, grouping commas and
  // hexadecimal are refused too, and the message repeats the value as it was given.
  for (const char* value : {"1e+3", "5.", "1,000", " 1", "", "-", "+", "e5", "1e", "1.2.3", "1e2.5", "0x10"}) {
    EXPECT_EQ(outcome(format_number_by_profile(registry.number, "en", "plain", value)),
              std::string("I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"") + value +
                  "\": Failed to parse the input string");
  }
  // A well-formed value can still be too large, and that has a reason text of its own. The
  // boundary lies between 1e32767, accepted at the end of this test, and 1e32768.
  EXPECT_EQ(outcome(format_number_by_profile(registry.number, "en", "plain", "1e32768")),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1e32768\": Magnitude or number of digits exceeded");
  // The same limit reached without an exponent, by 32769 written digits. The first 24 characters
  // are exactly the error code, so the message is left out of the comparison.
  EXPECT_EQ(outcome(format_number_by_profile(registry.number, "en", "plain", "1" + std::string(32768, '0'))).substr(0, 24),
            "I18N_FORMAT_NUMBER_VALUE");
  EXPECT_TRUE(format_number_by_profile(registry.number, "en", "plain", "1e32767").ok());
}

TEST(I18nFormatNumber, ProfileAndLocaleFailures) {
  const auto registry = test_registry();
  // Two arguments are bad here, since "en_US" is no valid locale either. The profile error wins,
  // so the lookup precedes locale parsing. It is also case-sensitive: "Plain" does not find
  // "plain".
  EXPECT_EQ(outcome(format_number_by_profile(registry.number, "en_US", "Plain", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"Plain\"");
  EXPECT_EQ(outcome(format_number_by_profile(registry.number, "en", "pct", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"pct\"");
  EXPECT_EQ(outcome(format_number_by_profile(registry.number, "en", "", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"\"");
  // The quote and the newline in the name come back escaped, which keeps the message on one line.
  EXPECT_EQ(outcome(format_number_by_profile(registry.number, "en", "a\"b\n", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"a\\\"b\\n\"");
  // A bad locale is reported before a bad value.
  EXPECT_EQ(outcome(format_number_by_profile(registry.number, "", "plain", "x")),
            "I18N_FORMAT_LOCALE: invalid format locale \"\": The given language subtag is invalid");
}

TEST(I18nFormatLocale, ParserReasons) {
  const struct {
    // An underscore is no separator, so "en_US" is judged as one bad language subtag. A two-letter
    // key such as "ca" may stand without a value, but the one-letter "c" may not. A repeated
    // singleton is refused whether it is "a" or "u".
    const char* text;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"en", nullptr},
      {"EN-latn-us", nullptr},
      {"und", nullptr},
      {"de-DE-1996", nullptr},
      {"ja-JP-u-ca-japanese", nullptr},
      {"en-u-nu-arab-x-private", nullptr},
      {"en-t-de-h0-hybrid", nullptr},
      {"", "The given language subtag is invalid"},
      {"en_US", "The given language subtag is invalid"},
      {"e", "The given language subtag is invalid"},
      {"1en", "The given language subtag is invalid"},
      {" en", "The given language subtag is invalid"},
      {"en-", "Invalid subtag"},
      {"en--US", "Invalid subtag"},
      {"en-US-toolongvariant", "Invalid subtag"},
      {"en-u", "Invalid extension"},
      {"en-u-ca", nullptr},
      {"en-u-c", "Invalid extension"},
      {"en-x", "Invalid extension"},
      {"en-a-bc-a-de", "Duplicated extension"},
      {"en-u-ca-gregory-u-nu-latn", "Duplicated extension"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_bcp47_locale(c.text);
    if (c.reason == nullptr) {
      // error() is read only when the parse failed, so a passing row never asks a successful
      // result for its error.
      EXPECT_TRUE(parsed.ok()) << c.text << ": " << (parsed.ok() ? "" : parsed.error());
    } else {
      // ASSERT and not EXPECT, because the next line reads error(), which needs a failed result.
      ASSERT_FALSE(parsed.ok()) << c.text;
      EXPECT_EQ(parsed.error(), c.reason) << c.text;
    }
  }
  auto arabic = parse_bcp47_locale("ar-EG-u-nu-latn");
  ASSERT_TRUE(arabic.ok());
  // value_or turns a missing numbering system into a plain mismatch with "latn" instead of an
  // access to an empty optional.
  EXPECT_EQ(arabic->numbering_system.value_or(""), "latn");
}

TEST(I18nFormatLocale, DefaultLocaleIsRootWhateverTheEnvironment) {
  // Guards the precondition: without the German environment the check below could pass while
  // proving nothing.
  ASSERT_STREQ(std::getenv("LC_ALL"), "de_DE.UTF-8");
  ASSERT_TRUE(parse_format_locale("en").ok());
  // ICU names the root locale with an empty string. The default is read after a parse has gone
  // through the module, so this is the state that later formatting sees.
  EXPECT_STREQ(uloc_getDefault(), "");
}

TEST(I18nFormatPercent, Table) {
  // The ratio is multiplied by 100 by moving the decimal point, so its precision carries over:
  // "0.500" gives "50.0%" while "0.5" gives "50%". The sign's side, its spacing and the digits
  // follow the locale.
  const Case cases[] = {
      {"en", "0.125", "ok:12.5%"},
      {"en", "1", "ok:100%"},
      {"en", "0.500", "ok:50.0%"},
      {"en", "0.5", "ok:50%"},
      {"en", "-0.25", "ok:-25%"},
      {"en", "+0.25", "ok:+25%"},
      {"en", "0", "ok:0%"},
      {"en", "0.0001", "ok:0.01%"},
      {"de", "0.125", "ok:12,5\u00a0%"},
      {"fr", "0.125", "ok:12,5\u00a0%"},
      {"ja", "0.125", "ok:12.5%"},
      {"ar-EG", "0.125", "ok:\u0661\u0662\u066b\u0665\u066a\u061c"},
      {"xx", "0.125", "ok:12.5%"},
  };
  const auto registry = test_registry();
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(format_percent_by_profile(registry.percent, c.locale, "pct", c.value)), c.expected)
        << c.locale << " " << c.value;
  }
  // Two more places turn exponent 32766 into 32768, one past the largest accepted. The value
  // parses, so the error comes from the percent step and has its own code.
  EXPECT_EQ(outcome(format_percent_by_profile(registry.percent, "en", "pct", "1e32766")),
            "I18N_PERCENT_VALUE: percent ratio is too large to multiply by 100");
  // Zero stays zero when multiplied, so a large exponent does not make it overflow.
  EXPECT_TRUE(format_percent_by_profile(registry.percent, "en", "pct", "0e32767").ok());
  // Profile names belong to their kind: "plain" exists among the number profiles but not among the
  // percent ones.
  EXPECT_EQ(outcome(format_percent_by_profile(registry.percent, "en", "plain", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown percent format profile \"plain\"");
}

TEST(I18nFormatCurrency, Table) {
  // The currency sets the number of fraction digits: none for JPY, two for USD, three for BHD,
  // four for CLF and two for the unassigned XYZ. Halves round away from zero, so 2.345 USD gives
  // 2.35, and 1234.5 JPY gives 1,235 where rounding to even would give 1,234.
  const struct {
    const char* locale;
    const char* value;
    const char* code;
    const char* expected;
  } cases[] = {
      {"en", "1234.5", "JPY", "ok:\u00a51,235"},
      {"en", "-1234.5", "JPY", "ok:-\u00a51,235"},
      {"en", "2.345", "USD", "ok:$2.35"},
      {"en", "2", "USD", "ok:$2.00"},
      {"en", "9.995", "USD", "ok:$10.00"},
      {"en", "2.344", "USD", "ok:$2.34"},
      {"en", "1.5", "BHD", "ok:BHD\u00a01.500"},
      {"en", "1", "CLF", "ok:CLF\u00a01.0000"},
      {"en", "1", "XYZ", "ok:XYZ\u00a01.00"},
      {"de", "1234.5", "EUR", "ok:1.234,50\u00a0\u20ac"},
      {"fr", "1234.5", "EUR", "ok:1\u202f234,50\u00a0\u20ac"},
      {"ja", "1234.5", "JPY", "ok:\uffe51,235"},
      {"ar-EG", "1234.5", "EGP", "ok:\u200f\u0661\u066c\u0662\u0663\u0664\u066b\u0665\u0660\u00a0\u062c.\u0645.\u200f"},
      {"xx", "1234.5", "USD", "ok:US$\u00a01,234.50"},
      {"en", "1", "usd", "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"usd\""},
      {"en", "1", "US", "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"US\""},
      {"en", "1", "USDX", "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"USDX\""},
      // The code is checked before the locale, the locale before the value.
      {"en_US", "x", "usd", "I18N_CURRENCY_CODE: currency code must be exactly three uppercase ASCII letters; got \"usd\""},
      {"en_US", "x", "USD", "I18N_FORMAT_LOCALE: invalid format locale \"en_US\": The given language subtag is invalid"},
      {"en", "x", "USD", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"x\": Failed to parse the input string"},
  };
  const auto registry = test_registry();
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(format_currency_by_profile(registry.currency, c.locale, "money", c.value, c.code)), c.expected)
        << c.locale << " " << c.value << " " << c.code;
  }
  // The code "usd" is bad as well, yet the profile is reported. With the last rows of the table
  // this fixes the full order: profile, code, locale, value.
  EXPECT_EQ(outcome(format_currency_by_profile(registry.currency, "en", "cash", "1", "usd")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown currency format profile \"cash\"");
}

TEST(I18nExactDecimal, ShiftAndRound) {
  auto value = parse_exact_decimal("0.500").value();
  // Moving the point two places turns "0.500" into "050.0"; the leading zero stays until
  // trim_leading_zeros removes it.
  ASSERT_TRUE(value.shift(2));
  value.trim_leading_zeros();
  EXPECT_EQ(value.plain_text(), "50.0");
  auto small = parse_exact_decimal("007").value();
  // A negative shift moves the point left, so "007" becomes "0.07" with one zero kept before the
  // point.
  ASSERT_TRUE(small.shift(-2));
  EXPECT_EQ(small.plain_text(), "0.07");
  auto carry = parse_exact_decimal("-99.95").value();
  // The dropped 5 rounds the magnitude up, and the carry runs through all the nines into a new
  // leading digit: 99.95 becomes 100.0, with the sign kept.
  carry.round_to_fraction(1);
  EXPECT_EQ(carry.plain_text(), "-100.0");
  auto pad = parse_exact_decimal("5").value();
  // Rounding to more places than the value has pads it with zeros.
  pad.round_to_fraction(3);
  EXPECT_EQ(pad.plain_text(), "5.000");
}

}  // namespace
}  // namespace yelmo::i18n::format

namespace yelmo::i18n::format {
namespace {

TEST(I18nFormatExtremes, NumberPercentCurrencyEdges) {
  const auto registry = testing::test_registry();
  const std::string long_fraction = "0." + std::string(5000, '7');
  // The largest and smallest exponents and a fraction of 5000 digits. The percent result is
  // discarded because 9e32767 cannot be multiplied by 100 within the limit; that call just has to
  // return.
  for (const std::string& value : {std::string("9e32767"), std::string("1e-32768"), long_fraction}) {
    EXPECT_TRUE(format_number_by_profile(registry.number, "ar-EG", "plain", value).ok()) << value.substr(0, 10);
    (void)format_percent_by_profile(registry.percent, "en", "pct", value);
    EXPECT_TRUE(format_currency_by_profile(registry.currency, "en", "money", value, "USD").ok()) << value.substr(0, 10);
  }
  // A tiny positive amount rounds down to zero with the currency's two digits still written.
  EXPECT_EQ(outcome(format_currency_by_profile(registry.currency, "en", "money", "1e-32768", "USD")), "ok:$0.00");
}

}  // namespace
}  // namespace yelmo::i18n::format
