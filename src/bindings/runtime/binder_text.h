// The texts of argument-binding errors. Plain C++ (no CPython), so the units test them directly.
// `callable` is the display name of the callable: "Token.__new__()", "parse_template()".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yelmo::bindings {

struct Param {
  const char* name;
  bool required = true;       // false: the parameter has a default
  bool keyword_only = false;  // after "*" in the signature
};

// "{} takes {} positional arguments but {} {} given", or with "from {} to {}" when some
// positional parameters have defaults.
std::string too_many_positional_text(std::string_view callable, size_t required, size_t positional,
                                     size_t given);
std::string unexpected_keyword_text(std::string_view callable, std::string_view keyword);
std::string multiple_values_text(std::string_view callable, std::string_view parameter);
// "{} missing {} required {} {}: 'a', 'b', and 'c'"; `kind` is "positional" or "keyword".
std::string missing_arguments_text(std::string_view callable, std::string_view kind,
                                   const std::vector<std::string_view>& names);
// "argument '{}': {}"
std::string argument_error_text(std::string_view parameter, std::string_view detail);
// "'{}' object cannot be cast as '{}'"
std::string cannot_cast_text(std::string_view from_type, std::string_view to_type);
// "expected tuple of length {}, but got tuple of length {}"
std::string tuple_length_text(size_t expected, size_t got);

}  // namespace yelmo::bindings
