// I18nError to I18nCompileError (i18n_compile_error.h).
#include "bindings/i18n/i18n_compile_error.h"

#include <string>
#include <utility>

#include "bindings/module/exceptions.h"
#include "bindings/runtime/call_routines.h"
#include "bindings/runtime/panic.h"
#include "i18n/i18n_error_json.h"

namespace yelmo::bindings {

PyError make_i18n_compile_error(i18n::I18nError error) {
  // Held as one local because it is read three times below: for the message, the code and the
  // JSON.
  const i18n::I18nError record = std::move(error);
  PyRef message = new_str(record.message);
  PyObject* instance = PyObject_CallOneArg(i18n_compile_error_type().get(), message.get());
  // If the exception cannot be created, the Python error now pending is returned in its place.
  if (instance == nullptr) return PyError::fetch();
  PyRef exception = PyRef::steal(instance);
  // `exception` owns the instance, so an early return here or below releases the unfinished
  // exception.
  if (auto r = py_setattr_string(instance, "code", std::string(record.code)); !r.ok()) return std::move(r).error();
  if (auto r = py_setattr_string(instance, "diagnostic_json", i18n::i18n_error_diagnostic_json(record)); !r.ok()) {
    return std::move(r).error();
  }
  return PyError::from_raised(std::move(exception));
}

}  // namespace yelmo::bindings
