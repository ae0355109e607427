// Writers and readers of the compiled artifact (artifact.h).
#include "i18n/artifact.h"

namespace yelmo::i18n {
namespace {

using support::ByteBuffer;
using support::JsonArrayWriter;
using support::JsonObjectWriter;
using support::unexpected;

constexpr PositionKeys kDefinitionKeys{"definition_start", "definition_end", "definition_line", "definition_column"};
constexpr PositionKeys kAuthoredKeys{"authored_start", "authored_end", "authored_line", "authored_column"};
constexpr PositionKeys kGeneratedKeys{"generated_start", "generated_end", "generated_line", "generated_column"};

constexpr Presence R = Presence::kRequired;
constexpr Presence O = Presence::kOptionalInObject;

// The position of a name is the index that read_declaration switches on, and write_interface
// writes the members in the same order. Moving a name means changing the switch and the writer
// with it: with start and end swapped here alone, each offset would land in the other's field.
constexpr std::string_view kDeclarationNames[] = {"path", "start", "end", "line", "column", "description", "annotated"};
// Only description, the sixth, is marked O. The writer still puts out its key, with null when
// there is no description, so documents written here carry it either way.
constexpr Presence kDeclarationPresence[] = {R, R, R, R, R, O, R};
constexpr RecordShape kDeclarationShape{"struct ParameterDeclarationMetadata",
                                        "struct ParameterDeclarationMetadata with 7 elements", kDeclarationNames,
                                        kDeclarationPresence, UnknownKeys::kSkip};

constexpr std::string_view kParameterNames[] = {"type_name", "direct", "declarations"};
constexpr Presence kParameterPresence[] = {R, R, R};
constexpr RecordShape kParameterShape{"struct ParameterMetadata", "struct ParameterMetadata with 3 elements",
                                      kParameterNames, kParameterPresence, UnknownKeys::kSkip};

constexpr std::string_view kManifestEntryNames[] = {
    "owner",         "owner_source_locale", "definition_path", "definition_start", "definition_end",
    "definition_line", "definition_column", "bundle_locale",   "internal_id",      "contract",
    "interface",     "selected_layer",      "selected_path"};
constexpr Presence kManifestEntryPresence[] = {R, R, R, R, R, R, R, R, R, R, R, R, R};
constexpr RecordShape kManifestEntryShape{"struct ManifestEntry", "struct ManifestEntry with 13 elements",
                                          kManifestEntryNames, kManifestEntryPresence, UnknownKeys::kSkip};

// Two position groups share the record: indexes 3 to 6 are the authored one and 8 to 11 the
// generated one, with generated_locale between them at 7.
constexpr std::string_view kSourceMapNames[] = {
    "output",           "internal_id",     "authored_path",   "authored_start",   "authored_end",
    "authored_line",    "authored_column", "generated_locale", "generated_start", "generated_end",
    "generated_line",   "generated_column", "kind",           "detail"};
constexpr Presence kSourceMapPresence[] = {R, R, R, R, R, R, R, R, R, R, R, R, R, O};
constexpr RecordShape kSourceMapShape{"struct SourceMapEntry", "struct SourceMapEntry with 14 elements",
                                      kSourceMapNames, kSourceMapPresence, UnknownKeys::kSkip};

constexpr std::string_view kStatsNames[] = {"parsed_catalogs", "reused_catalogs", "invalidated_catalogs",
                                            "evicted_catalogs", "linked_outputs"};
constexpr Presence kStatsPresence[] = {R, R, R, R, R};
constexpr RecordShape kStatsShape{"struct CompileStats", "struct CompileStats with 5 elements", kStatsNames,
                                  kStatsPresence, UnknownKeys::kSkip};

constexpr std::string_view kDiagnosticNames[] = {"code", "severity", "message", "path",      "start",
                                                 "end",  "line",     "column",  "message_id"};
constexpr Presence kDiagnosticPresence[] = {R, R, R, R, R, R, R, R, R};
constexpr RecordShape kDiagnosticShape{"struct CompilerDiagnostic", "struct CompilerDiagnostic with 9 elements",
                                       kDiagnosticNames, kDiagnosticPresence, UnknownKeys::kSkip};

// The order here matches compile_result_serialize, but not the array from which the revision is
// taken: that one leaves out schema_version, revision and stats, and puts diagnostics ahead of
// formats.
constexpr std::string_view kCompileResultNames[] = {"schema_version", "compiler_version", "revision", "artifacts",
                                                    "manifest",       "source_maps",      "stats",    "formats",
                                                    "formats_revision", "diagnostics"};
constexpr Presence kCompileResultPresence[] = {R, R, R, R, R, R, R, R, R, R};
constexpr RecordShape kCompileResultShape{"struct CompileResult", "struct CompileResult with 10 elements",
                                          kCompileResultNames, kCompileResultPresence, UnknownKeys::kSkip};

JsonResult<TextMap> read_text_map(JsonReader& reader) { return read_map_value<std::string>(reader, read_text); }

// The callback gets a member index rather than a key, which lets the object form and the array
// form share one switch. Each case reads exactly one value and stores it through assign, which
// also carries a read failure outwards.
JsonResult<ParameterDeclarationMetadata> read_declaration(JsonReader& reader) {
  return read_record_into<ParameterDeclarationMetadata>(
      reader, kDeclarationShape,
      [](JsonReader& r, ParameterDeclarationMetadata& d, size_t index) -> JsonResult<Unit> {
        switch (index) {
          case 0: return assign(d.path, read_text(r));
          case 1: return assign(d.start, read_size(r));
          case 2: return assign(d.end, read_size(r));
          case 3: return assign(d.line, read_size(r));
          case 4: return assign(d.column, read_size(r));
          case 5: return assign(d.description, read_optional_text(r));
          // The default takes index 6, the last name. When a member is appended, annotated needs a
          // case of its own, since otherwise 6 and 7 would both end up here.
          default: return assign(d.annotated, read_boolean(r));
        }
      });
}

// Reading goes down the same nesting that write_interface writes: a parameter holds a list of
// declarations, and index 2 hands the reader to parameter_declaration_deserialize, which uses
// read_declaration for the items.
JsonResult<ParameterMetadata> read_parameter(JsonReader& reader) {
  return read_record_into<ParameterMetadata>(
      reader, kParameterShape, [](JsonReader& r, ParameterMetadata& p, size_t index) -> JsonResult<Unit> {
        switch (index) {
          case 0: return assign(p.type_name, read_text(r));
          case 1: return assign(p.direct, read_boolean(r));
          default: return assign(p.declarations, parameter_declaration_deserialize(r));
        }
      });
}

// Contract and interface are read as two separate maps and are not compared here. An entry whose
// contract gives a parameter one type and whose interface gives it another still reads without an
// error; compiled_artifact_verify is where the two must agree.
JsonResult<ManifestEntry> read_manifest_entry(JsonReader& reader) {
  return read_record_into<ManifestEntry>(
      reader, kManifestEntryShape, [](JsonReader& r, ManifestEntry& e, size_t index) -> JsonResult<Unit> {
        switch (index) {
          case 0: return assign(e.owner, read_text(r));
          case 1: return assign(e.owner_source_locale, read_text(r));
          case 2: return assign(e.definition_path, read_text(r));
          case 3: return assign(e.definition_start, read_size(r));
          case 4: return assign(e.definition_end, read_size(r));
          case 5: return assign(e.definition_line, read_size(r));
          case 6: return assign(e.definition_column, read_size(r));
          case 7: return assign(e.bundle_locale, read_text(r));
          case 8: return assign(e.internal_id, read_text(r));
          case 9: return assign(e.contract, read_text_map(r));
          case 10: return assign(e.interface, parameter_metadata_deserialize(r));
          case 11: return assign(e.selected_layer, read_text(r));
          default: return assign(e.selected_path, read_text(r));
        }
      });
}

JsonResult<SourceMapEntry> read_source_map_entry(JsonReader& reader) {
  return read_record_into<SourceMapEntry>(
      reader, kSourceMapShape, [](JsonReader& r, SourceMapEntry& e, size_t index) -> JsonResult<Unit> {
        switch (index) {
          case 0: return assign(e.output, read_text(r));
          case 1: return assign(e.internal_id, read_text(r));
          case 2: return assign(e.authored_path, read_text(r));
          case 3: return assign(e.authored_start, read_size(r));
          case 4: return assign(e.authored_end, read_size(r));
          case 5: return assign(e.authored_line, read_size(r));
          case 6: return assign(e.authored_column, read_size(r));
          case 7: return assign(e.generated_locale, read_text(r));
          case 8: return assign(e.generated_start, read_size(r));
          case 9: return assign(e.generated_end, read_size(r));
          case 10: return assign(e.generated_line, read_size(r));
          case 11: return assign(e.generated_column, read_size(r));
          case 12: return assign(e.kind, read_text(r));
          default: return assign(e.detail, read_optional_text(r));
        }
      });
}

JsonResult<CompilerDiagnostic> read_diagnostic(JsonReader& reader) {
  return read_record_into<CompilerDiagnostic>(
      reader, kDiagnosticShape, [](JsonReader& r, CompilerDiagnostic& d, size_t index) -> JsonResult<Unit> {
        switch (index) {
          case 0: return assign(d.code, read_text(r));
          case 1: return assign(d.severity, read_text(r));
          case 2: return assign(d.message, read_text(r));
          case 3: return assign(d.path, read_text(r));
          case 4: return assign(d.start, read_size(r));
          case 5: return assign(d.end, read_size(r));
          case 6: return assign(d.line, read_size(r));
          case 7: return assign(d.column, read_size(r));
          default: return assign(d.message_id, read_text(r));
        }
      });
}

// An empty text counts as present and is written as an empty string; only a missing one becomes
// null. The two give different bytes and hence different revisions, so one must not be traded for
// the other.
void write_optional_text(ByteBuffer& out, const std::optional<std::string>& text) {
  if (text.has_value()) {
    support::json_write_string(out, *text);
  } else {
    support::json_write_null(out);
  }
}

// The object writers nest over one buffer: member() hands back the place for the value of its key.
// An inner writer must be closed before the outer one gets its next member, or the brackets would
// interleave. The close calls therefore run in the reverse order of opening: site, declarations,
// object, map.
void write_interface(const ParameterInterface& interface, ByteBuffer& out) {
  JsonObjectWriter map = JsonObjectWriter::open(out);
  // Iterating a std::map gives ascending byte order however the names were inserted, so equal
  // interfaces produce equal bytes. "Zeta" comes before "alpha", as Z is 0x5A and a is 0x61.
  for (const auto& [name, parameter] : interface) {
    JsonObjectWriter object = JsonObjectWriter::open(map.member(name));
    support::json_write_string(object.member("type_name"), parameter.type_name);
    support::json_write_bool(object.member("direct"), parameter.direct);
    JsonArrayWriter declarations(object.member("declarations"));
    for (const ParameterDeclarationMetadata& d : parameter.declarations) {
      JsonObjectWriter site = JsonObjectWriter::open(declarations.item());
      support::json_write_string(site.member("path"), d.path);
      write_position_members(site, kPositionKeys, d.start, d.end, d.line, d.column);
      write_optional_text(site.member("description"), d.description);
      support::json_write_bool(site.member("annotated"), d.annotated);
      site.close();
    }
    declarations.close();
    object.close();
  }
  map.close();
}

// The members follow kManifestEntryNames, and their bytes go into the artifact revision. Adding,
// renaming or reordering a member here changes the revision computed for an artifact with at least
// one manifest entry, so documents compiled before such a change would fail the digest comparison
// in compiled_artifact_verify.
void write_manifest_entry(const ManifestEntry& e, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  support::json_write_string(object.member("owner"), e.owner);
  support::json_write_string(object.member("owner_source_locale"), e.owner_source_locale);
  support::json_write_string(object.member("definition_path"), e.definition_path);
  write_position_members(object, kDefinitionKeys, e.definition_start, e.definition_end, e.definition_line,
                         e.definition_column);
  support::json_write_string(object.member("bundle_locale"), e.bundle_locale);
  support::json_write_string(object.member("internal_id"), e.internal_id);
  write_text_map(e.contract, object.member("contract"));
  write_interface(e.interface, object.member("interface"));
  support::json_write_string(object.member("selected_layer"), e.selected_layer);
  support::json_write_string(object.member("selected_path"), e.selected_path);
  object.close();
}

}  // namespace

// With b = 2 inserted first and a = 1 second, the output is {"a":"1","b":"2"}. This form serves
// both the compiled sources and the contract of a manifest entry.
void write_text_map(const TextMap& map, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  for (const auto& [key, value] : map) support::json_write_string(object.member(key), value);
  object.close();
}

// The outer object is keyed by locale, the inner ones by message reference. A locale without
// outputs is still written, as an empty object, so it counts in the revision and its name is still
// checked when the manifest is verified.
void write_manifest_entries(const Manifest& manifest, ByteBuffer& out) {
  JsonObjectWriter locales = JsonObjectWriter::open(out);
  for (const auto& [locale, outputs] : manifest) {
    JsonObjectWriter entries = JsonObjectWriter::open(locales.member(locale));
    for (const auto& [key, entry] : outputs) write_manifest_entry(entry, entries.member(key));
    entries.close();
  }
  locales.close();
}

// The caller decides the order of the entries; nothing is sorted or merged here, and a repeated
// entry is written twice. An absent detail is written as null rather than left out, so a record
// has its 14 members in either case.
void write_source_map_entries(const std::vector<SourceMapEntry>& entries, ByteBuffer& out) {
  JsonArrayWriter array(out);
  for (const SourceMapEntry& e : entries) {
    JsonObjectWriter object = JsonObjectWriter::open(array.item());
    support::json_write_string(object.member("output"), e.output);
    support::json_write_string(object.member("internal_id"), e.internal_id);
    support::json_write_string(object.member("authored_path"), e.authored_path);
    write_position_members(object, kAuthoredKeys, e.authored_start, e.authored_end, e.authored_line,
                           e.authored_column);
    support::json_write_string(object.member("generated_locale"), e.generated_locale);
    write_position_members(object, kGeneratedKeys, e.generated_start, e.generated_end, e.generated_line,
                           e.generated_column);
    support::json_write_string(object.member("kind"), e.kind);
    write_optional_text(object.member("detail"), e.detail);
    object.close();
  }
  array.close();
}

// Diagnostics belong to the digested content: a changed message text alone, with the same compiled
// sources, gives another revision.
void write_compiler_diagnostics(const std::vector<CompilerDiagnostic>& diagnostics, ByteBuffer& out) {
  JsonArrayWriter array(out);
  for (const CompilerDiagnostic& d : diagnostics) {
    JsonObjectWriter object = JsonObjectWriter::open(array.item());
    support::json_write_string(object.member("code"), d.code);
    support::json_write_string(object.member("severity"), d.severity);
    support::json_write_string(object.member("message"), d.message);
    support::json_write_string(object.member("path"), d.path);
    write_position_members(object, kPositionKeys, d.start, d.end, d.line, d.column);
    support::json_write_string(object.member("message_id"), d.message_id);
    object.close();
  }
  array.close();
}

// The member writers take an object that the caller has opened and leave it open, so they can be
// called one after another before the caller closes it. The value comes from the same function
// that artifact_semantic_json calls, which keeps the written manifest and the digested one byte
// for byte the same.
void compile_result_write_manifest(JsonObjectWriter& object, const Manifest& manifest) {
  write_manifest_entries(manifest, object.member("manifest"));
}

void compile_result_write_source_maps(JsonObjectWriter& object, const std::vector<SourceMapEntry>& entries) {
  write_source_map_entries(entries, object.member("source_maps"));
}

// The counters take no part in the revision: two results that differ only in reused_catalogs, say
// 0 and 12, share one revision.
void compile_result_write_stats(JsonObjectWriter& object, const CompileStats& stats) {
  JsonObjectWriter counts = JsonObjectWriter::open(object.member("stats"));
  support::json_write_unsigned(counts.member("parsed_catalogs"), stats.parsed_catalogs);
  support::json_write_unsigned(counts.member("reused_catalogs"), stats.reused_catalogs);
  support::json_write_unsigned(counts.member("invalidated_catalogs"), stats.invalidated_catalogs);
  support::json_write_unsigned(counts.member("evicted_catalogs"), stats.evicted_catalogs);
  support::json_write_unsigned(counts.member("linked_outputs"), stats.linked_outputs);
  counts.close();
}

void compile_result_write_formats(JsonObjectWriter& object, const FormatRegistrySpec& formats) {
  format_registry_serialize(formats, object.member("formats"));
}

void compile_result_write_diagnostics(JsonObjectWriter& object, const std::vector<CompilerDiagnostic>& diagnostics) {
  write_compiler_diagnostics(diagnostics, object.member("diagnostics"));
}

// Both revision and formats_revision are copied from the result, not computed here. They must have
// been set from the same contents beforehand, since compiled_artifact_verify computes both again
// and refuses a document in which either differs.
void compile_result_serialize(const CompileResult& result, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  support::json_write_unsigned(object.member("schema_version"), result.schema_version);
  support::json_write_string(object.member("compiler_version"), result.compiler_version);
  support::json_write_string(object.member("revision"), result.revision);
  write_text_map(result.artifacts, object.member("artifacts"));
  compile_result_write_manifest(object, result.manifest);
  compile_result_write_source_maps(object, result.source_maps);
  compile_result_write_stats(object, result.stats);
  compile_result_write_formats(object, result.formats);
  support::json_write_string(object.member("formats_revision"), result.formats_revision);
  compile_result_write_diagnostics(object, result.diagnostics);
  object.close();
}

JsonResult<std::vector<ParameterDeclarationMetadata>> parameter_declaration_deserialize(JsonReader& reader) {
  return read_sequence_value<ParameterDeclarationMetadata>(reader, read_declaration);
}

JsonResult<ParameterInterface> parameter_metadata_deserialize(JsonReader& reader) {
  return read_map_value<ParameterMetadata>(reader, read_parameter);
}

// A locale met twice is replaced as a whole, not merged: if "en" first holds output a and a second
// "en" holds output b, the manifest ends up with b alone under en.
JsonResult<Manifest> manifest_entry_deserialize(JsonReader& reader) {
  return read_map_value<std::map<std::string, ManifestEntry>>(
      reader, [](JsonReader& r) { return read_map_value<ManifestEntry>(r, read_manifest_entry); });
}

JsonResult<std::vector<SourceMapEntry>> source_map_entry_deserialize(JsonReader& reader) {
  return read_sequence_value<SourceMapEntry>(reader, read_source_map_entry);
}

JsonResult<CompileStats> compile_stats_deserialize(JsonReader& reader) {
  return read_record_into<CompileStats>(reader, kStatsShape,
                                            [](JsonReader& r, CompileStats& s, size_t index) -> JsonResult<Unit> {
                                              // The pointers stand in the order of kStatsNames;
                                              // index 3, for example, leads to evicted_catalogs. A
                                              // name added there without a pointer here would make
                                              // counts[index] reach past the end of the array.
                                              size_t* counts[] = {&s.parsed_catalogs, &s.reused_catalogs,
                                                                  &s.invalidated_catalogs, &s.evicted_catalogs,
                                                                  &s.linked_outputs};
                                              return assign(*counts[index], read_size(r));
                                            });
}

JsonResult<std::vector<CompilerDiagnostic>> compiler_diagnostic_deserialize(JsonReader& reader) {
  return read_sequence_value<CompilerDiagnostic>(reader, read_diagnostic);
}

// Success means only that the document has the right form. Versions, digests and the references
// between manifest and bundles are left to compiled_artifact_verify, so a result from here alone
// must not be taken as verified.
JsonResult<CompileResult> compile_result_deserialize(std::string_view json) {
  JsonReader reader(json);
  auto result = read_record_into<CompileResult>(
      reader, kCompileResultShape, [](JsonReader& r, CompileResult& c, size_t index) -> JsonResult<Unit> {
        switch (index) {
          case 0: return assign(c.schema_version, read_u32(r));
          case 1: return assign(c.compiler_version, read_text(r));
          case 2: return assign(c.revision, read_text(r));
          case 3: return assign(c.artifacts, read_text_map(r));
          case 4: return assign(c.manifest, manifest_entry_deserialize(r));
          case 5: return assign(c.source_maps, source_map_entry_deserialize(r));
          case 6: return assign(c.stats, compile_stats_deserialize(r));
          case 7: return assign(c.formats, format_registry_deserialize(r));
          case 8: return assign(c.formats_revision, read_text(r));
          default: return assign(c.diagnostics, compiler_diagnostic_deserialize(r));
        }
      });
  if (!result.ok()) return result;
  // Reading the record ends with its closing bracket, so anything behind it would go unnoticed
  // without this check. A second object after the first makes the whole read fail, while a
  // trailing line break does not.
  if (auto end = reader.expect_end(); !end.ok()) return unexpected(std::move(end).error());
  return result;
}

}  // namespace yelmo::i18n
