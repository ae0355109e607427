// The `safe_eval` submodule: the expression sandbox rewrite.
#include "bindings/module/surface.h"
#include "bindings/runtime/placeholder.h"

namespace yelmo::bindings {
namespace {

YELMO_PLACEHOLDER_FUNCTION(safe_eval,
    "safe_eval(source)\n--\n\nTransform a Python expression string to make it safe for evaluation.");

}  // namespace

std::span<const SurfaceItem> safe_eval_surface() {
  static const SurfaceItem items[] = {SurfaceItem::of(safe_eval_def)};
  return items;
}

}  // namespace yelmo::bindings
