// The variables a Fluent pattern uses, which several checks compare with the parameters a
// message declares: every variable reference in the pattern's placeables, selectors, variants and
// call arguments.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "i18n/fluent/syntax_tree.h"

namespace yelmo::i18n::compiler {

// Names without the "$", in walk order, repeats kept.
std::vector<std::string> collect_pattern_variables(const fluent::Pattern& pattern);
// The same names as a byte-wise ordered set.
std::set<std::string> collect_sorted_pattern_variables(const fluent::Pattern& pattern);

}  // namespace yelmo::i18n::compiler
