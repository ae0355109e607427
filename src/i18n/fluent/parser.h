// The Fluent resource parser of the catalog system (Fluent syntax 1.0). It turns one UTF-8 source
// into a Resource whose texts slice the shared source; it never fails as a whole on bad syntax:
// an entry that does not parse becomes Junk (from the entry's first line up to the next line that
// begins with a letter, "-" or "#") carrying the error, and the resource's `errors` list every
// such error in source order. The catalog compiler reports the first of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/fluent/syntax_tree.h"
#include "support/result.h"

namespace yelmo::i18n::fluent {

// Nesting of placeables and call argument lists ("{ { ... } }", "F(G(...))"; a select nests
// through the placeables of its variants). Deeper input is Junk with kNestingTooDeep: the
// parser, and every recursive walk over a tree it built, stays within a small stack.
inline constexpr int kMaxNestingDepth = 100;

// Offsets are uint32_t: a source must be shorter than this.
inline constexpr uint64_t kMaxSourceBytes = 0xFFFFFFF0u;

struct SourceTooLarge {
  uint64_t size = 0;
};

// Parses `source` (valid UTF-8; any bytes are tolerated without crashing). The returned
// Resource shares `source`. Fails only when the source exceeds kMaxSourceBytes.
support::Result<Resource, SourceTooLarge> parse_resource(std::shared_ptr<const std::string> source);

// Same, making the one shared copy of `source` first.
support::Result<Resource, SourceTooLarge> parse_resource(std::string_view source);

// The value of a string literal's raw text (StringLiteral::value, as the parser accepted it):
// \" and \\ become the character, \uXXXX and \UXXXXXX the code point, with U+FFFD for a
// surrogate or a value above U+10FFFF.
std::string decode_string_literal(std::string_view raw);

}  // namespace yelmo::i18n::fluent
