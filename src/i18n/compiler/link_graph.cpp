// The reference walks (link_graph.h).
//
// The owner-graph walk keeps, for the length of one top-level call, the interfaces of the outputs
// and terms it has finished. A finished walk is the same from any visit path: it succeeded, so
// nothing it reaches reaches it back, and so no node of another path (each of which reaches the
// node being walked) can be met inside it. Reusing the result keeps a message that references
// another twice, nested deep, from costing an exponential number of walks.
#include "i18n/compiler/link_graph.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "i18n/bidi_control.h"
#include "i18n/compiler/decoded_string_bidi.h"
#include "i18n/compiler/pattern_variables.h"
#include "i18n/compiler/pattern_walk.h"
#include "i18n/compiler/source_position.h"
#include "support/internal_fault.h"
#include "support/stack_bounds.h"

namespace yelmo::i18n::compiler {
namespace {

using support::Unit;

I18nError reference_cycle(const VisitNode& node) {
  // Terms are named with the leading hyphen they have in the source, since their stored id lacks
  // it.
  if (node.kind == VisitNode::Kind::kTerm) {
    return I18nError::of("I18N_REFERENCE_CYCLE", "message/term reference cycle reaches -" + node.term);
  }
  return I18nError::of("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + format_reference_id(node.message));
}

I18nResult<Unit> check_not_on_path(const VisitPath& path, const VisitNode& node) {
  if (visit_path_contains(path, node)) return support::unexpected(reference_cycle(node));
  return Unit{};
}

// Checked before a walk pushes `node`.
I18nResult<Unit> check_depth(const VisitPath& path, const VisitNode& node) {
  // The path length is taken before the push, so a path can grow to kMaxReferenceDepth nodes and
  // no further. The stack test covers threads whose stack runs short before that count is reached.
  if (path.size() < kMaxReferenceDepth && !support::stack_is_short()) return Unit{};
  const std::string name = node.kind == VisitNode::Kind::kTerm ? "-" + node.term : format_reference_id(node.message);
  return support::unexpected(reference_depth_error(path.size(), name));
}

// Both checks, for the owner walk, which has nothing to do in between.
I18nResult<Unit> check_enter(const VisitPath& path, const VisitNode& node) {
  // The cycle test goes first, so a node that closes a cycle on a full path is reported as a cycle
  // and not as excessive depth.
  if (auto r = check_not_on_path(path, node); !r.ok()) return r;
  return check_depth(path, node);
}

// The result points into the parsed catalog and lives only as long as it; null means that this
// catalog does not define the term.
const fluent::Term* find_term(const CatalogInput& catalog, std::string_view term_id) {
  auto found = catalog.parsed->terms.find(std::string(term_id));
  return found == catalog.parsed->terms.end() ? nullptr : &found->second;
}

I18nError unsupported_term_variable(const CatalogInput& catalog, std::string_view term_id,
                                    std::string_view message_id) {
  // Placed at the message whose walk led to the term, not at the term's own definition.
  return diagnostic_at_message_definition(
      "I18N_UNSUPPORTED_TERM_VARIABLE",
      "private term -" + std::string(term_id) + " uses variables; parameterized private terms are not supported yet",
      catalog.view(), message_id);
}

bool uses_variables(const fluent::Pattern& pattern) { return !collect_pattern_variables(pattern).empty(); }

ParameterDeclarationMetadata declaration_at(const CatalogInput& catalog, size_t start, size_t end,
                                            std::optional<std::string> description, bool annotated) {
  // Line and column are derived from `start` alone. `annotated` is true for an @param declaration
  // and false when the place is a mere use of the variable.
  const LineColumn position = catalog.position(start);
  return ParameterDeclarationMetadata{catalog.path, start, end, position.line, position.column,
                                      std::move(description), annotated};
}

// Orders by path, then place, then description, so the result does not depend on the order in
// which references were walked. Line and column are left out, as they follow from the path and the
// start.
bool declaration_less(const ParameterDeclarationMetadata& a, const ParameterDeclarationMetadata& b) {
  if (a.path != b.path) return a.path < b.path;
  if (a.start != b.start) return a.start < b.start;
  if (a.end != b.end) return a.end < b.end;
  return a.description < b.description;  // absent before present, then byte-wise
}

void order_declarations(std::vector<ParameterDeclarationMetadata>& declarations) {
  std::stable_sort(declarations.begin(), declarations.end(), declaration_less);
  // std::unique drops only equal neighbours, so the sort has to come first. Duplicates arise when
  // two references lead to the same message: if A references B and C, and both reference D, the
  // declarations of D reach A twice.
  declarations.erase(std::unique(declarations.begin(), declarations.end()), declarations.end());
}

// check_transitive_types without ordering the declarations of a merged parameter: a walk that
// merges many records orders each list once, when its interface is complete (the same order and
// the same list, as stable ordering after each merge keeps the order of appearance).
I18nResult<Unit> merge_parameter(ParameterInterface& interface, const std::string& name, ParameterMetadata record,
                                 const CatalogSourceView& catalog, std::string_view message_id) {
  auto present = interface.find(name);
  if (present == interface.end()) {
    interface.emplace(name, std::move(record));
    return Unit{};
  }
  ParameterMetadata& current = present->second;
  // Types must agree by exact name; there is no widening from one to another. The check precedes
  // any change to the stored record, so a conflict leaves it as it was.
  if (current.type_name != record.type_name) {
    return support::unexpected(diagnostic_at_message_definition(
        "I18N_TRANSITIVE_TYPE_CONFLICT",
        "$" + name + " is inherited as both " + current.type_name + " and " + record.type_name, catalog, message_id));
  }
  // Once direct, a parameter stays direct: a message that uses $n itself and also inherits it
  // keeps the mark, although merge_inherited clears it on the incoming record.
  current.direct = current.direct || record.direct;
  for (ParameterDeclarationMetadata& declaration : record.declarations) {
    current.declarations.push_back(std::move(declaration));
  }
  return Unit{};
}

// Orders every declaration list of a completed interface.
void order_interface(ParameterInterface& interface) {
  for (auto& entry : interface) order_declarations(entry.second.declarations);
}

// Merges every parameter of `inherited`, in name order, as not direct.
I18nResult<Unit> merge_inherited(ParameterInterface& interface, ParameterInterface inherited,
                                 const CatalogSourceView& catalog, std::string_view message_id) {
  // The interface was passed by value, so its records can be changed and moved out without
  // touching the stored result it was copied from.
  for (auto& [name, record] : inherited) {
    record.direct = false;
    if (auto r = merge_parameter(interface, name, std::move(record), catalog, message_id); !r.ok()) return r;
  }
  return Unit{};
}

// Computes the parameters a message or term needs, its own and those inherited through references.
// output() and term() guard the path and keep finished results, and both descend through
// references(), which calls them again for what a pattern refers to. The path is the caller's, so
// nodes already on it count toward cycles and depth. A failure ends the whole walk and leaves the
// entered nodes on the path.
class OwnerWalk {
 public:
  OwnerWalk(const PackageGraph& graph, VisitPath& path) : graph_(graph), path_(path) {}

  I18nResult<ParameterInterface> output(const MessageRef& reference) {
    // Looked up before the path checks, so a finished output is reused even where the path is too
    // long to enter a new one.
    if (auto done = outputs_.find(reference); done != outputs_.end()) return done->second;
    VisitNode node = VisitNode::of_message(reference);
    if (auto r = check_enter(path_, node); !r.ok()) return support::unexpected(std::move(r).error());
    path_.push_back(std::move(node));
    auto interface = output_body(reference);
    // Returns before the pop and the store, so a failed result is not kept for reuse.
    if (!interface.ok()) return interface;
    path_.pop_back();
    outputs_.emplace(reference, *interface);
    return interface;
  }

  // Results are keyed by catalog index and id together, because a private term belongs to its
  // catalog: the same id in two catalogs gives two separate entries. `message_id` serves only to
  // place errors.
  I18nResult<ParameterInterface> term(size_t index, std::string_view term_id, std::string_view message_id) {
    CatalogTerm key{index, std::string(term_id)};
    if (auto done = terms_.find(key); done != terms_.end()) return done->second;
    VisitNode node = VisitNode::of_term(key.second);
    if (auto r = check_enter(path_, node); !r.ok()) return support::unexpected(std::move(r).error());
    const CatalogInput& catalog = graph_.catalogs.at(index);
    const fluent::Term* entry = find_term(catalog, term_id);
    if (entry == nullptr) {
      return support::unexpected(diagnostic_at_message_definition(
          "I18N_OWNER_SOURCE_OUTPUT_MISSING", "source message references missing private term -" + key.second,
          catalog.view(), message_id));
    }
    // A term that uses variables is refused, so the interface built below holds nothing of the
    // term's own, only what its references pass on.
    if (uses_variables(entry->value)) return support::unexpected(unsupported_term_variable(catalog, term_id, message_id));
    path_.push_back(std::move(node));
    ParameterInterface interface;
    if (auto r = references(interface, entry->value, index, message_id); !r.ok()) {
      return support::unexpected(std::move(r).error());
    }
    // Done before the result is stored, so later visits receive lists that are already sorted and
    // free of duplicates.
    order_interface(interface);
    path_.pop_back();
    // The key is moved only here, after its last use in the error text; the interface is copied
    // into the map and then returned.
    terms_.emplace(std::move(key), interface);
    return interface;
  }

 private:
  I18nResult<ParameterInterface> output_body(const MessageRef& reference) {
    // Yields the index of the catalog that supplies the owner's source message. The pattern and
    // message lookups below rely on this having succeeded, as they dereference their results
    // without a further test.
    auto source = check_owner_source_outputs(graph_, reference);
    if (!source.ok()) return support::unexpected(std::move(source).error());
    const CatalogInput& catalog = graph_.catalogs[*source];
    const fluent::Pattern* pattern = lookup_reference_pattern(*catalog.parsed, reference);
    const fluent::Message& message = catalog.parsed->messages.at(reference.message_id);
    auto declared = parse_param_comment(message, catalog.view());
    if (!declared.ok()) return support::unexpected(std::move(declared).error());
    // check_unused_params needs only names and types, so the declarations are reduced to those
    // while `declared` keeps the places and descriptions for the records below.
    ParamTypes types;
    for (const auto& [name, declaration] : *declared) types.emplace(name, declaration.type);
    if (auto r = check_unused_params(message, types, catalog.view()); !r.ok()) {
      return support::unexpected(std::move(r).error());
    }

    ParameterInterface interface;
    std::map<std::string, fluent::Span, std::less<>> uses;  // of the undeclared variables, found once
    // Sorted names make the outcome repeatable: with several undeclared variables under the error
    // policy, the first by name is the one reported.
    for (const std::string& name : collect_sorted_pattern_variables(*pattern)) {
      ParameterMetadata record;
      record.direct = true;
      if (auto found = declared->find(name); found != declared->end()) {
        const ParamDeclaration& declaration = found->second;
        record.type_name = declaration.type;
        // A declared variable points at its @param comment and not at its use, and carries the
        // description along.
        record.declarations.push_back(
            declaration_at(catalog, declaration.start, declaration.end, declaration.description, true));
      } else if (catalog.missing_param_type == MissingParamTypePolicy::kError) {
        return support::unexpected(diagnostic_at_message_definition(
            "I18N_PARAM_MISSING", "message " + reference.message_id + " uses $" + name + " without an @param declaration",
            catalog.view(), reference.message_id));
      } else {
        // Computed at the first undeclared variable and then reused, so a fully declared message
        // does not pay for it. It is built from the whole message, and at() relies on it covering
        // each variable the pattern uses.
        if (uses.empty()) uses = message_variable_use_spans(message);
        const fluent::Span use = uses.at(name);
        // Without a declaration the type falls back to "scalar". A referenced message that
        // declares the same variable as another type then causes a transitive type conflict.
        record.type_name = "scalar";
        record.declarations.push_back(declaration_at(catalog, use.start, use.end, std::nullopt, false));
      }
      if (auto r = merge_parameter(interface, name, std::move(record), catalog.view(), reference.message_id); !r.ok()) {
        return support::unexpected(std::move(r).error());
      }
    }
    // The pattern's own variables are merged first, so a conflict with a referenced message names
    // the direct type before the inherited one.
    if (auto r = references(interface, *pattern, *source, reference.message_id); !r.ok()) {
      return support::unexpected(std::move(r).error());
    }
    // Both the direct and the inherited declarations are in by now, so one ordering is enough for
    // each list.
    order_interface(interface);
    return interface;
  }

  // Merges what the messages, then the private terms, of `pattern` (in catalog `index`) pass on.
  I18nResult<Unit> references(ParameterInterface& interface, const fluent::Pattern& pattern, size_t index,
                              std::string_view message_id) {
    // Conflicts are reported in the referencing catalog at the message being walked, not in the
    // catalog of the referenced message.
    const CatalogSourceView view = graph_.catalogs[index].view();
    // A message referenced twice appears twice in this list. The second call is answered from the
    // stored results, and the duplicate declarations it adds go when the lists are ordered.
    for (const MessageRef& referenced : collect_pattern_message_references(pattern)) {
      auto inherited = output(referenced);
      if (!inherited.ok()) return support::unexpected(std::move(inherited).error());
      if (auto r = merge_inherited(interface, std::move(inherited).value(), view, message_id); !r.ok()) return r;
    }
    for (const std::string& term_id : collect_pattern_term_ids(pattern)) {
      // A term is looked up in the same catalog as the pattern, by passing `index` on, while a
      // message reference above chooses its own catalog through the graph.
      auto inherited = term(index, term_id, message_id);
      if (!inherited.ok()) return support::unexpected(std::move(inherited).error());
      if (auto r = merge_inherited(interface, std::move(inherited).value(), view, message_id); !r.ok()) return r;
    }
    return Unit{};
  }

  const PackageGraph& graph_;
  VisitPath& path_;
  // Interfaces of finished outputs. They live as long as this walk object, which the entry
  // functions create anew for each call.
  std::map<MessageRef, ParameterInterface> outputs_;
  std::map<CatalogTerm, ParameterInterface> terms_;
};

I18nResult<Unit> scan_text_elements(const fluent::Pattern& pattern, const CatalogSourceView& catalog,
                                     std::string_view message_id, int depth) {
  detail::check_walk_depth(depth);
  // A stack running short becomes a catalog error placed at the message, so the caller gets a
  // normal failure.
  if (support::stack_is_short()) {
    return support::unexpected(
        diagnostic_at_message_definition("I18N_FTL_SYNTAX", fluent_nesting_error_text(), catalog, message_id));
  }
  for (const fluent::PatternElement& element : pattern.elements) {
    if (const auto* text = std::get_if<fluent::TextElement>(&element.node)) {
      if (!contains_bidi_control(text->value.view())) continue;
      // The error covers the whole text element, not the single character, and the scan stops at
      // the first such element.
      I18nError error = diagnostic_set_location(
          I18nError::of("I18N_BIDI_CONTROL_CATALOG", "compiled Fluent text contains a prohibited bidi-control character"),
          catalog.path, catalog.source, text->value.start(), text->value.end());
      return support::unexpected(diagnostic_set_message_id(std::move(error), message_id));
    }
    const auto& placeable = std::get<fluent::Placeable>(element.node);
    const auto* select = std::get_if<fluent::SelectExpression>(&placeable.expression->node);
    // Only the variants of a select are entered from here. String literals are left to
    // check_decoded_string_bidi, since their escapes must be decoded first.
    if (select == nullptr) continue;
    for (const fluent::Variant& variant : select->variants) {
      if (auto r = scan_text_elements(variant.value, catalog, message_id, depth + 1); !r.ok()) return r;
    }
  }
  return Unit{};
}

}  // namespace

I18nError reference_depth_error(size_t path_length, std::string_view name) {
  std::string message = "reference chain to ";
  message += name;
  // The length tells which of the two limits of check_depth was hit: a path at kMaxReferenceDepth
  // or beyond met the count, a shorter one met the stack test.
  if (path_length >= kMaxReferenceDepth) {
    message += " is longer than " + std::to_string(kMaxReferenceDepth) + " references";
  } else {
    message += " is nested too deeply for this thread's stack";
  }
  return I18nError::of("I18N_REFERENCE_DEPTH", std::move(message));
}

I18nResult<ParameterInterface> run_owner_graph_walk(const PackageGraph& graph, const MessageRef& reference) {
  // Answers from earlier calls are kept in the graph itself, which changes even though it is
  // passed as const. They depend only on the graph and the reference, because each computed one
  // starts from an empty path.
  if (auto known = graph.owner_interfaces.find(reference); known != graph.owner_interfaces.end()) return known->second;
  VisitPath path;
  auto interface = walk_owner_graph(graph, reference, path);
  // Only successes are stored, so a failing reference is walked again, and fails with its full
  // error, on each call.
  if (interface.ok()) graph.owner_interfaces.emplace(reference, *interface);
  return interface;
}

I18nResult<ParamTypeMap> resolve_param_type_names(const PackageGraph& graph, const MessageRef& reference) {
  auto interface = run_owner_graph_walk(graph, reference);
  if (!interface.ok()) return support::unexpected(std::move(interface).error());
  ParamTypeMap types;
  // The type names can be moved out because run_owner_graph_walk returns the interface by value;
  // the one cached in the graph is untouched.
  for (auto& [name, record] : *interface) types.emplace(name, std::move(record.type_name));
  return types;
}

I18nResult<ParameterInterface> walk_owner_graph(const PackageGraph& graph, const MessageRef& reference,
                                                VisitPath& path) {
  // Works on the caller's path and leaves the graph's cached interfaces aside, so the cycle and
  // depth checks also see what the caller has already entered.
  OwnerWalk walk(graph, path);
  return walk.output(reference);
}

I18nResult<ParameterInterface> check_owner_source_terms(const PackageGraph& graph, size_t catalog,
                                                        std::string_view term_id, VisitPath& path,
                                                        std::string_view message_id) {
  OwnerWalk walk(graph, path);
  return walk.term(catalog, term_id, message_id);
}

I18nResult<Unit> check_transitive_types(ParameterInterface& interface, const std::string& name,
                                        ParameterMetadata record, const CatalogSourceView& catalog,
                                        std::string_view message_id) {
  // Must be read before the merge, which inserts the name if it is absent. A newly inserted record
  // keeps its declarations in the order given; only a merged list is ordered.
  const bool merged = interface.contains(name);
  if (auto r = merge_parameter(interface, name, std::move(record), catalog, message_id); !r.ok()) return r;
  if (merged) order_declarations(interface.at(name).declarations);
  return Unit{};
}

I18nResult<Unit> walk_message_references(const PackageGraph& graph, std::string_view locale,
                                         const MessageRef& reference, LinkGraph& link, VisitPath& path) {
  VisitNode node = VisitNode::of_message(reference);
  // The cycle test must come before the lookup in `link.messages`, because a message is entered
  // there before its references are walked. In a cycle A to B to A, the second A is already in the
  // map, and the reverse order would accept it as finished.
  if (auto r = check_not_on_path(path, node); !r.ok()) return r;
  if (link.messages.contains(reference)) return Unit{};
  // Comes after the lookup, so a message already linked can be referenced from a path at the limit
  // without an error.
  if (auto r = check_depth(path, node); !r.ok()) return r;
  auto selected = select_ranked_among(
      graph.catalogs, defining_catalogs(graph, locale, reference.message_id),
      [&](const CatalogInput& catalog) { return lookup_reference_pattern(*catalog.parsed, reference) != nullptr; });
  if (!selected.has_value()) {
    return i18n_fail("I18N_CANDIDATE_INCOMPLETE",
                     "locale " + std::string(locale) + " is missing " + format_reference_id(reference));
  }
  path.push_back(std::move(node));
  const CatalogInput& catalog = graph.catalogs[*selected];
  const fluent::Pattern& pattern = *lookup_reference_pattern(*catalog.parsed, reference);

  // The interface comes from the owner's source message, not from this locale's text. It includes
  // inherited parameters, so a translation may use a variable that the source only reaches through
  // a reference.
  auto types = resolve_param_type_names(graph, reference);
  if (!types.ok()) return support::unexpected(std::move(types).error());
  for (const std::string& name : collect_sorted_pattern_variables(pattern)) {
    // The check runs one way: a translation may leave out a variable but not add one. With a
    // source using $name, a text using $count and $name fails at $count.
    if (types->contains(name)) continue;
    fluent::Span span;
    // The error points at the variable's use in the translated pattern, and falls back to the
    // definition of the reference if no use is found.
    if (auto use = find_variable_use_span(pattern, name)) {
      span = *use;
    } else {
      span = reference_definition_span(*catalog.parsed, reference);
    }
    I18nError error = diagnostic_set_location(
        I18nError::of("I18N_TRANSLATION_VARIABLE_ADDED", "translation of " + format_reference_id(reference) +
                                                             " introduces undeclared variable $" + name),
        catalog.path, catalog.source, span.start, span.end);
    return support::unexpected(diagnostic_set_message_id(std::move(error), reference.message_id));
  }

  // Stored after the checks above have passed but before the descent, so a message being walked is
  // in both the map and the path. Its index is the catalog chosen for this locale.
  link.messages.emplace(reference, *selected);
  for (const MessageRef& referenced : collect_pattern_message_references(pattern)) {
    if (auto r = walk_message_references(graph, locale, referenced, link, path); !r.ok()) return r;
  }
  for (const std::string& term_id : collect_pattern_term_ids(pattern)) {
    // Terms come from the catalog that supplied this message, so a text and its private terms stay
    // in the same layer.
    if (auto r = walk_term_references(graph, locale, *selected, term_id, link, path, reference.message_id); !r.ok()) {
      return r;
    }
  }
  // Reached only on success; after an error the path still holds the nodes entered so far.
  path.pop_back();
  return Unit{};
}

I18nResult<Unit> walk_term_references(const PackageGraph& graph, std::string_view locale, size_t catalog,
                                      std::string_view term_id, LinkGraph& link, VisitPath& path,
                                      std::string_view message_id) {
  VisitNode node = VisitNode::of_term(std::string(term_id));
  // The same order as in walk_message_references and for the same reason: the term is entered in
  // `link.terms` before its references are walked, so the cycle test has to precede that lookup.
  if (auto r = check_not_on_path(path, node); !r.ok()) return r;
  // Copies the id out of the node, which is moved onto the path further down.
  CatalogTerm key{catalog, node.term};
  if (link.terms.contains(key)) return Unit{};
  if (auto r = check_depth(path, node); !r.ok()) return r;
  const CatalogInput& input = graph.catalogs.at(catalog);
  const fluent::Term* term = find_term(input, term_id);
  if (term == nullptr) {
    return i18n_fail("I18N_CANDIDATE_INCOMPLETE", "locale " + std::string(locale) + " layer " + input.layer +
                                                      " is missing private term -" + key.second);
  }
  // Tested before the term is recorded, so a refused term does not appear in the link graph.
  if (uses_variables(term->value)) return support::unexpected(unsupported_term_variable(input, term_id, message_id));
  path.push_back(std::move(node));
  // The key is moved here because its last reader, the missing-term message above, is behind it.
  link.terms.insert(std::move(key));
  for (const MessageRef& referenced : collect_pattern_message_references(term->value)) {
    if (auto r = walk_message_references(graph, locale, referenced, link, path); !r.ok()) return r;
  }
  for (const std::string& nested : collect_pattern_term_ids(term->value)) {
    // Nested terms stay in the same catalog and keep the original message id, so an error deep in
    // a chain of terms is still placed at the message that started it.
    if (auto r = walk_term_references(graph, locale, catalog, nested, link, path, message_id); !r.ok()) return r;
  }
  path.pop_back();
  return Unit{};
}

std::optional<size_t> lookup_catalog_definition(const std::map<MessageRef, size_t>& messages,
                                                const MessageRef& reference) {
  auto found = messages.find(reference);
  if (found == messages.end()) return std::nullopt;
  // Returns a copy of the index, so the caller holds nothing that a later change to the map could
  // invalidate.
  return found->second;
}

I18nResult<Unit> check_compiled_text_bidi(const fluent::Pattern& pattern, const CatalogSourceView& catalog,
                                          std::string_view message_id) {
  // Plain text is checked through the whole pattern before any string literal, so a bad text
  // element is reported even when a bad literal stands before it.
  if (auto r = scan_text_elements(pattern, catalog, message_id, 0); !r.ok()) return r;
  return check_decoded_string_bidi(pattern, catalog, message_id);
}

// Duplicates are kept and the order is that of the walk, which fixes the order in which references
// are followed and hence which error is met first.
std::vector<MessageRef> collect_pattern_message_references(const fluent::Pattern& pattern) {
  std::vector<MessageRef> references;
  for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) {
    if (const auto* reference = std::get_if<fluent::MessageReference>(&expression.node)) {
      references.push_back(message_ref_of(*reference));
    }
  });
  return references;
}

std::vector<std::string> collect_pattern_term_ids(const fluent::Pattern& pattern) {
  std::vector<std::string> ids;
  for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) {
    // The id is stored without its hyphen, so "-brand" yields "brand", the form find_term and
    // VisitNode::of_term are given. It is copied into an owned string.
    if (const auto* term = std::get_if<fluent::TermReference>(&expression.node)) ids.emplace_back(term->id.name.view());
  });
  return ids;
}

bool visit_path_contains(const VisitPath& path, const VisitNode& node) {
  // A linear search is enough, as the walks here do not let a path grow past kMaxReferenceDepth
  // nodes.
  return std::find(path.begin(), path.end(), node) != path.end();
}

}  // namespace yelmo::i18n::compiler
