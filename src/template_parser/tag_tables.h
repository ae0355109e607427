// The built-in tag vocabulary as process-wide read-only tables (control-flow groups, continuations,
// the built-in tag rules) and the name tests that classify tag and attribute names. Built once on
// first use, never changed. Names compare byte for byte unless a test says it ignores ASCII case.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "template_parser/ast/tag_rules.h"

namespace yelmo::template_parser {

inline constexpr std::array<std::string_view, 3> kConditionalGroup = {"y-if", "y-elif", "y-else"};
inline constexpr std::array<std::string_view, 2> kLoopGroup = {"y-for", "y-empty"};

// Continuation tag -> the tags it may directly follow.
const std::map<std::string, std::set<std::string>>& tag_continuations();
// Tag name -> its built-in rules (the ten structural and dynamic tags).
const std::map<std::string, TagRules>& builtin_tag_rules();

bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);

bool is_void_element(std::string_view name);
bool is_reserved_structural_name(std::string_view name);
// The canonical spelling of a reserved name (empty when the name is not reserved).
std::string_view canonical_reserved_name(std::string_view name);
bool is_y_element_name(std::string_view name);    // "y-" + "element" in any case
bool is_y_component_name(std::string_view name);  // "y-" + "component" in any case
bool is_component_tag_name(std::string_view name);
bool is_dynamic_tag_is_attr(std::string_view tag, std::string_view key);
bool is_dynamic_tag_y_is_attr(std::string_view tag, std::string_view key);
bool is_client_directive_attr(std::string_view key);
bool is_control_flow_tag(std::string_view name);
bool is_fill_or_control_flow_tag(std::string_view name);
bool starts_with_y(std::string_view name);  // exactly "y-"

}  // namespace yelmo::template_parser
