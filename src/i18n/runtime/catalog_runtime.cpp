// Loading a compiled artifact into its runtime state: the artifact loader verifies the text and
// hands each bundle locale's compiled source to the bundle collection here.
#include "i18n/runtime/catalog_runtime.h"

#include <utility>

#include "i18n/fluent/parser.h"

namespace yelmo::i18n::runtime {
namespace {

class BundleCollection final : public ArtifactBundles {
 public:
  I18nResult<support::Unit> add_bundle(std::string_view locale_key, std::string_view fluent_source,
                                       const FormatRegistrySpec&, std::string_view) override {
    auto resource = fluent::parse_resource(fluent_source);
    if (!resource.ok()) {
      return i18n_fail("I18N_ARTIFACT_SOURCE", "compiled Fluent source for " + std::string(locale_key) + " is too large");
    }
    auto bundle = std::make_shared<RuntimeBundle>();
    for (const auto& entry : resource.value().body) {
      if (const auto* message = std::get_if<fluent::Message>(&entry.node)) {
        bundle->messages.emplace(std::string(message->id.name.view()), message->value.has_value());
      }
    }
    bundles_.emplace(std::string(locale_key), std::move(bundle));
    return support::Unit{};
  }

  bool has_message_value(std::string_view locale_key, std::string_view id) const override {
    auto bundle = bundles_.find(locale_key);
    if (bundle == bundles_.end()) return false;
    auto message = bundle->second->messages.find(id);
    return message != bundle->second->messages.end() && message->second;
  }

  std::map<std::string, std::shared_ptr<const RuntimeBundle>, std::less<>> take() { return std::move(bundles_); }

 private:
  std::map<std::string, std::shared_ptr<const RuntimeBundle>, std::less<>> bundles_;
};

}  // namespace

I18nResult<CatalogRuntime> load_catalog_runtime(std::string_view artifact_json) {
  BundleCollection bundles;
  auto artifact = compiled_artifact_load(artifact_json, bundles);
  if (!artifact.ok()) return support::unexpected(std::move(artifact).error());
  return CatalogRuntime{std::move(artifact).value(), bundles.take()};
}

}  // namespace yelmo::i18n::runtime
