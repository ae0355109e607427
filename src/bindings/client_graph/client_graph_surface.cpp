// The `client_graph` submodule: canonical client-graph JSON and its revision. The walk over the
// Python value is here; quoting, key order and numbers are plain C++ (client_graph/canonical_json).
// Containers are read the way other threads may share them: a list one item at a time under its
// critical section, a dict's members collected once under its own (a dict that changes meanwhile is
// an internal fault). Nesting is bounded by the interpreter's recursion check, so a list that
// contains itself raises RecursionError rather than exhausting the stack.
#include <algorithm>
#include <string>
#include <vector>

#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/critical_section.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "bindings/runtime/recursion_guard.h"
#include "client_graph/canonical_json.h"
#include "support/sha256.h"

namespace yelmo::bindings {
namespace {

namespace cg = client_graph;

constexpr const char* kCanonicalJsonDoc =
    "canonical_json_and_revision(value)\n--\n\n"
    "Canonicalize one strict client-graph JSON value and hash those exact bytes.";

support::Unexpected<PyError> value_error(std::string_view message) {
  return fail(PyExc_ValueError, std::string(message));
}

// The UTF-16 code units of a str (lone surrogates included). Text that is not UTF-8 (it holds
// lone surrogates) is taken through the object's own encode("utf-16-be", "surrogatepass").
PyResult<std::u16string> client_graph_utf16_units(PyObject* text) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size)) {
    return cg::utf16_units(std::string_view(utf8, static_cast<size_t>(size)));
  }
  PyErr_Clear();
  PyRef encoded = PyRef::steal(PyObject_CallMethod(text, "encode", "ss", "utf-16-be", "surrogatepass"));
  if (!encoded) return fail_fetch();
  if (!PyBytes_Check(encoded.get())) {
    return fail(cannot_cast(encoded.get(), "bytes"));
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(encoded.get()));
  const size_t length = static_cast<size_t>(PyBytes_GET_SIZE(encoded.get()));
  std::u16string units(length / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  }
  return units;
}

PyResult<Unit> client_graph_write_json_string(PyObject* text, support::ByteBuffer& out) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size)) {
    cg::write_json_string(std::string_view(utf8, static_cast<size_t>(size)), out);
    return Unit{};
  }
  PyErr_Clear();
  auto units = client_graph_utf16_units(text);
  if (!units.ok()) return fail(std::move(units).error());
  cg::write_json_string_utf16(units.value(), out);
  return Unit{};
}

// One dict member while its dict is written: strong references to the key and the value, and the
// key's UTF-8 (owned by the key object; null when the key is not UTF-8).
struct Member {
  PyObject* key;
  PyObject* value;
  const char* utf8;
  size_t size;

  std::string_view text() const { return std::string_view(utf8, size); }
};

// Releases the members above the frame's base when a dict's frame ends, also on an error or a fault.
class MemberFrame {
 public:
  explicit MemberFrame(std::vector<Member>& members) : members_(members), base_(members.size()) {}
  ~MemberFrame() {
    for (size_t i = base_; i < members_.size(); ++i) {
      Py_DECREF(members_[i].key);
      Py_DECREF(members_[i].value);
    }
    members_.resize(base_);
  }
  MemberFrame(const MemberFrame&) = delete;
  MemberFrame& operator=(const MemberFrame&) = delete;
  size_t base() const { return base_; }

 private:
  std::vector<Member>& members_;
  size_t base_;
};

// The growing output of one walk, and the members of the dicts being written, innermost last. A
// dict's members are collected once, sorted in place and written; nested dicts stack theirs above,
// so one member buffer serves the whole walk.
struct ClientGraphBuffer {
  support::ByteBuffer bytes{16384};
  std::vector<Member> members;
};

PyResult<Unit> client_graph_write_value(PyObject* value, ClientGraphBuffer& out);

PyResult<Unit> write_list(PyObject* list, ClientGraphBuffer& out) {
  const Py_ssize_t initial = PyList_Size(list);
  out.bytes.put('[');
  for (Py_ssize_t i = 0; i < initial; ++i) {
    PyRef item;
    {
      CriticalSection section(list);
      if (i >= PyList_GET_SIZE(list)) break;  // shrunk meanwhile: the walk ends at the shorter length
      item = PyRef::borrow(PyList_GET_ITEM(list, i));
    }
    if (i != 0) out.bytes.put(',');
    if (auto r = client_graph_write_value(item.get(), out); !r.ok()) return r;
  }
  out.bytes.put(']');
  return Unit{};
}

// Stable: equal keys (distinct str objects with the same UTF-16 units) keep iteration order.
void sort_members(Member* first, Member* last) {
  auto less = [](const Member& a, const Member& b) { return client_graph::utf16_less(a.text(), b.text()); };
  if (last - first > 16) {
    std::stable_sort(first, last, less);
    return;
  }
  for (Member* i = first + 1; i < last; ++i) {
    Member moving = *i;
    Member* j = i;
    for (; j > first && less(moving, *(j - 1)); --j) *j = *(j - 1);
    *j = moving;
  }
}

// The rare dict with a key that is not UTF-8 (the first such is at `first_other`; the keys before it
// are checked strs with their UTF-8 taken): every key by its UTF-16 units.
PyResult<Unit> write_dict_by_units(size_t base, size_t first_other, ClientGraphBuffer& out) {
  std::vector<Member>& members = out.members;
  struct Keyed {
    std::u16string units;
    PyObject* value;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(members.size() - base);
  for (size_t i = base; i < members.size(); ++i) {
    if (i < first_other) {
      keyed.push_back(Keyed{cg::utf16_units(members[i].text()), members[i].value});
      continue;
    }
    if (!PyUnicode_Check(members[i].key)) return value_error(cg::kKeysMustBeStrings);
    auto units = client_graph_utf16_units(members[i].key);
    if (!units.ok()) return fail(std::move(units).error());
    keyed.push_back(Keyed{std::move(units).value(), members[i].value});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.units < b.units; });
  out.bytes.put('{');
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i != 0) out.bytes.put(',');
    cg::write_json_string_utf16(keyed[i].units, out.bytes);
    out.bytes.put(':');
    if (auto r = client_graph_write_value(keyed[i].value, out); !r.ok()) return r;
  }
  out.bytes.put('}');
  return Unit{};
}

PyResult<Unit> write_dict(PyObject* dict, ClientGraphBuffer& out) {
  std::vector<Member>& members = out.members;
  MemberFrame frame(members);
  auto collected = for_each_dict_item(dict, [&](PyObject* key, PyObject* value) -> PyResult<Unit> {
    members.push_back(Member{Py_NewRef(key), Py_NewRef(value), nullptr, 0});
    return Unit{};
  });
  if (!collected.ok()) return collected;
  const size_t base = frame.base();
  for (size_t i = base; i < members.size(); ++i) {
    PyObject* key = members[i].key;
    if (!PyUnicode_Check(key)) return value_error(cg::kKeysMustBeStrings);
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(key, &size)) {
      members[i].utf8 = utf8;
      members[i].size = static_cast<size_t>(size);
      continue;
    }
    // A key with lone surrogates: this dict is sorted by UTF-16 units, from this key on checked there.
    PyErr_Clear();
    return write_dict_by_units(base, i, out);
  }
  sort_members(members.data() + base, members.data() + members.size());
  out.bytes.put('{');
  for (size_t i = base; i < members.size(); ++i) {
    if (i != base) out.bytes.put(',');
    cg::write_json_string(members[i].text(), out.bytes);
    out.bytes.put(':');
    if (auto r = client_graph_write_value(members[i].value, out); !r.ok()) return r;
  }
  out.bytes.put('}');
  return Unit{};
}

PyResult<Unit> write_integer(PyObject* value, support::ByteBuffer& bytes) {
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (number == -1 && PyErr_Occurred()) return fail_fetch();
  if (overflow != 0 || number < 0 || static_cast<unsigned long long>(number) > cg::kMaxClientGraphInteger) {
    return value_error(cg::kIntegerOutOfRange);
  }
  cg::write_decimal(static_cast<uint64_t>(number), bytes);
  return Unit{};
}

// Appends the canonical JSON of `value`; the first failure in writing order ends the walk.
PyResult<Unit> client_graph_write_value(PyObject* value, ClientGraphBuffer& out) {
  support::ByteBuffer& bytes = out.bytes;
  if (value == Py_None) {
    bytes.append("null");
  } else if (value == Py_True) {
    bytes.append("true");
  } else if (value == Py_False) {
    bytes.append("false");
  } else if (PyLong_Check(value)) {
    return write_integer(value, bytes);
  } else if (PyFloat_Check(value)) {
    auto number = cg::integer_of_double(PyFloat_AS_DOUBLE(value));
    if (!number.ok()) return value_error(number.error());
    cg::write_decimal(number.value(), bytes);
  } else if (PyUnicode_Check(value)) {
    return client_graph_write_json_string(value, bytes);
  } else if (PyList_Check(value) || PyDict_Check(value)) {
    RecursionGuard guard(" while writing client-graph JSON");
    if (!guard.entered()) return fail_fetch();
    return PyList_Check(value) ? write_list(value, out) : write_dict(value, out);
  } else {
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(value)));
    if (!name) return fail_fetch();
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), &size);
    if (utf8 == nullptr) return fail_fetch();
    return value_error(std::string(cg::kUnsupportedValue) + std::string(utf8, static_cast<size_t>(size)));
  }
  return Unit{};
}

constexpr Param kCanonicalJsonParams[] = {{"value"}};

PyObject* canonical_json_and_revision(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<1> bound;
    if (auto r = bind_fastcall({"canonical_json_and_revision()", kCanonicalJsonParams}, args, nargs, kwnames,
                               bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    ClientGraphBuffer buffer;
    if (auto r = client_graph_write_value(bound[0], buffer); !r.ok()) return fail(std::move(r).error());
    const std::string_view json = buffer.bytes.view();
    PyRef revision = new_str(support::sha256_hex(json));
    PyRef text = new_str(json);
    PyObject* pair = PyTuple_Pack(2, text.get(), revision.get());
    if (pair == nullptr) api_call_failed();
    return PyRef::steal(pair);
  });
}

PyMethodDef canonical_json_and_revision_def =
    fastcall_def("canonical_json_and_revision", &canonical_json_and_revision, kCanonicalJsonDoc);

}  // namespace

std::span<const SurfaceItem> client_graph_surface() {
  static const SurfaceItem items[] = {SurfaceItem::of(canonical_json_and_revision_def)};
  return items;
}

}  // namespace yelmo::bindings
