// A message reference: a message identifier with an optional attribute name. It names one public
// output of a package (the manifest's output key is its text form), one node of the reference
// walks and one key of a linked graph. References order by identifier, then the one without
// attribute first, then by attribute name, all byte-wise (std::string compares bytes unsigned).
#pragma once

#include <compare>
#include <optional>
#include <string>

#include "i18n/fluent/syntax_tree.h"

namespace yelmo::i18n::compiler {

struct MessageRef {
  std::string message_id;
  std::optional<std::string> attribute;

  friend bool operator==(const MessageRef&, const MessageRef&) = default;
  friend std::strong_ordering operator<=>(const MessageRef&, const MessageRef&) = default;
};

// "id" or "id.attribute".
std::string format_reference_id(const MessageRef& reference);

// The reference as a pattern writes it ("{ id.attribute }").
MessageRef message_ref_of(const fluent::MessageReference& reference);

}  // namespace yelmo::i18n::compiler
