// StaticNamedSlot: a slot whose name is known statically, defined by a `<y-slot>` tag.
#pragma once

#include <optional>

#include "template_parser/ast/token.h"

namespace yelmo::template_parser {

struct StaticNamedSlot {
  Token token;                    // the slot name (inner value of the `name` attribute)
  std::optional<bool> required;   // absent: undetermined (has `y-bind` or `y-required`)

  bool operator==(const StaticNamedSlot&) const = default;
};

}  // namespace yelmo::template_parser
