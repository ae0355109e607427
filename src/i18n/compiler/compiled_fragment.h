// A piece of compiled Fluent text with the mapped spans that tie its generated pieces back to the
// authored catalog source. The pattern and select compilers build fragments and splice them into
// larger ones; the linker turns the spans of each compiled entry into pending source maps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yelmo::i18n::compiler {

// The kinds of mapped span; each names what the generated piece is.
inline constexpr std::string_view kSpanScalar = "scalar";
inline constexpr std::string_view kSpanSlot = "slot";
inline constexpr std::string_view kSpanNumber = "number";
inline constexpr std::string_view kSpanDatetime = "datetime";
inline constexpr std::string_view kSpanPublicReference = "public-reference";
inline constexpr std::string_view kSpanPrivateTerm = "private-term";
inline constexpr std::string_view kSpanPluralSelector = "plural-selector";
inline constexpr std::string_view kSpanOrdinalSelector = "ordinal-selector";

struct MappedSpan {
  std::optional<std::string> detail;  // variable name, profile name, reference text, "-term", exact text
  std::string_view kind;              // one of the kSpan constants
  size_t authored_start = 0;          // byte offsets into the authored catalog source
  size_t authored_end = 0;
  size_t generated_start = 0;  // byte offsets into the fragment's text
  size_t generated_end = 0;
  bool operator==(const MappedSpan&) const = default;
};

struct CompiledFragment {
  std::string text;
  std::vector<MappedSpan> spans;  // in the order recorded
  bool operator==(const CompiledFragment&) const = default;
};

// The fragment of a whole pattern.
using CompiledPattern = CompiledFragment;

// Appends `piece` to the fragment's text and records its span over the range it now occupies.
void push_mapped_span(CompiledFragment& fragment, std::string_view piece, std::string_view kind,
                      std::optional<std::string> detail, size_t authored_start, size_t authored_end);

// Appends `part`: its text, and its spans with their generated range moved by the length of the
// text before the append (authored offsets unchanged).
void append_compiled_fragment(CompiledFragment& fragment, const CompiledFragment& part);

}  // namespace yelmo::i18n::compiler
