// The `ownership` submodule: Journal, RecordTable and UnsupportedRetirement.
#include "bindings/module/exceptions.h"
#include "bindings/module/surface.h"
#include "bindings/runtime/placeholder.h"

namespace yelmo::bindings {
namespace {

ClassSpec describe_journal() {
  ClassSpec spec{.name = "Journal", .module = "yelmo_core._ownership"};
  spec.doc = "Journal(invocation_factory, queue_factory, active, enqueued, rendered)\n--\n\n";
  spec.slots = {{Py_tp_new, reinterpret_cast<void*>(&placeholder_new)}};
  return spec;
}

ClassSpec describe_record_table() {
  ClassSpec spec{.name = "RecordTable", .module = "yelmo_core._ownership"};
  spec.doc = "RecordTable(factory, width)\n--\n\n";
  spec.slots = {{Py_tp_new, reinterpret_cast<void*>(&placeholder_new)}};
  return spec;
}

TypeCell journal_cell(describe_journal);
TypeCell record_table_cell(describe_record_table);

}  // namespace

std::span<const SurfaceItem> ownership_surface() {
  static const SurfaceItem items[] = {
      SurfaceItem::of(journal_cell),
      SurfaceItem::of(record_table_cell),
      SurfaceItem::of(unsupported_retirement_type(), "UnsupportedRetirement"),
  };
  return items;
}

}  // namespace yelmo::bindings
