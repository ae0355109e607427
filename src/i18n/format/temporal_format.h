// Date, time and date-time formatting by profile. The caller's fields are range-checked here
// (proleptic Gregorian dates from -9999 to 9999, times with a leap second), then handed to the
// locale's formatter, which writes them in the locale's calendar. A date-time may add the
// specific name of a time zone, chosen by the zone, its offset and the instant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/format/parse_result.h"
#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

constexpr int32_t kMaxUtcOffsetSeconds = 64800;  // 18 hours either way

uint8_t days_in_month(int32_t year, uint8_t month);

class FormatCache;

// With the catalog's `cache` the locale, the profile's formatter and the zone come from there.
support::Result<std::string, I18nError> format_date_by_profile(const ProfileMap<DateProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               DateValue date, const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> format_time_by_profile(const ProfileMap<TimeProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               TimeValue time, const FormatCache* cache = nullptr);
support::Result<std::string, I18nError> format_datetime_by_profile(const ProfileMap<DateTimeProfile>& profiles,
                                                                   std::string_view locale, std::string_view profile,
                                                                   DateValue date, TimeValue time,
                                                                   std::string_view time_zone, int32_t offset_seconds,
                                                                   int64_t epoch_seconds,
                                                                   const FormatCache* cache = nullptr);

}  // namespace yelmo::i18n::format
