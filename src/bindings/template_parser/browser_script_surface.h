// The browser-script analyses of the `template_parser` submodule: analyze_browser_source,
// analyze_component_scope_writes, analyze_component_source and analyze_component_members.
#pragma once

#include "bindings/runtime/python.h"

namespace yelmo::bindings {

extern PyMethodDef analyze_browser_source_def;
extern PyMethodDef analyze_component_scope_writes_def;
extern PyMethodDef analyze_component_source_def;
extern PyMethodDef analyze_component_members_def;

}  // namespace yelmo::bindings
