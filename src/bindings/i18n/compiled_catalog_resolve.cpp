// Message resolution methods of CompiledCatalog, in table order.
#include "bindings/i18n/compiled_catalog.h"

#include <iterator>
#include <utility>
#include <vector>

#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"

namespace yelmo::bindings {
namespace {

struct StubMethod {
  const char* name;
  const char* doc;
  Signature signature;
};

constexpr Param k0Params[] = {{"locale"}, {"message_id"}, {"args_json", false}, {"attribute", false}};
constexpr Param k1Params[] = {{"locale"}, {"message_id"}, {"args_json", false}, {"attribute", false}};
constexpr Param k2Params[] = {{"locale"}, {"message_id"}, {"args_json", false}, {"attribute", false}};
constexpr Param k3Params[] = {{"locale"}, {"message_id"}, {"args_json"}, {"slot_names_json"}, {"attribute", false}};

const StubMethod kMethods[] = {
    {"format", "format($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n", {"CompiledCatalog.format()", k0Params}},
    {"resolve_json", "resolve_json($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n", {"CompiledCatalog.resolve_json()", k1Params}},
    {"_resolve", "_resolve($self, locale, message_id, args_json=\"{}\", attribute=None)\n--\n\n", {"CompiledCatalog._resolve()", k2Params}},
    {"resolve_rich_json", "resolve_rich_json($self, locale, message_id, args_json, slot_names_json, attribute=None)\n--\n\n", {"CompiledCatalog.resolve_rich_json()", k3Params}},
};

template <size_t I>
PyObject* stub(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&] { return method_not_built(kMethods[I].signature, args, nargs, kwnames); });
}

template <size_t... I>
std::vector<PyMethodDef> stub_table(std::index_sequence<I...>) {
  return {fastcall_def(kMethods[I].name, &stub<I>, kMethods[I].doc)...};
}

}  // namespace

std::vector<PyMethodDef> compiled_catalog_resolve_methods() {
  return stub_table(std::make_index_sequence<std::size(kMethods)>());
}

}  // namespace yelmo::bindings
