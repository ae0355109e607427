// I18nError: the one failure record of the catalog code (request decoding, compiler, artifact
// loader, runtime). It travels back as an ordinary error value and reaches the Python boundary
// unchanged, where the bindings turn it into I18nCompileError. Also the two members of its JSON
// form that the artifact writers share: optional position numbers and the related locations.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json_reader.h"
#include "support/json_writer.h"
#include "support/result.h"

namespace yelmo::i18n {

struct I18nRelatedLocation {
  std::string message;
  std::string path;
  size_t start = 0;
  size_t end = 0;
  size_t line = 0;
  size_t column = 0;

  bool operator==(const I18nRelatedLocation&) const = default;
};

struct I18nError {
  std::string_view code;  // a constant text of the module beginning "I18N_", never built at run time
  std::string message;
  std::optional<std::string> path;
  std::optional<size_t> start;
  std::optional<size_t> end;
  std::optional<size_t> line;
  std::optional<size_t> column;
  std::optional<std::string> message_id;
  std::vector<I18nRelatedLocation> related;

  // An error with only its code and message: no location, message id or related locations.
  static I18nError of(std::string_view code, std::string message) {
    I18nError error;
    error.code = code;
    error.message = std::move(message);
    return error;
  }
};

template <typename T>
using I18nResult = support::Result<T, I18nError>;

inline support::Unexpected<I18nError> i18n_fail(std::string_view code, std::string message) {
  return support::unexpected(I18nError::of(code, std::move(message)));
}

// A failure of a JSON reader or writer as "I18N_INTERNAL_JSON": its description, with the
// position suffix when it carries a line.
I18nError internal_json_error(const support::JsonError& error);

// The keys of one position quadruple of a record's JSON form.
struct PositionKeys {
  std::string_view start;
  std::string_view end;
  std::string_view line;
  std::string_view column;
};
inline constexpr PositionKeys kPositionKeys{"start", "end", "line", "column"};

// Four members: the position's numbers under `keys`.
void write_position_members(support::JsonObjectWriter& object, const PositionKeys& keys, size_t start, size_t end,
                            size_t line, size_t column);

// One member: the key, then the number, or null when absent.
void json_write_optional_number_field(support::JsonObjectWriter& object, std::string_view key,
                                      std::optional<size_t> value);
// The member "related": an array of {"message","path","start","end","line","column"} objects.
void i18n_error_write_related(support::JsonObjectWriter& object, const std::vector<I18nRelatedLocation>& related);

}  // namespace yelmo::i18n
