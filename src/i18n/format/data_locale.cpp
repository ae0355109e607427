// data_locale (data_locale.h). Everything here reads ICU's built-in data through calls that keep
// nothing per locale name: bundle existence through udata_open, likely subtags, the supplemental
// and plural tables, the preferred calendar and default currency of a locale. The
// fallback chain is walked the way ICU's resource loader walks it (truncation of variants, the
// default script of a language and region, a non-default script ending at root).
#include "i18n/format/data_locale.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <unicode/localpointer.h>
#include <unicode/region.h>
#include <unicode/ucal.h>
#include <unicode/ucurr.h>
#include <unicode/udata.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

namespace yelmo::i18n::format {
namespace {

constexpr const char* kRoot = "root";
constexpr const char* kUnknownLanguage = "qaa";  // private use: no locale data is keyed by it
constexpr const char* kOtherScript = "Qaaa";     // private use: no language's default script
constexpr const char* kNoCurrency = "XXX";       // the code for "no currency", without own format
constexpr int kMaxFallbackSteps = 16;            // a base name has a few subtags; each step drops one

// Keywords kept, each with the values ICU reads from it; the rest is dropped.
constexpr const char* kCalendar = "calendar";
constexpr const char* kHours = "hours";
constexpr const char* kFirstWeekday = "fw";
constexpr const char* kRegionOverride = "rg";
constexpr const char* kSubdivision = "sd";
constexpr const char* kNumbers = "numbers";
constexpr const char* kCurrency = "currency";

// Every calendar type ICU knows, listed once for the process and only read afterwards.
const std::set<std::string>& calendar_types() {
  static const std::set<std::string>* types = [] {
    auto* out = new std::set<std::string>();
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* all = ucal_getKeywordValuesForLocale(kCalendar, "", false, &status);
    const char* type = nullptr;
    while (U_SUCCESS(status) && (type = uenum_next(all, nullptr, &status)) != nullptr) out->insert(type);
    uenum_close(all);
    return out;
  }();
  return *types;
}

// A table of a data bundle ("timeData" of "supplementalData", "locales" of "plurals"), opened for
// one lookup (ICU shares the bundle's data between such openings); null where it is missing.
icu::LocalUResourceBundlePointer open_table(const char* bundle, const char* key) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUResourceBundlePointer top(ures_openDirect(nullptr, bundle, &status));
  icu::LocalUResourceBundlePointer table(ures_getByKey(top.getAlias(), key, nullptr, &status));
  if (U_FAILURE(status)) table.adoptInstead(nullptr);
  return table;
}

std::string keyword(const icu::Locale& locale, const char* key) {
  UErrorCode status = U_ZERO_ERROR;
  std::string value = locale.getKeywordValue<std::string>(key, status);
  return U_SUCCESS(status) ? value : std::string();
}

void set_keyword(icu::Locale& locale, const char* key, const std::string& value) {
  UErrorCode status = U_ZERO_ERROR;
  locale.setKeywordValue(key, value.c_str(), status);
}

// Whether the locale data has a resource bundle of this name. The main tree holds every name that
// the unit, currency and zone trees hold, so its first bundle on a chain is the earliest of all.
bool is_bundle(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  UDataMemory* data = udata_open(nullptr, "res", name.c_str(), &status);
  if (data != nullptr) udata_close(data);
  return U_SUCCESS(status);
}

// The likely script of a language (in a region), "Latn" where the likely subtags give none.
std::string default_script(const char* language, const char* region) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale probe(language, region);
  probe.addLikelySubtags(status);
  const char* script = U_SUCCESS(status) ? probe.getScript() : "";
  return *script != '\0' ? std::string(script) : std::string("Latn");
}

// The parents that the locale data gives names without a bundle of their own. Its other parent
// entries are bundles (whose parents ICU finds from there itself) or send a non-default script to
// root, as the walk below does anyway.
constexpr std::pair<std::string_view, const char*> kParentsOfNamesWithoutBundle[] = {
    {"es_JP", "es_419"}, {"ht", "fr_HT"}, {"pt_FR", "pt_PT"}};

// One step up the resource fallback chain; false where the chain goes on at root.
// `requested_script` is the script of the locale the chain started from.
bool parent_name(std::string& name, const std::string& requested_script) {
  const icu::Locale parsed(name.c_str());
  if (name.back() == '_' || *parsed.getVariant() != '\0') {
    const size_t cut = name.rfind('_');
    if (cut == std::string::npos) return false;
    name.resize(cut);
    return true;
  }
  for (const auto& [child, parent] : kParentsOfNamesWithoutBundle) {
    if (name == child) {
      name = parent;
      return true;
    }
  }
  const std::string language = parsed.getLanguage();
  const std::string script = parsed.getScript();
  const std::string region = parsed.getCountry();
  if (!script.empty() && !region.empty()) {
    name = language + "_" + (default_script(language.c_str(), region.c_str()) == script ? region : script);
  } else if (!region.empty()) {
    name = language + "_" +
           (requested_script.empty() ? default_script(language.c_str(), region.c_str()) : requested_script);
  } else if (!script.empty() && default_script(language.c_str(), "") == script) {
    name = language;
  } else {
    return false;
  }
  return !name.empty();
}

// The first resource bundle of the requested locale's fallback chain, or "root".
std::string first_bundle(const icu::Locale& requested) {
  std::string name = requested.getBaseName();
  const std::string script = requested.getScript();
  for (int step = 0; step < kMaxFallbackSteps && !name.empty(); ++step) {
    if (is_bundle(name)) return name;
    if (!parent_name(name, script)) break;
  }
  return kRoot;
}

// The locale whose plural rules a locale gets: the first of its base name and its parents
// (by truncation) that the plural data names, or "" for the root rules.
std::string plural_locale(const icu::Locale& locale) {
  const icu::LocalUResourceBundlePointer locales = open_table("plurals", "locales");
  const UResourceBundle* table = locales.getAlias();
  if (table == nullptr) return {};
  std::string name = locale.getBaseName();
  while (!name.empty()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUResourceBundlePointer entry(ures_getByKey(table, name.c_str(), nullptr, &status));
    if (U_SUCCESS(status)) return name;
    const size_t cut = name.rfind('_');
    if (cut == std::string::npos) break;
    name.resize(cut);
    while (!name.empty() && name.back() == '_') name.pop_back();
  }
  return {};
}

// An "rg" or "sd" value as ICU reads it: three to six characters whose first two are letters
// name a region. Its one form per region (lower case, "zzzz"), or "" for a value ICU ignores.
std::string region_keyword_form(const std::string& value) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (value.size() < 3 || value.size() > 6 || !letter(value[0]) || !letter(value[1])) return {};
  std::string out{static_cast<char>(value[0] | 0x20), static_cast<char>(value[1] | 0x20)};
  return out + "zzzz";
}

// The region of a kept "rg" value where ICU takes it for the locale's supplemental data.
std::string override_region(const icu::Locale& locale) {
  const std::string form = region_keyword_form(keyword(locale, kRegionOverride));
  if (form.empty()) return {};
  std::string region{static_cast<char>(form[0] & ~0x20), static_cast<char>(form[1] & ~0x20)};
  UErrorCode status = U_ZERO_ERROR;
  // ICU takes the region of a territory under its own code (not an alias, grouping or "ZZ").
  const icu::Region* known = icu::Region::getInstance(region.c_str(), status);
  const bool taken = U_SUCCESS(status) && known != nullptr && known->getType() == URGN_TERRITORY &&
                     region == known->getRegionCode();
  return taken ? region : std::string();
}

// The first preferred calendar of a locale, as ICU's calendar factory chooses it.
std::string preferred_calendar(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UEnumeration* types = ucal_getKeywordValuesForLocale(kCalendar, locale.getName(), true, &status);
  const char* first = U_SUCCESS(status) ? uenum_next(types, nullptr, &status) : nullptr;
  std::string out = U_SUCCESS(status) && first != nullptr ? std::string(first) : std::string();
  uenum_close(types);
  return out;
}

// The default currency of a locale as its decimal symbols take it, or "".
std::string default_currency(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UChar code[4] = {};
  const int32_t length = ucurr_forLocale(locale.getName(), code, 4, &status);
  if (U_FAILURE(status) || length != 3) return {};
  return std::string{static_cast<char>(code[0]), static_cast<char>(code[1]), static_cast<char>(code[2])};
}

// The hour character that a skeleton's "j" takes in a locale without an hour-cycle keyword: the
// preferred hour format of the time data for the language and region (or the region alone),
// through the likely subtags where either is missing.
char default_hour(const icu::Locale& locale) {
  const icu::LocalUResourceBundlePointer time_data = open_table("supplementalData", "timeData");
  const UResourceBundle* table = time_data.getAlias();
  std::string language = locale.getLanguage();
  std::string region = override_region(locale);
  if (region.empty()) region = locale.getCountry();
  if (language.empty() || region.empty()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale max(locale);
    max.addLikelySubtags(status);
    if (U_SUCCESS(status)) {
      language = max.getLanguage();
      region = max.getCountry();
    }
  }
  if (language.empty()) language = "und";
  if (region.empty()) region = "001";
  auto find = [&](const std::string& key) -> UResourceBundle* {
    if (table == nullptr) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* entry = ures_getByKey(table, key.c_str(), nullptr, &status);
    if (U_SUCCESS(status)) return entry;
    ures_close(entry);
    return nullptr;
  };
  auto find_pair = [&](const std::string& country) {
    UResourceBundle* entry = find(language + "_" + country);
    return entry != nullptr ? entry : find(country);
  };
  icu::LocalUResourceBundlePointer entry(find_pair(region));
  if (entry.isNull()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Region* known = icu::Region::getInstance(region.c_str(), status);
    if (U_SUCCESS(status) && known != nullptr) entry.adoptInstead(find_pair(known->getRegionCode()));
  }
  if (entry.isNull()) return 'H';
  auto text = [&](const char* key) -> std::u16string {
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUResourceBundlePointer item(ures_getByKey(entry.getAlias(), key, nullptr, &status));
    if (U_FAILURE(status)) return {};
    if (ures_getType(item.getAlias()) == URES_ARRAY) {
      item.adoptInstead(ures_getByIndex(item.getAlias(), 0, nullptr, &status));
      if (U_FAILURE(status)) return {};
    }
    int32_t length = 0;
    const UChar* chars = ures_getString(item.getAlias(), &length, &status);
    return U_SUCCESS(status) ? std::u16string(chars, static_cast<size_t>(length)) : std::u16string();
  };
  // An hour format ICU knows: one of h, H, K, k, alone or with b or B after it.
  auto known_format = [](const std::u16string& format) {
    if (format.empty() || format.size() > 2) return false;
    const bool hour = format[0] == u'h' || format[0] == u'H' || format[0] == u'K' || format[0] == u'k';
    return hour && (format.size() == 1 || format[1] == u'b' || format[1] == u'B');
  };
  const std::u16string preferred = text("preferred");
  const std::u16string allowed = text("allowed");
  std::u16string chosen = known_format(preferred) ? preferred : std::u16string();
  if (chosen.empty()) chosen = known_format(allowed) ? allowed : std::u16string(u"H");
  return chosen.size() == 1 ? static_cast<char>(chosen[0]) : 'H';
}

const char* hour_keyword_value(char hour) {
  switch (hour) {
    case 'h': return "h12";
    case 'K': return "h11";
    case 'k': return "h24";
    default: return "h23";
  }
}

// The kept keywords of `requested`, in their one form, set on `out`.
void copy_kept_keywords(const icu::Locale& requested, icu::Locale& out) {
  const std::string calendar = keyword(requested, kCalendar);
  if (calendar_types().count(calendar) != 0) set_keyword(out, kCalendar, calendar);
  const std::string hours = keyword(requested, kHours);
  if (hours == "h11" || hours == "h12" || hours == "h23" || hours == "h24") set_keyword(out, kHours, hours);
  const std::string weekday = keyword(requested, kFirstWeekday);
  for (const char* day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}) {
    if (weekday == day) set_keyword(out, kFirstWeekday, weekday);
  }
  for (const char* key : {kRegionOverride, kSubdivision}) {
    const std::string form = region_keyword_form(keyword(requested, key));
    if (!form.empty()) set_keyword(out, key, form);
  }
  // Any value: resolve_numbering_system reads it and keeps only a decimal system it knows.
  const std::string numbers = keyword(requested, kNumbers);
  if (!numbers.empty()) set_keyword(out, kNumbers, numbers);
}

// The region whose supplemental data (preferred calendar, hour cycle, currency) a locale takes
// when it has no region override: its region subtag, its subdivision's region, or its likely region.
std::string supplemental_region(const icu::Locale& locale) {
  if (*locale.getCountry() != '\0') return locale.getCountry();
  const std::string subdivision = region_keyword_form(keyword(locale, kSubdivision));
  if (!subdivision.empty()) {
    return std::string{static_cast<char>(subdivision[0] & ~0x20), static_cast<char>(subdivision[1] & ~0x20)};
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale max(locale);
  max.addLikelySubtags(status);
  return U_SUCCESS(status) ? std::string(max.getCountry()) : std::string();
}

// Writes on `candidate` as keywords what `requested` takes from its region and likely subtags and
// the candidate would take otherwise: the region itself as a region override (which also keeps
// the date patterns of the locale's own default calendar), then the hour cycle and the currency
// where they still differ. False when the preferred calendar cannot be kept that way.
bool pin_regional_defaults(const icu::Locale& requested, icu::Locale& candidate) {
  const std::string calendar = preferred_calendar(requested);
  const char hour = default_hour(requested);
  const std::string currency = default_currency(requested);
  auto differs = [&] {
    return preferred_calendar(candidate) != calendar || default_hour(candidate) != hour ||
           default_currency(candidate) != currency;
  };
  if (differs() && keyword(candidate, kRegionOverride).empty()) {
    std::string region = supplemental_region(requested);
    if (region.size() == 2) {
      region[0] = static_cast<char>(region[0] | 0x20);
      region[1] = static_cast<char>(region[1] | 0x20);
      set_keyword(candidate, kRegionOverride, region + "zzzz");
    }
  }
  if (preferred_calendar(candidate) != calendar) return false;
  if (keyword(candidate, kHours).empty() && default_hour(candidate) != hour) {
    set_keyword(candidate, kHours, hour_keyword_value(hour));
  }
  if (default_currency(candidate) != currency) {
    if (currency.empty()) return false;
    // A code without currency data formats like the code for no currency.
    const UChar code[4] = {static_cast<UChar>(currency[0]), static_cast<UChar>(currency[1]),
                           static_cast<UChar>(currency[2]), 0};
    set_keyword(candidate, kCurrency, ucurr_getNumericCode(code) != 0 ? currency : kNoCurrency);
  }
  return true;
}

// The base name without its variants.
std::string base_without_variants(const icu::Locale& locale) {
  std::string out = locale.getLanguage();
  if (*locale.getScript() != '\0') out.append("_").append(locale.getScript());
  if (*locale.getCountry() != '\0') out.append("_").append(locale.getCountry());
  return out;
}

// The base name for a data locale: the first bundle of the chain, or a name whose chain also
// ends at root and which keeps the language where its plural rules or hour data name it.
std::string data_base_name(const icu::Locale& requested) {
  std::string bundle = first_bundle(requested);
  if (bundle != kRoot) return bundle;
  const std::string language = requested.getLanguage();
  if (language.empty()) return kUnknownLanguage;
  if (is_bundle(language)) return language + "_" + kOtherScript;
  const icu::Locale bare(language.c_str());
  if (!plural_locale(bare).empty()) return language;
  return kUnknownLanguage;
}

}  // namespace

icu::Locale without_keywords(const icu::Locale& locale) { return icu::Locale(locale.getBaseName()); }

icu::Locale data_locale(const icu::Locale& requested) {
  icu::Locale candidate(data_base_name(requested).c_str());
  copy_kept_keywords(requested, candidate);
  if (plural_locale(candidate) == plural_locale(requested) && pin_regional_defaults(requested, candidate)) {
    return candidate;
  }
  // The base name as written (variants only where they name a bundle) and the kept keywords.
  std::string base = requested.getBaseName();
  if (*requested.getVariant() != '\0' && !is_bundle(base)) base = base_without_variants(requested);
  icu::Locale kept(base.c_str());
  copy_kept_keywords(requested, kept);
  return kept;
}

}  // namespace yelmo::i18n::format
