// Parsing expressions as types: a grammar writes each rule body as a type built from these
// (Seq, Choice, Star, Plus, Opt, And, Not, Lit, CaseLit, Range, OneOf, Any, AnyExcept, Eoi, Soi,
// SkipUntil, AnyUntil, Ref, InlineSilent) and from the fast forms of a few (When, WhenPair and
// WhenAhead guards on alternatives, StarWithCharRuns, EscapedUntil), which match exactly what
// their plain forms match; `define_rule` wraps a body in the behaviour of its rule kind. Every
// expression's `match` leaves the position and the token queue unchanged when it fails.
#pragma once

#include <cstddef>
#include <string_view>

#include "peg/matcher.h"

namespace yelmo::peg {

// A string literal usable as a template argument.
template <size_t N>
struct FixedString {
  char chars[N] = {};
  constexpr FixedString(const char (&text)[N]) {  // NOLINT: implicit by design
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// "text": exactly these bytes.
template <FixedString S>
struct Lit {
  static bool match(Matcher& m) { return m.literal(S.view()); }
};

// "text" (any case): ASCII letters without regard to case.
template <FixedString S>
struct CaseLit {
  static bool match(Matcher& m) { return m.literal_ascii_case_insensitive(S.view()); }
};

// "lo".."hi": one character in the code point range.
template <char32_t Lo, char32_t Hi>
struct Range {
  static bool match(Matcher& m) { return m.range(Lo, Hi); }
};

// One character for which `Test(code_point)` holds (Unicode property classes).
template <bool (*Test)(char32_t)>
struct CharWhere {
  static bool match(Matcher& m) { return m.char_where(Test); }
};

struct Any {
  static bool match(Matcher& m) { return m.any(); }
};

// ("b1" / "b2" / ...) for literals of one ASCII byte each: one table lookup.
template <FixedString Bytes>
struct OneOf {
  static constexpr ByteSet kBytes = ByteSet::of(Bytes.view());
  static bool match(Matcher& m) { return m.byte_in(kBytes); }
};
struct Eoi {
  static bool match(Matcher& m) { return m.eoi(); }
};
struct Soi {
  static bool match(Matcher& m) { return m.soi(); }
};

// A silent rule whose body calls no other rule, run in place of a call of it: the same depth
// check (its atomicity switch, which only rules inside it would see, is left out).
template <typename Body>
struct InlineSilent {
  static bool match(Matcher& m) {
    return m.silent([&] { return Body::match(m); });
  }
};

// A call of a rule (or of any matching function).
template <bool (*Fn)(Matcher&)>
struct Ref {
  static bool match(Matcher& m) { return Fn(m); }
};

namespace detail {
template <typename Item, typename... Rest>
bool match_sequence(Matcher& m) {
  if (!Item::match(m)) return false;
  if constexpr (sizeof...(Rest) == 0) {
    return true;
  } else {
    m.implicit_skip();
    return match_sequence<Rest...>(m);
  }
}

// Iterations after the first: each preceded by the implicit skip, which a failed iteration
// gives back. An iteration that consumed nothing ends the repetition, so no loop can stall.
template <typename Item>
void match_more(Matcher& m) {
  for (;;) {
    const Matcher::Mark before = m.mark();
    m.implicit_skip();
    if (!Item::match(m) || m.pos() == before.pos) {
      m.reset(before);
      return;
    }
  }
}
}  // namespace detail

// Seq<Not<Lit<"b1">>, Not<Lit<"b2">>, ..., Any> for literals of one ASCII byte each: one
// character that does not begin with any of them. Outside the non-atomic mode (where the implicit
// skip between the items would move the later tests) it is one table lookup and a step.
template <FixedString Bytes>
struct AnyExcept {
  static constexpr ByteSet kBytes = ByteSet::of(Bytes.view());
  static bool match(Matcher& m) {
    if (m.atomicity() == Atomicity::kNonAtomic) return m.any_except_skipping(Bytes.view());
    if (m.eoi() || m.at_byte_in(kBytes)) return false;
    return m.any();
  }
};

// Items in order, with the implicit skip between them; all or nothing.
template <typename... Items>
struct Seq {
  static bool match(Matcher& m) {
    const Matcher::Mark before = m.mark();
    if (detail::match_sequence<Items...>(m)) return true;
    m.reset(before);
    return false;
  }
};

// Ordered choice: the first alternative that matches wins.
template <typename... Alternatives>
struct Choice {
  static bool match(Matcher& m) { return (Alternatives::match(m) || ...); }
};

// An alternative of a Choice that can match only where the input continues with a byte in
// `FirstBytes` (and, for WhenPair, then one in `SecondBytes`): elsewhere, outside the
// attempt-tracking run, it fails without being run. Exact where the skipped alternative fails
// there consuming nothing and leaving no pair, and where its depth check is repeated by an
// alternative run after it at the same position (the last alternative of a Choice is never
// guarded) or the Choice runs far below the call-depth bound (elements and tags). The tracking
// run tries it, so a failure reports the same expected rules.
template <FixedString FirstBytes, typename Alternative>
struct When {
  static constexpr ByteSet kFirstBytes = ByteSet::of(FirstBytes.view());
  static bool match(Matcher& m) {
    if (m.fast() && !m.at_byte_in(kFirstBytes)) return false;
    return Alternative::match(m);
  }
};
template <FixedString FirstBytes, FixedString SecondBytes, typename Alternative>
struct WhenPair {
  static constexpr ByteSet kFirstBytes = ByteSet::of(FirstBytes.view());
  static constexpr ByteSet kSecondBytes = ByteSet::of(SecondBytes.view());
  static bool match(Matcher& m) {
    if (m.fast() && !m.at_bytes_in(kFirstBytes, kSecondBytes)) return false;
    return Alternative::match(m);
  }
};

// The same for an alternative that can match only where `Probe` matches: an expression of
// primitives (it calls no rule and leaves no pair), run and given back before the alternative.
template <typename Probe, typename Alternative>
struct WhenAhead {
  static bool match(Matcher& m) {
    if (m.fast()) {
      const Matcher::Mark before = m.mark();
      const bool ahead = Probe::match(m);
      m.reset(before);
      if (!ahead) return false;
    }
    return Alternative::match(m);
  }
};

// Item*
template <typename Item>
struct Star {
  static bool match(Matcher& m) {
    if (Item::match(m)) detail::match_more<Item>(m);
    return true;
  }
};

// Item+
template <typename Item>
struct Plus {
  static bool match(Matcher& m) {
    if (!Item::match(m)) return false;
    detail::match_more<Item>(m);
    return true;
  }
};

// Item?
template <typename Item>
struct Opt {
  static bool match(Matcher& m) {
    Item::match(m);
    return true;
  }
};

// Star<Choice<When<Openings, Opened>, Ref<Leaf>>> where `Leaf` is the normal rule `LeafId` whose
// body is AnyExcept<LeafExcept>, and every unit consumes what it matches: outside the tracking run
// a run of characters that begin with no byte of Openings or LeafExcept is taken in one step, each
// with the pair and the depth check of its Leaf call. The units at the other bytes (and the
// failing last one) run as written.
template <typename Opened, FixedString Openings, bool (*Leaf)(Matcher&), RuleId LeafId, FixedString LeafExcept>
struct StarWithCharRuns {
  using Unit = Choice<When<Openings, Opened>, Ref<Leaf>>;
  static constexpr ByteSet kRunStops = ByteSet::of(Openings.view()).with(ByteSet::of(LeafExcept.view()));
  static bool match(Matcher& m) {
    if (!m.fast() || m.atomicity() == Atomicity::kNonAtomic) return Star<Unit>::match(m);
    for (;;) {
      if (!m.eoi() && !m.at_byte_in(kRunStops)) {
        if (!m.char_rule_run(LeafId, kRunStops)) return true;
      } else {
        const Matcher::Mark before = m.mark();
        if (!Unit::match(m)) return true;
        if (m.pos() == before.pos) {
          m.reset(before);
          return true;
        }
      }
    }
  }
};

// &Item and !Item
template <typename Item>
struct And {
  static bool match(Matcher& m) {
    return m.lookahead(true, [&] { return Item::match(m); });
  }
};
template <typename Item>
struct Not {
  static bool match(Matcher& m) {
    return m.lookahead(false, [&] { return Item::match(m); });
  }
};

// Star<Choice<Ref<Escape>, Seq<Not<Lit<Close>>, Any>>> in an atomic rule, for a one-byte `Close`
// and a silent rule `Escape` whose body is Seq<Lit<"\\">, Any>: the characters up to the first
// `Close` that no backslash takes. Outside the tracking run Escape's depth check is made once (each
// of its calls would make it at this same depth) and the characters are stepped over in one loop.
template <FixedString Close, bool (*Escape)(Matcher&)>
struct EscapedUntil {
  static_assert(Close.view().size() == 1);
  static bool match(Matcher& m) {
    if (!m.fast() || m.atomicity() != Atomicity::kAtomic) {
      return Star<Choice<Ref<Escape>, Seq<Not<Lit<Close>>, Any>>>::match(m);
    }
    if (m.check_depth()) m.skip_escaped_until(Close.view()[0]);
    return true;
  }
};

// (!("l1" / "l2" / ...) ANY)* in an atomic rule, run as one search for the first literal (and
// remembered, see kScanMemoSlots).
template <FixedString... Literals>
struct SkipUntil {
  static bool match(Matcher& m) {
    static const size_t slot = allocate_scan_memo_slot();
    if (m.shortcuts() && m.recall_scan(slot)) return true;
    const uint32_t start = m.pos();
    if constexpr (sizeof...(Literals) == 1) {
      (m.skip_until(Literals.view()), ...);
    } else {
      static constexpr std::string_view kLiterals[] = {Literals.view()...};
      m.skip_until_any(kLiterals);
    }
    if (m.shortcuts()) m.remember_scan(slot, start);
    return true;
  }
};

// (!Stop ANY)* (AtLeastOne false) or (!Stop ANY)+ (AtLeastOne true), for a Stop that can begin
// only at one of the ASCII bytes in `StartBytes`: the look-ahead runs only where such a byte
// stands, and the bytes between are stepped over at once (no ASCII byte lies inside a multi-byte
// character, so every stop is on a character boundary). Matches exactly what the plain form
// matches, with the same attempts recorded, where it runs far below the call-depth bound (a Stop
// that calls rules would hit the bound at another position); the grammar uses it only at the
// shallow depths of elements and tags. The scan is remembered (see kScanMemoSlots) unless its
// look-aheads considered a rule for the attempt record on their way (a Stop made of rules can):
// a scan that recorded nothing records nothing from any later start within it either.
template <typename Stop, FixedString StartBytes, bool AtLeastOne>
struct AnyUntil {
  static constexpr ByteSet kStartBytes = ByteSet::of(StartBytes.view());
  static bool match(Matcher& m) {
    static const size_t slot = allocate_scan_memo_slot();
    const uint32_t start = m.pos();
    if (!m.shortcuts() || !m.recall_scan(slot)) {
      const uint32_t track_calls = m.track_calls();
      for (;;) {
        if (m.shortcuts()) m.skip_to_byte_in(kStartBytes);
        if (m.eoi() || !Not<Stop>::match(m)) break;
        m.any();
      }
      if (m.shortcuts() && m.track_calls() == track_calls) m.remember_scan(slot, start);
    }
    if constexpr (AtLeastOne) {
      if (m.pos() == start) return false;
    }
    return true;
  }
};

// The five rule kinds.
enum class RuleKind { kNormal, kSilent, kAtomic, kCompoundAtomic, kNonAtomic };

namespace detail {
// The rule `Id` of kind `Kind` with body `Body`, in a run that records attempts or not.
template <bool Tracked, RuleId Id, RuleKind Kind, typename Body>
[[gnu::always_inline]] inline bool rule_of_kind(Matcher& m) {
  auto body = [&] { return Body::match(m); };
  if constexpr (Kind == RuleKind::kNormal) {
    return m.rule<Tracked>(Id, body);
  } else if constexpr (Kind == RuleKind::kSilent) {
    return m.silent(body);
  } else if constexpr (Kind == RuleKind::kAtomic) {
    return m.rule<Tracked>(Id, [&] { return m.with_atomicity(Atomicity::kAtomic, body); });
  } else if constexpr (Kind == RuleKind::kCompoundAtomic) {
    return m.with_atomicity(Atomicity::kCompoundAtomic, [&] { return m.rule<Tracked>(Id, body); });
  } else {
    return m.with_atomicity(Atomicity::kNonAtomic, [&] { return m.rule<Tracked>(Id, body); });
  }
}

// The copy for the tracking run, out of line: the matching copy neither carries its work nor
// keeps its frame below it (the call is the caller's last act).
template <RuleId Id, RuleKind Kind, typename Body>
[[gnu::noinline]] bool tracked_rule(Matcher& m) {
  return rule_of_kind<true, Id, Kind, Body>(m);
}
}  // namespace detail

// The rule `id` of kind `Kind` with body `Body`:
// - normal: wrapper around the body, which keeps the caller's atomicity;
// - silent: the body alone;
// - atomic: wrapper, then the body with the atomicity set to atomic;
// - compound-atomic and non-atomic: the atomicity set first, then wrapper and body, so such a rule
//   has its pair even inside an atomic rule.
template <RuleId Id, RuleKind Kind, typename Body>
bool define_rule(Matcher& m) {
  if constexpr (Kind != RuleKind::kSilent) {
    if (m.tracking()) [[unlikely]] {
      return detail::tracked_rule<Id, Kind, Body>(m);
    }
  }
  return detail::rule_of_kind<false, Id, Kind, Body>(m);
}

// The failure of rule `Id` of kind `Kind` without running its body: the same depth check and the
// same attempt record as a body that fails at once.
template <RuleId Id, RuleKind Kind>
bool fail_as_rule(Matcher& m) {
  constexpr bool kSetsAtomicity = Kind == RuleKind::kCompoundAtomic || Kind == RuleKind::kNonAtomic;
  constexpr Atomicity kOwn = Kind == RuleKind::kCompoundAtomic ? Atomicity::kCompoundAtomic : Atomicity::kNonAtomic;
  return m.fail_rule(Id, kSetsAtomicity, kOwn);
}

// define_rule for a rule whose body fails at once, consuming nothing and calling no other rule,
// unless the input continues with a byte in `FirstBytes` (a body that begins with a literal
// does): elsewhere the body is not run, and the call fails as `rule` would have made it fail,
// with the same depth check and the same attempt record. Not for silent rules.
template <RuleId Id, RuleKind Kind, typename Body, FixedString FirstBytes>
bool define_rule_starting_with(Matcher& m) {
  static_assert(Kind != RuleKind::kSilent);
  static constexpr ByteSet kFirstBytes = ByteSet::of(FirstBytes.view());
  if (!m.shortcuts() || m.at_byte_in(kFirstBytes)) return define_rule<Id, Kind, Body>(m);
  return fail_as_rule<Id, Kind>(m);
}

// define_rule for a rule that can match only where the input continues with a byte in
// `FirstBytes` followed by a byte in `SecondBytes`; elsewhere the body is not run and the call
// fails as the body would (consuming nothing, leaving no pair, with the same depth check and
// attempt record). `kBodyFailsAtOnce`: the body then fails at once, calling no other rule (it
// begins with a two-byte literal), so the shortcut holds in every run. Otherwise its failure may
// first call other rules and leave attempts behind, and the shortcut is taken only outside the
// attempt-tracking run, so failures report the same expected rules.
template <RuleId Id, RuleKind Kind, typename Body, FixedString FirstBytes, FixedString SecondBytes,
          bool kBodyFailsAtOnce>
bool define_rule_at_pair(Matcher& m) {
  static_assert(Kind != RuleKind::kSilent);
  static constexpr ByteSet kFirstBytes = ByteSet::of(FirstBytes.view());
  static constexpr ByteSet kSecondBytes = ByteSet::of(SecondBytes.view());
  if (!m.shortcuts() || (!kBodyFailsAtOnce && m.tracking()) || m.at_bytes_in(kFirstBytes, kSecondBytes)) {
    return define_rule<Id, Kind, Body>(m);
  }
  return fail_as_rule<Id, Kind>(m);
}

// A silent rule that is also atomic (the grammar's WHITESPACE).
template <typename Body>
bool define_silent_atomic_rule(Matcher& m) {
  return m.silent([&] { return m.with_atomicity(Atomicity::kAtomic, [&] { return Body::match(m); }); });
}

}  // namespace yelmo::peg
