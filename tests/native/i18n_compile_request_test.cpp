// Decoding of the compile request: defaults, declared-order refusals, integer ranges, the
// positional form and the I18N_REQUEST_JSON and I18N_SCHEMA_VERSION errors.
#include <gtest/gtest.h>

#include <string>

#include "i18n/compiler/compile_request.h"

namespace yelmo::i18n::compiler {
namespace {

// Feeds request texts to read_compile_request and compares either the decoded struct or the
// refusal message. Most texts come from request_with, which wraps one package and one catalog in a
// complete object and leaves a slot for extra members, so a test states only what differs; some
// are then edited by find and replace. error_text reduces a refusal to its message and an accepted
// text to an empty string. The schema version is checked in a second step, on a request that has
// already decoded.
constexpr std::string_view kCatalog =
    R"({"path":"a.ftl","package":"app","layer":"base","precedence":0,"locale":"en","source":"a = 1\n"})";

// The members text is pasted right after the closing bracket of the catalogs array, so unless it
// is empty it has to begin with a comma, as in ,"comment":"x".
std::string request_with(std::string_view members) {
  return R"({"schema_version":1,"active_locales":["en"],"packages":[{"name":"app","source_locale":"en"}],)"
         R"("catalogs":[)" + std::string(kCatalog) + "]" + std::string(members) + "}";
}

// An empty result means the text was accepted. The code and the absent path are checked here for
// every refusal, with EXPECT, so the caller still gets the message to compare.
std::string error_text(std::string_view text) {
  auto request = read_compile_request(text);
  if (request.ok()) return "";
  EXPECT_EQ(request.error().code, "I18N_REQUEST_JSON");
  EXPECT_FALSE(request.error().path.has_value());
  return request.error().message;
}

TEST(CompileRequest, MinimalRequestTakesTheDefaults) {
  auto request = read_compile_request(request_with(""));
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request->schema_version, 1u);
  EXPECT_EQ(request->active_locales, std::vector<std::string>{"en"});
  EXPECT_TRUE(request->fallbacks.empty());
  EXPECT_TRUE(request->link_units.empty());
  EXPECT_TRUE(request->formats.number.empty() && request->formats.unit.empty());
  ASSERT_EQ(request->packages.size(), 1u);
  // The package object names no exports, so the list comes out empty.
  EXPECT_EQ(request->packages[0], (PackageSpec{"app", "en", {}}));
  ASSERT_EQ(request->catalogs.size(), 1u);
  EXPECT_EQ(request->catalogs[0].missing_param_type, MissingParamTypePolicy::kWarning);
  EXPECT_TRUE(check_request_schema_version(request.value()).ok());
}

TEST(CompileRequest, FullRequestAndRepeatedFallbacks) {
  // The key "de" appears twice, and the later list replaces the earlier one: the result is fr, en,
  // neither en alone nor the two joined. The link unit is written as an array inside the object
  // form, and its last number is the lowest a signed 32-bit integer holds.
  auto request = read_compile_request(request_with(
      R"(,"fallbacks":{"de":["en"],"fr":["en"],"de":["fr","en"]},"link_units":[["{}","shared",-2147483648]],)"
      R"("formats":{"list":{"and":{"kind":"and","length":"wide"}}})"));
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request->fallbacks, (std::map<std::string, std::vector<std::string>>{{"de", {"fr", "en"}}, {"fr", {"en"}}}));
  ASSERT_EQ(request->link_units.size(), 1u);
  EXPECT_EQ(request->link_units[0], (LinkUnitInput{"{}", "shared", INT32_MIN}));
  EXPECT_EQ(request->formats.list.size(), 1u);
}

TEST(CompileRequest, PositionalForm) {
  // The five elements follow the declared order: version, locales, fallbacks, packages, catalogs.
  // The last two of the seven, link_units and formats, may be left off.
  auto request = read_compile_request(R"([1,["en"],{},[["app","en",["hello"]]],[]])");
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request->packages[0].exports, std::vector<std::string>{"hello"});
  // The array holds two elements, yet the message says 3: fallbacks, the third field, has a
  // default, so the count reported is the position reached at packages.
  EXPECT_EQ(error_text(R"([1,["en"]])"),
            "invalid compile request: invalid length 3, expected struct CompileRequest with 7 elements at line 1 column 10");
}

TEST(CompileRequest, Refusals) {
  // catalogs is missing as well, but the message names the field declared first.
  EXPECT_EQ(error_text(R"({"active_locales":["en"],"packages":[]})"),
            "invalid compile request: missing field `schema_version` at line 1 column 39");
  // The first 113 characters end exactly after `fallbacks`; the next check covers the tail of the
  // same list.
  EXPECT_EQ(error_text(request_with(R"(,"comment":"x")")).substr(0, 113),
            "invalid compile request: unknown field `comment`, expected one of `schema_version`, `active_locales`, "
            "`fallbacks`");
  EXPECT_NE(error_text(request_with(R"(,"comment":"x")")).find("`link_units`, `formats` at line 1"), std::string::npos);
  // Minus one and 2^32 lie just outside the two ends of an unsigned 32-bit integer.
  EXPECT_NE(error_text(R"({"schema_version":-1})").find("invalid compile request: "), std::string::npos);
  EXPECT_NE(error_text(R"({"schema_version":4294967296})").find(" at line 1 column "), std::string::npos);
  EXPECT_NE(error_text(request_with("") + " x").find("trailing characters at line 1"), std::string::npos);
  EXPECT_EQ(error_text(request_with("") + " \n\t"), "");
  // An explicit null is refused, although leaving the field out is allowed.
  EXPECT_NE(error_text(request_with(R"(,"fallbacks":null)")).find("invalid compile request: "), std::string::npos);
  // A repeated struct field is refused, unlike a repeated key inside the fallbacks map.
  std::string repeated = request_with(R"(,"schema_version":1)");
  EXPECT_NE(error_text(repeated).find("duplicate field `schema_version`"), std::string::npos);
  std::string bad_policy = request_with("");
  // A replaced length of 0 makes this an insertion. The closing quote in the search text keeps it
  // from matching "source_locale", which comes earlier.
  bad_policy.replace(bad_policy.find(R"("source")"), 0, R"("missing_param_type":"warn",)");
  EXPECT_NE(error_text(bad_policy).find("unknown variant `warn`, expected one of `ignore`, `warning`, `error`"),
            std::string::npos);
  std::string wide = request_with("");
  // The 14 is the length of the searched member, and 2147483648 is one more than a signed 32-bit
  // integer holds.
  wide.replace(wide.find(R"("precedence":0)"), 14, R"("precedence":2147483648)");
  EXPECT_NE(error_text(wide).find("invalid compile request: "), std::string::npos);
}

TEST(CompileRequest, SchemaVersionIsCheckedAfterDecoding) {
  std::string text = request_with("");
  text.replace(text.find(R"("schema_version":1)"), 18, R"("schema_version":2)");
  auto request = read_compile_request(text);
  // Version 2 is well formed, so decoding succeeds and the refusal comes with its own code from
  // the separate check.
  ASSERT_TRUE(request.ok());
  auto checked = check_request_schema_version(request.value());
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().code, "I18N_SCHEMA_VERSION");
  EXPECT_EQ(checked.error().message, "expected schema_version 1, got 2");
}

}  // namespace
}  // namespace yelmo::i18n::compiler
