// compile_template(template, lang=None): the Python entry of the template compiler. It reads the
// caller's Template in place under a shared borrow (the object is never changed), selects the
// host-language back-end and raises a compile failure as "Compile error: {}" (SyntaxError for the
// dynamic-tag errors, ValueError for everything else, back-end refusals included), without a
// diagnostic.
#include "bindings/template_parser/compile_template.h"
#include "bindings/template_parser/lang_argument.h"

#include <optional>
#include <string>

#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "bindings/template_parser/tree_objects.h"
#include "template_parser/compiler.h"

namespace yelmo::bindings {
namespace {

namespace tp = template_parser;

constexpr const char* kCompileTemplateDoc =
    "compile_template(template, lang=None)\n--\n\n"
    "Compile a parsed Template AST into host-language source code.\n"
    "\n"
    "For Python (the default) the output is a `generate_template()` function\n"
    "that returns a list of runtime node objects.\n"
    "\n"
    "**Args:**\n"
    "- template (Template): The parsed AST from `parse_template`.\n"
    "- lang (str, optional): The target language: \"python\" (default), \"js\",\n"
    "  \"php\", \"go\" or \"rust\".\n"
    "\n"
    "**Returns:**\n"
    "- str: The generated source code.\n"
    "\n"
    "**Raises:**\n"
    "- ValueError: If compilation fails or the language is not one of those.";

constexpr Param kCompileTemplateParams[] = {
    {"template"},
    {"lang", false},
};

PyObject* compile_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound;
    if (auto r = bind_fastcall({"compile_template()", kCompileTemplateParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    // Read in place: the shared borrow is held until the source is made.
    auto tree = convert_argument("template", bound[0], extract_ref<tp::Template>);
    if (!tree.ok()) return fail(std::move(tree).error());
    auto lang = convert_argument("lang", bound[1], extract_lang_name);
    if (!lang.ok()) return fail(std::move(lang).error());
    auto language = target_language(lang.value());
    if (!language.ok()) return fail(std::move(language).error());

    const auto backend = tp::select_template_language(language.value());
    auto source = tp::compile_template_source(*tree.value(), *backend);
    if (!source.ok()) {
      const tp::CompileError& error = source.error();
      PyObject* type = error.kind == tp::CompileError::Kind::Syntax ? PyExc_SyntaxError : PyExc_ValueError;
      return fail(type, "Compile error: " + error.message);
    }
    return new_str(source.value());
  });
}

}  // namespace

PyMethodDef compile_template_def = fastcall_def("compile_template", &compile_template, kCompileTemplateDoc);

}  // namespace yelmo::bindings
