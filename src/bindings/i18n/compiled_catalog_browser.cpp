// Browser artifact methods of CompiledCatalog, in table order: browser_artifact_json and
// browser_parser_artifact_json. Each checks the receiver and takes its shared borrow, binds and
// converts its text arguments, runs the builder of the core over the verified catalog and returns
// the JSON text; a catalog failure is raised as I18nCompileError.
#include <string>
#include <utility>
#include <vector>

#include "bindings/i18n/compiled_catalog.h"
#include "bindings/i18n/i18n_compile_error.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "i18n/compiler/browser_artifact.h"
#include "i18n/compiler/browser_parser_artifact.h"

namespace yelmo::bindings {
namespace {

// Turns a call from Python into one run of a browser artifact builder. Both entries work inside
// the catalog's shared borrow: they bind the arguments, convert them to text and pass them on with
// parts of the verified artifact, then json_result makes either a Python str or a compile error of
// the outcome. The first step that fails ends the call, so a builder runs only with complete,
// converted arguments.
PyResult<PyRef> json_result(i18n::I18nResult<std::string> json) {
  if (!json.ok()) return fail(make_i18n_compile_error(std::move(json).error()));
  return new_str(json.value());
}

constexpr const char* kBrowserArtifactDoc = "browser_artifact_json($self, locale, request_json)\n--\n\n";
// The position of a name here is its index in `bound`, so the order must stay in step with the
// conversions below and with the documented signature.
constexpr Param kBrowserArtifactParams[] = {{"locale"}, {"request_json"}};
const Signature kBrowserArtifact{"CompiledCatalog.browser_artifact_json()", kBrowserArtifactParams};

PyObject* browser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&] {
    return with_compiled_catalog(self, [&](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      // The size equals the number of declared parameters, one slot for each.
      Bound<2> bound{};
      // Binding happens after the receiver check and inside the borrow, so a wrong receiver is
      // reported before wrong arguments.
      if (auto r = bind_fastcall(kBrowserArtifact, args, nargs, kwnames, bound.data()); !r.ok()) {
        return fail(std::move(r).error());
      }
      auto locale = convert_argument("locale", bound[0], extract_text_view);
      if (!locale.ok()) return fail(std::move(locale).error());
      // Converted only once the locale has passed: if both arguments are bad, the error is about
      // the locale.
      auto request = convert_argument("request_json", bound[1], extract_text_view);
      if (!request.ok()) return fail(std::move(request).error());
      // The builder gets the whole artifact, and its result is turned into a Python str while the
      // borrow is still held.
      return json_result(
          i18n::compiler::build_browser_artifact(catalog.runtime.artifact, locale.value(), request.value()));
    });
  });
}

constexpr const char* kBrowserParserArtifactDoc = "browser_parser_artifact_json($self, locale)\n--\n\n";
constexpr Param kBrowserParserArtifactParams[] = {{"locale"}};
const Signature kBrowserParserArtifact{"CompiledCatalog.browser_parser_artifact_json()",
                                       kBrowserParserArtifactParams};

PyObject* browser_parser_artifact_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) noexcept {
  return trap_object([&] {
    return with_compiled_catalog(self, [&](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      Bound<1> bound{};
      if (auto r = bind_fastcall(kBrowserParserArtifact, args, nargs, kwnames, bound.data()); !r.ok()) {
        return fail(std::move(r).error());
      }
      auto locale = convert_argument("locale", bound[0], extract_text_view);
      if (!locale.ok()) return fail(std::move(locale).error());
      // A reference, not a copy. It stays valid because the borrow and the receiver both last
      // until the builder has returned.
      const i18n::VerifiedArtifact& artifact = catalog.runtime.artifact;
      // Unlike the other builder, this one needs just the format registry and its revision, and
      // takes no request.
      return json_result(
          i18n::compiler::build_browser_parser_artifact(artifact.formats, artifact.formats_revision, locale.value()));
    });
  });
}

}  // namespace

std::vector<PyMethodDef> compiled_catalog_browser_methods() {
  // Each row pairs the Python name with its entry and text signature; the vector is copied into
  // the class's method table by describe_compiled_catalog.
  return {fastcall_def("browser_artifact_json", &browser_artifact_json, kBrowserArtifactDoc),
          fastcall_def("browser_parser_artifact_json", &browser_parser_artifact_json, kBrowserParserArtifactDoc)};
}

}  // namespace yelmo::bindings
