// The RecordTable class: construction, methods in method-table order, the length, item and
// iteration slots, slot-region placement and cycle-collection support.
#include "bindings/ownership/record_table.h"

#include <new>
#include <utility>

#include "bindings/runtime/call_routines.h"
#include "bindings/runtime/method_def.h"

namespace yelmo::bindings::ownership {
namespace {

// Stores records of one fixed width as separate field references, with an optional ready-made row
// object beside each record. Appending adds both parts through append_record. patch and item
// assignment change cells in place and empty or replace the row object, so that one that is
// present matches its cells. Reading by index or iteration goes through record_table_row_object,
// which builds an absent object with the factory and keeps it. begin_slot_region reads a second
// table under a shared borrow and appends a record derived from it.
constexpr size_t kRegionWidth = 11;
constexpr size_t kFillWidth = 13;

RecordTableObject* table_of(PyObject* self) { return reinterpret_cast<RecordTableObject*>(self); }

template <size_t N, typename Run>
PyObject* table_method(PyObject* self, const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, Run&& run) noexcept {
  return exclusive_method<RecordTableObject, N>(self, signature, args, nargs, kwnames, std::forward<Run>(run));
}

// Callers must have checked that the argument is a tuple, since PyTuple_GET_SIZE does not. The
// exact match lets the copy loops read table.width items without further bounds checks.
PyResult<Unit> check_width(const RecordTableState& table, PyObject* tuple) {
  if (static_cast<size_t>(PyTuple_GET_SIZE(tuple)) != table.width) {
    return fail(PyExc_ValueError, "unexpected stored record width");
  }
  return Unit{};
}

// Appends a record made of `fields` (borrowed, `table.width` of them).
void append_record(RecordTableState& table, PyObject* const* fields, PyRef row_object) {
  // Room for the row object is reserved first and the cells are allocated next, so running out of
  // memory happens before the record counts as stored. Nothing is allocated after that, and count,
  // raised last, stays equal to the number of row objects.
  table.row_objects.reserve_more(1);
  PyRef* cells = table.cells.append(table.count);
  for (size_t i = 0; i < table.width; ++i) cells[i] = PyRef::borrow(fields[i]);
  table.row_objects.emplace_back() = std::move(row_object);
  ++table.count;
}

// Points into the tuple's own item array, so it is valid only while the tuple lives. For an empty
// tuple there is no item behind it, and append_record with width 0 reads none.
PyObject* const* tuple_items(PyObject* tuple) { return &PyTuple_GET_ITEM(tuple, 0); }

// --- the constructor -----------------------------------------------------------------------------

constexpr Param kNewParams[] = {{"factory"}, {"width"}};
const Signature kNew{"RecordTable.__new__()", kNewParams};

PyObject* table_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound{};
    OWNERSHIP_TRY(bind_tuple(kNew, args, kwargs, bound.data()));
    OWNERSHIP_ASSIGN(width, extract_unsigned_index("width", bound[1]));
    // The width was converted before this, so a bad one creates no object. The memory is zeroed
    // but not constructed; both placement news must run before the flag or the state is used.
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return fail_fetch();
    RecordTableObject* table = table_of(self);
    new (&table->borrow) BorrowFlag();
    RecordTableState* state = new (&table->state) RecordTableState();
    state->width = width;
    // The chunk layout follows from the width. For 11 fields, 4096 / 11 is 372, and the largest
    // power of two within that gives 256 records per chunk; a width above 2048 gives one record
    // per chunk.
    state->cells = RecordCells<PyRef>(width);
    state->factory = PyRef::borrow(bound[0]);
    return PyRef::steal(self);
  });
}

// --- methods, in method-table order --------------------------------------------------------------

constexpr Param kConstructorParams[] = {{"constructor"}};
const Signature kSetTupleConstructor{"RecordTable.set_tuple_constructor()", kConstructorParams};

PyObject* set_tuple_constructor(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return set_tuple_constructor_method<RecordTableObject>(self, kSetTupleConstructor, args, nargs, kwnames);
}

constexpr Param kAppendParams[] = {{"value"}};
const Signature kAppend{"RecordTable.append()", kAppendParams};
constexpr Param kAppendValuesParams[] = {{"values"}};
const Signature kAppendValues{"RecordTable.append_values()", kAppendValuesParams};

// The given tuple is kept as the row object, so reads return that same tuple, without a factory
// call, until the record is changed.
PyObject* append(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return table_method<1>(self, kAppend, args, nargs, kwnames,
                         [](RecordTableState& table, Bound<1>& bound) -> PyResult<PyRef> {
    OWNERSHIP_TRY(require_tuple_argument("value", bound[0]));
    OWNERSHIP_TRY(check_width(table, bound[0]));
    append_record(table, tuple_items(bound[0]), PyRef::borrow(bound[0]));
    return PyRef::none();
  });
}

// Makes the same checks and copies as append but leaves the row object empty, so the first read
// has the factory build one from the cells.
PyObject* append_values(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return table_method<1>(self, kAppendValues, args, nargs, kwnames,
                         [](RecordTableState& table, Bound<1>& bound) -> PyResult<PyRef> {
    OWNERSHIP_TRY(require_tuple_argument("values", bound[0]));
    OWNERSHIP_TRY(check_width(table, bound[0]));
    append_record(table, tuple_items(bound[0]), PyRef());
    return PyRef::none();
  });
}

constexpr Param kPatchParams[] = {{"index"}, {"fields"}};
const Signature kPatch{"RecordTable.patch()", kPatchParams};

// Converts all pairs, then checks the index and the field numbers, and only then writes, so a bad
// argument leaves the record as it was. Pairs apply in order: after ((2, a), (2, b)) field 2 holds
// b. With no pairs the index is still checked and the cached row object stays.
PyObject* patch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return table_method<2>(self, kPatch, args, nargs, kwnames,
                         [](RecordTableState& table, Bound<2>& bound) -> PyResult<PyRef> {
    OWNERSHIP_ASSIGN(index, extract_signed_index("index", bound[0]));
    std::vector<std::pair<size_t, PyRef>> pairs;
    OWNERSHIP_TRY(convert_argument("fields", bound[1], [&](PyObject* sequence) -> PyResult<Unit> {
      return for_each_sequence_item(sequence, [&](PyObject* item) -> PyResult<Unit> {
        OWNERSHIP_TRY(require_tuple(item));
        if (PyTuple_GET_SIZE(item) != 2) {
          return fail(PyExc_ValueError, tuple_length_text(2, static_cast<size_t>(PyTuple_GET_SIZE(item))));
        }
        OWNERSHIP_ASSIGN(field, extract_u64(PyTuple_GET_ITEM(item, 0)));
        // Takes a reference to the value, because the item comes from iterating the caller's
        // object and may be gone once the next one is fetched.
        pairs.emplace_back(static_cast<size_t>(field), PyRef::borrow(PyTuple_GET_ITEM(item, 1)));
        return Unit{};
      });
    }));
    OWNERSHIP_ASSIGN(record, record_table_normalize_index(table.count, index));
    for (const auto& [field, value] : pairs) {
      if (field >= table.width) return fail(PyExc_IndexError, "field index is out of range");
    }
    for (const auto& [field, value] : pairs) record_table_set_cell(table, record, field, value.get());
    return PyRef::none();
  });
}

constexpr Param kBeginParams[] = {{"fills"}, {"fill_index"}, {"parent_index"}, {"ids"},
                                  {"site"},  {"active"},     {"captured"}};
const Signature kBegin{"RecordTable.begin_slot_region()", kBeginParams};

// Returns the index of the new region, or None with nothing appended when field 12 of the fill
// does not equal active. In that case parent_index is not checked against the table.
PyObject* begin_slot_region(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return table_method<7>(self, kBegin, args, nargs, kwnames,
                         [](RecordTableState& regions, Bound<7>& bound) -> PyResult<PyRef> {
    RecordTableObject* fills_object = as_record_table(bound[0]);
    if (fills_object == nullptr) return fail(argument_error("fills", cannot_cast(bound[0], "RecordTable")));
    SharedBorrow fills_borrow(fills_object->borrow);
    // The region table is already borrowed exclusively, so passing the same table as fills ends
    // here with an error.
    if (!fills_borrow.ok()) return fail(already_mutably_borrowed());
    const RecordTableState& fills = fills_object->state;
    OWNERSHIP_ASSIGN(fill_index, extract_signed_index("fill_index", bound[1]));
    std::optional<Py_ssize_t> parent_index;
    if (bound[2] != Py_None) {
      OWNERSHIP_ASSIGN(parent, extract_signed_index("parent_index", bound[2]));
      parent_index = parent;
    }
    PyObject* ids = bound[3];
    OWNERSHIP_TRY(require_tuple_argument("ids", ids));
    PyObject* site = bound[4] == Py_None ? nullptr : bound[4];
    if (site != nullptr) OWNERSHIP_TRY(require_tuple_argument("site", site));
    PyObject* active = bound[5];
    PyObject* captured = bound[6];

    // The field positions used below, up to 12 in the fill table and 5 in a parent region, are
    // valid only for these widths.
    if (regions.width != kRegionWidth || fills.width != kFillWidth) {
      return fail(PyExc_ValueError, "expected region and logical fill tables");
    }
    if (PyTuple_GET_SIZE(ids) != 4 || (site != nullptr && PyTuple_GET_SIZE(site) != 2)) {
      return fail(PyExc_ValueError, "unexpected region IDs or outlet fields");
    }
    OWNERSHIP_ASSIGN(fill, record_table_normalize_index(fills.count, fill_index));
    // The comparison runs the caller's code; the fill table stays shared-borrowed meanwhile.
    PyRef lifecycle = PyRef::borrow(record_table_cell(fills, fill, 12));
    OWNERSHIP_ASSIGN(is_active, py_objects_equal(lifecycle.get(), active));
    if (!is_active) return PyRef::none();
    // Without a site, the outlet pair comes from fields 9 and 11 of the fill. The pointers are
    // borrowed; the argument tuples and the borrowed tables keep the objects alive until
    // append_record takes references.
    PyObject* first_outlet = site != nullptr ? PyTuple_GET_ITEM(site, 0) : record_table_cell(fills, fill, 9);
    PyObject* second_outlet = site != nullptr ? PyTuple_GET_ITEM(site, 1) : record_table_cell(fills, fill, 11);
    PyObject* outer = first_outlet;
    // A nested region takes its outer value from field 5 of the parent, which for a parent begun
    // here came from field 5 of its own fill. A region without a parent uses its first outlet. A
    // parent_index of -1 means the region appended last.
    if (parent_index) {
      OWNERSHIP_ASSIGN(parent, record_table_normalize_index(regions.count, *parent_index));
      outer = record_table_cell(regions, parent, 5);
    }
    // Counting across the lines, outer lands in position 8, None in 9 and captured in 10. Field 5
    // of the fill goes to position 5, where a nested region looks for it.
    PyObject* record[kRegionWidth] = {
        PyTuple_GET_ITEM(ids, 0),          PyTuple_GET_ITEM(ids, 1),          PyTuple_GET_ITEM(ids, 2),
        first_outlet,                      second_outlet,                     record_table_cell(fills, fill, 5),
        record_table_cell(fills, fill, 7), PyTuple_GET_ITEM(ids, 3),          outer,
        Py_None,                           captured};
    const size_t index = regions.count;
    append_record(regions, record, PyRef());
    return new_u64(index);
  });
}

// --- slots ---------------------------------------------------------------------------------------

Py_ssize_t table_length(PyObject* self) noexcept {
  return shared_length<RecordTableObject>(self, [](const RecordTableState& state) { return state.count; });
}

// Needs the exclusive borrow although it reads, because an absent row object is built and stored
// on the way, and the factory's code must not change the table meanwhile.
PyObject* table_item(PyObject* self, PyObject* key) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    RecordTableObject* table = table_of(self);
    ExclusiveBorrow borrow(table->borrow);
    if (!borrow.ok()) return fail(already_borrowed());
    OWNERSHIP_ASSIGN(index, extract_signed_index("index", key));
    OWNERSHIP_ASSIGN(record, record_table_normalize_index(table->state.count, index));
    return record_table_row_object(table->state, record);
  });
}

// A null value is how Python asks this slot for a deletion, which is refused. The checks all come
// before the first cell is written, and value then becomes the row object, so it matches the new
// cells.
int table_assign_item(PyObject* self, PyObject* key, PyObject* value) noexcept {
  return trap_status([&]() -> PyResult<Unit> {
    if (value == nullptr) return fail(PyExc_NotImplementedError, "can't delete item");
    RecordTableObject* table = table_of(self);
    ExclusiveBorrow borrow(table->borrow);
    if (!borrow.ok()) return fail(already_borrowed());
    RecordTableState& state = table->state;
    OWNERSHIP_ASSIGN(index, extract_signed_index("index", key));
    OWNERSHIP_TRY(require_tuple_argument("value", value));
    OWNERSHIP_TRY(check_width(state, value));
    OWNERSHIP_ASSIGN(record, record_table_normalize_index(state.count, index));
    for (size_t i = 0; i < state.width; ++i) {
      state.cells.record(record)[i] = PyRef::borrow(PyTuple_GET_ITEM(value, static_cast<Py_ssize_t>(i)));
    }
    state.row_objects[record] = PyRef::borrow(value);
    return Unit{};
  });
}

// Returns the iterator of a list built up front. The borrow ends on return, so a loop body may
// change the table, and records appended later do not show up in an iterator already made. If the
// factory fails there is no iterator, but row objects built so far stay cached.
PyObject* table_iter(PyObject* self) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    RecordTableObject* table = table_of(self);
    ExclusiveBorrow borrow(table->borrow);
    if (!borrow.ok()) return fail(already_borrowed());
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(table->state.count));
    if (list == nullptr) return fail_fetch();
    PyRef owned = PyRef::steal(list);
    for (size_t i = 0; i < table->state.count; ++i) {
      OWNERSHIP_ASSIGN(object, record_table_row_object(table->state, i));
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), object.release());
    }
    return py_call_method0(list, "__iter__");
  });
}

// Cells and row objects own separate references, so both are reported, even where the row object
// is a tuple of the same values. The loops use the same count and width that the appends keep up
// to date.
int table_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
  TraverseGuard guard;
  Py_VISIT(Py_TYPE(self));
  RecordTableObject* table = table_of(self);
  SharedBorrow borrow(table->borrow);
  if (!borrow.ok()) return 0;  // a method is changing the table: visit nothing
  const RecordTableState& state = table->state;
  Py_VISIT(state.factory.get());
  Py_VISIT(state.tuple_constructor.get());
  for (size_t record = 0; record < state.count; ++record) {
    const PyRef* cells = state.cells.record(record);
    for (size_t i = 0; i < state.width; ++i) Py_VISIT(cells[i].get());
    Py_VISIT(state.row_objects[record].get());
  }
  return 0;
}

// Clearing drops all records and puts None in place of the factory; the width stays.
int table_clear(PyObject* self) noexcept {
  return clear_object<RecordTableObject>(self, [](const RecordTableState& state) {
    RecordTableState emptied;
    emptied.width = state.width;
    // Laid out for the kept width, so that a record appended after clearing passes the width check
    // and fits the storage.
    emptied.cells = RecordCells<PyRef>(state.width);
    emptied.factory = PyRef::none();
    return emptied;
  });
}

ClassSpec describe_record_table() {
  ClassSpec spec{.name = "RecordTable", .module = "yelmo_core._ownership"};
  spec.doc = "RecordTable(factory, width)\n--\n\n";
  spec.basicsize = sizeof(RecordTableObject);
  spec.sequence = true;
  spec.slots = {
      {Py_tp_new, reinterpret_cast<void*>(&table_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<RecordTableObject>)},
      {Py_tp_traverse, reinterpret_cast<void*>(&table_traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&table_clear)},
      {Py_mp_length, reinterpret_cast<void*>(&table_length)},
      {Py_mp_subscript, reinterpret_cast<void*>(&table_item)},
      {Py_mp_ass_subscript, reinterpret_cast<void*>(&table_assign_item)},
      {Py_tp_iter, reinterpret_cast<void*>(&table_iter)},
  };
  spec.methods = {
      fastcall_def("set_tuple_constructor", &set_tuple_constructor, "set_tuple_constructor($self, constructor)\n--\n\n"),
      fastcall_def("append", &append, "append($self, value)\n--\n\n"),
      fastcall_def("append_values", &append_values, "append_values($self, values)\n--\n\n"),
      fastcall_def("patch", &patch, "patch($self, index, fields)\n--\n\n"),
      fastcall_def("begin_slot_region", &begin_slot_region,
                   "begin_slot_region($self, fills, fill_index, parent_index, ids, site, active, captured)\n--\n\n"
                   "Resolve and append one active fill placement without exporting source rows."),
  };
  return spec;
}

TypeCell record_table_cell_type(describe_record_table);

}  // namespace

TypeCell& record_table_type() { return record_table_cell_type; }

// Accepts subclasses too. The result is a borrowed pointer, and null stands for a wrong type
// without a Python error being set, so the caller has to raise one, as begin_slot_region does.
RecordTableObject* as_record_table(PyObject* object) {
  PyTypeObject* type = record_table_cell_type.get_or_fault();
  return PyObject_TypeCheck(object, type) ? table_of(object) : nullptr;
}

// Callers check the range themselves, as patch does, so a bad position here throws an internal
// fault rather than an IndexError.
void record_table_set_cell(RecordTableState& table, size_t record, size_t field, PyObject* value) {
  if (record >= table.count || field >= table.width) throw InternalFault("record table cell index is out of range");
  PyRef& cell = table.cells.record(record)[field];
  // The old value and the old row object move into locals and are released when the function ends,
  // after the new value is in place. A release can run Python code, which must not meet a
  // half-changed cell.
  PyRef old = std::move(cell);
  PyRef old_object = std::move(table.row_objects[record]);
  cell = PyRef::borrow(value);
}

// Negative indexes count from the end: with 3 records, -1 gives 2 and -3 gives 0, while -4 becomes
// -1 and fails. In an empty table every index fails.
PyResult<size_t> record_table_normalize_index(size_t count, Py_ssize_t index) {
  const auto signed_count = static_cast<Py_ssize_t>(count);
  if (index < 0) index += signed_count;
  if (index < 0 || index >= signed_count) return fail(PyExc_IndexError, "record index is out of range");
  return static_cast<size_t>(index);
}

// Expects a record below table.count and a caller that holds the exclusive borrow, since the
// factory gets pointers borrowed from the cells. If the factory fails, the row object stays empty
// and the next read tries again.
PyResult<PyRef> record_table_row_object(RecordTableState& table, size_t record) {
  if (table.row_objects[record]) return table.row_objects[record];
  FieldBuffer fields(table.width);
  const PyRef* cells = table.cells.record(record);
  for (size_t i = 0; i < table.width; ++i) fields.fields()[i] = cells[i].get();
  OWNERSHIP_ASSIGN(made, ownership_make_row_object(table.factory.get(), fields, table.tuple_constructor.get()));
  table.row_objects[record] = made;
  return made;
}

}  // namespace yelmo::bindings::ownership
