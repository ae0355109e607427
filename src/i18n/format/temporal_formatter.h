// The locale's date and time formatters as the temporal formatting and input parsing use them:
// built from a field skeleton (so the locale's calendar, numbering system and hour cycle apply),
// with a proleptic Gregorian calendar in UTC, so that the shown fields are exactly the given ones
// for every year from -9999 to 9999.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"
#include "support/result.h"

namespace yelmo::i18n::format {

// The skeleton of the date fields at a length: numeric months for short, abbreviated names for
// medium, wide names for long.
icu::UnicodeString date_skeleton(DateFields fields, TemporalLength length);
// Hour (the locale's cycle) and minute; seconds from medium on.
icu::UnicodeString time_skeleton(TemporalLength length);

// A formatter for `skeleton` in `locale`, its time zone UTC and its calendar, where Gregorian,
// proleptic. Fails with ICU's failure code.
support::Result<std::unique_ptr<icu::DateFormat>, UErrorCode> make_skeleton_formatter(const icu::Locale& locale,
                                                                                     const icu::UnicodeString& skeleton);

// The zone of an IANA identifier the locale data knows as a system zone (not Etc/Unknown), or
// nullptr.
std::unique_ptr<icu::TimeZone> system_time_zone(std::string_view id);

// Days from 1970-01-01 to the proleptic Gregorian date (ISO year numbering, year 0 allowed).
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

struct IsoDate {
  int64_t year;
  unsigned month;
  unsigned day;
};
// The proleptic Gregorian date `days` days after 1970-01-01.
IsoDate civil_from_days(int64_t days);

// The instant whose UTC fields are the given ones (milliseconds since the epoch).
double utc_instant(int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                   uint32_t nanosecond);

}  // namespace yelmo::i18n::format
