// The Fluent bundle and resolver: patterns, references, selects, fallbacks with their errors, and
// the limits that keep hostile resources from exhausting the stack or expanding without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/fluent/parser.h"
#include "i18n/fluent/resolver.h"

namespace yelmo::i18n::fluent {
namespace {

// Builds a bundle from Fluent source text, formats messages through it and compares both the text
// and the collected error strings. bundle_of expects the source to parse and load with nothing to
// report, so a test of conflicting entries has to call parse_resource and add_resource itself.
// format looks up one message and hands its value to format_pattern, which returns the text and
// appends errors to the vector it is given, so a failed part never hides the rest. Custom
// functions have to be added to the bundle before a message that calls them is formatted.
FluentBundle bundle_of(std::string_view source, bool isolating = false) {
  FluentBundle bundle("en");
  bundle.set_use_isolating(isolating);
  auto resource = parse_resource(source);
  EXPECT_TRUE(resource.ok());
  // Syntax errors are kept beside the parsed entries, so ok() alone would let a typo in a test's
  // source pass unnoticed.
  EXPECT_TRUE(resource->errors.empty());
  EXPECT_TRUE(bundle.add_resource(std::move(resource).value()).empty());
  return bundle;
}

struct Formatted {
  std::string text;
  std::vector<std::string> errors;
};

Formatted format(const FluentBundle& bundle, std::string_view id, const FluentArgs& args = {}) {
  Formatted out;
  const Message* message = bundle.message(id);
  EXPECT_NE(message, nullptr) << id;
  // An unknown id has already failed the test above; the return avoids the null access. A message
  // without a value also ends here, with empty text and no errors.
  if (message == nullptr || !message->value) return out;
  out.text = bundle.format_pattern(*message->value, args, out.errors);
  return out;
}

TEST(FluentResolver, PatternsReferencesAndSelects) {
  const FluentBundle bundle = bundle_of(
      "-brand = Yelmo\n"
      "    .short = Y\n"
      "short = { -brand.short ->\n"
      "    [Y] short Y\n"
      "   *[other] other\n"
      "}\n"
      "-greet = Hi { $who }\n"
      "hello = Hello, { $name }!\n"
      "multi =\n"
      "    First line\n"
      "    second { \"lit\\u0041\" } { 1.50 }\n"
      "ref = [{ hello }] [{ attrs.title }] [{ -brand }]\n"
      "attrs =\n"
      "    .title = Title\n"
      "term-args = { -greet(who: \"Ann\") }\n"
      "pick = { $kind ->\n"
      "    [cat] Cat\n"
      "   *[other] Other { $kind }\n"
      "}\n"
      "nested = { { $name } }\n");
  FluentArgs args{{"name", FluentValue::of_text("Ann")}, {"kind", FluentValue::of_text("cat")}};
  const std::pair<const char*, const char*> cases[] = {
      {"hello", "Hello, Ann!"},
      {"multi", "First line\nsecond litA 1.50"},
      {"ref", "[Hello, Ann!] [Title] [Yelmo]"},
      {"term-args", "Hi Ann"},
      {"short", "short Y"},
      {"pick", "Cat"},
      {"nested", "Ann"},
  };
  for (const auto& [id, text] : cases) {
    Formatted out = format(bundle, id, args);
    EXPECT_EQ(out.text, text) << id;
    EXPECT_TRUE(out.errors.empty()) << id << ": " << (out.errors.empty() ? "" : out.errors[0]);
  }
  // An insert would keep the existing "cat". With "dog" no variant key matches, so the default is
  // taken and its inner placeable is formatted too.
  args.insert_or_assign("kind", FluentValue::of_text("dog"));
  EXPECT_EQ(format(bundle, "pick", args).text, "Other dog");
}

TEST(FluentResolver, NumberSelectorsMatchNumberKeys) {
  // 1.0 matches the key 1 by value although the two are written differently. The [one] variant
  // comes first and must be passed over.
  const FluentBundle bundle = bundle_of("n = { 1.0 ->\n    [one] word\n    [1] number\n   *[other] default\n}\n");
  EXPECT_EQ(format(bundle, "n").text, "number");
}

TEST(FluentResolver, UnresolvedPartsAreFallbacksAndErrors) {
  const FluentBundle bundle = bundle_of(
      "a = { $missing } { nope } { -nope } { attrs.nope } { only-attrs } { NOFN() }\n"
      "attrs = x\n"
      "only-attrs =\n"
      "    .t = T\n"
      "term-scope = { -t }\n"
      "-t = { $name }\n");
  // The errors are expected in the order of the placeables. The message only-attrs exists but has
  // no value, which is a different error from an unknown name.
  Formatted out = format(bundle, "a", {{"name", FluentValue::of_text("Ann")}});
  EXPECT_EQ(out.text, "{$missing} {nope} {-nope} {attrs.nope} {only-attrs} {NOFN()}");
  EXPECT_EQ(out.errors, (std::vector<std::string>{"Unknown variable: $missing", "Unknown message: nope",
                                                  "Unknown term: -nope", "Unknown attribute: attrs.nope",
                                                  "No value: only-attrs", "Unknown function: NOFN()"}));
  // A term sees only its own call's arguments.
  out = format(bundle, "term-scope", {{"name", FluentValue::of_text("Ann")}});
  EXPECT_EQ(out.errors, (std::vector<std::string>{"Unknown variable: $name"}));
}

TEST(FluentResolver, FunctionsGetArgumentsAndErrorValuesAreReported) {
  FluentBundle bundle = bundle_of("call = { ECHO($a, 5, \"s\", k: \"v\", n: 2) }\nfail = x { FAIL() } y\n");
  // Writes positional values as "value;" and named ones as "name=value;", so the expected text
  // shows the order, the split between the two lists and the conversion of literals in one string.
  ASSERT_TRUE(bundle.add_function("ECHO", [](std::span<const FluentValue> positional, std::span<const NamedValue> named) {
    std::string out;
    for (const FluentValue& value : positional) out += fluent_value_text(value).value_or("?") + ";";
    for (const NamedValue& value : named) out += std::string(value.name) + "=" + fluent_value_text(value.value).value_or("?") + ";";
    return FluentValue::of_text(out);
  }));
  ASSERT_TRUE(bundle.add_function("FAIL", [](auto, auto) { return FluentValue::error(); }));
  // A name can be registered once. The refused second function leaves the first in place, as the
  // {FAIL()} fallback below shows.
  EXPECT_FALSE(bundle.add_function("FAIL", [](auto, auto) { return FluentValue::of_text(""); }));

  Formatted out = format(bundle, "call", {{"a", FluentValue::of_text("A")}});
  EXPECT_EQ(out.text, "A;5;s;k=v;n=2;");
  EXPECT_TRUE(out.errors.empty());
  out = format(bundle, "fail");
  EXPECT_EQ(out.text, "x {FAIL()} y");
  EXPECT_EQ(out.errors, (std::vector<std::string>{"Function FAIL() failed"}));
}

TEST(FluentResolver, ValueTextOfNumbersIsShortestWithoutExponent) {
  EXPECT_EQ(fluent_value_text(FluentValue::of_number("5", 5)), "5");
  // The text comes from the numeric value and not from the written form: "0.250" gives 0.25, and
  // 1e21 is spelled out in 22 digits. A literal placed directly in a pattern keeps its digits
  // instead, like 1.50 in the first test.
  EXPECT_EQ(fluent_value_text(FluentValue::of_number("0.250", 0.25)), "0.25");
  EXPECT_EQ(fluent_value_text(FluentValue::of_number("1e21", 1e21)), "1000000000000000000000");
  EXPECT_EQ(fluent_value_text(FluentValue::error()), std::nullopt);
}

TEST(FluentResolver, IsolationWrapsPlaceablesOfLongerPatterns) {
  const std::string_view source = "a = Hi { $x }\nb = { $x }\n";
  const FluentArgs args{{"x", FluentValue::of_text("X")}};
  EXPECT_EQ(format(bundle_of(source, true), "a", args).text, "Hi \u2068X\u2069");
  // The marks U+2068 and U+2069 separate a value's text direction from the text around it. Pattern
  // b is nothing but its placeable, so it stays unwrapped even with isolation on.
  EXPECT_EQ(format(bundle_of(source, true), "b", args).text, "X");
  EXPECT_EQ(format(bundle_of(source, false), "a", args).text, "Hi X");
}

TEST(FluentResolver, ConflictingEntriesAreReportedAndTheFirstKept) {
  // Built by hand because bundle_of expects add_resource to report nothing.
  FluentBundle bundle("en");
  auto resource = parse_resource("a = first\na = second\n-t = x\n-t = y\nt = message\n");
  ASSERT_TRUE(resource.ok());
  EXPECT_EQ(bundle.add_resource(std::move(resource).value()),
            (std::vector<std::string>{"Attempt to override an existing message: a",
                                      "Attempt to override an existing term: -t"}));
  EXPECT_EQ(format(bundle, "a").text, "first");
  // Terms and messages are named apart, so -t and t do not conflict. The lookup takes the term's
  // name without its dash.
  EXPECT_NE(bundle.term("t"), nullptr);
  EXPECT_NE(bundle.message("t"), bundle.message("a"));
}

TEST(FluentResolver, CyclesDeepChainsAndExpansionStop) {
  // Resolving a enters b, which refers back to a while a is still open, so the error names a and
  // is reported once.
  Formatted out = format(bundle_of("a = { b }\nb = x{ a }\n"), "a");
  EXPECT_EQ(out.errors, (std::vector<std::string>{"Cyclic reference: a"}));

  std::string chain;
  // Each message holds a single reference to the next, so nesting grows by a level per message
  // while the output stays tiny. This reaches the depth limit and not the placeable limit.
  for (int i = 0; i < 2000; ++i) chain += "m" + std::to_string(i) + " = { m" + std::to_string(i + 1) + " }\n";
  chain += "m2000 = end\n";
  out = format(bundle_of(chain), "m0");
  ASSERT_FALSE(out.errors.empty());
  EXPECT_EQ(out.errors.front(), "Too many nested placeables or references");

  // Each entry refers twice to the next, so e0 would expand to 2^30 copies of x from 31 short
  // lines. The nesting is shallow enough to pass the depth limit, which leaves the count of
  // placeables to stop it.
  std::string doubling = "e30 = x\n";
  for (int i = 29; i >= 0; --i) {
    doubling += "e" + std::to_string(i) + " = { e" + std::to_string(i + 1) + " }{ e" + std::to_string(i + 1) + " }\n";
  }
  out = format(bundle_of(doubling), "e0");
  // One error in total: the whole expansion ends at the limit, where going on would add an error
  // for each placeable still waiting.
  EXPECT_EQ(out.errors, (std::vector<std::string>{"Too many placeables"}));
  EXPECT_LT(out.text.size(), 2 * kMaxPlaceables);
}

}  // namespace
}  // namespace yelmo::i18n::fluent
