// The strict syntax of a Unicode BCP 47 locale identifier (the unicode_locale_id of the locale
// identifier standard, in its BCP 47 form): a language subtag, an optional script, an optional
// region, variants, then extensions (Unicode "u", transformed content "t", other single-letter
// extensions and private use "x" last). Only "-" separates subtags, letters may be in either case,
// and legacy or irregular tags that the syntax does not admit are refused. The locale data
// library parses and canonicalises only texts that pass this check, and the check names the reason
// of a refusal in the four fixed texts below.
#pragma once

#include <optional>
#include <string_view>

namespace yelmo::i18n::locale {

inline constexpr std::string_view kInvalidLanguage = "The given language subtag is invalid";
inline constexpr std::string_view kInvalidSubtag = "Invalid subtag";
inline constexpr std::string_view kInvalidExtension = "Invalid extension";
inline constexpr std::string_view kDuplicatedExtension = "Duplicated extension";

// Nothing when `text` is a well-formed identifier; else the reason, one of the texts above.
std::optional<std::string_view> locale_syntax_error(std::string_view text);

}  // namespace yelmo::i18n::locale
