// Loading a compiled artifact into its runtime state: the artifact loader verifies the text and
// hands each bundle locale's compiled source to the runtime bundle builder.
#include "i18n/runtime/catalog_runtime.h"

#include <utility>

namespace yelmo::i18n::runtime {

I18nResult<CatalogRuntime> load_catalog_runtime(std::string_view artifact_json) {
  auto cache = std::make_shared<const format::FormatCache>();
  RuntimeBundleBuilder bundles(cache);
  auto artifact = compiled_artifact_load(artifact_json, bundles);
  if (!artifact.ok()) return support::unexpected(std::move(artifact).error());
  return CatalogRuntime{std::move(artifact).value(), bundles.take(), std::move(cache)};
}

}  // namespace yelmo::i18n::runtime
