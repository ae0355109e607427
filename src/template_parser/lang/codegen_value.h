// CodegenValue: the compiler's description of the program it wants (literals, calls, tuples,
// lists and verbatim fragments). Every host-language back-end receives a list of them and renders
// it into source text; the value owns its texts and nested lists.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace yelmo::template_parser {

struct CodegenValue;

// The nested values of a tuple, list or call. Compiled values nest as deeply as the template, so
// dropping a value takes its descendants apart with a work list instead of recursing through the
// nested destructors (which a small thread stack would not hold). Otherwise a plain vector.
struct CodegenChildren : std::vector<CodegenValue> {
  using std::vector<CodegenValue>::vector;
  using std::vector<CodegenValue>::operator=;
  CodegenChildren() = default;
  CodegenChildren(std::vector<CodegenValue>&& values) noexcept : std::vector<CodegenValue>(std::move(values)) {}
  CodegenChildren(const std::vector<CodegenValue>& values) : std::vector<CodegenValue>(values) {}
  CodegenChildren(const CodegenChildren&) = default;
  CodegenChildren(CodegenChildren&&) noexcept = default;
  CodegenChildren& operator=(const CodegenChildren&) = default;
  CodegenChildren& operator=(CodegenChildren&&) noexcept = default;
  ~CodegenChildren();
};

struct CodegenRaw { std::string text; };     // emitted verbatim
struct CodegenText { std::string text; };    // a string literal for arbitrary text
struct CodegenQuoted { std::string text; };  // a one-line string literal for short names
struct CodegenInt { uint64_t value = 0; };
struct CodegenBool { bool value = false; };
struct CodegenTuple { CodegenChildren items; };
struct CodegenList { CodegenChildren items; };
struct CodegenCall {
  std::string name;
  CodegenChildren args;
};

// The variant order is the kind order: Raw, Text, Quoted, Int, Bool, Tuple, List, Call.
struct CodegenValue {
  std::variant<CodegenRaw, CodegenText, CodegenQuoted, CodegenInt, CodegenBool, CodegenTuple, CodegenList,
               CodegenCall>
      value;
};

namespace codegen_detail {
inline CodegenChildren* children_of(CodegenValue& value) {
  if (auto* tuple = std::get_if<CodegenTuple>(&value.value)) return &tuple->items;
  if (auto* list = std::get_if<CodegenList>(&value.value)) return &list->items;
  if (auto* call = std::get_if<CodegenCall>(&value.value)) return &call->args;
  return nullptr;
}
// Moves the children of `children` that have children of their own to the end of `out`; the
// leaves stay, to be dropped with their list.
inline void take_inner_children(CodegenChildren& children, std::vector<CodegenValue>& out) {
  for (CodegenValue& child : children) {
    const CodegenChildren* grandchildren = children_of(child);
    if (grandchildren != nullptr && !grandchildren->empty()) out.push_back(std::move(child));
  }
}
}  // namespace codegen_detail

inline CodegenChildren::~CodegenChildren() {
  std::vector<CodegenValue> pending;
  codegen_detail::take_inner_children(*this, pending);
  while (!pending.empty()) {
    CodegenValue value = std::move(pending.back());
    pending.pop_back();
    if (CodegenChildren* children = codegen_detail::children_of(value)) {
      codegen_detail::take_inner_children(*children, pending);
      children->clear();
    }
  }
}

}  // namespace yelmo::template_parser
