// The grammar runtime's entry: match an input from a start rule and return its token pairs, or
// the grammar error of the failure.
#pragma once

#include <string_view>

#include "peg/grammar_error.h"
#include "peg/matcher.h"
#include "peg/pairs.h"
#include "support/result.h"

namespace yelmo::peg {

using RuleFn = bool (*)(Matcher&);

// Matches `input` from `start` in a fresh state (position 0, non-atomic, no look-ahead, empty
// queue). On success returns the whole queue's pairs; the Match views `input`, which the caller
// keeps alive. On failure returns a parsing error at the furthest attempt position with its
// expected and unexpected rules sorted by id, or the custom error "call limit reached" where the
// nesting bound stopped the match. Never throws for bad input. `shortcuts` as for Matcher; the
// rules in `pairless` leave no pairs (the outcome and the error are the same).
support::Result<Match, GrammarError> run_grammar(RuleFn start, std::string_view input, Matcher::WhitespaceFn whitespace,
                                                 RuleNames names, bool shortcuts = true, PairlessRules pairless = {});

}  // namespace yelmo::peg
