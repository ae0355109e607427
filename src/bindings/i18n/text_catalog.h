// The TextCatalog class of the `i18n` submodule: a checked, expression-free Fluent source of one
// locale (i18n/text_catalog.h), built once and then only read.
#pragma once

#include "bindings/runtime/type_cell.h"

namespace yelmo::bindings {

TypeCell& text_catalog_type();

}  // namespace yelmo::bindings
