// The compile request: the one JSON document every compile starts from. It names the locales to
// build, their fallbacks, the packages with their public messages, the authored catalogs, any
// precompiled link units and the named format profiles. This is its decoding only; what the
// values mean is checked by the compile driver (the schema version first).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/json_records.h"
#include "i18n/request_records.h"

namespace yelmo::i18n::compiler {

struct PackageSpec {
  std::string name;
  std::string source_locale;
  std::vector<std::string> exports;  // absent: empty
  bool operator==(const PackageSpec&) const = default;
};

struct CompileRequest {
  uint32_t schema_version = 0;
  std::vector<std::string> active_locales;
  std::map<std::string, std::vector<std::string>> fallbacks;  // absent: empty; a repeated locale keeps its last list
  std::vector<PackageSpec> packages;
  std::vector<CatalogSpec> catalogs;
  std::vector<LinkUnitInput> link_units;  // absent: empty
  FormatRegistrySpec formats;             // absent: no profiles of any kind
};

inline constexpr uint32_t kRequestSchemaVersion = 1;

// The `packages` member: an array of PackageSpec records.
JsonResult<std::vector<PackageSpec>> package_spec_deserialize(JsonReader& reader);

// The whole text: one CompileRequest with only white space after it, or the reader's first fault.
JsonResult<CompileRequest> compile_request_deserialize(std::string_view text);

// As compile_request_deserialize, with a fault as "I18N_REQUEST_JSON" "invalid compile request: {}".
I18nResult<CompileRequest> read_compile_request(std::string_view text);

// The driver's first check: "I18N_SCHEMA_VERSION" "expected schema_version 1, got {}".
I18nResult<Unit> check_request_schema_version(const CompileRequest& request);

}  // namespace yelmo::i18n::compiler
