// Canonicalisation through the built-in CLDR data (canonical_locale.h). The locale data library is
// reached in one place, canonical_with_locale_data(), which also turns its status codes into the
// module's reasons.
#include "i18n/locale/canonical_locale.h"

#include <unicode/locid.h>

#include "i18n/locale/locale_syntax.h"
#include "support/debug_form.h"

namespace yelmo::i18n::locale {
namespace {

using support::unexpected;

// Runs the library's parser, alias canonicaliser and writer over a text that passed the strict
// syntax check. A failure there (a text beyond what the library represents) is reported as an
// invalid subtag: the text cannot be canonicalised, which is the caller's error, not a fault.
support::Result<CanonicalLocale, std::string_view> canonical_with_locale_data(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale parsed = icu::Locale::forLanguageTag(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                                                   status);
  if (U_FAILURE(status) || parsed.isBogus()) return unexpected(kInvalidSubtag);
  parsed.canonicalize(status);
  if (U_FAILURE(status) || parsed.isBogus()) return unexpected(kInvalidSubtag);
  CanonicalLocale out;
  out.tag = parsed.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || out.tag.empty()) return unexpected(kInvalidSubtag);
  out.language = parsed.getLanguage();
  out.script = parsed.getScript();
  out.region = parsed.getCountry();
  return out;
}

}  // namespace

support::Result<CanonicalLocale, std::string_view> canonicalize_locale_tag(std::string_view text) {
  if (auto reason = locale_syntax_error(text)) return unexpected(*reason);
  return canonical_with_locale_data(text);
}

support::Result<CanonicalLocale, std::string> parse_canonical_locale(std::string_view text) {
  if (text.empty()) return unexpected(std::string("locale must not be empty"));
  auto canonical = canonicalize_locale_tag(text);
  if (canonical.ok()) return std::move(canonical).value();
  std::string message = "invalid Unicode locale identifier ";
  support::append_debug_text(message, text);
  message += ": ";
  message += canonical.error();
  return unexpected(std::move(message));
}

I18nResult<support::Unit> check_canonical_locale(std::string_view locale, std::string_view what) {
  auto canonical = canonicalize_locale_tag(locale);
  if (!canonical.ok()) {
    return i18n_fail("I18N_LOCALE_INVALID", std::string(what) + " contains invalid locale " + std::string(locale) +
                                                ": " + std::string(canonical.error()));
  }
  if (canonical.value().tag != locale) {
    return i18n_fail("I18N_LOCALE_NONCANONICAL", std::string(what) + " must use canonical locale " +
                                                     canonical.value().tag + ", got " + std::string(locale));
  }
  return support::Unit{};
}

}  // namespace yelmo::i18n::locale
