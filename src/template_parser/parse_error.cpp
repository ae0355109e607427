// Making, rendering and converting template parse errors.
#include "template_parser/parse_error.h"

#include <unicode/uchar.h>

#include <cstdio>
#include <limits>

#include "support/debug_form.h"
#include "support/utf8.h"

namespace yelmo::template_parser {

// An error is held either as Syntax, a grammar error that knows its place in the text, or as
// Value, a message alone. The builders below check offsets before making a Syntax and fall back to
// Value, so a bad range costs the position but not the message. The rule checks report through the
// same builders, and to_diagnostic turns either form into the record with a code.
std::string TemplateParseError::display() const {
  if (const auto* syntax = std::get_if<Syntax>(&state_)) return syntax->error.text();
  return std::get<Value>(state_).message;
}

// Names the form around the escaped text, which tells apart two errors whose display() is the
// same.
std::string TemplateParseError::debug() const {
  std::string out;
  if (const auto* syntax = std::get_if<Syntax>(&state_)) {
    out += "Syntax(";
    support::append_debug_text(out, syntax->error.text());
  } else {
    out += "Value(";
    support::append_debug_text(out, std::get<Value>(state_).message);
  }
  out += ")";
  return out;
}

// For a Value only the message and code are set; the position fields keep the defaults of
// ParseDiagnostic.
ParseDiagnostic TemplateParseError::to_diagnostic() const {
  ParseDiagnostic diagnostic;
  diagnostic.message = "Parse error: " + display();
  if (const auto* syntax = std::get_if<Syntax>(&state_)) {
    const peg::GrammarError& error = syntax->error;
    diagnostic.code = std::string(kParseSyntaxCode);
    diagnostic.start_index = error.start();
    diagnostic.end_index = error.end();
    diagnostic.start_line = error.start_line_col().line;
    diagnostic.start_column = error.start_line_col().column;
    diagnostic.end_line = error.end_line_col().line;
    diagnostic.end_column = error.end_line_col().column;
  } else {
    diagnostic.code = std::string(kParseValueCode);
  }
  return diagnostic;
}

// The bounds are tested before the character boundaries, and start <= end <= size covers start
// too. An empty span passes these range tests. In a root holding just a two-byte character, the
// span 0 to 1 ends inside it and gives a Value.
TemplateParseError span_error(std::string_view root, uint32_t start, uint32_t end, std::string message) {
  if (start > end || end > root.size() || !support::is_char_boundary(root, start) ||
      !support::is_char_boundary(root, end)) {
    return TemplateParseError::value(std::move(message));
  }
  return TemplateParseError::syntax(
      peg::GrammarError::at_span(root, start, end, peg::GrammarError::Custom{std::move(message)}));
}

// Offsets relative to a fragment starting at base are moved into root, stopping at the maximum
// instead of wrapping. With base 4294967290 and start 10, a wrapped sum would be 4 and mark
// unrelated text; the capped one lies past the end of any shorter root, so span_error drops the
// position.
TemplateParseError span_error_at_offset(std::string_view root, uint32_t base, uint32_t start, uint32_t end,
                                        std::string message) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  const uint32_t absolute_start = start > kMax - base ? kMax : base + start;
  const uint32_t absolute_end = end > kMax - base ? kMax : base + end;
  return span_error(root, absolute_start, absolute_end, std::move(message));
}

// A pos equal to the length passes the size test, which allows for an error at the end of input.
TemplateParseError position_error(std::string_view root, uint32_t pos, std::string message) {
  if (pos > root.size() || !support::is_char_boundary(root, pos)) return TemplateParseError::value(std::move(message));
  return TemplateParseError::syntax(
      peg::GrammarError::at_position(root, pos, peg::GrammarError::Custom{std::move(message)}));
}

// The pair's offsets are used as they are, so input must be the text they count from.
TemplateParseError grammar_span_error(std::string_view input, const peg::Pair& pair, std::string message) {
  return span_error(input, pair.start(), pair.end(), std::move(message));
}

ParseResult<Unit> expect_rule(std::string_view input, const peg::Pair& pair, TemplateRule rule) {
  if (rule_of(pair) == rule) return Unit{};
  return parse_fail(grammar_span_error(
      input, pair, "Expected " + std::string(template_rule_name(rule)) + ", got " + std::string(pair.rule_name())));
}

// The list of names grows while the rules are tried and is dropped on a match. An empty rule list
// always fails.
ParseResult<Unit> expect_one_of_rules(std::string_view input, const peg::Pair& pair,
                                      std::initializer_list<TemplateRule> rules) {
  std::string names;
  for (TemplateRule rule : rules) {
    if (rule_of(pair) == rule) return Unit{};
    if (!names.empty()) names += ", ";
    names += template_rule_name(rule);
  }
  return parse_fail(
      grammar_span_error(input, pair, "Expected one of [" + names + "], got " + std::string(pair.rule_name())));
}

namespace {

// Control, format, line and paragraph separator, surrogate, private-use and unassigned characters
// are written as escapes, so a provider name always reads unambiguously in a message.
bool is_unprintable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED: return true;
    default: return false;
  }
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const support::DecodedChar decoded = support::decode_utf8(text, i);
    const char32_t c = decoded.code_point;
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      default:
        if (is_unprintable(c)) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out.append(text.substr(i, decoded.length));
        }
    }
    i += decoded.length;
  }
  out += "\"";
  return out;
}

}  // namespace yelmo::template_parser
