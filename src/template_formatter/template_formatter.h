// The template formatter's entry: formats authored template text and proves the result before
// returning it (reproducible run, unchanged contract projection, reparse, unchanged comments,
// protected bytes and verbatim bodies, byte-idempotent second pass). Plain C++; the Python
// function format_template converts its arguments and calls formatter_format_and_verify.
#pragma once

#include <string>
#include <string_view>

#include "template_formatter/format_error.h"
#include "template_formatter/plan.h"
#include "template_parser/ast/parse_options.h"

namespace yelmo::template_formatter {

struct StableFormat {
  StructuralEditPlan plan;              // the plan of the input text
  std::string output;                   // the stable text
  template_parser::ParseOptions options;  // foreign spans moved by every applied edit
};

// Formats by repeated edit passes until a pass changes nothing, within a limit derived from the
// first plan. `options` hold foreign spans relative to `text` (no root source, offset 0).
FormatResult<StableFormat> formatter_apply_until_stable(std::string_view text,
                                                        const template_parser::ParseOptions& options);

// The verified formatted text, or the first failing check as a FormatError.
FormatResult<std::string> formatter_format_and_verify(std::string_view source,
                                                      const template_parser::ParseOptions& options);

}  // namespace yelmo::template_formatter
