// The `safe_eval` submodule: `safe_eval(source)`, the sandbox rewrite of one Python expression,
// returned as Python source text. The rewrite itself is plain C++ (python_safe_eval/); this file
// binds the argument, raises a refusal as SyntaxError and hands the text back as a str.
#include <optional>
#include <string>

#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "python_safe_eval/safe_eval.h"
#include "support/utf8.h"

namespace yelmo::bindings {
namespace {

constexpr const char kSafeEvalDoc[] =
    "safe_eval(source)\n"
    "--\n"
    "\n"
    "Transform a Python expression string to make it safe for evaluation.\n"
    "\n"
    "This function takes a Python expression string and transforms it into safe code\n"
    "by wrapping potentially unsafe operations (like variable access, function calls,\n"
    "attribute access, etc.) with sandboxed function calls.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- source (str): The Python expression string to transform.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- str: The transformed Python expression as a string.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- SyntaxError: If the input is not valid Python syntax or contains forbidden constructs.\n"
    "\n"
    "**Examples:**\n"
    "\n"
    "    >>> safe_eval(\"my_var + 1\")\n"
    "    'variable(\"my_var\") + 1'\n"
    "\n"
    "    >>> safe_eval(\"lambda x: x + my_var\")\n"
    "    'lambda x: x + variable(\"my_var\")'\n"
    "\n"
    "**Transformations:**\n"
    "\n"
    "The following transformations are applied to make expressions safe for evaluation:\n"
    "\n"
    "1. **Variable access** - `my_var` → `variable(\"my_var\")`\n"
    "2. **Function calls** - `foo(1, 2, a=3, *args, **kwargs)` → `call(foo, 1, 2, a=x, *args, **kwargs)`\n"
    "3. **Attribute access** - `obj.attr` → `attribute(obj, \"attr\")`\n"
    "4. **Subscript access** - `obj[key]` → `subscript(obj, key)`\n"
    "5. **Walrus operator** - `(x := value)` → `assign(\"x\", value)`\n"
    "\n"
    "Because of the changes above, we also need to transform:\n"
    "\n"
    "6. **Slice notation** - `obj[1:10:2]` → `subscript(obj, slice(1, 10, 2))`\n"
    "   - Because slice syntax is valid only inside square brackets.\n"
    "7. **F-strings** - `f\"Hello {price!r:.2f}\"` → `format(\"Hello {}\", (variable(\"price\"), \"r\", \".2f\"))`\n"
    "   - To avoid issues with quote escaping and enable error reporting\n"
    "8. **T-strings** - `t\"Hello {name!r:>10}\"` → `template(\"Hello \", interpolation(variable(\"name\"), \"expr\", \"r\", \">10\"))`\n"
    "   - To avoid issues with quote escaping";

constexpr Param kSafeEvalParams[] = {{"source"}};

// The str of a rewritten text. Rewrites are almost always ASCII: such a text is copied into an
// ASCII str as it is checked, eight bytes at a time, which spares the decoder's own scan; any other
// text is decoded as UTF-8. Null with the error set when the str cannot be made.
PyObject* rewritten_str(std::string_view text) {
  const Py_ssize_t size = static_cast<Py_ssize_t>(text.size());
  PyObject* str = PyUnicode_New(size, 127);
  if (str == nullptr) return nullptr;
  if (support::copy_and_check_ascii(static_cast<char*>(PyUnicode_DATA(str)), text.data(), text.size())) return str;
  Py_DECREF(str);
  return PyUnicode_FromStringAndSize(text.data(), size);
}

PyObject* safe_eval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    // The usual call passes the one argument by position: it needs no binding.
    PyObject* argument = nargs == 1 && kwnames == nullptr ? args[0] : nullptr;
    if (argument == nullptr) {
      Bound<1> bound{};
      if (auto r = bind_fastcall({"safe_eval()", kSafeEvalParams}, args, nargs, kwnames, bound.data()); !r.ok()) {
        return fail(std::move(r).error());
      }
      argument = bound[0];
    }
    auto source = convert_argument("source", argument, extract_text_view);
    if (!source.ok()) return fail(std::move(source).error());
    PyObject* text = nullptr;
    std::optional<std::string> refusal =
        python_safe_eval::safe_eval_source_reused(source.value(), [&](std::string_view rendered) noexcept {
          text = rewritten_str(rendered);
        });
    if (refusal) return fail(PyExc_SyntaxError, std::move(*refusal));
    if (text == nullptr) api_call_failed();
    return PyRef::steal(text);
  });
}

PyMethodDef safe_eval_def = fastcall_def("safe_eval", &safe_eval, kSafeEvalDoc);

}  // namespace

std::span<const SurfaceItem> safe_eval_surface() {
  static const SurfaceItem items[] = {SurfaceItem::of(safe_eval_def)};
  return items;
}

}  // namespace yelmo::bindings
