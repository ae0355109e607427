// The `html_transform` submodule: the passes over finished HTML.
#include "bindings/module/surface.h"
#include "bindings/runtime/placeholder.h"

namespace yelmo::bindings {
namespace {

YELMO_PLACEHOLDER_FUNCTION(transform_html,
    "transform_html(html, root_attributes, all_attributes, *, check_end_names=False, "
    "track_added_attributes_for_tags_with_this_attribute=None)\n--\n\n"
    "Transform given HTML string.");
YELMO_PLACEHOLDER_FUNCTION(mark_html,
    "mark_html(html, root_attributes, placeholder_attr)\n--\n\n"
    "Splice attributes onto root-level tags and split the HTML around child\nplaceholders.");
YELMO_PLACEHOLDER_FUNCTION(scan_alpine_html,
    "scan_alpine_html(html_fragments)\n--\n\nFind actual Alpine attributes in a batch of HTML fragments.");

}  // namespace

std::span<const SurfaceItem> html_transform_surface() {
  static const SurfaceItem items[] = {
      SurfaceItem::of(transform_html_def),
      SurfaceItem::of(mark_html_def),
      SurfaceItem::of(scan_alpine_html_def),
  };
  return items;
}

}  // namespace yelmo::bindings
