/*
 * Creates Python classes on first use and keeps them for later calls. TypeCell::get() builds the
 * description once, makes sure of the base class, creates the type under a lock, publishes it and
 * only then fills its class attributes, which may themselves ask for the type. Separate locks
 * cover creation, the list of filling threads and the storing of attributes, so no lock of the
 * cell is held while attribute values are computed. ExceptionCell does the simpler job for
 * exception classes, with one lock and no attributes.
 */
#include "bindings/runtime/type_cell.h"

#include <algorithm>
#include <cstring>

#include "bindings/runtime/once_cell.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {
namespace {

// A RuntimeError with `text` whose __cause__ is `cause`.
PyError runtime_error_caused_by(std::string text, PyError cause) {
  PyRef error = std::move(PyError::make(PyExc_RuntimeError, std::move(text))).normalized();
  PyRef cause_object = std::move(cause).normalized();
  // PyException_SetCause steals the cause, so its reference is released to it.
  PyException_SetCause(error.get(), cause_object.release());
  return PyError::from_raised(std::move(error));
}

// sq_item / sq_ass_item from the mapping slots, for classes with item access.
PyObject* sequence_item(PyObject* self, Py_ssize_t index) {
  auto subscript = reinterpret_cast<binaryfunc>(PyType_GetSlot(Py_TYPE(self), Py_mp_subscript));
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return nullptr;
  PyObject* result = subscript(self, key);
  Py_DECREF(key);
  return result;
}

// A null `value` means deletion, and it is passed on as it is to the mapping slot, which uses the
// same convention.
int sequence_ass_item(PyObject* self, Py_ssize_t index, PyObject* value) {
  auto assign = reinterpret_cast<objobjargproc>(PyType_GetSlot(Py_TYPE(self), Py_mp_ass_subscript));
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return -1;
  int result = assign(self, key, value);
  Py_DECREF(key);
  return result;
}

bool doc_is_signature_only(const char* doc) {
  if (doc == nullptr) return false;
  const char* end = std::strstr(doc, "\n--\n\n");
  // The marker is five characters long, so end[5] is the first character after it: a terminator
  // there means that no prose follows.
  return end != nullptr && end[5] == '\0';
}

}  // namespace

// Besides returning the name, this builds spec_ and qualified_name_, so it has to run before
// anything that reads them; get() calls it ahead of create().
const std::string& TypeCell::name() {
  std::call_once(spec_once_, [this] {
    spec_.emplace(describe_());
    name_ = spec_->name;
    qualified_name_ = std::string(spec_->module) + "." + spec_->name;
  });
  return name_;
}

// Called by get() with create_mutex_ held, after name() has filled spec_ and after the base class
// has been obtained.
PyResult<PyTypeObject*> TypeCell::create() {
  ClassSpec& spec = *spec_;
  PyObject* base = reinterpret_cast<PyObject*>(&PyBaseObject_Type);
  if (spec.base != nullptr) base = reinterpret_cast<PyObject*>(spec.base->get_or_fault());

  // The slot list keeps its storage in the cell: PyType_FromSpec copies the slots, but tp_methods and
  // tp_getset point into spec.methods and spec.getset for the life of the type.
  std::vector<PyType_Slot> slots;
  if (spec.doc != nullptr) slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc)});
  bool has_new = false;
  bool has_traverse = false;
  void* subscript = nullptr;
  void* ass_subscript = nullptr;
  for (PyType_Slot slot : spec.slots) {
    if (slot.slot == Py_tp_new) has_new = true;
    if (slot.slot == Py_tp_traverse) has_traverse = true;
    if (slot.slot == Py_mp_subscript) subscript = slot.pfunc;
    if (slot.slot == Py_mp_ass_subscript) ass_subscript = slot.pfunc;
    // A class marked as a sequence gives its length through the sequence slot; the rename comes
    // before the duplicate search, so that the search compares the final slot number.
    if (slot.slot == Py_mp_length && spec.sequence) slot.slot = Py_sq_length;
    auto same = std::find_if(slots.begin(), slots.end(), [&](const PyType_Slot& s) { return s.slot == slot.slot; });
    if (same != slots.end()) {
      *same = slot;  // a later item for the same slot takes effect
    } else {
      slots.push_back(slot);
    }
  }
  if (subscript != nullptr) slots.push_back({Py_sq_item, reinterpret_cast<void*>(&sequence_item)});
  if (ass_subscript != nullptr) slots.push_back({Py_sq_ass_item, reinterpret_cast<void*>(&sequence_ass_item)});
  slots.push_back({Py_tp_base, base});
  if (!spec.getset.empty()) {
    // The tables need an all-empty last entry. Testing for it first keeps a retry after a failed
    // creation from adding another, since spec outlives the attempt.
    if (spec.getset.back().name != nullptr) spec.getset.push_back({});
    slots.push_back({Py_tp_getset, spec.getset.data()});
  }
  if (!spec.methods.empty()) {
    if (spec.methods.back().ml_name != nullptr) spec.methods.push_back({});
    slots.push_back({Py_tp_methods, spec.methods.data()});
  }
  slots.push_back({0, nullptr});

  unsigned int flags = Py_TPFLAGS_DEFAULT;
  if (spec.subclassable) flags |= Py_TPFLAGS_BASETYPE;
  if (has_traverse) flags |= Py_TPFLAGS_HAVE_GC;
  // Without a tp_new of its own the class can't be called from Python to make instances.
  if (!has_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  PyType_Spec type_spec{qualified_name_.c_str(), static_cast<int>(spec.basicsize), 0, flags, slots.data()};
  PyObject* type = PyType_FromSpec(&type_spec);
  if (type == nullptr) return fail_fetch();
  // A docstring that is only a text signature leaves the class without documentation.
  if (doc_is_signature_only(spec.doc) && PyObject_SetAttrString(type, "__doc__", Py_None) < 0) {
    Py_DECREF(type);
    return fail_fetch();
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

// Several threads may compute the values at the same time; the first to take attrs_mutex_ stores
// its set and the others drop theirs. Each exit after a thread is registered must call leave(), or
// that thread's next call would be taken for re-entry and skip the filling.
PyResult<Unit> TypeCell::fill_attributes(PyTypeObject* type) {
  const auto me = std::this_thread::get_id();
  {
    PyMutexGuard guard(threads_mutex_);
    // If making attribute X of class A calls get() for A again, the inner call stops here and gets
    // the type with its attributes still unset, instead of recursing without end.
    if (std::find(filling_threads_.begin(), filling_threads_.end(), me) != filling_threads_.end()) {
      return Unit{};  // re-entry from this thread's own filling: the type is all it needs
    }
    filling_threads_.push_back(me);
  }
  auto leave = [&] {
    PyMutexGuard guard(threads_mutex_);
    filling_threads_.erase(std::find(filling_threads_.begin(), filling_threads_.end(), me));
  };
  std::vector<std::pair<const char*, PyRef>> values;
  for (const ClassAttr& attr : spec_->class_attrs) {
    PyResult<PyRef> value = [&]() -> PyResult<PyRef> {
      try {
        return attr.make();
      } catch (...) {
        leave();
        throw;
      }
    }();
    if (!value.ok()) {
      leave();
      return fail(runtime_error_caused_by("An error occurred while initializing `" + name_ + "." + attr.name + "`",
                                          std::move(value).error()));
    }
    values.emplace_back(attr.name, std::move(value).value());
  }
  {
    PyMutexGuard guard(attrs_mutex_);
    if (!attrs_filled_.load()) {
      for (auto& [attr_name, value] : values) {
        if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), attr_name, value.get()) < 0) {
          leave();
          return fail(runtime_error_caused_by("An error occurred while initializing `" + name_ + ".__dict__`",
                                              PyError::fetch()));
        }
      }
      // Set only after the last attribute is stored, because get() takes a true flag as leave to
      // skip everything else. After a failure it stays false, and a later call computes all the
      // values again.
      attrs_filled_.store(true);
    }
  }
  leave();
  return Unit{};
}

PyResult<PyTypeObject*> TypeCell::get() {
  // type_ is stored before attrs_filled_ is set, so a true flag seen here guarantees a non-null
  // type.
  if (attrs_filled_.load(std::memory_order_acquire)) return type_.load(std::memory_order_acquire);
  name();
  PyTypeObject* type = type_.load();
  if (type == nullptr) {
    // A variant makes sure its base exists first, so that the base's attribute filling (which asks
    // for this variant) never runs while this cell's creation lock is held.
    if (spec_->base != nullptr) {
      auto base = spec_->base->get();
      if (!base.ok()) {
        return fail(runtime_error_caused_by("An error occurred while initializing class " + name_,
                                            std::move(base).error()));
      }
      // Getting the base may have created and filled this class already, through the base's
      // attributes.
      if (attrs_filled_.load()) return type_.load();
    }
    PyMutexGuard guard(create_mutex_);
    type = type_.load();
    if (type == nullptr) {
      auto created = create();
      if (!created.ok()) {
        return fail(runtime_error_caused_by("An error occurred while initializing class " + name_,
                                            std::move(created).error()));
      }
      type = created.value();
      // Published before the attributes exist, so that re-entrant calls find it. If filling then
      // fails, the type stays and the next get() retries only the filling.
      type_.store(type);
    }
  }
  // Runs after create_mutex_ is released. A failing attribute X of class A gives a chain: the
  // error for class A, caused by the one for `A.X`, caused by the original exception.
  if (auto filled = fill_attributes(type); !filled.ok()) {
    return fail(runtime_error_caused_by("An error occurred while initializing class " + name_,
                                        std::move(filled).error()));
  }
  return type;
}

PyTypeObject* TypeCell::get_or_fault() {
  auto type = get();
  if (type.ok()) return type.value();
  std::move(type).error().restore();
  // Reports the Python error and clears it, so that none is pending when the fault is thrown.
  PyErr_WriteUnraisable(nullptr);
  throw InternalFault("failed to create type object for `" + name() + "`");
}

PyObject* ExceptionCell::get() {
  if (PyObject* type = type_.load(std::memory_order_acquire)) return type;
  PyMutexGuard guard(mutex_);  // waits detached from the interpreter
  if (PyObject* type = type_.load()) return type;
  // Only the pointer is passed on below, so an embedded nul would silently cut the name short; the
  // text also has to end in a nul.
  if (qualified_name_.find('\0') != std::string_view::npos) throw InternalFault("string contains nul bytes");
  // base_ points to the variable holding the class, which is read only now, at first use. The
  // extra reference keeps that class alive during the creation.
  PyObject* base = *base_;
  Py_INCREF(base);
  PyObject* type = PyErr_NewExceptionWithDoc(qualified_name_.data(), nullptr, base, nullptr);
  Py_DECREF(base);
  if (type == nullptr) {
    // fetch() also takes the error off the interpreter, leaving its text only in the fault. type_
    // is still null, so a later call tries again.
    std::string detail = PyError::fetch().text();
    throw InternalFault("Failed to initialize new exception type. " + detail);
  }
  type_.store(type);
  return type;
}

}  // namespace yelmo::bindings

