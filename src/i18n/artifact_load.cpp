// Verification and loading of a compiled artifact (artifact_load.h).
#include "i18n/artifact_load.h"

#include "i18n/locale/canonical_locale.h"
#include "i18n/locale/locale_syntax.h"
#include "support/debug_form.h"
#include "support/json_writer.h"
#include "support/sha256.h"

namespace yelmo::i18n {
namespace {

using support::ByteBuffer;
using support::unexpected;
using support::Unit;

// Both version checks ask for equality, not for a range: schema 2 is refused, and so is 0, the
// value a CompileResult starts with.
constexpr uint32_t kCompiledSchemaVersion = 1;
constexpr std::string_view kRuntimeCompilerVersion = "0.1.0";

// The contract must name exactly the interface's parameters with their type names.
bool contract_matches_interface(const ManifestEntry& entry) {
  // Both maps are sorted by name in the same way, so one walk in step can compare them. The equal
  // sizes keep the contract iterator from reaching its end inside the loop. A contract with a and
  // b against an interface with a and c fails at the second step.
  if (entry.contract.size() != entry.interface.size()) return false;
  auto contract = entry.contract.begin();
  for (const auto& [name, parameter] : entry.interface) {
    if (contract->first != name || contract->second != parameter.type_name) return false;
    ++contract;
  }
  return true;
}

// The definition span must not be empty: 5 to 6 passes, 5 to 5 does not. The bundle locale is not
// tested here, as check_manifest has by then found it among the artifacts.
bool has_complete_ownership(const ManifestEntry& entry) {
  return !entry.owner.empty() && !entry.owner_source_locale.empty() && !entry.definition_path.empty() &&
         entry.definition_start < entry.definition_end && !entry.internal_id.empty() &&
         !entry.selected_layer.empty() && !entry.selected_path.empty();
}

// The first failure ends the check, in key order, so the message names one output even if later
// ones would fail too. An empty manifest passes.
I18nResult<Unit> check_manifest(const CompileResult& artifact) {
  for (const auto& [locale, outputs] : artifact.manifest) {
    if (auto r = locale::check_canonical_locale(locale, "artifact manifest locale"); !r.ok()) return r;
    for (const auto& [key, entry] : outputs) {
      if (artifact.artifacts.find(entry.bundle_locale) == artifact.artifacts.end()) {
        return i18n_fail("I18N_ARTIFACT_MANIFEST",
                         "manifest output " + key + " selects missing bundle " + entry.bundle_locale);
      }
      if (!contract_matches_interface(entry)) {
        return i18n_fail("I18N_ARTIFACT_INTERFACE", "manifest output " + key + " has conflicting contract metadata");
      }
      if (!has_complete_ownership(entry)) {
        return i18n_fail("I18N_ARTIFACT_MANIFEST", "manifest output " + key + " has incomplete ownership metadata");
      }
    }
  }
  return Unit{};
}

// The flag, not the emptiness of the output, decides on the separator: an empty first source
// followed by "b = 2" gives a line feed and then "b = 2". No line feed is added after the last
// source.
std::string combined_source(const TextMap& artifacts) {
  std::string out;
  bool first = true;
  for (const auto& entry : artifacts) {
    if (!first) out.push_back('\n');
    out += entry.second;
    first = false;
  }
  return out;
}

}  // namespace

// The array has no keys, so position alone tells the parts apart and a change in their order
// changes the digest. The revision is absent, as it is the digest of this very text;
// schema_version and the statistics are absent too, so altering them leaves the revision as it
// was.
std::string artifact_semantic_json(std::string_view compiler_version, const TextMap& artifacts,
                                   const Manifest& manifest, const std::vector<SourceMapEntry>& source_maps,
                                   const std::vector<CompilerDiagnostic>& diagnostics,
                                   const FormatRegistrySpec& formats, std::string_view formats_revision) {
  ByteBuffer out(1024);
  support::JsonArrayWriter array(out);
  support::json_write_string(array.item(), compiler_version);
  write_text_map(artifacts, array.item());
  write_manifest_entries(manifest, array.item());
  write_source_map_entries(source_maps, array.item());
  write_compiler_diagnostics(diagnostics, array.item());
  format_registry_serialize(formats, array.item());
  support::json_write_string(array.item(), formats_revision);
  array.close();
  return std::string(out.view());
}

I18nResult<VerifiedArtifact> compiled_artifact_verify(std::string_view json) {
  auto read = compile_result_deserialize(json);
  if (!read.ok()) return i18n_fail("I18N_ARTIFACT_JSON", "invalid compiled artifact: " + read.error().describe());
  CompileResult& artifact = read.value();

  // The versions are compared before the digests, so a document from another compiler version is
  // reported as such and not as a revision mismatch.
  if (artifact.schema_version != kCompiledSchemaVersion) {
    return i18n_fail("I18N_ARTIFACT_VERSION", "expected compiled schema " + std::to_string(kCompiledSchemaVersion) +
                                                  ", got " + std::to_string(artifact.schema_version));
  }
  if (artifact.compiler_version != kRuntimeCompilerVersion) {
    std::string message = "artifact compiler version ";
    support::append_debug_text(message, artifact.compiler_version);
    message += " does not match runtime version ";
    support::append_debug_text(message, kRuntimeCompilerVersion);
    return i18n_fail("I18N_COMPILER_VERSION", std::move(message));
  }

  auto formats_revision = format_registry_revision(artifact.formats);
  if (!formats_revision.ok()) return unexpected(std::move(formats_revision).error());
  if (formats_revision.value() != artifact.formats_revision) {
    return i18n_fail("I18N_FORMAT_REVISION", "compiled format registry revision does not match its contents");
  }

  // The text is written anew from the values read, not cut from the input. White space and member
  // order in the document thus have no effect on the digest.
  const std::string semantic =
      artifact_semantic_json(artifact.compiler_version, artifact.artifacts, artifact.manifest, artifact.source_maps,
                             artifact.diagnostics, artifact.formats, formats_revision.value());
  if (support::sha256_hex(semantic) != artifact.revision) {
    return i18n_fail("I18N_ARTIFACT_REVISION", "compiled artifact revision does not match its semantic contents");
  }

  if (auto r = check_manifest(artifact); !r.ok()) return unexpected(std::move(r).error());

  VerifiedArtifact verified;
  verified.revision = std::move(artifact.revision);
  // This reads the artifacts map, so it has to come before that map is moved into the result
  // below.
  verified.combined_source = combined_source(artifact.artifacts);
  verified.formats_revision = std::move(formats_revision).value();
  verified.formats = std::move(artifact.formats);
  verified.manifest = std::move(artifact.manifest);
  verified.artifacts = std::move(artifact.artifacts);
  return verified;
}

I18nResult<VerifiedArtifact> compiled_artifact_load(std::string_view json, ArtifactBundles& bundles) {
  auto verified = compiled_artifact_verify(json);
  if (!verified.ok()) return verified;
  const VerifiedArtifact& artifact = verified.value();

  // Bundles are added in ascending key order. A failure returns at once, and the bundles added
  // before it stay in place.
  for (const auto& [key, source] : artifact.artifacts) {
    // Any well-formed key is accepted here, canonical or not.
    if (auto reason = locale::locale_syntax_error(key)) {
      return i18n_fail("I18N_ARTIFACT_LOCALE", "invalid artifact locale " + key + ": " + std::string(*reason));
    }
    auto added = bundles.add_bundle(key, source, artifact.formats, artifact.formats_revision);
    if (!added.ok()) return unexpected(std::move(added).error());
  }

  // This pass waits until the last bundle is added, because an entry under one locale may select
  // the bundle of another. Verification has shown only that the bundle exists; here the internal
  // message is looked up in it and must have a value.
  for (const auto& [locale, outputs] : artifact.manifest) {
    for (const auto& [key, entry] : outputs) {
      if (!bundles.has_message_value(entry.bundle_locale, entry.internal_id)) {
        return i18n_fail("I18N_ARTIFACT_MANIFEST", "manifest output " + key + " for " + locale +
                                                       " selects missing internal message " + entry.internal_id);
      }
    }
  }
  return verified;
}

}  // namespace yelmo::i18n
