// PyError: a Python exception as a value. It is either an exception yet to be created (a class and
// a message) or an exception object already raised. restore() makes it the interpreter's current
// exception; fetch() takes the current exception (or a SystemError when none is pending).
#pragma once

#include <string>
#include <variant>

#include "bindings/runtime/pyref.h"
#include "support/result.h"

namespace yelmo::bindings {

class PyError {
 public:
  // An exception of `type` (a borrowed class that lives for the process) with `message`.
  static PyError make(PyObject* type, std::string message);
  // Takes the pending exception; a SystemError "attempted to fetch exception but none was set"
  // when the interpreter has none.
  static PyError fetch();
  static PyError from_raised(PyRef exception);

  // Makes this error the current exception of the interpreter.
  void restore() &&;
  // The exception object, created now if it was lazy.
  PyRef normalized() &&;

  // The class of the exception (borrowed).
  PyObject* type() const;
  bool is_exactly(PyObject* type) const { return this->type() == type; }
  // str() of the exception, for building derived messages.
  std::string text() const;

 private:
  struct Lazy {
    PyObject* type;
    std::string message;
  };
  explicit PyError(Lazy lazy) : state_(std::move(lazy)) {}
  explicit PyError(PyRef raised) : state_(std::move(raised)) {}
  std::variant<Lazy, PyRef> state_;
};

template <typename T>
using PyResult = support::Result<T, PyError>;
using support::Unit;

inline support::Unexpected<PyError> fail(PyError error) { return {std::move(error)}; }
inline support::Unexpected<PyError> fail(PyObject* type, std::string message) {
  return {PyError::make(type, std::move(message))};
}
inline support::Unexpected<PyError> fail_fetch() { return {PyError::fetch()}; }

}  // namespace yelmo::bindings
