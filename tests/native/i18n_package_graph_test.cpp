// Units of the package graph: owners, package and layer checks, fallback cycles, the defining-
// catalog rule, output lookups, @param placement and the missing-parameter-type diagnostics.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "i18n/compiler/package_graph.h"
#include "i18n/fluent/parser.h"
#include "i18n_graph_test_support.h"

namespace yelmo::i18n::compiler {
namespace {

using testing_support::build_graph;
using testing_support::Cat;
using testing_support::graph_of;
using testing_support::make_inputs;
using testing_support::package;

// Flattens a result to "ok" or "CODE: message", so one expected string can stand for a graph that
// builds as well as for a failure.
std::string error_text(const I18nResult<PackageGraph>& graph) {
  if (graph.ok()) return "ok";
  return std::string(graph.error().code) + ": " + graph.error().message;
}

// core lists no exports, so it owns what its own source-locale catalogs define, here a and b. shop
// lists only c, so its b gains no owner entry. The three catalogs stay in the graph in input
// order, the de one included, and that order is what catalog indexes refer to.
TEST(PackageGraph, OwnersFromExportsAndSourceCatalogs) {
  const std::vector<Cat> cats = {
      {.path = "core/en.ftl", .package = "core", .source = "a = A\nb = B\n"},
      {.path = "core/de.ftl", .package = "core", .locale = "de", .source = "a = A\nde-only = D\n"},
      {.path = "shop/en.ftl", .package = "shop", .layer = "shop", .source = "b = B2\nc = C\n"},
  };
  PackageGraph graph = graph_of(cats, {package("core"), package("shop", "en", {"c"})});
  const std::map<std::string, std::string> owners = {{"a", "core"}, {"b", "core"}, {"c", "shop"}};
  EXPECT_EQ(graph.owners, owners);  // de-only is no source-locale message; shop's b stays core's
  EXPECT_EQ(graph.catalogs.size(), 3u);
  EXPECT_EQ(graph.catalogs[2].path, "shop/en.ftl");
  EXPECT_EQ(graph.packages.at("shop").exports, std::vector<std::string>{"c"});
}

// One graph build: the catalogs, the packages in declaration order (ownership depends on it), the
// fallback edges, and the error_text form of the outcome.
struct GraphErrorCase {
  const char* name;
  std::vector<Cat> cats;
  std::vector<PackageSpec> packages;
  FallbackMap fallbacks;
  std::string expected;
};

class PackageGraphErrors : public ::testing::TestWithParam<GraphErrorCase> {};

TEST_P(PackageGraphErrors, FirstFailure) {
  const GraphErrorCase& c = GetParam();
  EXPECT_EQ(error_text(build_graph(c.cats, c.packages, c.fallbacks)), c.expected);
}

// Leans on the defaults of Cat: path app/en.ftl, package app, locale en. The expected texts below
// repeat those defaults, so changing them breaks these cases.
const Cat kHello{.source = "hello = Hi\n"};

// Some inputs break several rules at once, so the expected text also pins the order of the checks:
// same_export_twice repeats a package and names an unknown one, yet the doubled export is
// reported. A cycle is named after the locale met a second time: a walk from de goes to fr and
// back to de, so de is named although fr is listed first. In param_on_implicit_export the empty
// export list still leaves lib the owner of x; without an owner its @param would fail as in
// param_unknown_public.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageGraphErrors,
    ::testing::Values(
        GraphErrorCase{"same_export_twice",
                       {{.package = "nowhere", .source = "hello = Hi\n"}},
                       {package("app", "en", {"x", "x"}), package("app")},
                       {},
                       "I18N_DUPLICATE_OWNER: message x is exported by both app and app"},
        // The repeat is met before its exports and before any catalog package is checked.
        GraphErrorCase{"duplicate_package",
                       {{.package = "nowhere", .source = "hello = Hi\n"}},
                       {package("app"), package("app", "en", {"hello"})},
                       {},
                       "I18N_DUPLICATE_PACKAGE: package app is declared more than once"},
        GraphErrorCase{"explicit_after_implicit",
                       {kHello, {.path = "lib/en.ftl", .package = "lib", .source = "hello = Lib\n"}},
                       {package("app"), package("lib", "en", {"hello"})},
                       {},
                       "I18N_DUPLICATE_OWNER: message hello is exported by both app and lib"},
        GraphErrorCase{"unknown_package", {kHello}, {package("lib")}, {},
                       "I18N_UNKNOWN_PACKAGE: catalog app/en.ftl names unknown package app"},
        GraphErrorCase{"no_packages", {kHello}, {}, {},
                       "I18N_UNKNOWN_PACKAGE: catalog app/en.ftl names unknown package app"},
        GraphErrorCase{"self_fallback", {kHello}, {package("app")}, {{"en", {"fr", "en"}}},
                       "I18N_FALLBACK_CYCLE: fallback graph contains a cycle through en"},
        GraphErrorCase{"two_locale_cycle", {kHello}, {package("app")}, {{"fr", {"de"}}, {"de", {"fr"}}},
                       "I18N_FALLBACK_CYCLE: fallback graph contains a cycle through de"},
        GraphErrorCase{"export_not_defined", {kHello}, {package("app", "en", {"hello", "gone"})}, {},
                       "I18N_OWNER_SOURCE_MISSING: owner app does not define exported message gone in source "
                       "locale en"},
        GraphErrorCase{"owner_source_locale_missing", {kHello}, {package("app", "fr", {"hello"})}, {},
                       "I18N_OWNER_SOURCE_MISSING: owner app does not define exported message hello in source "
                       "locale fr"},
        GraphErrorCase{"translation_declares_param",
                       {{.source = "hello = Hi\n"},
                        {.path = "app/de.ftl", .locale = "de", .source = "# @param {str} $n\nhello = Hallo { $n }\n"}},
                       {package("app")},
                       {},
                       "I18N_TRANSLATION_PARAM_DECLARATION: only the defining owner's source message or an exact "
                       "source-locale override may declare @param values for hello"},
        GraphErrorCase{"override_differs",
                       {{.source = "# @param {str} $n\n# @param {int} $k\nhello = { $n } { $k }\n"},
                        {.path = "app/en-low.ftl", .precedence = -1,
                         .source = "# @param {str} $n\n# @param {str} $k\nhello = { $n } { $k }\n"}},
                       {package("app")},
                       {},
                       "I18N_TRANSLATION_PARAM_DECLARATION: only the defining owner's source message or an exact "
                       "source-locale override may declare @param values for hello"},
        GraphErrorCase{"param_on_implicit_export",
                       {kHello, {.path = "lib/en.ftl", .package = "lib", .source = "# @param {int} $k\nx = { $k }\n"}},
                       {package("lib", "en", {}), package("app", "en", {"hello"})},
                       {},
                       "ok"},
        GraphErrorCase{"param_unknown_public",
                       {kHello, {.path = "lib/en.ftl", .package = "lib", .locale = "de",
                                 .source = "# @param {int} $k\nx = { $k }\n"}},
                       {package("app"), package("lib")},
                       {},
                       "I18N_UNKNOWN_PUBLIC_MESSAGE: message x has no defining package"}),
    [](const ::testing::TestParamInfo<GraphErrorCase>& param_info) { return std::string(param_info.param.name); });

// The mirror of explicit_after_implicit: when the explicit exporter comes first, a later package
// without an export list does not contest the message, while the reverse order is an error. The
// separate layer for lib matters, because two hello messages in the same locale, layer and
// precedence would be refused as duplicate output.
TEST(PackageGraph, ExplicitExporterFirstOwnsTheMessage) {
  PackageGraph graph = graph_of({kHello, {.path = "lib/en.ftl", .package = "lib", .layer = "lib", .source = "hello = Lib\n"}},
                                {package("lib", "en", {"hello"}), package("app")});
  EXPECT_EQ(graph.owners.at("hello"), "lib");
}

// Three identical declarations pass because each sits in its own layer, so none is a duplicate
// output, and because the @param lines match exactly. The override_differs case shows the other
// side: one changed type, int to str, is refused.
TEST(PackageGraph, ExactSourceLocaleOverrideIsAccepted) {
  const std::string declared = "# @param {str} $n - the name\nhello = Hi { $n }\n";
  // Only the locale is compared: another package's catalog in the owner's source locale may
  // repeat the declarations as well.
  auto graph = build_graph({{.source = declared},
                            {.path = "over/en.ftl", .layer = "app", .source = declared},
                            {.path = "other/en.ftl", .package = "other", .layer = "o", .source = declared + "o = O\n"}},
                           {package("app"), package("other", "en", {"o"})});
  EXPECT_TRUE(graph.ok()) << error_text(graph);
}

TEST(PackageGraph, TranslationParamDeclarationIsLocatedAtTheIdentifier) {
  auto graph = build_graph({{.source = "hello = Hi\n"},
                            {.path = "app/de.ftl", .locale = "de", .source = "# @param {str} $n\nhello = { $n }\n"}});
  ASSERT_FALSE(graph.ok());
  EXPECT_EQ(graph.error().path, "app/de.ftl");
  EXPECT_EQ(graph.error().start, 18u);
  EXPECT_EQ(graph.error().end, 23u);
  EXPECT_EQ(graph.error().line, 2u);
  EXPECT_EQ(graph.error().message_id, "hello");
}

// Duplicates are judged by locale, layer and precedence, whatever the package: a.ftl belongs to
// app and b.ftl to lib. lib exports only x, so hello has no competing exporter and the output
// check is what fails. The later catalog carries the error, the earlier one becomes the related
// location.
TEST(PackageGraph, DuplicateLayerOutputIsLocatedWithItsPreviousDefinition) {
  auto graph = build_graph({{.path = "a.ftl", .source = "hello = A\n"},
                            {.path = "b.ftl", .package = "lib", .source = "x = 1\nhello = B\n"}},
                           {package("app"), package("lib", "en", {"x"})});
  ASSERT_FALSE(graph.ok());
  const I18nError& error = graph.error();
  EXPECT_EQ(error.code, "I18N_DUPLICATE_LAYER_OUTPUT");
  EXPECT_EQ(error.message, "message hello is defined more than once in locale en, layer base, precedence 0");
  EXPECT_EQ(error.path, "b.ftl");
  EXPECT_EQ(error.start, 6u);
  EXPECT_EQ(error.end, 11u);
  EXPECT_EQ(error.line, 2u);
  EXPECT_EQ(error.column, 1u);
  EXPECT_EQ(error.message_id, "hello");
  const std::vector<I18nRelatedLocation> related = {{"previous definition is here", "a.ftl", 0, 5, 1, 1}};
  EXPECT_EQ(error.related, related);

  // A different precedence turns the second definition into an override. When both catalogs share
  // -3 they clash again, which shows that a negative precedence is compared and printed like any
  // other.
  EXPECT_TRUE(build_graph({{.path = "a.ftl", .source = "hello = A\n"},
                           {.path = "b.ftl", .precedence = -3, .source = "hello = B\n"}})
                  .ok());
  EXPECT_EQ(error_text(build_graph({{.path = "a.ftl", .precedence = -3, .source = "hello = A\n"},
                                    {.path = "b.ftl", .precedence = -3, .source = "hello = B\n"}})),
            "I18N_DUPLICATE_LAYER_OUTPUT: message hello is defined more than once in locale en, layer base, "
            "precedence -3");
}

struct RankCase {
  std::vector<Cat> cats;
  size_t expected;
};

// The greatest value wins at each step: precedence, then layer name, then path, then position in
// the input. At equal precedence 5, layer base beats app because it sorts later, even though its
// path a sorts before b. With equal layers path b beats a, and with equal paths the later catalog,
// index 1, wins. The last case puts precedence 0 above -1 before layer or path is looked at.
TEST(SelectDefiningCatalog, RanksByPrecedenceLayerPathThenOrder) {
  const std::string src = "hello = x\n";
  const RankCase cases[] = {
      {{{.path = "a", .layer = "app", .precedence = 10, .source = src},
        {.path = "b", .layer = "base", .precedence = 20, .source = src}},
       1},
      {{{.path = "b", .layer = "base", .precedence = 20, .source = src},
        {.path = "a", .layer = "app", .precedence = 10, .source = src}},
       0},
      {{{.path = "a", .layer = "base", .precedence = 5, .source = src},
        {.path = "b", .layer = "app", .precedence = 5, .source = src}},
       0},
      {{{.path = "b", .layer = "app", .source = src}, {.path = "a", .layer = "app", .source = src}}, 0},
      {{{.path = "a", .layer = "app", .source = src}, {.path = "a", .layer = "app", .source = src}}, 1},
      {{{.path = "z", .precedence = -1, .source = src}, {.path = "a", .layer = "app", .source = src}}, 1},
  };
  for (const RankCase& c : cases) {
    // The ranking needs graphs that build_graph would refuse: two catalogs that agree in locale,
    // layer and precedence and both define hello are a duplicate output there. Ties on path and
    // order can be set up only without that check.
    const PackageGraph graph = testing_support::unchecked_graph(make_inputs(c.cats));
    EXPECT_EQ(select_defining_catalog(graph, "hello", "app", "en"), c.expected) << c.cats[0].path;
  }
  // Each rival has precedence 9 but fails one filter: wrong package, wrong locale, or no hello in
  // it. Index 0 therefore wins with its default precedence, which shows that filtering comes
  // before ranking.
  const PackageGraph graph =
      testing_support::unchecked_graph(make_inputs({{.source = src}, {.package = "lib", .precedence = 9, .source = src},
                                   {.locale = "de", .precedence = 9, .source = src}, {.precedence = 9, .source = "x = 1\n"}}));
  EXPECT_EQ(select_defining_catalog(graph, "hello", "app", "en"), 0u);
  EXPECT_EQ(select_defining_catalog(graph, "nope", "app", "en"), std::nullopt);
}

// A message lookup and an output lookup can give different catalogs. high.ftl outranks low.ftl and
// supplies the value of hello, but it has no title, so hello.title resolves to index 1. Changing
// the output check to look only in the top catalog would break that.
TEST(OwnerSource, MessagesAndOutputs) {
  PackageGraph graph =
      graph_of({{.path = "high.ftl", .precedence = 2, .source = "hello = Hi\n"},
                {.path = "low.ftl", .precedence = 1, .source = "hello = Hey\n    .title = T\nbare =\n    .only = O\n"}});
  EXPECT_EQ(check_owner_source_message(graph, "hello").value(), 0u);
  EXPECT_EQ(check_owner_source_outputs(graph, {"hello", std::nullopt}).value(), 0u);
  EXPECT_EQ(check_owner_source_outputs(graph, {"hello", "title"}).value(), 1u);
  // bare is owned and defined, but it has only an attribute, so its value counts as a missing
  // output. The error has no path, since no single catalog is at fault.
  auto missing = check_owner_source_outputs(graph, {"bare", std::nullopt});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, "I18N_OWNER_SOURCE_OUTPUT_MISSING");
  EXPECT_EQ(missing.error().message, "owner source is missing output bare");
  EXPECT_FALSE(missing.error().path.has_value());
  EXPECT_EQ(check_owner_source_outputs(graph, {"hello", "alt"}).error().message,
            "owner source is missing output hello.alt");
  EXPECT_EQ(check_owner_source_message(graph, "nobody").error().message, "message nobody has no defining package");
  EXPECT_EQ(check_owner_source_outputs(graph, {"nobody", "x"}).error().message,
            "message nobody has no defining package");
}

// The three helpers' misses differ in kind: a pattern lookup gives null for an unknown message, an
// unknown attribute or a message without a value, while the definition span of an unknown message
// throws. For an unknown attribute the span falls back to the message identifier, 0 to 1 here.
TEST(OwnerSource, LookupPatternAndDefinitionSpan) {
  auto catalogs = make_inputs({{.source = "m = V\n    .a = A1\n    .a2 = A2\nattrs =\n    .t = T\n"}});
  const ParsedCatalog& parsed = *catalogs[0].parsed;
  ASSERT_NE(lookup_reference_pattern(parsed, {"m", std::nullopt}), nullptr);
  EXPECT_EQ(lookup_reference_pattern(parsed, {"m", "a2"})->span.start, 28u);
  EXPECT_EQ(lookup_reference_pattern(parsed, {"attrs", std::nullopt}), nullptr);
  EXPECT_EQ(lookup_reference_pattern(parsed, {"m", "b"}), nullptr);
  EXPECT_EQ(lookup_reference_pattern(parsed, {"x", std::nullopt}), nullptr);
  EXPECT_EQ(reference_definition_span(parsed, {"m", std::nullopt}), (fluent::Span{0, 1}));
  EXPECT_EQ(reference_definition_span(parsed, {"m", "a2"}), (fluent::Span{23, 25}));
  EXPECT_EQ(reference_definition_span(parsed, {"m", "zz"}), (fluent::Span{0, 1}));
  EXPECT_THROW(reference_definition_span(parsed, {"x", std::nullopt}), support::InternalFault);
}

// c is reached both through b and directly from a. It is finished by the second visit, not still
// being visited, so this is no cycle. c has no entry of its own and still ends up in done as a
// leaf, and visiting must be empty again after a successful walk.
TEST(FallbackCycles, DiamondsPassAndDoneSetCarriesOver) {
  const FallbackMap diamond = {{"a", {"b", "c"}}, {"b", {"c"}}};
  std::set<std::string> visiting;
  std::set<std::string> done;
  ASSERT_TRUE(check_fallback_cycles("a", diamond, visiting, done).ok());
  EXPECT_TRUE(visiting.empty());
  EXPECT_EQ(done, (std::set<std::string>{"a", "b", "c"}));

  // A chain far longer than any stack could recurse through.
  FallbackMap chain;
  for (int i = 0; i < 200000; ++i) chain["l" + std::to_string(i)] = {"l" + std::to_string(i + 1)};
  done.clear();
  EXPECT_TRUE(check_fallback_cycles("l0", chain, visiting, done).ok());
  // The last link now leads back into the chain at l7, so the error names l7 and not the starting
  // point l0. done is cleared before both walks so that neither begins with l0 already marked as
  // finished.
  chain["l200000"] = {"l7"};
  done.clear();
  EXPECT_EQ(check_fallback_cycles("l0", chain, visiting, done).error().message,
            "fallback graph contains a cycle through l7");
}

// Spans cover the name without its dollar sign, so $x at byte 8 gives 9 to 10. y occurs in the
// NUMBER call at 23 and again in a variant at 75, and the first one is returned. The walk covers
// call arguments, selectors and variants, while k is the name of an argument and not a variable,
// so it has no use.
TEST(FindVariableUseSpan, FirstUseInWalkOrder) {
  auto resource = fluent::parse_resource(std::string_view(
      "m = a { $x } { NUMBER($y, minimumFractionDigits: 2) } { $z ->\n   *[one] { $y } { $w }\n   } { -t(k: 1) }\n"));
  ASSERT_TRUE(resource.ok());
  const auto& message = std::get<fluent::Message>(resource->body.at(0).node);
  const fluent::Pattern& pattern = *message.value;
  EXPECT_EQ(find_variable_use_span(pattern, "x"), (fluent::Span{9, 10}));
  EXPECT_EQ(find_variable_use_span(pattern, "y"), (fluent::Span{23, 24}));
  EXPECT_EQ(find_variable_use_span(pattern, "z"), (fluent::Span{57, 58}));
  EXPECT_EQ(find_variable_use_span(pattern, "w"), (fluent::Span{82, 83}));
  EXPECT_EQ(find_variable_use_span(pattern, "k"), std::nullopt);
}

// Turns a failed check into one "CODE: message" line, so an error cannot pass for an empty list of
// diagnostics.
std::vector<std::string> diagnostic_lines(const I18nResult<std::vector<CompilerDiagnostic>>& result) {
  std::vector<std::string> lines;
  if (!result.ok()) return {std::string(result.error().code) + ": " + result.error().message};
  for (const CompilerDiagnostic& d : result.value()) {
    lines.push_back(d.code + "|" + d.severity + "|" + d.message + "|" + d.path + "|" + std::to_string(d.start) + "-" +
                    std::to_string(d.end) + "|" + std::to_string(d.line) + ":" + std::to_string(d.column) + "|" +
                    d.message_id);
  }
  return lines;
}

// a.ftl is reported before b.ftl although it is given second and lies in layer z. Within a file
// the order is by position: zed before attr, and $v before $u. The second $v of attr, in its
// attribute, is not reported again, the declared $n is left out, and the de translation's $other
// is ignored. Offsets and columns point past the dollar sign, so $extra at 33 is reported as
// 34-39.
TEST(MissingParamTypes, WarningPolicyReportsFirstUses) {
  PackageGraph graph = graph_of({{.path = "b.ftl", .source = "hi = Hi{$name}\n"},
                                 {.path = "a.ftl",
                                  .layer = "z",
                                  .source = "# @param {int} $n\nzed = { $n } { $extra }\n"
                                            "attr = { $v ->\n   *[x] X\n   }\n    .t = { $u } { $v }\n"},
                                 {.path = "a.ftl", .locale = "de", .source = "hi = Hallo { $other }\n"}});
  const std::vector<std::string> expected = {
      "yelmo.i18n.missing-param-type|warning|Message zed uses $extra without an @param type declaration.|a.ftl|"
      "34-39|2:17|zed",
      "yelmo.i18n.missing-param-type|warning|Message attr uses $v without an @param type declaration.|a.ftl|"
      "52-53|3:11|attr",
      "yelmo.i18n.missing-param-type|warning|Message attr uses $u without an @param type declaration.|a.ftl|"
      "84-85|6:13|attr",
      "yelmo.i18n.missing-param-type|warning|Message hi uses $name without an @param type declaration.|b.ftl|"
      "9-13|1:10|hi",
  };
  EXPECT_EQ(diagnostic_lines(check_missing_param_types(graph)), expected);
}

TEST(MissingParamTypes, OnlyTheWarningPolicyReports) {
  for (MissingParamTypePolicy policy : {MissingParamTypePolicy::kIgnore, MissingParamTypePolicy::kError}) {
    PackageGraph graph = graph_of({{.policy = policy, .source = "hi = Hi{$name}\n"}});
    EXPECT_TRUE(diagnostic_lines(check_missing_param_types(graph)).empty());
  }
  // A message nobody owns is never looked at.
  PackageGraph graph = graph_of({{.source = "hi = Hi\nprivate = { $x }\n"}}, {package("app", "en", {"hi"})});
  // private is absent from app's explicit export list, so its undeclared $x gives no diagnostic
  // even under the default policy, which does warn in the test above.
  EXPECT_TRUE(diagnostic_lines(check_missing_param_types(graph)).empty());
}

}  // namespace
}  // namespace yelmo::i18n::compiler
