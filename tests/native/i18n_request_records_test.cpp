// Compile-request and link-unit element records: catalog specs, link-unit inputs, the policy,
// parsed catalogs (with stand-in tree readers) and source ranges.
#include <gtest/gtest.h>

#include <string>

#include "i18n/request_records.h"
#include "i18n/source_range.h"
#include "i18n_test_support.h"

namespace yelmo::i18n {
namespace {

using testing_support::read_error;

// Holds each required member and leaves out `missing_param_type`, so a read of it shows that
// member's default. The closing brace has to stay the last character, because `spec_with` inserts
// just before it.
constexpr std::string_view kSpec = R"({"path":"a.ftl","package":"app","layer":"base","precedence":-5,"locale":"en","source":"x = 1"})";

// Puts `extra` at `size() - 1`, in front of the closing brace, so `extra` must bring its own
// leading comma: `,"comment":""` gives `..."source":"x = 1","comment":""}`.
std::string spec_with(std::string_view extra) {
  std::string json(kSpec);
  json.insert(json.size() - 1, extra);
  return json;
}

TEST(CatalogSpec, ReadsBothForms) {
  JsonReader reader(kSpec);
  const CatalogSpec spec = catalog_spec_deserialize(reader).value();
  EXPECT_EQ(spec, (CatalogSpec{"a.ftl", "app", "base", -5, "en", "x = 1", MissingParamTypePolicy::kWarning}));
  // The first row stops after six elements, so the seventh, the policy, falls back to `kWarning`;
  // the second row supplies it. -2147483648 is the lowest value an i32 can hold.
  JsonReader positional(R"([["a.ftl","app","base",-2147483648,"en","x = 1"],["b","p","l",0,"de","","error"]])");
  const auto specs = catalog_spec_list_deserialize(positional).value();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].precedence, INT32_MIN);
  EXPECT_EQ(specs[0].missing_param_type, MissingParamTypePolicy::kWarning);
  EXPECT_EQ(specs[1].missing_param_type, MissingParamTypePolicy::kError);
  // A policy may also be written as a one-member object whose key is the variant and whose value
  // is null, with the same result as the plain string.
  const std::string ignore = spec_with(R"(,"missing_param_type":{"ignore":null})");
  JsonReader object_form(ignore);
  EXPECT_EQ(catalog_spec_deserialize(object_form).value().missing_param_type, MissingParamTypePolicy::kIgnore);
}

TEST(CatalogSpec, Refusals) {
  // An explicit null is not the same as leaving the member out: omission gives `kWarning`, null is
  // refused.
  EXPECT_EQ(read_error(catalog_spec_deserialize, spec_with(R"(,"missing_param_type":null)")), "expected value");
  EXPECT_EQ(read_error(catalog_spec_deserialize, spec_with(R"(,"comment":"")")),
            "unknown field `comment`, expected one of `path`, `package`, `layer`, `precedence`, `locale`, `source`, "
            "`missing_param_type`");
  EXPECT_EQ(read_error(catalog_spec_deserialize, spec_with(R"(,"missing_param_type":"Warning")")),
            "unknown variant `Warning`, expected one of `ignore`, `warning`, `error`");
  // `kSpec` already has a `path`, so the appended one is a repeat; it is refused rather than
  // replacing the first value.
  EXPECT_EQ(read_error(catalog_spec_deserialize, spec_with(R"(,"path":"b")")), "duplicate field `path`");
  // Several members are absent here. The error names the first one in declaration order,
  // `package`, whatever the order of the members in the input.
  EXPECT_EQ(read_error(catalog_spec_deserialize, R"({"source":"","path":"a"})"), "missing field `package`");
  EXPECT_EQ(read_error(catalog_spec_deserialize, R"(["a","b","c",1,"en"])"),
            "invalid length 5, expected struct CatalogSpec with 7 elements");
  // Too few elements give a length error, but a surplus eighth one is reported as trailing
  // characters, since the reader wants the closing bracket after the seventh.
  EXPECT_EQ(read_error(catalog_spec_deserialize, R"(["a","b","c",1,"en","s","warning",1])"), "trailing characters");
  EXPECT_EQ(read_error(catalog_spec_deserialize, R"("a")"), "invalid type: string \"a\", expected struct CatalogSpec");
  // Splices the raw number text in as the last member, so that out-of-range, fractional and
  // exponent forms reach the reader exactly as written.
  const auto precedence = [](std::string_view value) {
    return R"({"path":"a","package":"p","layer":"l","locale":"en","source":"","precedence":)" + std::string(value) + "}";
  };
  EXPECT_EQ(read_error(catalog_spec_deserialize, precedence("2147483648")),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(read_error(catalog_spec_deserialize, precedence("-2147483649")),
            "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(read_error(catalog_spec_deserialize, precedence("1.5")), "invalid type: floating point `1.5`, expected i32");
  // 1e2 equals the whole number 100, yet the exponent makes it a floating point value. The message
  // prints the parsed value, `100.0`, not the input text.
  EXPECT_EQ(read_error(catalog_spec_deserialize, precedence("1e2")), "invalid type: floating point `100.0`, expected i32");
  EXPECT_EQ(read_error(catalog_spec_list_deserialize, "{}"), "invalid type: map, expected a sequence");
}

TEST(LinkUnitInput, ReadsAndRefuses) {
  // One list may mix the object and the positional form, as the form is chosen for each element.
  JsonReader reader(R"([{"artifact_json":"{}","layer":"vendor","precedence":3},["{}","l",-1]])");
  const auto inputs = link_unit_input_list_deserialize(reader).value();
  EXPECT_EQ(inputs, (std::vector<LinkUnitInput>{{"{}", "vendor", 3}, {"{}", "l", -1}}));
  EXPECT_EQ(read_error(link_unit_input_deserialize, R"(["{}","l"])"),
            "invalid length 2, expected struct LinkUnitInput with 3 elements");
  // `layer` and `precedence` are absent as well, but the unknown member is reported first, when it
  // is met.
  EXPECT_EQ(read_error(link_unit_input_deserialize, R"({"artifact_json":"{}","layers":"l"})"),
            "unknown field `layers`, expected one of `artifact_json`, `layer`, `precedence`");
}

TEST(MissingParamTypePolicy, Texts) {
  EXPECT_EQ(text_of(MissingParamTypePolicy::kIgnore), "ignore");
  EXPECT_EQ(text_of(MissingParamTypePolicy::kError), "error");
  EXPECT_EQ(read_error(missing_param_type_deserialize, "1"), "expected value");
  EXPECT_EQ(read_error(missing_param_type_deserialize, R"("warn")"),
            "unknown variant `warn`, expected one of `ignore`, `warning`, `error`");
}

// Stand-in trees: a message is its source range, a term its text.
JsonResult<SourceRange> read_message(JsonReader& reader) { return parsed_source_text_deserialize(reader); }
JsonResult<std::string> read_term(JsonReader& reader) { return read_text(reader); }

// Binds the two tree readers so that the catalog reader has the one-argument shape `read_error`
// calls.
JsonResult<ParsedCatalogOf<SourceRange, std::string>> read_parsed(JsonReader& reader) {
  return parsed_catalog_deserialize<SourceRange, std::string>(reader, read_message, read_term);
}

TEST(ParsedCatalog, SkipsUnknownMembersAndKeepsMapsOrdered) {
  // Unlike a catalog spec, a parsed catalog accepts unknown members, so the whole nested value of
  // `note` has to be skipped to reach `terms`. Messages come in as b, a and are iterated as a, b.
  JsonReader reader(R"({"note":{"a":[1]},"terms":{"brand":"B"},"digest":"d0","messages":{"b":["x",0,1],"a":["yz",2,4]}})");
  auto parsed = read_parsed(reader);
  ASSERT_TRUE(parsed.ok()) << parsed.error().describe();
  EXPECT_EQ(parsed.value().digest, "d0");
  ASSERT_EQ(parsed.value().messages.size(), 2u);
  EXPECT_EQ(parsed.value().messages.begin()->first, "a");
  EXPECT_EQ(parsed.value().messages.at("a").text(), "yz");
  EXPECT_EQ(parsed.value().terms.at("brand"), "B");
  EXPECT_EQ(read_error(read_parsed, R"({"digest":"d","messages":{}})"), "missing field `terms`");
  EXPECT_EQ(read_error(read_parsed, R"(["d",{}])"), "invalid length 2, expected struct ParsedCatalog with 3 elements");
  EXPECT_EQ(read_error(read_parsed, "null"), "invalid type: null, expected struct ParsedCatalog");
}

TEST(SourceRange, ReadsConsistentRanges) {
  // A range is consistent when `end - start` equals the byte length of the text: 5 - 3 = 2 for
  // "ab".
  JsonReader reader(R"(["ab",3,5])");
  const SourceRange range = parsed_source_text_deserialize(reader).value();
  EXPECT_EQ(range.text(), "ab");
  EXPECT_EQ(range.start, 3u);
  EXPECT_EQ(range.end, 5u);
  // The buffer holds just the two bytes of the text while `start` is 3, so the offsets must not be
  // used as indexes into it.
  EXPECT_EQ(*range.buffer, "ab");
  // An empty string from `read_error` means the read succeeded. Empty text needs equal offsets.
  EXPECT_EQ(read_error(parsed_source_text_deserialize, R"(["",7,7])"), "");
  // Lengths are counted in UTF-8 bytes: this single character takes two, so 0 to 2 fits and 0 to
  // 1, tried below, does not.
  EXPECT_EQ(read_error(parsed_source_text_deserialize, "[\"\xc3\xa9\",0,2]"), "");
  for (std::string_view bad : {R"(["ab",3,4])", R"(["ab",5,3])", "[\"\xc3\xa9\",0,1]"}) {
    EXPECT_EQ(read_error(parsed_source_text_deserialize, bad), "invalid compiled Fluent source range") << bad;
  }
  EXPECT_EQ(read_error(parsed_source_text_deserialize, R"(["ab",3])"), "invalid length 2, expected a tuple of size 3");
  EXPECT_EQ(read_error(parsed_source_text_deserialize, R"(["ab",3,5,6])"), "trailing characters");
  EXPECT_EQ(read_error(parsed_source_text_deserialize, R"({"text":"ab"})"), "invalid type: map, expected a tuple of size 3");
  EXPECT_EQ(read_error(parsed_source_text_deserialize, R"(["ab",-1,1])"), "invalid value: integer `-1`, expected usize");
}

TEST(SourceRange, ABufferedValueReadsByTheSameRules) {
  // The two leading spaces make positions matter: the second value's closing bracket is at column
  // 12 of the input but column 10 of the value itself, so a replayed read must keep the original
  // position.
  for (std::string_view json : {R"(  ["ab",3,5])", R"(  ["ab",3,4])"}) {
    JsonReader direct(json);
    auto expected = parsed_source_text_deserialize(direct);
    JsonReader ahead(json);
    const support::JsonCapture capture = ahead.capture_value().value();
    JsonReader buffered = ahead.replay(capture);
    auto got = parsed_source_text_deserialize(buffered);
    ASSERT_EQ(got.ok(), expected.ok());
    if (got.ok()) {
      EXPECT_EQ(got.value().text(), expected.value().text());
    } else {
      EXPECT_EQ(got.error().describe(), expected.error().describe());
      EXPECT_EQ(got.error().describe(), "invalid compiled Fluent source range at line 1 column 12");
    }
  }
}

}  // namespace
}  // namespace yelmo::i18n
