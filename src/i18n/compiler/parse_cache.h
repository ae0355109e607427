// The catalog parse cache of one CatalogCompiler: from one compile to the next it keeps the
// parsed form of every authored catalog the last compile used, so that an unchanged source is
// neither parsed nor analysed again. Entries are shared, immutable ParsedCatalogs; a compile that
// uses one holds its own share, so evicting or clearing never invalidates a running result.
//
// Not thread-safe by itself: its owner's lock guards it (CompilerState).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "i18n/artifact.h"
#include "i18n/compiler/catalog_analysis.h"
#include "i18n/request_records.h"

namespace yelmo::i18n::compiler {

using SharedParsedCatalog = std::shared_ptr<const ParsedCatalog>;

// "v1\0{package}\0{layer}\0{precedence}\0{locale}\0{path}": source and policy are not part of it.
std::string catalog_cache_key(const CatalogSpec& catalog);

class ParseCache {
 public:
  enum class LookupKind { kHit, kStale, kMiss };
  struct Lookup {
    LookupKind kind = LookupKind::kMiss;
    SharedParsedCatalog parsed;  // set for a hit only
  };

  // Removes every entry whose key is not in `keys`; returns how many went.
  size_t evict_unrequested(const std::set<std::string, std::less<>>& keys);
  // A hit when the entry under `key` has `digest`; stale when it has another.
  Lookup lookup_parsed(std::string_view key, std::string_view digest) const;
  // Puts `parsed` under `key`, replacing (and releasing) an entry already there.
  void store_parsed(std::string key, SharedParsedCatalog parsed);
  // The entry under `key`, or nullptr.
  SharedParsedCatalog fetch_parsed(std::string_view key) const;
  // Releases every entry, in key order.
  void clear();

  size_t size() const { return entries_.size(); }

 private:
  std::map<std::string, SharedParsedCatalog, std::less<>> entries_;
};

// One authored catalog of a compile through the cache: a hit is reused (reused_catalogs + 1); a
// stale entry counts in invalidated_catalogs and is then handled like a miss; a miss is analysed
// and stored (parsed_catalogs + 1). A failed analysis leaves the cache as it was.
I18nResult<SharedParsedCatalog> load_parsed_catalog(ParseCache& cache, const CatalogSpec& catalog,
                                                    CompileStats& stats);

}  // namespace yelmo::i18n::compiler
