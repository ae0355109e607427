// Value classes: Python classes whose objects each own one plain record (their payload) and
// expose it read-only. Written once here and driven by tables, so that a class is described by
// its record's field list and a few constants rather than by code of its own.
//
// The conventions every value class shares:
//   - the object is the interpreter's header, the record, and an atomic borrow flag (used only by
//     the classes that declare one; nothing here ever takes exclusive use, so readers never wait);
//   - construction binds the arguments by the field table (Binder texts) and converts them by the
//     field's C++ type, in parameter order unless the class gives another order;
//   - one property per field: a read takes shared access, copies the field, releases access and
//     converts the copy into new Python objects (records stay records until they cross);
//   - __repr__ is "Name(field=debug form, ...)", the debug forms of support/debug_form.h;
//   - field-wise equality makes a class unhashable; identity classes keep object's == and hash;
//   - variant classes of a union record are class attributes of the union's base class.
//
// A class description C (a struct of constants, see tree_classes.cpp) names:
//   Record      the stored record type;
//   View        (variant classes only) the alternative of Record's `value` variant whose fields
//               the class exposes; the object still stores the whole union record;
//   Value       (single-value variants only) the alternative held as the one item `_0`;
//   kName, kDoc, kBorrowFlag, kEquality, kConstructible; optionally kSubclassable, Base (the
//   description of the base class), kOrder (conversion order), check(view) (a last check of the
//   converted record, before the object is made), repr(record), extend(spec).
// Records that cross into Python name their class through a PyClass<R> specialisation, and
// records that print through a RecordInfo<R> specialisation (name and field table).
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bindings/runtime/binder.h"
#include "bindings/runtime/borrow_flag.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/critical_section.h"
#include "bindings/runtime/panic.h"
#include "bindings/runtime/type_cell.h"
#include "support/debug_form.h"

namespace yelmo::bindings {

// ---------------------------------------------------------------------------------------------
// Record tables

enum FieldFlags : unsigned {
  kDefaulted = 1u << 0,    // the parameter may be left out: the field is then value-initialised
  kNoneIsEmpty = 1u << 1,  // None given: the field is value-initialised (an empty list)
  kStrictInt = 1u << 2,    // extract_strict_int_argument; its texts carry no argument prefix
  kNotInRepr = 1u << 3,    // left out of the class's __repr__ (the debug form keeps it)
};

template <typename R, typename T>
struct Field {
  using Type = T;
  const char* name;
  T R::*member;
  const char* doc = nullptr;
  unsigned flags = 0;
};

// Specialised per record: `static constexpr const char* kName` (the name of its debug form) and
// `static constexpr auto kFields = std::tuple{Field{...}, ...}`, the fields in declared order.
template <typename R>
struct RecordInfo {};

template <typename R>
constexpr size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordInfo<R>::kFields)>>;
}

template <typename R, size_t I>
constexpr const auto& field_at() {
  return std::get<I>(RecordInfo<R>::kFields);
}

template <typename R, size_t I>
using FieldType = typename std::remove_cvref_t<decltype(field_at<R, I>())>::Type;

// Calls `each(field)` for every field of R in declared order.
template <typename R, typename Each>
void for_each_field(Each&& each) {
  std::apply([&](const auto&... field) { (each(field), ...); }, RecordInfo<R>::kFields);
}

// ---------------------------------------------------------------------------------------------
// Boxes: the object layout, and the conversions between records and objects

// Specialised per record that has a Python class:
//   static constexpr const char* kName;   the class name that cast errors print
//   static constexpr bool kBorrowFlag;    whether readers take shared access
//   static TypeCell& cell();              the class every instance belongs to
//   static TypeCell& cell_for(const R&);  the class a record is boxed in (a union's variant)
template <typename R>
struct PyClass;

template <typename R>
struct Box {
  PyObject ob_base;
  R record;
  BorrowFlag flag;
};

// A record read in place. For a class with a borrow flag the shared access is held until this
// goes; the object it was taken from must outlive it.
template <typename R>
class SharedRecord {
 public:
  SharedRecord(const R& record, std::optional<SharedBorrow> borrow)
      : record_(&record), borrow_(std::move(borrow)) {}
  const R& operator*() const { return *record_; }
  const R* operator->() const { return record_; }

 private:
  const R* record_;
  std::optional<SharedBorrow> borrow_;
};

// Shared access to the record of `object`, which must be a box of R.
template <typename R>
PyResult<SharedRecord<R>> share_box(PyObject* object) {
  auto* box = reinterpret_cast<Box<R>*>(object);
  if constexpr (PyClass<R>::kBorrowFlag) {
    SharedBorrow borrow(box->flag);
    if (!borrow.ok()) return fail(already_mutably_borrowed());
    return SharedRecord<R>(box->record, std::move(borrow));
  } else {
    return SharedRecord<R>(box->record, std::nullopt);
  }
}

// Moves `record` into a new object of `type` (its allocation function; the flag starts free).
// On failure the pending error (SystemError when none) is returned and the record is freed.
template <typename R>
PyResult<PyRef> allocate_box(PyTypeObject* type, R&& record) {
  allocfunc alloc = type->tp_alloc != nullptr ? type->tp_alloc : PyType_GenericAlloc;
  PyObject* object = alloc(type, 0);
  if (object == nullptr) return fail_fetch();
  auto* box = reinterpret_cast<Box<R>*>(object);
  new (&box->record) R(std::move(record));
  new (&box->flag) BorrowFlag();
  return PyRef::steal(object);
}

template <typename R>
void box_dealloc(PyObject* object) noexcept {
  auto* box = reinterpret_cast<Box<R>*>(object);
  box->record.~R();
  box->flag.~BorrowFlag();
  PyTypeObject* type = Py_TYPE(object);
  type->tp_free(object);
  Py_DECREF(type);  // instances of heap types hold a reference to their type
}

// The record of `object` in place, under shared access; TypeError "'{}' object cannot be cast as
// '{class}'" for an object of another class.
template <typename R>
PyResult<SharedRecord<R>> boxed_extract_ref(PyObject* object) {
  PyTypeObject* type = PyClass<R>::cell().get_or_fault();
  if (!PyObject_TypeCheck(object, type)) return fail(cannot_cast(object, PyClass<R>::kName));
  return share_box<R>(object);
}

// A deep copy of the record of `object` (the copy is the caller's; the object is not kept).
template <typename R>
PyResult<R> boxed_extract_clone(PyObject* object) {
  auto shared = boxed_extract_ref<R>(object);
  if (!shared.ok()) return fail(std::move(shared).error());
  return R(*shared.value());
}

// Moves `record` into a new object of its class.
template <typename R>
PyResult<PyRef> boxed_into_object(R record) {
  PyTypeObject* type = PyClass<R>::cell_for(record).get_or_fault();
  return allocate_box<R>(type, std::move(record));
}

// ---------------------------------------------------------------------------------------------
// Field values by C++ type: from Python (constructor arguments), to Python (property reads, the
// value moved in) and the debug form. The primary template serves records with a Python class.

template <typename R>
void debug_record(std::string& out, const R& record);

// The conversions of a record with a Python class; a Value specialisation for a record whose
// debug form is not the plain record form (a union, an enumeration) derives from it.
template <typename T>
struct BoxedValue {
  static PyResult<T> from_py(PyObject* value) { return boxed_extract_clone<T>(value); }
  static PyResult<PyRef> to_py(T&& value) { return boxed_into_object<T>(std::move(value)); }
};

template <typename T>
struct Value : BoxedValue<T> {
  static void debug_fmt(std::string& out, const T& value) { debug_record(out, value); }
};

template <>
struct Value<std::string> {
  static PyResult<std::string> from_py(PyObject* value) { return extract_text(value); }
  static PyResult<PyRef> to_py(std::string&& value) { return new_str(value); }
  static void debug_fmt(std::string& out, const std::string& value) { support::append_debug_text(out, value); }
};

template <>
struct Value<uint32_t> {
  static PyResult<uint32_t> from_py(PyObject* value) { return extract_u32(value); }
  static PyResult<PyRef> to_py(uint32_t&& value) { return new_u64(value); }
  static void debug_fmt(std::string& out, uint32_t value) { support::append_debug_unsigned(out, value); }
};

template <>
struct Value<bool> {
  static PyResult<bool> from_py(PyObject* value) { return extract_bool(value); }
  static PyResult<PyRef> to_py(bool&& value) { return to_py_bool(value); }
  static void debug_fmt(std::string& out, bool value) { support::append_debug_bool(out, value); }
};

template <>
struct Value<char32_t> {
  static PyResult<char32_t> from_py(PyObject* value) { return extract_char(value); }
  static PyResult<PyRef> to_py(char32_t&& value) {
    PyObject* text = PyUnicode_FromOrdinal(static_cast<int>(value));
    if (text == nullptr) api_call_failed();
    return PyRef::steal(text);
  }
  static void debug_fmt(std::string& out, char32_t value) { support::append_debug_char(out, value); }
};

template <>
struct Value<std::pair<uint32_t, uint32_t>> {
  using Pair = std::pair<uint32_t, uint32_t>;
  static PyResult<Pair> from_py(PyObject* value) { return extract_u32_pair(value); }
  static PyResult<PyRef> to_py(Pair&& value) {
    PyRef first = new_u64(value.first);
    PyRef second = new_u64(value.second);
    PyObject* tuple = PyTuple_Pack(2, first.get(), second.get());
    if (tuple == nullptr) return fail_fetch();
    return PyRef::steal(tuple);
  }
  static void debug_fmt(std::string& out, const Pair& value) {
    out.push_back('(');
    support::append_debug_unsigned(out, value.first);
    out += ", ";
    support::append_debug_unsigned(out, value.second);
    out.push_back(')');
  }
};

// A value that may be absent (`Maybe` is std::optional<T> or a type with its interface: empty by
// default, built from a T, has_value() and `*`): None in Python when absent.
template <typename Maybe, typename T>
struct MaybeValue {
  static PyResult<Maybe> from_py(PyObject* value) {
    if (value == Py_None) return Maybe();
    auto inner = Value<T>::from_py(value);
    if (!inner.ok()) return fail(std::move(inner).error());
    return Maybe(std::move(inner).value());
  }
  static PyResult<PyRef> to_py(Maybe&& value) {
    if (!value.has_value()) return PyRef::none();
    return Value<T>::to_py(std::move(*value));
  }
  static void debug_fmt(std::string& out, const Maybe& value) {
    if (!value.has_value()) {
      out += "None";
      return;
    }
    out += "Some(";
    Value<T>::debug_fmt(out, *value);
    out.push_back(')');
  }
};

template <typename T>
struct Value<std::optional<T>> : MaybeValue<std::optional<T>, T> {};

// The length of a sequence argument only sizes the first allocation, so a huge or failing
// __len__ changes nothing but the reservation.
inline constexpr Py_ssize_t kMaxReservedItems = 4096;

template <typename T>
struct Value<std::vector<T>> {
  static PyResult<std::vector<T>> from_py(PyObject* value) {
    std::vector<T> items;
    if (!PyUnicode_Check(value) && PySequence_Check(value)) {
      Py_ssize_t length = PyObject_Length(value);
      if (length < 0) {
        PyErr_Clear();
      } else {
        items.reserve(static_cast<size_t>(std::min(length, kMaxReservedItems)));
      }
    }
    auto each = for_each_sequence_item(value, [&](PyObject* item) -> PyResult<Unit> {
      auto converted = Value<T>::from_py(item);
      if (!converted.ok()) return fail(std::move(converted).error());
      items.push_back(std::move(converted).value());
      return Unit{};
    });
    if (!each.ok()) return fail(std::move(each).error());
    return items;
  }
  static PyResult<PyRef> to_py(std::vector<T>&& items) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (list == nullptr) return fail_fetch();
    PyRef owned = PyRef::steal(list);
    for (size_t i = 0; i < items.size(); ++i) {
      auto item = Value<T>::to_py(std::move(items[i]));
      if (!item.ok()) return fail(std::move(item).error());
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), std::move(item).value().release());
    }
    return owned;
  }
  static void debug_fmt(std::string& out, const std::vector<T>& items) {
    support::DebugSeq seq(out);
    for (const T& item : items) Value<T>::debug_fmt(seq.item(), item);
    seq.finish();
  }
};

// A map keyed by text, from a dict read entry by entry inside its critical section.
template <typename V>
struct Value<std::map<std::string, V>> {
  using Map = std::map<std::string, V>;
  static PyResult<Map> from_py(PyObject* value) {
    if (!PyDict_Check(value)) return fail(cannot_cast(value, "dict"));
    Map map;
    auto each = for_each_dict_item(value, [&](PyObject* key, PyObject* item) -> PyResult<Unit> {
      auto text = Value<std::string>::from_py(key);
      if (!text.ok()) return fail(std::move(text).error());
      auto converted = Value<V>::from_py(item);
      if (!converted.ok()) return fail(std::move(converted).error());
      map.insert_or_assign(std::move(text).value(), std::move(converted).value());
      return Unit{};
    });
    if (!each.ok()) return fail(std::move(each).error());
    return map;
  }
  static PyResult<PyRef> to_py(Map&& map) {
    PyObject* dict = PyDict_New();
    if (dict == nullptr) return fail_fetch();
    PyRef owned = PyRef::steal(dict);
    for (auto& [key, item] : map) {
      PyRef key_object = new_str(key);
      auto item_object = Value<V>::to_py(std::move(item));
      if (!item_object.ok()) return fail(std::move(item_object).error());
      if (PyDict_SetItem(dict, key_object.get(), item_object.value().get()) < 0) return fail_fetch();
    }
    return owned;
  }
  static void debug_fmt(std::string& out, const Map& map) {
    support::DebugSeq seq(out, '{', '}');
    for (const auto& [key, item] : map) {
      Value<std::string>::debug_fmt(seq.item(), key);
      out += ": ";
      Value<V>::debug_fmt(out, item);
    }
    seq.finish();
  }
};

// "Name { field: value, ... }", every field in declared order.
template <typename R>
void debug_record(std::string& out, const R& record) {
  support::DebugRecord writer(out, RecordInfo<R>::kName);
  for_each_field<R>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    Value<T>::debug_fmt(writer.field(field.name), record.*field.member);
  });
  writer.finish();
}

// "{name}(field=value, ...)", the fields marked kNotInRepr left out.
template <typename R>
std::string fields_repr(std::string_view name, const R& record) {
  std::string out(name);
  out.push_back('(');
  bool first = true;
  for_each_field<R>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    if ((field.flags & kNotInRepr) != 0) return;
    if (!first) out += ", ";
    first = false;
    out += field.name;
    out.push_back('=');
    Value<T>::debug_fmt(out, record.*field.member);
  });
  out.push_back(')');
  return out;
}

// ---------------------------------------------------------------------------------------------
// Class descriptions -> type objects

enum class Equality { kIdentity, kFields };

template <typename C>
ClassSpec describe_value_class();

// The one type cell of the class described by C.
template <typename C>
TypeCell& cell_of() {
  static TypeCell cell(&describe_value_class<C>);
  return cell;
}

// The common PyClass members of a record boxed by the class described by C.
template <typename C>
struct BoxedBy {
  static constexpr const char* kName = C::kName;
  static constexpr bool kBorrowFlag = C::kBorrowFlag;
  static TypeCell& cell() { return cell_of<C>(); }
  static TypeCell& cell_for(const typename C::Record&) { return cell_of<C>(); }
};

namespace value_class_detail {

template <typename C>
struct ViewTrait {
  using type = typename C::Record;
};
template <typename C>
  requires requires { typename C::View; }
struct ViewTrait<C> {
  using type = typename C::View;
};
template <typename C>
using ViewOf = typename ViewTrait<C>::type;

template <typename C>
const ViewOf<C>& view_of(const typename C::Record& record) {
  if constexpr (std::is_same_v<ViewOf<C>, typename C::Record>) {
    return record;
  } else {
    return std::get<ViewOf<C>>(*record.value);
  }
}

template <typename C>
typename C::Record wrap_view(ViewOf<C>&& view) {
  if constexpr (std::is_same_v<ViewOf<C>, typename C::Record>) {
    return std::move(view);
  } else {
    return typename C::Record{std::move(view)};
  }
}

inline PyResult<PyRef> not_implemented() { return PyRef::borrow(Py_NotImplemented); }

template <typename C>
const std::string& new_display() {
  static const std::string display = std::string(C::kName) + ".__new__()";
  return display;
}

template <typename V, size_t... I>
constexpr auto make_params(std::index_sequence<I...>) {
  return std::array<Param, sizeof...(I)>{Param{field_at<V, I>().name, (field_at<V, I>().flags & kDefaulted) == 0}...};
}

template <typename C>
constexpr auto conversion_order() {
  constexpr size_t count = field_count<ViewOf<C>>();
  if constexpr (requires { C::kOrder; }) {
    static_assert(C::kOrder.size() == count);
    return C::kOrder;
  } else {
    std::array<size_t, count> order{};
    for (size_t i = 0; i < count; ++i) order[i] = i;
    return order;
  }
}

template <typename V, typename Seq>
struct PendingFields;
template <typename V, size_t... I>
struct PendingFields<V, std::index_sequence<I...>> {
  using type = std::tuple<std::optional<FieldType<V, I>>...>;
};

// Converts bound argument `value` (nullptr: left out) of field I into its slot.
template <typename V, size_t I, typename Pending>
PyResult<Unit> convert_field(PyObject* value, Pending& pending) {
  constexpr const auto& field = field_at<V, I>();
  using T = FieldType<V, I>;
  auto& slot = std::get<I>(pending);
  if (value == nullptr || ((field.flags & kNoneIsEmpty) != 0 && value == Py_None)) {
    slot.emplace();
    return Unit{};
  }
  if constexpr (std::is_same_v<T, uint32_t> && (field.flags & kStrictInt) != 0) {
    auto number = extract_strict_int_argument(field.name, value);
    if (!number.ok()) return fail(std::move(number).error());
    slot.emplace(number.value());
  } else {
    auto converted = convert_argument(field.name, value, [](PyObject* v) { return Value<T>::from_py(v); });
    if (!converted.ok()) return fail(std::move(converted).error());
    slot.emplace(std::move(converted).value());
  }
  return Unit{};
}

template <typename V, typename Pending, size_t... I>
PyResult<Unit> convert_nth(size_t n, PyObject* const* bound, Pending& pending, std::index_sequence<I...>) {
  PyResult<Unit> result = Unit{};
  ((n == I ? (void)(result = convert_field<V, I>(bound[I], pending)) : void()), ...);
  return result;
}

template <typename V, typename Pending, size_t... I>
V assemble(Pending&& pending, std::index_sequence<I...>) {
  return V{std::move(*std::get<I>(pending))...};
}

// tp_new of a class with a field table.
template <typename C>
PyObject* record_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    using V = ViewOf<C>;
    constexpr size_t count = field_count<V>();
    using Indices = std::make_index_sequence<count>;
    static constexpr auto params = make_params<V>(Indices{});
    std::array<PyObject*, count> bound{};
    if (auto r = bind_tuple({new_display<C>().c_str(), params}, args, kwargs, bound.data()); !r.ok()) {
      return fail(std::move(r).error());
    }
    typename PendingFields<V, Indices>::type pending;
    for (size_t n : conversion_order<C>()) {
      if (auto r = convert_nth<V>(n, bound.data(), pending, Indices{}); !r.ok()) return fail(std::move(r).error());
    }
    V view = assemble<V>(std::move(pending), Indices{});
    if constexpr (requires { C::check(view); }) {
      if (auto r = C::check(view); !r.ok()) return fail(std::move(r).error());
    }
    return allocate_box<typename C::Record>(type, wrap_view<C>(std::move(view)));
  });
}

// Property getter of field I.
template <typename C, size_t I>
PyObject* field_getter(PyObject* self, void*) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    using V = ViewOf<C>;
    using T = FieldType<V, I>;
    std::optional<T> copy;
    {
      auto shared = share_box<typename C::Record>(self);
      if (!shared.ok()) return fail(std::move(shared).error());
      copy.emplace(view_of<C>(*shared.value()).*(field_at<V, I>().member));
    }
    return Value<T>::to_py(std::move(*copy));
  });
}

template <typename C, size_t... I>
std::vector<PyGetSetDef> field_getset(std::index_sequence<I...>) {
  using V = ViewOf<C>;
  return {PyGetSetDef{field_at<V, I>().name, &field_getter<C, I>, nullptr, field_at<V, I>().doc, nullptr}...};
}

template <typename C>
PyObject* record_repr(PyObject* self) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    auto shared = share_box<typename C::Record>(self);
    if (!shared.ok()) return fail(std::move(shared).error());
    std::string text;
    if constexpr (requires { C::repr(*shared.value()); }) {
      text = C::repr(*shared.value());
    } else {
      text = fields_repr(C::kName, view_of<C>(*shared.value()));
    }
    // A nested debug form that ran out of stack left its RecursionError pending.
    if (PyErr_Occurred() != nullptr) return fail_fetch();
    return new_str(text);
  });
}

// Field-wise equality: == compares the records, != negates the full protocol's ==, the
// orderings are NotImplemented.
template <typename C>
PyObject* record_richcompare(PyObject* left, PyObject* right, int op) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    using R = typename C::Record;
    switch (op) {
      case Py_EQ: {
        PyTypeObject* type = cell_of<C>().get_or_fault();
        if (!PyObject_TypeCheck(left, type) || !PyObject_TypeCheck(right, type)) return not_implemented();
        auto a = share_box<R>(left);
        if (!a.ok()) return not_implemented();
        auto b = share_box<R>(right);
        if (!b.ok()) return not_implemented();
        return to_py_bool(*a.value() == *b.value());
      }
      case Py_NE: {
        PyObject* equal = PyObject_RichCompare(left, right, Py_EQ);
        if (equal == nullptr) return fail_fetch();
        PyRef owned = PyRef::steal(equal);
        int truth = PyObject_IsTrue(equal);
        if (truth < 0) return fail_fetch();
        return to_py_bool(truth == 0);
      }
      case Py_LT:
      case Py_LE:
      case Py_GT:
      case Py_GE:
        return not_implemented();
      default:
        throw InternalFault("invalid compareop");
    }
  });
}

// __match_args__: the field names of the class's view, in order.
template <typename C>
PyResult<PyRef> field_match_args() {
  using V = ViewOf<C>;
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(field_count<V>()));
  if (tuple == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(tuple);
  Py_ssize_t index = 0;
  for_each_field<V>([&](const auto& field) { PyTuple_SET_ITEM(tuple, index++, new_str(field.name).release()); });
  return owned;
}

// Single-value variants (a union alternative seen as a one-item tuple `_0`).
template <typename C>
PyResult<PyRef> single_value(PyObject* self) {
  using A = typename C::Value;
  auto shared = share_box<typename C::Record>(self);
  if (!shared.ok()) return fail(std::move(shared).error());
  A copy = std::get<A>(shared.value()->value);
  return Value<A>::to_py(std::move(copy));
}

template <typename C>
PyObject* single_value_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    using A = typename C::Value;
    static constexpr Param params[] = {{"_0"}};
    PyObject* bound[1] = {nullptr};
    if (auto r = bind_tuple({new_display<C>().c_str(), params}, args, kwargs, bound); !r.ok()) {
      return fail(std::move(r).error());
    }
    auto value = convert_argument("_0", bound[0], [](PyObject* v) { return Value<A>::from_py(v); });
    if (!value.ok()) return fail(std::move(value).error());
    return allocate_box<typename C::Record>(type, typename C::Record{std::move(value).value()});
  });
}

template <typename C>
PyObject* single_value_get(PyObject* self, void*) noexcept {
  return trap_object([&] { return single_value<C>(self); });
}

inline Py_ssize_t single_value_length(PyObject*) noexcept { return 1; }

template <typename C>
PyObject* single_value_item(PyObject* self, PyObject* key) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    auto index = convert_argument("idx", key, extract_u32);
    if (!index.ok()) return fail(std::move(index).error());
    if (index.value() != 0) return fail(PyExc_IndexError, "tuple index out of range");
    return single_value<C>(self);
  });
}

inline PyResult<PyRef> single_value_match_args() {
  PyRef name = new_str("_0");
  PyObject* tuple = PyTuple_Pack(1, name.get());
  if (tuple == nullptr) return fail_fetch();
  return PyRef::steal(tuple);
}

}  // namespace value_class_detail

// A class attribute whose value is the type object of the class described by V (a variant).
template <typename V>
PyResult<PyRef> variant_type_attribute() {
  auto type = cell_of<V>().get();
  if (!type.ok()) return fail(std::move(type).error());
  return PyRef::borrow(reinterpret_cast<PyObject*>(type.value()));
}

template <typename C>
ClassSpec describe_value_class() {
  namespace d = value_class_detail;
  using R = typename C::Record;
  ClassSpec spec{.name = C::kName, .doc = C::kDoc, .basicsize = sizeof(Box<R>)};
  if constexpr (requires { typename C::Base; }) spec.base = &cell_of<typename C::Base>();
  if constexpr (requires { C::kSubclassable; }) spec.subclassable = C::kSubclassable;
  spec.slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&box_dealloc<R>)});

  if constexpr (requires { typename C::Value; }) {
    spec.slots.push_back({Py_tp_new, reinterpret_cast<void*>(&d::single_value_new<C>)});
    spec.slots.push_back({Py_mp_length, reinterpret_cast<void*>(&d::single_value_length)});
    spec.slots.push_back({Py_mp_subscript, reinterpret_cast<void*>(&d::single_value_item<C>)});
    spec.getset.push_back({"_0", &d::single_value_get<C>, nullptr, nullptr, nullptr});
    spec.class_attrs.push_back({"__match_args__", &d::single_value_match_args});
  } else if constexpr (requires { RecordInfo<d::ViewOf<C>>::kFields; }) {
    using V = d::ViewOf<C>;
    spec.getset = d::field_getset<C>(std::make_index_sequence<field_count<V>()>{});
    if constexpr (C::kConstructible) spec.slots.push_back({Py_tp_new, reinterpret_cast<void*>(&d::record_new<C>)});
    if constexpr (requires { typename C::View; }) {
      spec.class_attrs.push_back({"__match_args__", &d::field_match_args<C>});
    }
  }
  // A variant class inherits the union's __repr__; every other class has its own.
  if constexpr (!requires { typename C::Base; }) {
    spec.slots.push_back({Py_tp_repr, reinterpret_cast<void*>(&d::record_repr<C>)});
  }
  if constexpr (C::kEquality == Equality::kFields) {
    spec.slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(&d::record_richcompare<C>)});
    spec.slots.push_back({Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)});
  }
  if constexpr (requires { C::extend(spec); }) C::extend(spec);
  return spec;
}

}  // namespace yelmo::bindings
