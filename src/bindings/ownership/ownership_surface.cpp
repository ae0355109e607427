// The `ownership` submodule: Journal, RecordTable and UnsupportedRetirement, in that order.
#include "bindings/module/exceptions.h"
#include "bindings/module/surface.h"
#include "bindings/ownership/journal.h"
#include "bindings/ownership/record_table.h"

namespace yelmo::bindings {

std::span<const SurfaceItem> ownership_surface() {
  static const SurfaceItem items[] = {
      SurfaceItem::of(ownership::journal_type()),
      SurfaceItem::of(ownership::record_table_type()),
      SurfaceItem::of(unsupported_retirement_type(), "UnsupportedRetirement"),
  };
  return items;
}

}  // namespace yelmo::bindings
