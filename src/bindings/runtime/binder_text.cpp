#include "bindings/runtime/binder_text.h"

namespace yelmo::bindings {

TextSignature::TextSignature(std::string_view doc, std::string_view owner) {
  size_t open = doc.find('(');
  size_t close = doc.find(')');
  std::string_view name = doc.substr(0, open);
  display_ = owner.empty() ? std::string(name) + "()" : std::string(owner) + ".__new__()";
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return;
  std::string_view list = doc.substr(open + 1, close - open - 1);
  struct Raw {
    std::string name;
    bool required;
    bool keyword_only;
  };
  std::vector<Raw> raw;
  bool keyword_only = false;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.empty() || item == "$self" || item == "/") continue;
    if (item == "*") {
      keyword_only = true;
      continue;
    }
    size_t equals = item.find('=');
    raw.push_back({std::string(item.substr(0, equals)), equals == std::string_view::npos, keyword_only});
  }
  names_.reserve(raw.size());
  for (const Raw& r : raw) names_.push_back(r.name);
  for (size_t i = 0; i < raw.size(); ++i) params_.push_back({names_[i].c_str(), raw[i].required, raw[i].keyword_only});
}

std::string too_many_positional_text(std::string_view callable, size_t required, size_t positional,
                                     size_t given) {
  std::string text(callable);
  text += " takes ";
  if (required == positional) {
    text += std::to_string(positional);
  } else {
    text += "from " + std::to_string(required) + " to " + std::to_string(positional);
  }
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
