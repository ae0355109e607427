// The initializer scan of a component script: every `$component(...)` call whose callee is the
// unbound global, the initializer functions it declares (an arrow or function expression, or the
// `init` member of an object literal), the context bindings destructured from each initializer's
// first parameter, and the direct synchronous writes to the scope binding. It runs only over a
// program that parsed and passed the scope analysis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "javascript/analysis.h"

namespace yelmo::template_parser {

struct ByteRange {
  uint32_t start;
  uint32_t end;
  bool operator==(const ByteRange&) const = default;
};

struct ContextBinding {
  std::string key;    // the static name of the destructured property
  std::string local;  // the binding identifier that receives it
  int32_t symbol;
  uint32_t start;
  uint32_t end;
  bool plain;  // the property's value is the identifier itself, without a default value
};

struct ScopeWrite {
  std::string name;
  uint32_t name_start;
  uint32_t name_end;
  uint32_t value_start;
  uint32_t value_end;
  bool operator==(const ScopeWrite&) const = default;
};

struct InitializerScan {
  std::vector<ByteRange> ranges;
  std::vector<ContextBinding> bindings;
  std::vector<ScopeWrite> writes;
};

// `strict_init`: an object initializer counts only with exactly one plain `init` member, no spread
// and only statically named keys. Throws javascript::StackExhausted when the thread's stack runs
// short; the analyses then give their negative result.
InitializerScan scan_initializers(const javascript::AnalyzedProgram& program, bool strict_init);

}  // namespace yelmo::template_parser
