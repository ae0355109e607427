// Building compiled fragments (compiled_fragment.h).
#include "i18n/compiler/compiled_fragment.h"

#include <utility>

namespace yelmo::i18n::compiler {

void push_mapped_span(CompiledFragment& fragment, std::string_view piece, std::string_view kind,
                      std::optional<std::string> detail, size_t authored_start, size_t authored_end) {
  // Read before the append, so it is both the old length and the first byte of the piece. With 5
  // bytes of text and a 6-byte piece, the span records 5..11, the end being exclusive.
  const size_t start = fragment.text.size();
  fragment.text.append(piece);
  fragment.spans.push_back(MappedSpan{.detail = std::move(detail),
                                      .kind = kind,
                                      .authored_start = authored_start,
                                      .authored_end = authored_end,
                                      .generated_start = start,
                                      .generated_end = fragment.text.size()});
}

void append_compiled_fragment(CompiledFragment& fragment, const CompiledFragment& part) {
  // Must be taken before the text grows, since the spans of `part` count from the start of its own
  // text. Appended to 10 bytes of text, a span at 2..6 becomes 12..16.
  const size_t shift = fragment.text.size();
  fragment.text.append(part.text);
  for (const MappedSpan& span : part.spans) {
    MappedSpan moved = span;
    moved.generated_start += shift;
    moved.generated_end += shift;
    fragment.spans.push_back(std::move(moved));
  }
}

}  // namespace yelmo::i18n::compiler
