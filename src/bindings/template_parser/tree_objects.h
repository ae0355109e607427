// Conversions between the template tree records and their Python objects, for every binding that
// hands trees to Python or takes them from it (parse_template, compile_template, the formatter).
// Defined for each record of template_parser/ast that has a Python class: Token, Comment, Text,
// Expr, ForeignSourcePart, HtmlAttrKind, HtmlAttr, FillDataField, FillDataPattern, HtmlStartTag,
// HtmlEndTag, Node, TemplateElement, StaticNamedSlot, Template, TagRules, ForeignSpan,
// ParseOptions and ParseDiagnostic.
#pragma once

#include "bindings/runtime/value_class.h"
#include "template_parser/ast/parse_diagnostic.h"
#include "template_parser/ast/parse_options.h"
#include "template_parser/ast/tag_rules.h"
#include "template_parser/ast/template.h"

namespace yelmo::bindings {

// Moves `record` into one new object of its class (a union record into the class of its
// variant); nothing inside is converted until a property is read. Fails only when the object
// cannot be allocated (the pending error; the record is freed).
template <typename R>
PyResult<PyRef> into_py_object(R record);

// A deep copy of the record of `object`, taken under shared access. TypeError "'{}' object
// cannot be cast as '{class}'" for an object of another class; RuntimeError "Already mutably
// borrowed" when the object is held for exclusive use.
template <typename R>
PyResult<R> extract_clone(PyObject* object);

// The record of `object` in place, under shared access until the result goes (the caller keeps
// `object` alive meanwhile). The same checks as extract_clone.
template <typename R>
PyResult<SharedRecord<R>> extract_ref(PyObject* object);

}  // namespace yelmo::bindings
