/*
 * Turns the `lang` argument into a parser language in two steps, a type check and then a name
 * lookup, so a caller can finish converting its other arguments before an unknown name is
 * reported.
 */
#include "bindings/template_parser/lang_argument.h"

#include "bindings/runtime/convert.h"
#include "template_parser/compiler.h"

namespace yelmo::bindings {

PyResult<std::optional<std::string>> extract_lang_name(PyObject* value) {
  if (value == nullptr || value == Py_None) return std::optional<std::string>();
  auto text = extract_text(value);
  if (!text.ok()) return fail(std::move(text).error());
  return std::optional<std::string>(std::move(text).value());
}

PyResult<template_parser::TargetLanguage> target_language(const std::optional<std::string>& name) {
  if (!name) return template_parser::TargetLanguage::Python;
  if (auto language = template_parser::target_language_named(*name)) return *language;
  return fail(PyExc_ValueError, "Unknown language: '" + *name + "'. Supported: python, js, php, go, rust");
}

}  // namespace yelmo::bindings
