// The compiled artifact: the CompileResult document that a compile ends in, its records
// (manifest entries with their parameter metadata, source maps, statistics, diagnostics) and
// their JSON forms. CatalogCompiler.compile writes it with these writers; the artifact loader
// (artifact_load.h) reads it back with these readers, and the same writers produce the semantic
// array whose digest is the artifact revision, so the bytes written here decide the revision.
//
// Written form: compact JSON, members in declared order, absent optional texts as null, maps as
// objects in ascending byte order of their keys, lists in list order. Reading: object or array
// form; unknown keys are skipped with their values; a map key met twice keeps its last value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "i18n/format_registry.h"
#include "i18n/json_records.h"
#include "support/byte_buffer.h"
#include "support/json_writer.h"

namespace yelmo::i18n {

using TextMap = std::map<std::string, std::string>;

// One declaration site of a message parameter: an @param line, or the variable's first use.
struct ParameterDeclarationMetadata {
  std::string path;
  size_t start = 0;
  size_t end = 0;
  size_t line = 0;
  size_t column = 0;
  std::optional<std::string> description;
  bool annotated = false;
  bool operator==(const ParameterDeclarationMetadata&) const = default;
};

struct ParameterMetadata {
  std::string type_name;
  bool direct = false;
  std::vector<ParameterDeclarationMetadata> declarations;
  bool operator==(const ParameterMetadata&) const = default;
};

using ParameterInterface = std::map<std::string, ParameterMetadata>;

// Where the compiled output of one public message reference lives.
struct ManifestEntry {
  std::string owner;
  std::string owner_source_locale;
  std::string definition_path;
  size_t definition_start = 0;
  size_t definition_end = 0;
  size_t definition_line = 0;
  size_t definition_column = 0;
  std::string bundle_locale;
  std::string internal_id;
  TextMap contract;  // parameter name to type name
  ParameterInterface interface;
  std::string selected_layer;
  std::string selected_path;
  bool operator==(const ManifestEntry&) const = default;
};

// Requested locale to message reference ("id" or "id.attribute") to entry.
using Manifest = std::map<std::string, std::map<std::string, ManifestEntry>>;

struct SourceMapEntry {
  std::string output;
  std::string internal_id;
  std::string authored_path;
  size_t authored_start = 0;
  size_t authored_end = 0;
  size_t authored_line = 0;
  size_t authored_column = 0;
  std::string generated_locale;
  size_t generated_start = 0;
  size_t generated_end = 0;
  size_t generated_line = 0;
  size_t generated_column = 0;
  std::string kind;
  std::optional<std::string> detail;
  bool operator==(const SourceMapEntry&) const = default;
};

struct CompileStats {
  size_t parsed_catalogs = 0;
  size_t reused_catalogs = 0;
  size_t invalidated_catalogs = 0;
  size_t evicted_catalogs = 0;
  size_t linked_outputs = 0;
  bool operator==(const CompileStats&) const = default;
};

// A non-fatal finding of the compiler.
struct CompilerDiagnostic {
  std::string code;
  std::string severity;
  std::string message;
  std::string path;
  size_t start = 0;
  size_t end = 0;
  size_t line = 0;
  size_t column = 0;
  std::string message_id;
  bool operator==(const CompilerDiagnostic&) const = default;
};

struct CompileResult {
  uint32_t schema_version = 0;
  std::string compiler_version;
  std::string revision;
  TextMap artifacts;  // bundle locale to compiled Fluent source
  Manifest manifest;
  std::vector<SourceMapEntry> source_maps;
  CompileStats stats;
  FormatRegistrySpec formats;
  std::string formats_revision;
  std::vector<CompilerDiagnostic> diagnostics;
  bool operator==(const CompileResult&) const = default;
};

// Member writers: each writes one member of the open object.
void compile_result_write_manifest(support::JsonObjectWriter& object, const Manifest& manifest);
void compile_result_write_source_maps(support::JsonObjectWriter& object, const std::vector<SourceMapEntry>& entries);
void compile_result_write_stats(support::JsonObjectWriter& object, const CompileStats& stats);
void compile_result_write_formats(support::JsonObjectWriter& object, const FormatRegistrySpec& formats);
void compile_result_write_diagnostics(support::JsonObjectWriter& object,
                                      const std::vector<CompilerDiagnostic>& diagnostics);

// Bare values, shared by the member writers and the semantic array of the artifact revision.
void write_text_map(const TextMap& map, support::ByteBuffer& out);
void write_manifest_entries(const Manifest& manifest, support::ByteBuffer& out);
void write_source_map_entries(const std::vector<SourceMapEntry>& entries, support::ByteBuffer& out);
void write_compiler_diagnostics(const std::vector<CompilerDiagnostic>& diagnostics, support::ByteBuffer& out);

// The whole document, members in the order CatalogCompiler.compile writes them.
void compile_result_serialize(const CompileResult& result, support::ByteBuffer& out);

// Readers: one JSON value each.
JsonResult<Manifest> manifest_entry_deserialize(JsonReader& reader);                        // the manifest
JsonResult<std::vector<SourceMapEntry>> source_map_entry_deserialize(JsonReader& reader);   // `source_maps`
JsonResult<CompileStats> compile_stats_deserialize(JsonReader& reader);                     // `stats`
JsonResult<std::vector<CompilerDiagnostic>> compiler_diagnostic_deserialize(JsonReader& reader);  // `diagnostics`
JsonResult<ParameterInterface> parameter_metadata_deserialize(JsonReader& reader);          // an `interface`
JsonResult<std::vector<ParameterDeclarationMetadata>> parameter_declaration_deserialize(JsonReader& reader);
// The document itself; only white space may follow it.
JsonResult<CompileResult> compile_result_deserialize(std::string_view json);

}  // namespace yelmo::i18n
