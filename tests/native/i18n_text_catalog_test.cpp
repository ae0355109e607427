// The TextCatalog core: the bundle's language identifier (canonical, extensions dropped), which
// is not visible from Python, the failure kinds, and the bidi-control set.
#include <gtest/gtest.h>

#include <string>

#include "i18n/bidi_control.h"
#include "i18n/text_catalog.h"

namespace yelmo::i18n {
namespace {

TEST(TextCatalog, LanguageIdentifierIsCanonicalWithoutExtensions) {
  // The rows cover letter case, replaced subtags (iw to he, DD to DE), variants put in
  // alphabetical order (1994, biske, rozaj) and the removal of u, t, a and x sequences.
  const std::pair<const char*, const char*> cases[] = {
      {"en", "en"},
      {"EN-latn-us", "en-Latn-US"},
      {"und", "und"},
      {"iw-IL", "he-IL"},
      {"de-DD-u-co-phonebk", "de-DE"},
      {"sl-rozaj-biske-1994-t-iw-x-private", "sl-1994-biske-rozaj"},
      {"en-a-aaa", "en"},
      {"und-x-only", "und"},
  };
  for (const auto& [locale, language] : cases) {
    auto catalog = TextCatalog::build(locale, "", "o");
    ASSERT_TRUE(catalog.ok()) << locale;
    EXPECT_EQ(catalog.value().language_id(), language) << locale;
  }
}

// Expects the build to fail and returns its kind. If the build succeeds, the expectation records
// that and kMissingPart is returned instead of reading an absent error; no caller expects that
// kind, so the comparison fails as well.
TextCatalogErrorKind build_error(std::string_view locale, std::string_view source) {
  auto catalog = TextCatalog::build(locale, source, "o");
  EXPECT_FALSE(catalog.ok()) << source;
  return catalog.ok() ? TextCatalogErrorKind::kMissingPart : catalog.error().kind;
}

TEST(TextCatalog, FailureKinds) {
  using Kind = TextCatalogErrorKind;
  EXPECT_EQ(build_error("", "a = b"), Kind::kInvalidLocale);
  EXPECT_EQ(build_error("en", "a = {"), Kind::kInvalidSource);
  EXPECT_EQ(build_error("en", "a = { $x }"), Kind::kUnsupportedExpression);
  EXPECT_EQ(build_error("en", "-t = x"), Kind::kUnsupportedTerm);
  EXPECT_EQ(build_error("en", "a = x\na = y"), Kind::kDuplicateMessage);
  EXPECT_EQ(build_error("en", "a = x\n  .t = y\n  .t = z"), Kind::kDuplicateAttribute);
  EXPECT_EQ(build_error("en", "a = \xE2\x80\x8E"), Kind::kBidiControl);

  auto catalog = TextCatalog::build("en", "a =\n  .t = y", "o");
  ASSERT_TRUE(catalog.ok());
  EXPECT_EQ(catalog.value().format("b", std::nullopt).error().kind, Kind::kUnknownMessage);
  // Message a exists but has only an attribute, so asking for its value gives the same kind as
  // asking for the unknown attribute u. An unknown message has its own kind.
  EXPECT_EQ(catalog.value().format("a", std::nullopt).error().kind, Kind::kMissingPart);
  EXPECT_EQ(catalog.value().format("a", "u").error().kind, Kind::kMissingPart);
  EXPECT_EQ(catalog.value().format("a", "t").value(), "y");
}

TEST(BidiControl, TheTwelveCharactersAndNoOthers) {
  int members = 0;
  // Counting over the whole range catches an extra member as well as a lost one, which a list of
  // samples could not do.
  for (char32_t c = 0; c < 0x30000; ++c) members += is_bidi_control(c) ? 1 : 0;
  EXPECT_EQ(members, 12);
  EXPECT_TRUE(contains_bidi_control("ab\xE2\x81\xA8"));   // U+2068
  // Shares its first two bytes with U+200E, a member of the set, so the last byte has to decide.
  EXPECT_FALSE(contains_bidi_control("a\xE2\x80\x8B"));   // U+200B
  EXPECT_FALSE(contains_bidi_control("a\xE2\x80\xA8"));   // U+2028
  EXPECT_TRUE(contains_bidi_control("\xD8\x9C"));          // U+061C
  EXPECT_FALSE(contains_bidi_control(""));
}

}  // namespace
}  // namespace yelmo::i18n
