// The conversion of a catalog failure (I18nError) into the Python exception I18nCompileError:
// its one argument is the message, its attributes `code` and `diagnostic_json` the code and the
// whole record as JSON.
#pragma once

#include "bindings/runtime/error.h"
#include "i18n/i18n_error.h"

namespace yelmo::bindings {

// Consumes the record. Always an exception to raise: the I18nCompileError, or the Python error of
// a failed attribute assignment in its place. Call it attached and holding no compiler lock.
PyError make_i18n_compile_error(i18n::I18nError error);

}  // namespace yelmo::bindings
