// The code table of FormatErrorKind and the conversion of parser failures.
#include "template_formatter/format_error.h"

namespace yelmo::template_formatter {

// The table is indexed by the numeric value of the kind, so its entries must stay in enumerator
// order and a new kind needs its code at the matching position. Value 2, for example, selects the
// third entry.
std::string_view format_error_code(FormatErrorKind kind) {
  static constexpr std::string_view kCodes[] = {
      "yelmo.format.syntax",      "yelmo.format.suppression",       "yelmo.format.invariant",
      "yelmo.format.unsupported", "yelmo.format.provider-invalid", "yelmo.format.invariant",
  };
  return kCodes[static_cast<uint8_t>(kind)];
}

FormatError formatter_error_from_parse_error(const template_parser::TemplateParseError& error) {
  template_parser::ParseDiagnostic diagnostic = error.to_diagnostic();
  FormatError result;
  result.kind = FormatErrorKind::Syntax;
  result.message = diagnostic.message;
  if (diagnostic.start_index && diagnostic.end_index) {
    result.range = ByteRange{*diagnostic.start_index, *diagnostic.end_index};
  }
  // The move comes last because the message and both indices are read from the diagnostic first.
  result.diagnostic = std::move(diagnostic);
  return result;
}

}  // namespace yelmo::template_formatter
