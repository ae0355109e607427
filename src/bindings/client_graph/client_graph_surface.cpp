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

// Leaves the interpreter's recursion check on every exit of one nesting level.
class RecursionGuard {
 public:
  RecursionGuard() : entered_(Py_EnterRecursiveCall(" while writing client-graph JSON") == 0) {}
  ~RecursionGuard() {
    if (entered_) Py_LeaveRecursiveCall();
  }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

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

PyResult<Unit> client_graph_write_json_string(PyObject* text, std::string& out) {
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

PyResult<Unit> client_graph_write_value(PyObject* value, std::string& out);

PyResult<Unit> write_list(PyObject* list, std::string& out) {
  const Py_ssize_t initial = PyList_Size(list);
  out += '[';
  for (Py_ssize_t i = 0; i < initial; ++i) {
    PyRef item;
    {
      CriticalSection section(list);
      if (i >= PyList_GET_SIZE(list)) break;  // shrunk meanwhile: the walk ends at the shorter length
      item = PyRef::borrow(PyList_GET_ITEM(list, i));
    }
    if (i != 0) out += ',';
    if (auto r = client_graph_write_value(item.get(), out); !r.ok()) return r;
  }
  out += ']';
  return Unit{};
}

struct Member {
  PyRef key;
  PyRef value;
  std::string_view utf8;  // the key's UTF-8, owned by the key object
  std::u16string units;   // filled only when some key of the dict is not UTF-8
};

PyResult<Unit> write_dict(PyObject* dict, std::string& out) {
  std::vector<Member> members;
  auto collected = for_each_dict_item(dict, [&](PyObject* key, PyObject* value) -> PyResult<Unit> {
    members.push_back(Member{PyRef::borrow(key), PyRef::borrow(value), {}, {}});
    return Unit{};
  });
  if (!collected.ok()) return collected;
  bool all_utf8 = true;
  for (Member& member : members) {
    if (!PyUnicode_Check(member.key.get())) return value_error(cg::kKeysMustBeStrings);
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(member.key.get(), &size)) {
      member.utf8 = std::string_view(utf8, static_cast<size_t>(size));
      continue;
    }
    PyErr_Clear();
    all_utf8 = false;
    auto units = client_graph_utf16_units(member.key.get());
    if (!units.ok()) return fail(std::move(units).error());
    member.units = std::move(units).value();
  }
  if (all_utf8) {
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return cg::utf16_less(a.utf8, b.utf8); });
  } else {
    for (Member& member : members) {
      if (member.units.empty() && !member.utf8.empty()) member.units = cg::utf16_units(member.utf8);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.units < b.units; });
  }
  out += '{';
  for (size_t i = 0; i < members.size(); ++i) {
    if (i != 0) out += ',';
    const Member& member = members[i];
    if (all_utf8) {
      cg::write_json_string(member.utf8, out);
    } else {
      cg::write_json_string_utf16(member.units, out);
    }
    out += ':';
    if (auto r = client_graph_write_value(member.value.get(), out); !r.ok()) return r;
  }
  out += '}';
  return Unit{};
}

PyResult<Unit> write_integer(PyObject* value, std::string& out) {
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (number == -1 && PyErr_Occurred()) return fail_fetch();
  if (overflow != 0 || number < 0 || static_cast<unsigned long long>(number) > cg::kMaxClientGraphInteger) {
    return value_error(cg::kIntegerOutOfRange);
  }
  cg::write_decimal(static_cast<uint64_t>(number), out);
  return Unit{};
}

// Appends the canonical JSON of `value`; the first failure in writing order ends the walk.
PyResult<Unit> client_graph_write_value(PyObject* value, std::string& out) {
  if (value == Py_None) {
    out.append("null");
  } else if (value == Py_True) {
    out.append("true");
  } else if (value == Py_False) {
    out.append("false");
  } else if (PyLong_Check(value)) {
    return write_integer(value, out);
  } else if (PyFloat_Check(value)) {
    auto number = cg::integer_of_double(PyFloat_AS_DOUBLE(value));
    if (!number.ok()) return value_error(number.error());
    cg::write_decimal(number.value(), out);
  } else if (PyUnicode_Check(value)) {
    return client_graph_write_json_string(value, out);
  } else if (PyList_Check(value) || PyDict_Check(value)) {
    RecursionGuard guard;
    if (!guard.entered()) return fail_fetch();
    return PyList_Check(value) ? write_list(value, out) : write_dict(value, out);
  } else {
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(value)));
    if (!name) return fail_fetch();
    PyRef text = PyRef::steal(PyObject_Str(name.get()));
    if (!text) return fail_fetch();
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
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
    std::string json;
    if (auto r = client_graph_write_value(bound[0], json); !r.ok()) return fail(std::move(r).error());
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
