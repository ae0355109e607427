// Journal: the invocation table of one render. One row per captured component invocation, in
// capture order, carrying the invocation's fields and its queue entry; Python row objects are
// built on demand through the caller's factories and cached until a field they depend on changes.
#pragma once

#include <array>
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

struct JournalRow {
  std::array<PyRef, kInvocationFields> invocation_fields;
  PyRef enqueued_order;
  PyRef queue_state;
  PyRef bind_order;         // empty: absent
  PyRef settle_order;       // empty: absent
  PyRef invocation_object;  // empty: not cached
  PyRef queue_object;       // empty: not cached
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
