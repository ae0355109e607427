// The retirement call: strict conversion of the journal, four tables, inputs and states into the
// core's rows (relationship ID texts interned once per call), the core's three passes, and the
// write-back through journal_retire_row and record_table_set_cell.
#include "bindings/ownership/retirement.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "bindings/module/exceptions.h"
#include "bindings/ownership/record_table.h"
#include "bindings/runtime/call_routines.h"
#include "ownership/walk.h"

namespace yelmo::bindings::ownership {
namespace {

using yelmo::ownership::RelationshipId;

constexpr size_t kRelationshipTable = 0;
constexpr size_t kLinkTable = 1;
constexpr size_t kFillTable = 2;
constexpr size_t kRegionTable = 3;
constexpr std::array<size_t, 4> kTableWidths = {8, 5, 13, 11};
constexpr size_t kPrefetchRows = 16;  // how far ahead the row readers ask for memory

PyError unsupported(const char* message) { return PyError::make(unsupported_retirement_type().get(), message); }

// Relationship ID text -> dense ID, with the first str object met for each text retained (the
// objects handed back to Python). Two tables: one by object address, which answers the common case
// (rows repeat the very same str objects) with one pointer comparison, and one by text, which the
// address table falls back to; its hash is the string's own cached hash, so each text is hashed
// once. Every object entered in the address table is retained, so no address in it can be reused
// by another object during the call. A text is checked for UTF-8 when first met.
class RelationshipInterner {
 public:
  [[gnu::always_inline]] PyResult<RelationshipId> intern(PyObject* object) {
    size_t slot = address_slot(object);
    for (;; slot = (slot + 1) & by_address_mask_) {
      const ByAddress& entry = by_address_[slot];
      if (entry.object == object) return entry.id;
      if (entry.object == nullptr) break;
    }
    return intern_new_address(object, slot);
  }
  PyObject* object(RelationshipId id) const { return objects_[id].get(); }
  uint32_t size() const { return static_cast<uint32_t>(objects_.size()); }

  // Releases every retained object and empties the tables, keeping their storage for the next call
  // unless a large call grew it past kKeepSlots. Runs when a call ends, also while an allocation
  // failure unwinds: when the small tables cannot be had, the large ones are kept.
  void reset() {
    objects_.clear();
    aliases_.clear();
    address_count_ = 0;
    if (by_text_.size() > kKeepSlots || by_address_.size() > kKeepSlots) {
      try {
        *this = RelationshipInterner();
        return;
      } catch (const std::bad_alloc&) {
      }
    }
    std::fill(by_text_.begin(), by_text_.end(), ByText{});
    std::fill(by_address_.begin(), by_address_.end(), ByAddress{});
  }

 private:
  static constexpr size_t kKeepSlots = size_t{1} << 18;
  static constexpr RelationshipId kEmpty = UINT32_MAX;
  struct ByText {
    Py_hash_t hash = 0;
    RelationshipId id = kEmpty;
  };
  struct ByAddress {
    PyObject* object = nullptr;
    RelationshipId id = 0;
  };

  size_t address_slot(PyObject* object) const {  // Fibonacci hashing: allocations sit at fixed strides
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(object) * 0x9e3779b97f4a7c15ULL) >> address_shift_);
  }

  [[gnu::noinline]] PyResult<RelationshipId> intern_new_address(PyObject* object, size_t address_slot_free) {
    if (!PyUnicode_CheckExact(object)) return fail(unsupported("relationship IDs require exact str values"));
    OWNERSHIP_ASSIGN(id, intern_text(object));
    if (object != objects_[id].get()) aliases_.push_back(PyRef::borrow(object));
    by_address_[address_slot_free] = ByAddress{object, id};
    if (++address_count_ * 2 > by_address_.size()) grow_by_address();
    return id;
  }

  PyResult<RelationshipId> intern_text(PyObject* object) {
    const Py_hash_t hash = PyObject_Hash(object);
    if (hash == -1) return fail_fetch();
    size_t slot = static_cast<size_t>(hash) & by_text_mask_;
    for (;; slot = (slot + 1) & by_text_mask_) {
      const ByText& entry = by_text_[slot];
      if (entry.id == kEmpty) break;
      if (entry.hash == hash && PyUnicode_Equal(objects_[entry.id].get(), object) == 1) return entry.id;
    }
    Py_ssize_t size = 0;
    if (PyUnicode_AsUTF8AndSize(object, &size) == nullptr) {
      PyErr_Clear();
      return fail(unsupported("relationship ID is not representable as UTF-8"));
    }
    if (objects_.size() >= yelmo::ownership::kMaxRows) throw InternalFault("too many relationship IDs");
    const auto id = static_cast<RelationshipId>(objects_.size());
    objects_.push_back(PyRef::borrow(object));
    by_text_[slot] = ByText{hash, id};
    if (objects_.size() * 2 > by_text_.size()) grow_by_text();
    return id;
  }

  void grow_by_text() {
    std::vector<ByText> old = std::move(by_text_);
    by_text_.assign(old.size() * 2, ByText{});
    by_text_mask_ = by_text_.size() - 1;
    for (const ByText& entry : old) {
      if (entry.id == kEmpty) continue;
      size_t slot = static_cast<size_t>(entry.hash) & by_text_mask_;
      while (by_text_[slot].id != kEmpty) slot = (slot + 1) & by_text_mask_;
      by_text_[slot] = entry;
    }
  }

  void grow_by_address() {
    std::vector<ByAddress> old = std::move(by_address_);
    by_address_.assign(old.size() * 2, ByAddress{});
    by_address_mask_ = by_address_.size() - 1;
    --address_shift_;
    for (const ByAddress& entry : old) {
      if (entry.object == nullptr) continue;
      size_t slot = address_slot(entry.object);
      while (by_address_[slot].object != nullptr) slot = (slot + 1) & by_address_mask_;
      by_address_[slot] = entry;
    }
  }

  static constexpr size_t kInitialSlots = 256;
  std::vector<ByText> by_text_ = std::vector<ByText>(kInitialSlots);
  size_t by_text_mask_ = kInitialSlots - 1;
  std::vector<ByAddress> by_address_ = std::vector<ByAddress>(kInitialSlots);
  size_t by_address_mask_ = kInitialSlots - 1;
  unsigned address_shift_ = 64 - 8;  // 64 - log2(kInitialSlots)
  size_t address_count_ = 0;
  std::vector<PyRef> objects_;  // by ID: the first object met with each text
  std::vector<PyRef> aliases_;  // other objects with a known text, retained for the address table
};

[[gnu::noinline]] PyResult<uint64_t> u64_id_slow(PyObject* object) {
  if (!PyLong_CheckExact(object)) return fail(unsupported("relationship IDs and orders require exact int values"));
  unsigned long long value = PyLong_AsUnsignedLongLong(object);
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return fail(unsupported("relationship IDs and orders must fit u64"));
  }
  return static_cast<uint64_t>(value);
}

// Exact int from 0 to 2^64 - 1; the common small non-negative int is read inline.
[[gnu::always_inline]] inline PyResult<uint64_t> u64_id(PyObject* object) {
  if (PyLong_CheckExact(object) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(object))) {
    const Py_ssize_t compact = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(object));
    if (compact >= 0) return static_cast<uint64_t>(compact);
  }
  return u64_id_slow(object);
}


// What a retirement builds besides Python objects: the interner's tables and the plain rows and
// indexes. It is kept per thread and reused by the thread's next call: once warm, a render's
// retirement allocates (and touches fresh pages) for none of it. A call that starts while another
// runs on the same thread (Python code run by a comparison retires another journal) gets a
// workspace of its own. Rows grown past kKeepRows are given back; the interner releases its
// objects at the end of every call, so a thread's workspace never outlives a reference.
struct Workspace {
  RelationshipInterner interner;
  yelmo::ownership::OwnershipIndex index;
};

class WorkspaceLease {
 public:
  WorkspaceLease() {
    if (!busy_) {
      busy_ = true;
      workspace_ = &shared_;
    } else {
      own_ = std::make_unique<Workspace>();
      workspace_ = own_.get();
    }
    workspace_->index.rows.clear();
  }
  ~WorkspaceLease() {
    workspace_->interner.reset();
    if (workspace_ != &shared_) return;
    const yelmo::ownership::OwnershipIndex& index = shared_.index;
    if (index.rows.invocations.capacity() > kKeepRows || index.id_scratch.capacity() > kKeepRows) {
      shared_.index = yelmo::ownership::OwnershipIndex();
    }
    busy_ = false;
  }
  WorkspaceLease(const WorkspaceLease&) = delete;
  WorkspaceLease& operator=(const WorkspaceLease&) = delete;
  RelationshipInterner& interner() { return workspace_->interner; }
  yelmo::ownership::OwnershipIndex& index() { return workspace_->index; }

 private:
  static constexpr size_t kKeepRows = size_t{1} << 20;
  static thread_local Workspace shared_;  // this thread's reusable workspace
  static thread_local bool busy_;         // whether a call holds shared_
  Workspace* workspace_ = nullptr;
  std::unique_ptr<Workspace> own_;
};
thread_local Workspace WorkspaceLease::shared_;
thread_local bool WorkspaceLease::busy_ = false;

// Python equality of a cell with a state object. An exact str equals itself, so the comparison is
// skipped for the common case of the very same object; anything else runs the caller's __eq__.
[[gnu::always_inline]] inline PyResult<bool> cell_equals(PyObject* cell, PyObject* state) {
  if (cell == state && PyUnicode_CheckExact(cell)) return true;
  return py_objects_equal(cell, state);
}

// Calls `each(member)` (borrowed for the call) for every member of a set (or subclass) in its own
// iteration order; anything else is the wrong-type error naming `set`.
template <typename Each>
PyResult<Unit> for_each_set_member(PyObject* set, Each&& each) {
  if (!PySet_Check(set)) return fail(cannot_cast(set, "set"));
  PyObject* iterator = PyObject_GetIter(set);
  if (iterator == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(iterator);
  while (PyObject* member = PyIter_Next(iterator)) {
    PyRef held = PyRef::steal(member);
    OWNERSHIP_TRY(each(member));
  }
  if (PyErr_Occurred()) return fail_fetch();
  return Unit{};
}

// A new set of the retained str objects of the members of `ids`.
PyResult<PyRef> set_of(const yelmo::ownership::DenseSet& ids, const RelationshipInterner& interner) {
  PyObject* set = PySet_New(nullptr);
  if (set == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(set);
  for (size_t id = 0; id < ids.capacity() && id < interner.size(); ++id) {
    if (ids.contains(id) && PySet_Add(set, interner.object(static_cast<RelationshipId>(id))) < 0) return fail_fetch();
  }
  return owned;
}

// The four tables, exclusively borrowed for the life of this value.
class BorrowedTables {
 public:
  PyResult<Unit> take(PyObject* tables) {
    for (size_t i = 0; i < kTableWidths.size(); ++i) {
      PyObject* item = PyTuple_GET_ITEM(tables, static_cast<Py_ssize_t>(i));
      RecordTableObject* table = as_record_table(item);
      if (table == nullptr) return fail(cannot_cast(item, "RecordTable"));
      borrows_[i].emplace(table->borrow);
      if (!borrows_[i]->ok()) return fail(already_borrowed());
      if (table->state.width != kTableWidths[i]) return fail(PyExc_ValueError, "unexpected ownership table width");
      tables_[i] = &table->state;
    }
    return Unit{};
  }
  RecordTableState& operator[](size_t i) { return *tables_[i]; }

 private:
  std::array<std::optional<ExclusiveBorrow>, 4> borrows_;
  std::array<RecordTableState*, 4> tables_{};
};

// The strict cell conversions of the row readers, without a result object per cell: each returns
// false with `error` set at the first failure (rows are read tens of thousands at a time).
class RowReader {
 public:
  explicit RowReader(RelationshipInterner& interner) : interner_(interner) {}

  [[gnu::always_inline]] bool u64(PyObject* object, uint64_t& out) {
    if (PyLong_CheckExact(object) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(object))) {
      const Py_ssize_t compact = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(object));
      if (compact >= 0) {
        out = static_cast<uint64_t>(compact);
        return true;
      }
    }
    return take(u64_id_slow(object), out);
  }
  [[gnu::always_inline]] bool optional_u64(PyObject* object, std::optional<uint64_t>& out) {
    if (object == Py_None) return true;
    uint64_t value = 0;
    if (!u64(object, value)) return false;
    out = value;
    return true;
  }
  [[gnu::always_inline]] bool relationship(PyObject* object, RelationshipId& out) {
    return take(interner_.intern(object), out);
  }
  [[gnu::always_inline]] bool optional_relationship(PyObject* object, std::optional<RelationshipId>& out) {
    if (object == Py_None) return true;
    RelationshipId id = 0;
    if (!relationship(object, id)) return false;
    out = id;
    return true;
  }
  [[gnu::always_inline]] bool equals(PyObject* cell, PyObject* state, bool& out) {
    return take(cell_equals(cell, state), out);
  }
  bool refuse(PyError error) {
    error_.emplace(std::move(error));
    return false;
  }
  support::Unexpected<PyError> error() { return fail(std::move(*error_)); }

 private:
  template <typename T, typename U>
  [[gnu::always_inline]] bool take(PyResult<T> result, U& out) {
    if (result.ok()) {
      out = result.value();
      return true;
    }
    return refuse(std::move(result).error());
  }
  RelationshipInterner& interner_;
  std::optional<PyError> error_;
};

PyResult<Unit> read_invocations(const JournalState& journal, RowReader& read, yelmo::ownership::OwnershipRows& rows) {
  rows.invocations.reserve(journal.rows.size());
  const size_t count = journal.rows.size();
  for (size_t r = 0; r < count; ++r) {
    const JournalRow& journal_row = journal.rows[r];
    // The rows' objects live all over the heap: ask for a later row's tuple and its ID objects
    // early, so that the cache misses overlap instead of queueing.
    if (r + kPrefetchRows < count) {
      const JournalRow& ahead = journal.rows[r + kPrefetchRows];
      __builtin_prefetch(ahead.base.get());
      __builtin_prefetch(ahead.render_id.get());
    }
    if (r + kPrefetchRows / 2 < count) {
      PyObject* ahead = journal.rows[r + kPrefetchRows / 2].base.get();
      __builtin_prefetch(PyTuple_GET_ITEM(ahead, 0));
      __builtin_prefetch(PyTuple_GET_ITEM(ahead, 1));
      __builtin_prefetch(PyTuple_GET_ITEM(ahead, 2));
      __builtin_prefetch(PyTuple_GET_ITEM(ahead, 10));
    }
    yelmo::ownership::InvocationRow& row = rows.invocations.emplace_back();
    if (!(read.u64(journal_row.field(0), row.invocation_id) && read.u64(journal_row.field(1), row.order) &&
          read.relationship(journal_row.field(2), row.parent_id) &&
          read.optional_relationship(journal_row.render_id.get(), row.render_id) &&
          read.optional_u64(journal_row.field(10), row.region_id))) {
      return read.error();
    }
    PyObject* selectors = journal_row.selector_render_ids.get();
    if (!PyTuple_Check(selectors)) return fail(cannot_cast(selectors, "tuple"));
    row.selector_begin = static_cast<uint32_t>(rows.selector_ids.size());
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(selectors); ++i) {
      if (!read.relationship(PyTuple_GET_ITEM(selectors, i), rows.selector_ids.emplace_back())) return read.error();
    }
    if (rows.selector_ids.size() > yelmo::ownership::kMaxRows) throw InternalFault("too many selector render IDs");
    row.selector_end = static_cast<uint32_t>(rows.selector_ids.size());
  }
  return Unit{};
}

// Asks for the objects of record `r` of `table` ahead of reading them (see read_invocations).
void prefetch_record(const RecordTableState& table, size_t r) {
  if (r >= table.count) return;
  const PyRef* fields = table.cells.record(r);
  for (size_t i = 0; i < table.width; ++i) __builtin_prefetch(fields[i].get());
}

// Reads every record of `table` into a new row of `out` with `read_one(cell, row)`, which returns
// false with the reader's error set; `cell(i)` is the record's field i (borrowed).
template <typename Row, typename ReadOne>
bool read_records(const RecordTableState& table, std::vector<Row>& out, ReadOne&& read_one) {
  out.reserve(table.count);
  for (size_t r = 0; r < table.count; ++r) {
    prefetch_record(table, r + kPrefetchRows / 2);
    const PyRef* fields = table.cells.record(r);
    if (!read_one([fields](size_t field) { return fields[field].get(); }, out.emplace_back())) return false;
  }
  return true;
}

PyResult<Unit> read_tables(BorrowedTables& tables, PyObject* active, PyObject* captured, RowReader& read,
                           yelmo::ownership::OwnershipRows& rows) {
  const bool ok =
      read_records(tables[kRelationshipTable], rows.relationships, [&](auto cell, auto& row) {
        return read.u64(cell(0), row.order) && read.relationship(cell(1), row.relationship_id) &&
               read.optional_relationship(cell(5), row.parent_id) && read.equals(cell(7), active, row.active);
      }) &&
      read_records(tables[kLinkTable], rows.links, [&](auto cell, auto& row) {
        return read.u64(cell(0), row.order) && read.u64(cell(1), row.invocation_id) &&
               read.relationship(cell(2), row.target_id) && read.relationship(cell(3), row.source_id);
      }) &&
      read_records(tables[kFillTable], rows.fills, [&](auto cell, auto& row) {
        if (!PyUnicode_CheckExact(cell(3))) return read.refuse(unsupported("slot names require exact str values"));
        return read.u64(cell(0), row.fill_id) && read.u64(cell(1), row.order) &&
               read.optional_relationship(cell(5), row.parent_id) && read.optional_relationship(cell(9), row.owner_id);
      }) &&
      read_records(tables[kRegionTable], rows.regions, [&](auto cell, auto& row) {
        return read.u64(cell(0), row.region_id) && read.u64(cell(1), row.order) && read.u64(cell(2), row.fill_id) &&
               read.optional_relationship(cell(3), row.owner_id) &&
               read.optional_u64(cell(7), row.parent_region_id) && read.equals(cell(10), captured, row.captured);
      });
  if (!ok) return read.error();
  return Unit{};
}

// The retired journal rows in the iteration order of a set of their invocation IDs.
PyResult<std::vector<size_t>> journal_row_order(const yelmo::ownership::OwnershipIndex& index,
                                                const std::vector<uint32_t>& retired) {
  PyObject* set = PySet_New(nullptr);
  if (set == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(set);
  for (uint32_t row : retired) OWNERSHIP_TRY(py_set_add_u64(set, index.rows.invocations[row].invocation_id));
  std::vector<size_t> order;
  order.reserve(retired.size());
  OWNERSHIP_TRY(for_each_set_member(set, [&](PyObject* member) -> PyResult<Unit> {
    const uint64_t id = PyLong_AsUnsignedLongLong(member);
    auto row = index.invocation_by_id.find(id);
    if (!row) throw InternalFault("retired invocation ID without a journal row");
    order.push_back(*row);
    return Unit{};
  }));
  return order;
}

}  // namespace

PyResult<PyRef> retire_output_body(JournalState& state, PyObject* tables_arg, PyObject* inputs, PyObject* order,
                                   PyObject* states) {
  if (PyTuple_GET_SIZE(tables_arg) != 4 || PyTuple_GET_SIZE(inputs) != 5 || PyTuple_GET_SIZE(states) != 5) {
    return fail(PyExc_ValueError, "retirement needs four tables, five inputs and five states");
  }
  BorrowedTables tables;
  OWNERSHIP_TRY(tables.take(tables_arg));
  OWNERSHIP_TRY(u64_id(order));
  PyObject* captured = PyTuple_GET_ITEM(states, 0);
  PyObject* retired = PyTuple_GET_ITEM(states, 1);
  PyObject* queue_retired = PyTuple_GET_ITEM(states, 2);
  PyObject* queue_failed = PyTuple_GET_ITEM(states, 3);

  WorkspaceLease lease;
  RelationshipInterner& interner = lease.interner();
  OWNERSHIP_ASSIGN(root_id, interner.intern(PyTuple_GET_ITEM(inputs, 0)));
  OWNERSHIP_ASSIGN(cutoff, u64_id(PyTuple_GET_ITEM(inputs, 1)));
  PyObject* candidates = PyTuple_GET_ITEM(inputs, 2);
  OWNERSHIP_TRY(for_each_set_member(candidates, [&](PyObject* member) -> PyResult<Unit> {
    OWNERSHIP_TRY(interner.intern(member));
    return Unit{};
  }));
  yelmo::ownership::DenseSet kept_ids;
  OWNERSHIP_TRY(for_each_set_member(PyTuple_GET_ITEM(inputs, 3), [&](PyObject* member) -> PyResult<Unit> {
    OWNERSHIP_ASSIGN(id, interner.intern(member));
    kept_ids.insert(id);
    return Unit{};
  }));
  std::vector<uint64_t> kept_region_ids;
  OWNERSHIP_TRY(for_each_set_member(PyTuple_GET_ITEM(inputs, 4), [&](PyObject* member) -> PyResult<Unit> {
    OWNERSHIP_ASSIGN(id, u64_id(member));
    kept_region_ids.push_back(id);
    return Unit{};
  }));

  yelmo::ownership::OwnershipRows& rows = lease.index().rows;
  RowReader reader(interner);
  OWNERSHIP_TRY(read_invocations(state, reader, rows));
  OWNERSHIP_TRY(read_tables(tables, state.active.get(), captured, reader, rows));
  rows.relationship_count = interner.size();

  auto built = yelmo::ownership::ownership_build_index(lease.index());
  if (!built.ok()) return fail(PyExc_ValueError, std::move(built).error());
  const yelmo::ownership::OwnershipIndex& index = lease.index();
  yelmo::ownership::Propagation propagation =
      yelmo::ownership::ownership_propagate(index, root_id, cutoff, kept_ids, kept_region_ids);

  OWNERSHIP_ASSIGN(copy, py_call_method0(candidates, "copy"));
  OWNERSHIP_ASSIGN(kept_set, set_of(propagation.kept_relationships, interner));
  OWNERSHIP_ASSIGN(without_kept, py_set_difference(copy.get(), std::move(kept_set)));
  OWNERSHIP_ASSIGN(lineage_set, set_of(propagation.root_lineage, interner));
  OWNERSHIP_ASSIGN(remaining, py_set_difference(without_kept.get(), std::move(lineage_set)));
  std::vector<RelationshipId> candidate_ids;
  OWNERSHIP_TRY(for_each_set_member(remaining.get(), [&](PyObject* member) -> PyResult<Unit> {
    OWNERSHIP_ASSIGN(id, interner.intern(member));
    candidate_ids.push_back(id);
    return Unit{};
  }));

  yelmo::ownership::RetirementOutcome outcome = yelmo::ownership::ownership_retire_pass(
      index, root_id, cutoff, kept_ids, propagation, std::move(candidate_ids));
  OWNERSHIP_ASSIGN(row_order, journal_row_order(index, outcome.retired_invocations));

  // Everything the write-back needs from Python is made before the first change, so that the
  // write-back itself cannot fail halfway. The columns read here are never written.
  RecordTableState& relationships = tables[kRelationshipTable];
  RecordTableState& fills = tables[kFillTable];
  RecordTableState& regions = tables[kRegionTable];
  PyObject* moved = PyList_New(static_cast<Py_ssize_t>(outcome.fill_moves.size()));
  if (moved == nullptr) return fail_fetch();
  PyRef moved_list = PyRef::steal(moved);
  std::vector<PyObject*> owner_values;
  owner_values.reserve(outcome.fill_moves.size());
  for (size_t i = 0; i < outcome.fill_moves.size(); ++i) {
    const yelmo::ownership::FillMove& move = outcome.fill_moves[i];
    owner_values.push_back(move.owner_has_row ? record_table_cell(relationships, move.owner_row, 2) : Py_None);
    PyObject* entry = PyTuple_Pack(3, interner.object(move.owner), record_table_cell(fills, move.fill_row, 3),
                                   record_table_cell(fills, move.fill_row, 0));
    if (entry == nullptr) return fail_fetch();
    PyList_SET_ITEM(moved, static_cast<Py_ssize_t>(i), entry);
  }

  OWNERSHIP_ASSIGN(counter, journal_retire_row(state, row_order, order, retired, queue_retired, queue_failed));

  for (uint32_t row : outcome.retired_relationships) record_table_set_cell(relationships, row, 7, retired);
  for (uint32_t row : outcome.retired_links) record_table_set_cell(tables[kLinkTable], row, 4, retired);
  for (size_t i = 0; i < outcome.fill_moves.size(); ++i) {
    const yelmo::ownership::FillMove& move = outcome.fill_moves[i];
    PyRef owner_value = PyRef::borrow(owner_values[i]);
    record_table_set_cell(fills, move.fill_row, 9, interner.object(move.owner));
    record_table_set_cell(fills, move.fill_row, 10, owner_value.get());
    record_table_set_cell(fills, move.fill_row, 12, state.active.get());
  }
  for (const yelmo::ownership::RegionMove& move : outcome.region_moves) {
    if (record_table_cell(regions, move.region_row, 7) == Py_None) {
      record_table_set_cell(regions, move.region_row, 8, interner.object(move.owner));
    }
    record_table_set_cell(regions, move.region_row, 3, interner.object(move.owner));
  }
  for (uint32_t row : outcome.retired_fills) record_table_set_cell(fills, row, 12, retired);
  PyObject* region_retired = PyTuple_GET_ITEM(states, 4);
  for (uint32_t row : outcome.retired_regions) record_table_set_cell(regions, row, 10, region_retired);

  PyObject* result = PyTuple_Pack(3, moved_list.get(), counter.get(), outcome.region_moves.empty() ? Py_False : Py_True);
  if (result == nullptr) return fail_fetch();
  return PyRef::steal(result);
}

}  // namespace yelmo::bindings::ownership
