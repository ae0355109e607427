// Canonical locale identifiers: strict parsing (locale_syntax.h), then the CLDR alias rules of the
// built-in locale data (language, script, region and variant aliases, and the aliases of extension
// values), written back as BCP 47 text in canonical casing and order. The catalog code accepts
// only locales that are already canonical (check_canonical_locale); the Python functions
// canonicalize_locale and locale_direction expose the same operation.
//
// The locale data never falls back to the process's default locale here: every locale handed to
// it is built from the caller's text, and "und" stands for itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "i18n/i18n_error.h"
#include "support/result.h"

namespace yelmo::i18n::locale {

// A canonicalised identifier: its canonical text and the parts the direction lookup reads.
struct CanonicalLocale {
  std::string tag;       // canonical BCP 47 text ("en-Latn-US", "und")
  std::string language;  // lower case; empty for "und"
  std::string script;    // title case; empty when none
  std::string region;    // upper case or three digits; empty when none
};

// Parses `text` strictly and applies the CLDR aliases. The error is the parser's reason (one of
// the four texts of locale_syntax.h); an empty text is refused with the language reason.
support::Result<CanonicalLocale, std::string_view> canonicalize_locale_tag(std::string_view text);

// The routine behind the Python functions: "locale must not be empty", or "invalid Unicode locale
// identifier {text in debug quoting}: {reason}".
support::Result<CanonicalLocale, std::string> parse_canonical_locale(std::string_view text);

// Accepts `locale` only when it is exactly its own canonical text. `what` names the place in the
// messages. Errors (code and message only): "I18N_LOCALE_INVALID" "{what} contains invalid locale
// {locale}: {reason}", "I18N_LOCALE_NONCANONICAL" "{what} must use canonical locale {canonical},
// got {locale}".
I18nResult<support::Unit> check_canonical_locale(std::string_view locale, std::string_view what);

}  // namespace yelmo::i18n::locale
