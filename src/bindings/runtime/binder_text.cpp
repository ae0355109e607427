/*
 * Assembles error messages as new strings that keep no reference to the views passed in. The
 * functions share no state and do not check their input; the wording varies only with the counts
 * given.
 */
#include "bindings/runtime/binder_text.h"

namespace yelmo::bindings {

std::string too_many_positional_text(std::string_view callable, size_t required, size_t positional,
                                     size_t given) {
  std::string text(callable);
  text += " takes ";
  // With 1 required of 3 positional parameters the text reads "takes from 1 to 3"; when all 3 are
  // required it reads "takes 3".
  if (required == positional) {
    text += std::to_string(positional);
  } else {
    text += "from " + std::to_string(required) + " to " + std::to_string(positional);
  }
  // Only the verb follows the number given; "arguments" stays plural, as in "takes 1 positional
  // arguments but 2 were given".
  text += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given";
  return text;
}

std::string unexpected_keyword_text(std::string_view callable, std::string_view keyword) {
  return std::string(callable) + " got an unexpected keyword argument '" + std::string(keyword) + "'";
}

std::string multiple_values_text(std::string_view callable, std::string_view parameter) {
  return std::string(callable) + " got multiple values for argument '" + std::string(parameter) + "'";
}

std::string missing_arguments_text(std::string_view callable, std::string_view kind,
                                   const std::vector<std::string_view>& names) {
  std::string text(callable);
  text += " missing " + std::to_string(names.size()) + " required " + std::string(kind) +
          (names.size() == 1 ? " argument: " : " arguments: ");
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // Two names are joined as 'a' and 'b' without a comma; from three on, the last one gets ",
      // and ", as in 'a', 'b', and 'c'.
      if (names.size() == 2) {
        text += " and ";
      } else {
        text += i + 1 == names.size() ? ", and " : ", ";
      }
    }
    text += "'" + std::string(names[i]) + "'";
  }
  return text;
}

std::string argument_error_text(std::string_view parameter, std::string_view detail) {
  return "argument '" + std::string(parameter) + "': " + std::string(detail);
}

std::string cannot_cast_text(std::string_view from_type, std::string_view to_type) {
  return "'" + std::string(from_type) + "' object cannot be cast as '" + std::string(to_type) + "'";
}

std::string tuple_length_text(size_t expected, size_t got) {
  return "expected tuple of length " + std::to_string(expected) + ", but got tuple of length " +
         std::to_string(got);
}

}  // namespace yelmo::bindings
