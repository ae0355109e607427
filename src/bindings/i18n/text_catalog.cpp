// TextCatalog(locale, source, origin): construction, the property `origin` and the methods in the
// order of the method table. The object owns one immutable catalog; every read takes a shared
// borrow, which cannot conflict because nothing ever takes exclusive use. Catalog failures are
// plain ValueErrors carrying the catalog's message.
#include "bindings/i18n/text_catalog.h"

#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "bindings/runtime/binder.h"
#include "bindings/runtime/borrow_flag.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "i18n/text_catalog.h"

namespace yelmo::bindings {
namespace {

// PyObject_HEAD has to come first, because the code casts between PyObject* and this struct. The
// memory comes from tp_alloc, which runs no C++ constructors, so the other two members are
// constructed and destroyed by hand.
struct TextCatalogObject {
  PyObject_HEAD
  BorrowFlag borrow;  // shared by every read; never taken exclusively
  i18n::TextCatalog catalog;
};

// Only the message reaches Python. There is no code or diagnostic_json attribute as on
// I18nCompileError.
PyError catalog_error(i18n::TextCatalogError error) { return PyError::make(PyExc_ValueError, std::move(error.message)); }

// Runs `read(catalog)` under a shared borrow of `self`.
template <typename Read>
PyResult<PyRef> with_catalog(PyObject* self, Read&& read) {
  // The cast is unchecked. It holds because CPython's method and attribute descriptors refuse a
  // receiver of another type before calling in.
  auto* object = reinterpret_cast<TextCatalogObject*>(self);
  // The borrow ends when this function returns, after `read` has produced its result. `read`
  // should therefore return finished Python objects, not views into the catalog.
  SharedBorrow borrow(object->borrow);
  if (!borrow.ok()) return fail(already_mutably_borrowed());
  return read(static_cast<const i18n::TextCatalog&>(object->catalog));
}

constexpr Param kNewParams[] = {{"locale"}, {"source"}, {"origin"}};
const Signature kNew{"TextCatalog.__new__()", kNewParams};

PyObject* text_catalog_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<3> bound{};
    // tp_new receives a tuple and a dict, not the vector form used by the methods, hence
    // bind_tuple.
    if (auto r = bind_tuple(kNew, args, kwargs, bound.data()); !r.ok()) return fail(std::move(r).error());
    std::string_view texts[3];
    for (size_t i = 0; i < 3; ++i) {
      auto text = convert_argument(kNewParams[i].name, bound[i], extract_text_view);
      if (!text.ok()) return fail(std::move(text).error());
      texts[i] = text.value();
    }
    // The catalog is built before the Python object is allocated, so a refused source leaves no
    // object whose members were never constructed. The origin is passed as an owned copy, since
    // its view is only good during this call.
    auto catalog = i18n::TextCatalog::build(texts[0], texts[1], std::string(texts[2]));
    if (!catalog.ok()) return fail(catalog_error(std::move(catalog).error()));
    // Nothing between a successful allocation and the two placement news below returns early;
    // text_catalog_dealloc would otherwise destroy members that do not exist yet.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return fail_fetch();
    auto* object = reinterpret_cast<TextCatalogObject*>(self);
    new (&object->borrow) BorrowFlag();
    new (&object->catalog) i18n::TextCatalog(std::move(catalog).value());
    return PyRef::steal(self);
  });
}

// The type is read first because tp_free releases the memory it is read from. It is released last:
// an instance of a heap type owns a reference to its type, taken by tp_alloc, and tp_free is still
// called through that type.
void text_catalog_dealloc(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  auto* object = reinterpret_cast<TextCatalogObject*>(self);
  object->catalog.~TextCatalog();
  object->borrow.~BorrowFlag();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* origin_get(PyObject* self, void*) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    return with_catalog(self, [](const i18n::TextCatalog& catalog) -> PyResult<PyRef> {
      return new_str(catalog.origin());
    });
  });
}

// A list of (message_id, has_value, attribute_names) tuples in identifier order.
PyObject* entries(PyObject* self, PyObject*) noexcept {
  // A message "greeting" with a value and one attribute "title" gives ("greeting", True,
  // ["title"]); one without attributes gets an empty list. The lists are new on each call, so a
  // caller may change them without touching the catalog.
  return trap_object([&]() -> PyResult<PyRef> {
    return with_catalog(self, [](const i18n::TextCatalog& catalog) -> PyResult<PyRef> {
      const std::vector<i18n::TextCatalogEntry> entries = catalog.entries();
      // A list made with a size starts with null slots, so it must not reach Python code until the
      // loop has filled it. Releasing it half filled on an early return is fine, as list
      // deallocation skips null slots.
      PyObject* list = PyList_New(static_cast<Py_ssize_t>(entries.size()));
      if (list == nullptr) return fail_fetch();
      PyRef owned_list = PyRef::steal(list);
      for (size_t i = 0; i < entries.size(); ++i) {
        const i18n::TextCatalogEntry& entry = entries[i];
        PyObject* names = PyList_New(static_cast<Py_ssize_t>(entry.attribute_names.size()));
        if (names == nullptr) return fail_fetch();
        PyRef owned_names = PyRef::steal(names);
        for (size_t j = 0; j < entry.attribute_names.size(); ++j) {
          // PyList_SET_ITEM takes over the reference, hence release(); without it the string would
          // be released twice.
          PyList_SET_ITEM(names, static_cast<Py_ssize_t>(j), new_str(entry.attribute_names[j]).release());
        }
        PyRef id = new_str(entry.message_id);
        PyRef has_value = to_py_bool(entry.has_value);
        // PyTuple_Pack adds its own references, so `names` remains owned by owned_names and is
        // released once at the end of the round.
        PyObject* tuple = PyTuple_Pack(3, id.get(), has_value.get(), names);
        if (tuple == nullptr) return fail_fetch();
        // The list takes over the tuple's only reference, so it is not wrapped in a PyRef.
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), tuple);
      }
      return owned_list;
    });
  });
}

// There is no locale or args_json parameter: the locale was fixed at construction and the source
// is free of expressions.
constexpr Param kFormatParams[] = {{"message_id"}, {"attribute", false}};
const Signature kFormat{"TextCatalog.format()", kFormatParams};

PyObject* format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound{};
    if (auto r = bind_fastcall(kFormat, args, nargs, kwnames, bound.data()); !r.ok()) return fail(std::move(r).error());
    auto message_id = convert_argument("message_id", bound[0], extract_text_view);
    if (!message_id.ok()) return fail(std::move(message_id).error());
    std::optional<std::string_view> attribute;
    // Omitted and None both ask for the message itself; an empty str counts as an attribute name
    // and is passed on.
    if (bound[1] != nullptr && bound[1] != Py_None) {
      auto name = convert_argument("attribute", bound[1], extract_text_view);
      if (!name.ok()) return fail(std::move(name).error());
      attribute = name.value();
    }
    // The borrow is taken only after both arguments have been converted, so a bad argument is
    // reported without touching the catalog.
    return with_catalog(self, [&](const i18n::TextCatalog& catalog) -> PyResult<PyRef> {
      auto text = catalog.format(message_id.value(), attribute);
      if (!text.ok()) return fail(catalog_error(std::move(text).error()));
      return new_str(text.value());
    });
  });
}

ClassSpec describe_text_catalog() {
  ClassSpec spec{.name = "TextCatalog"};
  spec.doc = "TextCatalog(locale, source, origin)\n--\n\nA checked expression-free source unit kept for compatibility.";
  spec.basicsize = sizeof(TextCatalogObject);
  spec.slots = {
      {Py_tp_new, reinterpret_cast<void*>(&text_catalog_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&text_catalog_dealloc)},
  };
  // The null after the getter is the setter slot, which makes `origin` read-only from Python.
  spec.getset = {{"origin", &origin_get, nullptr, nullptr, nullptr}};
  spec.methods = {
      noargs_def("entries", &entries, "entries($self)\n--\n\n"),
      fastcall_def("format", &format, "format($self, message_id, attribute=None)\n--\n\n"),
  };
  return spec;
}

TypeCell text_catalog_cell(describe_text_catalog);

}  // namespace

TypeCell& text_catalog_type() { return text_catalog_cell; }

}  // namespace yelmo::bindings
