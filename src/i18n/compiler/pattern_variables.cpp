// Variables of a pattern (pattern_variables.h).
#include "i18n/compiler/pattern_variables.h"

#include "i18n/compiler/pattern_walk.h"

namespace yelmo::i18n::compiler {

// Gathers the variable names of a pattern through the shared walk, either as a list or as a set
// built from that list.
std::vector<std::string> collect_pattern_variables(const fluent::Pattern& pattern) {
  std::vector<std::string> names;
  for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) {
    if (const auto* variable = std::get_if<fluent::VariableReference>(&expression.node)) {
      names.emplace_back(variable->id.name.view());
    }
  });
  return names;
}

std::set<std::string> collect_sorted_pattern_variables(const fluent::Pattern& pattern) {
  std::vector<std::string> names = collect_pattern_variables(pattern);
  // The strings are moved out of the local list, which is not read again; repeats collapse here.
  return std::set<std::string>(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
}

}  // namespace yelmo::i18n::compiler
