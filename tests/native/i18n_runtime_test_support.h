// A hand-written compiled catalog for the runtime units: a sealed compile result (revisions
// computed as the compiler computes them) loaded through the artifact loader with runtime bundles.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "i18n/artifact.h"
#include "i18n/artifact_load.h"
#include "i18n/format_registry.h"
#include "i18n/runtime/message_resolution.h"
#include "i18n/runtime/runtime_bundle.h"
#include "support/byte_buffer.h"
#include "support/sha256.h"

namespace yelmo::i18n::runtime::testing {

// A complete manifest entry for `internal_id` in `bundle_locale` with parameters name -> type.
inline ManifestEntry output_entry(std::string bundle_locale, std::string internal_id,
                                  const std::map<std::string, std::string>& parameters = {}) {
  ManifestEntry entry;
  entry.owner = "app";
  entry.owner_source_locale = "en";
  entry.definition_path = "app/en.ftl";
  entry.definition_start = 0;
  entry.definition_end = 5;
  entry.definition_line = 1;
  entry.definition_column = 1;
  entry.bundle_locale = std::move(bundle_locale);
  entry.internal_id = std::move(internal_id);
  for (const auto& [name, type] : parameters) {
    entry.contract[name] = type;
    entry.interface[name] = ParameterMetadata{type, true, {}};
  }
  entry.selected_layer = "base";
  entry.selected_path = "app/" + entry.bundle_locale + ".ftl";
  return entry;
}

// The compile result JSON of these artifacts and manifest, sealed with both revisions.
inline std::string artifact_json(TextMap artifacts, Manifest manifest, FormatRegistrySpec formats) {
  CompileResult result;
  result.schema_version = 1;
  result.compiler_version = "0.1.0";
  result.artifacts = std::move(artifacts);
  result.manifest = std::move(manifest);
  result.formats = std::move(formats);
  result.formats_revision = format_registry_revision(result.formats).value();
  result.revision = support::sha256_hex(artifact_semantic_json(result.compiler_version, result.artifacts,
                                                               result.manifest, result.source_maps,
                                                               result.diagnostics, result.formats,
                                                               result.formats_revision));
  support::ByteBuffer out(1024);
  compile_result_serialize(result, out);
  return std::string(out.view());
}

}  // namespace yelmo::i18n::runtime::testing
