// Runtime bundles: the four message functions called as the resolver calls them, and the bundle
// steps of the artifact load (locale, source and conflict errors).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/argument_forms.h"
#include "i18n/runtime/runtime_bundle.h"
#include "i18n_format_test_support.h"

namespace yelmo::i18n::runtime {
namespace {

using fluent::FluentValue;
using fluent::NamedValue;

// Looks the bundle up under the locale exactly as passed in, because the builder's keys are not
// canonicalised. Failure to add is recorded without ending the test, so the lookup still runs.
std::shared_ptr<const RuntimeBundle> make_bundle(std::string_view locale, std::string_view source = "m = x\n") {
  RuntimeBundleBuilder builder;
  auto added = builder.add_bundle(locale, source, format::testing::test_registry(), "rev");
  EXPECT_TRUE(added.ok()) << (added.ok() ? "" : added.error().message);
  return builder.take().at(std::string(locale));
}

FluentValue text(std::string value) { return FluentValue::of_text(std::move(value)); }

// The call's result text, or "error".
std::string call(const RuntimeBundle& bundle, std::string_view name, std::vector<FluentValue> positional,
                 std::vector<NamedValue> named = {}) {
  // `EXPECT_NE` does not stop the helper, so the early return keeps a null function from being
  // called. "missing" differs from "error", so an absent function cannot satisfy a case that
  // expects a refusal.
  const fluent::FluentFunction* function = bundle.function(name);
  EXPECT_NE(function, nullptr) << name;
  if (function == nullptr) return "missing";
  FluentValue value = (*function)(positional, named);
  return value.is_error() ? "error" : value.text;
}

TEST(RuntimeBundle, YelmoTextIsolatesCleanText) {
  auto bundle = make_bundle("en");
  // U+2068 and U+2069 are the Unicode first strong isolate and pop directional isolate; they keep
  // the direction of the inserted text from affecting the text around it.
  EXPECT_EQ(call(*bundle, "YELMO_TEXT", {text("Ann")}), "\u2068Ann\u2069");
  EXPECT_EQ(call(*bundle, "YELMO_TEXT", {FluentValue::of_number("5", 5)}), "\u20685\u2069");
  // A line feed, a paragraph separator and a right-to-left mark each refuse the whole value; they
  // are not stripped from it.
  for (const char* bad : {"a\nb", "a\u2029", "a\u200F"}) EXPECT_EQ(call(*bundle, "YELMO_TEXT", {text(bad)}), "error");
  EXPECT_EQ(call(*bundle, "YELMO_TEXT", {text("Ann")}, {{"x", text("1")}}), "error");
  EXPECT_EQ(call(*bundle, "YELMO_TEXT", {}), "error");
  EXPECT_EQ(call(*bundle, "YELMO_TEXT", {FluentValue::error()}), "error");
}

TEST(RuntimeBundle, SlotPassesMarkersOnly) {
  auto bundle = make_bundle("en");
  const std::string marker = make_slot_marker("link", {});
  // The marker comes back unchanged, without the isolates that YELMO_TEXT adds, while ordinary
  // text is refused.
  EXPECT_EQ(call(*bundle, "SLOT", {text(marker)}), marker);
  EXPECT_EQ(call(*bundle, "SLOT", {text("word")}), "error");
  EXPECT_EQ(call(*bundle, "SLOT", {text(marker)}, {{"x", text("1")}}), "error");
}

TEST(RuntimeBundle, NumberFormatsByProfile) {
  auto bundle = make_bundle("de");
  // German groups with a dot and uses a decimal comma. The trailing zero of the input text
  // survives, and the result is isolated as text is.
  EXPECT_EQ(call(*bundle, "NUMBER", {text("1234.50")}, {{"profile", text("plain")}}), "\u20681.234,50\u2069");
  // The profile must be named, must exist in the registry and must be the sole option; each of the
  // next three calls breaks one of these rules.
  EXPECT_EQ(call(*bundle, "NUMBER", {text("1")}, {{"profile", text("nope")}}), "error");
  EXPECT_EQ(call(*bundle, "NUMBER", {text("1")}, {{"profile", text("plain")}, {"x", text("y")}}), "error");
  EXPECT_EQ(call(*bundle, "NUMBER", {text("1")}), "error");
  EXPECT_EQ(call(*bundle, "NUMBER", {text("abc")}, {{"profile", text("plain")}}), "error");
}

TEST(RuntimeBundle, PluralSelectsExactKeysThenCategories) {
  auto en = make_bundle("en");
  struct Case {
    const char* value;
    std::vector<NamedValue> named;
    const char* expected;
  };
  // "1.0" has a visible fraction digit, so its English category is `other`, yet it equals 1 as a
  // number and matches the exact entry `1:exact-x`. Exact entries are tried in turn, so
  // `x:exact-a` is passed over before 0.5 matches, but an empty list, an entry without a colon or
  // a trailing comma is an error. The mode is looked at after the exact entries: `both` fails for
  // 3 unless `3:exact-3` has already matched.
  const Case cases[] = {
      {"1", {}, "one"},
      {"1.0", {}, "other"},
      {"1", {{"exact", text("1:exact-x")}}, "exact-x"},
      {"1.0", {{"exact", text("1:exact-x")}}, "exact-x"},
      {"2", {{"mode", text("ordinal")}}, "two"},
      {"3", {{"mode", text("ordinal")}}, "few"},
      {"0.50", {{"exact", text("0.5:exact-a")}}, "exact-a"},
      {"0.5", {{"exact", text("x:exact-a,0.5:exact-b")}}, "exact-b"},
      {"0.5", {{"exact", text("")}}, "error"},
      {"0.5", {{"exact", text("0.5")}}, "error"},
      {"7", {{"exact", text("1:exact-a,")}}, "error"},
      {"abc", {}, "error"},
      {"3", {{"mode", text("both")}}, "error"},
      {"3", {{"exact", text("3:exact-3")}, {"mode", text("both")}}, "exact-3"},
      {"3", {{"other", text("x")}}, "error"},
      {"-1", {}, "one"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(*en, "YELMO_PLURAL", {text(c.value)}, c.named), c.expected) << c.value;
  }
  EXPECT_EQ(call(*en, "YELMO_PLURAL", {}), "error");
  // The category rules follow the bundle's locale: 5 and 2 are both `other` as English cardinals,
  // but `many` and `few` in Polish.
  auto pl = make_bundle("pl");
  EXPECT_EQ(call(*pl, "YELMO_PLURAL", {text("5")}), "many");
  EXPECT_EQ(call(*pl, "YELMO_PLURAL", {text("2")}), "few");
}

TEST(RuntimeBundle, LoadStepsReportLocaleSourceAndConflicts) {
  // One builder serves all the steps, so that the checks at the end also show that refused sources
  // left nothing behind.
  RuntimeBundleBuilder builder;
  const auto registry = format::testing::test_registry();
  // A language subtag needs at least two letters, so the locale fails before its source matters.
  auto bad_locale = builder.add_bundle("e", "m = x\n", registry, "rev");
  ASSERT_FALSE(bad_locale.ok());
  EXPECT_EQ(bad_locale.error().code, "I18N_ARTIFACT_LOCALE");
  EXPECT_EQ(bad_locale.error().message, "invalid artifact locale e: The given language subtag is invalid");

  auto syntax = builder.add_bundle("en", "m = { \n", registry, "rev");
  ASSERT_FALSE(syntax.ok());
  EXPECT_EQ(syntax.error().code, "I18N_ARTIFACT_SOURCE");
  // Just the start is compared, as the rest is the parser's own error detail.
  EXPECT_TRUE(syntax.error().message.starts_with("invalid linked artifact: [ParseError { range: ")) << syntax.error().message;

  // Each message parses by itself; the clash shows up when the resource is added, hence a conflict
  // code and not a source code.
  auto twice = builder.add_bundle("en", "m = x\nm = y\n", registry, "rev");
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().code, "I18N_ARTIFACT_CONFLICT");
  EXPECT_EQ(twice.error().message, "artifact resource conflict: [Attempt to override an existing message: m]");

  ASSERT_TRUE(builder.add_bundle("EN-us", "m = x\nattrs-only =\n    .a = A\n-t = T\n", registry, "rev").ok());
  // Queries use the spelling given to `add_bundle`; the bundle's own `locale()` is the canonical
  // `en-US`.
  EXPECT_TRUE(builder.has_message_value("EN-us", "m"));
  // A message with attributes alone has no value to format, and `-t` is a term, which is not found
  // as a message.
  EXPECT_FALSE(builder.has_message_value("EN-us", "attrs-only"));
  EXPECT_FALSE(builder.has_message_value("EN-us", "t"));
  // The refused "en" source above defined `m` twice, and neither definition was kept.
  EXPECT_FALSE(builder.has_message_value("en", "m"));
  EXPECT_EQ(builder.take().at("EN-us")->locale(), "en-US");
}

TEST(RuntimeBundle, CompiledMessagesResolveThroughTheFunctions) {
  // The function results drive variant choice: YELMO_PLURAL returns a text that is compared with
  // the variant keys. For a count of 0, `exact: "0:exact-0"` returns `exact-0`, which picks
  // `[exact-0]`.
  auto bundle = make_bundle("en",
                            "m = { YELMO_PLURAL($count) ->\n"
                            "    [one] { NUMBER($count, profile: \"plain\") } item for { YELMO_TEXT($name) }\n"
                            "   *[other] { NUMBER($count, profile: \"plain\") } items\n"
                            "}\n"
                            "sel = { YELMO_PLURAL($count, exact: \"0:exact-0\") ->\n"
                            "    [exact-0] none\n"
                            "    [one] one\n"
                            "   *[other] many\n"
                            "}\n");
  // The list is shared by all the calls and checked once at the end, so an error in an earlier
  // call still fails the test.
  std::vector<std::string> errors;
  fluent::FluentArgs args{{"count", text("0")}, {"name", text("Ann")}};
  EXPECT_EQ(bundle->format_pattern(*bundle->message("sel")->value, args, errors), "none");
  // 1 is not in the exact list, so the result is its category, `one`. The same argument then fills
  // both placeables of `m`, each isolated separately.
  args.insert_or_assign("count", text("1"));
  EXPECT_EQ(bundle->format_pattern(*bundle->message("sel")->value, args, errors), "one");
  EXPECT_EQ(bundle->format_pattern(*bundle->message("m")->value, args, errors),
            "\u20681\u2069 item for \u2068Ann\u2069");
  args.insert_or_assign("count", text("1000"));
  EXPECT_EQ(bundle->format_pattern(*bundle->message("sel")->value, args, errors), "many");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace yelmo::i18n::runtime
