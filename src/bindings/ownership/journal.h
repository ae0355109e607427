// Journal: the invocation table of one render. One row per captured component invocation, in
// capture order, carrying the invocation's fields and its queue entry; Python row objects are
// built on demand through the caller's factories and cached until a field they depend on changes.
#pragma once

#include <span>
#include <vector>

#include "bindings/ownership/chunked_vector.h"
#include "bindings/ownership/row_objects.h"
#include "bindings/runtime/type_cell.h"

namespace yelmo::bindings::ownership {

constexpr size_t kInvocationFields = 14;
constexpr size_t kCapturedFields = 12;
constexpr size_t kQueueFields = 6;
constexpr size_t kSelectorPosition = 12;
constexpr size_t kLifecyclePosition = 13;

// The 14 invocation fields are kept without copying the caller's tuple: positions 0 to 11 come
// from `base` (the tuple given to `capture` or `set_invocation`), except positions 6 and 9, which a
// bind rewrites and which are therefore held on their own, as are positions 12 and 13.
struct JournalRow {
  PyRef base;               // a tuple (or subclass) of at least 12 items; never changed
  PyRef class_id;           // position 6
  PyRef render_id;          // position 9
  PyRef selector_render_ids;  // position 12
  PyRef lifecycle;          // position 13
  PyRef enqueued_order;
  PyRef queue_state;
  PyRef bind_order;         // empty: absent
  PyRef settle_order;       // empty: absent
  PyRef invocation_object;  // empty: not cached
  PyRef queue_object;       // empty: not cached

  // Invocation position `i` (below 14), borrowed.
  PyObject* field(size_t i) const {
    switch (i) {
      case 6: return class_id.get();
      case 9: return render_id.get();
      case 12: return selector_render_ids.get();
      case 13: return lifecycle.get();
      default: return PyTuple_GET_ITEM(base.get(), static_cast<Py_ssize_t>(i));
    }
  }
  // Takes positions 0 to 11 from `tuple` (at least 12 items).
  void set_base(PyObject* tuple) {
    base = PyRef::borrow(tuple);
    class_id = PyRef::borrow(PyTuple_GET_ITEM(tuple, 6));
    render_id = PyRef::borrow(PyTuple_GET_ITEM(tuple, 9));
  }
};

struct JournalState {
  ChunkedVector<JournalRow, 64> rows;
  PyRef invocation_factory;
  PyRef queue_factory;
  PyRef active;
  PyRef enqueued;
  PyRef rendered;
  PyRef tuple_constructor;  // empty: absent
};

struct JournalObject {
  PyObject_HEAD
  // Guards `state`: every method holds it exclusively for its whole run (also while the caller's
  // factories and comparisons run); length shares it; traversal shares it or visits nothing.
  BorrowFlag borrow;
  JournalState state;
};

TypeCell& journal_type();

// Retires `indexes` of `state.rows` in the given order (see Journal.retire_many). Returns the final
// order counter: `order` itself when no row advanced it. Rows processed before a failure keep
// their changes.
PyResult<PyRef> journal_retire_row(JournalState& state, std::span<const size_t> indexes, PyObject* order,
                                   PyObject* retired, PyObject* queue_retired, PyObject* queue_failed);

}  // namespace yelmo::bindings::ownership
