// ParseDiagnostic: one template parse failure in machine-readable form. Offsets are half-open
// UTF-8 byte offsets into the complete template source; lines and columns count from 1. A rule
// violation has no position (all six absent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace yelmo::template_parser {

struct ParseDiagnostic {
  std::string code;     // "yelmo.parse.syntax" or "yelmo.parse.value"
  std::string message;  // the text of the Python exception that carries the diagnostic
  std::optional<uint32_t> start_index;
  std::optional<uint32_t> end_index;
  std::optional<uint32_t> start_line;
  std::optional<uint32_t> start_column;
  std::optional<uint32_t> end_line;
  std::optional<uint32_t> end_column;

  bool operator==(const ParseDiagnostic&) const = default;
};

}  // namespace yelmo::template_parser
