// The two-pass run: match without error tracking; only a failed match is matched again with the
// attempt record switched on to build its error (tracking never changes what matches).
#include "peg/run.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "support/internal_fault.h"

namespace yelmo::peg {
namespace {

std::vector<RuleId> sorted_unique(std::vector<RuleId> rules) {
  std::sort(rules.begin(), rules.end());
  rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
  return rules;
}

support::Unexpected<GrammarError> call_limit_error(std::string_view input, const Matcher& matcher) {
  return support::unexpected(
      GrammarError::at_position(input, matcher.call_limit_pos(), GrammarError::Custom{"call limit reached"}));
}

}  // namespace

support::Result<Match, GrammarError> run_grammar(RuleFn start, std::string_view input, Matcher::WhitespaceFn whitespace,
                                                 RuleNames names, bool shortcuts, PairlessRules pairless) {
  // Offsets are 32-bit throughout; a larger text cannot be matched.
  if (input.size() >= std::numeric_limits<uint32_t>::max()) {
    return support::unexpected(GrammarError::at_position({}, 0, GrammarError::Custom{"input too long"}));
  }
  {
    Matcher matcher(input, whitespace, /*track_attempts=*/false, shortcuts, pairless);
    const bool ok = start(matcher);
    if (matcher.call_limit_reached()) return call_limit_error(input, matcher);
    if (ok) return Match(matcher.take_queue(), input, names);
  }
  Matcher matcher(input, whitespace, /*track_attempts=*/true, shortcuts, pairless);
  const bool ok = start(matcher);
  // The first run's fast paths skip calls the tracking run makes, so on a thread short of stack
  // only the tracking run may run out of it: the match stops at the call limit all the same.
  if (matcher.call_limit_reached() && matcher.call_limit_by_stack()) return call_limit_error(input, matcher);
  if (ok || matcher.call_limit_reached()) {
    throw support::InternalFault("grammar run changed its outcome when tracking attempts");
  }
  GrammarError::Parsing detail{sorted_unique(matcher.expected()), sorted_unique(matcher.unexpected())};
  return support::unexpected(GrammarError::at_position(input, matcher.attempt_pos(), std::move(detail), names));
}

}  // namespace yelmo::peg
