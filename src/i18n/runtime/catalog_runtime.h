// The runtime state of one compiled catalog: the verified artifact contents (revision, compiled
// text of all bundles, formats revision and registry, manifest, each bundle's compiled text) and
// one runtime bundle per bundle locale. It is built only from the artifact text that the compiler
// has just written (never from the compiler's memory), so it is exactly what that text describes.
// Immutable once built; shared read-only by every call on the owning CompiledCatalog.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/artifact_load.h"
#include "i18n/format/format_cache.h"
#include "i18n/i18n_error.h"
#include "i18n/runtime/message_resolution.h"
#include "i18n/runtime/runtime_bundle.h"

namespace yelmo::i18n::runtime {

struct CatalogRuntime {
  VerifiedArtifact artifact;
  RuntimeBundleMap bundles;  // by bundle locale
  // The locale data the formatting and parsing methods and every bundle's NUMBER keep between
  // calls; it is filled on first use and shared by all threads without a lock.
  std::shared_ptr<const format::FormatCache> format_cache;

  // What message resolution reads: the manifest, the bundles and the compiled text.
  ResolutionSource resolution_source() const {
    return ResolutionSource{artifact.manifest, bundles, artifact.combined_source};
  }
};

// Reads and verifies `artifact_json` and builds every runtime bundle; the first failure, with
// nothing kept.
I18nResult<CatalogRuntime> load_catalog_runtime(std::string_view artifact_json);

}  // namespace yelmo::i18n::runtime
