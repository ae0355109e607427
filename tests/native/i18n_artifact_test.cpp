// The compiled artifact document: exact written bytes, round trips, the record readers' rules and
// messages, the error-record members, and the verification steps of the loader in their order.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "i18n/artifact.h"
#include "i18n/artifact_load.h"
#include "i18n_runtime_test_support.h"
#include "i18n_test_support.h"
#include "support/sha256.h"

namespace yelmo::i18n {
namespace {

// Pins down the compiled artifact document from its written bytes through the record readers to
// verification and loading. sample_artifact gives consistent contents, seal computes the revision
// over them, and write serializes the result as it stands. A test that needs a matching revision
// changes the contents first and seals last; one that needs a mismatch edits the finished JSON
// with replaced. verify turns the outcome into one string to compare, and RecordingBundles shows
// what the loader hands over and in which order.
ManifestEntry sample_entry() {
  ManifestEntry entry = runtime::testing::output_entry("en", "m0", {{"name", "str"}});
  // The contract and the interface both give "name" the type str. Verification compares the two,
  // so a change to one needs the same change in the other.
  entry.interface = {{"name", ParameterMetadata{"str", true, {{"app/en.ftl", 20, 24, 2, 3, std::nullopt, false}}}}};
  return entry;
}

// A consistent artifact: both revisions computed over its contents.
CompileResult sample_artifact() {
  CompileResult result;
  result.schema_version = 1;
  result.compiler_version = "0.1.0";
  result.artifacts = {{"en", "m0 = Hello { $name }"}, {"de", "m0 = Hallo { $name }"}};
  result.manifest = {{"en", {{"hello", sample_entry()}}}};
  // Offsets count from 0 and columns from 1. In "hello = Hello" the text starts at offset 8,
  // column 9, and ends at 13. In the generated "m0 = Hello { $name }" the value runs from offset
  // 5, column 6, to the end at 20.
  result.source_maps = {SourceMapEntry{"hello", "m0", "app/en.ftl", 8, 13, 1, 9, "en", 5, 20, 1, 6, "scalar", std::nullopt}};
  result.stats = CompileStats{1, 2, 3, 4, 5};
  result.formats.number["price"] = NumberProfile{};
  // Has to follow the added price profile, because this revision covers the registry's contents.
  // The document's own revision stays unset until seal runs.
  result.formats_revision = format_registry_revision(result.formats).value();
  result.diagnostics = {CompilerDiagnostic{"yelmo.i18n.missing-param-type", "warning",
                                           "Message hello uses $name without an @param type declaration.",
                                           "app/en.ftl", 14, 19, 1, 15, "hello"}};
  return result;
}

// The hash covers only the members passed here; the schema version and the statistics are left
// out. formats_revision is an input and is not recomputed, so a test that changes the formats has
// to renew it before sealing.
void seal(CompileResult& result) {
  result.revision = support::sha256_hex(artifact_semantic_json(result.compiler_version, result.artifacts,
                                                               result.manifest, result.source_maps,
                                                               result.diagnostics, result.formats,
                                                               result.formats_revision));
}

// Writes whatever revision the result holds, which lets tests serialize an unsealed or altered
// one.
std::string write(const CompileResult& result) {
  support::ByteBuffer out(128);
  compile_result_serialize(result, out);
  return std::string(out.view());
}

// Takes its own copy, so the caller's result stays unsealed and can be changed and sealed again.
std::string sealed_json(CompileResult result) {
  seal(result);
  return write(result);
}

TEST(CompiledArtifact, WritesTheDocumentCompactlyInDeclaredOrder) {
  CompileResult result = sample_artifact();
  // A short fixed revision keeps the expected text readable. The format revision is a real hash
  // and is spliced into the expectation below.
  result.revision = "r";
  // Artifacts come out sorted by key, "de" before "en", although the sample lists them the other
  // way round. Absent optional values are written as null and not left out.
  EXPECT_EQ(write(result),
            R"({"schema_version":1,"compiler_version":"0.1.0","revision":"r",)"
            R"("artifacts":{"de":"m0 = Hallo { $name }","en":"m0 = Hello { $name }"},)"
            R"("manifest":{"en":{"hello":{"owner":"app","owner_source_locale":"en","definition_path":"app/en.ftl",)"
            R"("definition_start":0,"definition_end":5,"definition_line":1,"definition_column":1,"bundle_locale":"en",)"
            R"("internal_id":"m0","contract":{"name":"str"},"interface":{"name":{"type_name":"str","direct":true,)"
            R"("declarations":[{"path":"app/en.ftl","start":20,"end":24,"line":2,"column":3,"description":null,)"
            R"("annotated":false}]}},"selected_layer":"base","selected_path":"app/en.ftl"}}},)"
            R"("source_maps":[{"output":"hello","internal_id":"m0","authored_path":"app/en.ftl","authored_start":8,)"
            R"("authored_end":13,"authored_line":1,"authored_column":9,"generated_locale":"en","generated_start":5,)"
            R"("generated_end":20,"generated_line":1,"generated_column":6,"kind":"scalar","detail":null}],)"
            R"("stats":{"parsed_catalogs":1,"reused_catalogs":2,"invalidated_catalogs":3,"evicted_catalogs":4,)"
            R"("linked_outputs":5},"formats":{"number":{"price":{"input":{"notation":"decimal"}}},"percent":{},)"
            R"("currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},"list":{},"unit":{}},)"
            R"("formats_revision":")" +
                result.formats_revision +
                R"(","diagnostics":[{"code":"yelmo.i18n.missing-param-type","severity":"warning",)"
                R"("message":"Message hello uses $name without an @param type declaration.","path":"app/en.ftl",)"
                R"("start":14,"end":19,"line":1,"column":15,"message_id":"hello"}]})");
}

TEST(CompiledArtifact, EmptyListsAndMapsAndKeyOrder) {
  CompileResult result;
  // Keys sort by their bytes: the capital in "Zu" comes before the lower-case letters, and "en"
  // comes before the longer "en-GB".
  result.artifacts = {{"en-GB", "a"}, {"de", "b"}, {"en", "c"}, {"Zu", "d"}};
  const std::string json = write(result);
  EXPECT_NE(json.find(R"("artifacts":{"Zu":"d","de":"b","en":"c","en-GB":"a"})"), std::string::npos);
  EXPECT_NE(json.find(R"("source_maps":[],)"), std::string::npos);
  EXPECT_NE(json.find(R"("diagnostics":[]})"), std::string::npos);
  ManifestEntry entry = sample_entry();
  entry.contract.clear();
  entry.interface.clear();
  support::ByteBuffer out;
  write_manifest_entries(Manifest{{"en", {{"x", entry}}}}, out);
  EXPECT_NE(out.view().find(R"("contract":{},"interface":{},)"), std::string::npos);
}

TEST(CompiledArtifact, TextsAreEscapedOnce) {
  CompileResult result;
  result.artifacts = {{"en", "a\tb\nc\x1f\"/\xc3\xa9"}};
  EXPECT_NE(write(result).find(R"("en":"a\tb\nc\u001f\"/)"
                               "\xc3\xa9\""),
            std::string::npos);
}

TEST(CompiledArtifact, RoundTripsToTheSameBytes) {
  const std::string json = sealed_json(sample_artifact());
  auto read = compile_result_deserialize(json);
  ASSERT_TRUE(read.ok()) << read.error().describe();
  EXPECT_EQ(write(read.value()), json);
  CompileResult with_detail = sample_artifact();
  // The sample leaves these two optional texts null, so they are set here to cover the other case.
  with_detail.source_maps[0].detail = "-brand";
  with_detail.manifest["en"]["hello"].interface["name"].declarations[0].description = "who";
  // This text is unsealed and still reads back: deserializing checks the structure, and the
  // revision is left to verification.
  auto reread = compile_result_deserialize(write(with_detail));
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(reread.value(), with_detail);
}

using testing_support::read_error;

TEST(CompiledArtifact, RecordReadingRules) {
  // The key "a" appears twice in the contract on purpose. A map accepts that, while a repeated
  // field of a record is an error, as the doubled "owner" below shows.
  const std::string entry = R"("owner":"app","owner_source_locale":"en","definition_path":"p","definition_start":0,)"
                            R"("definition_end":1,"definition_line":1,"definition_column":1,"bundle_locale":"en",)"
                            R"("internal_id":"m0","contract":{"a":"int","a":"str"},"interface":{},"selected_layer":"l",)"
                            R"("selected_path":"p")";
  {
    // The unknown member "extra" comes first and holds nested values, so the reader has to skip a
    // whole subtree before it reaches the known fields.
    const std::string json = R"({"en":{"x":{"extra":{"deep":[1,{"k":null}]},)" + entry + "}}}";
    JsonReader reader(json);
    auto manifest = manifest_entry_deserialize(reader);
    ASSERT_TRUE(manifest.ok()) << manifest.error().describe();
    EXPECT_EQ(manifest.value().at("en").at("x").contract.at("a"), "str");  // the later key wins
  }
  EXPECT_EQ(read_error(manifest_entry_deserialize, R"({"en":{"x":{"owner":"b",)" + entry + "}}}"),
            "duplicate field `owner`");
  EXPECT_EQ(read_error(manifest_entry_deserialize, R"({"en":[]})"), "invalid type: sequence, expected a map");
  EXPECT_EQ(read_error(manifest_entry_deserialize, R"({"en":{"x":7}})"),
            "invalid type: integer `7`, expected struct ManifestEntry");

  // Leaves out output, kind and detail, so that each case can add just the ones it needs.
  const std::string map_tail = R"("internal_id":"m","authored_path":"p","authored_start":0,"authored_end":1,)"
                               R"("authored_line":1,"authored_column":1,"generated_locale":"en","generated_start":0,)"
                               R"("generated_end":1,"generated_line":1,"generated_column":1)";
  EXPECT_EQ(read_error(source_map_entry_deserialize, R"([{"output":"o",)" + map_tail + "}]"), "missing field `kind`");
  // Both output and kind are missing here, and the one declared first is reported.
  EXPECT_EQ(read_error(source_map_entry_deserialize, "[{" + map_tail + "}]"), "missing field `output`");
  // The absent detail is accepted because it is optional. The array form is stricter: 13 elements
  // without it are refused in the next case.
  EXPECT_EQ(read_error(source_map_entry_deserialize, R"([{"output":"o","kind":"k",)" + map_tail + "}]"), "");
  EXPECT_EQ(read_error(source_map_entry_deserialize, R"([["o","m","p",0,1,1,1,"en",0,1,1,1,"k"]])"),
            "invalid length 13, expected struct SourceMapEntry with 14 elements");
  // Fifteen elements are one too many. The record is complete after 14, so the rest is reported as
  // trailing characters and not as a wrong length.
  EXPECT_EQ(read_error(source_map_entry_deserialize, R"([["o","m","p",0,1,1,1,"en",0,1,1,1,"k",null,1]])"),
            "trailing characters");
  EXPECT_EQ(read_error(source_map_entry_deserialize, "{}"), "invalid type: map, expected a sequence");

  EXPECT_EQ(read_error(compile_stats_deserialize, "[1,2,3,4]"),
            "invalid length 4, expected struct CompileStats with 5 elements");
  {
    JsonReader reader("[1,2,3,4,5]");
    EXPECT_EQ(compile_stats_deserialize(reader).value(), (CompileStats{1, 2, 3, 4, 5}));
  }
  // Puts one value under test into the first field and keeps the others valid, so an error can
  // come only from that value.
  const auto stats_with = [](std::string_view value) {
    return R"({"parsed_catalogs":)" + std::string(value) +
           R"(,"reused_catalogs":0,"invalidated_catalogs":0,"evicted_catalogs":0,"linked_outputs":0})";
  };
  // A negative integer has the right type but a bad value, while 2.0 has the wrong type even
  // though it is a whole number. The messages keep the two apart.
  EXPECT_EQ(read_error(compile_stats_deserialize, stats_with("-1")), "invalid value: integer `-1`, expected usize");
  EXPECT_EQ(read_error(compile_stats_deserialize, stats_with("2.0")),
            "invalid type: floating point `2.0`, expected usize");
  EXPECT_EQ(read_error(compile_stats_deserialize, stats_with("\"3\"")), "invalid type: string \"3\", expected usize");
  EXPECT_EQ(read_error(compile_stats_deserialize, stats_with("4294967296")), "");  // a 64-bit size type

  EXPECT_EQ(read_error(parameter_declaration_deserialize, R"([{"path":"p","start":0,"end":1,"line":1,"column":1,"annotated":1}])"),
            "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_error(parameter_metadata_deserialize, R"({"a":{"type_name":"str","direct":true}})"),
            "missing field `declarations`");
  EXPECT_EQ(read_error(compiler_diagnostic_deserialize, R"([["c","warning","m","p",0,1,1,1]])"),
            "invalid length 8, expected struct CompilerDiagnostic with 9 elements");
}

TEST(CompiledArtifact, ErrorRecordMembers) {
  support::ByteBuffer out;
  support::JsonObjectWriter object = support::JsonObjectWriter::open(out);
  json_write_optional_number_field(object, "start", std::nullopt);
  // A present 0 has to be written as a number, so that an offset at the start of a text differs
  // from a missing one.
  json_write_optional_number_field(object, "end", 0);
  i18n_error_write_related(object, {});
  object.close();
  EXPECT_EQ(out.view(), R"({"start":null,"end":0,"related":[]})");
  support::ByteBuffer related_out;
  // The true marks the object as already holding members, so the output starts with a comma. The
  // object is never closed here, which is why the expected text has no final brace.
  support::JsonObjectWriter related(related_out, true);
  i18n_error_write_related(related, {{"previous definition is here", "a.ftl", 0, 3, 1, 1}, {"x", "b", 1, 2, 3, 4}});
  EXPECT_EQ(related_out.view(), R"(,"related":[{"message":"previous definition is here","path":"a.ftl","start":0,)"
                                R"("end":3,"line":1,"column":1},{"message":"x","path":"b","start":1,"end":2,"line":3,"column":4}])");
}

// Verification: "" when the text verifies, else "CODE: message".
std::string verify(std::string_view json) {
  auto verified = compiled_artifact_verify(json);
  return verified.ok() ? std::string() : std::string(verified.error().code) + ": " + verified.error().message;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // Only the first match is replaced. A pattern that is not found fails the test, since the
  // unchanged text would otherwise verify and hide the stale pattern.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CompiledArtifactVerify, AcceptsWhatTheCompilerWrites) {
  const std::string json = sealed_json(sample_artifact());
  auto verified = compiled_artifact_verify(json);
  ASSERT_TRUE(verified.ok()) << verified.error().message;
  // The sources are joined in key order with a newline between them and none at the end.
  EXPECT_EQ(verified.value().combined_source, "m0 = Hallo { $name }\nm0 = Hello { $name }");
  EXPECT_EQ(verified.value().artifacts.size(), 2u);
  // Outside the revision: unknown members and the statistics.
  EXPECT_EQ(verify(replaced(json, R"("stats":{"parsed_catalogs":1)", R"("extra":[{}],"stats":{"parsed_catalogs":9)")), "");
  // Re-indented and reordered.
  std::string moved = replaced(json, R"("compiler_version":"0.1.0",)", "");
  // Inserts the member just before the closing brace, now last and with spaces around its colon.
  // The revision is computed from the values read, so order and spacing do not affect it.
  moved.insert(moved.size() - 1, R"(,"compiler_version" : "0.1.0")");
  EXPECT_EQ(verify(" \n" + replaced(moved, "{\"schema_version\":1,", "{\n  \"schema_version\" : 1 ,\n") + "\t"), "");
  CompileResult empty;
  empty.schema_version = 1;
  empty.compiler_version = "0.1.0";
  // Even an empty registry has a revision to match, so an artifact without contents still needs
  // this and both versions.
  empty.formats_revision = format_registry_revision(empty.formats).value();
  auto none = compiled_artifact_verify(sealed_json(empty));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value().combined_source, "");
}

TEST(CompiledArtifactVerify, FailuresInStepOrder) {
  const std::string json = sealed_json(sample_artifact());
  // The extra character stands one past the valid document, and columns count from 1.
  EXPECT_EQ(verify(json + "x"), "I18N_ARTIFACT_JSON: invalid compiled artifact: trailing characters at line 1 column " +
                                    std::to_string(json.size() + 1));
  // The removed member is 27 characters long with its comma, so the column is the length of the
  // shortened text, the position of the closing brace. A missing field is noticed only there.
  EXPECT_EQ(verify(replaced(json, R"("compiler_version":"0.1.0",)", "")),
            "I18N_ARTIFACT_JSON: invalid compiled artifact: missing field `compiler_version` at line 1 column " +
                std::to_string(json.size() - 27));
  EXPECT_EQ(verify("[1]"), "I18N_ARTIFACT_JSON: invalid compiled artifact: invalid length 1, expected struct "
                           "CompileResult with 10 elements at line 1 column 3");
  // The value is 2^32, one more than a u32 can hold. Its ten digits follow 18 characters, so the
  // reported column 28 is the last digit.
  EXPECT_EQ(verify(replaced(json, R"("schema_version":1)", R"("schema_version":4294967296)")),
            "I18N_ARTIFACT_JSON: invalid compiled artifact: invalid value: integer `4294967296`, expected u32 at "
            "line 1 column 28");
  // A wrong schema is reported before a wrong revision.
  EXPECT_EQ(verify(replaced(replaced(json, R"("schema_version":1)", R"("schema_version":2)"), "Hello", "Hullo")),
            "I18N_ARTIFACT_VERSION: expected compiled schema 1, got 2");
  // The compiler version is part of the hashed contents, so this edit breaks the revision too. The
  // version is compared first and gives the clearer message.
  EXPECT_EQ(verify(replaced(json, R"("compiler_version":"0.1.0")", R"("compiler_version":"0.1.1")")),
            "I18N_COMPILER_VERSION: artifact compiler version \"0.1.1\" does not match runtime version \"0.1.0\"");
  // The formats are covered by their own revision and by the document's. The format revision is
  // checked first, so the error points at the registry.
  EXPECT_EQ(verify(replaced(json, R"("notation":"decimal")", R"("notation":"decimal_or_scientific")")),
            "I18N_FORMAT_REVISION: compiled format registry revision does not match its contents");
  // The space makes the profile name invalid, and that is reported ahead of the revision that the
  // edit also breaks. Only the first 39 characters are compared, the code and the start of the
  // message.
  EXPECT_EQ(verify(replaced(json, R"("number":{"price")", R"("number":{"pri ce")")).substr(0, 39),
            "I18N_FORMAT_PROFILE_NAME: number format");
  // The text is still well formed, so nothing but the hash can show the change.
  EXPECT_EQ(verify(replaced(json, "Hello", "Hullo")),
            "I18N_ARTIFACT_REVISION: compiled artifact revision does not match its semantic contents");
  CompileResult upper = sample_artifact();
  seal(upper);
  // The revision is compared as text, so the same hash in capitals is refused. The cast is needed
  // because toupper is undefined for negative char values.
  for (char& c : upper.revision) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Uses write, since sealed_json would compute the revision again and undo the capitals.
  EXPECT_EQ(verify(write(upper)).substr(0, 22), "I18N_ARTIFACT_REVISION");
}

TEST(CompiledArtifactVerify, ManifestChecks) {
  // Seals after the change, so the revision matches and the manifest checks are reached. Without
  // that, each case would end at the revision error.
  const auto with = [](auto change) {
    CompileResult result = sample_artifact();
    change(result, result.manifest["en"]["hello"]);
    return verify(sealed_json(result));
  };
  // A valid locale in the wrong letter case is a different error from an invalid one, and its
  // message names the form to use.
  EXPECT_EQ(with([](CompileResult& r, ManifestEntry& e) { r.manifest["en-us"]["hello"] = e; }),
            "I18N_LOCALE_NONCANONICAL: artifact manifest locale must use canonical locale en-US, got en-us");
  // The locale has no entries, which shows that the key itself is checked. The underscore makes it
  // invalid and not merely non-canonical.
  EXPECT_EQ(with([](CompileResult& r, ManifestEntry&) { r.manifest["en_US"] = {}; }),
            "I18N_LOCALE_INVALID: artifact manifest locale contains invalid locale en_US: The given language subtag is "
            "invalid");
  // The sample holds only the bundles "en" and "de", so an entry pointing at "fr" has no source to
  // select from.
  EXPECT_EQ(with([](CompileResult&, ManifestEntry& e) { e.bundle_locale = "fr"; }),
            "I18N_ARTIFACT_MANIFEST: manifest output hello selects missing bundle fr");
  EXPECT_EQ(with([](CompileResult&, ManifestEntry& e) { e.contract["name"] = "int"; }),
            "I18N_ARTIFACT_INTERFACE: manifest output hello has conflicting contract metadata");
  // A parameter listed only in the contract is as much a conflict as a differing type. With both
  // maps empty the two agree again, and the next case passes.
  EXPECT_EQ(with([](CompileResult&, ManifestEntry& e) { e.contract["other"] = "str"; }),
            "I18N_ARTIFACT_INTERFACE: manifest output hello has conflicting contract metadata");
  EXPECT_EQ(with([](CompileResult&, ManifestEntry& e) { e.contract.clear(); e.interface.clear(); }), "");
  // A definition has to cover at least one position, so equal start and end offsets count as
  // missing ownership. The line and column are not part of this check, as the last case shows.
  EXPECT_EQ(with([](CompileResult&, ManifestEntry& e) { e.definition_start = e.definition_end; }),
            "I18N_ARTIFACT_MANIFEST: manifest output hello has incomplete ownership metadata");
  EXPECT_EQ(with([](CompileResult&, ManifestEntry& e) { e.selected_layer.clear(); }),
            "I18N_ARTIFACT_MANIFEST: manifest output hello has incomplete ownership metadata");
  EXPECT_EQ(with([](CompileResult&, ManifestEntry& e) { e.definition_line = 0; e.definition_column = 0; }), "");
}

TEST(CompiledArtifactVerify, DamagedTextsFailCleanly) {
  // Truncations and byte changes of a valid artifact: every one is refused or accepted with an
  // error value, never by a fault.
  const std::string json = sealed_json(sample_artifact());
  // The fixed seed gives the same damaged texts on every run, so a failure can be repeated.
  std::mt19937 random(20261221);
  // Mostly characters with a meaning in JSON, so that edits often change the structure. The last
  // two bytes break the UTF-8: 0xc3 opens a two-byte sequence and 0xff never occurs in valid text.
  const std::string alphabet = "{}[]\",:0-9e.tfn \\u\xc3\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = json;
    if (round % 3 == 0) {
      // The new length is at least one below the full size and may be 0, which covers the empty
      // text as well.
      damaged.resize(random() % json.size());
    } else {
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
        damaged[random() % damaged.size()] = alphabet[random() % alphabet.size()];
      }
    }
    auto verified = compiled_artifact_verify(damaged);
    // Success is allowed, because an edit may put back the same character or change only a digit
    // of the statistics. A refusal has to carry one of the loader's own codes.
    if (!verified.ok()) {
      EXPECT_EQ(verified.error().code.substr(0, 5), "I18N_");
    }
  }
}

// Bundles that record what the loader hands them and know the messages given up front.
class RecordingBundles : public ArtifactBundles {
 public:
  I18nResult<support::Unit> add_bundle(std::string_view key, std::string_view source, const FormatRegistrySpec&,
                                       std::string_view revision) override {
    // Recorded before the source is judged, so a refused bundle appears in the list too. Four
    // characters of the revision are enough to tell which one was passed.
    added.emplace_back(std::string(key) + "|" + std::string(source) + "|" + std::string(revision.substr(0, 4)));
    // Any source containing "broken" stands for one that a real bundle could not parse, which lets
    // the tests trigger that failure without invalid Fluent text.
    if (source.find("broken") != std::string_view::npos) return i18n_fail("I18N_ARTIFACT_SOURCE", "invalid linked artifact: [x]");
    return support::Unit{};
  }
  bool has_message_value(std::string_view key, std::string_view id) const override {
    return messages.count(std::string(key) + "/" + std::string(id)) != 0;
  }
  std::vector<std::string> added;
  // Only the message that the sample's manifest selects is known. The "de" bundle has no manifest
  // entry, so nothing asks for its message.
  std::set<std::string> messages{"en/m0"};
};

TEST(CompiledArtifactLoad, BundlesInKeyOrderThenTheSecondManifestPass) {
  CompileResult result = sample_artifact();
  RecordingBundles bundles;
  auto loaded = compiled_artifact_load(sealed_json(result), bundles);
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const std::string revision = result.formats_revision.substr(0, 4);
  // The revision handed to each bundle is that of the formats, not the document's own.
  EXPECT_EQ(bundles.added, (std::vector<std::string>{"de|m0 = Hallo { $name }|" + revision,
                                                     "en|m0 = Hello { $name }|" + revision}));

  RecordingBundles without_message;
  // With no known messages the bundles are still added without error. The failure comes from the
  // pass after them, which asks has_message_value for each manifest entry and needs the bundles in
  // place.
  without_message.messages.clear();
  auto missing = compiled_artifact_load(sealed_json(result), without_message);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "manifest output hello for en selects missing internal message m0");

  CompileResult bad_key = sample_artifact();
  // The source would be refused by the bundles as well, so the locale code expected below proves
  // that the key is checked first.
  bad_key.artifacts["en_US"] = "broken";
  RecordingBundles refusing;
  auto refused = compiled_artifact_load(sealed_json(bad_key), refusing);
  ASSERT_FALSE(refused.ok());
  // "de" and "en" come first in key order; "en_US" is refused before it reaches the bundles.
  EXPECT_EQ(refused.error().code, "I18N_ARTIFACT_LOCALE");
  EXPECT_EQ(refused.error().message, "invalid artifact locale en_US: The given language subtag is invalid");
  // Bundles are handed over one by one and not held back until all keys are checked, so a failed
  // load can leave earlier ones already added.
  EXPECT_EQ(refusing.added.size(), 2u);

  CompileResult non_canonical = sample_artifact();
  // The capital letters sort this key before "de", so it is the first to reach the bundles.
  // Manifest locales are held to the canonical form, but artifact keys only have to be valid.
  non_canonical.artifacts["EN-gb"] = "broken";
  RecordingBundles source_error;
  auto broken = compiled_artifact_load(sealed_json(non_canonical), source_error);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().code, "I18N_ARTIFACT_SOURCE");  // a non-canonical key is no locale error
}

}  // namespace
}  // namespace yelmo::i18n
