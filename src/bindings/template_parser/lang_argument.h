// The `lang` argument of parse_template and compile_template: None or a host-language name.
#pragma once

#include <optional>
#include <string>

#include "bindings/runtime/error.h"
#include "template_parser/lang/template_language.h"

namespace yelmo::bindings {

// None (or no argument) gives no name; anything else must be a str.
PyResult<std::optional<std::string>> extract_lang_name(PyObject* value);
// No name is Python; a name outside the supported list is a plain ValueError.
PyResult<template_parser::TargetLanguage> target_language(const std::optional<std::string>& name);

}  // namespace yelmo::bindings
