// Link units: the precompiled, verified form of a project's authored catalogs, written as one JSON
// document so that another compile can link those catalogs without their sources. A unit holds
// the request's packages and, per authored catalog, its parse (in the syntax-tree JSON of
// link_unit_syntax.h) with a diagnostic layout in place of the source: a text with the source's
// byte length and line breaks, so positions, lines and columns of later errors stay right.
//
// Its revision is the SHA-256 of the compact array ["0.1.0", packages, catalogs], so a reader
// re-writes what it read and compares: reordered members or white space still verify, a changed
// value does not. Writing cannot fail: every text is UTF-8 by contract and the writer only grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/compiler/compile_request.h"
#include "i18n/compiler/parse_cache.h"
#include "i18n/i18n_error.h"
#include "i18n/request_records.h"
#include "support/byte_buffer.h"

namespace yelmo::i18n::compiler {

inline constexpr uint32_t kLinkUnitSchemaVersion = 1;
inline constexpr std::string_view kCompilerVersion = "0.1.0";

// One authored catalog inside a link unit. Its layer and precedence are not kept: a compile that
// links the unit gives them those of the LinkUnitInput naming it.
struct LinkCatalog {
  std::string path;
  std::string package;
  std::string locale;
  std::string source_digest;
  std::string diagnostic_layout;
  MissingParamTypePolicy missing_param_type = MissingParamTypePolicy::kWarning;
  SharedParsedCatalog parsed;  // never null once gathered or read
};

struct LinkUnit {
  uint32_t schema_version = 0;
  std::string compiler_version;
  std::string revision;
  std::vector<PackageSpec> packages;
  std::vector<LinkCatalog> catalogs;
};

// The source with every character replaced by one of the same UTF-8 length: line feed, carriage
// return, '"', '(', ')' and '\' stay; other ASCII becomes a space; two-, three- and four-byte
// characters become U+00E9, U+20AC and U+10000.
std::string diagnostic_layout(std::string_view source);

// The catalogs ordered as in a link unit: stably by cache key, compared byte-wise.
std::vector<CatalogSpec> sort_link_unit_catalogs(std::vector<CatalogSpec> catalogs);

// One LinkCatalog per catalog (in the given order) from the cached parses: a catalog whose key
// has no entry fails with "I18N_LINK_UNIT_CACHE" "checked catalog {path} was not retained".
I18nResult<std::vector<LinkCatalog>> gather_link_unit_catalogs(const std::vector<CatalogSpec>& catalogs,
                                                               const ParseCache& cache);

std::string link_unit_semantic_revision(const std::vector<PackageSpec>& packages,
                                        const std::vector<LinkCatalog>& catalogs);
std::string write_link_unit_json(const std::vector<PackageSpec>& packages, const std::vector<LinkCatalog>& catalogs,
                                 std::string_view revision);

// The whole production from a request's packages and authored catalogs after a successful compile
// (the cache holding their parses): sort, gather, revision, document.
I18nResult<std::string> produce_link_unit(const std::vector<PackageSpec>& packages,
                                          std::vector<CatalogSpec> catalogs, const ParseCache& cache);

// Readers. A LinkCatalog is a strict record of its seven members; a LinkUnit a strict record of
// its five, alone in the text but for white space. Failures are the reader's texts.
JsonResult<LinkCatalog> link_catalog_deserialize(JsonReader& reader);
JsonResult<LinkUnit> link_unit_deserialize(std::string_view text);

}  // namespace yelmo::i18n::compiler
