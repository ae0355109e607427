// The JSON members of the error record and the JSON failure conversion (i18n_error.h).
#include "i18n/i18n_error.h"

namespace yelmo::i18n {

using support::ByteBuffer;
using support::JsonObjectWriter;

// Turns JSON failures into catalog errors and writes the pieces of an error's JSON form that more
// than one writer can use. The write functions append to an object that the caller has opened and
// must close, so the order of calls is the order of members in the text. The related locations are
// written as nested objects, which take their four numbers from the shared position writer.
I18nError internal_json_error(const support::JsonError& error) {
  return I18nError::of("I18N_INTERNAL_JSON", error.describe());
}

void write_position_members(JsonObjectWriter& object, const PositionKeys& keys, size_t start, size_t end,
                            size_t line, size_t column) {
  support::json_write_unsigned(object.member(keys.start), start);
  support::json_write_unsigned(object.member(keys.end), end);
  support::json_write_unsigned(object.member(keys.line), line);
  support::json_write_unsigned(object.member(keys.column), column);
}

void json_write_optional_number_field(JsonObjectWriter& object, std::string_view key, std::optional<size_t> value) {
  // The key is asked for before the value is tested, so both branches must write one value after
  // it.
  ByteBuffer& out = object.member(key);
  if (value.has_value()) {
    support::json_write_unsigned(out, *value);
  } else {
    support::json_write_null(out);
  }
}

void i18n_error_write_related(JsonObjectWriter& object, const std::vector<I18nRelatedLocation>& related) {
  // With no related locations the loop writes nothing and the member is an empty array.
  support::JsonArrayWriter array(object.member("related"));
  for (const I18nRelatedLocation& location : related) {
    JsonObjectWriter item = JsonObjectWriter::open(array.item());
    support::json_write_string(item.member("message"), location.message);
    support::json_write_string(item.member("path"), location.path);
    write_position_members(item, kPositionKeys, location.start, location.end, location.line, location.column);
    item.close();
  }
  array.close();
}

}  // namespace yelmo::i18n
