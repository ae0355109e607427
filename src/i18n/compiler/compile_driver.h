// The compile driver: the one pipeline behind CatalogCompiler.compile and compile_link_unit. It
// checks a decoded request, reads and verifies the link units it names, declares the locales,
// digests the format registry, evicts and fills the parse cache, builds the package graph with
// its missing-parameter diagnostics, links every (active locale, public output) pair into the
// bundles of the selected locales, checks the format operations, turns the mapped spans into
// source maps and gives the artifact its revision. The first failure ends the run and is handed
// back unchanged; the only non-fatal findings are the diagnostics of the missing-parameter policy.
//
// The caller holds the compiler's lock for the whole run, so the driver sees the cache alone.
// Cache changes stay even when the run fails later (evictions, and parses stored before the
// failure); nothing else outlives the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/artifact.h"
#include "i18n/compiler/compile_request.h"
#include "i18n/compiler/message_ref.h"
#include "i18n/compiler/package_graph.h"
#include "i18n/compiler/parse_cache.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

// Runs the whole pipeline. The result has schema_version 1 and compiler_version "0.1.0".
I18nResult<CompileResult> compile_catalogs(CompileRequest request, ParseCache& cache);

// The public outputs to link: for each public message, its value and each of its attributes as
// its owner's source-locale catalogs define them; ordered, each once.
std::vector<MessageRef> collect_link_outputs(const PackageGraph& graph);

// The check of one format operation that a compiled pattern recorded: "datetime" is refused
// (I18N_FORMAT_UNRATIFIED), "number" must name a number profile of the registry
// (I18N_FORMAT_PROFILE without one, I18N_FORMAT_PROFILE_UNKNOWN for an unknown one), and every
// other kind passes.
I18nResult<support::Unit> check_format_operations(const FormatRegistrySpec& registry, std::string_view kind,
                                                  const std::optional<std::string>& profile);

}  // namespace yelmo::i18n::compiler
