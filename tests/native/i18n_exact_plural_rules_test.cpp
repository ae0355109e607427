// The exact plural evaluator: its reading of ICU's rule descriptions agrees with ICU's own choice
// for every available locale on values that ICU's doubles hold exactly, and the operands of long
// texts are taken digit by digit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include "i18n/format/icu_text.h"
#include "i18n/runtime/exact_plural_rules.h"

namespace yelmo::i18n::runtime {
namespace {

// Compares ExactPluralRules with ICU's own plural selection, then checks long texts against fixed
// expectations. The first test prepares each short value twice, as an ICU formatted number and as
// operands read from the text, and asks both evaluators for a category in each locale and plural
// type. The select helper builds the exact rules for one locale and is used where the value has
// more digits than a double can hold.
std::vector<std::string> short_values() {
  std::vector<std::string> values;
  // The run up to 230 meets each pair of last digits at least twice, which rules on the remainder
  // by 10 or 100 depend on.
  for (int i = 0; i <= 230; ++i) values.push_back(std::to_string(i));
  for (const char* v : {"1000", "1001", "10000", "100000", "1000000", "2000000", "1000001", "21000", "0.0", "1.0",
                        "1.5", "2.10", "0.01", "1.1", "11.11", "21.3", "0.5", "3.00", "101.2", "7.81", "1.000",
                        "12.5", "0.15", "5.01", "1000000.0"}) {
    values.push_back(v);
  }
  return values;
}

TEST(ExactPluralRules, AgreesWithIcuOnShortValuesInEveryLocale) {
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  const auto values = short_values();
  std::vector<icu::number::FormattedNumber> formatted;
  std::vector<PluralOperands> operands;
  for (const std::string& value : values) {
    UErrorCode status = U_ZERO_ERROR;
    const size_t dot = value.find('.');
    // Counts the digits written after the dot: for "2.10" that is 4 - 1 - 1 = 2.
    const auto fraction = static_cast<int32_t>(dot == std::string::npos ? 0 : value.size() - dot - 1);
    // Equal minimum and maximum keep trailing zeros. Without them "1.0" would reach ICU as 1,
    // which can fall in another category.
    formatted.push_back(icu::number::NumberFormatter::withLocale(icu::Locale::getRoot())
                            .precision(icu::number::Precision::minMaxFraction(fraction, fraction))
                            .formatDecimal(value.c_str(), status));
    ASSERT_TRUE(U_SUCCESS(status)) << value;
    auto read = plural_operands(value);
    ASSERT_TRUE(read.has_value()) << value;
    operands.push_back(*read);
  }
  int checked = 0;
  // Index -1 stands for the root locale, tested in addition to ICU's list.
  for (int32_t index = -1; index < count; ++index) {
    const icu::Locale locale = index < 0 ? icu::Locale::getRoot() : locales[index];
    for (UPluralType type : {UPLURAL_TYPE_CARDINAL, UPLURAL_TYPE_ORDINAL}) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::PluralRules> icu_rules(icu::PluralRules::forLocale(locale, type, status));
      ASSERT_TRUE(U_SUCCESS(status)) << locale.getName();
      auto exact = ExactPluralRules::from_icu(*icu_rules);
      ASSERT_TRUE(exact.has_value()) << locale.getName() << ": " << format::to_utf8(icu_rules->getRules());
      for (size_t i = 0; i < values.size(); ++i) {
        const std::string expected = format::to_utf8(icu_rules->select(formatted[i], status));
        ASSERT_EQ(exact->select(operands[i]), expected)
            << locale.getName() << (type == UPLURAL_TYPE_ORDINAL ? " ordinal " : " cardinal ") << values[i];
        ++checked;
      }
    }
  }
  // Guards against a loop that ran over too little: 256 values and two types give 512 checks a
  // locale, so at least 196 locales have to be covered.
  EXPECT_GT(checked, 100000);
}

// Returns "unreadable" if either the rules or the value cannot be read, so a failure shows up as a
// text that is no plural category.
std::string select(const char* locale, UPluralType type, const std::string& value) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> icu_rules(icu::PluralRules::forLocale(icu::Locale(locale), type, status));
  auto exact = ExactPluralRules::from_icu(*icu_rules);
  auto operands = plural_operands(value);
  if (!exact || !operands) return "unreadable";
  return exact->select(*operands);
}

TEST(ExactPluralRules, LongTextsKeepEveryDigit) {
  // This is 2^53 + 1. A double would round it to an even number ending in 2 and give "two" instead
  // of "few".
  EXPECT_EQ(select("en", UPLURAL_TYPE_ORDINAL, "9007199254740993"), "few");
  EXPECT_EQ(select("en", UPLURAL_TYPE_ORDINAL, std::string(3000, '1') + "22"), "two");
  EXPECT_EQ(select("en", UPLURAL_TYPE_ORDINAL, std::string(3000, '1')), "other");  // ends in 11
  // French uses "many" for whole multiples of a million written without a fraction; the added ".0"
  // on the next line is enough to lose it.
  EXPECT_EQ(select("fr", UPLURAL_TYPE_CARDINAL, "1" + std::string(40, '0')), "many");
  EXPECT_EQ(select("fr", UPLURAL_TYPE_CARDINAL, "1" + std::string(40, '0') + ".0"), "other");
  // A fraction far beyond a double's precision still makes n a non-integer.
  EXPECT_EQ(select("en", UPLURAL_TYPE_CARDINAL, "1." + std::string(30, '0')), "other");
  // A double would round this to exactly 1 and answer "one".
  EXPECT_EQ(select("af", UPLURAL_TYPE_CARDINAL, "1." + std::string(30, '0') + "1"), "other");
  // Afrikaans looks at the value alone, so written zeros do not matter here, while English above
  // needs no visible fraction.
  EXPECT_EQ(select("af", UPLURAL_TYPE_CARDINAL, "1." + std::string(30, '0')), "one");
  // f and t of a long fraction: the last digits decide.
  EXPECT_EQ(select("mk", UPLURAL_TYPE_CARDINAL, "0." + std::string(25, '2') + "1"), "one");
  // The fraction now ends in 11, which the rule for a final 1 leaves out.
  EXPECT_EQ(select("mk", UPLURAL_TYPE_CARDINAL, "0." + std::string(25, '2') + "11"), "other");
  // The trailing zeros are dropped first, leaving a fraction that ends in 51.
  EXPECT_EQ(select("is", UPLURAL_TYPE_CARDINAL, "0." + std::string(25, '5') + "1000"), "one");
  EXPECT_EQ(select("en", UPLURAL_TYPE_CARDINAL, "1e3"), "other");
  // The sign plays no part in the choice.
  EXPECT_EQ(select("en", UPLURAL_TYPE_CARDINAL, "-1"), "one");
  EXPECT_EQ(select("en", UPLURAL_TYPE_CARDINAL, "x"), "unreadable");
}

}  // namespace
}  // namespace yelmo::i18n::runtime
