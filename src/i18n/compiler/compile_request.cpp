// Decoding of the compile request (compile_request.h).
#include "i18n/compiler/compile_request.h"

#include <utility>

namespace yelmo::i18n::compiler {
namespace {

using support::unexpected;

constexpr Presence R = Presence::kRequired;
// A defaulted member may be absent from the JSON and then keeps the value its struct starts with,
// such as an empty list.
constexpr Presence D = Presence::kDefaulted;

// A name's position here is the index that the record's switch receives, and the presence array
// follows the same order. Reordering one without the others would put values into the wrong
// fields.
constexpr std::string_view kPackageSpecNames[] = {"name", "source_locale", "exports"};
constexpr Presence kPackageSpecPresence[] = {R, R, D};
constexpr RecordShape kPackageSpecShape{"struct PackageSpec", "struct PackageSpec with 3 elements", kPackageSpecNames,
                                        kPackageSpecPresence};

constexpr std::string_view kCompileRequestNames[] = {"schema_version", "active_locales", "fallbacks", "packages",
                                                     "catalogs",       "link_units",     "formats"};
// Only fallbacks, link_units and formats, at positions 2, 5 and 6, may be left out.
constexpr Presence kCompileRequestPresence[] = {R, R, D, R, R, D, D};
constexpr RecordShape kCompileRequestShape{"struct CompileRequest", "struct CompileRequest with 7 elements",
                                           kCompileRequestNames, kCompileRequestPresence};

JsonResult<std::vector<std::string>> read_texts(JsonReader& reader) {
  return read_sequence_value<std::string>(reader, read_text);
}

JsonResult<PackageSpec> package_spec_record(JsonReader& reader) {
  return read_record_into<PackageSpec>(reader, kPackageSpecShape,
                                       [](JsonReader& rr, PackageSpec& spec, size_t index) -> JsonResult<Unit> {
    // The default branch stands for index 2, exports. A further member needs a case of its own, or
    // it would be read into exports.
    switch (index) {
      case 0: return assign(spec.name, read_text(rr));
      case 1: return assign(spec.source_locale, read_text(rr));
      default: return assign(spec.exports, read_texts(rr));
    }
  });
}

}  // namespace

JsonResult<std::vector<PackageSpec>> package_spec_deserialize(JsonReader& reader) {
  return read_sequence_value<PackageSpec>(reader, package_spec_record);
}

JsonResult<CompileRequest> compile_request_deserialize(std::string_view text) {
  JsonReader reader(text);
  auto request = read_record_into<CompileRequest>(
      reader, kCompileRequestShape, [](JsonReader& rr, CompileRequest& record, size_t index) -> JsonResult<Unit> {
    switch (index) {
      case 0: return assign(record.schema_version, read_u32(rr));
      case 1: return assign(record.active_locales, read_texts(rr));
      // The map reader fills the field in place and uses the list reader for each value, so this
      // case needs no assign.
      case 2: return read_map(rr, record.fallbacks, read_texts);
      case 3: return assign(record.packages, package_spec_deserialize(rr));
      case 4: return assign(record.catalogs, catalog_spec_list_deserialize(rr));
      case 5: return assign(record.link_units, link_unit_input_list_deserialize(rr));
      default: return assign(record.formats, format_registry_deserialize(rr));
    }
  });
  if (!request.ok()) return request;
  // A fault inside the record is returned first; only a complete record is checked for trailing
  // text. A second value after it, as in "{...} {}", makes the whole request fail.
  if (auto end = reader.expect_end(); !end.ok()) return unexpected(std::move(end).error());
  return request;
}

I18nResult<CompileRequest> read_compile_request(std::string_view text) {
  auto request = compile_request_deserialize(text);
  // The reader's fault is turned into an I18N error here, so callers of this function deal with
  // one error type.
  if (!request.ok()) return i18n_fail("I18N_REQUEST_JSON", "invalid compile request: " + request.error().describe());
  return std::move(request).value();
}

I18nResult<Unit> check_request_schema_version(const CompileRequest& request) {
  // The field starts at 0, so a request built in code that never sets it is refused as well.
  if (request.schema_version == kRequestSchemaVersion) return Unit{};
  return i18n_fail("I18N_SCHEMA_VERSION", "expected schema_version " + std::to_string(kRequestSchemaVersion) +
                                              ", got " + std::to_string(request.schema_version));
}

}  // namespace yelmo::i18n::compiler
