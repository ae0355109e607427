#include "i18n/format/temporal_format.h"

#include <memory>
#include <optional>

#include <unicode/basictz.h>
#include <unicode/rbtz.h>
#include <unicode/tztrans.h>
#include <unicode/simpletz.h>
#include <unicode/tzrule.h>
#include <unicode/timezone.h>

#include "i18n/format/format_cache.h"
#include "i18n/format/format_error.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/format/temporal_formatter.h"

namespace yelmo::i18n::format {
namespace {

constexpr int32_t kMinYear = -9999;
constexpr int32_t kMaxYear = 9999;

std::optional<I18nError> out_of_range(const char* code, const char* name, int64_t value, int64_t low, int64_t high) {
  if (value >= low && value <= high) return std::nullopt;
  return format_error(code, std::string("The ") + name + " = " + std::to_string(value) + " argument is out of range " +
                                std::to_string(low) + "..=" + std::to_string(high));
}

std::optional<I18nError> check_date(const char* code, DateValue date) {
  if (auto e = out_of_range(code, "year", date.year, kMinYear, kMaxYear)) return e;
  if (auto e = out_of_range(code, "month", date.month, 1, 12)) return e;
  return out_of_range(code, "day", date.day, 1, days_in_month(date.year, date.month));
}

std::optional<I18nError> check_time(const char* code, TimeValue time) {
  if (auto e = out_of_range(code, "Hour", time.hour, 0, 23)) return e;
  if (auto e = out_of_range(code, "Minute", time.minute, 0, 59)) return e;
  if (auto e = out_of_range(code, "Second", time.second, 0, 60)) return e;
  return out_of_range(code, "Nanosecond", time.nanosecond, 0, 999999999);
}

// The profile's formatter for the call: a copy from the cache entry's pool for `kind` (kept on
// first use), or built for this call alone.
struct CallFormatter {
  const DateFormatterPool* pool = nullptr;
  std::unique_ptr<PooledDateFormat> pooled;     // with a pool
  std::unique_ptr<icu::DateFormat> formatter;  // without

  CallFormatter() = default;
  CallFormatter(CallFormatter&&) = default;
  ~CallFormatter() {
    if (pool != nullptr) pool->give_back(std::move(pooled));
  }

  // The instant in `zone` (the formatter's own when null).
  icu::UnicodeString format(double instant, std::unique_ptr<icu::TimeZone> zone) {
    icu::UnicodeString text;
    if (!pooled) {
      if (zone) formatter->adoptTimeZone(zone.release());
      formatter->format(instant, text);
      return text;
    }
    if (zone) pooled->calendar->adoptTimeZone(zone.release());
    UErrorCode status = U_ZERO_ERROR;
    pooled->calendar->setTime(instant, status);
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    if (U_SUCCESS(status)) pooled->formatter->format(*pooled->calendar, text, position);
    return text;
  }
};

support::Result<CallFormatter, UErrorCode> call_formatter(const icu::Locale& locale, const icu::UnicodeString& skeleton,
                                                          const LocaleEntry* cached, char kind,
                                                          std::string_view profile) {
  CallFormatter call;
  std::optional<UErrorCode> failure;
  if (cached != nullptr) {
    auto build = [&]() -> std::unique_ptr<DateFormatterPool> {
      auto built = make_skeleton_formatter(locale, skeleton);
      if (!built) {
        failure = built.error();
        return nullptr;
      }
      auto pool = std::make_unique<DateFormatterPool>();
      pool->prototype = std::move(built).value();
      return pool;
    };
    call.pool = cached->date_formatters.find_or_build(profile_key(kind, profile), build);
    if (failure) return support::unexpected(*failure);
    if (call.pool != nullptr) {
      call.pooled = call.pool->take();
      if (call.pooled) return call;
      call.pool = nullptr;
    }
  }
  auto built = make_skeleton_formatter(locale, skeleton);
  if (!built) return support::unexpected(built.error());
  call.formatter = std::move(built).value();
  return call;
}

support::Result<std::string, I18nError> run(const icu::Locale& locale, const icu::UnicodeString& skeleton,
                                            double instant, std::unique_ptr<icu::TimeZone> zone,
                                            I18nError (*data_error)(std::string_view, std::string_view),
                                            std::string_view profile, const LocaleEntry* cached, char kind) {
  auto formatter = call_formatter(locale, skeleton, cached, kind, profile);
  if (!formatter) return support::unexpected(data_error(profile, icu_error_text(formatter.error())));
  return to_utf8(formatter->format(instant, std::move(zone)));
}

// A SimpleTimeZone whose daylight test reads its own offset at the instant, which is what
// SimpleTimeZone's own test computes through a calendar it builds (and loads week data for) on
// every call; the zone name of every formatted date-time asks it.
class NamedOffsetZone final : public icu::SimpleTimeZone {
 public:
  using icu::SimpleTimeZone::SimpleTimeZone;

  NamedOffsetZone* clone() const override { return new NamedOffsetZone(*this); }

  UBool inDaylightTime(UDate date, UErrorCode& status) const override {
    if (U_FAILURE(status)) return false;
    int32_t raw = 0;
    int32_t dst = 0;
    getOffset(date, false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
  }
};

// The instant at which the zone's standard offset is read: `epoch_seconds`, unless that lies
// before the zone's recorded history (its local mean time, which has no name), where the shown
// instant `named_at` is used, the moment whose name is looked up anyway.
// `history_start` is zone_history_start of the zone.
double standard_offset_instant(std::optional<double> history_start, int64_t epoch_seconds, double named_at) {
  const double epoch = static_cast<double>(epoch_seconds) * 1000.0;
  if (history_start && epoch < *history_start) return named_at;
  return epoch;
}

// A zone that carries the identifier of `zone` (for its names) and, at every instant, exactly
// `offset_seconds`: standard time, or daylight time when the zone's own standard offset (read by
// standard_offset_instant) differs from the given one. The offset is one constant rule with no
// transition, so neither the turn of a year nor an instant before the zone's history moves the
// shown fields.
std::unique_ptr<icu::TimeZone> zone_for_names(const icu::TimeZone& zone, std::optional<double> history_start,
                                              const icu::UnicodeString& id, int32_t offset_seconds,
                                              int64_t epoch_seconds, double named_at) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0;
  int32_t dst = 0;
  zone.getOffset(standard_offset_instant(history_start, epoch_seconds, named_at), false, raw, dst, status);
  const int32_t offset_ms = offset_seconds * 1000;
  const int32_t savings = U_SUCCESS(status) ? offset_ms - raw : 0;
  if (savings <= 0) return std::make_unique<NamedOffsetZone>(offset_ms, id);
  auto constant = std::make_unique<icu::RuleBasedTimeZone>(
      id, new icu::InitialTimeZoneRule(id, offset_ms - savings, savings));
  constant->complete(status);
  if (U_FAILURE(status)) return std::make_unique<NamedOffsetZone>(offset_ms, id);
  return constant;
}

// The instant that shows the given fields. A leap second (60) has no instant of its own: it is
// shown as the last second of its minute, so that the hour and the date shown stay the given ones.
double shown_instant(DateValue date, TimeValue time) {
  uint8_t second = time.second < 60 ? time.second : 59;
  return utc_instant(date.year, date.month, date.day, time.hour, time.minute, second, time.nanosecond);
}

}  // namespace

uint8_t days_in_month(int32_t year, uint8_t month) {
  static constexpr uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

support::Result<std::string, I18nError> format_date_by_profile(const ProfileMap<DateProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               DateValue date, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "date", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  if (auto e = check_date("I18N_DATE_VALUE", date)) return support::unexpected(std::move(*e));
  return run(call->locale.icu, date_skeleton(call->profile->fields, call->profile->length),
             utc_instant(date.year, date.month, date.day, 0, 0, 0, 0), nullptr, format_data_error_date, profile,
             call->cached, 'd');
}

support::Result<std::string, I18nError> format_time_by_profile(const ProfileMap<TimeProfile>& profiles,
                                                               std::string_view locale, std::string_view profile,
                                                               TimeValue time, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "time", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  if (auto e = check_time("I18N_TIME_VALUE", time)) return support::unexpected(std::move(*e));
  return run(call->locale.icu, time_skeleton(call->profile->length),
             shown_instant(DateValue{1970, 1, 1}, time), nullptr,
             format_data_error_time, profile, call->cached, 't');
}

support::Result<std::string, I18nError> format_datetime_by_profile(const ProfileMap<DateTimeProfile>& profiles,
                                                                   std::string_view locale, std::string_view profile,
                                                                   DateValue date, TimeValue time,
                                                                   std::string_view time_zone, int32_t offset_seconds,
                                                                   int64_t epoch_seconds, const FormatCache* cache) {
  auto call = lookup_profile_and_locale(profiles, "datetime", profile, locale, cache);
  if (!call) return support::unexpected(std::move(call).error());
  if (auto e = check_date("I18N_DATETIME_VALUE", date)) return support::unexpected(std::move(*e));
  if (auto e = check_time("I18N_DATETIME_VALUE", time)) return support::unexpected(std::move(*e));

  const DateTimeProfile& settings = *call->profile;
  icu::UnicodeString skeleton = date_skeleton(DateFields::kYearMonthDay, settings.length);
  skeleton += time_skeleton(settings.length);
  double instant = shown_instant(date, time);
  std::unique_ptr<icu::TimeZone> zone;
  if (settings.time_zone_name != TimeZoneNameStyle::kNone) {
    icu::UnicodeString id = to_icu(time_zone);
    const CachedZone* kept = cache != nullptr ? cache->zone(time_zone) : nullptr;
    std::unique_ptr<icu::TimeZone> owned = kept != nullptr ? nullptr : system_time_zone(time_zone);
    const icu::TimeZone* resolved = kept != nullptr ? kept->zone.get() : owned.get();
    if (resolved == nullptr) {
      return support::unexpected(
          format_error("I18N_TIME_ZONE_DATA",
                       "the IANA time-zone identifier is not recognised by the locale data: " + debug_quoted(time_zone)));
    }
    if (offset_seconds > kMaxUtcOffsetSeconds || offset_seconds < -kMaxUtcOffsetSeconds) {
      return support::unexpected(time_zone_offset_error());
    }
    // The zone adds its offset to the instant; take it off again so the given fields show.
    instant -= static_cast<double>(offset_seconds) * 1000.0;
    const std::optional<double> history_start = kept != nullptr ? kept->history_start : zone_history_start(*resolved);
    zone = zone_for_names(*resolved, history_start, id, offset_seconds, epoch_seconds, instant);
    skeleton += settings.time_zone_name == TimeZoneNameStyle::kShort ? UNICODE_STRING_SIMPLE("z")
                                                                     : UNICODE_STRING_SIMPLE("zzzz");
  }
  return run(call->locale.icu, skeleton, instant, std::move(zone), format_data_error_datetime, profile, call->cached,
             'z');
}

}  // namespace yelmo::i18n::format
