// Component source facts, scope writes and context members (see component_analysis.h).
#include "template_parser/browser/component_analysis.h"

#include <algorithm>
#include <tuple>

#include "support/utf8.h"

namespace yelmo::template_parser {
namespace {

using javascript::Node;
using javascript::NodeKind;

// Sorts stably by `key` and drops each item equal to the one before it.
template <typename T, typename Key>
void sort_unique(std::vector<T>& items, Key key) {
  std::stable_sort(items.begin(), items.end(), [&](const T& x, const T& y) { return key(x) < key(y); });
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

bool is_context_name(std::string_view key) {
  return key == "scope" || key == "state" || key == "props" || key == "data";
}

class MemberWalk {
 public:
  MemberWalk(std::string_view source, const javascript::AnalyzedProgram& program,
             const std::vector<ContextBinding>& aliases)
      : source_(source), program_(program), aliases_(aliases) {}

  std::vector<ContextMember> run() {
    for (const Node* statement : program_.program->list) walk(statement);
    return std::move(members_);
  }

 private:
  const ContextBinding* alias_of(const Node* object) const {
    object = javascript::strip_parens(object);
    if (object->kind != NodeKind::IdentifierReference) return nullptr;
    const int32_t symbol = program_.resolved_symbol(object);
    if (symbol == javascript::kNoSymbol) return nullptr;
    for (const ContextBinding& alias : aliases_) {
      if (alias.symbol == symbol) return &alias;
    }
    return nullptr;
  }

  void record(const Node* member, std::string name, uint32_t property_start, uint32_t property_end) {
    const ContextBinding* alias = alias_of(member->a);
    if (!alias) return;
    const Node* object = javascript::strip_parens(member->a);
    members_.push_back({alias->key, std::move(name), object->start, object->end, property_start, property_end});
  }

  void member(const Node* node) {
    const Node* property = node->b;
    if (!node->has(javascript::kComputed)) {
      if (property->kind == NodeKind::IdentifierName) {
        record(node, std::string(property->str), property->start, property->end);
      }
      return;
    }
    if (property->kind != NodeKind::StringLiteral || property->end - property->start < 2) return;
    // Only a literal whose authored text is its value (no escape, no line continuation) counts.
    const uint32_t start = property->start + 1;
    const uint32_t end = property->end - 1;
    if (!support::is_char_boundary(source_, start) || !support::is_char_boundary(source_, end)) return;
    if (source_.substr(start, end - start) != property->str) return;
    record(node, std::string(property->str), start, end);
  }

  void walk(const Node* node) {
    if (node->kind == NodeKind::MemberExpression) member(node);
    javascript::for_each_child(*node, [&](const Node* child) { walk(child); });
  }

  std::string_view source_;
  const javascript::AnalyzedProgram& program_;
  const std::vector<ContextBinding>& aliases_;
  std::vector<ContextMember> members_;
};

}  // namespace

ComponentSourceFacts component_scope_analysis(std::string_view input) {
  javascript::AnalyzedProgram program;
  javascript::analyze_module(input, program);
  ComponentSourceFacts facts;
  if (!program.ok) return facts;
  InitializerScan scan = scan_initializers(program, false);

  facts.writes = std::move(scan.writes);
  sort_unique(facts.writes, [](const ScopeWrite& w) { return std::tie(w.name_start, w.name_end, w.name); });

  for (const ContextBinding& binding : scan.bindings) {
    ContextBindingFacts entry{binding.key, binding.local, binding.start, binding.end, {}};
    for (uint32_t index : program.model.symbols[static_cast<size_t>(binding.symbol)].references) {
      const Node* node = program.model.references[index].node;
      entry.references.push_back({node->start, node->end});
    }
    sort_unique(entry.references, [](const ByteRange& r) { return std::tie(r.start, r.end); });
    facts.bindings.push_back(std::move(entry));
  }
  sort_unique(facts.bindings, [](const ContextBindingFacts& b) { return std::tie(b.start, b.end, b.local); });

  program.for_each_unresolved([&](std::string_view name, const Node* node) {
    if (node->start >= node->end) return;
    const bool inside = std::any_of(scan.ranges.begin(), scan.ranges.end(), [&](const ByteRange& range) {
      return range.start <= node->start && range.end >= node->end;
    });
    if (inside) facts.refs.push_back({std::string(name), node->start, node->end});
  });
  sort_unique(facts.refs, [](const SourceReference& r) { return std::tie(r.start, r.end, r.name); });
  facts.ok = true;
  return facts;
}

ComponentMembers component_member_analysis(std::string_view input) {
  javascript::AnalyzedProgram program;
  javascript::analyze_module(input, program);
  ComponentMembers result;
  if (!program.ok) return result;
  InitializerScan scan = scan_initializers(program, true);
  std::vector<ContextBinding> aliases;
  for (ContextBinding& binding : scan.bindings) {
    if (!binding.plain || !is_context_name(binding.key)) continue;
    const auto& refs = program.model.symbols[static_cast<size_t>(binding.symbol)].references;
    const bool written = std::any_of(refs.begin(), refs.end(),
                                     [&](uint32_t index) { return program.model.references[index].write; });
    if (!written) aliases.push_back(std::move(binding));
  }
  result.members = MemberWalk(input, program, aliases).run();
  sort_unique(result.members, [](const ContextMember& m) {
    return std::tie(m.object_start, m.property_start, m.property_end);
  });
  result.ok = true;
  return result;
}

}  // namespace yelmo::template_parser
