// The package graph and the missing-parameter-type policy (package_graph.h).
#include "i18n/compiler/package_graph.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "i18n/compiler/pattern_variables.h"
#include "i18n/compiler/pattern_walk.h"
#include "i18n/compiler/source_position.h"
#include "support/internal_fault.h"

namespace yelmo::i18n::compiler {
namespace {

using support::Unit;

// Builds and checks the package graph, then answers which catalog defines a message.
// check_package_owner_graph indexes the definitions, assigns public message ids to packages and
// runs the checks; the first failure is returned in place of a graph. Lookups take the catalog
// indexes listed under a locale and id, keep those of the owner and choose one by rank.
// Definitions are held as positions in graph.catalogs, so that vector must not be reordered after
// indexing. check_missing_param_types is a separate pass over a finished graph that yields
// warnings.
const fluent::Message* find_message(const ParsedCatalog& parsed, std::string_view id) {
  auto found = parsed.messages.find(std::string(id));
  return found == parsed.messages.end() ? nullptr : &found->second;
}

I18nResult<Unit> add_packages(PackageGraph& graph, const std::vector<PackageSpec>& packages) {
  std::map<std::pair<std::string_view, std::string_view>, std::vector<size_t>> by_package_locale;
  for (size_t index = 0; index < graph.catalogs.size(); ++index) {
    const CatalogInput& catalog = graph.catalogs[index];
    by_package_locale[std::pair<std::string_view, std::string_view>(catalog.package, catalog.locale)].push_back(index);
  }
  for (const PackageSpec& package : packages) {
    if (!graph.packages.emplace(package.name, package).second) {
      return i18n_fail("I18N_DUPLICATE_PACKAGE", "package " + package.name + " is declared more than once");
    }
    if (!package.exports.empty()) {
      for (const std::string& id : package.exports) {
        // An explicit export fails if the id has an owner already, even one that got it without
        // exports. So order counts: if A has no exports but defines `hello`, then B exporting
        // `hello` is an error when declared after A; declared before A, B becomes the owner and A
        // passes over the id.
        auto [owner, inserted] = graph.owners.emplace(id, package.name);
        if (!inserted) {
          return i18n_fail("I18N_DUPLICATE_OWNER",
                           "message " + id + " is exported by both " + owner->second + " and " + package.name);
        }
      }
      continue;
    }
    // Without exports the package owns every message of its source-locale catalogs that no
    // earlier package claimed; try_emplace keeps an earlier owner.
    auto source_catalogs = by_package_locale.find(std::pair(package.name, package.source_locale));
    // A package with neither exports nor source-locale catalogs is accepted and owns nothing.
    if (source_catalogs == by_package_locale.end()) continue;
    for (const size_t index : source_catalogs->second) {
      for (const auto& entry : graph.catalogs[index].parsed->messages) graph.owners.try_emplace(entry.first, package.name);
    }
  }
  return Unit{};
}

// Catalogs are matched to owners by package name, so one with an undeclared package would
// otherwise just be passed over when a definition is chosen.
I18nResult<Unit> check_catalog_packages(const PackageGraph& graph) {
  for (const CatalogInput& catalog : graph.catalogs) {
    if (!graph.packages.contains(catalog.package)) {
      return i18n_fail("I18N_UNKNOWN_PACKAGE", "catalog " + catalog.path + " names unknown package " + catalog.package);
    }
  }
  return Unit{};
}

I18nResult<Unit> check_all_fallback_cycles(const FallbackMap& fallbacks) {
  std::set<std::string> visiting;
  std::set<std::string> done;
  // Each locale with a fallback list serves as a start, since a cycle need not be reachable from
  // the others. `done` is carried from start to start, so a chain they share is walked once.
  for (const auto& entry : fallbacks) {
    visiting.clear();
    if (auto r = check_fallback_cycles(entry.first, fallbacks, visiting, done); !r.ok()) return r;
  }
  return Unit{};
}

I18nRelatedLocation related_at(std::string message, const CatalogInput& catalog, fluent::Span span) {
  const LineColumn position = catalog.position(span.start);
  return I18nRelatedLocation{std::move(message), catalog.path, span.start, span.end, position.line, position.column};
}

I18nResult<Unit> check_duplicate_layer_outputs(const std::vector<CatalogInput>& catalogs) {
  using Key = std::tuple<std::string_view, int32_t, std::string_view, std::string_view>;
  std::map<Key, size_t> seen;
  for (size_t index = 0; index < catalogs.size(); ++index) {
    const CatalogInput& catalog = catalogs[index];
    for (const auto& [id, message] : catalog.parsed->messages) {
      // The key leaves out package and path: two catalogs with the same locale, precedence and
      // layer clash over an id even if they belong to different packages. Its views borrow from
      // the catalogs, which outlive the map.
      auto [previous, inserted] = seen.try_emplace(Key{catalog.locale, catalog.precedence, catalog.layer, id}, index);
      if (inserted) continue;
      const CatalogInput& earlier = catalogs[previous->second];
      I18nError error = diagnostic_at_span(
          "I18N_DUPLICATE_LAYER_OUTPUT",
          "message " + id + " is defined more than once in locale " + catalog.locale + ", layer " + catalog.layer +
              ", precedence " + std::to_string(catalog.precedence),
          catalog.view(), message, message.id.span.start, message.id.span.end);
      const fluent::Message* first = find_message(*earlier.parsed, id);
      if (first == nullptr) throw support::InternalFault("duplicate-output map names a catalog without the message");
      return support::unexpected(
          diagnostic_push_related(std::move(error), related_at("previous definition is here", earlier, first->id.span)));
    }
  }
  return Unit{};
}

I18nResult<Unit> check_owner_sources(const PackageGraph& graph) {
  for (const auto& [id, owner] : graph.owners) {
    const PackageSpec& package = graph.packages.at(owner);
    // An explicit export may name a message that the package's source catalogs lack. Once this
    // check has passed, each owned id resolves in its owner's source locale.
    if (!select_defining_catalog(graph, id, owner, package.source_locale).has_value()) {
      return i18n_fail("I18N_OWNER_SOURCE_MISSING", "owner " + owner + " does not define exported message " + id +
                                                        " in source locale " + package.source_locale);
    }
  }
  return Unit{};
}

// Only the owner's defining source message may declare @param values, or a message of the
// owner's source locale that repeats those declarations exactly.
I18nResult<Unit> check_param_placement(const PackageGraph& graph) {
  for (size_t index = 0; index < graph.catalogs.size(); ++index) {
    const CatalogInput& catalog = graph.catalogs[index];
    for (const auto& [id, message] : catalog.parsed->messages) {
      auto declared = parse_catalog_param_declarations(message, catalog.view());
      if (!declared.ok()) return support::unexpected(std::move(declared).error());
      if (declared->empty()) continue;
      // A message that declares parameters needs an owner: an id nobody owns ends the pass with
      // I18N_UNKNOWN_PUBLIC_MESSAGE, whereas one without declarations was skipped above.
      auto owner_catalog = check_owner_source_message(graph, id);
      if (!owner_catalog.ok()) return support::unexpected(std::move(owner_catalog).error());
      if (*owner_catalog == index) continue;
      const std::string& source_locale = graph.packages.at(graph.owners.at(id)).source_locale;
      // Outside the source locale even an exact repetition is rejected. Inside it, the
      // declarations must compare equal to those of the catalog chosen for the owner.
      if (catalog.locale == source_locale) {
        const CatalogInput& source = graph.catalogs[*owner_catalog];
        auto owner_declared = parse_catalog_param_declarations(source.parsed->messages.at(id), source.view());
        if (!owner_declared.ok()) return support::unexpected(std::move(owner_declared).error());
        if (*owner_declared == *declared) continue;
      }
      return support::unexpected(diagnostic_at_span(
          "I18N_TRANSLATION_PARAM_DECLARATION",
          "only the defining owner's source message or an exact source-locale override may declare @param values for " +
              id,
          catalog.view(), message, message.id.span.start, message.id.span.end));
    }
  }
  return Unit{};
}

}  // namespace

// The steps depend on one another: null catalogs are ruled out before `parsed` is dereferenced,
// the index is built before the owner checks look definitions up in it, and owners are assigned
// before check_owner_sources and check_param_placement read them. With several problems in the
// input, the order also decides which error is reported.
I18nResult<PackageGraph> check_package_owner_graph(const std::vector<PackageSpec>& packages,
                                                   const FallbackMap& fallbacks, std::vector<CatalogInput> catalogs) {
  PackageGraph graph;
  graph.catalogs = std::move(catalogs);
  for (const CatalogInput& catalog : graph.catalogs) {
    if (catalog.parsed == nullptr) throw support::InternalFault("catalog input without a parsed catalog");
  }
  graph.definitions = index_definitions(graph.catalogs);
  if (auto r = add_packages(graph, packages); !r.ok()) return support::unexpected(std::move(r).error());
  if (auto r = check_catalog_packages(graph); !r.ok()) return support::unexpected(std::move(r).error());
  if (auto r = check_all_fallback_cycles(fallbacks); !r.ok()) return support::unexpected(std::move(r).error());
  graph.fallbacks = fallbacks;
  if (auto r = check_duplicate_layer_outputs(graph.catalogs); !r.ok()) return support::unexpected(std::move(r).error());
  if (auto r = check_owner_sources(graph); !r.ok()) return support::unexpected(std::move(r).error());
  if (auto r = check_param_placement(graph); !r.ok()) return support::unexpected(std::move(r).error());
  return graph;
}

DefinitionIndex index_definitions(const std::vector<CatalogInput>& catalogs) {
  DefinitionIndex definitions;
  for (size_t index = 0; index < catalogs.size(); ++index) {
    auto& by_id = definitions[catalogs[index].locale];
    for (const auto& entry : catalogs[index].parsed->messages) {
      auto found = by_id.find(entry.first);
      if (found == by_id.end()) found = by_id.emplace(entry.first, std::vector<size_t>{}).first;
      found->second.push_back(index);
    }
  }
  return definitions;
}

const std::vector<size_t>& defining_catalogs(const PackageGraph& graph, std::string_view locale, std::string_view id) {
  // A shared empty list spares callers a null check; being static, it outlives the returned
  // reference.
  static const std::vector<size_t> kNone;
  const auto by_id = graph.definitions.find(locale);
  if (by_id == graph.definitions.end()) return kNone;
  const auto found = by_id->second.find(id);
  return found == by_id->second.end() ? kNone : found->second;
}

// Higher precedence wins, then the greater layer name, then the greater path; precedence 2 beats 1
// whatever the layers are. Equal paths return true, so the candidate wins a full tie, which makes
// this no strict ordering and unfit for std::sort. Definitions of one id in one locale that passed
// check_duplicate_layer_outputs differ before the path is reached.
bool ranks_over(const CatalogInput& candidate, const CatalogInput& current) {
  if (candidate.precedence != current.precedence) return candidate.precedence > current.precedence;
  if (candidate.layer != current.layer) return candidate.layer > current.layer;
  return !(candidate.path < current.path);
}

std::optional<size_t> select_defining_catalog(const PackageGraph& graph, std::string_view id, std::string_view package,
                                              std::string_view locale) {
  // Only catalogs of `package` compete: a definition of the same id in another package is ignored
  // however high its precedence. No match gives nullopt.
  return select_ranked_among(graph.catalogs, defining_catalogs(graph, locale, id),
                             [&](const CatalogInput& catalog) { return catalog.package == package; });
}

LineColumn CatalogInput::position(size_t offset) const {
  // The line index is built on the first request and kept, so a catalog that is never asked for a
  // position does not pay for it.
  if (lines == nullptr) lines = std::make_shared<const SourceLineIndex>(source);
  return lines->line_column(source, offset);
}

I18nResult<size_t> check_owner_source_message(const PackageGraph& graph, std::string_view id) {
  auto owner = graph.owners.find(std::string(id));
  if (owner == graph.owners.end()) {
    return i18n_fail("I18N_UNKNOWN_PUBLIC_MESSAGE", "message " + std::string(id) + " has no defining package");
  }
  const PackageSpec& package = graph.packages.at(owner->second);
  if (auto index = select_defining_catalog(graph, id, owner->second, package.source_locale)) return *index;
  return i18n_fail("I18N_OWNER_SOURCE_MISSING", "owner source is missing message " + std::string(id));
}

I18nResult<size_t> check_owner_source_outputs(const PackageGraph& graph, const MessageRef& reference) {
  auto owner = graph.owners.find(reference.message_id);
  if (owner == graph.owners.end()) {
    return i18n_fail("I18N_UNKNOWN_PUBLIC_MESSAGE", "message " + reference.message_id + " has no defining package");
  }
  const PackageSpec& package = graph.packages.at(owner->second);
  // Unlike in check_owner_source_message, a catalog counts only if it has the pattern asked for.
  // If the higher-ranked catalog defines `m` without attribute `b` and a lower-ranked one has
  // `m.b`, the message lookup gives the first, and this one, asked for `m.b`, the second.
  auto index = select_ranked_among(graph.catalogs, defining_catalogs(graph, package.source_locale, reference.message_id),
                                   [&](const CatalogInput& catalog) {
                                     return catalog.package == owner->second &&
                                            lookup_reference_pattern(*catalog.parsed, reference) != nullptr;
                                   });
  if (index.has_value()) return *index;
  return i18n_fail("I18N_OWNER_SOURCE_OUTPUT_MISSING",
                   "owner source is missing output " + format_reference_id(reference));
}

const fluent::Pattern* lookup_reference_pattern(const ParsedCatalog& parsed, const MessageRef& reference) {
  const fluent::Message* message = find_message(parsed, reference.message_id);
  if (message == nullptr) return nullptr;
  // A message may consist of attributes alone; asking for its value then gives null, as if the
  // catalog did not define the output.
  if (!reference.attribute.has_value()) return message->value.has_value() ? &*message->value : nullptr;
  for (const fluent::Attribute& attribute : message->attributes) {
    if (attribute.id.name.view() == *reference.attribute) return &attribute.value;
  }
  return nullptr;
}

fluent::Span reference_definition_span(const ParsedCatalog& parsed, const MessageRef& reference) {
  const fluent::Message* message = find_message(parsed, reference.message_id);
  if (message == nullptr) throw support::InternalFault("definition span of a message the catalog lacks");
  // An attribute the message lacks is no error here: the span of the message id is used instead.
  if (reference.attribute.has_value()) {
    for (const fluent::Attribute& attribute : message->attributes) {
      if (attribute.id.name.view() == *reference.attribute) return attribute.id.span;
    }
  }
  return message->id.span;
}

// Walks depth first with its own stack. `visiting` holds the locales on the current path, `done`
// those explored without a cycle. With a: [b, c], b: [d], c: [d], the second arrival at d finds it
// done and goes on; with a: [b], b: [a], the second arrival at a finds it on the path and fails.
// After an error `visiting` still holds that path.
I18nResult<Unit> check_fallback_cycles(const std::string& locale, const FallbackMap& fallbacks,
                                       std::set<std::string>& visiting, std::set<std::string>& done) {
  static const std::vector<std::string> kNone;
  // One frame per locale being visited: the locale's fallback list and the next one to descend into.
  struct Frame {
    const std::string* locale;
    const std::vector<std::string>* next;
    size_t position;
  };
  std::vector<Frame> stack;
  // Enters `entered`: false when it is done already (nothing to descend into).
  auto enter = [&](const std::string& entered) -> I18nResult<bool> {
    if (!visiting.insert(entered).second) {
      return i18n_fail("I18N_FALLBACK_CYCLE", "fallback graph contains a cycle through " + entered);
    }
    if (done.contains(entered)) {
      // The insert above served as the cycle test; a finished locale has to leave the path again,
      // or its next appearance would be taken for a cycle.
      visiting.erase(entered);
      return false;
    }
    auto list = fallbacks.find(entered);
    stack.push_back(Frame{&entered, list == fallbacks.end() ? &kNone : &list->second, 0});
    return true;
  };
  if (auto r = enter(locale); !r.ok()) return support::unexpected(std::move(r).error());
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.position < top.next->size()) {
      // `position` advances before enter, which may reallocate the stack and invalidate `top`;
      // `child` lives in the fallback map and stays valid.
      const std::string& child = (*top.next)[top.position++];
      if (auto r = enter(child); !r.ok()) return support::unexpected(std::move(r).error());
      continue;
    }
    visiting.erase(*top.locale);
    done.insert(*top.locale);
    stack.pop_back();
  }
  return Unit{};
}

I18nResult<std::vector<CompilerDiagnostic>> check_missing_param_types(const PackageGraph& graph) {
  std::vector<CompilerDiagnostic> diagnostics;
  for (const auto& entry : graph.owners) {
    const std::string& id = entry.first;
    auto index = check_owner_source_message(graph, id);
    if (!index.ok()) return support::unexpected(std::move(index).error());
    const CatalogInput& catalog = graph.catalogs[*index];
    // The policy is read from the catalog that holds the owner's source definition; those of
    // translations have no say.
    if (catalog.missing_param_type != MissingParamTypePolicy::kWarning) continue;
    const fluent::Message& message = catalog.parsed->messages.at(id);
    auto declared = parse_catalog_param_declarations(message, catalog.view());
    if (!declared.ok()) return support::unexpected(std::move(declared).error());
    std::set<std::string> used;
    if (message.value.has_value()) used.merge(collect_sorted_pattern_variables(*message.value));
    for (const fluent::Attribute& attribute : message.attributes) {
      used.merge(collect_sorted_pattern_variables(attribute.value));
    }
    std::map<std::string, fluent::Span, std::less<>> uses;
    for (const std::string& name : used) {
      if (declared->contains(name)) continue;
      // Spans are gathered at the first undeclared name and reused for the rest, so fully declared
      // messages skip that walk. The at() below relies on both walks seeing the same variables.
      if (uses.empty()) uses = message_variable_use_spans(message);
      const fluent::Span span = uses.at(name);
      const LineColumn position = catalog.position(span.start);
      diagnostics.push_back(CompilerDiagnostic{
          "yelmo.i18n.missing-param-type", "warning",
          "Message " + id + " uses $" + name + " without an @param type declaration.", catalog.path, span.start,
          span.end, position.line, position.column, id});
    }
  }
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const CompilerDiagnostic& a, const CompilerDiagnostic& b) {
    return std::tie(a.path, a.start, a.message_id) < std::tie(b.path, b.start, b.message_id);
  });
  return diagnostics;
}

// Looks in the value first, then in the attributes in their order. A name used in neither gets the
// span of the message id, so the caller has a position to report in any case.
fluent::Span message_variable_use_span(const fluent::Message& message, std::string_view name) {
  if (message.value.has_value()) {
    if (auto span = find_variable_use_span(*message.value, name)) return *span;
  }
  for (const fluent::Attribute& attribute : message.attributes) {
    if (auto span = find_variable_use_span(attribute.value, name)) return *span;
  }
  return message.id.span;
}

// Gathers all names at once: try_emplace keeps the first span met, the one
// message_variable_use_span would return for that name. A name that is not used has no entry here,
// instead of the message id's span.
std::map<std::string, fluent::Span, std::less<>> message_variable_use_spans(const fluent::Message& message) {
  std::map<std::string, fluent::Span, std::less<>> spans;
  const auto collect = [&](const fluent::Pattern& pattern) {
    for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) {
      const auto* variable = std::get_if<fluent::VariableReference>(&expression.node);
      if (variable != nullptr) spans.try_emplace(std::string(variable->id.name.view()), variable->id.span);
    });
  };
  if (message.value.has_value()) collect(*message.value);
  for (const fluent::Attribute& attribute : message.attributes) collect(attribute.value);
  return spans;
}

std::optional<fluent::Span> find_variable_use_span(const fluent::Pattern& pattern, std::string_view name) {
  std::optional<fluent::Span> found;
  for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) {
    // The callback has no way to stop the walk, so later expressions return at once and the first
    // use is kept.
    if (found.has_value()) return;
    const auto* variable = std::get_if<fluent::VariableReference>(&expression.node);
    if (variable != nullptr && variable->id.name.view() == name) found = variable->id.span;
  });
  return found;
}

}  // namespace yelmo::i18n::compiler
