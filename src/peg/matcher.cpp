// Error tracking of the rule wrapper (see matcher.h).
#include "peg/matcher.h"

namespace yelmo::peg {

// Records rule `id`, which began at `p`, as expected (or, inside a negative look-ahead, as
// unexpected). An outer rule that fails where several of its inner rules failed replaces them,
// unless exactly one inner record was made there: that one is the more precise and stays.
void Matcher::track(RuleId id, uint32_t p, const AttemptNote& note) {
  if (atomicity_ == Atomicity::kAtomic) return;
  ++track_calls_;
  const uint32_t now = attempts_at(p);
  if (now > note.attempts && now - note.attempts == 1) return;
  if (p == attempt_pos_) {
    expected_.resize(note.expected_size);
    unexpected_.resize(note.unexpected_size);
  } else if (p > attempt_pos_) {
    expected_.clear();
    unexpected_.clear();
    attempt_pos_ = p;
  }
  if (p == attempt_pos_) (lookahead_ == Lookahead::kNegative ? unexpected_ : expected_).push_back(id);
}

}  // namespace yelmo::peg
