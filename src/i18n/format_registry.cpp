// Reading, writing, validation and revision of the format registry (format_registry.h).
#include "i18n/format_registry.h"

#include "support/debug_form.h"
#include "support/json_writer.h"
#include "support/sha256.h"

namespace yelmo::i18n {

// Compares bytes against explicit ASCII ranges, so the result does not depend on the C locale and
// any byte of a multi-byte UTF-8 character fails. "short-date_2" passes; "a.b" and the empty name
// do not.
bool is_valid_profile_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

using support::ByteBuffer;
using support::unexpected;

// The accepted range of the first year of a two-digit-year window.
constexpr int32_t kMinTwoDigitYearStart = 1;
// A hundred-year window starting here ends at 9900 + 99 = 9999, the last year with four digits.
constexpr int32_t kMaxTwoDigitYearStart = 9900;

// One entry per registry element, nine in all. A new kind needs an entry here, a new count in the
// text of kRegistryShape, and its own line in the reader, the writer and check_registry.
constexpr Presence kAllDefaulted[] = {Presence::kDefaulted, Presence::kDefaulted, Presence::kDefaulted,
                                      Presence::kDefaulted, Presence::kDefaulted, Presence::kDefaulted,
                                      Presence::kDefaulted, Presence::kDefaulted, Presence::kDefaulted};
constexpr RecordShape kRegistryShape{"struct FormatRegistrySpec", "struct FormatRegistrySpec with 9 elements",
                                     kFormatKinds, kAllDefaulted};

// `read` is handed on as an lvalue rather than forwarded, so it stays usable for more than one
// profile of the map.
template <typename Profile, typename Read>
JsonResult<Unit> read_profiles(JsonReader& reader, ProfileMap<Profile>& out, Read&& read) {
  return read_map(reader, out, read);
}

// Profiles go out in the map's iteration order, which therefore shapes the bytes that
// format_registry_revision hashes. A kind without profiles is still written, and the inner object
// is closed before the caller adds the next kind.
template <typename Profile>
void write_profiles(support::JsonObjectWriter& object, std::string_view kind, const ProfileMap<Profile>& profiles) {
  support::JsonObjectWriter map = support::JsonObjectWriter::open(object.member(kind));
  for (const auto& [name, profile] : profiles) profile_serialize(profile, map.member(name));
  map.close();
}

// Stops at the first bad name in map order, so one call reports at most one name; an empty map
// passes.
template <typename Profile>
I18nResult<Unit> check_names(std::string_view kind, const ProfileMap<Profile>& profiles) {
  for (const auto& entry : profiles) {
    if (is_valid_profile_name(entry.first)) continue;
    std::string message(kind);
    message += " format profile name ";
    support::append_debug_text(message, entry.first);
    message += " must use only ASCII letters, digits, '-' and '_'";
    return i18n_fail("I18N_FORMAT_PROFILE_NAME", std::move(message));
  }
  return Unit{};
}

// Works only for profile types with an optional `input` holding an optional two_digit_year_start;
// a profile lacking either passes. Both bounds are inclusive: 1 and 9900 pass, 0 and 9901 fail.
template <typename Profile>
I18nResult<Unit> check_year_starts(std::string_view kind, const ProfileMap<Profile>& profiles) {
  for (const auto& [name, profile] : profiles) {
    if (!profile.input.has_value() || !profile.input->two_digit_year_start.has_value()) continue;
    const int32_t start = *profile.input->two_digit_year_start;
    if (start >= kMinTwoDigitYearStart && start <= kMaxTwoDigitYearStart) continue;
    std::string message(kind);
    message += " format profile ";
    support::append_debug_text(message, name);
    // The range is spelled out in this text and must change together with the two constants.
    message += " has two_digit_year_start outside 1 through 9900";
    return i18n_fail("I18N_FORMAT_PROFILE", std::move(message));
  }
  return Unit{};
}

// The first failing check in the fixed order: every kind's names, then the pivots.
I18nResult<Unit> check_registry(const FormatRegistrySpec& r) {
  // Each later check runs only while the result is still ok, so the first error survives to the
  // end. With a bad unit name and a date window starting at 0, the unit name is reported.
  I18nResult<Unit> result = check_names("number", r.number);
  if (result.ok()) result = check_names("percent", r.percent);
  if (result.ok()) result = check_names("currency", r.currency);
  if (result.ok()) result = check_names("date", r.date);
  if (result.ok()) result = check_names("time", r.time);
  if (result.ok()) result = check_names("datetime", r.datetime);
  if (result.ok()) result = check_names("relative_time", r.relative_time);
  if (result.ok()) result = check_names("list", r.list);
  if (result.ok()) result = check_names("unit", r.unit);
  if (result.ok()) result = check_year_starts("date", r.date);
  if (result.ok()) result = check_year_starts("datetime", r.datetime);
  return result;
}

}  // namespace

// The callback fills `registry` by element index, so the case order must match kFormatKinds. A
// kind whose callback never runs keeps its empty map, and on an error the partly filled registry
// is dropped. check_registry is not run here.
JsonResult<FormatRegistrySpec> format_registry_deserialize(JsonReader& reader) {
  FormatRegistrySpec registry;
  auto r = read_record(reader, kRegistryShape, [&](JsonReader& rr, size_t index) -> JsonResult<Unit> {
    switch (index) {
      case 0: return read_profiles(rr, registry.number, number_profile_deserialize);
      case 1: return read_profiles(rr, registry.percent, percent_profile_deserialize);
      case 2: return read_profiles(rr, registry.currency, empty_profile_deserialize);
      case 3: return read_profiles(rr, registry.date, date_profile_deserialize);
      case 4: return read_profiles(rr, registry.time, time_profile_deserialize);
      case 5: return read_profiles(rr, registry.datetime, datetime_profile_deserialize);
      case 6: return read_profiles(rr, registry.relative_time, relative_time_profile_deserialize);
      case 7: return read_profiles(rr, registry.list, list_profile_deserialize);
      // Takes index 8; a tenth kind needs its own case, or it would be read as units.
      default: return read_profiles(rr, registry.unit, unit_profile_deserialize);
    }
  });
  if (!r.ok()) return unexpected(std::move(r).error());
  return registry;
}

// The order of these calls is part of the revision: moving, renaming or adding a kind changes the
// hash even when the profiles stay the same.
void format_registry_serialize(const FormatRegistrySpec& registry, ByteBuffer& out) {
  support::JsonObjectWriter object = support::JsonObjectWriter::open(out);
  write_profiles(object, "number", registry.number);
  write_profiles(object, "percent", registry.percent);
  write_profiles(object, "currency", registry.currency);
  write_profiles(object, "date", registry.date);
  write_profiles(object, "time", registry.time);
  write_profiles(object, "datetime", registry.datetime);
  write_profiles(object, "relative_time", registry.relative_time);
  write_profiles(object, "list", registry.list);
  write_profiles(object, "unit", registry.unit);
  object.close();
}

// Validates first, so a registry that breaks a rule yields the error and never a revision.
// Otherwise the hash covers exactly the serialized bytes, and registries that serialize alike
// share a revision.
I18nResult<std::string> format_registry_revision(const FormatRegistrySpec& registry) {
  if (auto checked = check_registry(registry); !checked.ok()) return unexpected(std::move(checked).error());
  ByteBuffer bytes(256);
  format_registry_serialize(registry, bytes);
  return support::sha256_hex(bytes.view());
}

// Puts every JSON error under one fixed code; what went wrong is told only by the described text.
I18nError format_registry_json_error(const support::JsonError& error) {
  return I18nError::of("I18N_FORMAT_PROFILE_JSON", error.describe());
}

}  // namespace yelmo::i18n
