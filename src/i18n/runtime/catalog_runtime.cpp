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
  CatalogRuntime runtime{std::move(artifact).value(), bundles.take(), std::move(cache)};
  // The catalog's own locale texts take the cache's first places, so that callers passing other
  // texts can never crowd them out; their formatters are still built on first use.
  for (const auto& [locale, outputs] : runtime.artifact.manifest) runtime.format_cache->entry(locale);
  for (const auto& [key, bundle] : runtime.bundles) runtime.format_cache->entry(bundle->locale());
  return runtime;
}

}  // namespace yelmo::i18n::runtime
