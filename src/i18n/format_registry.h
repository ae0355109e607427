// The format registry: the named format profiles of a project, one ordered map per kind, from
// profile name to that kind's profile record (profiles.h). It arrives as the `formats` member of a
// compile request, is validated and digested before a compile, is written into the compiled
// artifact with that digest as its formats revision, and is read back and verified when the
// artifact is loaded; the runtime looks profiles up by kind and exact name.
//
// Maps are ordered by the bytes of the names (std::string compares as unsigned bytes), and the
// canonical JSON follows declared member order and map order, so the revision depends only on
// the registry's contents, never on how a request spelled it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "i18n/i18n_error.h"
#include "i18n/json_records.h"
#include "i18n/profiles.h"
#include "support/byte_buffer.h"

namespace yelmo::i18n {

template <typename Profile>
using ProfileMap = std::map<std::string, Profile>;

struct FormatRegistrySpec {
  ProfileMap<NumberProfile> number;
  ProfileMap<PercentProfile> percent;
  ProfileMap<EmptyProfile> currency;
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  ProfileMap<RelativeTimeProfile> relative_time;
  ProfileMap<ListProfile> list;
  ProfileMap<UnitProfile> unit;

  bool operator==(const FormatRegistrySpec&) const = default;
};

// The nine member keys in declared order; each is also the kind name in the registry's messages.
inline constexpr std::string_view kFormatKinds[] = {"number", "percent",       "currency", "date", "time",
                                                     "datetime", "relative_time", "list",     "unit"};

// Reads the value at the reader's position as a registry (a strict record whose members are
// optional maps; a name given twice in one map keeps its later profile). Names are not checked
// here: format_registry_revision does that.
JsonResult<FormatRegistrySpec> format_registry_deserialize(JsonReader& reader);

// Appends the registry's canonical JSON: all nine members in declared order, empty ones as {}.
void format_registry_serialize(const FormatRegistrySpec& registry, support::ByteBuffer& out);

// Validates the registry (profile names of every kind first, then the two-digit-year pivots of
// the date and date-time input settings) and gives its revision: the lowercase hexadecimal
// SHA-256 of its canonical JSON. The registry itself is left unchanged.
// Errors: "I18N_FORMAT_PROFILE_NAME", "I18N_FORMAT_PROFILE" (code and message only).
I18nResult<std::string> format_registry_revision(const FormatRegistrySpec& registry);

// A profile name: one or more ASCII letters, digits, "-" and "_" (also what a compiled message
// may name as a formatter profile).
bool is_valid_profile_name(std::string_view name);

// A JSON failure met while writing a registry, as "I18N_FORMAT_PROFILE_JSON".
I18nError format_registry_json_error(const support::JsonError& error);

}  // namespace yelmo::i18n
