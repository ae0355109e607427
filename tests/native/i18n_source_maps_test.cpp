// Units of the authored expression spans and of turning pending source maps into the artifact's
// sorted source-map entries, also from a linked and compiled output.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "i18n/compiler/expression_span.h"
#include "i18n/compiler/link_graph.h"
#include "i18n/compiler/pattern_compile.h"
#include "i18n/compiler/source_maps.h"
#include "i18n/fluent/parser.h"
#include "i18n_graph_test_support.h"

namespace yelmo::i18n::compiler {
namespace {

// The first message of `source`, parsed; the resource is kept alive by the fixture.
class ParsedSource {
 public:
  // The text is stored in the member before it is parsed, and the parser gets a view of that
  // member, not of the parameter. Offsets in the tree are therefore offsets into `source_`. Parse
  // errors are reported without stopping the constructor, and the failure message prints the
  // source.
  explicit ParsedSource(std::string source) : source_(std::move(source)) {
    resource_ = std::move(fluent::parse_resource(std::string_view(source_)).value());
    EXPECT_TRUE(resource_.errors.empty()) << source_;
  }
  // Takes the first body entry and throws std::bad_variant_access if it is not a message, so a
  // test source has to start with one.
  const fluent::Message& message() const { return std::get<fluent::Message>(resource_.body.front().node); }
  // The expression of the value's first placeable.
  const fluent::Expression& expression() const {
    // Looks only at the top-level elements of the value and skips text before the placeable. For
    // "{ { $name } }" the result is the outer placeable's expression, so the checked function has
    // to reach the inner variable itself.
    for (const fluent::PatternElement& element : message().value->elements) {
      if (const auto* placeable = std::get_if<fluent::Placeable>(&element.node)) return *placeable->expression;
    }
    throw std::logic_error("no placeable");
  }
  const std::string& source() const { return source_; }
  // Returns the authored text under the computed span. A failure becomes "error: ..." text, so a
  // table row that fails shows the reason in the comparison instead of reading a missing span.
  std::string spanned() const {
    auto span = source_map_check_select(expression(), source_);
    if (!span.ok()) return "error: " + span.error().message;
    // The span's end is exclusive, so the length is end minus start.
    return source_.substr(span->start, span->end - span->start);
  }

 private:
  std::string source_;
  fluent::Resource resource_;
};

TEST(ExpressionSpan, SigilsAndCallsAreIncluded) {
  EXPECT_EQ(ParsedSource("a = { $user }\n").spanned(), "$user");
  // The temporary ParsedSource lives until the end of this statement, which is long enough because
  // the span holds offsets. In "a = { $user }" the dollar sign is byte 6 and the name ends before
  // byte 11, giving {6, 11}.
  auto user = source_map_check_select(ParsedSource("a = { $user }\n").expression(), "a = { $user }\n");
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(*user, (fluent::Span{6, 11}));
  // The calls check that a parenthesis inside a string, or after an escaped quote, does not count
  // towards the balance, and that spaces after the call stay outside. A select ends with its last
  // variant: when that variant ends in a placeable, the expected end is the end of the literal's
  // text or of the called name, so these rows stop at "lit", "NUMBER" and "-t".
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      {"a = { -brand }\n", "-brand"},
      {"a = { -brand.short ->\n   *[x] y\n}\n", "-brand.short ->\n   *[x] y"},
      {"a = { -brand(case: \"gen\") } x\n", "-brand(case: \"gen\")"},
      {"a = { other.title }\n", "other.title"},
      {"a = { \"lit\" }\n", "\"lit\""},
      {"a = { -12.5 }\n", "-12.5"},
      {"a = { NUMBER($n, profile: \"a)b\")   }\n", "NUMBER($n, profile: \"a)b\")"},
      {"a = { NUMBER ( $n, x: \"q\\\"(\" ) }\n", "NUMBER ( $n, x: \"q\\\"(\" )"},
      {"a = { F(G($x)) }\n", "F(G($x))"},
      {"a = { { $name } }\n", "$name"},
      {"a = { $n ->\n    [one] { $count } items\n   *[other] many\n}\n", "$n ->\n    [one] { $count } items\n   *[other] many"},
      {"a = { $n ->\n   *[other] { \"lit\" }\n}\n", "$n ->\n   *[other] { \"lit"},
      {"a = { $n ->\n   *[other] { NUMBER($n, profile: \"p\") }\n}\n", "$n ->\n   *[other] { NUMBER"},
      {"a = { $n ->\n   *[other] { $m ->\n      *[x] { -t(a: 1) }\n   }\n}\n", "$n ->\n   *[other] { $m ->\n      *[x] { -t"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsedSource(c.source).spanned(), c.expected) << c.source;
}

TEST(ExpressionSpan, CallScanFailures) {
  // The scan skips white space before it looks for the parenthesis, but the message names the
  // offset it was given, not the place where it stopped.
  EXPECT_EQ(source_map_check_call("  x", 0).error().message, "expected call parenthesis after byte 0");
  EXPECT_EQ(source_map_check_call("F", 1).error().message, "expected call parenthesis after byte 1");
  EXPECT_EQ(source_map_check_call("F( \")\" ", 1).error().message, "unterminated call after byte 1");
  // The text is F, (, ", \, ", ), ", ) at bytes 0 to 7. The escaped quote at 4 keeps the string
  // open, so the parenthesis at 5 is ignored, the one at 7 closes the call, and the result is the
  // offset after it, 8.
  EXPECT_EQ(source_map_check_call("F(\"\\\")\")", 1).value(), 8u);
  EXPECT_EQ(unbalanced_call_error().code, kInternalSourceMap);
}

TEST(ExpressionSpan, BrokenTreesAreInternalErrors) {
  // Trees read back from a link unit carry offsets the source may not back up.
  fluent::VariableReference bare_variable;
  // A variable's stored offset points at its name, and the sigil is expected one byte earlier. An
  // offset of 0 leaves no room for it, which has to give an error rather than a read before the
  // source.
  bare_variable.id.name = fluent::Text::owned("x", 0);
  const fluent::InlineExpression variable{bare_variable};
  auto missing_dollar = source_map_check_reference(variable, "x");
  EXPECT_EQ(missing_dollar.error().code, kInternalSourceMap);
  EXPECT_EQ(missing_dollar.error().message, "variable has no dollar sign");
  EXPECT_FALSE(missing_dollar.error().path.has_value());
  fluent::TermReference bare_term;
  bare_term.id.name = fluent::Text::owned("t", 0);
  EXPECT_EQ(source_map_check_reference({bare_term}, "t").error().message, "term has no leading hyphen");
  fluent::StringLiteral bare_literal;
  bare_literal.value = fluent::Text::owned("s", 0);
  EXPECT_EQ(source_map_check_reference({bare_literal}, "s").error().message, "string literal has no opening quote");
  fluent::NumberLiteral far;
  // The range comes from the stored offset and the text's length, 8 and 8 + 2, while the source
  // has only two bytes.
  far.value = fluent::Text::owned("12", 8);
  EXPECT_EQ(source_map_check_reference({far}, "12").error().message, "invalid operation range 8..10");
  fluent::NumberLiteral split;
  // The source is one two-byte character, so 1..2 lies within its length but starts in the middle
  // of the character. Being in bounds is not enough.
  split.value = fluent::Text::owned("1", 1);
  EXPECT_EQ(source_map_check_reference({split}, "\xC3\xA9").error().message, "invalid operation range 1..2");
  // The end of a select's span comes from its last variant, so an empty list leaves no end to
  // compute.
  fluent::SelectExpression no_variants{.selector = variable, .variants = {}, .span = {}};
  const fluent::Expression select{no_variants};
  EXPECT_EQ(source_map_check_select(select, "$x").error().message, "select has no variants");
}

// Builds a record whose generated offsets count from the start of the entry's pattern, not of the
// bundle. The authored range is fixed at two bytes, which covers "$x" in the default source when
// it starts at 6.
PendingSourceMap pending(std::string output, std::string id, std::string locale, size_t authored_start,
                         size_t generated_start, size_t generated_end, std::string_view source = "a = { $x }\n") {
  return PendingSourceMap{.output = std::move(output),
                          .internal_id = std::move(id),
                          .authored_path = "app.ftl",
                          .authored_source = source,
                          .generated_locale = std::move(locale),
                          .detail = "x",
                          .kind = kSpanScalar,
                          .authored_start = authored_start,
                          .authored_end = authored_start + 2,
                          .generated_start = generated_start,
                          .generated_end = generated_end};
}

TEST(SourceMaps, PendingRecordsBecomeSortedEntries) {
  const TextMap bundles{{"de", "yelmo-b = x\nyelmo-a = { YELMO_TEXT($x) }\n"}, {"en", "yelmo-a = { YELMO_TEXT($x) }\n"}};
  // The first two records differ only in their output, so they are duplicates. The "de" records
  // are listed after the "en" ones, and the bundle has yelmo-b before yelmo-a, so neither the
  // input order nor the text order is already the sorted one.
  const std::vector<PendingSourceMap> records{
      pending("first", "yelmo-a", "en", 6, 2, 18), pending("second", "yelmo-a", "en", 6, 2, 18),
      pending("third", "yelmo-a", "de", 6, 2, 18), pending("fourth", "yelmo-b", "de", 6, 0, 1)};
  auto entries = build_source_map_entries(records, bundles);
  ASSERT_TRUE(entries.ok()) << entries.error().message;
  ASSERT_EQ(entries->size(), 3u);
  const SourceMapEntry& de_a = (*entries)[0];
  EXPECT_EQ(de_a.output, "third");
  EXPECT_EQ(de_a.generated_locale, "de");
  // The line "yelmo-b = x\n" takes 12 bytes and the prefix "yelmo-a = " takes 10, so the record's
  // offset 2 becomes 24 in the bundle.
  EXPECT_EQ(de_a.generated_start, 12u + 10u + 2u);
  EXPECT_EQ(de_a.generated_end, 12u + 10u + 18u);
  EXPECT_EQ(de_a.generated_line, 2u);
  // Lines and columns count from 1: ten bytes of prefix and two of pattern come before the call,
  // so it starts in column 13. The authored offset 6 becomes column 7 in the same way.
  EXPECT_EQ(de_a.generated_column, 13u);
  EXPECT_EQ(de_a.authored_line, 1u);
  EXPECT_EQ(de_a.authored_column, 7u);
  EXPECT_EQ(de_a.kind, "scalar");
  EXPECT_EQ(de_a.detail, "x");
  // The locale sorts first and then the internal id, so yelmo-b follows yelmo-a although it stands
  // earlier in the bundle text.
  EXPECT_EQ((*entries)[1].internal_id, "yelmo-b");
  EXPECT_EQ((*entries)[2].output, "first");  // the duplicate "second" is dropped
  EXPECT_EQ(std::string_view(bundles.at("en")).substr((*entries)[2].generated_start, 16), "YELMO_TEXT($x) }");
}

// A text of an earlier entry that holds another entry's id and " =" does not place that entry.
TEST(SourceMaps, EntryIsFoundAtItsOwnLine) {
  // The first line has the id in the middle of a value and the second has it on an indented
  // continuation line. Only the third line has it at the line start, so a plain search for the id
  // would stop too early.
  const TextMap bundles{{"en", "yelmo-a = see yelmo-b = there\n    yelmo-b = again\nyelmo-b = { YELMO_TEXT($x) }\n"}};
  auto entries = build_source_map_entries({pending("o", "yelmo-b", "en", 6, 2, 18)}, bundles);
  ASSERT_TRUE(entries.ok()) << entries.error().message;
  const SourceMapEntry& entry = (*entries)[0];
  EXPECT_EQ(std::string_view(bundles.at("en")).substr(entry.generated_start, 16), "YELMO_TEXT($x) }");
  EXPECT_EQ(entry.generated_line, 3u);
  EXPECT_EQ(entry.generated_column, 13u);
}

TEST(SourceMaps, OperationCheckRunsOnEveryRecordFirst) {
  // Both records have the same ranges and differ only in output, so they would merge into one
  // entry. Seeing both in the callback shows that the check runs before duplicates are dropped.
  const TextMap bundles{{"en", "yelmo-a = x\n"}};
  std::vector<std::string> checked;
  const std::vector<PendingSourceMap> records{pending("one", "yelmo-a", "en", 0, 0, 1),
                                              pending("two", "yelmo-a", "en", 0, 0, 1)};
  auto entries = build_source_map_entries(records, bundles, [&](const PendingSourceMap& record) -> I18nResult<support::Unit> {
    checked.push_back(record.output);
    if (record.output == "two") return i18n_fail("I18N_FORMAT_PROFILE", "refused");
    return support::Unit{};
  });
  EXPECT_EQ(checked, (std::vector<std::string>{"one", "two"}));
  // The callback's own error code reaches the caller and is not replaced by the internal
  // source-map code.
  EXPECT_EQ(entries.error().code, "I18N_FORMAT_PROFILE");
}

TEST(SourceMaps, InconsistentRecordsFail) {
  // The prefix "yelmo-ab = " is 11 bytes long, so the two-byte character fills 11..13. The rows
  // after the missing entry then give an end inside the character (11..12), a start after the end
  // (13..12) and an end beyond the text (11..20).
  const TextMap bundles{{"en", "yelmo-ab = \xC3\xA9\n"}};
  const struct {
    PendingSourceMap record;
    std::string message;
  } cases[] = {
      {pending("o", "yelmo-zz", "en", 0, 0, 1), "generated entry yelmo-zz is missing"},
      {pending("o", "yelmo-ab", "en", 0, 0, 1), "generated operation range 11..12 is invalid"},
      {pending("o", "yelmo-ab", "en", 0, 2, 1), "generated operation range 13..12 is invalid"},
      {pending("o", "yelmo-ab", "en", 0, 0, 9), "generated operation range 11..20 is invalid"},
  };
  for (const auto& c : cases) {
    auto entries = build_source_map_entries({c.record}, bundles);
    ASSERT_FALSE(entries.ok()) << c.message;
    EXPECT_EQ(entries.error().code, kInternalSourceMap);
    EXPECT_EQ(entries.error().message, c.message);
    // These failures name no authored path.
    EXPECT_FALSE(entries.error().path.has_value());
  }
  // A reversed range counts as off a boundary even in plain ASCII, while an empty range at the
  // very end of the text is accepted.
  EXPECT_TRUE(range_off_char_boundary("ab", 1, 0));
  EXPECT_FALSE(range_off_char_boundary("ab", 2, 2));
}

TEST(SourceMaps, PushPendingKeepsRecordedOrder) {
  CompiledFragment fragment{.text = "{ YELMO_TEXT($a) } { SLOT($b) }", .spans = {}};
  // Offsets count within the fragment's text: "YELMO_TEXT($a)" is 14 bytes long and starts at 2,
  // so it ends at 16. "SLOT($b)" starts at 21 and ends at 29.
  fragment.spans.push_back(MappedSpan{.detail = "a", .kind = kSpanScalar, .authored_start = 6, .authored_end = 8,
                                      .generated_start = 2, .generated_end = 16});
  fragment.spans.push_back(MappedSpan{.detail = "b", .kind = kSpanSlot, .authored_start = 13, .authored_end = 15,
                                      .generated_start = 21, .generated_end = 29});
  std::vector<PendingSourceMap> records;
  push_pending_source_maps(records, fragment, "msg.title", "yelmo-x", "app.ftl", "src", "fr");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].output, "msg.title");
  EXPECT_EQ(records[0].kind, "scalar");
  EXPECT_EQ(records[1].kind, "slot");
  // The offset is copied as it stands. The shift to the entry's place in the bundle happens later,
  // in build_source_map_entries, so adding it here would count it twice.
  EXPECT_EQ(records[1].generated_start, 21u);
  EXPECT_EQ(records[1].generated_locale, "fr");
}

// From a linked output to its source maps: the reference walk's graph, the compiled entries of a
// bundle and their pending records, placed in the bundle text.
TEST(SourceMaps, LinkedEntriesMapIntoTheBundleText) {
  const std::string source =
      "# @param {str} $name\nhello = Hi { $name }, { -brand } { other.title }\n-brand = Yelmo\n"
      "other = O\n    .title = Title\n";
  PackageGraph graph = testing_support::graph_of({{.path = "app/en.ftl", .source = source}});
  const MessageRef hello{"hello", std::nullopt};
  LinkGraph link{"en", {}, {}};
  VisitPath path;
  // The walk has to come first: it fills `link` with the messages and terms reachable from hello,
  // and both the loops and the pattern compiler below read them.
  ASSERT_TRUE(walk_message_references(graph, "en", hello, link, path).ok());

  std::map<std::string, std::string> entries;  // internal id -> entry line, as the bundle orders them
  std::vector<PendingSourceMap> pending;
  for (const auto& [reference, catalog] : link.messages) {
    // The declared type of $name is resolved for each message before compiling, because
    // compile_linked_pattern takes the types as an argument.
    auto types = resolve_param_type_names(graph, reference);
    ASSERT_TRUE(types.ok());
    const CatalogInput& input = graph.catalogs[catalog];
    auto compiled = compile_linked_pattern(*lookup_reference_pattern(*input.parsed, reference), reference, catalog,
                                           link, graph, *types);
    ASSERT_TRUE(compiled.ok()) << compiled.error().message;
    const std::string id = internal_message_id("en", reference, input);
    entries[id] = id + " = " + compiled->text + "\n";
    push_pending_source_maps(pending, *compiled, format_reference_id(reference), id, input.path, input.source, "en");
  }
  for (const auto& [catalog, term_id] : link.terms) {
    const CatalogInput& input = graph.catalogs[catalog];
    // A term has no reference of its own here, so the message that reaches it stands in. The empty
    // type map is enough because -brand is plain text with no parameter.
    auto compiled = compile_linked_pattern(input.parsed->terms.at(term_id).value, hello, catalog, link, graph, {});
    ASSERT_TRUE(compiled.ok());
    const std::string id = internal_term_id("en", term_id, input);
    entries[id] = id + " = " + compiled->text + "\n";
    push_pending_source_maps(pending, *compiled, "hello", id, input.path, input.source, "en");
  }
  std::string bundle;
  // The map iterates in id order, so the bundle is complete and its offsets are final before any
  // source map is placed in it.
  for (const auto& entry : entries) bundle += entry.second;

  auto maps = build_source_map_entries(pending, TextMap{{"en", bundle}});
  ASSERT_TRUE(maps.ok()) << maps.error().message;
  // The three entries are the placeables of hello. The value of -brand and the title of other are
  // plain text and add none, although both were compiled and pushed.
  ASSERT_EQ(maps->size(), 3u);
  const std::string hello_id = internal_message_id("en", hello, graph.catalogs[0]);
  for (const SourceMapEntry& entry : *maps) {
    EXPECT_EQ(entry.internal_id, hello_id);
    EXPECT_EQ(entry.output, "hello");
    const std::string generated = bundle.substr(entry.generated_start, entry.generated_end - entry.generated_start);
    const std::string authored = source.substr(entry.authored_start, entry.authored_end - entry.authored_start);
    if (entry.kind == "scalar") {
      EXPECT_EQ(generated, "YELMO_TEXT($name)");
      EXPECT_EQ(authored, "$name");
      EXPECT_EQ(entry.authored_line, 2u);
      EXPECT_EQ(entry.authored_column, 14u);
    } else if (entry.kind == "private-term") {
      EXPECT_EQ(generated, internal_term_id("en", "brand", graph.catalogs[0]));
      EXPECT_EQ(authored, "-brand");
    } else {
      EXPECT_EQ(entry.kind, "public-reference");
      EXPECT_EQ(generated, internal_message_id("en", MessageRef{"other", "title"}, graph.catalogs[0]));
      EXPECT_EQ(authored, "other.title");
    }
    // Recomputes the offset from the column: the line start is one past the last newline before
    // the entry. On the first line find_last_of returns npos, and adding 1 wraps it to 0, the
    // right line start.
    EXPECT_EQ(bundle.substr(0, entry.generated_start).find_last_of('\n') + 1 + entry.generated_column - 1,
              entry.generated_start);  // the bundle text has no multi-byte character before it
  }
  EXPECT_LT((*maps)[0].authored_start, (*maps)[1].authored_start);  // sorted by authored start
}

}  // namespace
}  // namespace yelmo::i18n::compiler
