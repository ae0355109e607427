// Loading and verification of a compiled artifact. A runtime catalog is never built from the
// compiler's memory: the compiler writes the artifact JSON, and the loader reads that text back,
// recomputes and compares both revisions, checks every manifest entry against the artifact's own
// contents, and only then builds one runtime bundle per compiled locale. The runtime state is
// therefore exactly what the text describes, and a text that disagrees with its own revisions or
// manifest is refused with a stable code.
//
// The bundles themselves belong to the message runtime: the loader drives them through the
// ArtifactBundles interface (create a bundle for a locale and add its compiled source; ask whether
// a bundle holds a message with a value), so that verification runs and is tested on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "i18n/artifact.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n {

// The runtime bundles of one artifact, built by the message runtime. The loader calls add_bundle
// once per `artifacts` key in key order, each after the key has parsed as a strict locale; the
// implementation parses the key into its bundle locale, creates the bundle with the runtime
// functions (given the verified registry and its revision), adds the compiled source and keeps
// the bundle under the key. Its errors ("I18N_ARTIFACT_LOCALE" for a key its locale parser
// refuses, "I18N_ARTIFACT_SOURCE", "I18N_ARTIFACT_CONFLICT", and those of the runtime functions)
// end the load unchanged.
class ArtifactBundles {
 public:
  virtual ~ArtifactBundles() = default;
  virtual I18nResult<support::Unit> add_bundle(std::string_view locale_key, std::string_view fluent_source,
                                               const FormatRegistrySpec& formats,
                                               std::string_view formats_revision) = 0;
  // Whether the bundle kept under `locale_key` holds a message (not a term) `id` with a value.
  virtual bool has_message_value(std::string_view locale_key, std::string_view id) const = 0;
};

// The verified contents of an artifact that the runtime keeps beside the bundles; immutable once
// returned. schema_version, compiler_version, source maps, stats and diagnostics are not kept.
struct VerifiedArtifact {
  std::string revision;
  std::string combined_source;  // the artifacts' sources in key order, joined by one line feed
  std::string formats_revision;
  FormatRegistrySpec formats;
  Manifest manifest;
  TextMap artifacts;
};

// The semantic array that the artifact revision is the digest of: the compiler version, then
// `artifacts`, `manifest`, `source_maps`, `diagnostics`, `formats` and the formats revision, each
// written exactly as in the compile result. schema_version, revision and stats are not covered.
std::string artifact_semantic_json(std::string_view compiler_version, const TextMap& artifacts,
                                   const Manifest& manifest, const std::vector<SourceMapEntry>& source_maps,
                                   const std::vector<CompilerDiagnostic>& diagnostics,
                                   const FormatRegistrySpec& formats, std::string_view formats_revision);

// The checks that need no bundle, in order: the JSON reading, the schema and compiler versions,
// the formats revision, the artifact revision and the first manifest pass (canonical requested
// locales, bundles that exist, contracts that agree with interfaces, complete ownership).
I18nResult<VerifiedArtifact> compiled_artifact_verify(std::string_view json);

// The whole load: compiled_artifact_verify, then every bundle (each key parsed as a strict
// locale, then handed to `bundles`), then the second manifest pass (every entry's internal id is
// a message with a value in its bundle). On failure the first error, and whatever `bundles` built
// must be discarded by the caller.
I18nResult<VerifiedArtifact> compiled_artifact_load(std::string_view json, ArtifactBundles& bundles);

}  // namespace yelmo::i18n
