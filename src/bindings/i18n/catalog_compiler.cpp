// CatalogCompiler: constructor, the methods in method-table order (compile, compile_link_unit,
// analyze_source, clear) and deallocation. Every method takes a shared borrow only: calls from
// several threads are admitted together and serialised by the compiler lock alone, which
// analyze_source never takes. Catalog failures are raised as I18nCompileError after the lock has
// been released.
#include "bindings/i18n/catalog_compiler.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bindings/i18n/compiled_catalog.h"
#include "bindings/i18n/i18n_compile_error.h"
#include "bindings/runtime/binder.h"
#include "bindings/runtime/borrow_flag.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "i18n/artifact.h"
#include "i18n/compiler/compile_driver.h"
#include "i18n/compiler/compiler_state.h"
#include "i18n/compiler/link_unit.h"
#include "i18n/runtime/catalog_runtime.h"
#include "i18n/compiler/source_analysis.h"
#include "support/byte_buffer.h"
#include "support/icu_reserve.h"

namespace yelmo::bindings {
namespace {

using i18n::compiler::CompilerState;

// The compiler lock. A PyMutex detaches a waiting thread from the interpreter, so a thread that
// waits for a long compile never stalls the others (nor a stop-the-world pause).
class CompilerLock {
 public:
  void lock() { PyMutex_Lock(&mutex_); }
  void unlock() { PyMutex_Unlock(&mutex_); }

 private:
  PyMutex mutex_{};
};

using LockedState = i18n::compiler::LockedCompilerState<CompilerLock>;

struct CatalogCompilerObject {
  PyObject_HEAD
  BorrowFlag borrow;  // every method shares it; nothing takes it exclusively
  CompilerLock lock;
  CompilerState state;  // guarded by `lock`: poisoned mark and parse cache
};

CatalogCompilerObject* compiler_of(PyObject* self) { return reinterpret_cast<CatalogCompilerObject*>(self); }

// Runs `body(object)` under a shared borrow of the compiler.
template <typename Body>
PyResult<PyRef> with_shared_borrow(PyObject* self, Body&& body) {
  CatalogCompilerObject* object = compiler_of(self);
  SharedBorrow borrow(object->borrow);
  if (!borrow.ok()) return fail(already_mutably_borrowed());
  return body(*object);
}

const Signature kNew{"CatalogCompiler.__new__()", {}};

PyObject* compiler_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    if (auto r = bind_tuple(kNew, args, kwargs, nullptr); !r.ok()) return fail(std::move(r).error());
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return fail_fetch();
    CatalogCompilerObject* object = compiler_of(self);
    new (&object->borrow) BorrowFlag();
    new (&object->lock) CompilerLock();
    new (&object->state) CompilerState();
    return PyRef::steal(self);
  });
}

void compiler_dealloc(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  CatalogCompilerObject* object = compiler_of(self);
  trap_unraisable([&] { object->state.cache.clear(); }, self);
  object->state.~CompilerState();
  object->lock.~CompilerLock();
  object->borrow.~BorrowFlag();
  type->tp_free(self);
  Py_DECREF(type);
}

// --- methods, in method-table order --------------------------------------------------------------

constexpr const char* kCompileDoc = "compile($self, request_json)\n--\n\n";
constexpr const char* kCompileLinkUnitDoc = "compile_link_unit($self, request_json)\n--\n\n";
constexpr const char* kAnalyzeSourceDoc = "analyze_source($self, path, source)\n--\n\n";
constexpr const char* kClearDoc = "clear($self)\n--\n\n";

constexpr Param kRequestParams[] = {{"request_json"}};
const Signature kCompile{"CatalogCompiler.compile()", kRequestParams};
const Signature kCompileLinkUnit{"CatalogCompiler.compile_link_unit()", kRequestParams};

// Runs `body(request, locked state)` for a decoded request with the compiler's lock held, and
// gives its result once the lock has been released; a poisoned compiler fails without running it.
template <typename T, typename Body>
i18n::I18nResult<T> with_locked_state(CatalogCompilerObject& object, Body&& body) {
  auto locked = LockedState::acquire(object.lock, object.state);
  if (!locked.ok()) return support::unexpected(std::move(locked).error());
  return locked.value().run(body);
}

// Binds `request_json`, takes a shared borrow and decodes the request (before any lock: a decoding
// failure is reported even by a poisoned compiler), then runs `body(object, request)`.
template <typename Body>
PyResult<PyRef> with_decoded_request(PyObject* self, const Signature& signature, PyObject* const* args,
                                     Py_ssize_t nargs, PyObject* kwnames, Body&& body) {
  Bound<1> bound{};
  if (auto r = bind_fastcall(signature, args, nargs, kwnames, bound.data()); !r.ok()) return fail(std::move(r).error());
  auto text = convert_argument("request_json", bound[0], extract_text_view);
  if (!text.ok()) return fail(std::move(text).error());
  return with_shared_borrow(self, [&](CatalogCompilerObject& object) -> PyResult<PyRef> {
    support::hold_icu_reserve();  // the compile checks locales and plural rules with the locale-data library
    auto request = i18n::compiler::read_compile_request(text.value());
    if (!request.ok()) return fail(make_i18n_compile_error(std::move(request).error()));
    return body(object, std::move(request).value());
  });
}

// The driver and the writing of the result under the lock, the read-back into a CompiledCatalog
// after it.
PyObject* compile(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    return with_decoded_request(self, kCompile, args, nargs, kwnames,
                                [](CatalogCompilerObject& object, i18n::compiler::CompileRequest request) -> PyResult<PyRef> {
      auto json = with_locked_state<std::string>(object, [&](CompilerState& state) -> i18n::I18nResult<std::string> {
        auto result = i18n::compiler::compile_catalogs(std::move(request), state.cache);
        if (!result.ok()) return support::unexpected(std::move(result).error());
        support::ByteBuffer out(4096);
        i18n::compile_result_serialize(result.value(), out);
        return std::string(out.view());
      });
      if (!json.ok()) return fail(make_i18n_compile_error(std::move(json).error()));
      auto runtime = i18n::runtime::load_catalog_runtime(json.value());
      if (!runtime.ok()) return fail(make_i18n_compile_error(std::move(runtime).error()));
      return new_compiled_catalog(std::move(json).value(), std::move(runtime).value());
    });
  });
}

// A link unit is made only from authored catalogs: a request naming link units is refused before
// the lock. The compile's own result is dropped; the unit is written from the cached parses.
PyObject* compile_link_unit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    return with_decoded_request(self, kCompileLinkUnit, args, nargs, kwnames,
                                [](CatalogCompilerObject& object, i18n::compiler::CompileRequest request) -> PyResult<PyRef> {
      if (!request.link_units.empty()) {
        return fail(make_i18n_compile_error(i18n::I18nError::of(
            "I18N_LINK_UNIT_NESTED", "a package link unit must be compiled directly from authored catalogs")));
      }
      auto unit = with_locked_state<std::string>(object, [&](CompilerState& state) -> i18n::I18nResult<std::string> {
        std::vector<i18n::compiler::PackageSpec> packages = request.packages;
        std::vector<i18n::CatalogSpec> catalogs = request.catalogs;
        auto result = i18n::compiler::compile_catalogs(std::move(request), state.cache);
        if (!result.ok()) return support::unexpected(std::move(result).error());
        return i18n::compiler::produce_link_unit(packages, std::move(catalogs), state.cache);
      });
      if (!unit.ok()) return fail(make_i18n_compile_error(std::move(unit).error()));
      return new_str(unit.value());
    });
  });
}

constexpr Param kAnalyzeParams[] = {{"path"}, {"source"}};
const Signature kAnalyzeSource{"CatalogCompiler.analyze_source()", kAnalyzeParams};

// No lock and no cache: works on a poisoned compiler and beside a running compile.
PyObject* analyze_source(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    Bound<2> bound{};
    if (auto r = bind_fastcall(kAnalyzeSource, args, nargs, kwnames, bound.data()); !r.ok()) {
      return fail(std::move(r).error());
    }
    auto path = convert_argument("path", bound[0], extract_text_view);
    if (!path.ok()) return fail(std::move(path).error());
    auto source = convert_argument("source", bound[1], extract_text_view);
    if (!source.ok()) return fail(std::move(source).error());
    return with_shared_borrow(self, [&](CatalogCompilerObject&) -> PyResult<PyRef> {
      auto json = i18n::compiler::analyze_source_json(path.value(), source.value());
      if (!json.ok()) return fail(make_i18n_compile_error(std::move(json).error()));
      return new_str(json.value());
    });
  });
}

PyObject* clear(PyObject* self, PyObject*) noexcept {
  return trap_object([&]() -> PyResult<PyRef> {
    return with_shared_borrow(self, [](CatalogCompilerObject& object) -> PyResult<PyRef> {
      std::optional<i18n::I18nError> failure;
      {
        auto locked = LockedState::acquire(object.lock, object.state);
        if (!locked.ok()) {
          failure = std::move(locked).error();
        } else {
          locked.value().run([](CompilerState& state) { state.cache.clear(); });
        }
      }
      if (failure.has_value()) return fail(make_i18n_compile_error(std::move(*failure)));
      return PyRef::none();
    });
  });
}

ClassSpec describe_catalog_compiler() {
  ClassSpec spec{.name = "CatalogCompiler"};
  spec.doc = "CatalogCompiler()\n--\n\nStateful parser cache for one complete project catalog graph.";
  spec.basicsize = sizeof(CatalogCompilerObject);
  spec.slots = {
      {Py_tp_new, reinterpret_cast<void*>(&compiler_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&compiler_dealloc)},
  };
  spec.methods = {
      fastcall_def("compile", &compile, kCompileDoc),
      fastcall_def("compile_link_unit", &compile_link_unit, kCompileLinkUnitDoc),
      fastcall_def("analyze_source", &analyze_source, kAnalyzeSourceDoc),
      noargs_def("clear", &clear, kClearDoc),
  };
  return spec;
}

TypeCell catalog_compiler_cell(describe_catalog_compiler);

}  // namespace

TypeCell& catalog_compiler_type() { return catalog_compiler_cell; }

}  // namespace yelmo::bindings
