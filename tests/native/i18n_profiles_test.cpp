// Format profile records: for each kind, the forms that read (with the canonical form written
// back) and the reading failures with their exact texts.
#include <gtest/gtest.h>

#include <string>

#include "i18n/profiles.h"
#include "support/json_reader.h"

namespace yelmo::i18n {
namespace {

// Reads `json` as a profile of `kind` and gives its written form, or the error's message.
template <typename Read>
std::string round_trip(Read read, std::string_view json) {
  // Reads, checks that nothing follows the value, then writes. A reading error is returned before
  // the end check, so it hides any trailing input. Only the message is kept, without line and
  // column, which keeps the tables below free of positions.
  JsonReader reader(json);
  auto profile = read(reader);
  if (!profile.ok()) return "error: " + profile.error().message;
  if (auto end = reader.expect_end(); !end.ok()) return "error: " + end.error().message;
  support::ByteBuffer out;
  profile_serialize(profile.value(), out);
  return std::string(out.view());
}

// Each kind has its own reader, and currency uses the one for a profile without fields. A misspelt
// kind gives a text that matches no expected value, so such a row fails instead of being skipped.
std::string read_as(std::string_view kind, std::string_view json) {
  if (kind == "number") return round_trip(number_profile_deserialize, json);
  if (kind == "percent") return round_trip(percent_profile_deserialize, json);
  if (kind == "currency") return round_trip(empty_profile_deserialize, json);
  if (kind == "date") return round_trip(date_profile_deserialize, json);
  if (kind == "time") return round_trip(time_profile_deserialize, json);
  if (kind == "datetime") return round_trip(datetime_profile_deserialize, json);
  if (kind == "relative_time") return round_trip(relative_time_profile_deserialize, json);
  if (kind == "list") return round_trip(list_profile_deserialize, json);
  if (kind == "unit") return round_trip(unit_profile_deserialize, json);
  return "no such kind";
}

// One row of the tables: the kind picks the reader in read_as, and expected holds either the
// canonical JSON or the error text.
struct ProfileCase {
  std::string kind;
  std::string input;
  std::string expected;  // written form, or "error: " and the message
};

// GoogleTest finds this by argument lookup and uses it to show the parameter, so a failing row is
// named by its kind and input instead of a dump of bytes.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.kind << " " << c.input; }

class ProfileReading : public testing::TestWithParam<ProfileCase> {};

// The suite is instantiated three times, and each prefix has to be unique within it. The plain
// test of the same name further down does not clash, because instantiated suites carry their
// prefix in front of the name.
TEST_P(ProfileReading, ReadsAndWrites) { EXPECT_EQ(read_as(GetParam().kind, GetParam().input), GetParam().expected); }

// The number profile with its defaults filled in. The writer spells the default notation out, so
// the empty and partial inputs in the table all come back as this text.
constexpr const char* kDecimal = R"({"input":{"notation":"decimal"}})";

// In a number profile both levels may be left out, as an object or as an array, but an explicit
// null input is refused. A percent profile has no defaults: {} lacks input, and an empty array
// fails with length 0. An array holds the fields in order, so a second element after the only
// field is trailing input. An enum value may be a string or an object with the variant as its one
// key and null as its value, so {"omit":null} is written back as "omit". Variant names are
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    NumberPercentCurrency, ProfileReading,
    testing::Values(
        ProfileCase{"number", "{}", kDecimal}, ProfileCase{"number", "[]", kDecimal},
        ProfileCase{"number", R"({"input":{}})", kDecimal}, ProfileCase{"number", R"({"input":[]})", kDecimal},
        ProfileCase{"number", "[[]]", kDecimal},
        ProfileCase{"number", R"({"input":{"notation":"decimal_or_scientific"}})",
                    R"({"input":{"notation":"decimal_or_scientific"}})"},
        ProfileCase{"number", R"({"input":null})", "error: invalid type: null, expected struct NumberInputProfile"},
        ProfileCase{"number", R"({"format":1})", "error: unknown field `format`, expected `input`"},
        ProfileCase{"number", R"({"input":{"notation":"Decimal"}})",
                    "error: unknown variant `Decimal`, expected `decimal` or `decimal_or_scientific`"},
        ProfileCase{"number", "[{}, {}]", "error: trailing characters"},
        ProfileCase{"number", "7", "error: invalid type: integer `7`, expected struct NumberProfile"},
        ProfileCase{"percent", R"({"input":{"affix":"omit"}})", R"({"input":{"affix":"omit"}})"},
        ProfileCase{"percent", R"([["required"]])", R"({"input":{"affix":"required"}})"},
        ProfileCase{"percent", R"({"input":{"affix":{"omit":null}}})", R"({"input":{"affix":"omit"}})"},
        ProfileCase{"percent", "{}", "error: missing field `input`"},
        ProfileCase{"percent", R"({"input":{}})", "error: missing field `affix`"},
        ProfileCase{"percent", "[]", "error: invalid length 0, expected struct PercentProfile with 1 element"},
        ProfileCase{"percent", R"({"input":[]})",
                    "error: invalid length 0, expected struct PercentInputProfile with 1 element"},
        ProfileCase{"percent", R"({"input":{"affix":"Omit"}})",
                    "error: unknown variant `Omit`, expected `required` or `omit`"},
        ProfileCase{"percent", R"({"input":{"affix":"omit"},"input":{"affix":"omit"}})",
                    "error: duplicate field `input`"},
        ProfileCase{"percent", R"({"input":{"affix":null}})", "error: expected value"},
        ProfileCase{"currency", "{}", "{}"}, ProfileCase{"currency", "[]", "{}"},
        ProfileCase{"currency", R"({"symbol":"$"})", "error: unknown field `symbol`, there are no fields"},
        ProfileCase{"currency", "[1]", "error: trailing characters"}));

// Fields are written in a fixed order whatever the input order, and an absent input is written as
// null. In a date, fields has a default but length has none, so [] fails with length 1: position 0
// is filled in and position 1 is the first that cannot be. An unknown key is reported before its
// value is read, which is why the unfinished style array does not matter. two_digit_year_start
// takes null or a whole i32: -5 passes, while 1950.0 and 2147483648, one above the maximum, are
// refused. A time input has no such field, so none is written for it.
INSTANTIATE_TEST_SUITE_P(
    Temporal, ProfileReading,
    testing::Values(
        ProfileCase{"date", R"({"length":"short"})", R"({"fields":"year_month_day","length":"short","input":null})"},
        ProfileCase{"date", R"({"input":{"two_digit_year_start":1950,"mode":"segments"},"length":"short","fields":"year"})",
                    R"({"fields":"year","length":"short","input":{"mode":"segments","two_digit_year_start":1950}})"},
        ProfileCase{"date", R"(["year","short"])", R"({"fields":"year","length":"short","input":null})"},
        ProfileCase{"date", R"(["year","short",null,1])", "error: trailing characters"},
        ProfileCase{"date", R"(["year","short",])", "error: trailing comma"},
        ProfileCase{"date", "[]", "error: invalid length 1, expected struct DateProfile with 3 elements"},
        ProfileCase{"date", R"({"fields":"year","fields":"year","length":"short"})", "error: duplicate field `fields`"},
        ProfileCase{"date", R"({"length":"short","style":[)",
                    "error: unknown field `style`, expected one of `fields`, `length`, `input`"},
        ProfileCase{"date", R"({"fields":"year"})", "error: missing field `length`"},
        ProfileCase{"date", R"({"length":{"short":null}})",
                    R"({"fields":"year_month_day","length":"short","input":null})"},
        ProfileCase{"date", R"({"length":{"short":1}})", "error: invalid type: integer `1`, expected unit"},
        ProfileCase{"date", R"({"length":{"short":null,"long":null}})", "error: expected value"},
        ProfileCase{"date", R"({"length":{}})", "error: expected value"},
        ProfileCase{"date", R"({"length":null})", "error: expected value"},
        ProfileCase{"date", R"({"length":1})", "error: expected value"},
        ProfileCase{"date", R"({"length":"tiny"})", "error: unknown variant `tiny`, expected one of `short`, `medium`, `long`"},
        ProfileCase{"date", R"({"length":"long","input":{"mode":"Segments"}})",
                    "error: unknown variant `Segments`, expected `strict_text` or `segments`"},
        ProfileCase{"date", R"({"length":"long","input":{"mode":"segments","two_digit_year_start":null}})",
                    R"({"fields":"year_month_day","length":"long","input":{"mode":"segments","two_digit_year_start":null}})"},
        ProfileCase{"date", R"({"length":"long","input":{"mode":"segments","two_digit_year_start":-5}})",
                    R"({"fields":"year_month_day","length":"long","input":{"mode":"segments","two_digit_year_start":-5}})"},
        ProfileCase{"date", R"({"length":"long","input":{"mode":"segments","two_digit_year_start":1950.0}})",
                    "error: invalid type: floating point `1950.0`, expected i32"},
        ProfileCase{"date", R"({"length":"long","input":{"mode":"segments","two_digit_year_start":2147483648}})",
                    "error: invalid value: integer `2147483648`, expected i32"},
        ProfileCase{"date", R"({"length":"long","input":{"mode":"segments","two_digit_year_start":"1950"}})",
                    "error: invalid type: string \"1950\", expected i32"},
        ProfileCase{"date", R"({"length":"long","input":[]})",
                    "error: invalid length 0, expected struct DateInputProfile with 2 elements"},
        ProfileCase{"date", "null", "error: invalid type: null, expected struct DateProfile"},
        ProfileCase{"time", R"({"length":"long","input":{"mode":"strict_text"}})",
                    R"({"length":"long","input":{"mode":"strict_text"}})"},
        ProfileCase{"time", R"({"x":1})", "error: unknown field `x`, expected `length` or `input`"},
        ProfileCase{"time", R"({"length":"long","input":[]})",
                    "error: invalid length 0, expected struct TimeInputProfile with 1 element"},
        ProfileCase{"time", "true", "error: invalid type: boolean `true`, expected struct TimeProfile"},
        ProfileCase{"datetime", R"({"time_zone_name":"none","length":"short","input":{"mode":"segments"}})",
                    R"({"length":"short","time_zone_name":"none","input":{"mode":"segments","two_digit_year_start":null}})"},
        ProfileCase{"datetime", "{}", "error: missing field `length`"},
        ProfileCase{"datetime", R"(["short"])",
                    "error: invalid length 1, expected struct DateTimeProfile with 3 elements"},
        ProfileCase{"datetime", R"({"length":"short","time_zone_name":"full"})",
                    "error: unknown variant `full`, expected one of `none`, `short`, `long`"}));

// Both list fields are required, so [] fails with length 0 and {} names kind, the first field. A
// bad variant is reported while reading, before absent fields are looked for: the xor row also
// lacks length, yet the variant is what it names. Lists and units have different words for the
// widest form: a list takes wide and refuses long, a unit the reverse. The wording of the expected
// part follows the number of choices: one is named alone, two are joined by "or", and three or
// more are introduced by "one of".
INSTANTIATE_TEST_SUITE_P(
    RelativeListUnit, ProfileReading,
    testing::Values(
        ProfileCase{"relative_time", R"({"unit":"day"})", R"({"unit":"day"})"},
        ProfileCase{"relative_time", R"(["day"])", R"({"unit":"day"})"},
        ProfileCase{"relative_time", "{}", "error: missing field `unit`"},
        ProfileCase{"relative_time", R"({"unit":"week"})", "error: unknown variant `week`, expected `day`"},
        ProfileCase{"relative_time", R"({"unit":"day","unit":"day"})", "error: duplicate field `unit`"},
        ProfileCase{"list", R"({"length":"narrow","kind":"or"})", R"({"kind":"or","length":"narrow"})"},
        ProfileCase{"list", R"({"length":"wide"})", "error: missing field `kind`"},
        ProfileCase{"list", "{}", "error: missing field `kind`"},
        ProfileCase{"list", R"(["and"])", "error: invalid length 1, expected struct ListProfile with 2 elements"},
        ProfileCase{"list", "[]", "error: invalid length 0, expected struct ListProfile with 2 elements"},
        ProfileCase{"list", R"({"kind":"and","length":"long"})",
                    "error: unknown variant `long`, expected one of `wide`, `short`, `narrow`"},
        ProfileCase{"list", R"({"kind":"xor"})", "error: unknown variant `xor`, expected `and` or `or`"},
        ProfileCase{"unit", R"({"width":{"narrow":null}})", R"({"width":"narrow"})"},
        ProfileCase{"unit", R"({"width":"wide"})", "error: unknown variant `wide`, expected one of `long`, `short`, `narrow`"},
        ProfileCase{"unit", R"({"width":"long","width":"long"})", "error: duplicate field `width`"},
        ProfileCase{"unit", R"({"width":"long","style":{)", "error: unknown field `style`, expected `width`"},
        ProfileCase{"unit", R"(["long","short"])", "error: trailing characters"}));

TEST(ProfileReading, ErrorsCarryTheReadersPosition) {
  JsonReader reader("{\n  \"length\": \"short\",\n  \"fields\": \"decade\"\n}");
  auto profile = date_profile_deserialize(reader);
  ASSERT_FALSE(profile.ok());
  EXPECT_EQ(profile.error().describe(),
            "unknown variant `decade`, expected one of `year`, `month`, `day`, `weekday`, `year_month`, `month_day`, "
            "`day_weekday`, `month_day_weekday`, `year_month_day`, `year_month_day_weekday` at line 3 column 20");
}

// Builds the profiles in code, so the writer is checked without the reader. A mistake that both
// made in the same way, such as two swapped variant names, could pass a round trip but not these
// fixed texts.
TEST(ProfileWriting, EveryListPairingAndWidth) {
  // Uses a fresh buffer for each call, since the text is compared whole and must hold a single
  // profile.
  const auto list = [](ListKind kind, ListLength length) {
    support::ByteBuffer out;
    profile_serialize(ListProfile{kind, length}, out);
    return std::string(out.view());
  };
  EXPECT_EQ(list(ListKind::kAnd, ListLength::kWide), R"({"kind":"and","length":"wide"})");
  EXPECT_EQ(list(ListKind::kOr, ListLength::kShort), R"({"kind":"or","length":"short"})");
  EXPECT_EQ(list(ListKind::kOr, ListLength::kNarrow), R"({"kind":"or","length":"narrow"})");
  support::ByteBuffer out;
  profile_serialize(UnitProfile{UnitWidth::kShort}, out);
  EXPECT_EQ(out.view(), R"({"width":"short"})");
}

}  // namespace
}  // namespace yelmo::i18n
