/*
 * Each cell is a function-local static, constructed on first use. The i18n and formatter errors
 * derive from ValueError, so handlers for it catch them; UnsupportedRetirement derives from plain
 * Exception.
 */
#include "bindings/module/exceptions.h"

namespace yelmo::bindings {

ExceptionCell& unsupported_retirement_type() {
  static ExceptionCell cell("yelmo_core._ownership.UnsupportedRetirement", &PyExc_Exception);
  return cell;
}

ExceptionCell& i18n_compile_error_type() {
  static ExceptionCell cell("yelmo_core.i18n.I18nCompileError", &PyExc_ValueError);
  return cell;
}

ExceptionCell& template_format_error_type() {
  static ExceptionCell cell("yelmo_core.template_formatter.TemplateFormatError", &PyExc_ValueError);
  return cell;
}

}  // namespace yelmo::bindings
