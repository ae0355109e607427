// Per-locale linking (locale_link.h).
#include "i18n/compiler/locale_link.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "i18n/compiler/diagnostics.h"
#include "i18n/compiler/pattern_compile.h"
#include "i18n/compiler/slot_usage.h"
#include "i18n/compiler/source_position.h"
#include "support/internal_fault.h"

namespace yelmo::i18n::compiler {
namespace {

using support::unexpected;
using support::Unit;

// Links one public output for one active locale. link_output drives the rest: it takes the
// parameter types from the owner's interface, lets check_public_references pick the first
// candidate locale whose link graph is complete, checks that graph against the types, then
// compiles the messages and terms in it into the caller's sink and builds the manifest entry. Link
// graphs name catalogs by index into graph.catalogs, so that vector must keep its order. A failed
// step returns its error at once, and what was filed before it stays in the sink.
constexpr std::string_view kCandidateIncomplete = "I18N_CANDIDATE_INCOMPLETE";

// An index past the end means an earlier stage is broken, so it throws instead of returning an
// I18nError. The result borrows from `graph`.
const CatalogInput& catalog_at(const PackageGraph& graph, size_t index) {
  if (index >= graph.catalogs.size()) throw support::InternalFault("linked catalog index out of range");
  return graph.catalogs[index];
}

enum class EntryKind : uint8_t { kMessage, kTerm };

// Files one entry line under its id in the bundle of `locale`; the same id with another line is
// an internal collision.
I18nResult<Unit> file_entry(BundleEntries& entries, const std::string& locale, const std::string& id, std::string line,
                            EntryKind kind) {
  auto& bundle = entries[locale];
  // try_emplace leaves `line` unmoved when the id is already there, so the comparison below still
  // sees the full new text.
  auto [it, inserted] = bundle.try_emplace(id, std::move(line));
  if (inserted || it->second == line) return Unit{};
  return i18n_fail("I18N_INTERNAL_ID_COLLISION", kind == EntryKind::kMessage
                                                     ? "internal ID " + id + " identifies different messages"
                                                     : "internal term ID " + id + " identifies different terms");
}


std::string entry_line(std::string_view id, std::string_view compiled) {
  std::string line;
  line.reserve(id.size() + compiled.size() + 4);
  line.append(id).append(" = ").append(compiled).push_back('\n');
  return line;
}

}  // namespace

ParamTypeMap interface_param_type_names(const ParameterInterface& interface) {
  ParamTypeMap types;
  for (const auto& [name, parameter] : interface) types.emplace_hint(types.end(), name, parameter.type_name);
  return types;
}

void collect_fallback_locales(const PackageGraph& graph, const std::string& locale, std::vector<std::string>& list) {
  // Depth first with an explicit stack of (locale, next list position): a long fallback chain
  // costs no native stack.
  std::vector<std::pair<const std::vector<std::string>*, size_t>> stack;
  const auto push = [&](const std::string& from) {
    auto found = graph.fallbacks.find(from);
    if (found != graph.fallbacks.end()) stack.emplace_back(&found->second, 0);
  };
  // `locale` may be an element of `list`, as in check_public_references, so it is read here,
  // before the first push_back can move the elements.
  push(locale);
  while (!stack.empty()) {
    auto& [fallbacks, position] = stack.back();
    if (position == fallbacks->size()) {
      stack.pop_back();
      continue;
    }
    // `position` has to advance before push: a new frame may reallocate the stack and leave
    // `fallbacks` and `position` dangling, whereas `next` refers to a string in the graph.
    const std::string& next = (*fallbacks)[position++];
    // Skipping listed locales also ends cycles. With fallbacks A: [B, C], B: [D], C: [B], and A
    // already listed, the list becomes A, B, D, C.
    if (std::find(list.begin(), list.end(), next) != list.end()) continue;
    list.push_back(next);
    push(next);
  }
}

I18nResult<LinkGraph> check_public_references(const PackageGraph& graph, std::string_view active_locale,
                                              const MessageRef& output) {
  auto owner = graph.owners.find(output.message_id);
  if (owner == graph.owners.end()) return i18n_fail("I18N_UNKNOWN_PUBLIC_MESSAGE", "unknown message " + output.message_id);
  std::vector<std::string> candidates{std::string(active_locale)};
  collect_fallback_locales(graph, candidates.front(), candidates);
  const PackageSpec* package = lookup_package_spec(graph.packages, owner->second);
  if (package == nullptr) throw support::InternalFault("public message owner is not a declared package");
  // A source locale that is already a candidate keeps its earlier place; otherwise it is the last
  // resort.
  if (std::find(candidates.begin(), candidates.end(), package->source_locale) == candidates.end()) {
    candidates.push_back(package->source_locale);
  }
  std::optional<I18nError> incomplete;
  for (const std::string& candidate : candidates) {
    // Each candidate starts with an empty link graph and path, so nothing collected in an
    // incomplete locale leaks into the next.
    LinkGraph link;
    link.locale = candidate;
    VisitPath path;
    auto walked = walk_message_references(graph, candidate, output, link, path);
    if (walked.ok()) return link;
    if (walked.error().code != kCandidateIncomplete) return unexpected(std::move(walked).error());
    incomplete = std::move(walked).error();
  }
  // `candidates` holds at least the active locale, so falling out of the loop means that
  // `incomplete` was set.
  return unexpected(std::move(*incomplete));
}

I18nResult<Unit> check_translation_references(const PackageGraph& graph, const MessageRef& output,
                                              const LinkGraph& link, const ParamTypeMap& types) {
  const std::string output_text = format_reference_id(output);
  for (const auto& [reference, catalog] : link.messages) {
    auto needed = resolve_param_type_names(graph, reference);
    if (!needed.ok()) return unexpected(std::move(needed).error());
    // If the output declares only $count, a reached reference that needs $name fails as added, and
    // one that needs $count with another type fails as a conflict. Parameters of the output that
    // the reference does not need are no error.
    for (const auto& [name, type] : needed.value()) {
      auto declared = types.find(name);
      if (declared != types.end() && declared->second == type) continue;
      std::string message;
      std::string_view code;
      if (declared == types.end()) {
        code = "I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED";
        message = "translation graph for " + output_text + " introduces $" + name + " through public reference " +
                  format_reference_id(reference);
      } else {
        code = "I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT";
        message = "translation graph for " + output_text + " needs $" + name + " as " + type +
                  ", but its source interface declares " + declared->second;
      }
      return unexpected(diagnostic_at_message_definition(code, std::move(message), catalog_at(graph, catalog).view(),
                                                         reference.message_id));
    }
  }
  return Unit{};
}

I18nResult<Unit> check_required_slots(const PackageGraph& graph, const MessageRef& output, const LinkGraph& link,
                                      const ParamTypeMap& types) {
  std::vector<std::string_view> required;
  // The loop has no step of its own: it relies on next_slot_parameter moving `position` past the
  // name it returns, and ends when no name comes back.
  for (auto position = types.begin(); auto name = next_slot_parameter(position, types.end());) {
    required.push_back(*name);
  }
  if (required.empty()) return Unit{};
  SlotWalkPath path;
  auto counts = reference_slot_counts(graph.catalogs, output, link, types, path);
  if (!counts.ok()) return unexpected(std::move(counts).error());
  for (std::string_view name : required) {
    auto found = counts->find(std::string(name));
    // A name absent from the counts is treated like a count of zero.
    if (found != counts->end() && found->second >= 1) continue;
    const std::optional<size_t> selected = lookup_catalog_definition(link.messages, output);
    if (!selected.has_value()) throw support::InternalFault("linked graph lacks its own output");
    return unexpected(diagnostic_at_message_definition(
        "I18N_REQUIRED_SLOT_MISSING",
        "translation of " + format_reference_id(output) + " omits required Slot $" + std::string(name) +
            " on a reachable path",
        catalog_at(graph, *selected).view(), output.message_id));
  }
  return Unit{};
}

const PackageSpec* lookup_package_spec(const std::map<std::string, PackageSpec>& packages, std::string_view name) {
  auto found = packages.find(std::string(name));
  return found == packages.end() ? nullptr : &found->second;
}

// Takes the id without its leading dash, which link_output adds only for its set of origins. The
// result points into the map and is null for an unknown id.
const fluent::Term* lookup_catalog_term(const std::map<std::string, fluent::Term>& terms, std::string_view id) {
  auto found = terms.find(std::string(id));
  return found == terms.end() ? nullptr : &found->second;
}

I18nResult<ManifestEntry> link_output(const PackageGraph& graph, std::string_view active_locale,
                                      const MessageRef& output, LinkSink sink) {
  auto interface = run_owner_graph_walk(graph, output);
  if (!interface.ok()) return unexpected(std::move(interface).error());
  // A separate copy of the type names lets `interface` be moved into the manifest entry at the end
  // while `types` serves the checks.
  const ParamTypeMap types = interface_param_type_names(interface.value());

  auto linked = check_public_references(graph, active_locale, output);
  if (!linked.ok()) return unexpected(std::move(linked).error());
  const LinkGraph& link = linked.value();
  const std::string& selected_locale = link.locale;

  // Both checks run before the first entry is filed, so a translation they reject adds nothing to
  // the sink.
  if (auto r = check_translation_references(graph, output, link, types); !r.ok()) return unexpected(std::move(r).error());
  if (auto r = check_required_slots(graph, output, link, types); !r.ok()) return unexpected(std::move(r).error());

  for (const auto& [reference, index] : link.messages) {
    if (!sink.compiled.emplace(selected_locale, format_reference_id(reference), index).second) continue;
    const CatalogInput& catalog = catalog_at(graph, index);
    const std::string id = internal_message_id(selected_locale, reference, catalog);
    // An entry can be shared by several outputs, so it is compiled with the types of its own
    // reference and not with those of the output that got here first.
    auto reference_types = resolve_param_type_names(graph, reference);
    if (!reference_types.ok()) return unexpected(std::move(reference_types).error());
    const fluent::Pattern* pattern = lookup_reference_pattern(*catalog.parsed, reference);
    if (pattern == nullptr) throw support::InternalFault("linked reference has no pattern in its catalog");
    auto compiled = compile_linked_pattern(*pattern, reference, index, link, graph, reference_types.value());
    if (!compiled.ok()) return unexpected(std::move(compiled).error());
    if (auto r = file_entry(sink.entries, selected_locale, id, entry_line(id, compiled->text),
                            EntryKind::kMessage);
        !r.ok()) {
      return unexpected(std::move(r).error());
    }
    push_pending_source_maps(sink.pending, compiled.value(), format_reference_id(reference), id, catalog.path,
                             catalog.source, selected_locale);
  }

  const ParamTypeMap no_types;
  const std::string output_text = format_reference_id(output);
  for (const auto& [index, term_id] : link.terms) {
    const CatalogInput& catalog = catalog_at(graph, index);
    const fluent::Term* term = lookup_catalog_term(catalog.parsed->terms, term_id);
    if (term == nullptr) throw support::InternalFault("linked private term is missing from its catalog");
    // The dash keeps a term apart from a message of the same name among the origins: term `brand`
    // is stored as `-brand`.
    if (!sink.compiled.emplace(selected_locale, "-" + term_id, index).second) continue;
    const std::string id = internal_term_id(selected_locale, term_id, catalog);
    // Terms get no parameter types from the output. As later outputs skip a term compiled from the
    // same origin, its source maps carry the output that reached it first.
    auto compiled = compile_linked_pattern(term->value, output, index, link, graph, no_types);
    if (!compiled.ok()) return unexpected(std::move(compiled).error());
    if (auto r = file_entry(sink.entries, selected_locale, id, entry_line(id, compiled->text),
                            EntryKind::kTerm);
        !r.ok()) {
      return unexpected(std::move(r).error());
    }
    push_pending_source_maps(sink.pending, compiled.value(), output_text, id, catalog.path, catalog.source,
                             selected_locale);
  }

  const std::optional<size_t> selected = lookup_catalog_definition(link.messages, output);
  if (!selected.has_value()) throw support::InternalFault("linked graph lacks its own output");
  // Two catalogs feed the entry: `definition`, where the owner's source locale defines the output,
  // and `chosen`, which serves it here. If the source locale is en and fr was selected, definition
  // path, span and line come from the en catalog, while bundle locale, layer and selected path
  // come from fr.
  auto source_catalog = check_owner_source_outputs(graph, output);
  if (!source_catalog.ok()) return unexpected(std::move(source_catalog).error());
  const CatalogInput& definition = catalog_at(graph, source_catalog.value());
  const CatalogInput& chosen = catalog_at(graph, *selected);
  // at() finds the owner because check_public_references has already failed for an output without
  // one.
  const std::string& owner = graph.owners.at(output.message_id);
  const PackageSpec* package = lookup_package_spec(graph.packages, owner);
  if (package == nullptr) throw support::InternalFault("public message owner is not a declared package");

  ManifestEntry entry;
  entry.owner = owner;
  entry.owner_source_locale = package->source_locale;
  entry.definition_path = definition.path;
  const fluent::Span span = reference_definition_span(*definition.parsed, output);
  const LineColumn position = definition.position(span.start);
  entry.definition_start = span.start;
  entry.definition_end = span.end;
  entry.definition_line = position.line;
  entry.definition_column = position.column;
  entry.bundle_locale = selected_locale;
  // Same locale, reference and catalog as in the loop over link.messages, so this id names the
  // entry filed for the output.
  entry.internal_id = internal_message_id(selected_locale, output, chosen);
  entry.contract = types;
  entry.interface = std::move(interface).value();
  entry.selected_layer = chosen.layer;
  entry.selected_path = chosen.path;
  return entry;
}

}  // namespace yelmo::i18n::compiler
