// Formatting and input-parsing methods of CompiledCatalog, in table order.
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

constexpr Param k0Params[] = {{"locale"}, {"profile"}, {"value"}};
constexpr Param k1Params[] = {{"locale"}, {"profile"}, {"input"}};
constexpr Param k2Params[] = {{"locale"}, {"profile"}, {"value"}};
constexpr Param k3Params[] = {{"locale"}, {"profile"}, {"input"}};
constexpr Param k4Params[] = {{"locale"}, {"profile"}, {"value"}, {"currency"}};
constexpr Param k5Params[] = {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}};
constexpr Param k6Params[] = {{"locale"}, {"profile"}, {"input"}};
constexpr Param k7Params[] = {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}};
constexpr Param k8Params[] = {{"locale"}, {"profile"}, {"hour"}, {"minute"}, {"second"}, {"nanosecond"}};
constexpr Param k9Params[] = {{"locale"}, {"profile"}, {"input"}};
constexpr Param k10Params[] = {{"locale"}, {"profile"}, {"hour"}, {"minute"}, {"second"}, {"day_period"}};
constexpr Param k11Params[] = {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}, {"hour"}, {"minute"}, {"second"}, {"nanosecond"}, {"time_zone"}, {"offset_seconds"}, {"epoch_seconds"}};
constexpr Param k12Params[] = {{"locale"}, {"profile"}, {"input"}};
constexpr Param k13Params[] = {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}, {"hour"}, {"minute"}, {"second"}, {"day_period"}};
constexpr Param k14Params[] = {{"locale"}, {"profile"}, {"value"}, {"unit"}};
constexpr Param k15Params[] = {{"locale"}, {"profile"}, {"values"}};
constexpr Param k16Params[] = {{"locale"}, {"profile"}, {"value"}, {"unit"}};

const StubMethod kMethods[] = {
    {"format_number", "format_number($self, locale, profile, value)\n--\n\n", {"CompiledCatalog.format_number()", k0Params}},
    {"parse_number_json", "parse_number_json($self, locale, profile, input)\n--\n\n", {"CompiledCatalog.parse_number_json()", k1Params}},
    {"format_percent", "format_percent($self, locale, profile, value)\n--\n\n", {"CompiledCatalog.format_percent()", k2Params}},
    {"parse_percent_json", "parse_percent_json($self, locale, profile, input)\n--\n\n", {"CompiledCatalog.parse_percent_json()", k3Params}},
    {"format_currency", "format_currency($self, locale, profile, value, currency)\n--\n\n", {"CompiledCatalog.format_currency()", k4Params}},
    {"format_date", "format_date($self, locale, profile, year, month, day)\n--\n\n", {"CompiledCatalog.format_date()", k5Params}},
    {"parse_date_json", "parse_date_json($self, locale, profile, input)\n--\n\n", {"CompiledCatalog.parse_date_json()", k6Params}},
    {"parse_date_segments_json", "parse_date_segments_json($self, locale, profile, year, month, day)\n--\n\n", {"CompiledCatalog.parse_date_segments_json()", k7Params}},
    {"format_time", "format_time($self, locale, profile, hour, minute, second, nanosecond)\n--\n\n", {"CompiledCatalog.format_time()", k8Params}},
    {"parse_time_json", "parse_time_json($self, locale, profile, input)\n--\n\n", {"CompiledCatalog.parse_time_json()", k9Params}},
    {"parse_time_segments_json", "parse_time_segments_json($self, locale, profile, hour, minute, second, day_period)\n--\n\n", {"CompiledCatalog.parse_time_segments_json()", k10Params}},
    {"format_datetime", "format_datetime($self, locale, profile, year, month, day, hour, minute, second, nanosecond, time_zone, offset_seconds, epoch_seconds)\n--\n\n", {"CompiledCatalog.format_datetime()", k11Params}},
    {"parse_datetime_json", "parse_datetime_json($self, locale, profile, input)\n--\n\n", {"CompiledCatalog.parse_datetime_json()", k12Params}},
    {"parse_datetime_segments_json", "parse_datetime_segments_json($self, locale, profile, year, month, day, hour, minute, second, day_period)\n--\n\n", {"CompiledCatalog.parse_datetime_segments_json()", k13Params}},
    {"format_relative_time", "format_relative_time($self, locale, profile, value, unit)\n--\n\n", {"CompiledCatalog.format_relative_time()", k14Params}},
    {"format_list", "format_list($self, locale, profile, values)\n--\n\n", {"CompiledCatalog.format_list()", k15Params}},
    {"format_unit", "format_unit($self, locale, profile, value, unit)\n--\n\n", {"CompiledCatalog.format_unit()", k16Params}},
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

std::vector<PyMethodDef> compiled_catalog_format_methods() {
  return stub_table(std::make_index_sequence<std::size(kMethods)>());
}

}  // namespace yelmo::bindings
