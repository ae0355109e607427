// The package graph of one compile: which package owns each public message, checked against the
// package, owner, layer and fallback declarations, over the list of every catalog taking part.
// Per-locale linking and the reference walks work on it. Also the rule that picks the one catalog
// defining a message for a package in a locale, the lookups of an output's pattern and definition
// span, and the missing-parameter-type policy in its "warning" form (non-fatal diagnostics).
//
// Every check stops at its first failure and returns that one I18nError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/artifact.h"
#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/compile_request.h"
#include "i18n/compiler/diagnostics.h"
#include "i18n/compiler/message_ref.h"
#include "i18n/compiler/parse_cache.h"
#include "i18n/compiler/source_position.h"
#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"
#include "i18n/request_records.h"

namespace yelmo::i18n::compiler {

// One catalog taking part in a compile: an authored catalog of the request or a catalog of a
// link unit. Its position in the compile's list is its catalog index, by which later stages name it.
struct CatalogInput {
  std::string path;
  std::string package;
  std::string layer;
  std::string locale;  // canonical
  std::string source;  // every span of `parsed` is a byte range into it
  int32_t precedence = 0;  // among catalogs defining one message in one locale, the greater wins
  MissingParamTypePolicy missing_param_type = MissingParamTypePolicy::kWarning;
  SharedParsedCatalog parsed;  // never null in a compile
  CatalogNameIndex names;      // places errors at a message's definition
  // The lines of `source`, indexed on its first position (a compile runs on one thread, under
  // the compiler's lock); copies share the index.
  mutable std::shared_ptr<const SourceLineIndex> lines;

  // Borrows this record's path, source and index.
  CatalogSourceView view() const { return CatalogSourceView{path, source, &names}; }
  // Line and column of `offset` in `source` (source_offset_to_line_column).
  LineColumn position(size_t offset) const;
};

using FallbackMap = std::map<std::string, std::vector<std::string>>;

// Locale -> message id -> the indices (in list order) of the catalogs of that locale defining the
// message, so that choosing a message's catalog looks only at the few catalogs that define it.
using DefinitionIndex = std::map<std::string, std::map<std::string, std::vector<size_t>, std::less<>>, std::less<>>;

struct PackageGraph {
  std::vector<CatalogInput> catalogs;           // the compile's catalogs, unchanged and in order
  std::map<std::string, PackageSpec> packages;  // every declared package by name
  std::map<std::string, std::string> owners;    // public message id -> owning package name
  FallbackMap fallbacks;                        // a copy of the request's
  DefinitionIndex definitions;                  // over `catalogs`
  // The interface of each output whose owner-graph walk (from an empty path) has succeeded: the
  // walk depends on nothing but the graph, and every output reaches the walks of the outputs it
  // references again. Filled by run_owner_graph_walk; a compile runs on one thread, under the
  // compiler's lock.
  mutable std::map<MessageRef, ParameterInterface> owner_interfaces;
};

// The definition index of `catalogs` (check_package_owner_graph builds the graph's).
DefinitionIndex index_definitions(const std::vector<CatalogInput>& catalogs);

// The indices of the catalogs of `locale` that define message `id`, in list order.
const std::vector<size_t>& defining_catalogs(const PackageGraph& graph, std::string_view locale, std::string_view id);

// Checks the declarations and builds the graph (packages in request order).
I18nResult<PackageGraph> check_package_owner_graph(const std::vector<PackageSpec>& packages,
                                                   const FallbackMap& fallbacks, std::vector<CatalogInput> catalogs);

// True when `candidate`, met after `current` in list order, takes its place: a greater
// precedence (signed), then layer, then path (byte-wise); on a full tie the later catalog wins.
bool ranks_over(const CatalogInput& candidate, const CatalogInput& current);

// The index of the greatest catalog among `indices` (ascending) for which
// `accept(const CatalogInput&)` holds, ranked by ranks_over.
template <typename Accept>
std::optional<size_t> select_ranked_among(const std::vector<CatalogInput>& catalogs, const std::vector<size_t>& indices,
                                          Accept&& accept) {
  std::optional<size_t> best;
  for (const size_t i : indices) {
    if (!accept(catalogs[i])) continue;
    if (!best.has_value() || ranks_over(catalogs[i], catalogs[*best])) best = i;
  }
  return best;
}

// The catalog of `package` in `locale` that defines message `id`, by the ranking above.
std::optional<size_t> select_defining_catalog(const PackageGraph& graph, std::string_view id, std::string_view package,
                                              std::string_view locale);

// The owner's defining source catalog of public message `id`.
I18nResult<size_t> check_owner_source_message(const PackageGraph& graph, std::string_view id);

// The owner's source catalog that gives a pattern for output `reference` (its attribute included).
I18nResult<size_t> check_owner_source_outputs(const PackageGraph& graph, const MessageRef& reference);

// The message's value pattern, or the pattern of its first attribute of that name; nullptr when
// the message, its value or the attribute is missing.
const fluent::Pattern* lookup_reference_pattern(const ParsedCatalog& parsed, const MessageRef& reference);

// The span of the reference's attribute identifier (the first of that name), else of the message
// identifier. The message must exist in `parsed` (an InternalFault otherwise).
fluent::Span reference_definition_span(const ParsedCatalog& parsed, const MessageRef& reference);

// Depth-first search for a cycle through `locale`; updates both sets. Iterative, so a long
// fallback chain costs no stack.
I18nResult<support::Unit> check_fallback_cycles(const std::string& locale, const FallbackMap& fallbacks,
                                                std::set<std::string>& visiting, std::set<std::string>& done);

// The "warning" policy: one diagnostic per used but undeclared variable of each public message
// whose owner's defining source catalog has that policy, sorted by path, start, message id.
I18nResult<std::vector<CompilerDiagnostic>> check_missing_param_types(const PackageGraph& graph);

// The byte range of the first use of variable `name` (without its "$") in the pattern.
std::optional<fluent::Span> find_variable_use_span(const fluent::Pattern& pattern, std::string_view name);
// The first use of `name` in the message's value, then in its attributes in order; else the
// message identifier's span.
fluent::Span message_variable_use_span(const fluent::Message& message, std::string_view name);

// message_variable_use_span of every variable the message uses, found in one walk.
std::map<std::string, fluent::Span, std::less<>> message_variable_use_spans(const fluent::Message& message);

}  // namespace yelmo::i18n::compiler
