// The format registry: reading both forms, the canonical bytes, the validation order and the
// revision over the written form.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format_registry.h"
#include "support/sha256.h"

namespace yelmo::i18n {
namespace {

// The canonical form of a registry without profiles: all nine kinds are written, in this fixed
// order and without whitespace, even when empty. Reordering them would change the revisions, which
// are digests of these bytes.
constexpr std::string_view kEmptyRegistry =
    R"({"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}})";

// The registry read from `json`, written back; or "error: " and the reader's full description.
std::string rewrite(std::string_view json) {
  // Reading and writing back in one step lets a test compare input with canonical bytes, or see
  // the reader's message with its line and column.
  JsonReader reader(json);
  auto registry = format_registry_deserialize(reader);
  if (!registry.ok()) return "error: " + registry.error().describe();
  // The deserializer stops after one value, so text left behind it has to be asked for separately.
  if (auto end = reader.expect_end(); !end.ok()) return "error: " + end.error().describe();
  support::ByteBuffer out;
  format_registry_serialize(registry.value(), out);
  // The view points into the local buffer, so the text is copied into a string before the buffer
  // goes away.
  return std::string(out.view());
}

FormatRegistrySpec read(std::string_view json) {
  // Unwraps the result without a check, so the JSON must be readable; inputs that should fail to
  // read go through rewrite instead.
  JsonReader reader(json);
  return format_registry_deserialize(reader).value();
}

// The revision of the registry in `json`, or "error: CODE: message".
std::string revision_of(std::string_view json) {
  // Profile names and year pivots are judged here and not while reading: a registry with a bad
  // name still deserializes, then fails when its revision is asked for.
  auto revision = format_registry_revision(read(json));
  if (!revision.ok()) return "error: " + std::string(revision.error().code) + ": " + revision.error().message;
  return revision.value();
}

TEST(FormatRegistry, EmptyFormsAreTheEmptyRegistry) {
  EXPECT_EQ(kEmptyRegistry.size(), 113u);
  // An object may leave out kinds and an array may stop early; the rest become empty. Array
  // elements are matched to the kinds by position.
  for (std::string_view json : {std::string_view("{}"), std::string_view("[]"), kEmptyRegistry,
                                std::string_view(" [ {} , {} , {} ] ")}) {
    EXPECT_EQ(rewrite(json), kEmptyRegistry) << json;
  }
  // Digests computed independently (Python's hashlib over the same bytes).
  EXPECT_EQ(revision_of("{}"), "76fea0a6e5ec9b50e86e2442808194247ae49094aaefa7e3233336b1e69ee57b");
}

TEST(FormatRegistry, WritesTheDocumentedExample) {
  // The kinds arrive out of order and leave in canonical order. An empty number profile is written
  // with its default notation spelled out, while an empty currency profile has nothing to add and
  // stays {}.
  EXPECT_EQ(rewrite(R"({"currency":{"default":{}},"percent":{"share":{"input":{"affix":"omit"}}},"number":{"price":{}}})"),
            R"({"number":{"price":{"input":{"notation":"decimal"}}},"percent":{"share":{"input":{"affix":"omit"}}},)"
            R"("currency":{"default":{}},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}})");
  // Profiles in positional form: in [["omit"]] the outer array's first element is input, and the
  // inner array's first element is affix.
  EXPECT_EQ(revision_of(R"({"number":{"price":[]},"percent":{"share":[["omit"]]},"currency":{"default":[]}})"),
            "2704c4ea713ac5e965ad727e4e81123b6882b068aa81e56564911346c2652c81");
}

TEST(FormatRegistry, NamesAreOrderedByBytesAndLaterDuplicatesWin) {
  // Byte order puts the uppercase "Zed" first. After the shared "a", the second byte decides: '-'
  // (0x2D), '0' (0x30), 'B' (0x42), '_' (0x5F), 'b' (0x62).
  EXPECT_EQ(rewrite(R"({"unit":{"ab":["long"],"a_b":["long"],"aB":["long"],"a0":["long"],"a-b":["long"],"Zed":["long"]}})"),
            R"({"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},)"
            R"("unit":{"Zed":{"width":"long"},"a-b":{"width":"long"},"a0":{"width":"long"},"aB":{"width":"long"},)"
            R"("a_b":{"width":"long"},"ab":{"width":"long"}}})");
  // A repeated profile name replaces the earlier one, unlike a repeated kind, which
  // ReadingFailures shows to be an error.
  EXPECT_EQ(rewrite(R"({"unit":{"a":["long"],"a":["narrow"]}})"),
            R"({"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},)"
            R"("unit":{"a":{"width":"narrow"}}})");
}

TEST(FormatRegistry, ReadingFailures) {
  EXPECT_EQ(rewrite(R"({"numbers":{}})"),
            "error: unknown field `numbers`, expected one of `number`, `percent`, `currency`, `date`, `time`, "
            "`datetime`, `relative_time`, `list`, `unit` at line 1 column 10");
  EXPECT_EQ(rewrite(R"({"Number":{}})").substr(0, 32), "error: unknown field `Number`, e");
  EXPECT_EQ(rewrite(R"({"number":{},"number":{}})"), "error: duplicate field `number` at line 1 column 21");
  EXPECT_EQ(rewrite(R"({"number":null})"), "error: invalid type: null, expected a map at line 1 column 14");
  // A kind takes a map and no array, although the registry around it and the profiles inside it
  // accept both.
  EXPECT_EQ(rewrite(R"({"number":[]})"), "error: invalid type: sequence, expected a map at line 1 column 11");
  // Nine elements fill the nine kinds. The tenth starts at column 29, and that is the position
  // reported.
  EXPECT_EQ(rewrite("[{},{},{},{},{},{},{},{},{},{}]"), "error: trailing characters at line 1 column 29");
  EXPECT_EQ(rewrite("3"), "error: invalid type: integer `3`, expected struct FormatRegistrySpec at line 1 column 1");
  // Null does not stand for an empty profile, just as it does not stand for an empty kind above.
  EXPECT_EQ(rewrite(R"({"date":{"d":null}})"),
            "error: invalid type: null, expected struct DateProfile at line 1 column 17");
}

TEST(FormatRegistry, ProfileNamesAreCheckedFirstInKindAndByteOrder) {
  for (std::string_view name : {"", "a.b", "a b", "\xc3\xa9", "x/y"}) {
    // The name is spliced in unescaped, so it must already be valid inside a JSON string. The
    // two-byte name is a UTF-8 letter outside ASCII.
    const std::string json = R"({"number":{")" + std::string(name) + R"(":{}}})";
    EXPECT_EQ(revision_of(json).substr(0, 38), "error: I18N_FORMAT_PROFILE_NAME: numbe") << name;
  }
  for (std::string_view name : {"A-z_0", "-", "_"}) {
    const std::string json = R"({"number":{")" + std::string(name) + R"(":{}}})";
    // A length of 64 is that of a SHA-256 digest in hexadecimal, so it serves in these tests as
    // the sign that validation passed.
    EXPECT_EQ(revision_of(json).size(), 64u) << name;
  }
  // The unit profile is written first but the number profile is reported, because validation
  // follows the order of kinds and not of the input.
  EXPECT_EQ(revision_of(R"({"unit":{"u u":["long"]},"number":{"my price":{}}})"),
            "error: I18N_FORMAT_PROFILE_NAME: number format profile name \"my price\" must use only ASCII letters, "
            "digits, '-' and '_'");
  EXPECT_EQ(revision_of(R"({"number":{"z z":{},"b b":{}}})").substr(0, 72),
            "error: I18N_FORMAT_PROFILE_NAME: number format profile name \"b b\" must u");
  EXPECT_EQ(revision_of(R"({"list":{"a\"\\\n\u0301":["and","wide"]}})"),
            "error: I18N_FORMAT_PROFILE_NAME: list format profile name \"a\\\"\\\\\\n\\u{301}\" must use only ASCII "
            "letters, digits, '-' and '_'");
  // A bad name is reported before a bad pivot.
  EXPECT_EQ(revision_of(R"({"date":{"a":{"length":"short","input":{"mode":"segments","two_digit_year_start":0}}},)"
                        R"("unit":{"?":["long"]}})")
                .substr(0, 56),
            "error: I18N_FORMAT_PROFILE_NAME: unit format profile nam");
}

std::string with_pivot(std::string_view kind, std::string_view year) {
  // A datetime profile also needs time_zone_name, hence the two templates. Both stop right after
  // the colon, so the year goes in as raw JSON and may be a number or null.
  std::string profile = kind == "date" ? R"({"length":"short","input":{"mode":"segments","two_digit_year_start":)"
                                       : R"({"length":"short","time_zone_name":"none","input":{"mode":"segments","two_digit_year_start":)";
  // The four closing braces end the input, the profile, the kind and the registry.
  return "{\"" + std::string(kind) + R"(":{"p":)" + profile + std::string(year) + "}}}}";
}

TEST(FormatRegistry, TwoDigitYearPivots) {
  // Values just outside both ends, 0 and 9901, and a negative one. They read without error as
  // numbers and are refused by the range check.
  for (std::string_view year : {"0", "-5", "9901"}) {
    EXPECT_EQ(revision_of(with_pivot("date", year)),
              "error: I18N_FORMAT_PROFILE: date format profile \"p\" has two_digit_year_start outside 1 through 9900");
    EXPECT_EQ(revision_of(with_pivot("datetime", year)),
              "error: I18N_FORMAT_PROFILE: datetime format profile \"p\" has two_digit_year_start outside 1 through 9900");
  }
  // Both ends of the range are accepted, and null counts as no pivot at all.
  for (std::string_view year : {"1", "9900", "null"}) EXPECT_EQ(revision_of(with_pivot("date", year)).size(), 64u);
  EXPECT_EQ(revision_of(R"({"date":{"p":{"length":"short"}}})").size(), 64u);
  // Both pivots are bad and datetime comes first in the text, yet date is reported, since pivots
  // too are checked in the order of kinds.
  EXPECT_EQ(revision_of(R"({"datetime":{"b":{"length":"short","time_zone_name":"none","input":{"mode":"segments","two_digit_year_start":0}}},)"
                        R"("date":{"a":{"length":"short","input":{"mode":"segments","two_digit_year_start":0}}}})"),
            "error: I18N_FORMAT_PROFILE: date format profile \"a\" has two_digit_year_start outside 1 through 9900");
}

TEST(FormatRegistry, RevisionIgnoresSpellingOfTheInput) {
  // The two texts differ in whitespace, in the order of kinds, in object against array form and in
  // whether the default notation is spelled out. All of that disappears in the canonical form that
  // is hashed.
  const std::string compact = R"({"number":{"n":{"input":{"notation":"decimal"}}},"list":{"l":{"kind":"or","length":"short"}}})";
  const std::string spelled =
      "{\n  \"list\": {\"l\": [\"or\", \"short\"]},\n  \"number\": {\"n\": []}\n}";
  EXPECT_EQ(revision_of(compact), revision_of(spelled));
  // Ties the revision to its definition: the hexadecimal SHA-256 of the canonical bytes, with the
  // default notation and the empty kinds included.
  EXPECT_EQ(revision_of(R"({"number":{"n":{}}})"),
            support::sha256_hex(R"({"number":{"n":{"input":{"notation":"decimal"}}},"percent":{},"currency":{},)"
                                R"("date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}})"));
  // Dropping the list profile must change the digest; a revision that ignored its input would pass
  // the equality above.
  EXPECT_NE(revision_of(compact), revision_of(R"({"number":{"n":{}}})"));
}

TEST(FormatRegistry, JsonErrorsKeepTheirPosition) {
  const I18nError error = format_registry_json_error(support::JsonError{"broken", 3, 4});
  EXPECT_EQ(error.code, "I18N_FORMAT_PROFILE_JSON");
  EXPECT_EQ(error.message, "broken at line 3 column 4");
  // A line and column of 0 mean that no position is known, so the suffix is left out.
  EXPECT_EQ(format_registry_json_error(support::JsonError{"broken", 0, 0}).message, "broken");
}

}  // namespace
}  // namespace yelmo::i18n
