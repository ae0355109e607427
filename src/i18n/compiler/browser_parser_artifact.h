// The browser parser artifact of one locale: what a browser-side reader needs to parse numbers
// and percentages exactly as the runtime's input parsers do. For every number profile of the
// format registry the locale's number-parsing symbols and the profile's notation; for every
// percent profile the symbols, the three learned percent patterns and the affix policy. Its
// revision is the SHA-256 of a compact array of the locale, the formats revision and both maps,
// so a browser cache can key the document by it. Nothing is cached here: every call loads the
// locale data anew.
#pragma once

#include <string>
#include <string_view>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

inline constexpr unsigned kBrowserParserSchemaVersion = 1;

// `locale` is parsed as a BCP 47 identifier but not canonicalised, and need not be a locale of
// the catalog: the document carries it exactly as passed. Errors in the order met:
// "I18N_FORMAT_LOCALE", then the locale-data errors of the first number profile, then of the
// first percent profile, in name order ("I18N_FORMAT_DATA", "I18N_NUMBER_PARSE_DATA",
// "I18N_PERCENT_PARSE_DATA"). No partial document is returned.
I18nResult<std::string> build_browser_parser_artifact(const FormatRegistrySpec& formats,
                                                      std::string_view formats_revision, std::string_view locale);

}  // namespace yelmo::i18n::compiler
