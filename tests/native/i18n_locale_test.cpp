// The canonical locale check that compile requests and artifact manifests go through.
#include <gtest/gtest.h>

#include <string>

#include "i18n/locale/canonical_locale.h"

namespace yelmo::i18n::locale {
namespace {

// "" when accepted, else "CODE: message"; also checks that no location is set.
std::string check(std::string_view locale, std::string_view what) {
  // The second argument only labels the message, so each case can tell which input was refused.
  auto result = check_canonical_locale(locale, what);
  if (result.ok()) return "";
  const I18nError& error = result.error();
  EXPECT_FALSE(error.path || error.start || error.end || error.line || error.column || error.message_id);
  EXPECT_TRUE(error.related.empty());
  return std::string(error.code) + ": " + error.message;
}

// A locale is accepted or refused, never rewritten for the caller. Text that parses but differs
// from its canonical form is NONCANONICAL and the message names that form; text that does not
// parse is INVALID and the message gives the parser's reason.
TEST(CheckCanonicalLocale, AcceptsOnlyTheCanonicalText) {
  EXPECT_EQ(check("en-US", "active_locales"), "");
  EXPECT_EQ(check("und", "fallback locale"), "");
  EXPECT_EQ(check("sr-Latn-RS", "active_locales"), "");
  EXPECT_EQ(check("en-us", "active_locales"),
            "I18N_LOCALE_NONCANONICAL: active_locales must use canonical locale en-US, got en-us");
  EXPECT_EQ(check("en-us", "artifact manifest locale"),
            "I18N_LOCALE_NONCANONICAL: artifact manifest locale must use canonical locale en-US, got en-us");
  // The text is well formed, but iw is an old alias that canonicalization replaces with he.
  EXPECT_EQ(check("iw", "package app source_locale"),
            "I18N_LOCALE_NONCANONICAL: package app source_locale must use canonical locale he, got iw");
  EXPECT_EQ(check("en_US", "catalog a.ftl locale"),
            "I18N_LOCALE_INVALID: catalog a.ftl locale contains invalid locale en_US: The given language subtag is invalid");
  EXPECT_EQ(check("", "active_locales"),
            "I18N_LOCALE_INVALID: active_locales contains invalid locale : The given language subtag is invalid");
  // Input is not trimmed: the trailing space makes the last subtag invalid.
  EXPECT_EQ(check("en-US ", "fallbacks[de]"),
            "I18N_LOCALE_INVALID: fallbacks[de] contains invalid locale en-US : Invalid subtag");
  // A repeated keyword still parses. The first value, phonebk, is kept and the later one dropped,
  // so the text is merely noncanonical. A second u extension, as below, fails to parse.
  EXPECT_EQ(check("de-u-co-phonebk-co-standard", "x"),
            "I18N_LOCALE_NONCANONICAL: x must use canonical locale de-u-co-phonebk, got de-u-co-phonebk-co-standard");
  EXPECT_EQ(check("en-u-ca-gregory-u-nu-latn", "x"),
            "I18N_LOCALE_INVALID: x contains invalid locale en-u-ca-gregory-u-nu-latn: Duplicated extension");
}

}  // namespace
}  // namespace yelmo::i18n::locale
