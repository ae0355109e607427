// The runtime state of one compiled catalog: the verified artifact contents and one runtime bundle
// per bundle locale. It is built only from the artifact text that the compiler has just written
// (never from the compiler's memory), so it is exactly what that text describes. Immutable once
// built; shared read-only by every call on the owning CompiledCatalog.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/artifact_load.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::runtime {

// What a bundle locale's runtime bundle keeps: the message identifiers of its compiled source that
// have a value.
struct RuntimeBundle {
  std::map<std::string, bool, std::less<>> messages;  // id -> has a value
};

struct CatalogRuntime {
  VerifiedArtifact artifact;
  std::map<std::string, std::shared_ptr<const RuntimeBundle>, std::less<>> bundles;  // by bundle locale
};

// Reads and verifies `artifact_json` and builds every bundle; the first failure, with nothing kept.
I18nResult<CatalogRuntime> load_catalog_runtime(std::string_view artifact_json);

}  // namespace yelmo::i18n::runtime
