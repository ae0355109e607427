// The browser artifact over a hand-built verified catalog: output selection (outputs, whole
// messages, the "id." prefix rule), partitions by bundle locale, the reference closure cut in text
// order, the exact document with its revision, and every failure code.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "i18n/artifact_load.h"
#include "i18n/compiler/browser_artifact.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

// Runs build_browser_artifact on a small in-memory catalog and compares its output, as a string,
// with a document put together by hand. The artifact tests start from catalog(), in some cases
// with a bundle text replaced or erased, and mostly go through build(), which turns success and
// failure alike into one string. document() gives the expected text for success and computes the
// digest from the same pieces. The last test leaves the manifest out and drives cut_browser_bundle
// directly with message ids.
const std::string kRevision(64, 'a');
const std::string kFormatsRevision(64, 'f');

// The bundle locale is independent of the manifest the entry is filed under: catalog() puts
// farewell into the en-US manifest with bundle locale en, and the cut then reads the en text. An
// omitted contract is empty and appears as "contract":{} in the document.
ManifestEntry entry(std::string bundle_locale, std::string internal_id, TextMap contract = {}) {
  ManifestEntry e;
  e.owner = "app";
  e.owner_source_locale = "en-US";
  e.bundle_locale = std::move(bundle_locale);
  e.internal_id = std::move(internal_id);
  e.contract = std::move(contract);
  return e;
}

// en-US holds welcome (referencing yelmo-c through a select), welcome.title, welcome-back; the
// output farewell falls back to the bundle of en.
VerifiedArtifact catalog() {
  VerifiedArtifact c;
  c.revision = kRevision;
  c.formats_revision = kFormatsRevision;
  // yelmo-a reaches yelmo-c only inside the [one] variant, and yelmo-e is reached only through
  // yelmo-c, so a closure that skipped variants or stopped after one step would lose a message.
  // Nothing refers to yelmo-d, so it shows up in a cut only when welcome-back is selected.
  c.artifacts["en-US"] =
      "yelmo-a = { $n ->\n    [one] { yelmo-c }\n   *[other] many\n}\n"
      "yelmo-b = Title\n"
      "yelmo-c = One { yelmo-e }\n"
      "yelmo-d = Back\n"
      "yelmo-e = deep\n";
  c.artifacts["en"] = "yelmo-f = Bye\n";
  auto& en_us = c.manifest["en-US"];
  en_us["welcome"] = entry("en-US", "yelmo-a", {{"n", "int"}});
  en_us["welcome.title"] = entry("en-US", "yelmo-b");
  en_us["welcome-back"] = entry("en-US", "yelmo-d");
  en_us["farewell"] = entry("en", "yelmo-f");
  return c;
}

// A failure comes back as "CODE: message", so one comparison checks code and wording together, and
// an unexpected failure prints its reason in the test output.
std::string build(const VerifiedArtifact& c, std::string_view locale, std::string_view request) {
  auto result = build_browser_artifact(c, locale, request);
  if (!result.ok()) return std::string(result.error().code) + ": " + result.error().message;
  return result.value();
}

// The document for a message map and bundles written by hand; the revision is the digest of
// the payload array built from the same parts.
std::string document(std::string_view locale, std::string_view messages, std::string_view bundles) {
  // Used in the payload array only, where the trailing comma joins it to the message map; the
  // object below writes the same three values again under their keys.
  std::string head = "\"" + kRevision + "\",\"" + kFormatsRevision + "\",\"" + std::string(locale) + "\",";
  // The digest covers the values by position, without keys: version, runtime, catalog revision,
  // formats revision, locale, messages, bundles. These bytes have to equal the builder's own
  // payload, so another order or one extra space here changes the hash and fails the
  // whole-document comparisons.
  std::string payload = "[1,\"@fluent/bundle@0.19.1\"," + head + std::string(messages) + "," + std::string(bundles) + "]";
  return "{\"schema_version\":1,\"runtime\":\"@fluent/bundle@0.19.1\",\"catalog_revision\":\"" + kRevision +
         "\",\"formats_revision\":\"" + kFormatsRevision + "\",\"requested_locale\":\"" + std::string(locale) +
         "\",\"messages\":" + std::string(messages) + ",\"bundles\":" + std::string(bundles) + ",\"revision\":\"" +
         support::sha256_hex(payload) + "\"}";
}

TEST(I18nBrowserArtifact, EmptyRequestGivesEmptyMaps) {
  // Space around the object is accepted, and an empty array in the positional form leaves both
  // lists empty as well. With nothing selected, no bundle is listed, not even with an empty text.
  EXPECT_EQ(build(catalog(), "en-US", " {} "), document("en-US", "{}", "{}"));
  EXPECT_EQ(build(catalog(), "en-US", "[]"), document("en-US", "{}", "{}"));
}

TEST(I18nBrowserArtifact, MessageSelectsItsAttributesAndTheClosureInTextOrder) {
  // welcome selects welcome and welcome.title (not welcome-back); welcome.title named again in
  // outputs is selected once; yelmo-a reaches yelmo-c and through it yelmo-e; farewell is cut
  // from the bundle it fell back to.
  std::string messages =
      "{\"farewell\":{\"bundle_locale\":\"en\",\"internal_id\":\"yelmo-f\",\"contract\":{}},"
      "\"welcome\":{\"bundle_locale\":\"en-US\",\"internal_id\":\"yelmo-a\",\"contract\":{\"n\":\"int\"}},"
      "\"welcome.title\":{\"bundle_locale\":\"en-US\",\"internal_id\":\"yelmo-b\",\"contract\":{}}}";
  // yelmo-d is absent because welcome-back was not selected. The doubled backslashes put the JSON
  // escape into the expected text, not a real line feed.
  std::string bundles =
      "{\"en\":\"yelmo-f = Bye\\n\","
      "\"en-US\":\"yelmo-a = { $n ->\\n    [one] { yelmo-c }\\n   *[other] many\\n}\\n"
      "yelmo-b = Title\\nyelmo-c = One { yelmo-e }\\nyelmo-e = deep\\n\"}";
  std::string expected = document("en-US", messages, bundles);
  // Naming welcome.title in outputs while welcome selects it too is accepted; the repeats refused
  // in the failure cases below are inside one list.
  EXPECT_EQ(build(catalog(), "en-US", R"({"outputs":["welcome.title","farewell"],"messages":["welcome"]})"), expected);
  // Same selection in another spelling (positional form, other order): byte-identical.
  EXPECT_EQ(build(catalog(), "en-US", R"([["farewell"],["welcome"]])"), expected);
}

TEST(I18nBrowserArtifact, ReferencesInAttributesAndArgumentsAreFollowed) {
  VerifiedArtifact c = catalog();
  // The manifest still maps welcome to yelmo-a in this new text. The one reference sits in an
  // attribute, as a function argument, and names an attribute that yelmo-b does not define; the
  // closure goes by the message id and takes yelmo-b whole.
  c.artifacts["en-US"] = "yelmo-a = A\n    .x = { F(yelmo-b.attr, k: 1) }\nyelmo-b = B\nyelmo-c = C\n";
  auto result = build_browser_artifact(c, "en-US", R"({"outputs":["welcome"]})");
  ASSERT_TRUE(result.ok()) << result.error().message;
  // In the raw string \n is a backslash and an n, as in the JSON. The quote right after yelmo-b's
  // line end shows that the unreferenced yelmo-c was cut.
  EXPECT_NE(result.value().find(R"("en-US":"yelmo-a = A\n    .x = { F(yelmo-b.attr, k: 1) }\nyelmo-b = B\n")"),
            std::string::npos)
      << result.value();
}

struct FailureCase {
  const char* locale;
  const char* request;
  const char* expected;
};

TEST(I18nBrowserArtifact, RequestAndSelectionFailures) {
  // Columns count from 1 and point at the last character read: the closing quote of the unknown
  // key "output" is character 9, and the string "welcome" in place of a list ends at 20. Locales
  // are compared exactly, so en-us does not find en-US. welc fails although welcome begins with
  // it, because a message has to match a whole name or a prefix that ends at a dot.
  const FailureCase cases[] = {
      {"en-US", "{", "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: EOF while parsing an object at line 1 column 1"},
      {"en-US", R"({"output":[]})",
       "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: unknown field `output`, expected `outputs` or "
       "`messages` at line 1 column 9"},
      {"en-US", R"({"outputs":"welcome"})",
       "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: invalid type: string \"welcome\", expected a "
       "sequence at line 1 column 20"},
      {"en-US", R"({"outputs":[],"outputs":[]})",
       "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: duplicate field `outputs` at line 1 column 23"},
      {"en-US", "{} 1", "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: trailing characters at line 1 column 4"},
      {"en-us", "{}", "I18N_BROWSER_LOCALE: browser artifact locale \"en-us\" is not compiled"},
      {"de", "{}", "I18N_BROWSER_LOCALE: browser artifact locale \"de\" is not compiled"},
      {"en-US", R"({"outputs":["welcome","welcome"]})", "I18N_BROWSER_OUTPUT: browser output \"welcome\" is empty or repeated"},
      {"en-US", R"({"outputs":[""]})", "I18N_BROWSER_OUTPUT: browser output \"\" is empty or repeated"},
      {"en-US", R"({"messages":["welcome","welcome"]})",
       "I18N_BROWSER_MESSAGE: browser message \"welcome\" is empty or repeated"},
      {"en-US", R"({"messages":["welc"]})", "I18N_BROWSER_MESSAGE: unknown browser message \"welc\" for locale \"en-US\""},
      // Checked after every message: outputs are looked up in step 5.
      {"en-US", R"({"outputs":["welcome.missing"],"messages":["nope"]})",
       "I18N_BROWSER_MESSAGE: unknown browser message \"nope\" for locale \"en-US\""},
      {"en-US", R"({"outputs":["welcome.missing"]})",
       "I18N_BROWSER_OUTPUT: unknown browser output \"welcome.missing\" for locale \"en-US\""},
  };
  for (const FailureCase& c : cases) {
    EXPECT_EQ(build(catalog(), c.locale, c.request), c.expected) << c.request;
  }
}

TEST(I18nBrowserArtifact, BrokenCompiledTextFails) {
  struct BundleCase {
    const char* text;
    const char* expected;
  };
  // The first case fails on a reference that leads nowhere. The term and the standalone comment
  // are refused although nothing refers to them, so the check covers the whole bundle and not just
  // the closure. The last text is 12 bytes long, hence the empty range 12..12 at its end.
  const BundleCase cases[] = {
      {"yelmo-a = { yelmo-z }\n",
       "I18N_BROWSER_BUNDLE: browser bundle closure refers to missing internal message \"yelmo-z\""},
      {"yelmo-a = A\n-term = T\n", "I18N_BROWSER_BUNDLE: checked browser bundle contains a non-message entry"},
      {"yelmo-a = A\n\n# note\n\nyelmo-b = B\n", "I18N_BROWSER_BUNDLE: checked browser bundle contains a non-message entry"},
      {"yelmo-a = {\n",
       "I18N_BROWSER_BUNDLE: could not parse checked browser bundle: [ParseError { range: 12..12, entry: 0..12, kind: "
       "E0028, message: \"Expected an inline expression\" }]"},
  };
  for (const BundleCase& c : cases) {
    VerifiedArtifact broken = catalog();
    // The manifest stays as it was, so the request passes selection and the failure can only come
    // from the text.
    broken.artifacts["en-US"] = c.text;
    EXPECT_EQ(build(broken, "en-US", R"({"outputs":["welcome"]})"), c.expected) << c.text;
  }
  VerifiedArtifact missing = catalog();
  // farewell is still a known output of en-US, so the lost text is reported as a bundle error and
  // not as an unknown output.
  missing.artifacts.erase("en");
  EXPECT_EQ(build(missing, "en-US", R"({"outputs":["farewell"]})"),
            "I18N_BROWSER_BUNDLE: browser partition refers to missing bundle \"en\"");
  // A bundle no selected output lives in is never read.
  EXPECT_EQ(build(missing, "en-US", R"({"outputs":["welcome.title"]})").rfind("{\"schema_version\":1", 0), 0u);
}

TEST(I18nBrowserArtifact, CutKeepsTextOrderAndEachEntrysLineEnd) {
  // b refers to c, so the cut has to drop a from the middle; the indented line belongs to c and
  // has to stay with it.
  const std::string text = "b = x { c }\na = y\nc = z\n  continued\n";
  auto cut = cut_browser_bundle(text, {"b"});
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.value(), "b = x { c }\nc = z\n  continued\n");
  // The ids are given in another order than the text has them, yet the text comes back byte for
  // byte.
  auto all = cut_browser_bundle(text, {"c", "a", "b"});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all.value(), text);
  // A reference cycle terminates.
  auto cycle = cut_browser_bundle("a = { b }\nb = { a }\nc = C\n", {"a"});
  ASSERT_TRUE(cycle.ok());
  EXPECT_EQ(cycle.value(), "a = { b }\nb = { a }\n");
}

}  // namespace
}  // namespace yelmo::i18n::compiler
