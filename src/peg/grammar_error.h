// GrammarError: the failure of a match, located at one byte position (what the matcher itself
// reports) or at a byte span (what callers build when they report a problem over a range), with
// its detail (the rules expected and found there, or a custom message), the line and column of
// the location, the text of the line(s) involved, the one-line message and the six-line text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peg/line_col.h"
#include "peg/rule_id.h"

namespace yelmo::peg {

class GrammarError {
 public:
  // The rules that were expected at the location and those that matched where they must not.
  // Both lists are sorted by rule id without duplicates when the matcher builds them.
  struct Parsing {
    std::vector<RuleId> expected;
    std::vector<RuleId> unexpected;
  };
  struct Custom {
    std::string message;
  };

  // An error at byte `pos` of `input` (pos <= input.size(), on a character boundary). Reads the
  // input once to fill in line, column and line text; keeps no reference to it.
  static GrammarError at_position(std::string_view input, uint32_t pos, Parsing detail, RuleNames names);
  static GrammarError at_position(std::string_view input, uint32_t pos, Custom detail);

  // An error over input[start, end): both on character boundaries, start <= end; a caller that
  // breaks this contract gets an InternalFault. A span that ends right after a line break is shown
  // ending on the line of that break, one column past it.
  static GrammarError at_span(std::string_view input, uint32_t start, uint32_t end, Parsing detail, RuleNames names);
  static GrammarError at_span(std::string_view input, uint32_t start, uint32_t end, Custom detail);

  bool is_span() const { return is_span_; }
  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }  // equals start() for a position
  LineCol start_line_col() const { return start_lc_; }
  LineCol end_line_col() const { return end_lc_; }  // equals start_line_col() for a position

  bool is_custom() const { return is_custom_; }
  const std::vector<RuleId>& expected() const { return parsing_.expected; }
  const std::vector<RuleId>& unexpected() const { return parsing_.unexpected; }
  const std::string& custom_message() const { return custom_.message; }

  // The text of the line that holds the location, as shown in text(); for a span that ends on a
  // later line, also the text of that line.
  const std::string& line() const { return line_; }
  const std::optional<std::string>& continued_line() const { return continued_line_; }

  // The detail as one line: the custom message, or "expected ...", "unexpected ...",
  // "unexpected ...; expected ..." or "unknown parsing error".
  std::string message() const;

  // The six-line form (more for a span over several lines), without a final line break.
  std::string text() const;

 private:
  GrammarError() = default;
  void locate_position(std::string_view input, uint32_t pos);
  void locate_span(std::string_view input, uint32_t start, uint32_t end);
  std::string underline() const;

  bool is_span_ = false;
  bool is_custom_ = false;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  LineCol start_lc_;
  LineCol end_lc_;
  Parsing parsing_;
  Custom custom_;
  RuleNames names_;
  std::string line_;
  std::optional<std::string> continued_line_;
};

}  // namespace yelmo::peg
