// The `template_parser` submodule: parsing, compiling, browser-script analysis and the tree classes.
// Module assembly adds the four name constants after these items.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/module/surface.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/call_routines.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/critical_section.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "bindings/template_parser/browser_script_surface.h"
#include "bindings/template_parser/compile_template.h"
#include "bindings/template_parser/lang_argument.h"
#include "bindings/template_parser/tree_classes.h"
#include "bindings/template_parser/tree_objects.h"
#include "template_parser/parser.h"

namespace yelmo::bindings {
namespace {

namespace tp = template_parser;

// The signature line is written by hand and has to agree with kParseTemplateParams in names, order
// and the place of `*`; the binder works from the table, while `help()` and `inspect` show this
// text.
constexpr const char* kParseTemplateDoc =
    "parse_template(input, lang=None, user_rules=None, *, options=None)\n--\n\n"
    "Parse a Yelmo template string into a Template AST.\n"
    "\n"
    "**Args:**\n"
    "- input (str): The template string to parse.\n"
    "- lang (str, optional): The expression language: python (the default), js, php, go or rust.\n"
    "- user_rules (dict[str, TagRules], optional): Custom validation rules\n"
    "  keyed by tag name.\n"
    "\n"
    "**Returns:**\n"
    "- Template: The parsed AST.\n"
    "\n"
    "**Raises:**\n"
    "- SyntaxError: If the template has invalid syntax.\n"
    "- ValueError: If an unknown language is specified or a semantic error occurs.";

// The order of the rows fixes the indexes that parse_template reads from `bound`: 0 is the input,
// 1 the language, 2 the rules and 3 the options. Only `input` is required, and `options` can be
// given by keyword only.
constexpr Param kParseTemplateParams[] = {
    {"input"},
    {"lang", false},
    {"user_rules", false},
    {"options", false, true},
};

// None or no argument gives a null pointer, whereas an empty dict gives a pointer to an empty map.
// The first key that is not a str, or value that is not a TagRules, fails the whole argument.
PyResult<std::shared_ptr<const tp::UserRuleMap>> extract_user_rules(PyObject* value) {
  if (value == nullptr || value == Py_None) return std::shared_ptr<const tp::UserRuleMap>();
  if (!PyDict_Check(value)) return fail(cannot_cast(value, "PyDict"));
  auto rules = std::make_shared<tp::UserRuleMap>();
  auto r = for_each_dict_item(value, [&](PyObject* key, PyObject* item) -> PyResult<Unit> {
    auto name = extract_text(key);
    if (!name.ok()) return fail(std::move(name).error());
    // The map holds copies of the rules, so it does not depend on the Python objects staying
    // alive.
    auto rule = extract_clone<tp::TagRules>(item);
    if (!rule.ok()) return fail(std::move(rule).error());
    (*rules)[std::move(name).value()] = std::move(rule).value();
    return Unit{};
  });
  if (!r.ok()) return fail(std::move(r).error());
  return std::shared_ptr<const tp::UserRuleMap>(std::move(rules));
}

PyResult<std::optional<tp::ParseOptions>> extract_parse_options(PyObject* value) {
  if (value == nullptr || value == Py_None) return std::optional<tp::ParseOptions>();
  auto options = extract_clone<tp::ParseOptions>(value);
  if (!options.ok()) return fail(std::move(options).error());
  return std::optional<tp::ParseOptions>(std::move(options).value());
}

// The exception of a parse failure: SyntaxError or ValueError with the diagnostic attached.
PyError parse_failure(const tp::TemplateParseError& error) {
  tp::ParseDiagnostic diagnostic = error.to_diagnostic();
  PyObject* type = error.is_syntax() ? PyExc_SyntaxError : PyExc_ValueError;
  // The message is copied out first because the next statement moves the diagnostic into its
  // Python object.
  std::string message = diagnostic.message;
  auto object = into_py_object(std::move(diagnostic));
  // If the diagnostic cannot be boxed or attached, that error is returned in place of the parse
  // failure.
  if (!object.ok()) return std::move(object).error();
  // The attribute needs a real exception instance to be set on, so the error is normalized before
  // it is used.
  PyRef exception = PyError::make(type, std::move(message)).normalized();
  auto set = py_set_diagnostic_attribute(exception.get(), std::move(object).value());
  if (!set.ok()) return std::move(set).error();
  return PyError::from_raised(std::move(exception));
}

PyObject* parse_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<4> bound;
    if (auto r = bind_fastcall({"parse_template()", kParseTemplateParams}, args, nargs, kwnames, bound.data());
        !r.ok()) {
      return fail(std::move(r).error());
    }
    // Arguments are converted in parameter order, so with several wrong ones the leftmost is
    // reported.
    auto input = convert_argument("input", bound[0], extract_text);
    if (!input.ok()) return fail(std::move(input).error());
    auto lang = convert_argument("lang", bound[1], extract_lang_name);
    if (!lang.ok()) return fail(std::move(lang).error());
    auto user_rules = convert_argument("user_rules", bound[2], extract_user_rules);
    if (!user_rules.ok()) return fail(std::move(user_rules).error());
    auto options = convert_argument("options", bound[3], extract_parse_options);
    if (!options.ok()) return fail(std::move(options).error());
    // The name is looked up only after all four conversions. With `lang="ruby"` and `user_rules=3`
    // the caller therefore gets the error about the rules, not the ValueError about the language.
    auto language = target_language(lang.value());
    if (!language.ok()) return fail(std::move(language).error());

    // The presence of an options object picks the entry point, not its contents: ParseOptions()
    // with no arguments still goes through parse_template_with_options.
    tp::ParseResult<tp::Template> parsed =
        options.value() ? tp::parse_template_with_options(input.value(), language.value(), user_rules.value(),
                                                          *options.value())
                        : tp::parse_template_source(input.value(), tp::select_template_language(language.value()),
                                                    user_rules.value());
    if (!parsed.ok()) return fail(parse_failure(parsed.error()));
    return into_py_object(std::move(parsed).value());
  });
}

PyMethodDef parse_template_def = fastcall_def("parse_template", &parse_template, kParseTemplateDoc);

}  // namespace

std::span<const SurfaceItem> template_parser_surface() {
  // Built once, on the first call, and not changed afterwards. The returned span points into this
  // vector, so it stays valid for as long as the module can use it.
  static const std::vector<SurfaceItem> items = [] {
    std::vector<SurfaceItem> out = {
        SurfaceItem::of(parse_template_def),
        SurfaceItem::of(compile_template_def),
        SurfaceItem::of(analyze_browser_source_def),
        SurfaceItem::of(analyze_component_scope_writes_def),
        SurfaceItem::of(analyze_component_source_def),
        SurfaceItem::of(analyze_component_members_def),
    };
    for (const SurfaceItem& item : template_tree_classes()) out.push_back(item);
    return out;
  }();
  return items;
}

}  // namespace yelmo::bindings
