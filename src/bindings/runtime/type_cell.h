// Heap types built from a static class description, once per process, on first use.
//
// A TypeCell holds one class's type object. get() creates the type (PyType_FromSpec) the first
// time, then fills its class attributes (variant classes, enumeration members, __match_args__).
// Filling may re-enter the cell on the same thread (a variant asks for its base while the base is
// filling the attribute that names the variant): the re-entering call gets the type at once.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bindings/runtime/error.h"

namespace yelmo::bindings {

class TypeCell;

struct ClassAttr {
  const char* name;
  PyResult<PyRef> (*make)();
};

struct ClassSpec {
  const char* name;                      // short name: "Token"
  const char* module = "builtins";       // prefix of tp_name, so the class's __module__
  const char* doc = nullptr;             // "Sig\n--\n\nText"; a signature alone leaves __doc__ None
  TypeCell* base = nullptr;              // nullptr: object
  Py_ssize_t basicsize = sizeof(PyObject);
  bool subclassable = false;
  bool sequence = false;                 // length is sq_length rather than mp_length
  std::vector<PyType_Slot> slots = {};        // intrinsic items, then method items; later wins
  std::vector<PyGetSetDef> getset = {};       // properties, in order
  std::vector<PyMethodDef> methods = {};      // methods, in order
  std::vector<ClassAttr> class_attrs = {};    // set on the type after creation, in order
};

class TypeCell {
 public:
  explicit TypeCell(ClassSpec (*describe)()) : describe_(describe) {}
  TypeCell(const TypeCell&) = delete;
  TypeCell& operator=(const TypeCell&) = delete;

  // The type object (borrowed; lives for the process), created on first use. Errors are a
  // RuntimeError "An error occurred while initializing class {name}" caused by the failure.
  PyResult<PyTypeObject*> get();
  // For callers that cannot report an error: the unraisable hook gets the error, then the
  // internal fault "failed to create type object for `{name}`" is thrown.
  PyTypeObject* get_or_fault();
  // Short name of the class (from its description).
  const std::string& name();

 private:
  PyResult<PyTypeObject*> create();
  PyResult<Unit> fill_attributes(PyTypeObject* type);

  ClassSpec (*describe_)();
  std::once_flag spec_once_;
  std::optional<ClassSpec> spec_;       // written once under spec_once_, then read-only
  std::string qualified_name_;          // written with spec_
  std::string name_;                    // written with spec_
  std::atomic<PyTypeObject*> type_{nullptr};
  PyMutex create_mutex_{};              // guards creation of type_
  std::atomic<bool> attrs_filled_{false};
  PyMutex attrs_mutex_{};               // guards the setting of the class attributes
  PyMutex threads_mutex_{};             // guards filling_threads_
  std::vector<std::thread::id> filling_threads_;
};

// One of the module's own exception classes, created with PyErr_NewExceptionWithDoc on first use.
class ExceptionCell {
 public:
  template <size_t N>
  ExceptionCell(const char (&qualified_name)[N], PyObject** base)
      : qualified_name_(qualified_name, N - 1), base_(base) {}
  // The class (borrowed; lives for the process). A creation failure is an internal fault.
  PyObject* get();

 private:
  std::string_view qualified_name_;  // a literal: NUL-terminated
  PyObject** base_;  // address of PyExc_*: read at creation time
  std::atomic<PyObject*> type_{nullptr};
  PyMutex mutex_{};  // guards creation
};

}  // namespace yelmo::bindings
