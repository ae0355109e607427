// Finding a profile by kind and name in the catalog's format registry. Names match byte for byte
// (no folding, no trimming); a miss is I18N_FORMAT_PROFILE_UNKNOWN naming the kind and the name.
// The returned pointer borrows from the registry, which outlives every call.
// lookup_profile_and_locale adds the locale step that follows the lookup in most calls; given the
// catalog's cache, it takes the parsed locale from there and hands the cache entry on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "i18n/format/format_cache.h"
#include "i18n/format/format_error.h"
#include "i18n/format/format_locale.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

template <typename Profile>
support::Result<const Profile*, I18nError> lookup_profile(const ProfileMap<Profile>& profiles, std::string_view kind,
                                                          std::string_view name) {
  auto found = profiles.find(std::string(name));
  if (found == profiles.end()) return support::unexpected(unknown_profile_error(kind, name));
  return &found->second;
}

inline support::Result<const NumberProfile*, I18nError> lookup_number_profile(
    const ProfileMap<NumberProfile>& profiles, std::string_view name) {
  return lookup_profile(profiles, "number", name);
}
inline support::Result<const PercentProfile*, I18nError> lookup_percent_profile(
    const ProfileMap<PercentProfile>& profiles, std::string_view name) {
  return lookup_profile(profiles, "percent", name);
}
inline support::Result<const DateProfile*, I18nError> lookup_date_profile(const ProfileMap<DateProfile>& profiles,
                                                                          std::string_view name) {
  return lookup_profile(profiles, "date", name);
}
inline support::Result<const TimeProfile*, I18nError> lookup_time_profile(const ProfileMap<TimeProfile>& profiles,
                                                                          std::string_view name) {
  return lookup_profile(profiles, "time", name);
}
inline support::Result<const DateTimeProfile*, I18nError> lookup_datetime_profile(
    const ProfileMap<DateTimeProfile>& profiles, std::string_view name) {
  return lookup_profile(profiles, "datetime", name);
}

// The locale step of a call: the cache entry's locale, or the call's own parse (held on the heap,
// so that the reference survives moves of the record).
struct CallLocale {
  explicit CallLocale(const LocaleEntry* entry) : locale(entry->locale), cached(entry) {}
  explicit CallLocale(FormatLocale parsed)
      : owned_(std::make_unique<FormatLocale>(std::move(parsed))), locale(*owned_) {}

 private:
  std::unique_ptr<FormatLocale> owned_;

 public:
  const FormatLocale& locale;
  const LocaleEntry* cached = nullptr;  // the cache's entry for the locale text, when there is one
};

// The locale text through `cache` (when given and it has or makes an entry), else parsed for the
// call; a text that does not parse is I18N_FORMAT_LOCALE.
inline support::Result<CallLocale, I18nError> resolve_format_locale(std::string_view locale, const FormatCache* cache) {
  if (const LocaleEntry* cached = cache != nullptr ? cache->entry(locale) : nullptr) return CallLocale(cached);
  auto parsed = parse_format_locale(locale);
  if (!parsed) return support::unexpected(std::move(parsed).error());
  return CallLocale(std::move(parsed).value());
}

// The first two steps of most calls: the profile, then the locale argument.
template <typename Profile>
struct ProfileAndLocale : CallLocale {
  ProfileAndLocale(const Profile* found, CallLocale&& resolved) : CallLocale(std::move(resolved)), profile(found) {}

  const Profile* profile;
};

template <typename Profile>
support::Result<ProfileAndLocale<Profile>, I18nError> lookup_profile_and_locale(const ProfileMap<Profile>& profiles,
                                                                              std::string_view kind,
                                                                              std::string_view name,
                                                                              std::string_view locale,
                                                                              const FormatCache* cache = nullptr) {
  auto found = lookup_profile(profiles, kind, name);
  if (!found) return support::unexpected(std::move(found).error());
  auto resolved = resolve_format_locale(locale, cache);
  if (!resolved) return support::unexpected(std::move(resolved).error());
  return ProfileAndLocale<Profile>(*found, std::move(resolved).value());
}

}  // namespace yelmo::i18n::format
