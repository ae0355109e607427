// Compiled patterns run in a runtime bundle: the compiler's output for selects, exact keys,
// ordinals, multi-line text, references and terms resolves as the authored messages mean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/compiler/pattern_compile.h"
#include "i18n/runtime/runtime_bundle.h"
#include "i18n_format_test_support.h"
#include "i18n_pattern_compile_test.h"

namespace yelmo::i18n::compiler {
namespace {

using testing_support::CompileGraph;

// Compiles one authored English source piece by piece, joins the results into a single bundle text
// under internal ids, loads that text with the runtime builder and formats it with arguments. The
// ids have to be defined before the loop, which walks the messages held by the link. The term goes
// through its own compile call and is added to the same text, since the about message refers to
// it. The expected strings then show what each authored construct resolves to.
constexpr std::string_view kSource =
    "items = { $count ->\n"
    "    [0] No items\n"
    "    [one] One item for { $name }\n"
    "   *[other] { NUMBER($count, profile: \"plain\") } items\n"
    "      on two lines\n"
    "}\n"
    "place = { NUMBER($n, type: \"ordinal\") ->\n"
    "    [one] first\n"
    "    [two] second\n"
    "    [few] third\n"
    "   *[other] nth\n"
    "}\n"
    "note =\n"
    "    first line\n"
    "      indented\n"
    "    { $name } last\n"
    "about = About { -brand }, { items }\n"
    "-brand = Yelmo\n";

TEST(CompiledRuntime, CompiledEntriesResolve) {
  CompileGraph g({std::string(kSource)});
  const ParamTypeMap types{{"count", "int"}, {"n", "int"}, {"name", "str"}};
  std::string bundle_text;
  for (const char* id : {"items", "place", "note", "about"}) g.define(MessageRef{id, std::nullopt});
  // The catalog index picks both the source to compile from and the catalog that goes into the
  // internal id, so the two have to stay paired.
  for (const auto& [reference, catalog] : g.link.messages) {
    auto compiled = g.compile(reference.message_id, types, catalog);
    ASSERT_TRUE(compiled.ok()) << compiled.error().message;
    bundle_text += internal_message_id("en", reference, g.graph.catalogs[catalog]) + " = " + compiled->text + "\n";
  }
  const MessageRef about{"about", std::nullopt};
  auto brand = compile_linked_pattern(g.graph.catalogs[0].parsed->terms.at("brand").value, about, 0, g.link, g.graph, {});
  ASSERT_TRUE(brand.ok());
  bundle_text += internal_term_id("en", "brand", g.graph.catalogs[0]) + " = " + brand->text + "\n";

  runtime::RuntimeBundleBuilder builder;
  auto added = builder.add_bundle("en", bundle_text, format::testing::test_registry(), "rev");
  ASSERT_TRUE(added.ok()) << added.error().message << "\n" << bundle_text;
  auto bundle = builder.take().at("en");

  // The id has to be one of the four compiled messages, because the lookup result is dereferenced
  // at once. Each call also requires that formatting reported no errors.
  auto format = [&](std::string_view id, fluent::FluentArgs args) {
    const std::string internal = internal_message_id("en", MessageRef{std::string(id), std::nullopt}, g.graph.catalogs[0]);
    std::vector<std::string> errors;
    std::string text = bundle->format_pattern(*bundle->message(internal)->value, args, errors);
    EXPECT_TRUE(errors.empty()) << id << ": " << fluent::error_list_text(errors);
    return text;
  };
  auto text = [](std::string value) { return fluent::FluentValue::of_text(std::move(value)); };
  EXPECT_EQ(format("items", {{"count", text("0")}, {"name", text("Ann")}}), "No items");
  // The key [0] matches by numeric value, so 0.0 selects it too.
  EXPECT_EQ(format("items", {{"count", text("0.0")}, {"name", text("Ann")}}), "No items");
  // The marks U+2068 and U+2069 isolate the inserted argument from the text around it.
  EXPECT_EQ(format("items", {{"count", text("1")}, {"name", text("Ann")}}), "One item for \u2068Ann\u2069");
  // The indent before the second line belongs to the source layout and is gone from the result.
  EXPECT_EQ(format("items", {{"count", text("5")}, {"name", text("Ann")}}), "\u20685\u2069 items\non two lines");
  EXPECT_EQ(format("place", {{"n", text("1")}}), "first");
  // English ordinals go by the last digits: 22 ends in 2 and is not 12, so it is "two", as in
  // 22nd.
  EXPECT_EQ(format("place", {{"n", text("22")}}), "second");
  EXPECT_EQ(format("place", {{"n", text("3")}}), "third");
  EXPECT_EQ(format("place", {{"n", text("4")}}), "nth");
  // The common indent of four spaces is removed, so the line indented by six keeps two.
  EXPECT_EQ(format("note", {{"name", text("Ann")}}), "first line\n  indented\n\u2068Ann\u2069 last");
  // The count reaches items through the reference, and neither the term nor the referenced message
  // gets isolation marks.
  EXPECT_EQ(format("about", {{"count", text("0")}, {"name", text("Ann")}}), "About Yelmo, No items");
}

}  // namespace
}  // namespace yelmo::i18n::compiler
