// TemplateParseError: the template parser's one failure value, and its conversion into the
// ParseDiagnostic record that parse_template attaches to its exception and the formatter reads.
// A failure with a valid place in the root text is `Syntax` (a located grammar error with a custom
// message); anything else is `Value`. Making an error never fails: a place that is not a valid
// range of the root degrades the error to `Value` with the same message.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "peg/grammar_error.h"
#include "peg/pairs.h"
#include "support/result.h"
#include "template_parser/ast/parse_diagnostic.h"
#include "template_parser/grammar/template_rule.h"

namespace yelmo::template_parser {

inline constexpr std::string_view kParseSyntaxCode = "yelmo.parse.syntax";
inline constexpr std::string_view kParseValueCode = "yelmo.parse.value";

class TemplateParseError {
 public:
  struct Syntax {
    peg::GrammarError error;
  };
  struct Value {
    std::string message;
  };

  static TemplateParseError value(std::string message) { return TemplateParseError(Value{std::move(message)}); }
  static TemplateParseError syntax(peg::GrammarError error) { return TemplateParseError(Syntax{std::move(error)}); }

  bool is_syntax() const { return std::holds_alternative<Syntax>(state_); }
  const std::variant<Syntax, Value>& state() const { return state_; }

  // The text after "Parse error: ": the six-line rendering of a located error, or the message.
  std::string display() const;
  // "Syntax(...)" / "Value(\"...\")": only for internal-fault texts.
  std::string debug() const;
  ParseDiagnostic to_diagnostic() const;

 private:
  explicit TemplateParseError(std::variant<Syntax, Value> state) : state_(std::move(state)) {}
  std::variant<Syntax, Value> state_;
};

template <typename T>
using ParseResult = support::Result<T, TemplateParseError>;
using support::Unit;

inline support::Unexpected<TemplateParseError> parse_fail(TemplateParseError error) { return {std::move(error)}; }

// A located error over root[start, end); Value when the range is reversed or splits a character.
TemplateParseError span_error(std::string_view root, uint32_t start, uint32_t end, std::string message);
// The same over [base + start, base + end), saturating on overflow (which then fails the test).
TemplateParseError span_error_at_offset(std::string_view root, uint32_t base, uint32_t start, uint32_t end,
                                        std::string message);
// A located error at one position of root; Value when it is not a character boundary.
TemplateParseError position_error(std::string_view root, uint32_t pos, std::string message);

// Guards of the grammar's output shape: "Expected {}, got {}" / "Expected one of [..], got {}"
// over the pair's range in `input`, the text the grammar ran on.
ParseResult<Unit> expect_rule(std::string_view input, const peg::Pair& pair, TemplateRule rule);
ParseResult<Unit> expect_one_of_rules(std::string_view input, const peg::Pair& pair,
                                      std::initializer_list<TemplateRule> rules);
// A located error over the pair's range in `input` (the grammar's own text).
TemplateParseError grammar_span_error(std::string_view input, const peg::Pair& pair, std::string message);

// A provider name between double quotes with backslash escapes, as the foreign-span messages
// write it.
std::string quoted_text(std::string_view text);

inline TemplateRule rule_of(const peg::Pair& pair) { return pair.rule<TemplateRule>(); }

}  // namespace yelmo::template_parser
