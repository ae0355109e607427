// The Python function `compile_template` of `template_parser`: registered by the submodule's
// surface from this definition.
#pragma once

#include "bindings/runtime/python.h"

namespace yelmo::bindings {

extern PyMethodDef compile_template_def;

}  // namespace yelmo::bindings
