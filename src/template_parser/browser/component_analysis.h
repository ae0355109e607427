// What the `$component` initializers of one component script use and set up: the free identifiers
// inside initializer functions, the destructured context bindings with every place they are used,
// the direct synchronous scope writes (component_scope_analysis), and the proven member uses of the
// context aliases scope, state, props and data (component_member_analysis). Neither fails: a script
// that does not parse or fails the scope analysis gives ok false and empty lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/browser/component_scan.h"

namespace yelmo::template_parser {

struct SourceReference {
  std::string name;
  uint32_t start;
  uint32_t end;
  bool operator==(const SourceReference&) const = default;
};

struct ContextBindingFacts {
  std::string key;
  std::string local;
  uint32_t start;
  uint32_t end;
  std::vector<ByteRange> references;  // sorted, without repeats
  bool operator==(const ContextBindingFacts&) const = default;
};

struct ComponentSourceFacts {
  bool ok = false;
  std::vector<SourceReference> refs;
  std::vector<ContextBindingFacts> bindings;
  std::vector<ScopeWrite> writes;
};

struct ContextMember {
  std::string context;
  std::string member;
  uint32_t object_start;
  uint32_t object_end;
  uint32_t property_start;
  uint32_t property_end;
  bool operator==(const ContextMember&) const = default;
};

struct ComponentMembers {
  bool ok = false;
  std::vector<ContextMember> members;
};

ComponentSourceFacts component_scope_analysis(std::string_view input);
ComponentMembers component_member_analysis(std::string_view input);

}  // namespace yelmo::template_parser
