// List, unit and relative-time formatting by profile: joining texts into the locale's "a, b and
// c" (or "or") form, writing an exact decimal with a measurement unit, and writing a number of
// days before or after now, always as a number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

class FormatCache;

// With the catalog's `cache` the locale and the formatters come from there.

support::Result<std::string, I18nError> format_list_by_profile(const ProfileMap<ListProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               const std::vector<std::string>& values,
                                                               const FormatCache* cache = nullptr);

// `unit` is a CLDR unit identifier: non-empty, only "a".."z", "0".."9" and "-".
support::Result<std::string, I18nError> format_unit_by_profile(const ProfileMap<UnitProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               std::string_view value, std::string_view unit,
                                                               const FormatCache* cache = nullptr);

// `unit` must be "day"; a negative value (negative zero included) is in the past.
support::Result<std::string, I18nError> format_relative_time_by_profile(
    const ProfileMap<RelativeTimeProfile>& profiles, std::string_view locale, std::string_view profile,
    std::string_view value, std::string_view unit, const FormatCache* cache = nullptr);

}  // namespace yelmo::i18n::format
