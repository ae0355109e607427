// A text of a catalog source together with its byte range in that source: the form in which every
// text of a parsed catalog's syntax tree is stored. The text lives in a shared, immutable buffer,
// so the tree of one catalog slices its source without copying; a value read back from a link
// unit gets a buffer holding exactly its own text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/json_records.h"

namespace yelmo::i18n {

struct SourceRange {
  std::shared_ptr<const std::string> buffer;  // never null in a value made by the functions below
  size_t buffer_start = 0;                    // the source offset that the buffer's first byte stands for
  size_t start = 0;
  size_t end = 0;                             // exclusive; start <= end

  std::string_view text() const { return std::string_view(*buffer).substr(start - buffer_start, end - start); }
};

// Reads the JSON form [text, start, end]: an array of exactly three elements whose range has the
// text's length in bytes. A value read ahead by a tree reader is read the same way through a
// reader from JsonReader::replay(). Errors: an invalid type or "invalid length {n}, expected a tuple of size
// 3"; "invalid compiled Fluent source range" for an inconsistent range.
JsonResult<SourceRange> parsed_source_text_deserialize(JsonReader& reader);

}  // namespace yelmo::i18n
