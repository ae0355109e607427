// Relative days and unit names take the plural form of the exact decimal, in every locale ICU makes
// available. On short values ICU's own reading of the number is exact, so its unit and
// relative-time formatters are the oracle, byte for byte. On long values (past a double's digits
// and past 18 integer digits) the text must be what ICU writes for a short value of the same exact
// category, with that value's number replaced by the number format_number writes.
#include <gtest/gtest.h>

#include <charconv>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/numsys.h>
#include <unicode/reldatefmt.h>

#include "i18n/format/format_cache.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/list_unit_relative.h"
#include "i18n/format/number_format.h"
#include "i18n/runtime/exact_plural_rules.h"
#include "i18n_format_test_support.h"

namespace yelmo::i18n::format {
namespace {

namespace number = icu::number;

const char* const kShortValues[] = {"0", "1", "2", "3", "4", "5", "6", "11", "12", "21", "22", "25", "101", "102",
                                    "111", "999", "0.5", "1.0", "1.5", "2.10", "0.01", "21.3"};
const std::string kZeros(20, '0');
const std::vector<std::string> kLongValues = {
    "1" + kZeros + "1",  "1" + kZeros + "2",  "1" + kZeros + "3",   "1" + kZeros + "5",   "1" + kZeros + "11",
    "1" + kZeros + "21", "1" + kZeros + "22", "1" + kZeros + "100", "1" + kZeros + "0",   "1000000000000000001",
    "99999999999999999991", "9007199254740993", "1" + std::string(24, '0'), "1." + std::string(25, '0') + "1",
    "0." + std::string(20, '3') + "1", "0.01770903513412316471", "1." + std::string(25, '0'),
    "2" + kZeros + "0.5"};

// A few of each: the walk over every numbering system.
const char* const kSampledShortValues[] = {"1", "3", "22", "0.5", "2.10"};
const std::span<const std::string> kSampledLongValues(kLongValues.data(), 3);

struct Unit {
  const char* id;
  const char* profile;
  UNumberUnitWidth width;
};
const Unit kUnits[] = {{"day", "long", UNUM_UNIT_WIDTH_FULL_NAME},
                       {"meter", "short", UNUM_UNIT_WIDTH_SHORT},
                       {"kilogram", "narrow", UNUM_UNIT_WIDTH_NARROW},
                       {"kilometer-per-hour", "long", UNUM_UNIT_WIDTH_FULL_NAME}};

int32_t fraction_digits(const std::string& value) {
  const size_t dot = value.find('.');
  return dot == std::string::npos ? 0 : static_cast<int32_t>(value.size() - dot - 1);
}

// ICU's own relative-day text of a short value, and the count as it writes it; `formatters`
// keeps ICU's formatter for each number of fraction digits.
struct Reference {
  std::string text;
  std::string count;
};
using RelativeFormatters = std::map<int32_t, std::unique_ptr<icu::RelativeDateTimeFormatter>>;
std::optional<Reference> icu_relative_days(const icu::Locale& locale, RelativeFormatters& formatters,
                                           const std::string& value, bool past) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t fraction = fraction_digits(value);
  auto& formatter = formatters[fraction];
  if (!formatter) {
    std::unique_ptr<icu::NumberFormat> count(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status)) return std::nullopt;
    count->setMinimumFractionDigits(fraction);
    count->setMaximumFractionDigits(fraction);
    formatter = std::make_unique<icu::RelativeDateTimeFormatter>(locale, count.release(), UDAT_STYLE_LONG,
                                                                 UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return std::nullopt;
  }
  double quantity = 0;
  std::from_chars(value.data(), value.data() + value.size(), quantity);
  icu::UnicodeString count_text;
  formatter->getNumberFormat().format(quantity, count_text);
  icu::UnicodeString text;
  formatter->format(quantity, past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, UDAT_RELATIVE_DAYS, text, status);
  if (U_FAILURE(status)) return std::nullopt;
  return Reference{to_utf8(text), to_utf8(count_text)};
}

// ICU's own unit text of a short value, and the number as it writes it without the unit.
std::optional<Reference> icu_unit(const icu::Locale& locale, const std::string& value, const Unit& unit) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t fraction = fraction_digits(value);
  auto plain = number::NumberFormatter::withLocale(locale)
                   .precision(number::Precision::minMaxFraction(fraction, fraction))
                   .sign(value.starts_with('+') ? UNUM_SIGN_ALWAYS : UNUM_SIGN_AUTO);
  auto with_unit = plain.unit(icu::MeasureUnit::forIdentifier(unit.id, status)).unitWidth(unit.width);
  const std::string text = to_utf8(with_unit.formatDecimal(value.c_str(), status).toString(status));
  const std::string count = to_utf8(plain.formatDecimal(value.c_str(), status).toString(status));
  if (U_FAILURE(status)) return std::nullopt;
  return Reference{text, count};
}

// `reference.text` with its number replaced by `number`; nullopt when the number is not there
// exactly once (a pattern without the number keeps its text).
std::optional<std::string> with_number(const Reference& reference, const std::string& number) {
  const size_t at = reference.text.find(reference.count);
  if (at == std::string::npos) return reference.text;
  if (reference.text.find(reference.count, at + 1) != std::string::npos) return std::nullopt;
  return reference.text.substr(0, at) + number + reference.text.substr(at + reference.count.size());
}

class PluralFormWalk {
 public:
  explicit PluralFormWalk(const icu::Locale& locale, std::string tag,
                          std::span<const char* const> short_values = kShortValues,
                          std::span<const std::string> long_values = kLongValues)
      : locale_(locale), tag_(std::move(tag)), short_values_(short_values), long_values_(long_values) {
    auto rules = runtime::load_plural_rules(locale, UPLURAL_TYPE_CARDINAL);
    if (rules) rules_ = std::move(rules).value();
  }

  void relative_days() {
    for (bool past : {false, true}) {
      for (const char* value : short_values_) {
        auto reference = icu_relative_days(locale_, relative_formatters_, value, past);
        if (!reference) continue;
        check("days", std::string(past ? "-" : "") + value, reference->text, days(value, past));
      }
      for (const std::string& value : long_values_) {
        auto sample = sample_of(value);
        auto reference = sample ? icu_relative_days(locale_, relative_formatters_, *sample, past) : std::nullopt;
        if (!reference) continue;
        auto expected = with_number(*reference, plain(value));
        if (expected) check("days", std::string(past ? "-" : "") + value, *expected, days(value, past));
      }
    }
  }

  void units() {
    for (const Unit& unit : kUnits) {
      // ICU's own text stands wherever its category is the exact one: two units show that.
      for (const char* value : short_values_) {
        if (&unit - kUnits > 1) break;
        for (const std::string& signed_value : {std::string(value), "-" + std::string(value), "+" + std::string(value)}) {
          auto reference = icu_unit(locale_, signed_value, unit);
          if (reference) check(unit.id, signed_value, reference->text, unit_text(signed_value, unit));
        }
      }
      for (const std::string& value : long_values_) {
        auto sample = sample_of(value);
        auto reference = sample ? icu_unit(locale_, *sample, unit) : std::nullopt;
        if (!reference) continue;
        auto expected = with_number(*reference, plain(value));
        if (expected) check(unit.id, value, *expected, unit_text(value, unit));
      }
    }
  }

  size_t cases() const { return cases_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  // The first short value of the long value's exact category.
  std::optional<std::string> sample_of(const std::string& value) const {
    if (!rules_) return std::nullopt;
    const std::string& category = rules_->select(*runtime::plural_operands(value));
    for (int i = 0; i <= 230; ++i) {
      if (rules_->select(*runtime::plural_operands(std::to_string(i))) == category) return std::to_string(i);
    }
    for (const char* candidate : kShortValues) {
      if (rules_->select(*runtime::plural_operands(candidate)) == category) return std::string(candidate);
    }
    return std::nullopt;
  }
  std::string plain(const std::string& value) const {
    return testing::outcome(format_number_by_profile(registry_.number, tag_, "plain", value, &cache_)).substr(3);
  }
  std::string days(const std::string& value, bool past) {
    return testing::outcome(format_relative_time_by_profile(registry_.relative_time, tag_, "days",
                                                            (past ? "-" : "") + value, "day", &cache_));
  }
  std::string unit_text(const std::string& value, const Unit& unit) {
    return testing::outcome(format_unit_by_profile(registry_.unit, tag_, unit.profile, value, unit.id, &cache_));
  }
  void check(const char* what, const std::string& value, const std::string& expected, const std::string& got) {
    ++cases_;
    if (got != "ok:" + expected) failures_.push_back(tag_ + " " + what + " " + value + ": \"" + got + "\", want \"" + expected + "\"");
  }

  icu::Locale locale_;
  std::string tag_;
  std::span<const char* const> short_values_;
  std::span<const std::string> long_values_;
  RelativeFormatters relative_formatters_;
  std::optional<runtime::ExactPluralRules> rules_;
  FormatRegistrySpec registry_ = testing::test_registry();
  FormatCache cache_;
  size_t cases_ = 0;
  std::vector<std::string> failures_;
};

TEST(PluralForms, RelativeDaysAndUnitsFollowTheExactCategoryInEveryLocale) {
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  size_t cases = 0;
  std::vector<std::string> failures;
  for (int32_t i = -1; i < count; ++i) {
    const icu::Locale locale = i < 0 ? icu::Locale::getRoot() : locales[i];
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = i < 0 ? std::string("und") : locale.toLanguageTag<std::string>(status);
    ASSERT_TRUE(U_SUCCESS(status)) << locale.getName();
    PluralFormWalk walk(locale, tag);
    walk.relative_days();
    walk.units();
    cases += walk.cases();
    failures.insert(failures.end(), walk.failures().begin(), walk.failures().end());
  }
  std::cout << "plural forms: " << count << " locales, " << cases << " cases\n";
  std::string report;
  for (size_t i = 0; i < failures.size() && i < 60; ++i) report += failures[i] + "\n";
  EXPECT_GT(cases, size_t{100000});
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << report;
}

// Some numbering systems have a number pattern of their own in some locales, with literal text
// around the digits: that text is the number's and shows once, where the number formatter puts it.
// Every locale and numbering system whose number "3" is more than its digit is walked, and a
// spread of the others.
TEST(PluralForms, EveryNumberingSystemWritesTheWholeNumberOnce) {
  int32_t count = 0;
  const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> names(icu::NumberingSystem::getAvailableNames(status));
  ASSERT_TRUE(U_SUCCESS(status));
  constexpr int32_t kSpread = 211;
  size_t cases = 0;
  size_t literal = 0;
  int32_t offset = 0;
  std::vector<std::string> failures;
  while (const char* numbering = names->next(nullptr, status)) {
    for (int32_t i = 0; i < count; ++i) {
      UErrorCode tag_status = U_ZERO_ERROR;
      const std::string tag = locales[i].toLanguageTag<std::string>(tag_status) + "-u-nu-" + numbering;
      // ICU's text is the oracle on the locale the module resolves (algorithmic systems dropped).
      auto resolved = parse_format_locale(tag);
      if (U_FAILURE(tag_status) || !resolved) continue;
      const icu::Locale& locale = resolved->icu;
      const number::FormattedNumber three = number::NumberFormatter::withLocale(locale).formatInt(3, tag_status);
      const bool has_literal = three.toTempString(tag_status).countChar32() != 1;
      literal += has_literal ? 1 : 0;
      if (!has_literal && (i + offset) % kSpread != 0) continue;
      PluralFormWalk walk(locale, tag, kSampledShortValues, kSampledLongValues);
      walk.relative_days();
      walk.units();
      cases += walk.cases();
      failures.insert(failures.end(), walk.failures().begin(), walk.failures().end());
    }
    ++offset;
  }
  std::cout << "numbering systems: " << offset << " systems, " << literal << " with literal text, " << cases
            << " cases\n";
  std::string report;
  for (size_t i = 0; i < failures.size() && i < 60; ++i) report += failures[i] + "\n";
  EXPECT_GT(literal, size_t{0});
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << report;
}

// Without the catalog's cache every call builds what it needs and writes the same text.
TEST(PluralForms, UncachedCallsWriteTheSameTexts) {
  const auto registry = testing::test_registry();
  FormatCache cache;
  for (const char* locale : {"en", "pl", "ru", "lv", "ar", "ar-EG", "fr", "cy", "und"}) {
    for (const std::string& value : kLongValues) {
      for (const std::string& signed_value : {value, "-" + value}) {
        EXPECT_EQ(testing::outcome(format_relative_time_by_profile(registry.relative_time, locale, "days", signed_value, "day")),
                  testing::outcome(format_relative_time_by_profile(registry.relative_time, locale, "days", signed_value, "day", &cache)))
            << locale << " " << signed_value;
        EXPECT_EQ(testing::outcome(format_unit_by_profile(registry.unit, locale, "long", signed_value, "day")),
                  testing::outcome(format_unit_by_profile(registry.unit, locale, "long", signed_value, "day", &cache)))
            << locale << " " << signed_value;
      }
    }
  }
}

}  // namespace
}  // namespace yelmo::i18n::format
