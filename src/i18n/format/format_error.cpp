/*
 * Builds the error values that formatting operations share, each a constant code with a message
 * assembled from the caller's parts. The builders end in format_error. Profile names pass through
 * debug_quoted, while kind and detail are inserted as they stand, so those two have to be plain
 * text already.
 */
#include "i18n/format/format_error.h"

#include <utility>

#include "support/debug_form.h"

namespace yelmo::i18n::format {

std::string debug_quoted(std::string_view text) {
  std::string out;
  support::append_debug_text(out, text);
  return out;
}

I18nError unknown_profile_error(std::string_view kind, std::string_view name) {
  std::string message = "unknown ";
  message += kind;
  message += " format profile ";
  message += debug_quoted(name);
  return format_error("I18N_FORMAT_PROFILE_UNKNOWN", std::move(message));
}

I18nError format_data_error(std::string_view kind, std::string_view name, std::string_view detail) {
  std::string message = "could not construct ";
  message += kind;
  message += " profile ";
  message += debug_quoted(name);
  message += ": ";
  message += detail;
  return format_error("I18N_FORMAT_DATA", std::move(message));
}

// This and the next two only fix the kind, so a caller that takes a builder as a parameter needs
// to supply just name and detail.
I18nError format_data_error_date(std::string_view name, std::string_view detail) {
  return format_data_error("date", name, detail);
}
I18nError format_data_error_time(std::string_view name, std::string_view detail) {
  return format_data_error("time", name, detail);
}
I18nError format_data_error_datetime(std::string_view name, std::string_view detail) {
  return format_data_error("datetime", name, detail);
}
// Keeps the kind open, unlike the three above: relative-time formatting passes "relative_time"
// here.
I18nError format_data_error_currency(std::string_view kind, std::string_view name, std::string_view detail) {
  return format_data_error(kind, name, detail);
}

I18nError time_zone_offset_error() {
  return format_error("I18N_TIME_ZONE_OFFSET",
                      "invalid UTC offset: The time zone offset was invalid. Must be within \u00b118:00:00.");
}

}  // namespace yelmo::i18n::format
