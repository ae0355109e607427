/*
 * Binds the arguments of a call to a signature parsed from the docstring, then raises
 * NotImplementedError. Parsed signatures are cached for the process under one lock; the bound
 * values are dropped, since binding serves only to reject bad calls.
 */
#include "bindings/runtime/placeholder.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bindings/runtime/binder.h"

namespace yelmo::bindings {
namespace {

// Parsed signatures by docstring address; built once each, never freed.
const TextSignature& signature_of(const char* doc, std::string_view owner) {
  static std::mutex mutex;  // guards cache
  static std::map<const char*, std::unique_ptr<TextSignature>> cache;
  std::lock_guard lock(mutex);
  // The key is the pointer, not the text, so a docstring must keep its address and content for the
  // life of the process. `owner` matters only on the first call for a given address.
  auto& slot = cache[doc];
  if (!slot) slot = std::make_unique<TextSignature>(doc, owner);
  return *slot;
}

PyResult<PyRef> not_built(std::string_view name) {
  return fail(PyExc_NotImplementedError, std::string(name) + " is not built yet");
}

}  // namespace

PyObject* raise_not_built(const char* name) noexcept {
  return trap_object([&]() -> PyResult<PyRef> { return not_built(name); });
}

PyObject* placeholder_call(const char* doc, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    const TextSignature& text = signature_of(doc, "");
    std::vector<PyObject*> bound(text.params().size());
    if (auto r = bind_fastcall({text.display().c_str(), text.params()}, args, nargs, kwnames, bound.data()); !r.ok()) {
      return fail(std::move(r).error());
    }
    return not_built(std::string_view(doc, std::string_view(doc).find('(')));
  });
}

PyObject* placeholder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    std::string_view name = type->tp_name;
    // "a.b.C" leaves "C"; with no dot, npos + 1 wraps to 0 and the whole name stays.
    name.remove_prefix(name.rfind('.') + 1);
    // When the docstring does not start with this class's signature, the arguments go unchecked
    // and only the refusal is raised.
    if (type->tp_doc != nullptr && std::string_view(type->tp_doc).starts_with(std::string(name) + "(")) {
      const TextSignature& text = signature_of(type->tp_doc, name);
      std::vector<PyObject*> bound(text.params().size());
      if (auto r = bind_tuple({text.display().c_str(), text.params()}, args, kwargs, bound.data()); !r.ok()) {
        return fail(std::move(r).error());
      }
    }
    return not_built(name);
  });
}

}  // namespace yelmo::bindings
