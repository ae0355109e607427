// The template tree classes and parser inputs of `template_parser`, in the order module assembly
// adds them.
#pragma once

#include <span>

#include "bindings/module/surface.h"

namespace yelmo::bindings {

std::span<const SurfaceItem> template_tree_classes();

}  // namespace yelmo::bindings
