// The diagnostic JSON of an I18nError (i18n_error_json.h).
#include "i18n/i18n_error_json.h"

namespace yelmo::i18n {

namespace {

// Builds the diagnostic text of an error in a local buffer, member by member in the order of the
// calls. Optional text goes through the helper here and optional numbers through its counterpart
// in the error module, so an absent value still shows its key, with null.
void write_optional_text(support::JsonObjectWriter& object, std::string_view key,
                         const std::optional<std::string>& value) {
  support::ByteBuffer& out = object.member(key);
  if (value.has_value()) {
    support::json_write_string(out, *value);
  } else {
    support::json_write_null(out);
  }
}

}  // namespace

std::string i18n_error_diagnostic_json(const I18nError& error) {
  support::ByteBuffer out;
  support::JsonObjectWriter object = support::JsonObjectWriter::open(out);
  support::json_write_string(object.member("code"), error.code);
  support::json_write_string(object.member("message"), error.message);
  write_optional_text(object, "path", error.path);
  json_write_optional_number_field(object, "start", error.start);
  json_write_optional_number_field(object, "end", error.end);
  json_write_optional_number_field(object, "line", error.line);
  json_write_optional_number_field(object, "column", error.column);
  write_optional_text(object, "message_id", error.message_id);
  i18n_error_write_related(object, error.related);
  object.close();
  // The object has to be closed before this, and the view is copied because the buffer ends with
  // the function.
  return std::string(out.view());
}

}  // namespace yelmo::i18n
