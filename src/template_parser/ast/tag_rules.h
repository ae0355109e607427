// TagRules: a caller's validation rules for one user-defined tag. Attribute groups list
// alternative names that exclude each other; `slot_data_fields` is ordered by the slot names'
// UTF-8 bytes (std::string's ordering compares bytes as unsigned).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace yelmo::template_parser {

using NameGroup = std::vector<std::string>;

struct TagRules {
  std::optional<std::vector<NameGroup>> allowed_attrs;  // absent: any attribute
  std::vector<NameGroup> required_attrs;                // one name of each group must be present
  std::optional<std::vector<std::string>> allowed_slots;  // absent: any slot name
  std::vector<std::string> required_slots;
  std::map<std::string, std::vector<std::string>> slot_data_fields;  // absent key: open shape

  bool operator==(const TagRules&) const = default;
};

}  // namespace yelmo::template_parser
