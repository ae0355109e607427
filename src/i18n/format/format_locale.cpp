/*
 * Turns a caller's locale text into the ICU locale that formatters read. parse_format_locale runs
 * the steps in a fixed order: syntax check and ICU parse, reduction by data_locale, then the
 * choice of numbering system. Only the pinning of ICU's default locale touches process-wide state.
 */
#include "i18n/format/format_locale.h"

#include <memory>
#include <mutex>

#include <unicode/numsys.h>

#include "i18n/format/data_locale.h"
#include "i18n/format/format_error.h"
#include "i18n/locale/locale_syntax.h"

namespace yelmo::i18n::format {

void pin_icu_default_locale() {
  static std::once_flag once;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getRoot(), status);
  });
}

support::Result<FormatLocale, std::string> parse_bcp47_locale(std::string_view text) {
  // Syntax is judged before ICU sees the text, so the caller gets the specific reason; what ICU
  // refuses after that is reported as an invalid subtag.
  if (auto reason = locale::locale_syntax_error(text)) return support::unexpected(std::string(*reason));
  pin_icu_default_locale();
  UErrorCode status = U_ZERO_ERROR;
  FormatLocale locale{
      icu::Locale::forLanguageTag(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status),
      std::nullopt};
  if (U_FAILURE(status) || locale.icu.isBogus()) {
    return support::unexpected(std::string(locale::kInvalidSubtag));
  }
  // A locale without this keyword is no error: the field just stays empty.
  std::string numbering_system = locale.icu.getUnicodeKeywordValue<std::string>("nu", status);
  if (U_SUCCESS(status) && !numbering_system.empty()) locale.numbering_system = std::move(numbering_system);
  return locale;
}

bool is_decimal_numbering_system(const icu::NumberingSystem& system) {
  // Counts code points, not UTF-16 units: ten digits outside the basic plane take 20 units but
  // still count as ten.
  return !system.isAlgorithmic() && system.getRadix() == 10 && system.getDescription().countChar32() == 10;
}

void resolve_numbering_system(FormatLocale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  // Reads the keyword from the ICU locale, not from the field, because the caller may have
  // replaced that locale since the parse.
  const std::string keyword = locale.icu.getKeywordValue<std::string>("numbers", status);
  if (U_FAILURE(status) || keyword.empty()) {
    locale.numbering_system.reset();
    return;
  }
  // ICU resolves "native", "traditio" and "finance" through the locale's data; an unknown name
  // fails, an algorithmic system (roman, hant, taml, ...) has no ten digits to read back.
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale.icu, status));
  if (U_SUCCESS(status) && system && is_decimal_numbering_system(*system)) {
    locale.icu.setKeywordValue("numbers", system->getName(), status);
    locale.numbering_system = system->getName();
  } else {
    // ICU calls do nothing when handed a failed status, so without this reset the keyword would
    // survive an unknown system name.
    status = U_ZERO_ERROR;
    locale.icu.setKeywordValue("numbers", nullptr, status);
    locale.numbering_system.reset();
  }
}

support::Result<FormatLocale, I18nError> parse_format_locale(std::string_view text) {
  auto parsed = parse_bcp47_locale(text);
  if (!parsed) {
    return support::unexpected(
        format_error("I18N_FORMAT_LOCALE", "invalid format locale " + debug_quoted(text) + ": " + parsed.error()));
  }
  FormatLocale locale = std::move(parsed).value();
  // Reduction comes first because the resolution reads and rewrites the ICU locale; the other way
  // round, the field could disagree with the final keyword.
  locale.icu = data_locale(locale.icu);
  resolve_numbering_system(locale);
  return locale;
}

}  // namespace yelmo::i18n::format
