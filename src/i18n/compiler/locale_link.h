// Per-locale linking: for one public output P in one active locale A, the choice of the locale
// whose definitions serve P (the selected locale: A, then its fallbacks depth first, then the
// owner's source locale), the checks of that translation against P's source interface, the
// compilation of every message and private term P reaches there into entries of the selected
// locale's bundle, and P's manifest entry. Entries are filed as they are made; one internal id
// with two different entry texts is an internal collision, the same text again is one entry.
//
// Every failure is an I18nError that ends the compile; there are no diagnostics here. Broken
// invariants of earlier stages (an output without owner, a reached definition that is missing)
// are internal faults.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "i18n/artifact.h"
#include "i18n/compiler/link_graph.h"
#include "i18n/compiler/message_ref.h"
#include "i18n/compiler/package_graph.h"
#include "i18n/compiler/source_maps.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

// Bundle locale -> internal id -> entry line ("{id} = {compiled text}\n"), both ordered.
using BundleEntries = std::map<std::string, std::map<std::string, std::string>>;

// The origins of the entries compiled so far: (bundle locale, the text form of a message
// reference or "-" and a term id, catalog index).
using CompiledOrigins = std::set<std::tuple<std::string, std::string, size_t>>;

// What linking adds to the compile as it goes: the bundle entries, and one pending source map per
// mapped span of every compiled entry (borrowing the sources of the graph's catalogs). An entry
// that another output already compiled from the same origin is the same line with the same spans,
// so it is neither compiled nor mapped again (`compiled` remembers the origins); another origin
// that meets the same id is compiled and filed, where a different line is the id collision.
struct LinkSink {
  BundleEntries& entries;
  std::vector<PendingSourceMap>& pending;
  CompiledOrigins& compiled;
};

ParamTypeMap interface_param_type_names(const ParameterInterface& interface);

// The output's link graph in the first candidate locale where everything it reaches is defined;
// a candidate missing something (I18N_CANDIDATE_INCOMPLETE) gives way to the next, every other
// error ends the search, and when all are incomplete the last candidate's error is returned.
I18nResult<LinkGraph> check_public_references(const PackageGraph& graph, std::string_view active_locale,
                                              const MessageRef& output);

// Appends the fallbacks of `locale` depth first, pre-order, skipping locales already in `list`.
void collect_fallback_locales(const PackageGraph& graph, const std::string& locale, std::vector<std::string>& list);

// Every reference of the link must need only the output's parameters, with the same types.
I18nResult<support::Unit> check_translation_references(const PackageGraph& graph, const MessageRef& output,
                                                       const LinkGraph& link, const ParamTypeMap& types);

// Every Slot parameter of the output must be rendered on every path of its linked translation.
I18nResult<support::Unit> check_required_slots(const PackageGraph& graph, const MessageRef& output,
                                               const LinkGraph& link, const ParamTypeMap& types);

const PackageSpec* lookup_package_spec(const std::map<std::string, PackageSpec>& packages, std::string_view name);
const fluent::Term* lookup_catalog_term(const std::map<std::string, fluent::Term>& terms, std::string_view id);

// Links output P in active locale A: files the entries of every message and private term P
// reaches in the selected locale into `sink` and returns P's manifest entry.
I18nResult<ManifestEntry> link_output(const PackageGraph& graph, std::string_view active_locale,
                                      const MessageRef& output, LinkSink sink);

}  // namespace yelmo::i18n::compiler
