// Formatting and input-parsing methods of CompiledCatalog, in table order. Every method runs the
// same frame: bind the arguments, borrow the catalog (shared), convert the arguments in parameter
// order (the first failing conversion raises, before any catalog work), run the core of
// i18n/format over the catalog's format registry, and return its text or raise its I18nError as
// I18nCompileError. The cores hold the profile lookups, the locale step and every check that
// needs no Python object.
#include "bindings/i18n/compiled_catalog.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bindings/i18n/i18n_compile_error.h"
#include "bindings/runtime/convert.h"
#include "bindings/runtime/method_def.h"
#include "bindings/runtime/panic.h"
#include "i18n/format/list_unit_relative.h"
#include "i18n/format/number_format.h"
#include "i18n/format/number_input.h"
#include "i18n/format/percent_input.h"
#include "i18n/format/temporal_format.h"
#include "i18n/format/temporal_input.h"

namespace yelmo::bindings {
namespace {

using i18n::FormatRegistrySpec;
using i18n::format::FormatCache;
using i18n::I18nError;
using CoreResult = support::Result<std::string, I18nError>;

// ---- Argument conversions -------------------------------------------------------------------
// Each kind converts one bound value; a TypeError it raises is wrapped to name the parameter.

PyError out_of_range_conversion() {
  // The same exception type the interpreter raises when an int does not fit 64 bits, so a caller
  // sees OverflowError both for a month of 300 and for an epoch of 2**70.
  return PyError::make(PyExc_OverflowError, "out of range integral type conversion attempted");
}

// An int, or an object with __index__, as signed 64-bit (the interpreter's OverflowError beyond).
PyResult<int64_t> extract_i64(PyObject* value) {
  // Accepts ints and objects with `__index__`, so True becomes 1, while a float or a str raises
  // TypeError instead of being rounded or parsed.
  PyObject* index = PyNumber_Index(value);
  if (index == nullptr) return fail_fetch();
  // PyNumber_Index returns a new reference. The owner releases it on every return below, and
  // `index` stays usable until then.
  PyRef owned = PyRef::steal(index);
  long long result = PyLong_AsLongLong(index);
  // -1 is both a legal value and the error mark, so only a pending exception tells them apart. A
  // plain -1 is returned as a value.
  if (result == -1 && PyErr_Occurred()) return fail_fetch();
  return static_cast<int64_t>(result);
}

// A signed integer that must lie in [low, high].
PyResult<int64_t> extract_ranged(PyObject* value, int64_t low, int64_t high) {
  auto wide = extract_i64(value);
  if (!wide.ok()) return wide;
  // Both bounds are inclusive. Testing the 64-bit value before it is narrowed is what keeps the
  // callers' casts exact: for the range 0 to 255, 256 is refused here, where a bare cast to
  // uint8_t would turn it into 0.
  if (wide.value() < low || wide.value() > high) return fail(out_of_range_conversion());
  return wide;
}

// A required text, viewed in the argument's own UTF-8 (the argument outlives the call).
struct Text {
  using type = std::string_view;
  static PyResult<type> convert(PyObject* value) { return extract_text_view(value); }
};

// A text or None (the optional segments of the segment parsers).
struct OptionalText {
  using type = std::optional<std::string_view>;
  static PyResult<type> convert(PyObject* value) {
    // None becomes an empty optional, so the core can tell a segment that was not given from one
    // given as text. Anything else must convert as text or the call fails.
    if (value == Py_None) return type{};
    auto text = extract_text_view(value);
    if (!text.ok()) return fail(std::move(text).error());
    return type{text.value()};
  }
};

// A sequence (never a str) of texts, in sequence order.
struct Texts {
  using type = std::vector<std::string>;
  // The strings are owned copies, unlike the views of Text, so the result does not depend on the
  // sequence keeping its elements alive.
  static PyResult<type> convert(PyObject* value) { return extract_text_list(value); }
};

struct I32 {  // year, offset_seconds
  using type = int32_t;
  static PyResult<type> convert(PyObject* value) {
    // The full int32_t range is allowed, negatives included, so an offset of -18000 passes.
    auto wide = extract_ranged(value, INT32_MIN, INT32_MAX);
    if (!wide.ok()) return fail(std::move(wide).error());
    return static_cast<type>(wide.value());
  }
};

struct U8 {  // month, day, hour, minute, second
  using type = uint8_t;
  static PyResult<type> convert(PyObject* value) {
    // Checks only that the number fits a byte, not that it makes sense as a date or time: a month
    // of 13 passes on to the core, while 256 and -1 raise OverflowError here.
    auto wide = extract_ranged(value, 0, UINT8_MAX);
    if (!wide.ok()) return fail(std::move(wide).error());
    return static_cast<type>(wide.value());
  }
};

struct U32 {  // nanosecond
  using type = uint32_t;
  static PyResult<type> convert(PyObject* value) { return extract_u32(value); }
};

struct I64 {  // epoch_seconds
  using type = int64_t;
  static PyResult<type> convert(PyObject* value) { return extract_i64(value); }
};

// Converts bound[I] with Kinds[I], in order; the first failure stops the rest.
template <typename... Kinds, size_t... I>
PyResult<std::tuple<typename Kinds::type...>> convert_arguments(std::span<const Param> params, PyObject* const* bound,
                                                                std::index_sequence<I...>) {
  // Each slot starts empty and is filled when its turn comes, so a run that stops halfway leaves
  // the later ones empty and no value type needs a default constructor.
  std::tuple<std::optional<typename Kinds::type>...> values;
  // The conversion step can report only true or false to the fold that drives it, so the error
  // itself is kept here.
  std::optional<PyError> failure;
  // Index J selects the parameter name, the bound value and the result slot together. The `&&`
  // fold below calls this from left to right and stops at the first false. With year 2024, month
  // 300 and day 1 for format_date, the year is stored, the month fails as a byte and the day is
  // never looked at.
  auto convert_one = [&]<size_t J, typename Kind>() -> bool {
    auto converted = convert_argument(params[J].name, bound[J], Kind::convert);
    if (!converted.ok()) {
      failure.emplace(std::move(converted).error());
      return false;
    }
    std::get<J>(values).emplace(std::move(converted).value());
    return true;
  };
  (convert_one.template operator()<I, Kinds>() && ...);
  if (failure.has_value()) return fail(std::move(*failure));
  // Every slot is filled at this point, because with no failure recorded each step returned true.
  // That is what allows the optionals to be dereferenced without a test.
  return std::tuple<typename Kinds::type...>(std::move(*std::get<I>(values))...);
}

// ---- The frame --------------------------------------------------------------------------------

PyResult<PyRef> finish(CoreResult result) {
  // The single exit for core results: a core's error becomes the Python exception, and its text is
  // turned into a new str.
  if (!result.ok()) return fail(make_i18n_compile_error(std::move(result).error()));
  return new_str(result.value());
}

// Binds by `signature`, borrows the catalog, converts by `Kinds` and hands the catalog's format
// registry, its format cache and the converted values to `core`, which returns text or an
// I18nError.
template <typename... Kinds, typename Core>
PyObject* run_format_method(const Signature& signature, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames, Core core) noexcept {
  // Binding comes before the receiver check here, so a call with wrong arguments fails without
  // touching the catalog. Conversion waits until the borrow is held, and its failures therefore
  // come after those of the receiver.
  return trap_object([&]() -> PyResult<PyRef> {
    // The number of Kinds must equal the number of parameters in the signature, since one index
    // reads both the parameter list and this array.
    Bound<sizeof...(Kinds)> bound{};
    if (auto r = bind_fastcall(signature, args, nargs, kwnames, bound.data()); !r.ok()) {
      return fail(std::move(r).error());
    }
    return with_compiled_catalog(self, [&](const CompiledCatalogObject& catalog) -> PyResult<PyRef> {
      auto values = convert_arguments<Kinds...>(signature.params, bound.data(), std::index_sequence_for<Kinds...>());
      if (!values.ok()) return fail(std::move(values).error());
      const FormatRegistrySpec& formats = catalog.runtime.artifact.formats;
      // A plain pointer into the runtime, which keeps ownership. It is to be used only during the
      // call, while the catalog is borrowed.
      const FormatCache* cache = catalog.runtime.format_cache.get();
      // Spreads the tuple into separate arguments after the registry and the cache, so a core
      // callable sees typed values in parameter order. They are moved, which hands over a list of
      // texts without copying it. The tuple lives until `finish` has its result, so views and
      // references into it hold throughout the core call.
      return finish(std::apply([&](auto&&... value) { return core(formats, cache, std::move(value)...); },
                               std::move(values).value()));
    });
  });
}

// ---- Signatures -------------------------------------------------------------------------------

constexpr Param kValueParams[] = {{"locale"}, {"profile"}, {"value"}};
// Shared by the five parsers that take one whole input text: number, percent, date, time and
// datetime.
constexpr Param kInputParams[] = {{"locale"}, {"profile"}, {"input"}};
constexpr Param kCurrencyParams[] = {{"locale"}, {"profile"}, {"value"}, {"currency"}};
// Serves both format_date and parse_date_segments_json. The names are the same but the kinds
// differ: integers for the formatter, texts for the parser. The kinds therefore belong to each
// method and not to this list.
constexpr Param kDateParams[] = {{"locale"}, {"profile"}, {"year"}, {"month"}, {"day"}};
constexpr Param kTimeParams[] = {{"locale"}, {"profile"}, {"hour"}, {"minute"}, {"second"}, {"nanosecond"}};
constexpr Param kTimeSegmentParams[] = {{"locale"}, {"profile"}, {"hour"}, {"minute"}, {"second"}, {"day_period"}};
// Twelve entries, in the same order as the twelve kinds in format_datetime. Python callers may
// pass these names as keywords, so renaming one changes the interface.
constexpr Param kDateTimeParams[] = {{"locale"}, {"profile"},        {"year"},          {"month"},
                                     {"day"},    {"hour"},           {"minute"},        {"second"},
                                     {"nanosecond"}, {"time_zone"}, {"offset_seconds"}, {"epoch_seconds"}};
constexpr Param kDateTimeSegmentParams[] = {{"locale"}, {"profile"}, {"year"},   {"month"},     {"day"},
                                            {"hour"},   {"minute"},  {"second"}, {"day_period"}};
// Used by both format_relative_time and format_unit, whose values arrive as texts.
constexpr Param kUnitParams[] = {{"locale"}, {"profile"}, {"value"}, {"unit"}};
constexpr Param kListParams[] = {{"locale"}, {"profile"}, {"values"}};

// These are named objects with static storage because direct_method takes a signature by reference
// as a template argument, which a temporary could not satisfy.
const Signature kFormatNumber{"CompiledCatalog.format_number()", kValueParams};
const Signature kParseNumberJson{"CompiledCatalog.parse_number_json()", kInputParams};
const Signature kFormatPercent{"CompiledCatalog.format_percent()", kValueParams};
const Signature kParsePercentJson{"CompiledCatalog.parse_percent_json()", kInputParams};
const Signature kFormatCurrency{"CompiledCatalog.format_currency()", kCurrencyParams};
const Signature kFormatDate{"CompiledCatalog.format_date()", kDateParams};
const Signature kParseDateJson{"CompiledCatalog.parse_date_json()", kInputParams};
const Signature kParseDateSegmentsJson{"CompiledCatalog.parse_date_segments_json()", kDateParams};
const Signature kFormatTime{"CompiledCatalog.format_time()", kTimeParams};
const Signature kParseTimeJson{"CompiledCatalog.parse_time_json()", kInputParams};
const Signature kParseTimeSegmentsJson{"CompiledCatalog.parse_time_segments_json()", kTimeSegmentParams};
const Signature kFormatDateTime{"CompiledCatalog.format_datetime()", kDateTimeParams};
const Signature kParseDateTimeJson{"CompiledCatalog.parse_datetime_json()", kInputParams};
const Signature kParseDateTimeSegmentsJson{"CompiledCatalog.parse_datetime_segments_json()", kDateTimeSegmentParams};
const Signature kFormatRelativeTime{"CompiledCatalog.format_relative_time()", kUnitParams};
const Signature kFormatList{"CompiledCatalog.format_list()", kListParams};
const Signature kFormatUnit{"CompiledCatalog.format_unit()", kUnitParams};

using std::string_view;
using OptionalView = std::optional<string_view>;
namespace format = i18n::format;

// ---- Method entries ---------------------------------------------------------------------------

// A method whose core takes its kind's profile map followed by the converted arguments as they are.
template <const Signature& kSignature, auto kProfiles, auto kCore, typename... Kinds>
PyObject* direct_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  // The signature, profile map and core are all template arguments, so each instantiation is an
  // ordinary function whose address can go into a method table, with nothing to capture. The cache
  // arrives second but is passed last: format_number with "en", "short" and "1.5" becomes
  // format_number_by_profile(formats.number, "en", "short", "1.5", cache). A core fits here only
  // if it takes its arguments in that order.
  return run_format_method<Kinds...>(kSignature, self, args, nargs, kwnames,
                                     [](const FormatRegistrySpec& formats, const FormatCache* cache,
                                        const auto&... values) { return kCore(formats.*kProfiles, values..., cache); });
}

// The methods whose fields are gathered into the core's value records first.

PyObject* format_date(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  // The kinds, the parameter list and the lambda's parameters must agree in order. Month and day
  // are both bytes, so swapping them in one place would still compile.
  return run_format_method<Text, Text, I32, U8, U8>(
      kFormatDate, self, args, nargs, kwnames,
      [](const FormatRegistrySpec& formats, const FormatCache* cache, string_view locale, string_view profile,
         int32_t year, uint8_t month, uint8_t day) {
        return format::format_date_by_profile(formats.date, locale, profile, format::DateValue{year, month, day}, cache);
      });
}

PyObject* format_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  // Nanoseconds need the 32-bit kind: 999999999 is far beyond a byte but below the uint32_t limit
  // of 4294967295.
  return run_format_method<Text, Text, U8, U8, U8, U32>(
      kFormatTime, self, args, nargs, kwnames,
      [](const FormatRegistrySpec& formats, const FormatCache* cache, string_view locale, string_view profile,
         uint8_t hour, uint8_t minute, uint8_t second, uint32_t nanosecond) {
        return format::format_time_by_profile(formats.time, locale, profile,
                                              format::TimeValue{hour, minute, second, nanosecond}, cache);
      });
}

PyObject* parse_time_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  // Segments travel as text, so a typed "07" reaches the core with its leading zero. Second and
  // day period may be None, but the arguments themselves still have to be passed in some form the
  // binder accepts; hour and minute must be texts.
  return run_format_method<Text, Text, Text, Text, OptionalText, OptionalText>(
      kParseTimeSegmentsJson, self, args, nargs, kwnames,
      [](const FormatRegistrySpec& formats, const FormatCache* cache, string_view locale, string_view profile,
         string_view hour, string_view minute, OptionalView second, OptionalView day_period) {
        return format::parse_time_segments_json(formats.time, locale, profile,
                                                format::TimeSegments{hour, minute, second, day_period}, cache);
      });
}

PyObject* format_datetime(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  // The local date and time, the zone name, the offset and the epoch seconds are separate inputs,
  // handed to the core as given and not derived from one another here. Five byte fields stand in a
  // row, from month to second, so the compiler cannot notice a swap among them. The epoch is
  // 64-bit because 2147483648 already exceeds int32_t.
  return run_format_method<Text, Text, I32, U8, U8, U8, U8, U8, U32, Text, I32, I64>(
      kFormatDateTime, self, args, nargs, kwnames,
      [](const FormatRegistrySpec& formats, const FormatCache* cache, string_view locale, string_view profile,
         int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, uint32_t nanosecond,
         string_view time_zone, int32_t offset_seconds, int64_t epoch_seconds) {
        return format::format_datetime_by_profile(formats.datetime, locale, profile,
                                                  format::DateValue{year, month, day},
                                                  format::TimeValue{hour, minute, second, nanosecond}, time_zone,
                                                  offset_seconds, epoch_seconds, cache);
      });
}

PyObject* parse_datetime_segments_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) noexcept {
  // The date segments go to the core as three separate texts, and just the time segments are
  // gathered into a record, the same one parse_time_segments_json fills. As there, None is
  // accepted for second and day period alone.
  return run_format_method<Text, Text, Text, Text, Text, Text, Text, OptionalText, OptionalText>(
      kParseDateTimeSegmentsJson, self, args, nargs, kwnames,
      [](const FormatRegistrySpec& formats, const FormatCache* cache, string_view locale, string_view profile,
         string_view year, string_view month, string_view day, string_view hour, string_view minute,
         OptionalView second, OptionalView day_period) {
        return format::parse_datetime_segments_json(formats.datetime, locale, profile, year, month, day,
                                                    format::TimeSegments{hour, minute, second, day_period}, cache);
      });
}

using R = FormatRegistrySpec;

}  // namespace

// To add a method, keep four things in step: the Python name, the signature object with its
// parameter list, the kinds in the entry, and the text signature. The text signature is only what
// Python's introspection shows; binding follows the signature object. Methods that pass their
// values straight through use direct_method, and those that first build a date, time or segment
// record have their own entry. The rows point at string literals and functions, which outlive the
// returned vector, so copying them into the class table is enough.
std::vector<PyMethodDef> compiled_catalog_format_methods() {
  return {
      fastcall_def("format_number",
                   &direct_method<kFormatNumber, &R::number, &format::format_number_by_profile, Text, Text, Text>,
                   "format_number($self, locale, profile, value)\n--\n\n"),
      fastcall_def("parse_number_json",
                   &direct_method<kParseNumberJson, &R::number, &format::parse_number_json, Text, Text, Text>,
                   "parse_number_json($self, locale, profile, input)\n--\n\n"),
      fastcall_def("format_percent",
                   &direct_method<kFormatPercent, &R::percent, &format::format_percent_by_profile, Text, Text, Text>,
                   "format_percent($self, locale, profile, value)\n--\n\n"),
      fastcall_def("parse_percent_json",
                   &direct_method<kParsePercentJson, &R::percent, &format::parse_percent_json, Text, Text, Text>,
                   "parse_percent_json($self, locale, profile, input)\n--\n\n"),
      fastcall_def("format_currency",
                   &direct_method<kFormatCurrency, &R::currency, &format::format_currency_by_profile, Text, Text,
                                  Text, Text>,
                   "format_currency($self, locale, profile, value, currency)\n--\n\n"),
      fastcall_def("format_date", &format_date, "format_date($self, locale, profile, year, month, day)\n--\n\n"),
      fastcall_def("parse_date_json",
                   &direct_method<kParseDateJson, &R::date, &format::parse_date_json, Text, Text, Text>,
                   "parse_date_json($self, locale, profile, input)\n--\n\n"),
      fastcall_def("parse_date_segments_json",
                   &direct_method<kParseDateSegmentsJson, &R::date, &format::parse_date_segments_json, Text, Text,
                                  Text, Text, Text>,
                   "parse_date_segments_json($self, locale, profile, year, month, day)\n--\n\n"),
      fastcall_def("format_time", &format_time,
                   "format_time($self, locale, profile, hour, minute, second, nanosecond)\n--\n\n"),
      fastcall_def("parse_time_json",
                   &direct_method<kParseTimeJson, &R::time, &format::parse_time_json, Text, Text, Text>,
                   "parse_time_json($self, locale, profile, input)\n--\n\n"),
      fastcall_def("parse_time_segments_json", &parse_time_segments_json,
                   "parse_time_segments_json($self, locale, profile, hour, minute, second, day_period)\n--\n\n"),
      fastcall_def("format_datetime", &format_datetime,
                   "format_datetime($self, locale, profile, year, month, day, hour, minute, second, nanosecond, "
                   "time_zone, offset_seconds, epoch_seconds)\n--\n\n"),
      fastcall_def("parse_datetime_json",
                   &direct_method<kParseDateTimeJson, &R::datetime, &format::parse_datetime_json, Text, Text, Text>,
                   "parse_datetime_json($self, locale, profile, input)\n--\n\n"),
      fastcall_def("parse_datetime_segments_json", &parse_datetime_segments_json,
                   "parse_datetime_segments_json($self, locale, profile, year, month, day, hour, minute, second, "
                   "day_period)\n--\n\n"),
      fastcall_def("format_relative_time",
                   &direct_method<kFormatRelativeTime, &R::relative_time, &format::format_relative_time_by_profile,
                                  Text, Text, Text, Text>,
                   "format_relative_time($self, locale, profile, value, unit)\n--\n\n"),
      fastcall_def("format_list",
                   &direct_method<kFormatList, &R::list, &format::format_list_by_profile, Text, Text, Texts>,
                   "format_list($self, locale, profile, values)\n--\n\n"),
      fastcall_def("format_unit",
                   &direct_method<kFormatUnit, &R::unit, &format::format_unit_by_profile, Text, Text, Text, Text>,
                   "format_unit($self, locale, profile, value, unit)\n--\n\n"),
  };
}

}  // namespace yelmo::bindings
