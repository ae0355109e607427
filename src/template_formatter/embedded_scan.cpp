// Embedded body scanning: the pure text operations that decide whether a script or style body can
// be moved to another indentation without changing what it means, and that normalise it.
#include <string>
#include <vector>

#include "support/utf8.h"
#include "template_formatter/embedded_plan.h"
#include "template_formatter/newline.h"

namespace yelmo::template_formatter {
namespace {

// An empty line counts as blank. Other white space, such as a vertical tab or a no-break space,
// does not.
bool is_ascii_blank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  }
  return true;
}

// Counts bytes, not columns: a tab and a space are 1 each, so "\t\tx" gives 2.
size_t indentation(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// Decoding lets the scanner compare U+2028 and U+2029 as single units. Its positions therefore
// count code points and cannot be used as byte offsets into the text.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    support::DecodedChar c = support::decode_utf8(text, i);
    out.push_back(c.code_point);
    i += c.length;
  }
  return out;
}

// A small lexer that reports a token as sensitive when in doubt. Two flags, held by the scan loops
// and passed by reference, carry the context: regex says whether a "/" now would open a regular
// expression, dot whether the next word is a property name. The decoded string is held by
// reference and must outlive the scanner.
struct Scanner {
  const std::u32string& s;
  bool css;

  size_t size() const { return s.size(); }
  bool terminator(char32_t c) const {
    return c == U'\n' || c == U'\r' || (!css && (c == 0x2028 || c == 0x2029));
  }
  static bool word_start(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' || c == U'$';
  }
  static bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
  static bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }

  // When sensitive is false, position is where scanning resumes, just past the token; when true,
  // callers stop.
  struct Outcome {
    bool sensitive;
    size_t position;
  };

  // A block comment opening at `at`: sensitive when a line terminator comes before "*/".
  // Sets `next` after the comment (or to the end when unterminated).
  bool block_comment(size_t at, size_t& next) const {
    for (size_t i = at + 2; i < size(); ++i) {
      if (terminator(s[i])) return true;
      if (s[i] == U'*' && i + 1 < size() && s[i + 1] == U'/') {
        next = i + 2;
        return false;
      }
    }
    next = size();
    return false;
  }

  // A "/" inside a character class does not close the literal: for "/[/]/g" at 0, the slash at 2
  // is skipped, the one at 4 closes, the flag is taken and 6 is returned. A line terminator ends
  // an unclosed literal.
  size_t regex_literal(size_t at) const {
    bool in_class = false;
    size_t i = at + 1;
    while (i < size()) {
      char32_t c = s[i];
      if (c == U'\\') {
        i += 2;
        continue;
      }
      if (terminator(c)) return i;
      if (c == U'[') in_class = true;
      else if (c == U']') in_class = false;
      else if (c == U'/' && !in_class) {
        ++i;
        while (i < size() && ascii_letter(s[i])) ++i;
        return i;
      }
      ++i;
    }
    return size();
  }

  // Guards against a wrong guess between division and regular expression: if the "/" really opened
  // one, a quote in it would be mistaken for a string and throw the scan off. The cost is that a
  // plain division followed by a string on the same line is also reported.
  bool quote_later_on_line(size_t at) const {
    for (size_t i = at + 1; i < size() && !terminator(s[i]); ++i) {
      if (s[i] == U'"' || s[i] == U'\'' || s[i] == U'`') return true;
    }
    return false;
  }

  // Rules 4 and 5 of the JavaScript scan: punctuators, numbers and words.
  size_t token(size_t i, bool& regex, bool& dot) const {
    char32_t c = s[i];
    if (!word_start(c)) {
      // A doubled sign leaves regex as it was, because it may be prefix or postfix: in "a++ / b"
      // the flag is still false from the "a", so the slash is a division.
      if ((c == U'+' || c == U'-') && i + 1 < size() && s[i + 1] == c) {
        dot = false;
        return i + 2;
      }
      if (digit(c)) {
        ++i;
        while (i < size() && (digit(s[i]) || ascii_letter(s[i]) || s[i] == U'.' || s[i] == U'_')) ++i;
        regex = dot = false;
        return i;
      }
      // After these characters an operand is expected, so a slash opens a regular expression;
      // after ")", "]" or "}" it is taken as a division. "#" keeps dot, so in "this.#in / 2" the
      // word is still a property name and not the keyword.
      regex = c < 0x80 && std::u32string_view(U"!%&(*+,-/:;=?[^{|~").find(c) != std::u32string_view::npos;
      dot = c == U'.' ? true : (c == U'#' ? dot : false);
      return i + 1;
    }
    size_t start = i;
    while (i < size() && (word_start(s[i]) || digit(s[i]))) ++i;
    if (dot) {
      regex = false;
    } else {
      std::u32string_view word(s.data() + start, i - start);
      regex = false;
      // An operand follows these keywords, so "return /x/" holds a regular expression, while in
      // "a.return / 2" dot has already settled it as a division.
      for (std::u32string_view keyword : {U"in", U"new", U"case", U"else", U"void", U"throw", U"delete", U"return",
                                          U"typeof", U"instanceof"}) {
        if (word == keyword) regex = true;
      }
    }
    dot = false;
    return i;
  }

  // A "/" at `i`: a comment, a regular expression or a division; true when it shows a sensitive
  // token. Inside a template substitution a line comment is itself sensitive.
  bool slash(size_t& i, bool& regex, bool& dot, bool line_comment_is_sensitive) const {
    char32_t next = i + 1 < size() ? s[i + 1] : 0;
    if (next == U'/') {
      // Only a line break could end such a comment, and that break would lie inside the template
      // literal.
      if (line_comment_is_sensitive) return true;
      while (i < size() && !terminator(s[i])) ++i;
      return false;
    }
    // Passing i twice works because the start is taken by value, so writing the end through the
    // reference does not disturb it. The flags stay as they were before the comment.
    if (next == U'*') return block_comment(i, i);
    if (regex) {
      i = regex_literal(i);
      regex = dot = false;
      return false;
    }
    if (quote_later_on_line(i)) return true;
    i = token(i, regex, dot);
    return false;
  }

  Outcome literal(size_t open, char32_t quote) const {
    size_t i = open + 1;
    if (quote != U'`') {
      while (i < size()) {
        char32_t c = s[i];
        if (terminator(c)) return {true, i};
        if (c == U'\\') {
          if (i + 1 >= size()) return {false, size()};
          // A backslash before a line break continues the string on the next line, where added
          // indentation would become part of its value.
          if (terminator(s[i + 1])) return {true, i};
          i += 2;
          continue;
        }
        if (c == quote) return {false, i + 1};
        ++i;
      }
      return {false, size()};
    }
    while (i < size()) {
      char32_t c = s[i];
      // A line break in a template literal is part of its value, so one is enough to decide.
      if (terminator(c)) return {true, i};
      if (c == U'\\') {
        if (i + 1 < size() && terminator(s[i + 1])) return {true, i};
        i += 2;
        continue;
      }
      if (c == U'`') return {false, i + 1};
      if (c == U'$' && i + 1 < size() && s[i + 1] == U'{') {
        Outcome inner = substitution(i + 2);
        if (inner.sensitive) return inner;
        i = inner.position;
        continue;
      }
      ++i;
    }
    return {false, size()};
  }

  // The inside of "${ ... }" of a template literal, from `i`; the position after its "}".
  Outcome substitution(size_t i) const {
    // Depth counts the opening "${" as 1, so the braces of "${ {a:1}.a }" go to 2, back to 1, and
    // the last one ends the substitution. Input that runs out first is sensitive.
    size_t depth = 1;
    bool regex = true, dot = false;
    while (true) {
      if (i >= size()) return {true, size()};
      char32_t c = s[i];
      if (c == U' ' || c == U'\t' || c == U'\f') {
        ++i;
      } else if (terminator(c) || c == U'`') {
        // Refusing nested template literals also bounds the recursion: the only literals entered
        // from here are quoted strings, which never call back.
        return {true, i};
      } else if (c == U'"' || c == U'\'') {
        Outcome inner = literal(i, c);
        if (inner.sensitive) return inner;
        i = inner.position;
        regex = dot = false;
      } else if (c == U'/') {
        if (slash(i, regex, dot, true)) return {true, i};
      } else if (c == U'{') {
        ++depth;
        regex = true;
        dot = false;
        ++i;
      } else if (c == U'}') {
        ++i;
        if (depth == 1) return {false, i};
        --depth;
        regex = dot = false;
      } else {
        i = token(i, regex, dot);
      }
    }
  }

  bool scan_javascript() const {
    // At the start an operand is expected, so a leading "/" is a regular expression. In "x = a /
    // b" the flag goes false, true, false, and the slash is a division.
    bool regex = true, dot = false;
    size_t i = 0;
    while (i < size()) {
      char32_t c = s[i];
      if (c == U' ' || c == U'\t' || c == U'\f' || terminator(c)) {
        ++i;
      } else if (c == U'"' || c == U'\'' || c == U'`') {
        Outcome inner = literal(i, c);
        if (inner.sensitive) return true;
        i = inner.position;
        regex = dot = false;
      } else if (c == U'/') {
        if (slash(i, regex, dot, false)) return true;
      } else {
        i = token(i, regex, dot);
      }
    }
    return false;
  }

  bool scan_css() const {
    size_t i = 0;
    while (i < size()) {
      char32_t c = s[i];
      if (c == U'"' || c == U'\'') {
        Outcome inner = literal(i, c);
        if (inner.sensitive) return true;
        i = inner.position;
      } else if (c == U'\\') {
        // Outside strings too, an escaped line break counts as sensitive. Any other escape skips
        // two characters, so an escaped quote does not open a string.
        if (i + 1 < size() && (s[i + 1] == U'\n' || s[i + 1] == U'\r')) return true;
        i += 2;
      } else if (c == U'/' && i + 1 < size() && s[i + 1] == U'*') {
        size_t next = 0;
        if (block_comment(i, next)) return true;
        if (next >= size()) return false;
        i = next;
      } else {
        ++i;
      }
    }
    return false;
  }
};

}  // namespace

std::string embedded_reindent_body(std::string_view text) {
  std::string normalized = formatter_normalize_newlines(text);
  std::vector<std::string_view> lines = formatter_split_lines(normalized, true);
  size_t first = 0, last = lines.size();
  while (first < last && is_ascii_blank(lines[first])) ++first;
  while (last > first && is_ascii_blank(lines[last - 1])) --last;
  if (first == last) return "";
  size_t common = indentation(lines[first]);
  for (size_t i = first + 1; i < last; ++i) {
    // Blank lines are left out, or a single empty line would bring the common indentation down to
    // 0. Lines indented 4, 6 and 4 give 4 and come out indented 0, 2 and 0.
    if (!is_ascii_blank(lines[i])) common = std::min(common, indentation(lines[i]));
  }
  std::string out;
  for (size_t i = first; i < last; ++i) {
    if (i > first) out.push_back('\n');
    std::string_view line = lines[i];
    // Only a blank line can be shorter than common, and it is kept as it is.
    if (common > 0 && line.size() >= common) line.remove_prefix(common);
    out.append(line);
  }
  return out;
}

bool embedded_has_multiline_sensitive_token(std::string_view text, bool is_css) {
  if (text.empty()) return false;
  std::u32string decoded = decode(text);
  Scanner scanner{decoded, is_css};
  return is_css ? scanner.scan_css() : scanner.scan_javascript();
}

bool embedded_starts_with_sentinel(std::string_view text, bool is_css) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return true;
  if (!is_css) return text.size() >= 2 && text.substr(0, 2) == "#!";
  if (text.size() < 8) return false;
  // A continuation byte at index 8 means the first eight bytes end inside a character, so they
  // cannot be the keyword.
  if (text.size() > 8 && (static_cast<unsigned char>(text[8]) & 0xC0) == 0x80) return false;
  static constexpr std::string_view kCharset = "@charset";
  // Letter case is ignored, and what follows the eight bytes is not examined, so "@CHARSET" alone
  // matches.
  for (size_t i = 0; i < 8; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCharset[i]) return false;
  }
  return true;
}

}  // namespace yelmo::template_formatter
