// The Journal class: construction, the methods in the order of its method table, length, and
// cycle-collection support. Every method binds its arguments, then takes the exclusive borrow,
// then converts; a method changes nothing when it fails, except where its contract says otherwise
// (retire_many, invocations, queues).
#include "bindings/ownership/journal.h"

#include <new>
#include <utility>

#include "bindings/ownership/retirement.h"
#include "bindings/runtime/call_routines.h"
#include "bindings/runtime/method_def.h"

namespace yelmo::bindings::ownership {
namespace {

// Keeps one row per capture and gives two Python views of it, an invocation object and a queue
// object. Control enters through journal_method or journal_noargs, and the body then works on
// JournalState under the exclusive borrow. capture appends a row and returns its index, which the
// other row methods need, so capture comes first. Methods that change a row also empty or replace
// the cached view showing the changed fields, since a reader returns a cached object without
// comparing it to the row. invocation_object and queue_object refill an empty cache through the
// two factories.
JournalObject* as_journal(PyObject* self) { return reinterpret_cast<JournalObject*>(self); }

// The interpreter refuses arguments to a no-argument method, so this display name is never shown.
const Signature kNoArgs{"Journal()", {}};

PyError row_out_of_range() { return PyError::make(PyExc_IndexError, "journal row index is out of range"); }

template <size_t N, typename Run>
PyObject* journal_method(PyObject* self, const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, Run&& run) noexcept {
  return exclusive_method<JournalObject, N>(self, signature, args, nargs, kwnames, std::forward<Run>(run));
}

PyObject* journal_noargs(PyObject* self, PyResult<PyRef> (*run)(JournalState&)) noexcept {
  return exclusive_method<JournalObject, 0>(self, kNoArgs, nullptr, 0, nullptr,
                                            [&](JournalState& state, Bound<0>&) { return run(state); });
}

// The pointer stays usable while the caller holds the borrow, because rows do not move when the
// vector grows. With 3 rows, 0 to 2 pass and 3 fails; ChunkedVector checks no bounds itself, so an
// index from Python has to pass here first.
PyResult<JournalRow*> row_at(JournalState& state, size_t index) {
  if (index >= state.rows.size()) return fail(row_out_of_range());
  return &state.rows[index];
}

PyObject* or_none(const PyRef& value) { return value ? value.get() : Py_None; }

// Reads through JournalRow::field, so a row bound after its capture shows the new class_id and
// render_id although base still holds the old ones.
PyResult<PyRef> invocation_object(JournalState& state, size_t index) {
  OWNERSHIP_ASSIGN(row, row_at(state, index));
  if (row->invocation_object) return row->invocation_object;
  FieldBuffer fields(kInvocationFields);
  for (size_t i = 0; i < kInvocationFields; ++i) fields.fields()[i] = row->field(i);
  // The factory is the caller's code and may fail; the cache is then not written and a later call
  // tries again. The field pointers are borrowed from the row, which the exclusive borrow keeps
  // unchanged during the call.
  OWNERSHIP_ASSIGN(made, ownership_make_row_object(state.invocation_factory.get(), fields,
                                                   state.tuple_constructor.get()));
  row->invocation_object = made;
  return made;
}

// A row fresh from capture gives (position 0, enqueued_order, position 9, None, None, enqueued).
// Two of the six fields are invocation fields, so a change to position 0 or 9 makes the cached
// queue object stale too.
PyResult<PyRef> queue_object(JournalState& state, size_t index) {
  OWNERSHIP_ASSIGN(row, row_at(state, index));
  if (row->queue_object) return row->queue_object;
  FieldBuffer fields(kQueueFields);
  PyObject** f = fields.fields();
  f[0] = row->field(0);
  f[1] = row->enqueued_order.get();
  f[2] = row->render_id.get();
  f[3] = or_none(row->bind_order);
  f[4] = or_none(row->settle_order);
  f[5] = row->queue_state.get();
  OWNERSHIP_ASSIGN(made, ownership_make_row_object(state.queue_factory.get(), fields, state.tuple_constructor.get()));
  row->queue_object = made;
  return made;
}

// If a row fails, the list is dropped but the objects cached for earlier rows stay. The row count
// cannot change during the loop, because the borrow keeps the factories' code from appending, so
// the list size chosen at the start still fits.
template <typename Build>
PyResult<PyRef> all_objects(JournalState& state, Build&& build) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(state.rows.size()));
  if (list == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(list);
  for (size_t i = 0; i < state.rows.size(); ++i) {
    OWNERSHIP_ASSIGN(object, build(state, i));
    // PyList_SET_ITEM takes over the reference, hence release(). Slots not yet filled are null,
    // which list deallocation accepts when an error ends the loop early.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), object.release());
  }
  return owned;
}

// --- the constructor -----------------------------------------------------------------------------

constexpr Param kNewParams[] = {{"invocation_factory"}, {"queue_factory"}, {"active"}, {"enqueued"}, {"rendered"}};
const Signature kNew{"Journal.__new__()", kNewParams};

PyObject* journal_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<5> bound{};
    OWNERSHIP_TRY(bind_tuple(kNew, args, kwargs, bound.data()));
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return fail_fetch();
    JournalObject* journal = as_journal(self);
    // tp_alloc returns zeroed memory, not constructed C++ objects. Placement new starts the
    // lifetime of the flag and the state, which the assignments below and later traversal and
    // deallocation rely on.
    new (&journal->borrow) BorrowFlag();
    JournalState* state = new (&journal->state) JournalState();
    state->invocation_factory = PyRef::borrow(bound[0]);
    state->queue_factory = PyRef::borrow(bound[1]);
    state->active = PyRef::borrow(bound[2]);
    state->enqueued = PyRef::borrow(bound[3]);
    state->rendered = PyRef::borrow(bound[4]);
    return PyRef::steal(self);
  });
}

// --- methods, in method-table order --------------------------------------------------------------

constexpr Param kConstructorParams[] = {{"constructor"}};
const Signature kSetTupleConstructor{"Journal.set_tuple_constructor()", kConstructorParams};

PyObject* set_tuple_constructor(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return set_tuple_constructor_method<JournalObject>(self, kSetTupleConstructor, args, nargs, kwnames);
}

constexpr Param kCaptureParams[] = {{"values"}, {"enqueued_order"}};
const Signature kCapture{"Journal.capture()", kCaptureParams};

// Position 12 of the new row starts as an empty tuple and position 13 as the active object; the
// bind and settle orders and both caches stay empty. The first capture returns 0, the next 1, and
// an index keeps its meaning because rows are not removed singly.
PyObject* capture(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<2>(self, kCapture, args, nargs, kwnames,
                           [](JournalState& state, Bound<2>& bound) -> PyResult<PyRef> {
    PyObject* values = bound[0];
    OWNERSHIP_TRY(require_tuple_argument("values", values));
    // Later reads use PyTuple_GET_ITEM, which checks no bounds, so the length has to be right
    // before values becomes the base of a row.
    if (PyTuple_GET_SIZE(values) != static_cast<Py_ssize_t>(kCapturedFields)) {
      return fail(PyExc_ValueError, "capture requires twelve invocation fields");
    }
    // Made before the row is appended, so that a failed allocation leaves no half-filled row
    // behind.
    PyObject* empty = PyTuple_New(0);
    if (empty == nullptr) return fail_fetch();
    JournalRow& row = state.rows.emplace_back();
    row.set_base(values);
    row.selector_render_ids = PyRef::steal(empty);
    row.lifecycle = state.active;
    row.enqueued_order = PyRef::borrow(bound[1]);
    row.queue_state = state.enqueued;
    return new_u64(state.rows.size() - 1);
  });
}

constexpr Param kBindParams[] = {{"index"}, {"class_id"}, {"render_id"}, {"order"}, {"selector"}};
const Signature kBind{"Journal.bind()", kBindParams};

// Has two modes. With selector true it only adds render_id to position 12 and ignores class_id and
// order; otherwise it rewrites positions 6 and 9, records the order and moves the queue entry to
// the rendered state. Both modes return position 2, which a bind does not change.
PyObject* bind(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<5>(self, kBind, args, nargs, kwnames,
                           [](JournalState& state, Bound<5>& bound) -> PyResult<PyRef> {
    OWNERSHIP_ASSIGN(index, extract_unsigned_index("index", bound[0]));
    OWNERSHIP_ASSIGN(selector, convert_argument("selector", bound[4], extract_bool));
    OWNERSHIP_ASSIGN(row, row_at(state, index));
    if (selector) {
      PyObject* previous = row->selector_render_ids.get();
      // set_invocation stores whatever object it finds at position 12, so the type is checked
      // before the tuple macros below are used on it.
      OWNERSHIP_TRY(require_tuple(previous));
      const Py_ssize_t count = PyTuple_GET_SIZE(previous);
      // A longer copy replaces the old tuple, since an invocation object handed out earlier may
      // share the old one. Selector binds of a and then b take position 12 from () to (a,) to (a,
      // b).
      PyObject* extended = PyTuple_New(count + 1);
      if (extended == nullptr) return fail_fetch();
      for (Py_ssize_t i = 0; i < count; ++i) PyTuple_SET_ITEM(extended, i, Py_NewRef(PyTuple_GET_ITEM(previous, i)));
      PyTuple_SET_ITEM(extended, count, Py_NewRef(bound[2]));
      row->selector_render_ids = PyRef::steal(extended);
    } else {
      row->class_id = PyRef::borrow(bound[1]);
      row->render_id = PyRef::borrow(bound[2]);
      row->bind_order = PyRef::borrow(bound[3]);
      row->queue_state = state.rendered;
      // The queue object contains render_id, bind_order and queue_state, all just replaced. The
      // selector branch touches none of them, so its cached queue object stays.
      row->queue_object = PyRef();
    }
    // Needed in both modes: one changed position 12, the other positions 6 and 9.
    row->invocation_object = PyRef();
    return PyRef::borrow(row->field(2));
  });
}

constexpr Param kSettleParams[] = {{"index"}, {"order"}, {"state"}};
const Signature kSettle{"Journal.settle()", kSettleParams};

// Changes two queue fields that are not part of the invocation, so the cached invocation object
// stays. Settling a row again overwrites the earlier order and state.
PyObject* settle(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<3>(self, kSettle, args, nargs, kwnames,
                           [](JournalState& state, Bound<3>& bound) -> PyResult<PyRef> {
    OWNERSHIP_ASSIGN(index, extract_unsigned_index("index", bound[0]));
    OWNERSHIP_ASSIGN(row, row_at(state, index));
    row->settle_order = PyRef::borrow(bound[1]);
    row->queue_state = PyRef::borrow(bound[2]);
    row->queue_object = PyRef();
    return PyRef::none();
  });
}

constexpr Param kRetireManyParams[] = {{"indexes"}, {"order"}, {"retired"}, {"queue_retired"}, {"queue_failed"}};
const Signature kRetireMany{"Journal.retire_many()", kRetireManyParams};

// The whole sequence is converted to numbers first, so an item that is not an index fails with no
// row changed. Whether a row exists for an index is checked only when its turn comes, after
// earlier rows have been retired.
PyObject* retire_many(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<5>(self, kRetireMany, args, nargs, kwnames,
                           [](JournalState& state, Bound<5>& bound) -> PyResult<PyRef> {
    std::vector<size_t> indexes;
    OWNERSHIP_TRY(convert_argument("indexes", bound[0], [&](PyObject* sequence) -> PyResult<Unit> {
      return for_each_sequence_item(sequence, [&](PyObject* item) -> PyResult<Unit> {
        OWNERSHIP_ASSIGN(index, extract_u64(item));
        indexes.push_back(static_cast<size_t>(index));
        return Unit{};
      });
    }));
    return journal_retire_row(state, indexes, bound[1], bound[2], bound[3], bound[4]);
  });
}

constexpr Param kRetireOutputParams[] = {{"tables"}, {"inputs"}, {"order"}, {"states"}};
const Signature kRetireOutput{"Journal.retire_output()", kRetireOutputParams};

PyObject* retire_output(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<4>(self, kRetireOutput, args, nargs, kwnames,
                           [](JournalState& state, Bound<4>& bound) -> PyResult<PyRef> {
    OWNERSHIP_TRY(require_tuple_argument("tables", bound[0]));
    OWNERSHIP_TRY(require_tuple_argument("inputs", bound[1]));
    OWNERSHIP_TRY(require_tuple_argument("states", bound[3]));
    return retire_output_body(state, bound[0], bound[1], bound[2], bound[3]);
  });
}

constexpr Param kIndexParams[] = {{"index"}};
const Signature kInvocation{"Journal.invocation()", kIndexParams};
const Signature kQueue{"Journal.queue()", kIndexParams};

PyObject* invocation(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<1>(self, kInvocation, args, nargs, kwnames,
                           [](JournalState& state, Bound<1>& bound) -> PyResult<PyRef> {
    OWNERSHIP_ASSIGN(index, extract_unsigned_index("index", bound[0]));
    return invocation_object(state, index);
  });
}

PyObject* queue(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<1>(self, kQueue, args, nargs, kwnames,
                           [](JournalState& state, Bound<1>& bound) -> PyResult<PyRef> {
    OWNERSHIP_ASSIGN(index, extract_unsigned_index("index", bound[0]));
    return queue_object(state, index);
  });
}

PyObject* invocations(PyObject* self, PyObject*) noexcept {
  return journal_noargs(self, [](JournalState& state) { return all_objects(state, invocation_object); });
}

PyObject* queues(PyObject* self, PyObject*) noexcept {
  return journal_noargs(self, [](JournalState& state) { return all_objects(state, queue_object); });
}

constexpr Param kSetParams[] = {{"index"}, {"value"}};
const Signature kSetInvocation{"Journal.set_invocation()", kSetParams};
const Signature kSetQueue{"Journal.set_queue()", kSetParams};

// The value itself becomes base although it has 14 items, which works because field never reads
// base at positions 6, 9, 12 or 13. It is also cached, so the next invocation() returns this very
// tuple.
PyObject* set_invocation(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<2>(self, kSetInvocation, args, nargs, kwnames,
                           [](JournalState& state, Bound<2>& bound) -> PyResult<PyRef> {
    OWNERSHIP_ASSIGN(index, extract_unsigned_index("index", bound[0]));
    PyObject* value = bound[1];
    OWNERSHIP_TRY(require_tuple(value));
    if (PyTuple_GET_SIZE(value) != static_cast<Py_ssize_t>(kInvocationFields)) {
      return fail(PyExc_ValueError, "invocation requires fourteen fields");
    }
    OWNERSHIP_ASSIGN(row, row_at(state, index));
    row->set_base(value);
    row->selector_render_ids = PyRef::borrow(PyTuple_GET_ITEM(value, kSelectorPosition));
    row->lifecycle = PyRef::borrow(PyTuple_GET_ITEM(value, kLifecyclePosition));
    row->invocation_object = PyRef::borrow(value);
    // The queue object shows positions 0 and 9 of the invocation, which may differ in the new
    // tuple.
    row->queue_object = PyRef();
    return PyRef::none();
  });
}

PyObject* set_queue(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return journal_method<2>(self, kSetQueue, args, nargs, kwnames,
                           [](JournalState& state, Bound<2>& bound) -> PyResult<PyRef> {
    OWNERSHIP_ASSIGN(index, extract_unsigned_index("index", bound[0]));
    PyObject* value = bound[1];
    OWNERSHIP_TRY(require_tuple(value));
    if (PyTuple_GET_SIZE(value) != static_cast<Py_ssize_t>(kQueueFields)) {
      return fail(PyExc_ValueError, "queue requires six fields");
    }
    OWNERSHIP_ASSIGN(row, row_at(state, index));
    auto item = [&](Py_ssize_t i) { return PyTuple_GET_ITEM(value, i); };
    // The reverse of or_none: None becomes an empty reference, the row's form of an absent order.
    auto optional = [](PyObject* object) { return object == Py_None ? PyRef() : PyRef::borrow(object); };
    row->enqueued_order = PyRef::borrow(item(1));
    row->bind_order = optional(item(3));
    row->settle_order = optional(item(4));
    row->queue_state = PyRef::borrow(item(5));
    row->queue_object = PyRef::borrow(value);
    return PyRef::none();
  });
}

// --- slots ---------------------------------------------------------------------------------------

Py_ssize_t journal_length(PyObject* self) noexcept {
  return shared_length<JournalObject>(self, [](const JournalState& state) { return state.rows.size(); });
}

// Reports each reference the journal owns once. A member left out could keep a cycle through it
// from being collected, and one reported twice would make the collector count too few outside
// references. A new PyRef in JournalRow or JournalState therefore has to be added here.
int journal_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
  TraverseGuard guard;
  Py_VISIT(Py_TYPE(self));
  JournalObject* journal = as_journal(self);
  SharedBorrow borrow(journal->borrow);
  // The collector takes unreported references for outside ones and keeps their targets alive, so
  // skipping the rows delays collection but frees nothing early.
  if (!borrow.ok()) return 0;  // a method is changing the journal: visit nothing
  const JournalState& state = journal->state;
  for (const PyRef* field : {&state.invocation_factory, &state.queue_factory, &state.active, &state.enqueued,
                             &state.rendered, &state.tuple_constructor}) {
    Py_VISIT(field->get());
  }
  for (size_t i = 0; i < state.rows.size(); ++i) {
    const JournalRow& row = state.rows[i];
    // The row's own fields may be the same objects as items of base. They are visited all the
    // same, because the row holds separate references to them, while the tuple reports its own.
    Py_VISIT(row.base.get());
    Py_VISIT(row.class_id.get());
    Py_VISIT(row.render_id.get());
    Py_VISIT(row.selector_render_ids.get());
    Py_VISIT(row.lifecycle.get());
    Py_VISIT(row.queue_state.get());
    Py_VISIT(row.enqueued_order.get());
    Py_VISIT(row.bind_order.get());
    Py_VISIT(row.settle_order.get());
    Py_VISIT(row.invocation_object.get());
    Py_VISIT(row.queue_object.get());
  }
  return 0;
}

// Clearing drops all rows and puts None in place of the five constructor objects.
int journal_clear(PyObject* self) noexcept {
  return clear_object<JournalObject>(self, [](const JournalState&) {
    // Rows and tuple_constructor may be empty in normal use and are left so. The other five get
    // None because the methods use them without testing for an empty reference.
    JournalState emptied;
    for (PyRef* field : {&emptied.invocation_factory, &emptied.queue_factory, &emptied.active, &emptied.enqueued,
                         &emptied.rendered}) {
      *field = PyRef::none();
    }
    return emptied;
  });
}

ClassSpec describe_journal() {
  ClassSpec spec{.name = "Journal", .module = "yelmo_core._ownership"};
  spec.doc = "Journal(invocation_factory, queue_factory, active, enqueued, rendered)\n--\n\n";
  spec.basicsize = sizeof(JournalObject);
  spec.slots = {
      {Py_tp_new, reinterpret_cast<void*>(&journal_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<JournalObject>)},
      {Py_tp_traverse, reinterpret_cast<void*>(&journal_traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&journal_clear)},
      {Py_mp_length, reinterpret_cast<void*>(&journal_length)},
  };
  spec.methods = {
      fastcall_def("set_tuple_constructor", &set_tuple_constructor, "set_tuple_constructor($self, constructor)\n--\n\n"),
      fastcall_def("capture", &capture, "capture($self, values, enqueued_order)\n--\n\n"),
      fastcall_def("bind", &bind, "bind($self, index, class_id, render_id, order, selector)\n--\n\n"),
      fastcall_def("settle", &settle, "settle($self, index, order, state)\n--\n\n"),
      fastcall_def("retire_many", &retire_many,
                   "retire_many($self, indexes, order, retired, queue_retired, queue_failed)\n--\n\n"),
      fastcall_def("retire_output", &retire_output, "retire_output($self, tables, inputs, order, states)\n--\n\n"),
      fastcall_def("invocation", &invocation, "invocation($self, index)\n--\n\n"),
      fastcall_def("queue", &queue, "queue($self, index)\n--\n\n"),
      noargs_def("invocations", &invocations, "invocations($self)\n--\n\n"),
      noargs_def("queues", &queues, "queues($self)\n--\n\n"),
      fastcall_def("set_invocation", &set_invocation, "set_invocation($self, index, value)\n--\n\n"),
      fastcall_def("set_queue", &set_queue, "set_queue($self, index, value)\n--\n\n"),
  };
  return spec;
}

TypeCell journal_cell(describe_journal);

}  // namespace

TypeCell& journal_type() { return journal_cell; }

// With order 10 and three rows, the middle one having a queue state equal to queue_failed, all
// three get the retired lifecycle; the first is settled at 11, the third at 12, and 12 is
// returned. The failed entry uses up no number and keeps its queue fields. An index listed twice
// is processed twice.
PyResult<PyRef> journal_retire_row(JournalState& state, std::span<const size_t> indexes, PyObject* order,
                                   PyObject* retired, PyObject* queue_retired, PyObject* queue_failed) {
  PyRef counter = PyRef::borrow(order);
  PyObject* one = PyLong_FromLong(1);
  if (one == nullptr) return fail_fetch();
  PyRef owned_one = PyRef::steal(one);
  for (size_t index : indexes) {
    OWNERSHIP_ASSIGN(row, row_at(state, index));
    row->lifecycle = PyRef::borrow(retired);
    row->invocation_object = PyRef();
    // Python equality may run the caller's code and may fail. The row then already has its new
    // lifecycle, with its queue entry unchanged.
    OWNERSHIP_ASSIGN(failed, py_objects_equal(row->queue_state.get(), queue_failed));
    if (failed) continue;
    // Adding makes a new object, so the caller's order and the orders stored in earlier rows keep
    // their values; Python integers do not overflow here.
    PyObject* next = PyNumber_Add(counter.get(), one);
    if (next == nullptr) return fail_fetch();
    counter = PyRef::steal(next);
    row->settle_order = counter;
    row->queue_state = PyRef::borrow(queue_retired);
    row->queue_object = PyRef();
  }
  return counter;
}

}  // namespace yelmo::bindings::ownership
