// Percent input parsing. The locale's percent notation is not read from pattern data: it is
// learned by formatting 1234567.89 and -1234567.89 with the locale's percent formatter and finding
// the formatted number inside each result. The typed percentage comes back as a ratio (12.5%
// gives 0.125). PercentParserData is also what the browser parser receives.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "i18n/format/format_locale.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/parse_result.h"
#include "support/result.h"

namespace yelmo::i18n::format {

struct PercentPattern {
  std::string prefix;  // bidi marks removed
  std::string suffix;
  bool negative = false;
};

struct PercentParserData {
  NumberParserSymbols symbols;
  // Negative form, explicitly positive form, plain positive form; never de-duplicated.
  std::array<PercentPattern, 3> patterns;
};

support::Result<PercentParserData, I18nError> load_percent_parser_data(const FormatLocale& locale,
                                                                       std::string_view profile);

// The text around the first occurrence of `number` in `percent`; I18N_PERCENT_PARSE_DATA when
// the formatter did not keep the number intact.
support::Result<PercentPattern, I18nError> derive_percent_affixes(std::string_view percent, std::string_view number,
                                                                  bool negative, std::string_view profile);

// The typed percentage divided by one hundred; an issue passes through unchanged.
ParseOutcome<std::string> percent_text_to_ratio(ParseOutcome<std::string> outcome, bool negative);

// Reads `input` under the profile's affix policy with learned data.
ParseOutcome<std::string> parse_percent_input(const PercentParserData& data, PercentAffix affix,
                                              std::string_view input);

class FormatCache;

// With the catalog's `cache` the locale and the learned data come from there.
support::Result<std::string, I18nError> parse_percent_json(const ProfileMap<PercentProfile>& profiles,
                                                           std::string_view locale, std::string_view profile,
                                                           std::string_view input, const FormatCache* cache = nullptr);

}  // namespace yelmo::i18n::format
