// Built-in tag tables and name tests.
#include "template_parser/tag_tables.h"

#include <vector>

#include "template_parser/tag_names.h"

namespace yelmo::template_parser {

bool ascii_iequals(std::string_view a, std::string_view b) {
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

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool starts_with_y(std::string_view name) { return name.size() >= 2 && name.substr(0, 2) == "y-"; }

const std::map<std::string, std::set<std::string>>& tag_continuations() {
  static const std::map<std::string, std::set<std::string>> table = {
      {"y-elif", {"y-if", "y-elif"}},
      {"y-else", {"y-if", "y-elif"}},
      {"y-empty", {"y-for"}},
  };
  return table;
}

const std::map<std::string, TagRules>& builtin_tag_rules() {
  static const std::map<std::string, TagRules> table = [] {
    using Groups = std::vector<NameGroup>;
    std::map<std::string, TagRules> rules;
    auto add = [&](const char* tag, std::optional<Groups> allowed, Groups required,
                   std::optional<std::vector<std::string>> slots) {
      TagRules rule;
      rule.allowed_attrs = std::move(allowed);
      rule.required_attrs = std::move(required);
      rule.allowed_slots = std::move(slots);
      rules[tag] = std::move(rule);
    };
    add("y-if", Groups{{"cond"}}, Groups{{"cond"}}, std::nullopt);
    add("y-elif", Groups{{"cond"}}, Groups{{"cond"}}, std::nullopt);
    add("y-else", Groups{}, Groups{}, std::nullopt);
    add("y-for", Groups{{"each"}}, Groups{{"each"}}, std::nullopt);
    add("y-empty", Groups{}, Groups{}, std::nullopt);
    add("y-raw", Groups{}, Groups{}, std::nullopt);
    add("y-fill", Groups{{"name", "y-name"}, {"data"}, {"fallback"}}, Groups{{"name", "y-name", "y-bind"}},
        std::nullopt);
    add("y-slot", std::nullopt, Groups{}, std::nullopt);
    add("y-component", std::nullopt, Groups{{"is", "y-is", "y-bind"}}, std::nullopt);
    add("y-element", std::nullopt, Groups{{"is", "y-is", "y-bind"}}, std::vector<std::string>{"default"});
    return rules;
  }();
  return table;
}

bool is_void_element(std::string_view name) {
  for (std::string_view v : kHtmlVoidElements) {
    if (ascii_iequals(v, name)) return true;
  }
  return false;
}

std::string_view canonical_reserved_name(std::string_view name) {
  if (!starts_with_y(name)) return {};
  for (std::string_view reserved : kReservedTagNames) {
    if (ascii_iequals(reserved, name)) return reserved;
  }
  return {};
}

bool is_reserved_structural_name(std::string_view name) { return !canonical_reserved_name(name).empty(); }

bool is_y_element_name(std::string_view name) {
  return name.size() == 9 && starts_with_y(name) && ascii_iequals(name.substr(2), "element");
}

bool is_y_component_name(std::string_view name) {
  return name.size() == 11 && starts_with_y(name) && ascii_iequals(name.substr(2), "component");
}

bool is_component_tag_name(std::string_view name) {
  return starts_with_y(name) && !is_y_element_name(name) && !is_reserved_structural_name(name);
}

bool is_dynamic_tag_is_attr(std::string_view tag, std::string_view key) {
  if (!starts_with_y(tag)) return false;
  if (is_y_element_name(tag)) return ascii_iequals(key, "is");
  if (is_y_component_name(tag)) return key == "is";
  return false;
}

bool is_dynamic_tag_y_is_attr(std::string_view tag, std::string_view key) {
  if (!starts_with_y(tag)) return false;
  if (is_y_element_name(tag)) return key.size() == 4 && starts_with_y(key) && ascii_iequals(key.substr(2), "is");
  if (is_y_component_name(tag)) return key == "y-is";
  return false;
}

bool is_client_directive_attr(std::string_view key) {
  if (key == "$y-props" || key == "y-$y-props") return true;
  std::string_view rest = starts_with_y(key) ? key.substr(2) : key;
  if (rest.empty()) return false;
  return rest[0] == '@' || rest.substr(0, 5) == "x-on:";
}

bool is_control_flow_tag(std::string_view name) {
  for (std::string_view n : kConditionalGroup) {
    if (n == name) return true;
  }
  for (std::string_view n : kLoopGroup) {
    if (n == name) return true;
  }
  return false;
}

bool is_fill_or_control_flow_tag(std::string_view name) { return name == "y-fill" || is_control_flow_tag(name); }

}  // namespace yelmo::template_parser
