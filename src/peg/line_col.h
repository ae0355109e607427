// Line and column of a byte position, and the text of the line that holds it, as grammar errors
// and token pairs report them. Lines and columns count from 1; a line feed, or a carriage return
// followed by a line feed (counted once), ends a line; columns count characters, not bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yelmo::peg {

struct LineCol {
  uint32_t line = 1;
  uint32_t column = 1;
  friend bool operator==(const LineCol&, const LineCol&) = default;
};

// Line and column of `pos` in `input` (pos <= input.size(), on a character boundary). A lone
// carriage return is an ordinary character; a position between the carriage return and the line
// feed of a pair is column 1 of the next line. Linear in `pos`.
LineCol line_col_at(std::string_view input, uint32_t pos);

// The whole line that holds `pos`: from just after the last line feed before `pos` up to and
// including the first line feed at or after it (or the end of the input). A view into `input`.
std::string_view line_holding(std::string_view input, uint32_t pos);

// `line` with every carriage return shown as "␍" and every line feed as "␊".
std::string show_line_breaks(std::string_view line);

// `line` with its carriage returns and line feeds removed.
std::string strip_line_breaks(std::string_view line);

}  // namespace yelmo::peg
