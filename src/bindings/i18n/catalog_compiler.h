// The CatalogCompiler class of the `i18n` submodule: the parse cache of one project's catalogs
// behind the module's only lock, and the editor's single-source analysis.
#pragma once

#include "bindings/runtime/type_cell.h"

namespace yelmo::bindings {

TypeCell& catalog_compiler_type();

}  // namespace yelmo::bindings
