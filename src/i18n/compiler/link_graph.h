// The reference walks of the linker. Messages reference other messages, their attributes and
// private terms, which reference further ones:
// - the owner-graph walk computes a public output's interface (each parameter's type and the
//   sites that declare it) from the owners' source catalogs, checking the types agree along the
//   references;
// - the reference walk picks, for one output in one candidate locale, the catalog defining every
//   reachable message there and collects the private terms they reach, checking that
//   translations add no variables; its LinkGraph is what per-locale linking compiles;
// - the bidi-control scan of compiled pattern text, run over link-unit inputs.
// Every check is fatal: a walk returns the first I18nError it meets.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/artifact.h"
#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/diagnostics.h"
#include "i18n/compiler/message_ref.h"
#include "i18n/compiler/package_graph.h"
#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

// How many references a walk may follow in one chain (the visit path's length). A longer chain
// fails with "I18N_REFERENCE_DEPTH" instead of exhausting the stack.
inline constexpr size_t kMaxReferenceDepth = 256;

// The I18N_REFERENCE_DEPTH refusal to follow a reference to `name` (its text form, a term's with
// its "-") once `path_length` references are followed: the chain is too long, or (short of the
// bound) the thread's stack is running short, and the message says which.
I18nError reference_depth_error(size_t path_length, std::string_view name);

// One node of a visit path: a message reference, or a term id (without "-").
struct VisitNode {
  enum class Kind : uint8_t { kMessage, kTerm };
  Kind kind = Kind::kMessage;
  MessageRef message;  // kMessage only
  std::string term;    // kTerm only

  static VisitNode of_message(MessageRef reference) { return VisitNode{Kind::kMessage, std::move(reference), {}}; }
  static VisitNode of_term(std::string term_id) { return VisitNode{Kind::kTerm, {}, std::move(term_id)}; }
  friend bool operator==(const VisitNode&, const VisitNode&) = default;
};

// The nodes a walk is inside of, as a stack: pushed before a descent, popped after a successful one.
using VisitPath = std::vector<VisitNode>;

using CatalogTerm = std::pair<size_t, std::string>;  // (catalog index, term id)

struct LinkGraph {
  std::string locale;                     // the candidate locale the graph was built for
  std::map<MessageRef, size_t> messages;  // every reachable reference -> its defining catalog
  std::set<CatalogTerm> terms;            // every private term reached
};

// Parameter name -> type name: an interface reduced to its type names.
using ParamTypeMap = ParamTypes;

// The interface of output `reference` as its owner's source defines it (a fresh visit path).
I18nResult<ParameterInterface> run_owner_graph_walk(const PackageGraph& graph, const MessageRef& reference);
// The same, reduced to the type names.
I18nResult<ParamTypeMap> resolve_param_type_names(const PackageGraph& graph, const MessageRef& reference);

I18nResult<ParameterInterface> walk_owner_graph(const PackageGraph& graph, const MessageRef& reference,
                                                VisitPath& path);
// The interface private term `term_id` of catalog `catalog` contributes (only that catalog is
// searched); `message_id` names the referencing message for locations.
I18nResult<ParameterInterface> check_owner_source_terms(const PackageGraph& graph, size_t catalog,
                                                        std::string_view term_id, VisitPath& path,
                                                        std::string_view message_id);

// Merges `record` into `interface` under `name`; a type conflict fails at the definition of
// `message_id` in `catalog`.
I18nResult<support::Unit> check_transitive_types(ParameterInterface& interface, const std::string& name,
                                                 ParameterMetadata record, const CatalogSourceView& catalog,
                                                 std::string_view message_id);

// Adds `reference` and everything it reaches in `locale` to `link`.
I18nResult<support::Unit> walk_message_references(const PackageGraph& graph, std::string_view locale,
                                                  const MessageRef& reference, LinkGraph& link, VisitPath& path);
I18nResult<support::Unit> walk_term_references(const PackageGraph& graph, std::string_view locale, size_t catalog,
                                               std::string_view term_id, LinkGraph& link, VisitPath& path,
                                               std::string_view message_id);

std::optional<size_t> lookup_catalog_definition(const std::map<MessageRef, size_t>& messages,
                                                const MessageRef& reference);

// Text elements (select variants included, inline placeables skipped) must hold no bidi control;
// then the decoded-string check runs over the same pattern.
I18nResult<support::Unit> check_compiled_text_bidi(const fluent::Pattern& pattern, const CatalogSourceView& catalog,
                                                   std::string_view message_id);

// In order of appearance, repeats kept.
std::vector<MessageRef> collect_pattern_message_references(const fluent::Pattern& pattern);
std::vector<std::string> collect_pattern_term_ids(const fluent::Pattern& pattern);

bool visit_path_contains(const VisitPath& path, const VisitNode& node);

}  // namespace yelmo::i18n::compiler
