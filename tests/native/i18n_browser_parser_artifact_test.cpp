// The browser parser artifact: the exact document for English, the revision as the digest of the
// semantic array the document's own parts make, what the revision depends on, and the failures.
#include <gtest/gtest.h>

#include <string>

#include "i18n/compiler/browser_parser_artifact.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

// Builds the parser document from a small format registry and compares it, or the revision inside
// it, with values derived by hand. registry() supplies two number and two percent profiles,
// build() turns the result or its error into one string, and member() cuts a single value out of
// that string by its neighbouring keys. The revision tests change one input at a time and compare
// the digest with that of the unchanged registry.
const std::string kFormatsRevision(64, 'f');

// The two profiles of each kind differ in one setting, notation for numbers and affix for
// percents. A default NumberProfile reads plain decimals, which the expected English document
// relies on.
FormatRegistrySpec registry() {
  FormatRegistrySpec r;
  r.number["plain"] = NumberProfile{};
  r.number["sci"] = NumberProfile{NumberInputProfile{NumberNotation::kDecimalOrScientific}};
  r.percent["bare"] = PercentProfile{PercentInputProfile{PercentAffix::kOmit}};
  r.percent["pct"] = PercentProfile{PercentInputProfile{PercentAffix::kRequired}};
  return r;
}

// The formats revision defaults to the shared constant, so a test passes its own only when the
// digest has to react to it. An error becomes "CODE: message".
std::string build(const FormatRegistrySpec& r, std::string_view locale, std::string_view formats_revision = kFormatsRevision) {
  auto result = build_browser_parser_artifact(r, formats_revision, locale);
  if (!result.ok()) return std::string(result.error().code) + ": " + result.error().message;
  return result.value();
}

// The member value between `"key":` and the next member `"next":` of a compact document.
std::string member(const std::string& doc, const std::string& key, const std::string& next) {
  // Both searches take the first match in the document, so key and next have to be adjacent
  // members and neither may occur earlier as a key. The quotes in the pattern keep "number" from
  // matching "numbers".
  size_t begin = doc.find("\"" + key + "\":");
  size_t end = doc.find(",\"" + next + "\":");
  if (begin == std::string::npos || end == std::string::npos) return "<missing>";
  // Skips the key with its two quotes and the colon: for "percent" that is 7 + 3 = 10 characters.
  begin += key.size() + 3;
  return doc.substr(begin, end - begin);
}

// Relies on the document's keys being in alphabetical order, which puts schema_version directly
// after revision.
std::string revision_of(const std::string& doc) { return member(doc, "revision", "schema_version"); }

TEST(I18nBrowserParserArtifact, EnglishDocument) {
  const std::string en_numbers =
      R"("decimal":".","digits":["0","1","2","3","4","5","6","7","8","9"],"grouping":",","minus_prefix":"-",)"
      R"("minus_suffix":"",)";
  const std::string en_tail = R"("plus_prefix":"+","plus_suffix":"","primary_group":3,"secondary_group":3})";
  const std::string decimal = "{" + en_numbers + R"("notation":"decimal",)" + en_tail;
  const std::string scientific = "{" + en_numbers + R"("notation":"decimal_or_scientific",)" + en_tail;
  // Both percent profiles carry these same three patterns; omit or required shows only in the
  // affix member.
  const std::string patterns =
      R"([{"negative":true,"prefix":"-","suffix":"%"},{"negative":false,"prefix":"+","suffix":"%"},)"
      R"({"negative":false,"prefix":"","suffix":"%"}])";
  const std::string numbers = "{\"plain\":" + decimal + ",\"sci\":" + scientific + "}";
  const std::string percents = R"({"bare":{"affix":"omit","numbers":)" + decimal + ",\"patterns\":" + patterns +
                               R"(},"pct":{"affix":"required","numbers":)" + decimal + ",\"patterns\":" + patterns + "}}";
  // The hashed array is positional and has its own order: the locale comes before the formats
  // revision, while the document has them the other way round. Both are made from the same numbers
  // and percents strings.
  const std::string semantic = "[1,\"en\",\"" + kFormatsRevision + "\"," + numbers + "," + percents + "]";
  EXPECT_EQ(build(registry(), "en"), "{\"formats_revision\":\"" + kFormatsRevision + "\",\"locale\":\"en\",\"number\":" +
                                         numbers + ",\"percent\":" + percents + ",\"revision\":\"" +
                                         support::sha256_hex(semantic) + "\",\"schema_version\":1}");
}

TEST(I18nBrowserParserArtifact, EmptyKindsStillHaveARevision) {
  FormatRegistrySpec numbers_only;
  // Without percent profiles the member is still written, as an empty object. The German decimal
  // comma shows that the symbols come from the requested locale.
  numbers_only.number["plain"] = NumberProfile{};
  std::string doc = build(numbers_only, "de");
  EXPECT_EQ(member(doc, "percent", "revision"), "{}");
  EXPECT_NE(member(doc, "number", "percent").find(R"("decimal":",")"), std::string::npos) << doc;

  // The formats revision is copied as given, here a single letter, and goes into the digest in the
  // same form.
  std::string empty = build(FormatRegistrySpec{}, "en", "r");
  EXPECT_EQ(empty, "{\"formats_revision\":\"r\",\"locale\":\"en\",\"number\":{},\"percent\":{},\"revision\":\"" +
                       support::sha256_hex("[1,\"en\",\"r\",{},{}]") + "\",\"schema_version\":1}");
}

TEST(I18nBrowserParserArtifact, RevisionFollowsTheSemanticContentOnly) {
  const std::string base = revision_of(build(registry(), "en"));
  EXPECT_EQ(revision_of(build(registry(), "en")), base);

  FormatRegistrySpec other_kinds = registry();
  // Date and list profiles are not part of the parser document, so adding them must leave the
  // revision alone.
  other_kinds.date["short"] = DateProfile{};
  other_kinds.list["and"] = ListProfile{};
  EXPECT_EQ(revision_of(build(other_kinds, "en")), base);

  FormatRegistrySpec renamed = registry();
  // Copies the profile under a new name before the old one is erased; the content stays equal, so
  // only the name can move the digest.
  renamed.number["plain2"] = renamed.number["plain"];
  renamed.number.erase("plain");
  FormatRegistrySpec notation = registry();
  notation.number["plain"].input.notation = NumberNotation::kDecimalOrScientific;
  FormatRegistrySpec affix = registry();
  affix.percent["pct"].input.affix = PercentAffix::kOmit;
  FormatRegistrySpec removed = registry();
  removed.percent.erase("bare");
  // The last two entries keep the registry and vary the arguments: another formats revision, then
  // the locale in capitals.
  const std::string changed[] = {
      revision_of(build(renamed, "en")),          revision_of(build(notation, "en")),
      revision_of(build(affix, "en")),            revision_of(build(removed, "en")),
      revision_of(build(registry(), "en", "x")),  revision_of(build(registry(), "EN")),
  };
  for (const std::string& revision : changed) EXPECT_NE(revision, base);
  // The locale is carried as written, not canonicalised.
  EXPECT_NE(build(registry(), "en-us").find("\"locale\":\"en-us\""), std::string::npos);
  // The two spellings name one locale but get different revisions, because the digest takes the
  // locale string as written.
  EXPECT_NE(revision_of(build(registry(), "en-us")), revision_of(build(registry(), "en-US")));
}

TEST(I18nBrowserParserArtifact, ArabicDigitsAndPercentSign) {
  std::string doc = build(registry(), "ar-EG");
  EXPECT_NE(doc.find(R"("digits":["٠","١","٢","٣","٤","٥","٦","٧","٨","٩"])"), std::string::npos) << doc;
  EXPECT_NE(doc.find("\u066a"), std::string::npos) << doc;
  // Looks at the percent member alone: no pattern may fall back to the ASCII sign once the Arabic
  // one is in use.
  EXPECT_EQ(member(doc, "percent", "revision").find('%'), std::string::npos) << doc;
}

TEST(I18nBrowserParserArtifact, BadLocale) {
  // An underscore does not separate subtags, so en_US is read as one bad language subtag; in the
  // second case the x has nothing after it.
  EXPECT_EQ(build(registry(), "en_US"), "I18N_FORMAT_LOCALE: invalid format locale \"en_US\": The given language subtag is invalid");
  EXPECT_EQ(build(registry(), "en-US-x"), "I18N_FORMAT_LOCALE: invalid format locale \"en-US-x\": Invalid extension");
}

}  // namespace
}  // namespace yelmo::i18n::compiler
