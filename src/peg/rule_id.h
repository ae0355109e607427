// Rule identity shared by the grammar runtime and the grammars built on it: a dense integer id
// per rule, and the table of display names that errors and pair dumps print.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace yelmo::peg {

// A grammar numbers its rules 0..n-1; the number orders the rules of an error.
using RuleId = uint16_t;

// Display names indexed by rule id. Grammars hand out views of static tables, so a RuleNames is
// valid for the life of the process.
using RuleNames = std::span<const std::string_view>;

}  // namespace yelmo::peg
