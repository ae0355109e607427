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
// The children of `value` (if it has any), moved to the end of `out`; `value` keeps none.
inline void take_children(CodegenValue& value, std::vector<CodegenValue>& out) {
  CodegenChildren* children = nullptr;
  if (auto* tuple = std::get_if<CodegenTuple>(&value.value)) children = &tuple->items;
  if (auto* list = std::get_if<CodegenList>(&value.value)) children = &list->items;
  if (auto* call = std::get_if<CodegenCall>(&value.value)) children = &call->args;
  if (children == nullptr || children->empty()) return;
  for (CodegenValue& child : *children) out.push_back(std::move(child));
  children->clear();
}
}  // namespace codegen_detail

inline CodegenChildren::~CodegenChildren() {
  std::vector<CodegenValue> pending;
  for (CodegenValue& child : *this) codegen_detail::take_children(child, pending);
  while (!pending.empty()) {
    CodegenValue value = std::move(pending.back());
    pending.pop_back();
    codegen_detail::take_children(value, pending);
  }
}

}  // namespace yelmo::template_parser
