// The browser-script analyses of `template_parser`: argument binding and the conversion of the
// analyses' records into tuples and lists. The analyses themselves are plain C++
// (template_parser/browser/); none raises for bad JavaScript.
#include "bindings/template_parser/browser_script_surface.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "support/debug_form.h"
#include "template_parser/browser/browser_expression.h"
#include "template_parser/browser/component_analysis.h"

namespace yelmo::bindings {
namespace {

namespace tp = template_parser;

// Runs JavaScript analyses over source text from Python and flattens their records into tuples and
// lists of names and offsets. Each entry point binds its arguments, views the text, runs one
// analysis, then builds the result bottom-up from small helpers. Those helpers pass references by
// ownership: a value released into a tuple or list belongs to it from then on. Unparsable input is
// reported through a leading `ok` flag where the result has one, and not as an exception.
constexpr const char* kBrowserSourceDoc =
    "analyze_browser_source(input, mode)\n--\n\n"
    "Parse one Alpine expression/statement and return exact free identifier ranges.";
constexpr const char* kScopeWritesDoc =
    "analyze_component_scope_writes(input)\n--\n\n"
    "Return direct synchronous `$component` scope writes and their source ranges.";
constexpr const char* kComponentSourceDoc =
    "analyze_component_source(input)\n--\n\nReturn detached source facts for runtime `$component` initializers.";
constexpr const char* kComponentMembersDoc =
    "analyze_component_members(input)\n--\n\n"
    "Return proven context members and their exact authored UTF-8 byte ranges.";

constexpr Param kBrowserSourceParams[] = {{"input"}, {"mode"}};
constexpr Param kInputParams[] = {{"input"}};

// Turns a null from the C API into a call to api_call_failed, so the builders below can return a
// plain PyRef and be nested without a test at each step.
PyRef checked(PyObject* object) {
  if (object == nullptr) api_call_failed();
  return PyRef::steal(object);
}

PyRef text(const std::string& value) { return new_str(value); }

// A list of the converted items of `items`.
template <typename T, typename Convert>
PyRef list_of(const std::vector<T>& items, Convert&& convert) {
  // The list is created at full length with empty slots, so each index has to be filled before
  // Python code can see it. PyList_SET_ITEM steals the reference, hence the release.
  PyRef list = checked(PyList_New(static_cast<Py_ssize_t>(items.size())));
  for (size_t i = 0; i < items.size(); ++i) {
    PyRef item = convert(items[i]);
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Takes over one reference from each pointer. Callers must pass released or new references; a
// borrowed one would be dropped once too often when the tuple dies.
PyRef tuple_of(std::initializer_list<PyObject*> values) {
  PyRef tuple = checked(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
  Py_ssize_t i = 0;
  for (PyObject* value : values) PyTuple_SET_ITEM(tuple.get(), i++, value);
  return tuple;
}

// PyRef::steal takes ownership, so the shared True or False object gets a new reference first.
PyRef bool_of(bool value) { return PyRef::steal(Py_NewRef(value ? Py_True : Py_False)); }

// One str per distinct name of a result: a name used many times is converted once. The views
// point into the result records, which outlive the conversion.
class NameTexts {
 public:
  // try_emplace inserts an empty PyRef for an unseen name, and the str is made just in that case.
  // For the names a, b, a it makes two strs and returns three references, the first and third to
  // the same object.
  PyRef get(std::string_view name) {
    auto [found, inserted] = texts_.try_emplace(name);
    if (inserted) found->second = new_str(name);
    return found->second;
  }

 private:
  std::unordered_map<std::string_view, PyRef> texts_;
};

// `name` must be the string inside the result record, not a temporary, because NameTexts keeps a
// view of it as a key.
PyRef name_range(NameTexts& names, const std::string& name, uint32_t start, uint32_t end) {
  return tuple_of({names.get(name).release(), new_u64(start).release(), new_u64(end).release()});
}

// Each write becomes five items: the name, the start and end of the name, then the start and end
// of the value.
PyRef writes_list(const std::vector<tp::ScopeWrite>& writes) {
  return list_of(writes, [](const tp::ScopeWrite& w) {
    return tuple_of({text(w.name).release(), new_u64(w.name_start).release(), new_u64(w.name_end).release(),
                     new_u64(w.value_start).release(), new_u64(w.value_end).release()});
  });
}

// Binds the one `input` parameter of the component analyses and views its UTF-8.
PyResult<std::string_view> bind_input(const char* display, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  // The returned view outlives `bound`, so it relies on the argument object, which the caller
  // holds for the whole call.
  Bound<1> bound;
  if (auto r = bind_fastcall({display, kInputParams}, args, nargs, kwnames, bound.data()); !r.ok()) {
    return fail(std::move(r).error());
  }
  return convert_argument("input", bound[0], extract_text_view);
}

PyObject* analyze_browser_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound;
    if (auto r = bind_fastcall({"analyze_browser_source()", kBrowserSourceParams}, args, nargs, kwnames,
                               bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    auto input = convert_argument("input", bound[0], extract_text_view);
    if (!input.ok()) return fail(std::move(input).error());
    auto mode = convert_argument("mode", bound[1], extract_text_view);
    if (!mode.ok()) return fail(std::move(mode).error());
    // Set in both accepted branches; the remaining branch returns before it is read. The match is
    // exact, so "Expression" with a capital raises ValueError with the given text quoted in the
    // message.
    tp::BrowserMode chosen;
    if (mode.value() == "expression") {
      chosen = tp::BrowserMode::Expression;
    } else if (mode.value() == "statement") {
      chosen = tp::BrowserMode::Statement;
    } else {
      std::string message = "unknown browser analysis mode: ";
      support::append_debug_text(message, mode.value());
      return fail(PyExc_ValueError, std::move(message));
    }
    tp::BrowserAnalysis analysis = tp::analyze_browser_source(input.value(), chosen);
    // Declared after `analysis`, so it is destroyed first and its keys do not outlive the names
    // they view.
    NameTexts names;
    PyRef refs = list_of(analysis.refs, [&](const tp::BrowserReference& r) {
      return name_range(names, r.name, r.start, r.end);
    });
    return tuple_of({bool_of(analysis.ok).release(), refs.release()});
  });
}

PyObject* analyze_component_scope_writes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    auto input = bind_input("analyze_component_scope_writes()", args, nargs, kwnames);
    if (!input.ok()) return fail(std::move(input).error());
    // The temporary facts live until the end of this full expression, by which time the list has
    // been built. The result is the bare list of writes, without the `ok` flag.
    return writes_list(tp::component_scope_analysis(input.value()).writes);
  });
}

PyObject* analyze_component_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    auto input = bind_input("analyze_component_source()", args, nargs, kwnames);
    if (!input.ok()) return fail(std::move(input).error());
    // The same analysis as in analyze_component_scope_writes, here returned in full: flag,
    // references, bindings and writes.
    tp::ComponentSourceFacts facts = tp::component_scope_analysis(input.value());
    NameTexts names;
    PyRef refs = list_of(facts.refs, [&](const tp::SourceReference& r) { return name_range(names, r.name, r.start, r.end); });
    PyRef bindings = list_of(facts.bindings, [](const tp::ContextBindingFacts& b) {
      // A binding carries its own list of uses as nested pairs, so one used at 10 to 13 and 20 to
      // 23 ends with [(10, 13), (20, 23)].
      PyRef ranges = list_of(b.references, [](const tp::ByteRange& r) {
        return tuple_of({new_u64(r.start).release(), new_u64(r.end).release()});
      });
      return tuple_of({text(b.key).release(), text(b.local).release(), new_u64(b.start).release(),
                       new_u64(b.end).release(), ranges.release()});
    });
    PyRef writes = writes_list(facts.writes);
    return tuple_of({bool_of(facts.ok).release(), refs.release(), bindings.release(), writes.release()});
  });
}

PyObject* analyze_component_members(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    auto input = bind_input("analyze_component_members()", args, nargs, kwnames);
    if (!input.ok()) return fail(std::move(input).error());
    tp::ComponentMembers result = tp::component_member_analysis(input.value());
    // Each member is six items: the context and member names, then the range of the object and the
    // range of the property, kept apart so that either can be located alone.
    PyRef members = list_of(result.members, [](const tp::ContextMember& m) {
      return tuple_of({text(m.context).release(), text(m.member).release(), new_u64(m.object_start).release(),
                       new_u64(m.object_end).release(), new_u64(m.property_start).release(),
                       new_u64(m.property_end).release()});
    });
    return tuple_of({bool_of(result.ok).release(), members.release()});
  });
}

}  // namespace

// These definitions sit outside the unnamed namespace because the header declares them extern. The
// functions they point to stay local to this file.
PyMethodDef analyze_browser_source_def =
    fastcall_def("analyze_browser_source", &analyze_browser_source, kBrowserSourceDoc);
PyMethodDef analyze_component_scope_writes_def =
    fastcall_def("analyze_component_scope_writes", &analyze_component_scope_writes, kScopeWritesDoc);
PyMethodDef analyze_component_source_def =
    fastcall_def("analyze_component_source", &analyze_component_source, kComponentSourceDoc);
PyMethodDef analyze_component_members_def =
    fastcall_def("analyze_component_members", &analyze_component_members, kComponentMembersDoc);

}  // namespace yelmo::bindings
