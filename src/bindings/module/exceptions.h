// The module's own exception classes. Each lives in one process-wide cell: module assembly adds
// it to its submodule and the bindings raise the same class object.
#pragma once

#include "bindings/runtime/type_cell.h"

namespace yelmo::bindings {

ExceptionCell& unsupported_retirement_type();  // yelmo_core._ownership.UnsupportedRetirement
ExceptionCell& i18n_compile_error_type();       // yelmo_core.i18n.I18nCompileError
ExceptionCell& template_format_error_type();    // yelmo_core.template_formatter.TemplateFormatError

}  // namespace yelmo::bindings
