// Helpers shared by the catalog record tests.
#pragma once

#include <string>
#include <string_view>

#include "support/json_reader.h"

namespace yelmo::i18n::testing_support {

// The message of reading `json` with `read` (JsonReader& -> JsonResult<T>), or "" when the value
// reads and only white space follows it.
template <typename Read>
std::string read_error(Read read, std::string_view json) {
  support::JsonReader reader(json);
  auto value = read(reader);
  if (!value.ok()) return value.error().message;
  auto end = reader.expect_end();
  return end.ok() ? std::string() : end.error().message;
}

}  // namespace yelmo::i18n::testing_support
