// The `template_formatter` submodule: formatting of authored template text. The functions convert
// their arguments, run the plain C++ formatter and turn its FormatError into TemplateFormatError.
#include <optional>
#include <string>

#include "bindings/module/exceptions.h"
#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/call_routines.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "bindings/template_parser/tree_objects.h"
#include "template_formatter/embedded_plan.h"
#include "template_formatter/python.h"
#include "template_formatter/template_formatter.h"

namespace yelmo::bindings {
namespace {

namespace tf = template_formatter;
namespace tp = template_parser;

// Exposes template formatting to Python in two shapes: a one-shot call that formats and verifies a
// whole source, and a two-step pass for embedded regions. Preparing a source yields a handle that
// owns a C++ plan. Python reads the plan's requests as tuples and passes the handle back with its
// replies to get the finished text. Formatter failures in both shapes go through one function that
// builds the Python exception, while binding and conversion failures are passed on as they come.
constexpr const char* kFormatTemplateDoc =
    "format_template(source, *, options=None)\n--\n\n"
    "Format authored Yelmo template text without app discovery or global state.\n\n"
    "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
    "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
    "input.";

// The order here is the index order of `bound` in format_template: 0 is `source`, 1 is `options`.
// The two flags on `options` make it optional and keyword-only, as the signature in the docstring
// shows.
constexpr Param kFormatTemplateParams[] = {
    {"source"},
    {"options", false, true},
};

// An omitted `options` arrives as a null pointer and an explicit one may be None; both give
// default-constructed options. The null test has to come first, because extract_clone expects a
// real object. Other values are cloned, so the formatter works on its own copy and not on the
// Python object.
PyResult<tp::ParseOptions> extract_format_options(PyObject* value) {
  if (value == nullptr || value == Py_None) return tp::ParseOptions{};
  return extract_clone<tp::ParseOptions>(value);
}

PyResult<PyRef> new_int(uint32_t value) {
  PyObject* object = PyLong_FromUnsignedLong(value);
  if (object == nullptr) return fail(PyError::fetch());
  return PyRef::steal(object);
}

// The TemplateFormatError of `error`, its four attributes set in order; a failure to set one is
// raised instead and the remaining attributes are skipped.
PyError formatter_raise_template_format_error(const tf::FormatError& error) {
  // The exception is normalized into an actual instance first, because the attributes below are
  // set on that object and not on its type.
  PyRef exception = PyError::make(template_format_error_type().get(), error.message).normalized();
  PyObject* object = exception.get();
  if (PyObject_SetAttrString(object, "code", new_str(tf::format_error_code(error.kind)).get()) != 0) {
    return PyError::fetch();
  }
  if (auto r = py_setattr_string(object, "message", error.message); !r.ok()) return std::move(r).error();
  // `range` is set in both branches, to a (start, end) tuple or to None, so Python code can read
  // the attribute without testing whether it exists.
  if (error.range) {
    auto start = new_int(error.range->first);
    if (!start.ok()) return std::move(start).error();
    auto end = new_int(error.range->second);
    if (!end.ok()) return std::move(end).error();
    // PyTuple_Pack takes its own references to the two ints, so `start` and `end` still release
    // theirs at the end of the block.
    PyObject* pair = PyTuple_Pack(2, start->get(), end->get());
    if (pair == nullptr) return PyError::fetch();
    PyRef owned = PyRef::steal(pair);
    if (PyObject_SetAttrString(object, "range", owned.get()) != 0) return PyError::fetch();
  } else if (auto r = py_setattr_none(object, "range"); !r.ok()) {
    return std::move(r).error();
  }
  if (error.diagnostic) {
    // `error` is const, so the diagnostic is copied and the copy is moved into the new Python
    // object.
    auto diagnostic = into_py_object(tp::ParseDiagnostic(*error.diagnostic));
    if (!diagnostic.ok()) return std::move(diagnostic).error();
    if (auto r = py_set_diagnostic_attribute(object, std::move(diagnostic).value()); !r.ok()) {
      return std::move(r).error();
    }
  } else if (auto r = py_setattr_none(object, "diagnostic"); !r.ok()) {
    return std::move(r).error();
  }
  return PyError::from_raised(std::move(exception));
}

PyObject* format_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound;
    if (auto r = bind_fastcall({"format_template()", kFormatTemplateParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    auto source = convert_argument("source", bound[0], extract_text);
    if (!source.ok()) return fail(std::move(source).error());
    // `bound[1]` may be null here, which extract_format_options accepts. `source` is converted
    // first, so when both arguments are bad the error names `source`.
    auto options = convert_argument("options", bound[1], extract_format_options);
    if (!options.ok()) return fail(std::move(options).error());
    auto formatted = tf::formatter_format_and_verify(source.value(), options.value());
    // The helper returns a PyError in all cases: the TemplateFormatError itself or the failure met
    // while building it. Either one is what the caller sees raised.
    if (!formatted.ok()) return fail(formatter_raise_template_format_error(formatted.error()));
    return new_str(formatted.value());
  });
}

PyObject* python_expression_provider(PyObject*, PyObject*) {
  return trap_object([&]() -> PyResult<PyRef> { return new_str(tf::kPythonExpressionProvider); });
}

// CPython keeps a pointer to a method definition for as long as the function object lives, so
// these definitions have static storage and must not become locals.
PyMethodDef format_template_def = fastcall_def("format_template", &format_template, kFormatTemplateDoc);
PyMethodDef python_expression_provider_def = noargs_def(
    "python_expression_provider", &python_expression_provider,
    "python_expression_provider()\n--\n\nReturn the pinned identity of the built-in Python expression formatter.");
// --- the embedded-format plan ----------------------------------------------------------------

// Immutable after construction: no borrow flag, only getters.
struct PlanObject {
  PyObject_HEAD
  tf::EmbeddedFormatPlan* plan;  // owned; never null once the object is handed out
};


// The type is read before tp_free, since `self` is gone afterwards. Instances of a heap type hold
// a reference to their type, and the final decref gives that back. Deleting a null plan does
// nothing, which covers an object whose plan was never stored.
void plan_dealloc(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<PlanObject*>(self)->plan;
  type->tp_free(self);
  Py_DECREF(type);
}

// An unchecked cast: `self` must already be known to be a PlanObject. The getters get that from
// Python's descriptor check, and finish_embedded_format does its own type check first. The
// reference is valid while the object lives.
const tf::EmbeddedFormatPlan& plan_of(PyObject* self) { return *reinterpret_cast<PlanObject*>(self)->plan; }

PyRef optional_text(const std::optional<std::string>& text) { return text ? to_py_text(*text) : PyRef::none(); }

// Elements of an initializer_list are const and cannot be moved out, so each PyRef is copied and
// the copy released into the tuple, which steals that reference. The originals drop theirs when
// the list goes away, leaving the tuple with one reference per item.
PyResult<PyRef> tuple_of(std::initializer_list<PyRef> items) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  if (tuple == nullptr) return fail_fetch();
  Py_ssize_t index = 0;
  for (const PyRef& item : items) PyTuple_SET_ITEM(tuple, index++, PyRef(item).release());
  return PyRef::steal(tuple);
}

// Carries both numbers over unchanged, so a range of 3 and 9 becomes the Python tuple (3, 9).
PyResult<PyRef> range_tuple(tf::ByteRange range) {
  auto start = new_int(range.first);
  if (!start.ok()) return start;
  auto end = new_int(range.second);
  if (!end.ok()) return end;
  return tuple_of({std::move(start).value(), std::move(end).value()});
}

// Starts empty and appends, because `convert` can fail part way. `owned` then frees the partial
// list, and at no point does the list have unfilled slots. An empty vector gives an empty list.
template <typename T, typename Convert>
PyResult<PyRef> list_of(const std::vector<T>& values, Convert&& convert) {
  PyObject* list = PyList_New(0);
  if (list == nullptr) return fail_fetch();
  PyRef owned = PyRef::steal(list);
  for (const T& value : values) {
    auto item = convert(value);
    if (!item.ok()) return item;
    // PyList_Append adds its own reference, unlike the tuple macro above, so `item` keeps its
    // reference and drops it at the end of the iteration.
    if (PyList_Append(list, item->get()) != 0) return fail_fetch();
  }
  return owned;
}

// Python reads a notice by position: code, message, region id, language. The last two become None
// when absent. Both the plan's notices and those of the finished result use this layout.
PyResult<PyRef> notice_tuple(const tf::EmbeddedNotice& notice) {
  return tuple_of({to_py_text(notice.code), to_py_text(notice.message), optional_text(notice.region_id),
                   optional_text(notice.language)});
}

// The eight positions are a contract with the Python side, so reordering them breaks its readers.
// The range is one nested item at index 5, followed by the indent and the newline text. Range and
// indent are built first because their failures have to be returned before the tuple is assembled.
PyResult<PyRef> request_tuple(const tf::EmbeddedFormatRequest& request) {
  auto range = range_tuple(request.range);
  if (!range.ok()) return range;
  auto indent = new_int(request.indent);
  if (!indent.ok()) return indent;
  return tuple_of({to_py_text(request.region_id), to_py_text(request.language), to_py_text(request.context),
                   to_py_text(request.source), to_py_text(request.normalized_source), std::move(range).value(),
                   std::move(indent).value(), to_py_text(request.newline)});
}

PyObject* plan_get_id(PyObject* self, void*) {
  return trap_object([&]() -> PyResult<PyRef> { return to_py_text(plan_of(self).id); });
}
PyObject* plan_get_formatted_source(PyObject* self, void*) {
  return trap_object([&]() -> PyResult<PyRef> { return to_py_text(plan_of(self).formatted_source); });
}
// The list is rebuilt on each access, so changes Python makes to it do not reach the plan that
// finish_embedded_format later reads.
PyObject* plan_get_requests(PyObject* self, void*) {
  return trap_object([&]() -> PyResult<PyRef> { return list_of(plan_of(self).requests, request_tuple); });
}
PyObject* plan_get_notices(PyObject* self, void*) {
  return trap_object([&]() -> PyResult<PyRef> { return list_of(plan_of(self).notices, notice_tuple); });
}

// The null after each getter is the setter slot, which makes the four attributes read-only. The
// basic size must cover PlanObject, or the plan pointer would lie outside the allocated instance.
ClassSpec describe_embedded_format_plan() {
  return ClassSpec{
      .name = "_EmbeddedFormatPlan",
      .doc = "Opaque source-bound handle used to finish an embedded-formatting pass.",
      .basicsize = sizeof(PlanObject),
      .slots = {{Py_tp_dealloc, reinterpret_cast<void*>(&plan_dealloc)}},
      .getset = {{"id", &plan_get_id, nullptr, nullptr, nullptr},
                 {"formatted_source", &plan_get_formatted_source, nullptr, nullptr, nullptr},
                 {"requests", &plan_get_requests, nullptr, nullptr, nullptr},
                 {"notices", &plan_get_notices, nullptr, nullptr, nullptr}},
  };
}

// Preparing allocates from this cell and finishing checks against it, so both see the same type
// object.
TypeCell embedded_format_plan_cell(describe_embedded_format_plan);

constexpr Param kPrepareParams[] = {{"source"}};

PyObject* prepare_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<1> bound;
    if (auto r = bind_fastcall({"prepare_embedded_format()", kPrepareParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    auto source = convert_argument("source", bound[0], extract_text);
    if (!source.ok()) return fail(std::move(source).error());
    auto plan = tf::prepare_embedded_plan(source.value());
    if (!plan.ok()) return fail(formatter_raise_template_format_error(plan.error()));
    auto type = embedded_format_plan_cell.get();
    if (!type.ok()) return fail(std::move(type).error());
    // tp_alloc returns zeroed memory, so `plan` is null until it is assigned below. Wrapping
    // `self` in `owned` before the `new` means that a throwing allocation releases the object with
    // a null plan, which plan_dealloc accepts.
    PyObject* self = type.value()->tp_alloc(type.value(), 0);
    if (self == nullptr) return fail_fetch();
    PyRef owned = PyRef::steal(self);
    reinterpret_cast<PlanObject*>(self)->plan = new tf::EmbeddedFormatPlan(std::move(plan).value());
    return owned;
  });
}

// Python None means no value, while an empty str stays a present, empty text. The two remain
// distinct in the reply.
PyResult<std::optional<std::string>> extract_optional_text(PyObject* value) {
  if (value == Py_None) return std::optional<std::string>();
  auto text = extract_text(value);
  if (!text.ok()) return fail(std::move(text).error());
  return std::optional<std::string>(std::move(text).value());
}

// The length check must come first, since PyTuple_GET_ITEM checks neither type nor bounds. Items 0
// to 2 are required text and items 3 to 5 may be None.
PyResult<tf::EmbeddedFormatReply> extract_reply(PyObject* item) {
  if (auto r = check_tuple_length(item, 6); !r.ok()) return fail(std::move(r).error());
  tf::EmbeddedFormatReply reply;
  std::string* required[] = {&reply.status, &reply.plan_id, &reply.region_id};
  for (Py_ssize_t i = 0; i < 3; ++i) {
    auto text = extract_text(PyTuple_GET_ITEM(item, i));
    if (!text.ok()) return fail(std::move(text).error());
    *required[i] = std::move(text).value();
  }
  // The index is offset by three: i = 1 reads tuple item 4 and fills `provider`.
  std::optional<std::string>* optional[] = {&reply.text, &reply.provider, &reply.message};
  for (Py_ssize_t i = 0; i < 3; ++i) {
    auto text = extract_optional_text(PyTuple_GET_ITEM(item, 3 + i));
    if (!text.ok()) return fail(std::move(text).error());
    *optional[i] = std::move(text).value();
  }
  return reply;
}

// Replies keep the order of the sequence, and duplicates are not filtered here. The first bad item
// fails the whole conversion, so no partial list reaches the plan.
PyResult<std::vector<tf::EmbeddedFormatReply>> extract_replies(PyObject* value) {
  std::vector<tf::EmbeddedFormatReply> replies;
  auto r = for_each_sequence_item(value, [&](PyObject* item) -> PyResult<Unit> {
    auto reply = extract_reply(item);
    if (!reply.ok()) return fail(std::move(reply).error());
    replies.push_back(std::move(reply).value());
    return Unit{};
  });
  if (!r.ok()) return fail(std::move(r).error());
  return replies;
}

constexpr Param kFinishParams[] = {{"plan"}, {"results"}};

PyObject* finish_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound;
    if (auto r = bind_fastcall({"finish_embedded_format()", kFinishParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    auto type = embedded_format_plan_cell.get();
    if (!type.ok()) return fail(std::move(type).error());
    // This check is what makes the cast in plan_of valid. It also accepts instances of subclasses,
    // which begin with the same layout.
    if (!PyObject_TypeCheck(bound[0], type.value())) {
      return fail(argument_error("plan", cannot_cast(bound[0], "_EmbeddedFormatPlan")));
    }
    auto replies = convert_argument("results", bound[1], extract_replies);
    if (!replies.ok()) return fail(std::move(replies).error());
    // The plan is passed as a const reference and stays owned by the Python object, which the
    // caller's arguments keep alive during the call.
    auto finished = tf::finish_embedded_plan(plan_of(bound[0]), replies.value());
    if (!finished.ok()) return fail(formatter_raise_template_format_error(finished.error()));
    auto notices = list_of(finished->notices, notice_tuple);
    if (!notices.ok()) return notices;
    auto providers = list_of(finished->providers, [](const std::string& p) -> PyResult<PyRef> { return to_py_text(p); });
    if (!providers.ok()) return providers;
    // Result order is text, notices, providers. Both lists are complete before the tuple is made,
    // so their errors return early.
    return tuple_of({to_py_text(finished->text), std::move(notices).value(), std::move(providers).value()});
  });
}

PyMethodDef prepare_embedded_format_def = fastcall_def(
    "prepare_embedded_format", &prepare_embedded_format,
    "prepare_embedded_format(source)\n--\n\n"
    "Prepare structural Yelmo output and discover safe embedded provider regions.");
PyMethodDef finish_embedded_format_def = fastcall_def(
    "finish_embedded_format", &finish_embedded_format,
    "finish_embedded_format(plan, results)\n--\n\nValidate provider replies and atomically compose the prepared plan.");

}  // namespace

// The array is static because the returned span only points at it. It is filled on the first call,
// which is also when the exception type is fetched for this list.
std::span<const SurfaceItem> template_formatter_surface() {
  static const SurfaceItem items[] = {
      SurfaceItem::of(format_template_def),
      SurfaceItem::of(python_expression_provider_def),
      SurfaceItem::of(prepare_embedded_format_def),
      SurfaceItem::of(finish_embedded_format_def),
      SurfaceItem::of(embedded_format_plan_cell),
      SurfaceItem::of(template_format_error_type(), "TemplateFormatError"),
  };
  return items;
}

}  // namespace yelmo::bindings
