// Locating and rendering grammar errors: line and column of the location, the line texts, the
// one-line message and the six-line text form with its gutter and markers.
#include "peg/grammar_error.h"

#include <algorithm>
#include <utility>

#include "support/internal_fault.h"
#include "support/utf8.h"

namespace yelmo::peg {
namespace {

// Turns a byte offset or range of an input into an error that can be printed later without that
// input. The static makers store the detail, then a locate step checks the offsets, throwing on
// bad ones, and fills in the coordinates and copies of the affected lines. The const renderers
// read those stored fields: text() draws the gutter and lines, underline() places the marker by
// column, and message() words the detail.
bool is_line_break(char c) { return c == '\r' || c == '\n'; }

std::string join_rule_names(const std::vector<RuleId>& rules, RuleNames names) {
  auto name = [&](RuleId id) -> std::string_view {
    // Ids are checked when the message is built, not when the error is made, so a mismatched table
    // surfaces from message() or text().
    if (id >= names.size()) throw support::InternalFault("grammar error names a rule outside its rule set");
    return names[id];
  };
  std::string out;
  for (size_t i = 0; i < rules.size(); ++i) {
    // Two names give "a or b"; three give "a, b, or c".
    if (i > 0) {
      if (rules.size() == 2) {
        out += " or ";
      } else if (i + 1 == rules.size()) {
        out += ", or ";
      } else {
        out += ", ";
      }
    }
    out += name(rules[i]);
  }
  return out;
}

std::string spaces(size_t count) { return std::string(count, ' '); }

std::string right_aligned(uint32_t number, size_t width) {
  std::string digits = std::to_string(number);
  // The subtraction is unsigned: without the test, a number wider than the column would wrap to a
  // huge count.
  return spaces(width > digits.size() ? width - digits.size() : 0) + digits;
}

}  // namespace

GrammarError GrammarError::at_position(std::string_view input, uint32_t pos, Parsing detail, RuleNames names) {
  GrammarError error;
  error.parsing_ = std::move(detail);
  error.names_ = names;
  error.locate_position(input, pos);
  return error;
}

GrammarError GrammarError::at_position(std::string_view input, uint32_t pos, Custom detail) {
  GrammarError error;
  // names_ keeps its default here, since message() returns the custom text before any name lookup.
  error.is_custom_ = true;
  error.custom_ = std::move(detail);
  error.locate_position(input, pos);
  return error;
}

GrammarError GrammarError::at_span(std::string_view input, uint32_t start, uint32_t end, Parsing detail,
                                   RuleNames names) {
  GrammarError error;
  error.parsing_ = std::move(detail);
  error.names_ = names;
  error.locate_span(input, start, end);
  return error;
}

GrammarError GrammarError::at_span(std::string_view input, uint32_t start, uint32_t end, Custom detail) {
  GrammarError error;
  error.is_custom_ = true;
  error.custom_ = std::move(detail);
  error.locate_span(input, start, end);
  return error;
}

void GrammarError::locate_position(std::string_view input, uint32_t pos) {
  if (pos > input.size() || !support::is_char_boundary(input, pos)) {
    throw support::InternalFault("grammar error position is not a character boundary of its input");
  }
  start_ = end_ = pos;
  start_lc_ = end_lc_ = line_col_at(input, pos);
  std::string_view line = line_holding(input, pos);
  line_ = pos < input.size() && is_line_break(input[pos]) ? show_line_breaks(line) : strip_line_breaks(line);
}

void GrammarError::locate_span(std::string_view input, uint32_t start, uint32_t end) {
  // The range tests come first, so the boundary checks see offsets no greater than the input size.
  if (start > end || end > input.size() || !support::is_char_boundary(input, start) ||
      !support::is_char_boundary(input, end)) {
    throw support::InternalFault("grammar error span is not a range of its input");
  }
  is_span_ = true;
  start_ = start;
  end_ = end;
  start_lc_ = line_col_at(input, start);
  end_lc_ = line_col_at(input, end);
  // A span that ends right after a line break points one column past the end of the line it covers.
  uint32_t end_probe = end;
  if (end_lc_.column == 1) {
    // Column 1 with end above 0 means the byte before is a one-byte break character, so end - 1 is
    // still a character boundary. For "ab\n" with end 3, the probe is 2, at 1:3, and the end
    // becomes 1:4.
    end_probe = end == 0 ? 0 : end - 1;
    LineCol before = line_col_at(input, end_probe);
    end_lc_ = {before.line, before.column + 1};
  }
  std::string_view covered = input.substr(start, end - start);
  bool shows_breaks = !covered.empty() && (is_line_break(covered.front()) || is_line_break(covered.back()));
  std::string_view first = line_holding(input, start);
  line_ = shows_breaks ? show_line_breaks(first) : strip_line_breaks(first);
  if (end_lc_.line > start_lc_.line) {
    // Looking up end itself would return the following line when the span stops right after a line
    // feed.
    std::string_view last = line_holding(input, end_probe);
    continued_line_ = shows_breaks ? std::string(last) : show_line_breaks(last);
  }
}

std::string GrammarError::message() const {
  if (is_custom_) return custom_.message;
  const auto& expected = parsing_.expected;
  const auto& unexpected = parsing_.unexpected;
  if (expected.empty() && unexpected.empty()) return "unknown parsing error";
  if (unexpected.empty()) return "expected " + join_rule_names(expected, names_);
  if (expected.empty()) return "unexpected " + join_rule_names(unexpected, names_);
  return "unexpected " + join_rule_names(unexpected, names_) + "; expected " + join_rule_names(expected, names_);
}

std::string GrammarError::underline() const {
  // Columns count from 1; the marker starts under the start column.
  uint32_t start_col = start_lc_.column;
  uint32_t end_col = end_lc_.column;
  // Columns taken from different lines can be out of order. Start 5 and end 2 become 1 and 6: the
  // exclusive end steps back to the last column it covers, and the covered start column steps
  // forward to serve as an exclusive end.
  if (is_span_ && start_col > end_col) {
    std::swap(start_col, end_col);
    start_col = start_col > 0 ? start_col - 1 : 0;
    end_col += 1;
  }
  std::string out;
  size_t lead = start_col > 0 ? start_col - 1 : 0;
  for (size_t i = 0; i < line_.size() && lead > 0;) {
    size_t length = support::utf8_sequence_length(static_cast<unsigned char>(line_[i]));
    // Tabs are copied so that the marker lines up at whatever width they display; any other
    // character, however many bytes it has, becomes one space.
    out.push_back(line_[i] == '\t' ? '\t' : ' ');
    i += length;
    --lead;
  }
  if (!is_span_) {
    out += "^---";
    return out;
  }
  out += '^';
  // The end column is exclusive: 3 to 7 gives "^--^" under columns 3 to 6, and 3 to 4 a lone "^".
  // The test also keeps the unsigned subtraction below from wrapping.
  if (end_col > start_col + 1) {
    out.append(end_col - start_col - 2, '-');
    out += '^';
  }
  return out;
}

std::string GrammarError::text() const {
  uint32_t widest = continued_line_ ? std::max(start_lc_.line, end_lc_.line) : start_lc_.line;
  size_t width = std::to_string(widest).size();
  std::string gutter = spaces(width);
  std::string out;
  out += gutter + "--> " + std::to_string(start_lc_.line) + ":" + std::to_string(start_lc_.column) + "\n";
  out += gutter + " |\n";
  out += right_aligned(start_lc_.line, width) + " | " + line_ + "\n";
  if (continued_line_) {
    if (end_lc_.line - start_lc_.line > 1) out += gutter + " | ...\n";
    out += right_aligned(end_lc_.line, width) + " | " + *continued_line_ + "\n";
  }
  out += gutter + " | " + underline() + "\n";
  out += gutter + " |\n";
  out += gutter + " = " + message();
  return out;
}

}  // namespace yelmo::peg
