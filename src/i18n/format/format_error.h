// Failures of formatting and input parsing: every one is an `I18nError` that carries only a code
// and a message. The builders here hold the message templates that several operations share, so
// each text exists once; operation-specific texts stay beside their operation.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "i18n/format_registry.h"
#include "i18n/i18n_error.h"
#include "i18n/profiles.h"

namespace yelmo::i18n::format {

// An error with only code and message set. `code` must be a constant text.
inline I18nError format_error(std::string_view code, std::string message) {
  return I18nError::of(code, std::move(message));
}

// The value in debug quoting (double quotes, escapes of the catalog messages).
std::string debug_quoted(std::string_view text);

// "unknown {kind} format profile {name}" (I18N_FORMAT_PROFILE_UNKNOWN).
I18nError unknown_profile_error(std::string_view kind, std::string_view name);
// "could not construct {kind} profile {name}: {detail}" (I18N_FORMAT_DATA); `kind` is plain.
I18nError format_data_error(std::string_view kind, std::string_view name, std::string_view detail);
I18nError format_data_error_date(std::string_view name, std::string_view detail);
I18nError format_data_error_time(std::string_view name, std::string_view detail);
I18nError format_data_error_datetime(std::string_view name, std::string_view detail);
I18nError format_data_error_currency(std::string_view kind, std::string_view name, std::string_view detail);
// "invalid UTC offset: ..." (I18N_TIME_ZONE_OFFSET).
I18nError time_zone_offset_error();

}  // namespace yelmo::i18n::format
