// Units of pattern and inline expression compilation: the compiled subset, the refused
// expressions with their locations, the mapped spans and the internal identifiers.
#include <gtest/gtest.h>

#include <string>

#include "i18n/compiler/pattern_compile.h"
#include "i18n_pattern_compile_test.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

using testing_support::CompileGraph;

// The declared type picks the wrapper: str and scalar become YELMO_TEXT, Slot becomes SLOT, and
// int is refused until a formatter is written. A variable with no type at all is an internal
// contract error without a location, because it is not a mistake at some place in the catalog.
TEST(PatternCompile, VariablesBecomeRuntimeCalls) {
  CompileGraph g({"a = Hello { $name }\n"});
  auto compiled = g.compile("a", {{"name", "str"}});
  ASSERT_TRUE(compiled.ok()) << compiled.error().message;
  EXPECT_EQ(compiled->text, "Hello { YELMO_TEXT($name) }");
  ASSERT_EQ(compiled->spans.size(), 1u);
  const MappedSpan& span = compiled->spans[0];
  EXPECT_EQ(span.kind, "scalar");
  EXPECT_EQ(span.detail, "name");
  // The two halves of a span index different strings. The generated half covers the whole call,
  // bytes 8 to 25 of the compiled text, and the authored half covers $name with its dollar sign,
  // bytes 12 to 17 of the catalog. Neither includes the braces.
  EXPECT_EQ(compiled->text.substr(span.generated_start, span.generated_end - span.generated_start),
            "YELMO_TEXT($name)");
  EXPECT_EQ(g.graph.catalogs[0].source.substr(span.authored_start, span.authored_end - span.authored_start), "$name");

  EXPECT_EQ(g.compiled_text("a", {{"name", "scalar"}}), "Hello { YELMO_TEXT($name) }");
  EXPECT_EQ(g.compiled_text("a", {{"name", "Slot"}}), "Hello { SLOT($name) }");
  EXPECT_EQ(g.compiled_text("a", {{"name", "int"}}),
            "I18N_FORMAT_REQUIRED: $name has type int and must use NUMBER or DATETIME");
  auto missing = g.compile("a", {});
  EXPECT_EQ(missing.error().code, "I18N_INTERNAL_CONTRACT");
  EXPECT_EQ(missing.error().message, "no source type for $name");
  EXPECT_FALSE(missing.error().path.has_value());
}

// Literals are copied as written: the escape is not decoded and -3.50 keeps its final zero. They
// leave no span, so the single span belongs to the variable, whose nested braces are also kept.
TEST(PatternCompile, LiteralsAndNestedPlaceables) {
  CompileGraph g({"a = { \"x\\u0041\" } { -3.50 } { { $name } }\n"});
  auto compiled = g.compile("a", {{"name", "str"}});
  ASSERT_TRUE(compiled.ok()) << compiled.error().message;
  EXPECT_EQ(compiled->text, "{ \"x\\u0041\" } { -3.50 } { { YELMO_TEXT($name) } }");
  ASSERT_EQ(compiled->spans.size(), 1u);
  EXPECT_EQ(compiled->spans[0].generated_start, compiled->text.find("YELMO_TEXT"));
}

TEST(PatternCompile, MultiLineTextKeepsContinuationLinesIndented) {
  CompileGraph g({"a =\n    first\n      deeper\n\n    { $n } last\n"});
  // Multi-line text is written as a block that starts on a fresh line, with four spaces before
  // each continuation line, the blank one included. Starting at the entry's own line would change
  // the meaning: Fluent ignores that line when it works out the common indent, so the two extra
  // spaces before deeper could be stripped.
  EXPECT_EQ(g.compiled_text("a", {{"n", "str"}}), "\n    first\n      deeper\n    \n    { YELMO_TEXT($n) } last");
}

// The call is written back with uniform spacing, while its authored span still covers the original
// from NUMBER at 6 to just past the closing parenthesis at 41. The span's detail is the profile
// and not the variable. NUMBER takes int and Decimal but not str, and DATETIME refuses int.
TEST(PatternCompile, FormatterCalls) {
  CompileGraph g({"a = { NUMBER( $count ,profile:\"compact\" ) }\n"});
  auto compiled = g.compile("a", {{"count", "int"}});
  ASSERT_TRUE(compiled.ok()) << compiled.error().message;
  EXPECT_EQ(compiled->text, "{ NUMBER($count, profile: \"compact\") }");
  ASSERT_EQ(compiled->spans.size(), 1u);
  EXPECT_EQ(compiled->spans[0].kind, "number");
  EXPECT_EQ(compiled->spans[0].detail, "compact");
  EXPECT_EQ(compiled->spans[0].authored_start, 6u);
  EXPECT_EQ(compiled->spans[0].authored_end, 41u);
  EXPECT_EQ(g.compiled_text("a", {{"count", "Decimal"}}), "{ NUMBER($count, profile: \"compact\") }");
  EXPECT_EQ(g.compiled_text("a", {{"count", "str"}}), "I18N_FORMAT_TYPE: NUMBER cannot format $count with type str");

  CompileGraph dates({"a = { DATETIME($when, profile: \"short-date\") }\n"});
  auto date = dates.compile("a", {{"when", "datetime"}});
  ASSERT_TRUE(date.ok());
  EXPECT_EQ(date->text, "{ DATETIME($when, profile: \"short-date\") }");
  EXPECT_EQ(date->spans[0].kind, "datetime");
  EXPECT_EQ(dates.compiled_text("a", {{"when", "int"}}),
            "I18N_FORMAT_TYPE: DATETIME cannot format $when with type int");
}

// The rows follow the checks inward: function name, operand, number of options, option name, kind
// of value, and the profile text last. NUMBER($n) therefore complains about needing one profile,
// and a lone style option gets the narrower message. The empty profile leaves a trailing space in
// its expected text.
TEST(PatternCompile, RefusedFormatterCalls) {
  const struct {
    std::string expression;
    std::string expected;
  } cases[] = {
      {"PLURAL($n)", "I18N_FUNCTION_UNSUPPORTED: authored function PLURAL is not supported"},
      {"NUMBER($n, $m, profile: \"p\")", "I18N_FORMAT_OPERAND: NUMBER requires exactly one variable operand"},
      {"NUMBER(3, profile: \"p\")", "I18N_FORMAT_OPERAND: NUMBER requires exactly one variable operand"},
      {"NUMBER()", "I18N_FORMAT_OPERAND: NUMBER requires exactly one variable operand"},
      {"NUMBER($n)", "I18N_FORMAT_PROFILE: NUMBER requires one literal profile and no other options"},
      {"NUMBER($n, profile: \"p\", style: \"x\")",
       "I18N_FORMAT_PROFILE: NUMBER requires one literal profile and no other options"},
      {"NUMBER($n, style: \"p\")", "I18N_FORMAT_PROFILE: NUMBER requires a literal profile"},
      {"NUMBER($n, profile: 2)", "I18N_FORMAT_PROFILE: NUMBER profile must be a string literal"},
      {"NUMBER($n, profile: \"\")", "I18N_FORMAT_PROFILE: invalid formatter profile "},
      {"NUMBER($n, profile: \"a b\")", "I18N_FORMAT_PROFILE: invalid formatter profile a b"},
  };
  for (const auto& c : cases) {
    const std::string source = "a = x { " + c.expression + " }\n";
    CompileGraph g({source});
    auto compiled = g.compile("a", {{"n", "int"}, {"m", "int"}});
    ASSERT_FALSE(compiled.ok()) << c.expression;
    EXPECT_EQ(std::string(compiled.error().code) + ": " + compiled.error().message, c.expected);
    EXPECT_EQ(compiled.error().path, "c0.ftl");
    // The prefix "a = x { " is 8 bytes, so the call starts at offset 8 and column 9. The location
    // covers the whole call even when just one argument is wrong.
    EXPECT_EQ(compiled.error().start, 8u);
    EXPECT_EQ(compiled.error().end, 8u + c.expression.size());
    EXPECT_EQ(compiled.error().line, 1u);
    EXPECT_EQ(compiled.error().column, 9u);
    EXPECT_EQ(compiled.error().message_id, "a");
  }
}

TEST(PatternCompile, ReferencesBecomeInternalIds) {
  CompileGraph g({"a = { other.title } { -brand }\nother = O\n    .title = T\n-brand = B\n"});
  const MessageRef title{"other", "title"};
  // Only the public reference needs a link entry. The private term is found without one, so define
  // is called for other.title alone.
  g.define(title);
  auto compiled = g.compile("a", {});
  ASSERT_TRUE(compiled.ok()) << compiled.error().message;
  const std::string message_id = internal_message_id("en", title, g.graph.catalogs[0]);
  const std::string term_id = internal_term_id("en", "brand", g.graph.catalogs[0]);
  EXPECT_EQ(compiled->text, "{ " + message_id + " } { " + term_id + " }");
  ASSERT_EQ(compiled->spans.size(), 2u);
  EXPECT_EQ(compiled->spans[0].kind, "public-reference");
  EXPECT_EQ(compiled->spans[0].detail, "other.title");
  EXPECT_EQ(compiled->spans[1].kind, "private-term");
  EXPECT_EQ(compiled->spans[1].detail, "-brand");
  EXPECT_EQ(compiled->spans[1].authored_start, 22u);  // the hyphen

  // With the link entry gone, the message still exists in the catalog but the reference fails: the
  // compiler relies on the link graph and does not search the catalogs itself. The failure is
  // internal and carries no path.
  g.link.messages.clear();
  auto omitted = g.compile("a", {});
  EXPECT_EQ(omitted.error().code, "I18N_INTERNAL_GRAPH");
  EXPECT_EQ(omitted.error().message, "linked graph omitted public reference other.title");
  EXPECT_FALSE(omitted.error().path.has_value());
}

// The term is defined, so the refusal comes from the argument and not from a failed lookup. The
// span runs from the hyphen at 6 to past the closing parenthesis at 23.
TEST(PatternCompile, TermAttributesAndArgumentsAreRefused) {
  CompileGraph g({"a = { -brand(case: \"x\") }\n-brand = B\n"});
  auto compiled = g.compile("a", {});
  EXPECT_EQ(compiled.error().code, "I18N_PHASE0_SUBSET_EXPRESSION");
  EXPECT_EQ(compiled.error().message, "term attributes and term arguments are outside this compiler slice");
  EXPECT_EQ(compiled.error().start, 6u);
  EXPECT_EQ(compiled.error().end, 23u);
}

// The check looks at decoded text. Message c spells the control as an escape and is refused, while
// in d the backslash is itself escaped, so the string holds plain characters and passes. For raw
// text the error starts at the text element, byte 12, and not at the control character one byte
// later; for a literal it covers the quotes too.
TEST(PatternCompile, BidiControlsAreRefused) {
  CompileGraph g({"a = one\nb = x\xE2\x80\xAEy\nc = { \"\\u2067\" }\nd = { \"\\\\u2067\" }\n"});
  EXPECT_EQ(g.compiled_text("a", {}), "one");
  auto text = g.compile("b", {});
  EXPECT_EQ(text.error().code, "I18N_BIDI_CONTROL_CATALOG");
  EXPECT_EQ(text.error().message, "decoded catalog text contains a prohibited bidi-control character");
  EXPECT_EQ(text.error().start, 12u);
  EXPECT_EQ(text.error().message_id, "b");
  auto literal = g.compile("c", {});
  EXPECT_EQ(literal.error().code, "I18N_BIDI_CONTROL_CATALOG");
  EXPECT_EQ(literal.error().message, "decoded Fluent string contains a prohibited bidi-control character");
  EXPECT_EQ(g.graph.catalogs[0].source.substr(*literal.error().start, *literal.error().end - *literal.error().start),
            "\"\\u2067\"");
  EXPECT_EQ(g.compiled_text("d", {}), "{ \"\\\\u2067\" }");
}

TEST(InternalIds, DigestOfTheNamingFields) {
  CatalogInput catalog;
  catalog.package = "app";
  catalog.layer = "base";
  catalog.path = "en/app.ftl";
  const std::string id = internal_message_id("de", MessageRef{"hello", "title"}, catalog);
  // The fields are joined by NUL bytes, so the explicit length 37 is required: a plain C string
  // would end after v1. Locale, reference, package, layer and path all enter the digest, and 20
  // hex digits of it are kept, which with the 6-byte prefix makes 26. A change to the field order
  // or the v1 tag changes the generated identifiers.
  EXPECT_EQ(id, "yelmo-" + support::sha256_hex(std::string("v1\0de\0hello.title\0app\0base\0en/app.ftl", 37))
                               .substr(0, 20));
  EXPECT_EQ(id.size(), 26u);
  const std::string term = internal_term_id("de", "brand", catalog);
  EXPECT_EQ(term, "yelmo-term-" + support::sha256_hex(std::string("v1-term\0de\0brand\0app\0base\0en/app.ftl", 36))
                                      .substr(0, 20));
  EXPECT_EQ(term.size(), 31u);
  CatalogInput moved = catalog;
  moved.path = "en/other.ftl";
  EXPECT_NE(internal_message_id("de", MessageRef{"hello", "title"}, moved), id);
}

}  // namespace
}  // namespace yelmo::i18n::compiler

namespace yelmo::i18n::compiler {
namespace {

// The text of a pattern's value as Fluent reads it: consecutive text elements joined, each
// placeable written as "{}".
std::string read_text(const fluent::Pattern& pattern) {
  // A select counts as one placeable here, so the text of its variants does not appear in the
  // result, though text after the select does.
  std::string out;
  for (const fluent::PatternElement& element : pattern.elements) {
    if (const auto* text = std::get_if<fluent::TextElement>(&element.node)) {
      out.append(text->value.view());
    } else {
      out.append("{}");
    }
  }
  return out;
}

// Compiling may change the layout but not the text Fluent reads. In the third source the
// continuation lines are indented by 8 and 4, so the common 4 is removed and two keeps 4 spaces.
// The compiled form has to give the same relative indent after it is parsed again.
TEST(PatternCompile, CompiledEntriesReadBackAsTheAuthoredText) {
  const std::string sources[] = {
      "a = Hello { $name }\n",
      "a =\n    first\n      deeper { $name }\n\n    last\n",
      "a = one\n        two\n    three\n",
      "a =\n    first\n      deeper\n",
      "a = { $name ->\n    [x]\n        line one\n          line two\n   *[other] plain\n}\n",
      "a = { $name ->\n    [x] line one\n        line two\n   *[other] plain\n} after\n  tail\n",
  };
  for (const std::string& source : sources) {
    CompileGraph g({source});
    auto compiled = g.compile("a", {{"name", "str"}});
    ASSERT_TRUE(compiled.ok()) << compiled.error().message;
    // The compiled text goes straight after the equals sign, as a complete entry. The parse must
    // give no errors and exactly one entry before the texts are compared, because a continuation
    // line that lost its indent could end the message early.
    const std::string entry = "yelmo-x = " + compiled->text + "\n";
    auto resource = fluent::parse_resource(std::string_view(entry));
    ASSERT_TRUE(resource.value().errors.empty()) << entry;
    ASSERT_EQ(resource.value().body.size(), 1u) << entry;
    const fluent::Message& read = std::get<fluent::Message>(resource.value().body[0].node);
    EXPECT_EQ(read_text(*read.value), read_text(g.value("a"))) << entry;
  }
}

}  // namespace
}  // namespace yelmo::i18n::compiler
