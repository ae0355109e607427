// RecordTable: a fixed-width table of Python values (fills, slot regions, relationships, links of
// one render). Records are only appended and changed in place; row objects are built on demand
// through the caller's factory and cached until the record changes.
#pragma once

#include <vector>

#include "bindings/ownership/chunked_vector.h"
#include "bindings/ownership/row_objects.h"
#include "bindings/runtime/type_cell.h"

namespace yelmo::bindings::ownership {

struct RecordTableState {
  size_t width = 0;
  size_t count = 0;
  RecordCells<PyRef> cells;                // record r's fields start at cells.record(r)
  ChunkedVector<PyRef, 1024> row_objects;  // one per record; empty: not cached
  PyRef factory;
  PyRef tuple_constructor;  // empty: absent
};

struct RecordTableObject {
  PyObject_HEAD
  // Guards `state`: exclusive for every method and item slot for its whole run (also while the
  // caller's factory and comparisons run); length shares it; traversal shares it or visits nothing.
  BorrowFlag borrow;
  RecordTableState state;
};

TypeCell& record_table_type();

// The table behind `object` when it is a RecordTable (or subclass), else nullptr. The caller must
// be attached; a type that cannot be created is an internal fault.
RecordTableObject* as_record_table(PyObject* object);

// Cell access for in-range indexes (an index out of range is an internal fault). The value is
// borrowed: it lives while the table is borrowed and the cell unchanged.
inline PyObject* record_table_cell(const RecordTableState& table, size_t record, size_t field) {
  if (record >= table.count || field >= table.width) throw InternalFault("record table cell index is out of range");
  return table.cells.record(record)[field].get();
}
// Stores `value` (borrowed) in the cell and drops the record's row object.
void record_table_set_cell(RecordTableState& table, size_t record, size_t field, PyObject* value);
// A negative index counts from the end; IndexError "record index is out of range".
PyResult<size_t> record_table_normalize_index(size_t count, Py_ssize_t index);
// The record's row object (new reference), built and cached when absent.
PyResult<PyRef> record_table_row_object(RecordTableState& table, size_t record);

}  // namespace yelmo::bindings::ownership
