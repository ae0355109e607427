// Reading of source ranges (source_range.h).
#include "i18n/source_range.h"

namespace yelmo::i18n {

using support::unexpected;

// Tests the kind before opening the array, so any other kind of value fails as an invalid type
// that names the expected tuple.
JsonResult<SourceRange> parsed_source_text_deserialize(JsonReader& reader) {
  constexpr std::string_view kTuple = "a tuple of size 3";
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  if (kind.value() != support::JsonKind::kArray) return unexpected(invalid_type(reader, kTuple));
  if (auto r = reader.begin_array(); !r.ok()) return unexpected(std::move(r).error());
  std::string text;
  size_t offsets[2] = {0, 0};
  // Element 0 is the text; elements 1 and 2 fill offsets[0] and offsets[1]. If the array ends
  // early, i is the count already read, so ["a", 5] reports invalid length 2.
  for (size_t i = 0; i < 3; ++i) {
    auto more = reader.next_element();
    if (!more.ok()) return unexpected(std::move(more).error());
    if (!more.value()) {
      return unexpected(reader.error("invalid length " + std::to_string(i) + ", expected " + std::string(kTuple)));
    }
    auto read = i == 0 ? assign(text, read_text(reader)) : assign(offsets[i - 1], read_size(reader));
    if (!read.ok()) return unexpected(std::move(read).error());
  }
  if (auto r = reader.end_array(); !r.ok()) return unexpected(std::move(r).error());
  const size_t start = offsets[0];
  const size_t end = offsets[1];
  // Testing end < start first keeps the unsigned subtraction from wrapping. ["abc", 4, 7] passes
  // because 7 - 4 is 3 bytes; ["abc", 4, 8] fails.
  if (end < start || end - start != text.size()) return unexpected(reader.error("invalid compiled Fluent source range"));
  // The buffer holds just this text, so buffer_start equals start and text() slices from index 0.
  return SourceRange{std::make_shared<const std::string>(std::move(text)), start, start, end};
}

}  // namespace yelmo::i18n
