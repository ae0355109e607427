// The `client_graph` submodule: canonical client-graph JSON and its revision.
#include "bindings/module/surface.h"
#include "bindings/runtime/placeholder.h"

namespace yelmo::bindings {
namespace {

YELMO_PLACEHOLDER_FUNCTION(canonical_json_and_revision,
    "canonical_json_and_revision(value)\n--\n\n"
    "Canonicalize one strict client-graph JSON value and hash those exact bytes.");

}  // namespace

std::span<const SurfaceItem> client_graph_surface() {
  static const SurfaceItem items[] = {SurfaceItem::of(canonical_json_and_revision_def)};
  return items;
}

}  // namespace yelmo::bindings
