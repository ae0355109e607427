// Line and column counting for grammar positions (see line_col.h for the counting rule).
#include "peg/line_col.h"

#include <cstring>

#include "support/utf8.h"

namespace yelmo::peg {

// Stateless helpers that look for line feeds around a byte offset, to number it or to cut out its
// line, and that copy a line with its break characters marked or dropped.
LineCol line_col_at(std::string_view input, uint32_t pos) {
  uint32_t line = 1;
  size_t line_start = 0;
  const char* data = input.data();
  for (const char* p = data; p < data + pos;) {
    const void* hit = std::memchr(p, '\n', static_cast<size_t>(data + pos - p));
    if (hit == nullptr) break;
    ++line;
    p = static_cast<const char*>(hit) + 1;
    line_start = static_cast<size_t>(p - data);
  }
  // Between the two characters of a carriage return and line feed pair: the break has happened.
  if (pos > 0 && pos < input.size() && input[pos] == '\n' && input[pos - 1] == '\r') return {line + 1, 1};
  return {line, static_cast<uint32_t>(1 + support::count_chars(input, line_start, pos))};
}

std::string_view line_holding(std::string_view input, uint32_t pos) {
  size_t start = 0;
  if (pos > 0) {
    // Searching back from pos - 1 makes a line feed at pos itself the end of this line, not the
    // start of the next; at pos 0 the subtraction would wrap, hence the test above.
    size_t last = input.rfind('\n', pos - 1);
    if (last != std::string_view::npos) start = last + 1;
  }
  size_t end = input.find('\n', pos);
  end = end == std::string_view::npos ? input.size() : end + 1;
  return input.substr(start, end - start);
}

std::string show_line_breaks(std::string_view line) {
  std::string out;
  // In UTF-8 each mark takes three bytes in place of one, so 4 extra bytes cover a "\r\n" ending.
  out.reserve(line.size() + 4);
  for (char c : line) {
    if (c == '\r') {
      out += "\u240D";
    } else if (c == '\n') {
      out += "\u240A";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string strip_line_breaks(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

}  // namespace yelmo::peg
