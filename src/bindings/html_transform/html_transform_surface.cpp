// The `html_transform` submodule: the passes over finished HTML. Each function converts its
// arguments, runs the pass of src/html_transform/ and builds the Python result.
#include <optional>
#include <string>
#include <vector>

#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "html_transform/marker.h"
#include "html_transform/transform.h"

namespace yelmo::bindings {
namespace {

// Exposes three HTML passes to Python as fastcall functions that share no state between calls. In
// each one the arguments are bound to slots in parameter-table order, converted one by one, given
// to the C++ pass, and the result is copied into new Python objects. The first binding or
// conversion failure returns early through PyResult, so the pass runs only on fully converted
// input. The attribute lists handed back to Python are rebuilt from the argument lists and a
// root-level flag that the pass reports. The surface function at the end publishes the method
// definitions.
constexpr const char* kTransformHtmlDoc =
    "transform_html(html, root_attributes, all_attributes, *, check_end_names=False, "
    "track_added_attributes_for_tags_with_this_attribute=None)\n--\n\n"
    "Transform given HTML string.\n"
    "\n"
    "Reads the HTML as markup events and writes them back, adding each name in\n"
    "`root_attributes` (as name=\"\") to every root-level element (depth 0) and each name\n"
    "in `all_attributes` to every element. Void start tags come out self-closed ('<br>'\n"
    "as '<br/>') and their end tags are dropped; a leading byte-order mark is removed, a\n"
    "DOCTYPE keyword is written upper-case with one space, end tags lose the whitespace\n"
    "before '>'. Everything else comes back byte for byte. The bodies of script, style,\n"
    "textarea and title elements are copied unchanged up to their end tag.\n"
    "\n"
    "With `track_added_attributes_for_tags_with_this_attribute`, returns a dictionary\n"
    "mapping attribute values to lists of attributes added to tag: for every element\n"
    "carrying that attribute (exact name, quoted value), its value maps to the names\n"
    "added to it (a later element with the same value replaces the list).\n"
    "With `check_end_names`, closing tags must match their opening tags exactly.\n"
    "\n"
    "Returns (html, captured). Raises ValueError if the HTML is malformed or cannot be\n"
    "parsed (an unclosed tag, comment, CDATA section, DOCTYPE or processing instruction,\n"
    "an unknown '<!' construct, a close tag without an open one).\n"
    "\n"
    "Example:\n"
    "    >>> transform_html('<div data-id=\"123\"><p>Hello</p></div>', ['data-root-id'],\n"
    "    ...                ['data-v-123'], track_added_attributes_for_tags_with_this_attribute='data-id')\n"
    "    ('<div data-id=\"123\" data-root-id=\"\" data-v-123=\"\"><p data-v-123=\"\">Hello</p></div>',\n"
    "     {'123': ['data-root-id', 'data-v-123']})";

// CPython reads the text before the "--" line as the function's signature and shows only the rest
// as its doc. This works only while the text begins with the method's registered name and an
// opening parenthesis, so a rename has to change both.
constexpr const char* kMarkHtmlDoc =
    "mark_html(html, root_attributes, placeholder_attr)\n--\n\n"
    "Splice attributes onto root-level tags and split the HTML around child\n"
    "placeholders.\n"
    "\n"
    "Each attribute in `root_attributes` is added (as attr=\"\") to every root-level\n"
    "(depth 0) tag, after its last attribute. A placeholder is a `template` element that\n"
    "carries `placeholder_attr` and has a whitespace-only body. Bytes outside root-level\n"
    "tags are copied through verbatim (no re-serialization or normalization); malformed\n"
    "markup is treated as text rather than raising. Comments, declarations and the\n"
    "bodies of script, style, textarea and title elements are not scanned.\n"
    "\n"
    "Returns (segments, placeholders): `placeholders` lists (id, placeholder_html,\n"
    "added_attributes) in document order, and segments[0] + placeholders[0][1] +\n"
    "segments[1] + ... + segments[-1] is the marked HTML (one more segment than\n"
    "placeholders). `id` is the placeholder attribute's value as written,\n"
    "`placeholder_html` the placeholder element with any spliced attributes (for callers\n"
    "that leave in place the ids they do not know), and `added_attributes` the\n"
    "attributes spliced into it (non-empty only for root-level placeholders).\n"
    "\n"
    "Example:\n"
    "    >>> mark_html('<div><template y-render-id=\"c2\"></template></div>', ['data-cid-c1'],\n"
    "    ...           'y-render-id')\n"
    "    (['<div data-cid-c1=\"\">', '</div>'], [('c2', '<template y-render-id=\"c2\"></template>', [])])";

constexpr const char* kScanAlpineHtmlDoc =
    "scan_alpine_html(html_fragments)\n--\n\n"
    "Find actual Alpine attributes in a batch of HTML fragments.";

// The slots of a new list are null until filled. Callers therefore fill every index from 0 to size
// - 1 before the list is handed to Python. A null from PyList_New goes to api_call_failed, which
// must not return, because the pointer is used unconditionally afterwards.
PyRef new_list(Py_ssize_t size) {
  PyObject* list = PyList_New(size);
  if (list == nullptr) api_call_failed();
  return PyRef::steal(list);
}

// PyList_SET_ITEM steals: hand over a new reference.
void set_list_item(const PyRef& list, Py_ssize_t index, PyRef item) {
  // The macro checks no bounds and does not release an item already in the slot, so each index
  // must be in range and set once on a new list.
  PyList_SET_ITEM(list.get(), index, item.release());
}

PyRef new_tuple(std::initializer_list<PyRef> items) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  if (tuple == nullptr) api_call_failed();
  Py_ssize_t index = 0;
  // Elements of an initializer_list are const and cannot be moved from, so each is copied and the
  // copy's reference is released into the tuple. A new str with one reference briefly has two,
  // then drops back to one when the list of temporaries is destroyed.
  for (const PyRef& item : items) PyTuple_SET_ITEM(tuple, index++, PyRef(item).release());
  return PyRef::steal(tuple);
}

// A fresh list of str holding `names`.
PyRef text_list(const std::vector<std::string>& names) {
  PyRef list = new_list(static_cast<Py_ssize_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) set_list_item(list, static_cast<Py_ssize_t>(i), new_str(names[i]));
  return list;
}

constexpr Param kMarkHtmlParams[] = {{"html"}, {"root_attributes"}, {"placeholder_attr"}};

// Two of the three arguments stay views into the caller's str objects. That holds because the
// caller keeps its argument references until the call returns, and the results are copied into new
// str objects before then.
PyObject* mark_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<3> bound;
    if (auto r = bind_fastcall({"mark_html()", kMarkHtmlParams}, args, nargs, kwnames, bound.data()); !r.ok()) {
      return fail(std::move(r).error());
    }
    auto html = convert_argument("html", bound[0], extract_text_view);
    if (!html.ok()) return fail(std::move(html).error());
    auto root_attributes = convert_argument("root_attributes", bound[1], extract_text_list);
    if (!root_attributes.ok()) return fail(std::move(root_attributes).error());
    auto placeholder_attr = convert_argument("placeholder_attr", bound[2], extract_text_view);
    if (!placeholder_attr.ok()) return fail(std::move(placeholder_attr).error());

    const html_transform::MarkedHtml marked =
        html_transform::mark_html(html.value(), root_attributes.value(), placeholder_attr.value());
    // The number of segments is taken from segment_ends, and segment(i) gives the text of each
    // one. The docstring example has two segments, '<div data-cid-c1="">' and '</div>', around one
    // placeholder.
    PyRef segments = new_list(static_cast<Py_ssize_t>(marked.segment_ends.size()));
    for (size_t i = 0; i < marked.segment_ends.size(); ++i) {
      set_list_item(segments, static_cast<Py_ssize_t>(i), new_str(marked.segment(i)));
    }
    PyRef placeholders = new_list(static_cast<Py_ssize_t>(marked.placeholders.size()));
    for (size_t i = 0; i < marked.placeholders.size(); ++i) {
      const html_transform::MarkPlaceholder& placeholder = marked.placeholders[i];
      // The pass reports only whether a placeholder is at root level. One at root level received
      // all the root attributes, so with ['data-cid-c1'] it reports that list, while one nested in
      // a div reports []. Each placeholder gets its own list, so changing one in Python does not
      // affect another.
      PyRef added = placeholder.root_level ? text_list(root_attributes.value()) : new_list(0);
      set_list_item(placeholders, static_cast<Py_ssize_t>(i),
                    new_tuple({new_str(placeholder.id), new_str(placeholder.html), added}));
    }
    return new_tuple({segments, placeholders});
  });
}

constexpr Param kScanAlpineHtmlParams[] = {{"html_fragments"}};

// Gives one bool per fragment, in input order, so result[i] belongs to the i-th fragment and an
// empty sequence gives an empty list.
PyObject* scan_alpine_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<1> bound;
    if (auto r = bind_fastcall({"scan_alpine_html()", kScanAlpineHtmlParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    // Results are collected in C++ first, so an item that fails midway leaves no partly filled
    // Python list, and the final list can be made at its exact size.
    std::vector<bool> found;
    // The whole walk serves as the converter of `html_fragments`, so a bad item and a bad
    // container fail by the same route. Each fragment is scanned inside the callback because its
    // view must not outlive the item; only the bool is kept.
    auto scanned = convert_argument("html_fragments", bound[0], [&](PyObject* fragments) -> PyResult<Unit> {
      return for_each_sequence_item(fragments, [&](PyObject* item) -> PyResult<Unit> {
        auto text = extract_text_view(item);  // valid while the item is held
        if (!text.ok()) return fail(std::move(text).error());
        found.push_back(html_transform::scan_alpine_html(text.value()));
        return Unit{};
      });
    });
    if (!scanned.ok()) return fail(std::move(scanned).error());
    PyRef result = new_list(static_cast<Py_ssize_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i) set_list_item(result, static_cast<Py_ssize_t>(i), to_py_bool(found[i]));
    return result;
  });
}

// The order here fixes the indexes used below: bound[0] to bound[2] are the required arguments,
// bound[3] and bound[4] the two keyword options. An option that was left out is a null slot.
constexpr Param kTransformHtmlParams[] = {
    {"html"},
    {"root_attributes"},
    {"all_attributes"},
    {"check_end_names", false, true},
    {"track_added_attributes_for_tags_with_this_attribute", false, true},
};

// Accepts a null slot as well as None, so leaving the option out and passing None both give an
// empty optional. The returned view borrows from the str and is valid only while that object is
// held.
PyResult<std::optional<std::string_view>> extract_optional_text_view(PyObject* value) {
  if (value == nullptr || value == Py_None) return std::optional<std::string_view>();
  auto text = extract_text_view(value);
  if (!text.ok()) return fail(std::move(text).error());
  return std::optional<std::string_view>(text.value());
}

// Runs the transform and, for tracked elements, works out from their depth which attribute names
// each one received.
PyObject* transform_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<5> bound;
    if (auto r = bind_fastcall({"transform_html()", kTransformHtmlParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    auto html = convert_argument("html", bound[0], extract_text_view);
    if (!html.ok()) return fail(std::move(html).error());
    auto root_attributes = convert_argument("root_attributes", bound[1], extract_text_list);
    if (!root_attributes.ok()) return fail(std::move(root_attributes).error());
    auto all_attributes = convert_argument("all_attributes", bound[2], extract_text_list);
    if (!all_attributes.ok()) return fail(std::move(all_attributes).error());
    html_transform::TransformOptions options;
    // extract_bool is reached only for a given argument; otherwise the default in TransformOptions
    // stands. The tracked attribute below needs no such test, since its extractor handles null
    // itself.
    if (bound[3] != nullptr) {
      auto check = convert_argument("check_end_names", bound[3], extract_bool);
      if (!check.ok()) return fail(std::move(check).error());
      options.check_end_names = check.value();
    }
    auto tracked = convert_argument("track_added_attributes_for_tags_with_this_attribute", bound[4],
                                    extract_optional_text_view);
    if (!tracked.ok()) return fail(std::move(tracked).error());
    options.tracked_attribute = tracked.value();

    auto transformed =
        html_transform::transform_html(html.value(), root_attributes.value(), all_attributes.value(), options);
    // A failed transform surfaces as ValueError with the pass's own message, before any result
    // object is created.
    if (!transformed.ok()) return fail(PyExc_ValueError, std::move(transformed.error().message));
    // The dict is created even when nothing was tracked, so the second item of the returned tuple
    // is a dict in every successful call.
    PyRef captured = PyRef::steal(PyDict_New());
    if (!captured) api_call_failed();
    if (!transformed->tracked.empty()) {
      // A root-level tag gets the root names first and then the names for all elements. With
      // ['data-root-id'] and ['data-v-123'], a tracked root tag maps to ['data-root-id',
      // 'data-v-123'] and a nested one to ['data-v-123']. The joined list is built once, and only
      // when there are tracked tags.
      std::vector<std::string> root_and_all = root_attributes.value();
      root_and_all.insert(root_and_all.end(), all_attributes->begin(), all_attributes->end());
      for (const html_transform::TrackedTag& tag : transformed->tracked) {
        PyRef added = text_list(tag.root_level ? root_and_all : all_attributes.value());
        // PyDict_SetItem takes its own references, unlike the SET_ITEM macros, so the key and list
        // held here are released normally. If a root tag and then a nested tag both carry the
        // value '123', the key ends up with only the nested tag's names.
        if (PyDict_SetItem(captured.get(), new_str(tag.value).get(), added.get()) < 0) api_call_failed();
      }
    }
    return new_tuple({new_str(transformed->html), captured});
  });
}

// Python function objects keep a pointer to their PyMethodDef, so these definitions have static
// storage and must not become locals.
PyMethodDef transform_html_def = fastcall_def("transform_html", &transform_html, kTransformHtmlDoc);
PyMethodDef mark_html_def = fastcall_def("mark_html", &mark_html, kMarkHtmlDoc);
PyMethodDef scan_alpine_html_def = fastcall_def("scan_alpine_html", &scan_alpine_html, kScanAlpineHtmlDoc);

}  // namespace

std::span<const SurfaceItem> html_transform_surface() {
  // The returned span does not own its items. The array is static so that the span stays valid
  // after the return; it is built on the first call and reused afterwards.
  static const SurfaceItem items[] = {
      SurfaceItem::of(transform_html_def),
      SurfaceItem::of(mark_html_def),
      SurfaceItem::of(scan_alpine_html_def),
  };
  return items;
}

}  // namespace yelmo::bindings
