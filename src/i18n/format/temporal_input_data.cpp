/*
 * Finds out what typed temporal input must look like for a locale and profile by formatting sample
 * instants and examining the output. The public prepare functions check the profile's settings and
 * input mode, then go through the cache-aware prepare() to the one that does the work. That one
 * builds the formatter, splits a sample text into fields and literals, and learns month names and
 * day periods where they are needed. The outcome is a PreparedTemporalInput with the parser data,
 * the locale's digits, a calendar for dates and the two-digit-year start. A failing step ends the
 * preparation with an I18nError.
 */
#include "i18n/format/temporal_input_data.h"

#include <algorithm>
#include <map>

#include <unicode/fpositer.h>
#include <unicode/udat.h>

#include "i18n/format/format_cache.h"
#include "i18n/format/format_error.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/locale_digits.h"
#include "i18n/format/number_parser_symbols.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/format/temporal_formatter.h"
#include "support/utf8.h"

namespace yelmo::i18n::format {
namespace {

constexpr int32_t kMonthNameYear = 2024;  // a leap year: every day of it is a month-name sample

// One field as the formatter wrote it, with `end` exclusive. The offsets refer to the text before
// bidi marks are removed, so a part has to be cut out first and stripped afterwards.
struct FormattedPart {
  size_t start;  // byte offsets into the UTF-8 text
  size_t end;
  std::string name;  // "year", "month", ..., "era", "weekday", ...
  int32_t field;     // the UDateFormatField
};

// ICU reports the pattern letters k, h, K and H as different fields, which reveals the cycle the
// locale chose. validate_time_fields relies on it to read 24 as midnight or to allow hour 0 with a
// day period. The default covers UDAT_HOUR_OF_DAY0_FIELD.
HourCycle hour_cycle_of(int32_t field) {
  switch (field) {
    case UDAT_HOUR_OF_DAY1_FIELD: return HourCycle::kH24;
    case UDAT_HOUR1_FIELD: return HourCycle::kH12;
    case UDAT_HOUR0_FIELD: return HourCycle::kH11;
    default: return HourCycle::kH23;
  }
}

// Two fields may meet without a literal between them when one is a word that the tokenizer
// matches against its learned candidates (a day period, a month name): the word ends where the
// candidate ends, and digits end at the first non-digit ("上午12:00" in Traditional Chinese).
bool may_abut(TemporalFieldKind left, TemporalFieldKind right, bool month_numeric) {
  using K = TemporalFieldKind;
  return left == K::kDayPeriod || right == K::kDayPeriod || (left == K::kMonth && !month_numeric);
}

struct FormattedSample {
  std::string text;
  std::vector<FormattedPart> parts;  // in the formatter's order
};

I18nError inspect_failure() { return format_error("I18N_TEMPORAL_INPUT_DATA", "could not inspect temporal parts"); }

I18nError unsupported(std::string_view profile, const char* what) {
  return format_error("I18N_TEMPORAL_INPUT_UNSUPPORTED", "temporal profile " + debug_quoted(profile) + " " + what);
}

// Folds ICU's field codes into a few names, since a pattern may write the same thing in a format
// or a standalone form. Names that field_kind does not know, such as "weekday" or "unknown", make
// inspect_temporal_parts refuse the profile, so a field without a case here is rejected and not
// misread.
const char* part_name(int32_t field) {
  switch (field) {
    case UDAT_ERA_FIELD: return "era";
    case UDAT_YEAR_FIELD:
    case UDAT_EXTENDED_YEAR_FIELD:
    case UDAT_YEAR_NAME_FIELD: return "year";
    case UDAT_RELATED_YEAR_FIELD: return "relatedYear";
    case UDAT_MONTH_FIELD:
    case UDAT_STANDALONE_MONTH_FIELD: return "month";
    case UDAT_DATE_FIELD: return "day";
    case UDAT_HOUR_OF_DAY1_FIELD:
    case UDAT_HOUR_OF_DAY0_FIELD:
    case UDAT_HOUR1_FIELD:
    case UDAT_HOUR0_FIELD: return "hour";
    case UDAT_MINUTE_FIELD: return "minute";
    case UDAT_SECOND_FIELD: return "second";
    case UDAT_FRACTIONAL_SECOND_FIELD: return "fractionalSecond";
    case UDAT_AM_PM_FIELD:
    case UDAT_AM_PM_MIDNIGHT_NOON_FIELD:
    case UDAT_FLEXIBLE_DAY_PERIOD_FIELD: return "dayPeriod";
    case UDAT_DAY_OF_WEEK_FIELD:
    case UDAT_DOW_LOCAL_FIELD:
    case UDAT_STANDALONE_DAY_FIELD: return "weekday";
    case UDAT_QUARTER_FIELD:
    case UDAT_STANDALONE_QUARTER_FIELD: return "quarter";
    case UDAT_TIMEZONE_FIELD:
    case UDAT_TIMEZONE_RFC_FIELD:
    case UDAT_TIMEZONE_GENERIC_FIELD:
    case UDAT_TIMEZONE_SPECIAL_FIELD:
    case UDAT_TIMEZONE_LOCALIZED_GMT_OFFSET_FIELD:
    case UDAT_TIMEZONE_ISO_FIELD:
    case UDAT_TIMEZONE_ISO_LOCAL_FIELD: return "timeZoneName";
    default: return "unknown";
  }
}

// The kinds the tokenizer can read; nullopt means the profile cannot be used for input. The era is
// filtered out before this is asked.
std::optional<TemporalFieldKind> field_kind(std::string_view name) {
  if (name == "year") return TemporalFieldKind::kYear;
  if (name == "month") return TemporalFieldKind::kMonth;
  if (name == "day") return TemporalFieldKind::kDay;
  if (name == "hour") return TemporalFieldKind::kHour;
  if (name == "minute") return TemporalFieldKind::kMinute;
  if (name == "second") return TemporalFieldKind::kSecond;
  if (name == "dayPeriod") return TemporalFieldKind::kDayPeriod;
  return std::nullopt;
}

// True when `text` is written in the locale's digits only.
bool is_locale_number(std::string_view text, const std::array<char32_t, 10>& digits) {
  for (size_t at = 0; at < text.size();) {
    auto decoded = support::decode_utf8(text, at);
    if (locale_digit_value(digits, decoded.code_point) < 0) return false;
    at += decoded.length;
  }
  // The loop body does not run for empty text, which would otherwise pass as a number.
  return !text.empty();
}

// Formats `instant` into UTF-8 text and its parts with byte offsets.
support::Result<FormattedSample, I18nError> format_parts(const icu::DateFormat& formatter, double instant) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  icu::FieldPositionIterator iterator;
  formatter.format(instant, text, &iterator, status);
  if (U_FAILURE(status)) return support::unexpected(inspect_failure());
  FormattedSample sample{to_utf8(text), {}};
  // ICU gives positions in UTF-16 units, while the callers cut UTF-8 text, so the offset is the
  // byte length of the converted prefix. In "上午12:00" the hour begins at unit 2 but at byte 6. The
  // clamp keeps a position outside the text from reaching beyond it.
  auto byte_offset = [&](int32_t unit) {
    return to_utf8(text.tempSubString(0, std::clamp(unit, 0, text.length()))).size();
  };
  icu::FieldPosition position;
  while (iterator.next(position)) {
    sample.parts.push_back(
        {byte_offset(position.getBeginIndex()), byte_offset(position.getEndIndex()), part_name(position.getField()),
         position.getField()});
  }
  return sample;
}

// The text of the first part named `name`, bidi marks removed.
support::Result<std::optional<std::string>, I18nError> extract_formatted_part(const icu::DateFormat& formatter,
                                                                             double instant, std::string_view name) {
  auto sample = format_parts(formatter, instant);
  if (!sample) return support::unexpected(std::move(sample).error());
  for (const FormattedPart& part : sample->parts) {
    if (part.name == name) {
      // The marks are removed after cutting, because removing them first would shift the offsets.
      return std::optional<std::string>(strip_bidi_marks(std::string_view(sample->text).substr(part.start, part.end - part.start)));
    }
  }
  // A missing part is a normal outcome and not an error: learn_month_names skips the day, and
  // learn_time_day_periods adds no candidate.
  return std::optional<std::string>();
}

// Derives the pattern of the input from one formatted sample. literals[i] is the text before
// fields[i], and one more literal holds what follows the last field, which is the layout
// tokenize_temporal_input walks. "11/23/1987" has parts at 0-2, 3-5 and 6-10 and gives the
// literals "", "/", "/" and "".
support::Result<TemporalParserData, I18nError> inspect_temporal_parts(const icu::DateFormat& formatter,
                                                                      double instant,
                                                                      const std::array<char32_t, 10>& digits,
                                                                      std::string_view profile) {
  auto sample = format_parts(formatter, instant);
  if (!sample) return support::unexpected(std::move(sample).error());
  struct Recorded {
    size_t start;
    size_t end;
    TemporalFieldKind kind;
    int32_t field;
  };
  std::vector<Recorded> recorded;
  for (const FormattedPart& part : sample->parts) {
    // The era is not a field to type, but its text is not lost: no part covers it, so it ends up
    // in the neighbouring literal and the input has to contain it as written in the sample.
    if (part.name == "era") continue;
    auto kind = field_kind(part.name);
    if (!kind) {
      return support::unexpected(format_error("I18N_TEMPORAL_INPUT_UNSUPPORTED", "temporal profile " +
                                                                                     debug_quoted(profile) +
                                                                                     " needs the unsupported field " +
                                                                                     debug_quoted(part.name)));
    }
    recorded.push_back({part.start, part.end, *kind, part.field});
  }
  if (recorded.empty()) return support::unexpected(unsupported(profile, "resolved no editable fields"));
  // The loop below cuts literals between neighbours and so needs the parts in text order. At equal
  // starts the shorter part comes first, and the check in the loop then refuses the pair.
  std::stable_sort(recorded.begin(), recorded.end(), [](const Recorded& a, const Recorded& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  TemporalParserData data;
  std::string_view text = sample->text;
  size_t previous_end = 0;
  for (const Recorded& part : recorded) {
    // Besides refusing overlaps and empty fields, this keeps the unsigned subtraction for the
    // literal's length from wrapping around.
    if (part.start < previous_end || part.start == part.end || part.end > text.size()) {
      return support::unexpected(format_error(
          "I18N_TEMPORAL_INPUT_DATA", "temporal profile " + debug_quoted(profile) + " returned overlapping or invalid parts"));
    }
    data.literals.push_back(strip_bidi_marks(text.substr(previous_end, part.start - previous_end)));
    data.fields.push_back(part.kind);
    if (part.kind == TemporalFieldKind::kMonth) {
      // The whole part must be locale digits: "11" is numeric, "Nov" is not. prepare() may still
      // switch a numeric month to names afterwards.
      data.month_numeric = is_locale_number(text.substr(part.start, part.end - part.start), digits);
    }
    if (part.kind == TemporalFieldKind::kHour) data.hour_cycle = hour_cycle_of(part.field);
    previous_end = part.end;
  }
  data.literals.push_back(strip_bidi_marks(text.substr(previous_end)));
  // Looks at the literals between two fields; the first and the last may be empty. Bidi marks are
  // already gone, so a separator made up of them alone counts as none. Two numbers without a
  // separator could not be told apart, because the digit reader would run from one into the next.
  for (size_t i = 1; i + 1 < data.literals.size(); ++i) {
    if (data.literals[i].empty() && !may_abut(data.fields[i - 1], data.fields[i], data.month_numeric)) {
      return support::unexpected(unsupported(profile, "has no visible separator between fields"));
    }
  }
  return data;
}

// Collects the month names by formatting each day of the sample year and asking the formatter's
// own calendar which month that day is in. Sampling once per Gregorian month would not do for
// other calendars: the Coptic year has a thirteenth month of five or six days. A name seen for
// several months keeps their numbers together, and match_month_name reports it as ambiguous.
support::Result<std::vector<MonthNameCandidate>, I18nError> learn_month_names(const icu::DateFormat& formatter,
                                                                              uint8_t hour, uint8_t minute,
                                                                              uint8_t second) {
  std::map<std::string, std::vector<uint8_t>> names;
  std::unique_ptr<icu::Calendar> calendar(formatter.getCalendar()->clone());
  const int64_t first_day = days_from_civil(kMonthNameYear, 1, 1);
  const int64_t last_day = days_from_civil(kMonthNameYear, 12, 31);
  for (int64_t day = first_day; day <= last_day; ++day) {
    // Seconds since the epoch, then milliseconds. For 13:47:59 the time adds 46800 + 2820 + 59 =
    // 49679 seconds to the start of the day.
    double instant = static_cast<double>(day * 86400 + hour * 3600 + minute * 60 + second) * 1000.0;
    auto name = extract_formatted_part(formatter, instant, "month");
    if (!name) return support::unexpected(std::move(name).error());
    if (!name->has_value()) continue;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(instant, status);
    // UCAL_MONTH counts from 0, while the candidates and the typed tokens count from 1.
    int32_t month = calendar->get(UCAL_MONTH, status) + 1;
    if (U_FAILURE(status)) return support::unexpected(inspect_failure());
    auto& months = names[**name];
    auto number = static_cast<uint8_t>(month);
    if (std::find(months.begin(), months.end(), number) == months.end()) months.push_back(number);
  }
  std::vector<MonthNameCandidate> candidates;
  // The map yields one candidate per distinct name in byte order. longest_prefix does not depend
  // on that order when one name begins another.
  for (auto& [name, months] : names) candidates.push_back({name, std::move(months)});
  return candidates;
}

// Takes the words from formatted text. Which word means am and which pm follows from the argument
// it came from and not from the word, so `morning` must lie before noon and `afternoon` at noon or
// later.
support::Result<std::vector<DayPeriodCandidate>, I18nError> learn_time_day_periods(const icu::DateFormat& formatter,
                                                                                   double morning, double afternoon) {
  std::vector<DayPeriodCandidate> periods;
  auto am = extract_formatted_part(formatter, morning, "dayPeriod");
  if (!am) return support::unexpected(std::move(am).error());
  if (am->has_value()) periods.push_back({**am, false});
  auto pm = extract_formatted_part(formatter, afternoon, "dayPeriod");
  if (!pm) return support::unexpected(std::move(pm).error());
  if (pm->has_value() && (periods.empty() || periods[0].text != **pm)) periods.push_back({**pm, true});
  return periods;
}

// Also true for an empty list, in which case prepare() leaves a month that looked numeric in the
// sample numeric.
bool all_locale_digits(const std::vector<MonthNameCandidate>& names, const std::array<char32_t, 10>& digits) {
  return std::all_of(names.begin(), names.end(),
                     [&](const MonthNameCandidate& name) { return is_locale_number(name.name, digits); });
}

// The calendars whose dates need an era or a leap-month marker to be typed, with their names.
const char* refused_calendar(std::string_view type) {
  // The comparison is exact, so ICU's other Islamic calendars, with types such as "islamic-civil",
  // are not refused. The Buddhist calendar is not listed either, as validate_date_fields handles
  // its single era.
  if (type == "chinese") return "Chinese";
  if (type == "dangi") return "Dangi";
  if (type == "hebrew") return "Hebrew";
  if (type == "islamic") return "HijriSimulatedMecca";
  if (type == "japanese") return "Japanese";
  if (type == "roc") return "Roc";
  return nullptr;
}

enum class Shape : uint8_t { kDate, kTime, kDateTime };

// What prepare() needs from a profile's settings, so that one routine serves three profile types.
// The call is kept beside the shape because text and segment calls differ in the fields they
// require.
struct Preparation {
  Shape shape;
  TemporalCall call;
  TemporalLength length;
  std::optional<int32_t> two_digit_year_start;
};

const char* kind_of(Shape shape) {
  return shape == Shape::kDate ? "date" : shape == Shape::kTime ? "time" : "datetime";
}

// The steps after the profile check: locale, digits, formatter, calendar, sample, required
// fields, month names, day periods.
support::Result<PreparedTemporalInput, I18nError> prepare(const Preparation& how, std::string_view locale,
                                                          std::string_view profile) {
  auto parsed_locale = parse_format_locale(locale);
  if (!parsed_locale) return support::unexpected(std::move(parsed_locale).error());
  auto symbols = load_number_parser_symbols(*parsed_locale, profile);
  if (!symbols) return support::unexpected(std::move(symbols).error());

  icu::UnicodeString skeleton;
  if (how.shape != Shape::kTime) skeleton += date_skeleton(DateFields::kYearMonthDay, how.length);
  if (how.shape != Shape::kDate) skeleton += time_skeleton(how.length);
  // For a date-time the skeleton is the date's followed by the time's, so the locale decides how
  // the two halves are ordered and joined.
  auto formatter = make_skeleton_formatter(parsed_locale->icu, skeleton);
  if (!formatter) {
    return support::unexpected(
        format_data_error(std::string(kind_of(how.shape)) + " parser", profile, icu_error_text(formatter.error())));
  }
  const icu::DateFormat& format = **formatter;
  if (how.shape != Shape::kTime) {
    // Asks the formatter's calendar and not the locale text, so a calendar the locale uses by
    // default is caught as well as one named in the tag. Times are exempt because they have no
    // date to interpret.
    if (const char* name = refused_calendar(format.getCalendar()->getType())) {
      return support::unexpected(format_error("I18N_DATE_INPUT_CALENDAR", "date profile " + debug_quoted(profile) +
                                                                              " needs explicit era or leap-month "
                                                                              "fields for calendar " +
                                                                              name));
    }
  }
  // Field order, literals, hour cycle and the numeric-month test are read from this one text, so
  // typed separators are compared with those written here. The hour 13 lies in the afternoon, and
  // a time alone gets the epoch day, which its text does not show.
  double sample = how.shape == Shape::kDate   ? utc_instant(1987, 11, 23, 0, 0, 0, 0)
                  : how.shape == Shape::kTime ? utc_instant(1970, 1, 1, 13, 47, 59, 0)
                                              : utc_instant(1987, 11, 23, 13, 47, 59, 0);
  auto data = inspect_temporal_parts(format, sample, symbols->digits, profile);
  if (!data) return support::unexpected(std::move(data).error());

  // Looks at `data` by reference, so it must not be called once `data` has been moved into
  // `prepared` below.
  auto has = [&](TemporalFieldKind kind) { return has_field(*data, kind); };
  using K = TemporalFieldKind;
  // Segment calls for times and date-times get no such check: the segment parsers read year to
  // minute from their arguments, whether or not the sample showed those fields.
  if (how.call == TemporalCall::kDateText || how.call == TemporalCall::kDateSegments) {
    if (!has(K::kYear) || !has(K::kMonth) || !has(K::kDay)) {
      return support::unexpected(unsupported(profile, "did not resolve the required fields"));
    }
  } else if (how.call == TemporalCall::kDateTimeText) {
    if (!has(K::kYear) || !has(K::kMonth) || !has(K::kDay) || !has(K::kHour) || !has(K::kMinute)) {
      return support::unexpected(unsupported(profile, "did not resolve the required fields"));
    }
  } else if (how.call == TemporalCall::kTimeText && (!has(K::kHour) || !has(K::kMinute))) {
    return support::unexpected(format_error("I18N_TIME_INPUT_UNSUPPORTED", "time profile " + debug_quoted(profile) +
                                                                               " did not resolve hour and minute fields"));
  }
  // A month written with names at this length may still look numeric in the sample: Dzongkha's
  // abbreviated names are its digits, but December's is "12" in Latin digits. Such a month is
  // read by name, so that every month the formatter writes reads back.
  const bool may_write_names = how.length != TemporalLength::kShort;
  // A short date with a numeric month skips the learning, which saves formatting the 366 days of
  // the sample year.
  if (how.shape != Shape::kTime && (!data->month_numeric || may_write_names)) {
    bool timed = how.shape == Shape::kDateTime;
    auto names = learn_month_names(format, timed ? 13 : 0, timed ? 47 : 0, timed ? 59 : 0);
    if (!names) return support::unexpected(std::move(names).error());
    // A month that looked numeric is switched to names when at least one learned name is not
    // written in locale digits. Otherwise the names are discarded and the digit reader stays in
    // charge.
    if (!data->month_numeric || !all_locale_digits(*names, symbols->digits)) {
      data->month_numeric = false;
      data->month_names = std::move(names).value();
    }
  }
  if (how.shape != Shape::kDate && has(K::kDayPeriod)) {
    int32_t year = how.shape == Shape::kTime ? 1970 : 2026;
    uint8_t month = how.shape == Shape::kTime ? 1 : 8;
    uint8_t day = how.shape == Shape::kTime ? 1 : 10;
    // 01:05:09 and 13:05:09 on one day show the same twelve-hour clock reading, one in each half
    // of the day.
    auto periods = learn_time_day_periods(format, utc_instant(year, month, day, 1, 5, 9, 0),
                                          utc_instant(year, month, day, 13, 5, 9, 0));
    if (!periods) return support::unexpected(std::move(periods).error());
    data->day_periods = std::move(periods).value();
  }
  PreparedTemporalInput prepared{std::move(data).value(), symbols->digits, nullptr, how.two_digit_year_start};
  // The formatter is destroyed on return, so the calendar has to be a clone, which keeps the UTC
  // zone and the proleptic setting. For times it stays null, and validate_time_fields does not ask
  // for it. The date validators dereference it, so the other two shapes must set it.
  if (how.shape != Shape::kTime) prepared.calendar.reset(format.getCalendar()->clone());
  return prepared;
}

// prepare() through the cache entry of the locale text, when there is one.
support::Result<PreparedInput, I18nError> prepare(const Preparation& how, std::string_view locale,
                                                  std::string_view profile, const FormatCache* cache) {
  const LocaleEntry* cached = cache != nullptr ? cache->entry(locale) : nullptr;
  if (cached != nullptr) {
    // The builder can return just a pointer, so the reason for a failure travels out through this
    // variable.
    std::optional<I18nError> failure;
    const PreparedTemporalInput* kept = cached->temporal_inputs.find_or_build(
        profile_key(static_cast<char>('0' + static_cast<int>(how.call)), profile),
        [&]() -> std::unique_ptr<PreparedTemporalInput> {
          auto prepared = prepare(how, locale, profile);
          if (!prepared) {
            failure.emplace(std::move(prepared).error());
            return nullptr;
          }
          return std::make_unique<PreparedTemporalInput>(std::move(prepared).value());
        });
    if (kept != nullptr) return PreparedInput(kept);
    // A null result without a recorded failure falls through to a build that does not involve the
    // cache.
    if (failure) return support::unexpected(std::move(*failure));
  }
  auto prepared = prepare(how, locale, profile);
  if (!prepared) return support::unexpected(std::move(prepared).error());
  return PreparedInput(std::make_unique<PreparedTemporalInput>(std::move(prepared).value()));
}

const char* mode_text(TemporalCall call) {
  bool segments = call == TemporalCall::kDateSegments || call == TemporalCall::kTimeSegments ||
                  call == TemporalCall::kDateTimeSegments;
  return segments ? "segments" : "strict_text";
}

// Derived from mode_text, so the mode that is checked and the mode named in the error message
// cannot drift apart.
TemporalInputMode mode_of(TemporalCall call) {
  return std::string_view(mode_text(call)) == "segments" ? TemporalInputMode::kSegments
                                                         : TemporalInputMode::kStrictText;
}

}  // namespace

// Also used by parse_time_segments to decide whether a second and a day period are expected.
bool has_field(const TemporalParserData& data, TemporalFieldKind kind) {
  return std::find(data.fields.begin(), data.fields.end(), kind) != data.fields.end();
}

// The profile is checked completely before the locale is touched, so a profile without usable
// input settings fails the same way in all locales. The order is existence, fields, declared input
// and then mode, and the first failure is returned.
support::Result<PreparedInput, I18nError> prepare_date_input(const ProfileMap<DateProfile>& profiles,
                                                             std::string_view locale, std::string_view profile,
                                                             TemporalCall call, const FormatCache* cache) {
  auto found = lookup_date_profile(profiles, profile);
  if (!found) return support::unexpected(std::move(found).error());
  const DateProfile& settings = **found;
  const std::string name = debug_quoted(profile);
  if (settings.fields != DateFields::kYearMonthDay) {
    return support::unexpected(
        format_error("I18N_DATE_INPUT_FIELDS", "date format profile " + name + " must use year_month_day fields for input"));
  }
  if (!settings.input) {
    return support::unexpected(
        format_error("I18N_DATE_INPUT_MODE", "date format profile " + name + " does not declare an input mode"));
  }
  // A profile declares one mode, so the text call and the segments call cannot both succeed for
  // the same profile.
  if (settings.input->mode != mode_of(call)) {
    return support::unexpected(format_error(
        "I18N_DATE_INPUT_MODE", "date format profile " + name + " does not declare " + mode_text(call) + " input"));
  }
  return prepare({Shape::kDate, call, settings.length, settings.input->two_digit_year_start}, locale, profile, cache);
}

// Has no field set to check up front. For text calls prepare() finds out from the sample whether
// hour and minute are there.
support::Result<PreparedInput, I18nError> prepare_time_input(const ProfileMap<TimeProfile>& profiles,
                                                             std::string_view locale, std::string_view profile,
                                                             TemporalCall call, const FormatCache* cache) {
  auto found = lookup_time_profile(profiles, profile);
  if (!found) return support::unexpected(std::move(found).error());
  const TimeProfile& settings = **found;
  if (!settings.input) {
    return support::unexpected(format_error(
        "I18N_TIME_INPUT_MODE", "time format profile " + debug_quoted(profile) + " does not declare an input mode"));
  }
  if (settings.input->mode != mode_of(call)) {
    // A mismatch carries a different code from a missing declaration, which is
    // I18N_TIME_INPUT_MODE above. For dates both cases share one code.
    return support::unexpected(format_error("I18N_TEMPORAL_INPUT_MODE", "time format profile " + debug_quoted(profile) +
                                                                            " does not declare " + mode_text(call) +
                                                                            " input"));
  }
  // No two-digit start is passed, as a time has no year to expand.
  return prepare({Shape::kTime, call, settings.length, std::nullopt}, locale, profile, cache);
}

support::Result<PreparedInput, I18nError> prepare_datetime_input(const ProfileMap<DateTimeProfile>& profiles,
                                                                 std::string_view locale, std::string_view profile,
                                                                 TemporalCall call, const FormatCache* cache) {
  auto found = lookup_datetime_profile(profiles, profile);
  if (!found) return support::unexpected(std::move(found).error());
  const DateTimeProfile& settings = **found;
  if (!settings.input) {
    return support::unexpected(format_error("I18N_DATETIME_INPUT_MODE", "datetime format profile " +
                                                                            debug_quoted(profile) +
                                                                            " does not declare an input mode"));
  }
  if (settings.input->mode != mode_of(call)) {
    return support::unexpected(format_error("I18N_TEMPORAL_INPUT_MODE", "datetime format profile " +
                                                                            debug_quoted(profile) + " does not declare " +
                                                                            mode_text(call) + " input"));
  }
  // The start year travels with the preparation to validate_datetime, which expands a two-digit
  // year just as for a plain date.
  return prepare({Shape::kDateTime, call, settings.length, settings.input->two_digit_year_start}, locale, profile,
                 cache);
}

}  // namespace yelmo::i18n::format
