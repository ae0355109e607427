// Units of the reference walks: the owner-graph walk and its interfaces, the per-locale reference
// walk and its LinkGraph, cycles, depth, the type merge and the compiled-text bidi scan.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "i18n/compiler/link_graph.h"
#include "i18n/fluent/parser.h"
#include "i18n_graph_test_support.h"

namespace yelmo::i18n::compiler {
namespace {

using testing_support::Cat;
using testing_support::graph_of;
using testing_support::package;

// Without an attribute the reference means the message itself. ref("a") and ref("a", "t") are
// different keys and different nodes of a walk.
MessageRef ref(std::string id, std::optional<std::string> attribute = std::nullopt) {
  return MessageRef{std::move(id), std::move(attribute)};
}

// Success gives a bare "ok" without the value, so this works for any result type and tests check
// the value on their own.
template <typename T>
std::string outcome(const I18nResult<T>& result) {
  if (result.ok()) return "ok";
  return std::string(result.error().code) + ": " + result.error().message;
}

// The reference walk of `reference` in `locale` with a fresh graph and path.
I18nResult<LinkGraph> link(const PackageGraph& graph, std::string_view locale, const MessageRef& reference) {
  // The graph starts with its locale and no messages or terms. The walk fills it and uses the path
  // for the nodes it is currently inside, so both must start empty for an independent result.
  LinkGraph result{std::string(locale), {}, {}};
  VisitPath path;
  auto walked = walk_message_references(graph, locale, reference, result, path);
  if (!walked.ok()) return support::unexpected(std::move(walked).error());
  // A walk that succeeds must have removed each node it put on the path; a leftover would look
  // like a cycle to a later walk sharing that path. Failed walks have returned above, and their
  // path is simply dropped.
  if (!path.empty()) throw std::runtime_error("a successful walk left nodes on its path");
  return result;
}

// The text in expected is compared with the outcome of both walks, which must agree.
struct CycleCase {
  const char* source;
  const char* output;
  const char* expected;
};

TEST(ReferenceWalks, CyclesAreReportedAtTheFirstNodeMetAgain) {
  // The error names the node met twice, not the place where the walk began. From a the fourth case
  // goes to -t, then -u, then -t again, so it reports -t although a was the start. In the third
  // case the path is a, b.t, a: the cycle runs through an attribute and closes at a.
  const CycleCase cases[] = {
      {"a = { a }\n", "a", "I18N_REFERENCE_CYCLE: public reference cycle reaches a"},
      {"a = { b }\nb = { a }\n", "a", "I18N_REFERENCE_CYCLE: public reference cycle reaches a"},
      {"a = { b.t }\nb = B\n    .t = { a }\n", "a", "I18N_REFERENCE_CYCLE: public reference cycle reaches a"},
      {"a = { -t }\n-t = { -u }\n-u = { -t }\n", "a", "I18N_REFERENCE_CYCLE: message/term reference cycle reaches -t"},
      // Attribute references and terms are nodes of their own: none of these is a cycle.
      {"a = { a.t }\n    .t = T\n", "a", "ok"},
      {"a = { -a }\n-a = { b }\nb = B\n", "a", "ok"},
  };
  for (const CycleCase& c : cases) {
    // graph_of throws if building fails, so reaching the walks also shows that a cyclic source
    // still makes a graph. Finding cycles is left to the walks.
    PackageGraph graph = graph_of({{.source = c.source}});
    EXPECT_EQ(outcome(run_owner_graph_walk(graph, ref(c.output))), c.expected) << c.source;
    EXPECT_EQ(outcome(link(graph, "en", ref(c.output))), c.expected) << c.source;
  }
}

TEST(OwnerGraphWalk, InterfaceOfDeclaredAndUndeclaredParameters) {
  const std::string source =
      "# @param {str} $name - who\n# @param {int} $count\nmsg = { $name } { $count } { $free } { shared }\n"
      "# @param {str} $name\nshared = { $name } { $name }\n";
  PackageGraph graph = graph_of({{.path = "m.ftl", .source = source}});
  auto interface = run_owner_graph_walk(graph, ref("msg"));
  ASSERT_TRUE(interface.ok()) << outcome(interface);
  // $name is declared by msg and by shared, so it keeps both declarations, yet its two uses inside
  // shared add just one. It counts as direct because msg uses it itself. $free has no annotation
  // and gets type scalar with annotated false.
  const ParameterInterface expected = {
      {"count", {"int", true, {{"m.ftl", 29, 48, 2, 3, std::nullopt, true}}}},
      {"free", {"scalar", true, {{"m.ftl", 79, 83, 3, 31, std::nullopt, false}}}},
      {"name",
       {"str",
        true,
        {{"m.ftl", 2, 26, 1, 3, std::string("who"), true}, {"m.ftl", 99, 117, 4, 3, std::nullopt, true}}}},
  };
  EXPECT_EQ(*interface, expected);
  // The same walk reduced to names and types, without spans or declarations.
  EXPECT_EQ(resolve_param_type_names(graph, ref("msg")).value(),
            (ParamTypeMap{{"count", "int"}, {"free", "scalar"}, {"name", "str"}}));
}

TEST(OwnerGraphWalk, SecondReferenceMergesWithoutDuplicates) {
  // a reaches b twice. The second reference must merge the same declaration into itself, which
  // leaves one entry and not two.
  PackageGraph graph = graph_of({{.source = "# @param {str} $n\nb = { $n }\na = { b } { b } x\n"}});
  auto interface = run_owner_graph_walk(graph, ref("a"));
  ASSERT_TRUE(interface.ok()) << outcome(interface);
  ASSERT_EQ(interface->size(), 1u);
  const ParameterMetadata& n = interface->at("n");
  EXPECT_EQ(n.type_name, "str");
  // a does not use $n in its own pattern; it inherits the parameter through b.
  EXPECT_FALSE(n.direct);
  EXPECT_EQ(n.declarations.size(), 1u);
}

TEST(OwnerGraphWalk, MissingParamPolicies) {
  // At the level of the interface these two policies give the same result: the variable is
  // accepted as an unannotated scalar.
  for (MissingParamTypePolicy policy : {MissingParamTypePolicy::kIgnore, MissingParamTypePolicy::kWarning}) {
    PackageGraph graph = graph_of({{.policy = policy, .source = "hi = Hi { $who }\n"}});
    const ParameterInterface interface = run_owner_graph_walk(graph, ref("hi")).value();
    const ParameterMetadata& who = interface.at("who");
    EXPECT_EQ(who.type_name, "scalar");
    ASSERT_EQ(who.declarations.size(), 1u);
    EXPECT_FALSE(who.declarations[0].annotated);
    // Byte 11 is the w of who in "hi = Hi { $who }"; the brace is at 8 and the dollar sign at 10.
    EXPECT_EQ(who.declarations[0].start, 11u);
  }
  // The leading message moves hi to offset 6, so a span that was wrongly relative to the message
  // would show up. The error covers the message id, 6 to 8, and not the variable.
  PackageGraph graph = graph_of({{.path = "e.ftl", .policy = MissingParamTypePolicy::kError,
                                  .source = "x = 1\nhi = Hi { $who }\n"}});
  auto walked = run_owner_graph_walk(graph, ref("hi"));
  EXPECT_EQ(outcome(walked), "I18N_PARAM_MISSING: message hi uses $who without an @param declaration");
  EXPECT_EQ(walked.error().path, "e.ftl");
  EXPECT_EQ(walked.error().start, 6u);
  EXPECT_EQ(walked.error().end, 8u);
  EXPECT_EQ(walked.error().message_id, "hi");
}

TEST(OwnerGraphWalk, OutputsTakeTheirOwnPatternAndTheMessageDeclarations) {
  // The attribute output has only the attribute's variable, and $v's use span comes from the
  // message's value first.
  PackageGraph graph = graph_of({{.source = "m = { $v }\n    .t = { $t } { $v }\n"}});
  auto interface = run_owner_graph_walk(graph, ref("m", "t"));
  ASSERT_TRUE(interface.ok()) << outcome(interface);
  EXPECT_EQ(interface->size(), 2u);
  // The pattern of the attribute decides which variables belong to the output, here t and v, but
  // the place of $v is its first use in the whole message: byte 7, in the value.
  EXPECT_EQ(interface->at("v").declarations.at(0).start, 7u);
  // A declared but unused parameter, and an output the owner's source lacks, pass through.
  EXPECT_EQ(outcome(run_owner_graph_walk(graph_of({{.source = "# @param {str} $gone\nm = M\n"}}), ref("m"))),
            "I18N_PARAM_UNUSED: source message m declares unused $gone");
  EXPECT_EQ(outcome(run_owner_graph_walk(graph, ref("m", "zz"))),
            "I18N_OWNER_SOURCE_OUTPUT_MISSING: owner source is missing output m.zz");
  EXPECT_EQ(outcome(run_owner_graph_walk(graph, ref("nobody"))),
            "I18N_UNKNOWN_PUBLIC_MESSAGE: message nobody has no defining package");
}

TEST(OwnerGraphWalk, TransitiveTypeConflictAtTheMergingOutput) {
  // Each message is consistent by itself; the conflict arises when out, which has $n as str, takes
  // over other's int. The error therefore points at the id of out, bytes 18 to 21, after a 17-byte
  // annotation and its line break.
  PackageGraph graph = graph_of(
      {{.path = "c.ftl", .source = "# @param {str} $n\nout = { $n } { other }\n# @param {int} $n\nother = { $n }\n"}});
  auto walked = run_owner_graph_walk(graph, ref("out"));
  EXPECT_EQ(outcome(walked), "I18N_TRANSITIVE_TYPE_CONFLICT: $n is inherited as both str and int");
  EXPECT_EQ(walked.error().path, "c.ftl");
  EXPECT_EQ(walked.error().start, 18u);
  EXPECT_EQ(walked.error().end, 21u);
  EXPECT_EQ(walked.error().message_id, "out");
}

TEST(OwnerGraphWalk, PrivateTermsOfTheSourceCatalog) {
  PackageGraph graph =
      graph_of({{.source = "# @param {int} $k\nleaf = { $k }\nout = { -brand }\n-brand = B { leaf } { -inner }\n"
                           "-inner = I\nbad = { -gone }\nvar = { -v }\n-v = { $x }\n"}});
  // The walk goes from out through the term -brand to leaf, which declares $k. A term passes on
  // the parameters of the messages it references, and these are not direct for out.
  auto interface = run_owner_graph_walk(graph, ref("out"));
  ASSERT_TRUE(interface.ok()) << outcome(interface);
  EXPECT_EQ(interface->at("k").type_name, "int");
  EXPECT_FALSE(interface->at("k").direct);
  auto missing = run_owner_graph_walk(graph, ref("bad"));
  EXPECT_EQ(outcome(missing), "I18N_OWNER_SOURCE_OUTPUT_MISSING: source message references missing private term -gone");
  // The error is attributed to the message that references the term, as a private term has no
  // message id of its own.
  EXPECT_EQ(missing.error().message_id, "bad");
  EXPECT_TRUE(missing.error().start.has_value());
  // -v is refused because its own pattern uses a variable, unlike -brand above, which merely
  // references a message that has one.
  auto variable = run_owner_graph_walk(graph, ref("var"));
  EXPECT_EQ(outcome(variable),
            "I18N_UNSUPPORTED_TERM_VARIABLE: private term -v uses variables; parameterized private terms are not "
            "supported yet");
  EXPECT_EQ(variable.error().message_id, "var");
}

TEST(TransitiveTypes, MergeOrsDirectAndSortsDeclarations) {
  // The view supplies the path and text from which a conflict gets its location; the id m occupies
  // bytes 0 to 1.
  const CatalogSourceView view{"x.ftl", "m = 1\n", nullptr};
  const ParameterDeclarationMetadata b5{"b.ftl", 5, 6, 1, 6, std::nullopt, false};
  const ParameterDeclarationMetadata a9{"a.ftl", 9, 10, 2, 1, std::nullopt, true};
  const ParameterDeclarationMetadata a9_described{"a.ftl", 9, 10, 2, 1, std::string("d"), true};
  ParameterInterface interface;
  // The first merge finds no entry for n and stores the metadata as given, with direct false.
  ASSERT_TRUE(check_transitive_types(interface, "n", {"str", false, {b5}}, view, "m").ok());
  // The second merge brings b5 again, which must not appear twice, and two declarations that
  // differ only in their description, which must both stay. false or true makes direct true.
  ASSERT_TRUE(check_transitive_types(interface, "n", {"str", true, {a9_described, b5, a9}}, view, "m").ok());
  // The order is by path and then by position. Where those are equal, the declaration without a
  // description comes before the described one.
  const ParameterMetadata expected{"str", true, {a9, a9_described, b5}};
  EXPECT_EQ(interface.at("n"), expected);
  // The type already stored is named first and the incoming one second.
  auto conflict = check_transitive_types(interface, "n", {"int", false, {}}, view, "m");
  EXPECT_EQ(outcome(conflict), "I18N_TRANSITIVE_TYPE_CONFLICT: $n is inherited as both str and int");
  EXPECT_EQ(conflict.error().start, 0u);
  EXPECT_EQ(conflict.error().end, 1u);
}

TEST(MessageReferenceWalk, LinkGraphOfAnOutput) {
  // The numbers in the expected maps are positions in this list, from 0. Catalog 2 is the one
  // German catalog with a value for out; catalog 4 adds just the title attribute. For shared,
  // catalogs 4 and 5 beat catalog 3 by precedence 5 over 1, and 4 beats 5 because layer zz sorts
  // after zy. Catalog 4 wins although it belongs to app and shared is defined by lib.
  PackageGraph graph = graph_of({
      {.path = "app/en.ftl", .source = "out = { shared } { -t }\n    .title = T\n-t = { out.title }\nlocal = L\n"},
      {.path = "lib/en.ftl", .package = "lib", .layer = "lib", .source = "shared = S\n"},
      {.path = "app/de.ftl", .locale = "de", .source = "out = { shared } { -t }\n-t = { out.title }\n"},
      {.path = "de/low.ftl", .package = "lib", .layer = "lib", .locale = "de", .precedence = 1,
       .source = "shared = L1\n"},
      {.path = "de/high.ftl", .layer = "zz", .locale = "de", .precedence = 5,
       .source = "shared = L5\nout =\n    .title = DT\n"},
      {.path = "de/mid.ftl", .package = "lib", .layer = "zy", .locale = "de", .precedence = 5,
       .source = "shared = L5b\n"},
  }, {package("app"), package("lib")});
  auto linked = link(graph, "de", ref("out"));
  ASSERT_TRUE(linked.ok()) << outcome(linked);
  // The reference walk selects by locale only, of any package: precedence, then layer.
  const std::map<MessageRef, size_t> messages = {{ref("out"), 2}, {ref("out", "title"), 4}, {ref("shared"), 4}};
  EXPECT_EQ(linked->messages, messages);
  // A term is recorded together with its catalog, since terms are private and the same name may
  // exist in several catalogs.
  EXPECT_EQ(linked->terms, (std::set<CatalogTerm>{{2, "t"}}));
  EXPECT_EQ(lookup_catalog_definition(linked->messages, ref("out", "title")), 4u);
  // local exists in the English source, but out never reaches it, so the link graph has no entry
  // and the lookup returns nullopt.
  EXPECT_EQ(lookup_catalog_definition(linked->messages, ref("local")), std::nullopt);

  // The message is known to its owner, but no catalog has locale fr, so the failure is an
  // incomplete candidate and not an unknown message.
  EXPECT_EQ(outcome(link(graph, "fr", ref("out"))), "I18N_CANDIDATE_INCOMPLETE: locale fr is missing out");
}

TEST(MessageReferenceWalk, TranslationsAddNoVariablesAndFindTheirTerms) {
  // Each locale below shows one failure: de keeps -brand in another catalog than hi, fr uses a
  // variable that the English source does not have, and it reaches a term with a variable.
  PackageGraph graph = graph_of({
      {.source = "# @param {str} $n\nhi = Hi { $n } { -brand }\n-brand = B\nplain = P\n-v = { $x }\n"},
      {.path = "de/a.ftl", .locale = "de", .source = "hi = Hallo { $n } { -brand }\n"},
      {.path = "de/b.ftl", .layer = "terms", .locale = "de", .source = "-brand = Marke\n"},
      {.path = "fr.ftl", .locale = "fr", .source = "hi = Salut { $n }{ $extra } { -brand }\n-brand = M\n"},
      {.path = "it.ftl", .locale = "it", .source = "plain = P { -v }\n-v = { $x }\n"},
  });
  // Terms are looked up only in the catalog of the referencing translation.
  EXPECT_EQ(outcome(link(graph, "de", ref("hi"))),
            "I18N_CANDIDATE_INCOMPLETE: locale de layer base is missing private term -brand");
  auto added = link(graph, "fr", ref("hi"));
  EXPECT_EQ(outcome(added), "I18N_TRANSLATION_VARIABLE_ADDED: translation of hi introduces undeclared variable $extra");
  EXPECT_EQ(added.error().path, "fr.ftl");
  // The span covers the name extra without the dollar sign: 20 to 25 in "hi = Salut { $n }{ $extra
  // }".
  EXPECT_EQ(added.error().start, 20u);
  EXPECT_EQ(added.error().end, 25u);
  EXPECT_EQ(added.error().message_id, "hi");
  auto variable = link(graph, "it", ref("plain"));
  EXPECT_EQ(outcome(variable),
            "I18N_UNSUPPORTED_TERM_VARIABLE: private term -v uses variables; parameterized private terms are not "
            "supported yet");
  EXPECT_EQ(variable.error().path, "it.ftl");
  EXPECT_EQ(variable.error().message_id, "plain");
}

// Writes messages m0 to m(length - 1), each with link_text as its pattern, and a last one that
// ends the chain, so the source holds length + 1 messages. An @ in link_text stands for the name
// of the next message.
std::string chain_source(int length, const char* link_text) {
  std::string source;
  for (int i = 0; i < length; ++i) {
    source += "m" + std::to_string(i) + " =" + std::string(link_text) + "\n";
    // The search starts at the beginning of the whole text each time, but earlier lines have no @
    // left, so it finds those of the new line. It repeats because link_text may hold more than
    // one.
    for (std::string::size_type at; (at = source.find("@")) != std::string::npos;) {
      source.replace(at, 1, "m" + std::to_string(i + 1));
    }
  }
  return source + "m" + std::to_string(length) + " = end\n";
}

TEST(ReferenceWalks, LongChainsFailClearlyAndSharedReferencesStayLinear) {
  PackageGraph deep = graph_of({{.source = chain_source(static_cast<int>(kMaxReferenceDepth) + 10, " { @ }")}});
  // m0 to m255 already fill the 256 permitted nodes, so m256 is the first that does not fit. The
  // remaining messages of the chain are not needed for the error.
  const std::string too_deep = "I18N_REFERENCE_DEPTH: reference chain to m256 is longer than 256 references";
  EXPECT_EQ(outcome(run_owner_graph_walk(deep, ref("m0"))), too_deep);
  EXPECT_EQ(outcome(link(deep, "en", ref("m0"))), too_deep);
  // One reference fewer than the limit makes 256 messages, m0 to m255, which is the longest chain
  // that still passes.
  PackageGraph fits = graph_of({{.source = chain_source(static_cast<int>(kMaxReferenceDepth) - 1, " { @ }")}});
  EXPECT_EQ(outcome(run_owner_graph_walk(fits, ref("m0"))), "ok");

  // Each message references the next twice: 2^60 paths, walked once per message.
  PackageGraph doubled = graph_of({{.source = chain_source(60, " { @ } { @ }")}});
  // A steady clock is not affected by changes of the system time. The limit of 10 seconds is
  // generous for 61 messages but out of reach if shared references were walked once per path.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome(run_owner_graph_walk(doubled, ref("m0"))), "ok");
  auto linked = link(doubled, "en", ref("m0"));
  ASSERT_TRUE(linked.ok());
  // m0 to m60 appear once each, however many references lead to them.
  EXPECT_EQ(linked->messages.size(), 61u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(PatternReferences, CollectedInOrderWithRepeats) {
  auto resource = fluent::parse_resource(std::string_view(
      "m = { a } { b.c } { -t } { F(d, -u(x: 1)) } { a } { $s ->\n   *[x] { e } { -t }\n   }\n"));
  ASSERT_TRUE(resource.ok());
  // The pattern is a reference into resource, which must outlive its uses below.
  const fluent::Pattern& pattern = *std::get<fluent::Message>(resource->body.at(0).node).value;
  // The order is that of the text, and a repeated a is kept. d is found inside the arguments of a
  // function call and e inside a variant of a select expression.
  const std::vector<MessageRef> messages = {ref("a"), ref("b", "c"), ref("d"), ref("a"), ref("e")};
  EXPECT_EQ(collect_pattern_message_references(pattern), messages);
  // u is found although it is itself an argument of F, and t appears a second time from within the
  // variant.
  EXPECT_EQ(collect_pattern_term_ids(pattern), (std::vector<std::string>{"t", "u", "t"}));
  EXPECT_EQ(format_reference_id(ref("b", "c")), "b.c");
  const VisitPath path = {VisitNode::of_message(ref("a", "x")), VisitNode::of_term("a")};
  EXPECT_TRUE(visit_path_contains(path, VisitNode::of_term("a")));
  // The path holds a.x and the term -a, but the message a is neither of them: kind, id and
  // attribute must all match.
  EXPECT_FALSE(visit_path_contains(path, VisitNode::of_message(ref("a"))));
}

// An empty expected text means that the pattern passes; start and end are then unused.
struct BidiCase {
  const char* source;
  const char* expected;
  uint32_t start;
  uint32_t end;
};

TEST(CompiledTextBidi, TextElementsThenDecodedStrings) {
  // Spans are byte offsets. In the first case the text element runs from 4 to 10, with a control
  // of three bytes inside; its literal is split because the following c would be read as another
  // hex digit. The second case shows that variants are scanned too. In the third the source is
  // pure ASCII and the control exists only after the escape is decoded, so the span is that of the
  // string literal with its quotes, 8 to 16.
  const BidiCase cases[] = {
      {"m = ab\xE2\x80\x8E" "c\n", "compiled Fluent text contains a prohibited bidi-control character", 4, 10},
      {"m = { $x ->\n   *[a] x\xE2\x81\xA7y\n   }\n", "compiled Fluent text contains a prohibited bidi-control character",
       20, 25},
      {"m = a { \"\\u202E\" }\n", "decoded Fluent string contains a prohibited bidi-control character", 8, 16},
      {"m = plain { \"text\" }\n", "", 0, 0},
  };
  for (const BidiCase& c : cases) {
    auto resource = fluent::parse_resource(std::string_view(c.source));
    ASSERT_TRUE(resource.ok());
    const fluent::Pattern& pattern = *std::get<fluent::Message>(resource->body.at(0).node).value;
    // The view must be made from the same text that was parsed, since the spans in the pattern are
    // offsets into it.
    const CatalogSourceView view{"link.ftl", c.source, nullptr};
    auto checked = check_compiled_text_bidi(pattern, view, "m");
    if (*c.expected == '\0') {
      EXPECT_TRUE(checked.ok()) << c.source;
      // An accepted pattern has no error to read, so the checks below are skipped.
      continue;
    }
    ASSERT_FALSE(checked.ok()) << c.source;
    EXPECT_EQ(checked.error().code, "I18N_BIDI_CONTROL_CATALOG");
    EXPECT_EQ(checked.error().message, c.expected);
    EXPECT_EQ(checked.error().path, "link.ftl");
    EXPECT_EQ(checked.error().start, c.start) << c.source;
    EXPECT_EQ(checked.error().end, c.end) << c.source;
    EXPECT_EQ(checked.error().message_id, "m");
  }
}

}  // namespace
}  // namespace yelmo::i18n::compiler
