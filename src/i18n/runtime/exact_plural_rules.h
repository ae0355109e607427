// Plural selection over the exact decimal text. ICU's own evaluation reads every operand as a
// double (and the integer and fraction operands through 18-digit truncations), so long integers
// and long fractions pick the wrong category. This evaluator takes the locale's rules from ICU in
// its rule-description form once, when the bundle is built, and evaluates them on operands
// computed digit by digit: n, i, v, w, f, t and c/e (always 0 here: the values carry no compact
// exponent), whatever the length of the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include "i18n/format/exact_decimal.h"
#include "support/result.h"

namespace yelmo::i18n::runtime {

// The exact plural operands of a decimal text as written ("1.0" keeps its fraction digit).
struct PluralOperands {
  std::string integer;   // the integer digits without leading zeros ("" for zero)
  std::string fraction;  // the fraction digits as written, trailing zeros included
};

// Reads [+-]digits[.digits][(e|E)[-]digits] as the formatting methods do; nullopt when not a
// decimal text.
std::optional<PluralOperands> plural_operands(std::string_view text);
// The operands of a parsed decimal (its sign is not read).
PluralOperands plural_operands(const format::ExactDecimal& value);

class ExactPluralRules {
 public:
  // Parses `rules.getRules()`. nullopt when the description holds a form this evaluator does not
  // know (then the caller keeps a load failure rather than a wrong answer).
  static std::optional<ExactPluralRules> from_icu(const icu::PluralRules& rules);

  // The category keyword ("zero", "one", "two", "few", "many" or "other").
  const std::string& select(const PluralOperands& operands) const;

 private:
  struct Range {
    int64_t low;
    int64_t high;
  };
  struct Relation {
    char operand = 'n';   // n, i, v, w, f, t, e or c
    int64_t modulus = 0;  // 0: none
    bool negated = false;
    bool integer_only = true;  // "in" and "is"; "within" admits fractions
    std::vector<Range> ranges;
  };
  using AndCondition = std::vector<Relation>;
  struct Rule {
    std::string keyword;
    std::vector<AndCondition> conditions;  // or-ed; empty: always true
  };

  static bool holds(const Relation& relation, const PluralOperands& operands);

  std::vector<Rule> rules_;
  std::string other_ = "other";
};

// The rules of `locale` (along its fallback chain down to root). The failure is ICU's status name,
// or "unreadable rule description" when the evaluator does not know a form of the rules.
support::Result<ExactPluralRules, std::string> load_plural_rules(const icu::Locale& locale, UPluralType type);

}  // namespace yelmo::i18n::runtime
