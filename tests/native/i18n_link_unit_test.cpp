// Units of the link-unit syntax-tree JSON: writing a parsed catalog and reading it back gives the
// same bytes, and the reader's leniency and limits (member order, left-out nulls, unions chosen by
// "type" or by "selector"/"variants", the array forms, text ranges, nesting).
#include <gtest/gtest.h>

#include <string>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/link_unit_syntax.h"
#include "i18n/fluent/parser.h"
#include "i18n_test_support.h"

namespace yelmo::i18n::compiler {
namespace {

using testing_support::read_error;

// The tests start from a tree that analyze_catalog_source built from Fluent text, not one put
// together by hand. If the source is refused, the analyzer's own message is printed.
ParsedCatalog parse(std::string source) {
  CatalogSpec spec{.path = "a.ftl", .package = "app", .layer = "base", .precedence = 0, .locale = "en",
                   .source = std::move(source)};
  auto parsed = analyze_catalog_source(spec);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
  return std::move(parsed).value();
}

std::string written(const ParsedCatalog& parsed) {
  support::ByteBuffer out;
  write_parsed_catalog(parsed, out);
  return std::string(out.view());
}

// Comparing two writer outputs needs no equality on the tree: a part the reader drops or alters
// makes the second text differ from the first. A part the writer itself left out would not show
// that way, so two fields are also checked directly.
TEST(LinkUnitSyntax, WritingWhatWasReadGivesTheSameBytes) {
  const ParsedCatalog parsed = parse(
      "## group\n# first\n# second\nshop = { $n ->\n    [0] none\n    [one] { NUMBER($n, profile: \"p\") }\n"
      "   *[other] { -brand } { other.title } { \"q\\\"\" } { 1.5 } { { $n } } { F(1, a: \"b\") }\n}\n"
      "    .title = T\n-brand = { -base(x: 1) } B\n    .short = b\n-base = X\nother = O\n    .title = X\n"
      "only =\n    .attr = A\n");
  const std::string first = written(parsed);
  support::JsonReader reader(first);
  auto read = read_parsed_catalog(reader);
  ASSERT_TRUE(read.ok()) << read.error().describe();
  EXPECT_EQ(written(read.value()), first);
  // The message has an attribute but no pattern, so its value must come back as absent rather than
  // as an empty pattern.
  EXPECT_FALSE(read->messages.at("only").value.has_value());
  EXPECT_EQ(read->messages.at("shop").comment->lines.size(), 2u);
}

// Two bytes with the range 4 to 6, so the text length agrees with end minus start.
const std::string kText = R"(["ab",4,6])";

// The value is pasted in as raw JSON, so it must already be a complete pattern. The comment member
// is left out here.
std::string message_json(const std::string& value) {
  return R"({"id":{"name":["m",0,1]},"attributes":[],"value":)" + value + "}";
}

TEST(LinkUnitSyntax, ReaderAcceptsLooseButEquivalentForms) {
  // In the array case the outer brackets are the pattern, the next its element list, and the
  // innermost the element, with its type first and its text second.
  const std::string cases[] = {
      // members in any order, "type" last, unknown members skipped, nulls left out
      message_json(R"({"elements":[{"value":)" + kText + R"(,"type":"TextElement","x":[1]}]})"),
      // the array forms of records, and of a union led by its type
      message_json(R"([[["TextElement",)" + kText + "]]]"),
      // a select chosen by its members, not by a type
      message_json(R"({"elements":[{"type":"Placeable","expression":{"variants":[{"key":{"type":"Identifier",)"
                   R"("name":["other",10,15]},"value":{"elements":[]},"default":true}],"selector":{"type":)"
                   R"("VariableReference","id":{"name":["n",6,7]}}}}]})"),
  };
  for (const std::string& json : cases) {
    EXPECT_EQ(read_error(fluent_message_deserialize, json), "") << json;
  }
  // A comment's content may be one Text.
  support::JsonReader reader(R"({"id":{"name":["m",3,4]},"attributes":[],"comment":{"content":["c",0,1]}})");
  auto message = fluent_message_deserialize(reader);
  ASSERT_TRUE(message.ok()) << message.error().describe();
  ASSERT_EQ(message->comment->lines.size(), 1u);
  EXPECT_EQ(message->comment->lines[0].view(), "c");
}

TEST(LinkUnitSyntax, ReaderFailures) {
  struct Case {
    std::string json;
    std::string message;
  };
  // The first text has 3 bytes but its range 10 to 12 spans 2, and the second range ends before it
  // starts. The last two have one item too few and one too many.
  const Case cases[] = {
      {R"(["abc",10,12])", "invalid compiled Fluent source range"},
      {R"(["ab",12,10])", "invalid compiled Fluent source range"},
      {R"(["ab",0])", "invalid length 2, expected a tuple of size 3"},
      {R"(["ab",0,2,3])", "trailing characters"},
  };
  for (const Case& c : cases) {
    // Only the start of the message is compared, so whatever follows the expected words is
    // ignored.
    EXPECT_EQ(read_error(parsed_source_text_deserialize, c.json).substr(0, c.message.size()), c.message) << c.json;
  }
  // A term must have a value, whereas the message read in the test above had none and was
  // accepted.
  EXPECT_EQ(read_error(fluent_term_deserialize, R"({"id":{"name":["t",1,2]},"attributes":[]})"),
            "missing field `value`");
  EXPECT_EQ(read_error(fluent_message_deserialize, message_json(R"({"elements":[{"type":"Junk"}]})")),
            "unknown variant `Junk`, expected `TextElement` or `Placeable`");
  // An element is not recognised by its members as a select is: a lone "value" still needs its
  // "type".
  EXPECT_EQ(read_error(fluent_message_deserialize, message_json(R"({"elements":[{"value":)" + kText + "}]}")),
            "missing field `type`");
}

TEST(LinkUnitSyntax, NestingIsBoundedLikeTheParser) {
  // The return line adds one Placeable and the loop adds depth - 1, so nested(3) wraps the
  // variable in three.
  const auto nested = [](int depth) {
    std::string expression = R"({"type":"VariableReference","id":{"name":["n",0,1]}})";
    for (int i = 1; i < depth; ++i) expression = R"({"type":"Placeable","expression":)" + expression + "}";
    return message_json(R"({"elements":[{"type":"Placeable","expression":)" + expression + "}]}");
  };
  // Testing the limit itself and one past it catches a bound that is off by one in either
  // direction.
  EXPECT_EQ(read_error(fluent_message_deserialize, nested(fluent::kMaxNestingDepth)), "");
  EXPECT_EQ(read_error(fluent_message_deserialize, nested(fluent::kMaxNestingDepth + 1)),
            "Fluent syntax tree nests placeables and calls too deeply");
}

}  // namespace
}  // namespace yelmo::i18n::compiler
