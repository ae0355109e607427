// Token: one positioned section of the template source, the unit every tree record is built from.
// Offsets are half-open UTF-8 byte offsets into the root source of the parse; `line_col` is the
// 1-based line and the 1-based column (in characters) of the start. Records are plain values: the
// parser fills them, the compiler and formatter read them, and the bindings box them for Python.
// The tokens of one parse view a single shared copy of its source (see TokenText), so making or
// copying a token allocates nothing.
#pragma once

#include <cstdint>
#include <utility>

#include "template_parser/ast/token_text.h"

namespace yelmo::template_parser {

struct Token {
  TokenText content;  // exactly the source bytes [start_index, end_index)
  uint32_t start_index = 0;
  uint32_t end_index = 0;
  std::pair<uint32_t, uint32_t> line_col{0, 0};  // (line, column) of the start

  // Exact equality: content byte for byte (lengths first), then the positions.
  bool operator==(const Token&) const = default;
};

}  // namespace yelmo::template_parser
