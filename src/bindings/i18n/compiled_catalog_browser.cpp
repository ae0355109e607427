// Browser artifact methods of CompiledCatalog, in table order.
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

constexpr Param k0Params[] = {{"locale"}, {"request_json"}};
constexpr Param k1Params[] = {{"locale"}};

const StubMethod kMethods[] = {
    {"browser_artifact_json", "browser_artifact_json($self, locale, request_json)\n--\n\n", {"CompiledCatalog.browser_artifact_json()", k0Params}},
    {"browser_parser_artifact_json", "browser_parser_artifact_json($self, locale)\n--\n\n", {"CompiledCatalog.browser_parser_artifact_json()", k1Params}},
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

std::vector<PyMethodDef> compiled_catalog_browser_methods() {
  return stub_table(std::make_index_sequence<std::size(kMethods)>());
}

}  // namespace yelmo::bindings
