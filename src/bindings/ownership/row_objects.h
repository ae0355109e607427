// What the Journal and RecordTable bindings share: the error-propagation shorthands, the argument
// conversions of row indexes and record tuples, and ownership_make_row_object, which builds the
// Python row object of a journal row or table record through the caller's factory.
#pragma once

#include <cstddef>

#include "bindings/runtime/binder.h"
#include "bindings/runtime/borrow_flag.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/panic.h"

#define OWNERSHIP_CONCAT_(a, b) a##b
#define OWNERSHIP_CONCAT(a, b) OWNERSHIP_CONCAT_(a, b)

// Returns the error of a PyResult expression from the enclosing function.
#define OWNERSHIP_TRY(expr) OWNERSHIP_TRY_(OWNERSHIP_CONCAT(ownership_try_, __COUNTER__), expr)
#define OWNERSHIP_TRY_(name, expr)                                                  \
  do {                                                                              \
    auto name = (expr);                                                             \
    if (!name.ok()) return ::yelmo::bindings::fail(std::move(name).error());        \
  } while (0)

// Declares `var` as the value of a PyResult expression, or returns its error.
#define OWNERSHIP_ASSIGN(var, expr)                                                            \
  auto var##_result_ = (expr);                                                                 \
  if (!var##_result_.ok()) return ::yelmo::bindings::fail(std::move(var##_result_).error());   \
  auto var = std::move(var##_result_).value()

namespace yelmo::bindings::ownership {

// Fields of a row object gathered for one factory call; slot 0 is left free so that the call can
// use the vectorcall argument offset. Rows wider than the inline buffer use the heap.
class FieldBuffer {
 public:
  explicit FieldBuffer(size_t count);
  ~FieldBuffer();
  FieldBuffer(const FieldBuffer&) = delete;
  FieldBuffer& operator=(const FieldBuffer&) = delete;
  PyObject** fields() { return data_ + 1; }  // borrowed pointers, filled by the caller
  size_t size() const { return count_; }
  PyObject** with_offset_slot() { return data_; }

 private:
  static constexpr size_t kInline = 16;
  PyObject* inline_[kInline + 1];
  PyObject** data_;
  size_t count_;
};

// With `tuple_constructor` (may be nullptr) set: tuple_constructor(factory, tuple(fields)); else
// factory(*fields). The result, or the exception raised while building it, unchanged.
PyResult<PyRef> ownership_make_row_object(PyObject* factory, FieldBuffer& fields, PyObject* tuple_constructor);

// Argument conversions with the module's texts: an unsigned size (journal row and field indexes),
// a signed size (record indexes, negative counting from the end), a tuple (or subclass).
PyResult<size_t> extract_unsigned_index(const char* name, PyObject* value);
PyResult<Py_ssize_t> extract_signed_index(const char* name, PyObject* value);
PyResult<Unit> require_tuple_argument(const char* name, PyObject* value);
// The plain wrong-type error for a value that must be a tuple, without an argument name.
PyResult<Unit> require_tuple(PyObject* value);

// Binds a method call whose parameters are all required and positional-or-keyword: the common
// call with exactly one positional argument per parameter takes no further checks.
template <size_t N>
PyResult<Unit> bind_method_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames, Bound<N>& bound) {
  if (kwnames == nullptr && PyVectorcall_NARGS(nargs) == static_cast<Py_ssize_t>(N)) {
    for (size_t i = 0; i < N; ++i) bound[i] = args[i];
    return Unit{};
  }
  return bind_fastcall(signature, args, nargs, kwnames, bound.data());
}

// Reports `error` through the interpreter's unraisable hook (for slots that cannot raise).
void report_unraisable(PyError error, PyObject* context);

// The slots and method entry shared by the two classes, whose objects (`Object`) are the object
// header followed by a BorrowFlag `borrow` that guards a `state`.

// Binds a method call, takes the exclusive borrow and runs `run(state, bound)`.
template <typename Object, size_t N, typename Run>
PyObject* exclusive_method(PyObject* self, const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, Run&& run) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<N> bound{};
    OWNERSHIP_TRY(bind_method_arguments(signature, args, nargs, kwnames, bound));
    Object* object = reinterpret_cast<Object*>(self);
    ExclusiveBorrow borrow(object->borrow);
    if (!borrow.ok()) return fail(already_borrowed());
    return run(object->state, bound);
  });
}

// set_tuple_constructor(constructor): None makes the tuple constructor absent, anything else is
// stored as it is; cached row objects stay.
template <typename Object>
PyObject* set_tuple_constructor_method(PyObject* self, const Signature& signature, PyObject* const* args,
                                       Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return exclusive_method<Object, 1>(self, signature, args, nargs, kwnames, [](auto& state, Bound<1>& bound) {
    state.tuple_constructor = bound[0] == Py_None ? PyRef() : PyRef::borrow(bound[0]);
    return PyResult<PyRef>(PyRef::none());
  });
}

// The length slot: `size(state)` under a shared borrow.
template <typename Object, typename Size>
Py_ssize_t shared_length(PyObject* self, Size size) noexcept {
  return trap_size([&]() -> PyResult<Py_ssize_t> {
    Object* object = reinterpret_cast<Object*>(self);
    SharedBorrow borrow(object->borrow);
    if (!borrow.ok()) return fail(already_mutably_borrowed());
    return static_cast<Py_ssize_t>(size(object->state));
  });
}

// The clear slot, which cannot raise: a borrowed object is left intact and the conflict goes to
// the unraisable hook. Otherwise `emptied(state)` gives the state that replaces the current one,
// and the old contents are released after the borrow is given back, so that code run by their
// deallocation finds a consistent, empty object.
template <typename Object, typename Emptied>
int clear_object(PyObject* self, Emptied emptied) noexcept {
  trap_unraisable([&] {
    Object* object = reinterpret_cast<Object*>(self);
    decltype(object->state) old;
    {
      ExclusiveBorrow borrow(object->borrow);
      if (!borrow.ok()) {
        report_unraisable(already_borrowed(), self);
        return;
      }
      auto replacement = emptied(object->state);
      old = std::move(object->state);
      object->state = std::move(replacement);
    }
  }, self);
  return 0;
}

template <typename Object>
void dealloc_object(PyObject* self) noexcept {
  PyObject_GC_UnTrack(self);
  PyTypeObject* type = Py_TYPE(self);
  Object* object = reinterpret_cast<Object*>(self);
  using State = decltype(object->state);
  object->state.~State();
  object->borrow.~BorrowFlag();
  type->tp_free(self);
  Py_DECREF(type);
}

}  // namespace yelmo::bindings::ownership
