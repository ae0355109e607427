// Component source facts, scope writes and context members (see component_analysis.h).
#include "template_parser/browser/component_analysis.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "support/utf8.h"

namespace yelmo::template_parser {
namespace {

using javascript::Node;
using javascript::NodeKind;

// Sorts stably by `key` and drops each item equal to the one before it.
template <typename T, typename Key>
void sort_unique(std::vector<T>& items, Key key) {
  // Items with equal keys keep their input order, and the equality below compares all fields, so
  // two items that share a key but differ elsewhere both stay.
  std::stable_sort(items.begin(), items.end(), [&](const T& x, const T& y) { return key(x) < key(y); });
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

bool is_context_name(std::string_view key) {
  return key == "scope" || key == "state" || key == "props" || key == "data";
}

// Whether some range of `ranges` contains [start, end): the ranges sorted by start, each with the
// greatest end among it and those before it, so one binary search answers.
class RangeIndex {
 public:
  // Ranges [0,100), [10,20) and [50,60) all come out with end 100. A query for [30,40) lands on
  // the second one, whose own end 20 would deny it, while the running end shows that an earlier
  // range covers it.
  explicit RangeIndex(std::vector<ByteRange> ranges) : ranges_(std::move(ranges)) {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const ByteRange& x, const ByteRange& y) { return x.start < y.start; });
    uint32_t reach = 0;
    for (ByteRange& range : ranges_) {
      reach = std::max(reach, range.end);
      range.end = reach;
    }
  }

  // The ranges before 'after' start at or before 'start', so one of them contains the query
  // exactly when their greatest end reaches 'end'. With none before, the answer is false and
  // std::prev is not reached.
  bool contains(uint32_t start, uint32_t end) const {
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), start,
                                  [](uint32_t value, const ByteRange& range) { return value < range.start; });
    return after != ranges_.begin() && std::prev(after)->end >= end;
  }

 private:
  std::vector<ByteRange> ranges_;  // `end` holds the running greatest end
};

// Borrows the source, the program and the aliases, which must outlive it; run() moves the result
// out, so an object serves one run.
class MemberWalk {
 public:
  MemberWalk(std::string_view source, const javascript::AnalyzedProgram& program,
             const std::vector<ContextBinding>& aliases)
      : source_(source), program_(program), aliases_(aliases) {
    // The first alias of each symbol answers for it.
    for (size_t k = 0; k < aliases_.size(); ++k) by_symbol_.emplace(aliases_[k].symbol, k);
  }

  std::vector<ContextMember> run() {
    // Returning true leads the walk into the children, so nested accesses are seen too: of
    // 'scope.user.name' the outer node is dropped, its object being no identifier, and the inner
    // 'scope.user' is recorded.
    auto visit = [this](const Node* node) {
      if (node->kind == NodeKind::MemberExpression) member(node);
      return true;
    };
    for (const Node* statement : program_.program->list) javascript::walk_preorder(statement, visit);
    return std::move(members_);
  }

 private:
  // Looks the object up by symbol, not by spelling, so an inner variable that shadows 'state' is
  // not taken for the alias.
  const ContextBinding* alias_of(const Node* object) const {
    object = javascript::strip_parens(object);
    if (object->kind != NodeKind::IdentifierReference) return nullptr;
    const int32_t symbol = program_.resolved_symbol(object);
    if (symbol == javascript::kNoSymbol) return nullptr;
    auto found = by_symbol_.find(symbol);
    return found == by_symbol_.end() ? nullptr : &aliases_[found->second];
  }

  void record(const Node* member, std::string name, uint32_t property_start, uint32_t property_end) {
    const ContextBinding* alias = alias_of(member->a);
    if (!alias) return;
    // Parentheses are stripped so that '(scope).x' gives the range of 'scope' itself.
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
    // For 'scope["ab"]' at offset 0 the literal spans 6 to 10, and the name between its quotes 7
    // to 9.
    const uint32_t end = property->end - 1;
    if (!support::is_char_boundary(source_, start) || !support::is_char_boundary(source_, end)) return;
    if (source_.substr(start, end - start) != property->str) return;
    record(node, std::string(property->str), start, end);
  }

  std::string_view source_;
  const javascript::AnalyzedProgram& program_;
  const std::vector<ContextBinding>& aliases_;
  std::unordered_map<int32_t, size_t> by_symbol_;
  std::vector<ContextMember> members_;
};

}  // namespace

ComponentSourceFacts component_scope_analysis(std::string_view input) {
  javascript::AnalyzedProgram program;
  javascript::analyze_module(input, program);
  ComponentSourceFacts facts;
  if (!program.ok) return facts;
  InitializerScan scan;
  try {
    scan = scan_initializers(program, false);
  } catch (const javascript::StackExhausted&) {
    // Nothing is put into 'facts' before the scan succeeds, so this exit returns empty lists with
    // ok false.
    return facts;
  }

  facts.writes = std::move(scan.writes);
  sort_unique(facts.writes, [](const ScopeWrite& w) { return std::tie(w.name_start, w.name_end, w.name); });

  for (const ContextBinding& binding : scan.bindings) {
    ContextBindingFacts entry{binding.key, binding.local, binding.start, binding.end, {}};
    // The scan throws on a negative symbol, so the cast cannot wrap. The references come from the
    // symbol's own list, so a use of the same name bound elsewhere is not among them.
    for (uint32_t index : program.model.symbols[static_cast<size_t>(binding.symbol)].references) {
      const javascript::Reference& ref = program.model.references[index];
      entry.references.push_back({ref.start, ref.end});
    }
    sort_unique(entry.references, [](const ByteRange& r) { return std::tie(r.start, r.end); });
    facts.bindings.push_back(std::move(entry));
  }
  sort_unique(facts.bindings, [](const ContextBindingFacts& b) { return std::tie(b.start, b.end, b.local); });

  // The ranges span whole functions, parameters included, so a free name in a default value counts
  // too. They nest when one initializer holds another '$component' call, which the index allows.
  const RangeIndex initializers(std::move(scan.ranges));
  program.for_each_unresolved([&](std::string_view name, const javascript::Reference& ref) {
    if (ref.start >= ref.end) return;
    if (initializers.contains(ref.start, ref.end)) facts.refs.push_back({std::string(name), ref.start, ref.end});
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
  InitializerScan scan;
  try {
    scan = scan_initializers(program, true);
  } catch (const javascript::StackExhausted&) {
    return result;
  }
  std::vector<ContextBinding> aliases;
  for (ContextBinding& binding : scan.bindings) {
    // A default value could stand in for the context object, so '{ scope = x }' proves nothing
    // about later member uses and is left out.
    if (!binding.plain || !is_context_name(binding.key)) continue;
    const auto& refs = program.model.symbols[static_cast<size_t>(binding.symbol)].references;
    // One write anywhere rules the alias out for all its uses, even those placed before it, since
    // the name may then hold another object.
    const bool written = std::any_of(refs.begin(), refs.end(),
                                     [&](uint32_t index) { return program.model.references[index].write; });
    if (!written) aliases.push_back(std::move(binding));
  }
  // This walk can run out of stack by itself. The members are assigned after it finishes, so a
  // throw leaves them empty.
  try {
    result.members = MemberWalk(input, program, aliases).run();
  } catch (const javascript::StackExhausted&) {
    return result;
  }
  sort_unique(result.members, [](const ContextMember& m) {
    return std::tie(m.object_start, m.property_start, m.property_end);
  });
  result.ok = true;
  return result;
}

}  // namespace yelmo::template_parser
