// Runtime bundles: the Fluent bundle of one bundle locale of a compiled artifact, with automatic
// isolation off and exactly the four functions that compiled catalogs call:
//
// - YELMO_TEXT($v): the text of a str or scalar argument between U+2068 and U+2069;
// - SLOT($v): a Slot marker, unchanged and without isolation marks;
// - NUMBER($v, profile: "p"): the value formatted by number profile p in the bundle locale,
//   between U+2068 and U+2069;
// - YELMO_PLURAL($v, exact: "...", mode: "ordinal"): the selector of a numeric select, giving the
//   compiled key of an exact variant or a CLDR plural category.
//
// Every failure inside a function is an error value, never an exception; the bundle's resolver
// reports it, so a message whose functions fail does not resolve. The function state is
// immutable once built, and the bundle is shared read-only by concurrent calls.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/locid.h>

#include "i18n/artifact_load.h"
#include "i18n/fluent/resolver.h"
#include "i18n/format/format_cache.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::runtime {

using RuntimeBundle = fluent::FluentBundle;
using RuntimeBundleMap = std::map<std::string, std::shared_ptr<const RuntimeBundle>, std::less<>>;

// Registers YELMO_TEXT, SLOT, NUMBER (with a copy of `formats`, the bundle's locale text and the
// catalog's format cache, when given) and YELMO_PLURAL (with the cardinal and ordinal rules of
// `locale`) on a fresh bundle. Fails with "I18N_PLURAL_DATA" when the plural rules cannot be
// loaded; a name already taken is an internal fault.
I18nResult<support::Unit> build_runtime_bundle(fluent::FluentBundle& bundle, const icu::Locale& locale,
                                               const FormatRegistrySpec& formats, std::string_view formats_revision,
                                               std::shared_ptr<const format::FormatCache> cache = nullptr);

// The bundles of one artifact as the loader builds them: each key parsed into its bundle locale,
// the bundle created, its functions registered and the compiled source added. Errors:
// "I18N_ARTIFACT_LOCALE", "I18N_ARTIFACT_SOURCE" "invalid linked artifact: [...]",
// "I18N_ARTIFACT_CONFLICT" "artifact resource conflict: [...]", and those of build_runtime_bundle.
class RuntimeBundleBuilder final : public ArtifactBundles {
 public:
  // Every bundle's NUMBER formats through `cache` (the catalog's) when one is given.
  explicit RuntimeBundleBuilder(std::shared_ptr<const format::FormatCache> cache = nullptr)
      : cache_(std::move(cache)) {}

  I18nResult<support::Unit> add_bundle(std::string_view locale_key, std::string_view fluent_source,
                                       const FormatRegistrySpec& formats, std::string_view formats_revision) override;
  bool has_message_value(std::string_view locale_key, std::string_view id) const override;

  RuntimeBundleMap take() { return std::move(bundles_); }

 private:
  std::shared_ptr<const format::FormatCache> cache_;
  RuntimeBundleMap bundles_;
};

}  // namespace yelmo::i18n::runtime
