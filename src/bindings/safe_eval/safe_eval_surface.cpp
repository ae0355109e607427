// The `safe_eval` submodule: `safe_eval(source)`, the sandbox rewrite of one Python expression,
// returned as Python source text. The rewrite itself is plain C++ (python_safe_eval/); this file
// binds the argument, raises a refusal as SyntaxError and hands the text back as a str.
#include <string>

#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "python_safe_eval/safe_eval.h"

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
constexpr size_t kRetainedOutputBytes = 64 * 1024;

PyObject* safe_eval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<1> bound{};
    if (auto r = bind_fastcall({"safe_eval()", kSafeEvalParams}, args, nargs, kwnames, bound.data()); !r.ok()) {
      return fail(std::move(r).error());
    }
    auto source = convert_argument("source", bound[0], extract_text_view);
    if (!source.ok()) return fail(std::move(source).error());
    // One output buffer per thread, reused from call to call; one that a long text grew is let go.
    thread_local std::string rendered;
    auto done = python_safe_eval::safe_eval_source(source.value(), rendered);
    if (!done.ok()) return fail(PyExc_SyntaxError, std::move(done).error());
    PyRef text = new_str(rendered);
    if (rendered.capacity() > kRetainedOutputBytes) std::string().swap(rendered);
    return text;
  });
}

PyMethodDef safe_eval_def = fastcall_def("safe_eval", &safe_eval, kSafeEvalDoc);

}  // namespace

std::span<const SurfaceItem> safe_eval_surface() {
  static const SurfaceItem items[] = {SurfaceItem::of(safe_eval_def)};
  return items;
}

}  // namespace yelmo::bindings
