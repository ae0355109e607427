// The grammar runtime on a small grammar of its own: implicit whitespace, the rule kinds, look-
// ahead, the token queue on backtracking, error tracking (the collapse rule, sorting, unexpected
// rules) and the call-depth bound.
#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>

#include "peg/expressions.h"
#include "peg/run.h"

namespace yelmo::peg {
namespace {

enum Toy : RuleId {
  kEoi,
  kWord,
  kList,
  kTail,
  kAtomicLetters,
  kLetter,
  kCompoundPair,
  kSpaced,
  kAtomicSpaced,
  kLook,
  kNegWord,
  kDigits,
  kNest,
  kEither,
  kRetry,
  kKeyword,
  kAccent,
  kToyCount
};
constexpr std::array<std::string_view, kToyCount> kToyNames = {
    "EOI",  "word",     "list",   "tail", "atomic_letters", "letter", "compound_pair", "spaced", "atomic_spaced",
    "look", "neg_word", "digits", "nest", "either",         "retry",  "keyword",       "accent"};

bool whitespace(Matcher& m) { return define_silent_atomic_rule<Choice<Lit<" ">, Lit<"\n">>>(m); }
bool letter(Matcher& m) { return define_rule<kLetter, RuleKind::kNormal, Range<'a', 'z'>>(m); }
bool word(Matcher& m) { return define_rule<kWord, RuleKind::kAtomic, Plus<Range<'a', 'z'>>>(m); }
bool digits(Matcher& m) { return define_rule<kDigits, RuleKind::kAtomic, Plus<Range<'0', '9'>>>(m); }
bool list(Matcher& m) {
  return define_rule<kList, RuleKind::kNormal, Seq<Ref<word>, Star<Seq<Lit<",">, Ref<word>>>>>(m);
}
bool tail(Matcher& m) { return define_rule<kTail, RuleKind::kNormal, Seq<Ref<word>, Opt<Lit<"!">>>>(m); }
bool atomic_letters(Matcher& m) { return define_rule<kAtomicLetters, RuleKind::kAtomic, Plus<Ref<letter>>>(m); }
bool compound_pair(Matcher& m) {
  return define_rule<kCompoundPair, RuleKind::kCompoundAtomic, Seq<Ref<letter>, Ref<letter>>>(m);
}
bool spaced(Matcher& m) { return define_rule<kSpaced, RuleKind::kNonAtomic, Seq<Ref<letter>, Ref<letter>>>(m); }
bool atomic_spaced(Matcher& m) {
  return define_rule<kAtomicSpaced, RuleKind::kAtomic, Seq<Lit<"<">, Ref<spaced>, Lit<">">>>(m);
}
bool look(Matcher& m) {
  return define_rule<kLook, RuleKind::kNormal,
                     Seq<And<Ref<word>>, Not<Ref<digits>>, Not<Not<Ref<letter>>>, Ref<letter>>>(m);
}
bool neg_word(Matcher& m) { return define_rule<kNegWord, RuleKind::kNormal, Seq<Not<Ref<word>>, Any>>(m); }
bool nest(Matcher& m) { return define_rule<kNest, RuleKind::kNormal, Seq<Lit<"(">, Opt<Ref<nest>>, Lit<")">>>(m); }
bool eoi(Matcher& m) { return define_rule<kEoi, RuleKind::kNormal, Eoi>(m); }
bool whole_list(Matcher& m) {
  return m.silent([&] { return Seq<Ref<list>, Ref<eoi>>::match(m); });
}
bool either(Matcher& m) { return define_rule<kEither, RuleKind::kNormal, Choice<Ref<word>, Ref<digits>>>(m); }
bool retry(Matcher& m) {
  return define_rule<kRetry, RuleKind::kNormal, Choice<Seq<Ref<letter>, Lit<"!">>, Seq<Ref<letter>, Lit<"?">>>>(m);
}
bool keyword(Matcher& m) { return define_rule<kKeyword, RuleKind::kNormal, CaseLit<"script">>(m); }
bool accent(Matcher& m) { return define_rule<kAccent, RuleKind::kNormal, Plus<Range<0xE0, 0xFF>>>(m); }

// Silent start rules, so that the records of the rules inside them reach the error unchanged.
bool pick(Matcher& m) {
  return m.silent([&] { return Choice<Ref<list>, Ref<digits>, Ref<letter>, Ref<digits>>::match(m); });
}
bool not_word_or_digits(Matcher& m) {
  return m.silent([&] { return Choice<Seq<Not<Ref<word>>, Any>, Ref<digits>>::match(m); });
}
bool bare_literal(Matcher& m) {
  return m.silent([&] { return Lit<"x">::match(m); });
}

std::string run(RuleFn start, std::string_view input) {
  auto result = run_grammar(start, input, whitespace, kToyNames);
  if (!result) return "error@" + std::to_string(result.error().start()) + ": " + result.error().message();
  return result->dump();
}

TEST(PegMatcher, ImplicitWhitespaceInNonAtomicRules) {
  // Between items and iterations, never at the start; a skip before an absent item stays.
  EXPECT_EQ(run(list, "a , b,c"), "list@0..7[word@0..1, word@4..5, word@6..7]");
  EXPECT_EQ(run(list, " a"), "error@0: expected word");
  EXPECT_EQ(run(tail, "ab  "), "tail@0..4[word@0..2]");
  EXPECT_EQ(run(tail, "ab  !"), "tail@0..5[word@0..2]");
  // A skip before a repetition without iterations stays; one before a failed iteration is
  // given back with it.
  EXPECT_EQ(run(list, "a ,"), "list@0..2[word@0..1]");
  EXPECT_EQ(run(list, "a,b ,"), "list@0..3[word@0..1, word@2..3]");
}

TEST(PegMatcher, RuleKinds) {
  // Atomic: no skipping and no inner pairs.
  EXPECT_EQ(run(atomic_letters, "ab c"), "atomic_letters@0..2");
  // Compound-atomic: inner pairs, no skipping.
  EXPECT_EQ(run(compound_pair, "ab"), "compound_pair@0..2[letter@0..1, letter@1..2]");
  EXPECT_EQ(run(compound_pair, "a b"), "error@1: expected letter");
  // Non-atomic inside atomic: its own pair and its skipping come back.
  EXPECT_EQ(run(atomic_spaced, "<a b>"), "atomic_spaced@0..5[spaced@1..4[letter@1..2, letter@3..4]]");
}

TEST(PegMatcher, LookaheadConsumesNothingAndLeavesNoPairs) {
  EXPECT_EQ(run(look, "ab"), "look@0..1[letter@0..1]");
  EXPECT_EQ(run(look, "1"), "error@0: expected word");
  EXPECT_EQ(run(neg_word, "1"), "neg_word@0..1");
}

TEST(PegMatcher, FailedAlternativeDropsItsPairs) { EXPECT_EQ(run(retry, "a?"), "retry@0..2[letter@0..1]"); }

TEST(PegMatcher, PairlessRulesLeaveOnlyTheirInnerPairs) {
  auto run_pairless = [](RuleFn start, std::string_view input, std::initializer_list<Toy> rules) {
    std::array<bool, kToyCount> pairless{};
    for (Toy rule : rules) pairless[rule] = true;
    auto result = run_grammar(start, input, whitespace, kToyNames, /*shortcuts=*/true, pairless);
    if (!result) return "error@" + std::to_string(result.error().start()) + ": " + result.error().message();
    return result->dump();
  };
  EXPECT_EQ(run_pairless(list, "a , b", {kWord}), "list@0..5");
  EXPECT_EQ(run_pairless(atomic_spaced, "<a b>", {kSpaced}), "atomic_spaced@0..5[letter@1..2, letter@3..4]");
  EXPECT_EQ(run_pairless(nest, "((()))", {kNest}), "");
  // The outcome and the error are those of the full match.
  EXPECT_EQ(run_pairless(list, "a,", {kWord}), "list@0..1");
  EXPECT_EQ(run_pairless(compound_pair, "a b", {kLetter, kCompoundPair}), run(compound_pair, "a b"));
}

TEST(PegMatcher, LiteralsAndRanges) {
  EXPECT_EQ(run(keyword, "ScRiPt"), "keyword@0..6");
  EXPECT_EQ(run(keyword, "scrip"), "error@0: expected keyword");
  EXPECT_EQ(run(accent, "\u00e9\u00e8x"), "accent@0..4");
  EXPECT_EQ(run(accent, "\u0100"), "error@0: expected accent");
}

TEST(PegMatcher, ErrorTracking) {
  // One inner record stays in place of the outer rule; several are replaced by it.
  EXPECT_EQ(run(list, "!"), "error@0: expected word");
  EXPECT_EQ(run(either, "!"), "error@0: expected either");
  // The furthest position wins.
  EXPECT_EQ(run(whole_list, "a,!"), "error@2: expected word");
  EXPECT_EQ(run(whole_list, "a b"), "error@2: expected EOI");
  // Sorted by rule id, each once, whatever the order of the attempts.
  EXPECT_EQ(run(pick, "!"), "error@0: expected word, letter, or digits");
  // A rule that matches inside a negative look-ahead is unexpected.
  EXPECT_EQ(run(neg_word, "a"), "error@0: unexpected word");
  EXPECT_EQ(run(not_word_or_digits, "a"), "error@0: unexpected word; expected digits");
  // Literals record nothing.
  EXPECT_EQ(run(bare_literal, "y"), "error@0: unknown parsing error");
}

TEST(PegMatcher, CallDepthBound) {
  std::string ok = std::string(kMaxCallDepth - 1, '(') + std::string(kMaxCallDepth - 1, ')');
  EXPECT_TRUE(run_grammar(nest, ok, whitespace, kToyNames).ok());

  for (size_t depth : {size_t{kMaxCallDepth}, size_t{200000}}) {
    std::string deep = std::string(depth, '(') + std::string(depth, ')');
    auto result = run_grammar(nest, deep, whitespace, kToyNames);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is_custom());
    EXPECT_EQ(result.error().message(), "call limit reached");
    EXPECT_EQ(result.error().start(), kMaxCallDepth);  // where the call past the bound began
  }
}

TEST(PegMatcher, ShortThreadStackFailsAtTheCallLimitFirst) {
  // Within the depth bound, but far more than a 64 KiB thread holds: the match stops where the
  // stack runs short, with the depth bound's own error.
  struct Run {
    std::string input = std::string(kMaxCallDepth - 1, '(') + std::string(kMaxCallDepth - 1, ')');
    std::optional<support::Result<Match, GrammarError>> result;
  } run;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* raw) -> void* {
                  auto* r = static_cast<Run*>(raw);
                  r->result.emplace(run_grammar(nest, r->input, whitespace, kToyNames));
                  return nullptr;
                },
                &run),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_TRUE(run.result.has_value());
  ASSERT_FALSE(run.result->ok());
  EXPECT_EQ(run.result->error().message(), "call limit reached");
  EXPECT_LT(run.result->error().start(), kMaxCallDepth - 1);
}

}  // namespace
}  // namespace yelmo::peg
