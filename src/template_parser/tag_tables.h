// The built-in tag vocabulary as process-wide read-only tables (control-flow groups, continuations,
// the built-in tag rules) and the name tests that classify tag and attribute names. Built once on
// first use, never changed. Names compare byte for byte unless a test says it ignores ASCII case.
// Every test here is a switch on the name's length and a few bytes: tag validation asks them
// several times for every attribute of every tag.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "template_parser/ast/tag_rules.h"

namespace yelmo::template_parser {

inline constexpr std::array<std::string_view, 3> kConditionalGroup = {"y-if", "y-elif", "y-else"};
inline constexpr std::array<std::string_view, 2> kLoopGroup = {"y-for", "y-empty"};

// The names that tags and attributes are tested against, each matched by its exact spelling
// (builtin_name). The control-flow names come first, the conditional group before the loop group,
// then the other structural tags: ranges of this order are the groups.
enum class BuiltinName : uint8_t {
  kOther,  // none of the names below
  kIf,     // "y-if"
  kElif,   // "y-elif"
  kElse,   // "y-else"
  kFor,    // "y-for"
  kEmpty,  // "y-empty"
  kRaw,    // "y-raw"
  kFill,   // "y-fill"
  kSlot,   // "y-slot"
  kBind,   // "y-bind"
  kName,   // "name"
  kYName,  // "y-name"
  kRequired,
  kYRequired,      // "y-required"
  kData,           // "data"
  kFallback,       // "fallback"
  kCond,           // "cond"
  kEach,           // "each"
  kIs,             // "is"
  kYIs,            // "y-is"
  kProps,          // "$y-props"
  kPrefixedProps,  // "y-$y-props"
  kKeyMarker,      // "#y-key"
  kIgnoreMarker,   // "#y-ignore"
};

BuiltinName builtin_name(std::string_view name);
// The spelling of a name other than kOther.
std::string_view builtin_name_text(BuiltinName name);

inline bool is_conditional_name(BuiltinName n) { return n >= BuiltinName::kIf && n <= BuiltinName::kElse; }
inline bool is_loop_name(BuiltinName n) { return n == BuiltinName::kFor || n == BuiltinName::kEmpty; }
inline bool is_control_flow_name(BuiltinName n) { return n >= BuiltinName::kIf && n <= BuiltinName::kEmpty; }
// The eight structural tags: control flow, "y-raw", "y-fill" and "y-slot".
inline bool is_structural_name(BuiltinName n) { return n >= BuiltinName::kIf && n <= BuiltinName::kSlot; }

// Continuation tag ("y-elif", "y-else", "y-empty") -> the tags it may directly follow, in byte
// order; empty for every other name.
std::span<const std::string_view> continuation_predecessors(BuiltinName tag);
// Tag name -> its built-in rules (the ten structural and dynamic tags).
const std::map<std::string, TagRules>& builtin_tag_rules();
// The built-in rules of `tag`, or nullptr: the structural tags by exact spelling, the dynamic tags
// in any case of their rest. `shown` (when given) receives the name messages use: the rule's own
// name for a dynamic tag, `tag` otherwise.
const TagRules* find_builtin_tag_rules(std::string_view tag, std::string_view* shown);

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
std::string ascii_lower(std::string_view text);

inline bool starts_with_y(std::string_view name) { return name.size() >= 2 && name[0] == 'y' && name[1] == '-'; }

// The dynamic tag a name is: "y-" + "element" or "y-" + "component", the rest in any case.
enum class DynamicTag : uint8_t { kNone, kElement, kComponent };
inline DynamicTag dynamic_tag_kind(std::string_view name) {
  if (!starts_with_y(name)) return DynamicTag::kNone;
  if (name.size() == 9 && ascii_iequals(name.substr(2), "element")) return DynamicTag::kElement;
  if (name.size() == 11 && ascii_iequals(name.substr(2), "component")) return DynamicTag::kComponent;
  return DynamicTag::kNone;
}
// The static and the dynamic name attribute of a dynamic tag: any case on y-element, exact on
// y-component, never on other tags.
bool is_dynamic_is_attr(DynamicTag tag, std::string_view key);
bool is_dynamic_y_is_attr(DynamicTag tag, std::string_view key);

bool is_void_element(std::string_view name);
bool is_reserved_structural_name(std::string_view name);
// The canonical spelling of a reserved name (empty when the name is not reserved).
std::string_view canonical_reserved_name(std::string_view name);
inline bool is_y_element_name(std::string_view name) {  // "y-" + "element" in any case
  return dynamic_tag_kind(name) == DynamicTag::kElement;
}
inline bool is_y_component_name(std::string_view name) {  // "y-" + "component" in any case
  return dynamic_tag_kind(name) == DynamicTag::kComponent;
}
bool is_component_tag_name(std::string_view name);
inline bool is_dynamic_tag_is_attr(std::string_view tag, std::string_view key) {
  return is_dynamic_is_attr(dynamic_tag_kind(tag), key);
}
inline bool is_dynamic_tag_y_is_attr(std::string_view tag, std::string_view key) {
  return is_dynamic_y_is_attr(dynamic_tag_kind(tag), key);
}
bool is_client_directive_attr(std::string_view key);
inline bool is_control_flow_tag(std::string_view name) { return is_control_flow_name(builtin_name(name)); }
inline bool is_fill_or_control_flow_tag(std::string_view name) {
  const BuiltinName n = builtin_name(name);
  return n == BuiltinName::kFill || is_control_flow_name(n);
}

}  // namespace yelmo::template_parser
