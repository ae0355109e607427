// The catalog parse cache (parse_cache.h).
#include "i18n/compiler/parse_cache.h"

#include <utility>

#include "support/sha256.h"

namespace yelmo::i18n::compiler {

// Keeps analysed catalogs between compiles, so that load_parsed_catalog runs the analysis only
// when no entry matches the source. An entry is found by a key made from the catalog's identity,
// and the digest of its source then decides between hit and stale. Because the source is left out
// of the key, an edited catalog meets its own older entry and replaces it.
std::string catalog_cache_key(const CatalogSpec& catalog) {
  std::string key = "v1";
  for (std::string_view part : {std::string_view(catalog.package), std::string_view(catalog.layer)}) {
    // The NUL ends each field, so package "ab" with layer "c" and package "a" with layer "bc" give
    // different keys.
    key.push_back('\0');
    key.append(part);
  }
  key.push_back('\0');
  key.append(std::to_string(catalog.precedence));
  key.push_back('\0');
  key.append(catalog.locale);
  key.push_back('\0');
  key.append(catalog.path);
  return key;
}

size_t ParseCache::evict_unrequested(const std::set<std::string, std::less<>>& keys) {
  size_t removed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (keys.contains(it->first)) {
      ++it;
    } else {
      // erase returns the next entry, so the loop goes on without touching the removed iterator.
      it = entries_.erase(it);
      ++removed;
    }
  }
  return removed;
}

ParseCache::Lookup ParseCache::lookup_parsed(std::string_view key, std::string_view digest) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  if (it->second->digest != digest) return {LookupKind::kStale, nullptr};
  return {LookupKind::kHit, it->second};
}

void ParseCache::store_parsed(std::string key, SharedParsedCatalog parsed) {
  entries_.insert_or_assign(std::move(key), std::move(parsed));
}

SharedParsedCatalog ParseCache::fetch_parsed(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second;
}

void ParseCache::clear() {
  while (!entries_.empty()) entries_.erase(entries_.begin());
}

I18nResult<SharedParsedCatalog> load_parsed_catalog(ParseCache& cache, const CatalogSpec& catalog,
                                                    CompileStats& stats) {
  const std::string digest = support::sha256_hex(catalog.source);
  std::string key = catalog_cache_key(catalog);
  ParseCache::Lookup lookup = cache.lookup_parsed(key, digest);
  if (lookup.kind == ParseCache::LookupKind::kHit) {
    ++stats.reused_catalogs;
    return std::move(lookup.parsed);
  }
  // Counted before the analysis runs. If that fails, the old entry stays, and the next compile of
  // the same source counts it as stale again.
  if (lookup.kind == ParseCache::LookupKind::kStale) ++stats.invalidated_catalogs;
  auto analyzed = analyze_catalog_source(catalog);
  if (!analyzed.ok()) return support::unexpected(std::move(analyzed).error());
  auto shared = std::make_shared<const ParsedCatalog>(std::move(analyzed).value());
  cache.store_parsed(std::move(key), shared);
  ++stats.parsed_catalogs;
  return SharedParsedCatalog(std::move(shared));
}

}  // namespace yelmo::i18n::compiler
