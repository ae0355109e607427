// The exact plural evaluator (exact_plural_rules.h).
#include "i18n/runtime/exact_plural_rules.h"

#include <algorithm>
#include <memory>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/icu_text.h"

namespace yelmo::i18n::runtime {
namespace {

// Eighteen digits stay below 10^18 and so fit an int64_t, while small_number limits rule bounds to
// nine digits.
constexpr size_t kSaturatedDigits = 18;  // more integer digits than this exceed every rule bound
constexpr int64_t kSaturated = INT64_MAX;

// One operand value: an integer given by its decimal digits (or, for the digit counts v and w, by
// its value), and whether a non-zero fraction follows it (only n has one). Views into the operands.
struct OperandValue {
  std::string_view digits;  // no leading zeros; "" is zero
  int64_t count = -1;       // the value itself when not given by digits
  bool fractional = false;
};

std::string_view without_leading_zeros_view(std::string_view digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

std::string_view without_trailing_zeros_view(std::string_view digits) {
  size_t last = digits.find_last_not_of('0');
  return last == std::string_view::npos ? std::string_view() : digits.substr(0, last + 1);
}

std::string without_leading_zeros(std::string_view digits) { return std::string(without_leading_zeros_view(digits)); }

// For "1.50" the operands are n = 1 with a fraction, i = 1, v = 2, w = 1, f = 50 and t = 5. The
// digit views point into `operands`, which must outlive the result.
OperandValue operand_value(char operand, const PluralOperands& operands) {
  const std::string_view fraction = operands.fraction;
  switch (operand) {
    case 'n': return {operands.integer, -1, !without_trailing_zeros_view(fraction).empty()};
    case 'i': return {operands.integer, -1, false};
    case 'v': return {{}, static_cast<int64_t>(fraction.size()), false};
    case 'w': return {{}, static_cast<int64_t>(without_trailing_zeros_view(fraction).size()), false};
    case 'f': return {without_leading_zeros_view(fraction), -1, false};
    case 't': return {without_leading_zeros_view(without_trailing_zeros_view(fraction)), -1, false};
    default: return {};  // e and c: no compact exponent
  }
}

// Long division digit by digit, so the length of the text does not matter: "112" mod 100 goes 1,
// 11, 12. The modulus must not be zero; with at most nine digits in it, rest * 10 + 9 cannot
// overflow.
int64_t remainder_of(std::string_view digits, int64_t modulus) {
  int64_t rest = 0;
  for (char c : digits) rest = (rest * 10 + (c - '0')) % modulus;
  return rest;
}

// Used only without a modulus. The digits carry no leading zeros, so their count alone shows that
// a value is too large.
int64_t saturated_value(std::string_view digits) {
  if (digits.size() > kSaturatedDigits) return kSaturated;
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Empty pieces are kept, and a text without the separator comes back as one piece. The separator
// must not be empty, or `start` would never advance.
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + separator.size();
  }
}

// Spaces and commas separate alike and runs of them collapse, so "n in 1, 3..4" gives n, in, 1 and
// 3..4.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == ',') {
      ++i;
      continue;
    }
    size_t end = text.find_first_of(" ,", i);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// Takes plain digits only, without a sign. The limit of nine digits keeps the arithmetic in
// remainder_of in range and every bound below kSaturated.
std::optional<int64_t> small_number(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<PluralOperands> plural_operands(std::string_view text) {
  auto decimal = format::parse_exact_decimal(text);
  if (!decimal) return std::nullopt;
  return plural_operands(*decimal);
}

PluralOperands plural_operands(const format::ExactDecimal& value) {
  // Positions upper..0 are the integer digits, -1..lower the fraction digits as written.
  const size_t integer_count = static_cast<size_t>(value.upper) + 1;
  PluralOperands operands;
  // For digits "1250" with upper 1 the integer part is "12" and the fraction "50". A zero integer
  // part becomes "".
  operands.integer = without_leading_zeros(std::string_view(value.digits).substr(0, integer_count));
  // Trailing zeros stay, because v counts them and f includes them.
  operands.fraction = value.digits.substr(integer_count);
  return operands;
}

support::Result<ExactPluralRules, std::string> load_plural_rules(const icu::Locale& locale, UPluralType type) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, type, status));
  // A null result without an ICU error is reported as an allocation failure, so the caller still
  // gets a status name.
  if (U_FAILURE(status) || rules == nullptr) {
    return support::unexpected(format::icu_error_text(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR));
  }
  auto exact = ExactPluralRules::from_icu(*rules);
  if (!exact) return support::unexpected(std::string("unreadable rule description"));
  return std::move(exact).value();
}

std::optional<ExactPluralRules> ExactPluralRules::from_icu(const icu::PluralRules& icu_rules) {
  ExactPluralRules parsed;
  // The pieces parsed below are views into this string; what the rules keep is copied out as
  // keywords and numbers.
  const std::string description = format::to_utf8(icu_rules.getRules());
  // The split goes from the loosest separator to the tightest: rules, then "or", then "and". So
  // "one: i is 1 and v is 0 or n is 3" becomes one rule with two alternatives, the first holding
  // two relations.
  for (std::string_view text : split_on(description, "; ")) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Rule rule{std::string(text.substr(0, colon)), {}};
    std::string_view condition = text.substr(colon + 1);
    // A blank condition leaves rule.conditions empty, which select takes as always true.
    if (condition.find_first_not_of(' ') != std::string_view::npos) {
      for (std::string_view alternative : split_on(condition, " or ")) {
        AndCondition all;
        for (std::string_view relation_text : split_on(alternative, " and ")) {
          auto words = words_of(relation_text);
          Relation relation;
          size_t at = 0;
          if (words.empty() || words[0].size() != 1) return std::nullopt;
          relation.operand = words[0][0] == '~' ? 'w' : words[0][0];  // ICU writes w as "~"
          if (std::string_view("nivwftec").find(relation.operand) == std::string_view::npos) return std::nullopt;
          ++at;
          if (at + 1 < words.size() && words[at] == "mod") {
            auto modulus = small_number(words[at + 1]);
            if (!modulus || *modulus == 0) return std::nullopt;
            relation.modulus = *modulus;
            at += 2;
          }
          if (at >= words.size()) return std::nullopt;
          const bool is_form = words[at] == "is";
          if (is_form) ++at;
          // Serves both spellings: "is not 1" after the skipped "is", and "not in 2..4" before
          // "in".
          if (at < words.size() && words[at] == "not") {
            relation.negated = true;
            ++at;
          }
          if (!is_form) {
            if (at >= words.size() || (words[at] != "in" && words[at] != "within")) return std::nullopt;
            relation.integer_only = words[at] == "in";
            ++at;
          }
          for (; at < words.size(); ++at) {
            size_t dots = words[at].find("..");
            // A single number becomes a range with equal ends: "5" gives 5 to 5, "2..4" gives 2 to
            // 4.
            auto low = small_number(words[at].substr(0, dots));
            auto high = dots == std::string_view::npos ? low : small_number(words[at].substr(dots + 2));
            if (!low || !high) return std::nullopt;
            relation.ranges.push_back({*low, *high});
          }
          if (relation.ranges.empty() || (is_form && relation.ranges.size() != 1)) return std::nullopt;
          all.push_back(std::move(relation));
        }
        rule.conditions.push_back(std::move(all));
      }
    }
    // "other" needs no rule since select falls back to it, but its text must still parse.
    if (rule.keyword != "other") parsed.rules_.push_back(std::move(rule));
  }
  return parsed;
}

// For "n mod 10 in 2..4" and 23, x is 3 and the relation holds. With 23.5 an "in" relation has no
// member at all, so its negated form is true.
bool ExactPluralRules::holds(const Relation& relation, const PluralOperands& operands) {
  OperandValue value = operand_value(relation.operand, operands);
  bool member = false;
  if (!(relation.integer_only && value.fractional)) {
    int64_t x = 0;
    // A count of 0 is a real value, as v is for "7"; only -1 sends the evaluation to the digits.
    if (value.count >= 0) {
      x = relation.modulus != 0 ? value.count % relation.modulus : value.count;
    } else {
      x = relation.modulus != 0 ? remainder_of(value.digits, relation.modulus) : saturated_value(value.digits);
    }
    for (const Range& range : relation.ranges) {
      // With a fraction, x stands for a value just above it: inside up to, not at, the high end.
      if (x >= range.low && (x < range.high || (x == range.high && !value.fractional))) {
        member = true;
        break;
      }
    }
  }
  return member != relation.negated;
}

// Rules are tried in ICU's order and the first match wins, so that order must be kept. The
// returned reference lives as long as this object.
const std::string& ExactPluralRules::select(const PluralOperands& operands) const {
  for (const Rule& rule : rules_) {
    if (rule.conditions.empty()) return rule.keyword;
    for (const AndCondition& all : rule.conditions) {
      if (std::all_of(all.begin(), all.end(), [&](const Relation& r) { return holds(r, operands); })) {
        return rule.keyword;
      }
    }
  }
  return other_;
}

}  // namespace yelmo::i18n::runtime
