// The JavaScript lexer (see lexer.h). Identifier classes come from ICU's ID_Start and ID_Continue;
// everything else follows the lexical grammar of the current language edition.
#include "javascript/lexer.h"

#include <unicode/uchar.h>

#include <cstdlib>

#include "support/utf8.h"

namespace yelmo::javascript {
namespace {

// Line terminators are absent because skip_trivia tests them first and has to record them. Tab,
// vertical tab, form feed and U+FEFF are listed by hand since they do not belong to the space
// separator category that ICU is asked about.
bool is_whitespace(char32_t c) {
  if (c == 0x09 || c == 0x0B || c == 0x0C || c == 0x20 || c == 0xA0 || c == 0xFEFF) return true;
  return c > 0x7F && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool is_decimal(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is no hex digit. Callers test the sign, and lex_number also
// compares the result with its base.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends a code point; lone surrogates are kept in the 3-byte form (WTF-8).
void append_code_point(std::string& out, char32_t c) { support::append_utf8(out, c); }

// lex_punct takes the first match, so a longer punctuator has to come before each of its own
// prefixes: with ">" ahead of ">>>=", the longer one could not be reached. The backslash in "?\?="
// keeps the characters from being read as a trigraph.
constexpr std::string_view kPunctuators[] = {
    ">>>=", "...", "===", "!==", "**=", "<<=", ">>=", ">>>", "&&=", "||=", "?\?=", "=>", "==", "!=", "<=",
    ">=",   "&&",  "||",  "??",  "?.",  "++",  "--",  "+=",  "-=",  "*=",  "/=",   "%=", "&=", "|=", "^=",
    "<<",   ">>",  "**",  "{",   "}",   "(",   ")",   "[",   "]",   ";",   ",",    "<",  ">",  "+",  "-",
    "*",    "/",   "%",   "&",   "|",   "^",   "!",   "~",   "?",   ":",   "=",    ".",  "@"};

}  // namespace

// ASCII is decided here without a call into ICU. A backslash is not a name start by this test, so
// callers that accept an escaped name test for it themselves.
bool is_id_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
}

// U+200C and U+200D, the zero-width non-joiner and joiner, may continue a name but not start one.
bool is_id_part(char32_t c) {
  if (c < 0x80) return is_id_start(c) || (c >= '0' && c <= '9');
  if (c == 0x200C || c == 0x200D) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// U+2028 and U+2029 take three bytes in UTF-8, which is why the scans decode whole code points
// instead of comparing single bytes.
bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Skips a "#!" line, which counts only at the very first byte. The line terminator is left unread,
// so the first token still gets newline_before.
Lexer::Lexer(std::string_view source, bool html_comments) : src_(source), html_comments_(html_comments) {
  if (src_.size() >= 2 && src_[0] == '#' && src_[1] == '!') {
    while (pos_ < src_.size()) {
      auto d = support::decode_utf8(src_, pos_);
      if (is_line_terminator(d.code_point)) break;
      pos_ += static_cast<uint32_t>(d.length);
    }
  }
}

// Ends the token at the point the scan had reached. Unlike finish(), it sets no raw text and
// leaves line_start_ alone.
Token Lexer::error(Token token, std::string_view message) {
  token.type = TokenType::Error;
  token.error = message;
  token.end = pos_;
  return token;
}

// Callers move pos_ past the token before calling, because both the end and the raw slice are
// taken from it.
Token Lexer::finish(Token token, TokenType type) {
  token.type = type;
  token.end = pos_;
  token.raw = src_.substr(token.start, token.end - token.start);
  // With a token on the line, a later "-->" on the same line is an operator sequence again and not
  // a comment.
  line_start_ = false;
  return token;
}

// Skips white space and comments; sets `newline` when a line terminator is crossed. False on an
// unterminated comment.
bool Lexer::skip_trivia(bool& newline) {
  while (pos_ < src_.size()) {
    const unsigned char ch = static_cast<unsigned char>(src_[pos_]);
    if (ch == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
      pos_ += 2;
      // Stops in front of the terminator, so the main loop reads it and records the newline.
      while (pos_ < src_.size()) {
        auto d = support::decode_utf8(src_, pos_);
        if (is_line_terminator(d.code_point)) break;
        pos_ += static_cast<uint32_t>(d.length);
      }
      continue;
    }
    if (ch == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
      pos_ += 2;
      bool closed = false;
      while (pos_ < src_.size()) {
        if (src_[pos_] == '*' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
          pos_ += 2;
          closed = true;
          break;
        }
        auto d = support::decode_utf8(src_, pos_);
        // A block comment that spans lines counts as a newline for the token after it, and it also
        // allows a "-->" comment to follow.
        if (is_line_terminator(d.code_point)) {
          newline = true;
          line_start_ = true;
        }
        pos_ += static_cast<uint32_t>(d.length);
      }
      // The source ended inside the comment; next() turns this into an error token.
      if (!closed) return false;
      continue;
    }
    if (html_comments_ && ch == '<' && src_.substr(pos_, 4) == "<!--") {
      pos_ += 4;
      while (pos_ < src_.size()) {
        auto d = support::decode_utf8(src_, pos_);
        if (is_line_terminator(d.code_point)) break;
        pos_ += static_cast<uint32_t>(d.length);
      }
      continue;
    }
    // Accepted just when no token precedes it on its line, so that "x-->0" still lexes as a
    // decrement and a comparison. White space and comments before it do not matter, since they
    // leave line_start_ as it is.
    if (html_comments_ && ch == '-' && (line_start_ || newline) && src_.substr(pos_, 3) == "-->") {
      pos_ += 3;
      while (pos_ < src_.size()) {
        auto d = support::decode_utf8(src_, pos_);
        if (is_line_terminator(d.code_point)) break;
        pos_ += static_cast<uint32_t>(d.length);
      }
      continue;
    }
    auto d = support::decode_utf8(src_, pos_);
    if (is_line_terminator(d.code_point)) {
      newline = true;
      line_start_ = true;
      pos_ += static_cast<uint32_t>(d.length);
      continue;
    }
    if (is_whitespace(d.code_point)) {
      pos_ += static_cast<uint32_t>(d.length);
      continue;
    }
    break;
  }
  return true;
}

// Skips trivia, then picks the scanner from the first character. It cannot know whether "/" starts
// a regular expression or "}" resumes a template, so it returns both as punctuators, and
// rescan_regexp or rescan_template reads again from the token's start.
Token Lexer::next() {
  Token token;
  bool newline = false;
  const bool ok = skip_trivia(newline);
  token.newline_before = newline;
  // Set after the trivia, so a token's range excludes the white space and comments before it. For
  // an unterminated comment it is the end of the source.
  token.start = pos_;
  if (!ok) return error(token, "unterminated comment");
  if (pos_ >= src_.size()) return finish(token, TokenType::Eof);
  const char ch = src_[pos_];
  if (ch == '"' || ch == '\'') return lex_string(token, ch);
  if (ch == '`') {
    ++pos_;
    return lex_template(token, pos_);
  }
  // A dot starts a number only before a digit: ".5" is a number, while "." and "..." go to
  // lex_punct.
  if (is_decimal(ch) || (ch == '.' && pos_ + 1 < src_.size() && is_decimal(src_[pos_ + 1]))) {
    return lex_number(token);
  }
  if (ch == '#') {
    // The token's start stays on the "#", so raw includes it while value holds the name alone.
    ++pos_;
    return lex_name(token, true);
  }
  auto d = support::decode_utf8(src_, pos_);
  if (ch == '\\' || is_id_start(d.code_point)) return lex_name(token, false);
  // Consumes the whole code point, so that pos_ does not stop in the middle of a UTF-8 sequence.
  if (static_cast<unsigned char>(ch) >= 0x80) {
    pos_ += static_cast<uint32_t>(d.length);
    return error(token, "unexpected character");
  }
  return lex_punct(token);
}

// Reads the four-digit and the braced form. On failure the braced form may leave pos_ among the
// digits, so a caller that wants to continue has to restore it.
bool Lexer::read_unicode_escape(char32_t& code_point) {
  // pos_ is just after "\u".
  if (pos_ < src_.size() && src_[pos_] == '{') {
    ++pos_;
    uint32_t value = 0;
    size_t digits = 0;
    while (pos_ < src_.size() && hex_value(src_[pos_]) >= 0) {
      value = value * 16 + static_cast<uint32_t>(hex_value(src_[pos_]));
      // Tested after each digit, so value stays small enough that the next multiplication by 16
      // cannot overflow 32 bits, however many digits follow.
      if (value > 0x10FFFF) return false;
      ++pos_;
      ++digits;
    }
    if (digits == 0 || pos_ >= src_.size() || src_[pos_] != '}') return false;
    ++pos_;
    code_point = value;
    return true;
  }
  if (pos_ + 4 > src_.size()) return false;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(src_[pos_ + static_cast<uint32_t>(i)]);
    if (h < 0) return false;
    value = value * 16 + static_cast<uint32_t>(h);
  }
  pos_ += 4;
  code_point = value;
  return true;
}

Token Lexer::lex_name(Token token, bool private_name) {
  std::string value;
  bool first = true;
  while (pos_ < src_.size()) {
    char32_t c;
    if (src_[pos_] == '\\') {
      if (pos_ + 1 >= src_.size() || src_[pos_ + 1] != 'u') return error(token, "invalid escape in name");
      pos_ += 2;
      if (!read_unicode_escape(c)) return error(token, "invalid escape in name");
      // An escape has to meet the same character rules as plain text. A plain character that does
      // not fit ends the name, but an escaped one is an error.
      if (first ? !is_id_start(c) : !is_id_part(c)) return error(token, "invalid escaped name character");
      token.escaped = true;
    } else {
      auto d = support::decode_utf8(src_, pos_);
      c = d.code_point;
      if (first ? !is_id_start(c) : !is_id_part(c)) break;
      pos_ += static_cast<uint32_t>(d.length);
    }
    append_code_point(value, c);
    first = false;
  }
  // Reached with nothing read when a "#" is not followed by a name.
  if (first) return error(token, "expected a name");
  token.value = std::move(value);
  return finish(token, private_name ? TokenType::PrivateName : TokenType::Name);
}

// Handles three shapes: a prefixed radix, a leading zero followed by a digit, and ordinary
// decimals. They share the check on the following character and the BigInt handling at the end.
Token Lexer::lex_number(Token token) {
  const uint32_t begin = pos_;
  std::string digits;
  bool bigint = false;
  // Appends digits to `digits` and drops separators. It returns false for a separator that is
  // leading, doubled or trailing, as in "_1", "1__2" or "1_". Reading no digit at all returns
  // true, so callers that need one test digits.empty() as well.
  auto read_digits = [&](auto is_digit, bool separators) -> bool {
    bool any = false;
    bool last_sep = false;
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (c == '_' && separators) {
        if (!any || last_sep) return false;
        last_sep = true;
        ++pos_;
        continue;
      }
      if (!is_digit(c)) break;
      digits.push_back(c);
      any = true;
      last_sep = false;
      ++pos_;
    }
    return !last_sep;
  };
  auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  const char c0 = src_[pos_];
  const char c1 = pos_ + 1 < src_.size() ? src_[pos_ + 1] : '\0';
  if (c0 == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' || c1 == 'B')) {
    pos_ += 2;
    const int base = (c1 == 'x' || c1 == 'X') ? 16 : (c1 == 'o' || c1 == 'O') ? 8 : 2;
    auto in_base = [base](char c) {
      const int h = hex_value(c);
      return h >= 0 && h < base;
    };
    // The emptiness test refuses a bare prefix such as "0x".
    if (!read_digits(in_base, true) || digits.empty()) return error(token, "invalid number");
    double value = 0;
    for (char c : digits) value = value * base + hex_value(c);
    token.number = value;
    if (pos_ < src_.size() && src_[pos_] == 'n') {
      ++pos_;
      bigint = true;
    }
  } else if (c0 == '0' && is_decimal(c1)) {
    // Legacy octal (07) or non-octal decimal (08): no separators, no BigInt suffix.
    token.legacy_octal = true;
    ++pos_;
    bool octal = true;
    while (pos_ < src_.size() && is_decimal(src_[pos_])) {
      // A single 8 or 9 makes the whole literal decimal: "010" is 8, while "018" is 18.
      if (src_[pos_] >= '8') octal = false;
      digits.push_back(src_[pos_++]);
    }
    if (octal) {
      double value = 0;
      for (char c : digits) value = value * 8 + (c - '0');
      token.number = value;
    } else {
      std::string text = digits;
      // Only the decimal form takes a fraction or exponent, so "08.5" is one number, while "07.5"
      // ends after "07".
      if (pos_ < src_.size() && src_[pos_] == '.') {
        text.push_back('.');
        ++pos_;
        while (pos_ < src_.size() && is_decimal(src_[pos_])) text.push_back(src_[pos_++]);
      }
      if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        text.push_back('e');
        ++pos_;
        if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) text.push_back(src_[pos_++]);
        if (pos_ >= src_.size() || !is_decimal(src_[pos_])) return error(token, "invalid number");
        while (pos_ < src_.size() && is_decimal(src_[pos_])) text.push_back(src_[pos_++]);
      }
      token.number = std::strtod(text.c_str(), nullptr);
    }
  } else {
    std::string text;
    bool integer = true;
    if (c0 != '.') {
      if (!read_digits(decimal, true)) return error(token, "invalid numeric separator");
      // A leading zero is followed by no separator ("0_1" is refused).
      if (digits.size() > 1 && digits[0] == '0') return error(token, "invalid number");
    }
    text = digits;
    if (pos_ < src_.size() && src_[pos_] == '.') {
      integer = false;
      ++pos_;
      text.push_back('.');
      // Cleared so that the fraction's digits are appended to text without repeating the integer
      // part. The fraction may be empty, as in "1.".
      digits.clear();
      // read_digits would also refuse this separator; the same message is given either way.
      if (pos_ < src_.size() && src_[pos_] == '_') return error(token, "invalid numeric separator");
      if (!read_digits(decimal, true)) return error(token, "invalid numeric separator");
      text += digits;
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      text.push_back('e');
      if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) text.push_back(src_[pos_++]);
      digits.clear();
      // Unlike a fraction, an exponent needs at least one digit, so "1e" and "1e+" fail.
      if (!read_digits(decimal, true) || digits.empty()) return error(token, "invalid number");
      text += digits;
    }
    token.number = std::strtod(text.c_str(), nullptr);
    if (pos_ < src_.size() && src_[pos_] == 'n') {
      // A fraction or an exponent rules out the suffix, so "1.5n" and "1e3n" are errors.
      if (!integer) return error(token, "invalid BigInt literal");
      ++pos_;
      bigint = true;
    }
    digits = text;
  }
  // Refuses "3in" and also a digit outside the radix: "0b12" stops after the 1 and fails on the 2.
  if (pos_ < src_.size()) {
    auto d = support::decode_utf8(src_, pos_);
    if (src_[pos_] == '\\' || is_id_start(d.code_point) || is_decimal(src_[pos_])) {
      return error(token, "identifier directly after number");
    }
  }
  if (bigint) {
    std::string text;
    // Copies the source up to but excluding the final "n", without separators. A radix prefix is
    // kept, so "0xF_Fn" gives "0xFF".
    for (uint32_t i = begin; i + 1 < pos_; ++i) {
      if (src_[i] != '_') text.push_back(src_[i]);
    }
    token.value = std::move(text);
    return finish(token, TokenType::BigInt);
  }
  return finish(token, TokenType::Number);
}

// Decodes one escape into `out`. It sets `octal` for the legacy digit escapes, which strings
// report through token.legacy_octal; with in_template they return false instead.
bool Lexer::read_escape(std::string& out, bool& octal, bool in_template) {
  // pos_ is just after the backslash.
  if (pos_ >= src_.size()) return false;
  auto d = support::decode_utf8(src_, pos_);
  const char32_t c = d.code_point;
  // An escaped line terminator continues the line and adds nothing to the value. CR LF is taken as
  // one, so that the LF is not left behind as a bare newline that ends the string with an error.
  if (is_line_terminator(c)) {
    pos_ += static_cast<uint32_t>(d.length);
    if (c == '\r' && pos_ < src_.size() && src_[pos_] == '\n') ++pos_;
    return true;
  }
  // Steps over the first byte only. The cases below match ASCII characters, and the fallback at
  // the end adds the remaining bytes of a longer one.
  ++pos_;
  switch (c) {
    case 'n': out.push_back('\n'); return true;
    case 't': out.push_back('\t'); return true;
    case 'r': out.push_back('\r'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'v': out.push_back('\v'); return true;
    case 'x': {
      if (pos_ + 2 > src_.size()) return false;
      const int h1 = hex_value(src_[pos_]);
      const int h2 = hex_value(src_[pos_ + 1]);
      if (h1 < 0 || h2 < 0) return false;
      pos_ += 2;
      // The two digits name a code point, not a byte: "\xE9" adds U+00E9, which is two bytes in
      // UTF-8.
      append_code_point(out, static_cast<char32_t>(h1 * 16 + h2));
      return true;
    }
    case 'u': {
      char32_t cp;
      if (!read_unicode_escape(cp)) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 6 <= src_.size() && src_[pos_] == '\\' && src_[pos_ + 1] == 'u') {
        const uint32_t save = pos_;
        pos_ += 2;
        char32_t low;
        if (read_unicode_escape(low) && low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else {
          // The second escape is no low surrogate, so it is put back for the caller's loop, and
          // the first is kept as a lone surrogate.
          pos_ = save;
        }
      }
      append_code_point(out, cp);
      return true;
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    const bool next_digit = pos_ < src_.size() && is_decimal(src_[pos_]);
    // "\0" alone is NUL and no legacy escape. Before another digit, even 8 or 9, it counts as
    // legacy octal.
    if (c == '0' && !next_digit) {
      out.push_back('\0');
      return true;
    }
    if (in_template) return false;
    octal = true;
    uint32_t value = c - '0';
    // Three digits are allowed only after 0 to 3, which caps the value at 255: "\377" is 255,
    // while "\400" is "\40", a space, followed by the character 0.
    const int max_digits = c <= '3' ? 3 : 2;
    for (int i = 1; i < max_digits && pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '7'; ++i) {
      value = value * 8 + static_cast<uint32_t>(src_[pos_++] - '0');
    }
    append_code_point(out, value);
    return true;
  }
  if (c == '8' || c == '9') {
    if (in_template) return false;
    octal = true;
    out.push_back(static_cast<char>(c));
    return true;
  }
  // Any other character stands for itself, such as a quote or a backslash.
  pos_ += static_cast<uint32_t>(d.length) - 1;
  append_code_point(out, c);
  return true;
}

Token Lexer::lex_string(Token token, char quote) {
  ++pos_;
  std::string value;
  while (true) {
    if (pos_ >= src_.size()) return error(token, "unterminated string");
    const char ch = src_[pos_];
    if (ch == quote) {
      ++pos_;
      break;
    }
    // Just LF and CR end the string with an error; U+2028 and U+2029 are allowed unescaped in a
    // string literal.
    if (ch == '\n' || ch == '\r') return error(token, "unterminated string");
    if (ch == '\\') {
      ++pos_;
      bool octal = false;
      if (!read_escape(value, octal, false)) return error(token, "invalid escape");
      if (octal) token.legacy_octal = true;
      continue;
    }
    auto d = support::decode_utf8(src_, pos_);
    // Copies the source bytes as they are instead of encoding the code point again.
    value.append(src_.substr(pos_, d.length));
    pos_ += static_cast<uint32_t>(d.length);
  }
  token.value = std::move(value);
  return finish(token, TokenType::String);
}

// Reads one piece of a template, from just after its opening "`" or "}" to the closing "`" or the
// next "${". template_tail tells the two endings apart; a "$" without a brace is plain text.
Token Lexer::lex_template(Token token, uint32_t from) {
  pos_ = from;
  std::string cooked;
  bool invalid = false;
  while (true) {
    if (pos_ >= src_.size()) return error(token, "unterminated template");
    const char ch = src_[pos_];
    if (ch == '`') {
      ++pos_;
      token.template_tail = true;
      break;
    }
    if (ch == '$' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '{') {
      pos_ += 2;
      break;
    }
    if (ch == '\\') {
      ++pos_;
      bool octal = false;
      const uint32_t at = pos_;
      // A bad escape does not fail the token, because a tagged template may contain one. The piece
      // is marked cooked_invalid, and its cooked text is dropped at the end.
      if (!read_escape(cooked, octal, true)) {
        invalid = true;
        // Skip the offending character so that the scan can find the template's end.
        pos_ = at;
        if (pos_ < src_.size()) {
          pos_ += static_cast<uint32_t>(support::decode_utf8(src_, pos_).length);
        }
      }
      continue;
    }
    // The cooked text has LF for both CR and CR LF, while raw keeps the source bytes.
    if (ch == '\r') {
      ++pos_;
      if (pos_ < src_.size() && src_[pos_] == '\n') ++pos_;
      cooked.push_back('\n');
      continue;
    }
    auto d = support::decode_utf8(src_, pos_);
    cooked.append(src_.substr(pos_, d.length));
    pos_ += static_cast<uint32_t>(d.length);
  }
  token.cooked_invalid = invalid;
  if (!invalid) token.value = std::move(cooked);
  return finish(token, TokenType::Template);
}

// `start` is the offset of the "}" that closes a substitution. Setting the position from it
// discards whatever was read beyond that brace.
Token Lexer::rescan_template(uint32_t start) {
  Token token;
  token.start = start;
  return lex_template(token, start + 1);
}

// `start` is the offset of the first slash. Scanning from the next byte works for a "/=" token
// too, whose "=" then belongs to the pattern. The pattern is delimited here but its syntax is not
// checked.
Token Lexer::rescan_regexp(uint32_t start) {
  Token token;
  token.start = start;
  pos_ = start + 1;
  bool in_class = false;
  while (true) {
    if (pos_ >= src_.size()) return error(token, "unterminated regular expression");
    auto d = support::decode_utf8(src_, pos_);
    if (is_line_terminator(d.code_point)) return error(token, "unterminated regular expression");
    const char ch = src_[pos_];
    pos_ += static_cast<uint32_t>(d.length);
    // Skips the escaped character, so neither "\/" nor "\[" changes the state.
    if (ch == '\\') {
      if (pos_ >= src_.size()) return error(token, "unterminated regular expression");
      auto e = support::decode_utf8(src_, pos_);
      if (is_line_terminator(e.code_point)) return error(token, "unterminated regular expression");
      pos_ += static_cast<uint32_t>(e.length);
    } else if (ch == '[') {
      in_class = true;
    } else if (ch == ']') {
      in_class = false;
    } else if (ch == '/' && !in_class) {
      break;
    }
  }
  const uint32_t flags_start = pos_;
  // Takes the whole run of name characters, so that a wrong letter is reported as a bad flag and
  // not left over as a separate name.
  while (pos_ < src_.size()) {
    if (src_[pos_] == '\\') return error(token, "escape in regular expression flags");
    auto d = support::decode_utf8(src_, pos_);
    if (!is_id_part(d.code_point)) break;
    pos_ += static_cast<uint32_t>(d.length);
  }
  std::string_view flags = src_.substr(flags_start, pos_ - flags_start);
  for (size_t i = 0; i < flags.size(); ++i) {
    // Refuses an unknown flag, and a flag that occurs again later in the run.
    if (std::string_view("dgimsuyv").find(flags[i]) == std::string_view::npos ||
        flags.find(flags[i], i + 1) != std::string_view::npos) {
      return error(token, "invalid regular expression flags");
    }
  }
  if (flags.find('u') != std::string_view::npos && flags.find('v') != std::string_view::npos) {
    return error(token, "invalid regular expression flags");
  }
  // Drops both slashes: for "/ab/g" at 0, flags_start is 4, so the length is 4 - 0 - 2 = 2 and the
  // value is "ab". The flags remain available in raw.
  token.value = std::string(src_.substr(start + 1, flags_start - start - 2));
  return finish(token, TokenType::RegExp);
}

// Needs at least one unread character, since rest[0] is read without a test; next() has already
// handled the end of the source.
Token Lexer::lex_punct(Token token) {
  std::string_view rest = src_.substr(pos_);
  for (std::string_view p : kPunctuators) {
    if (p[0] != rest[0]) continue;  // most candidates end here, without a comparison call
    if (rest.substr(0, p.size()) == p) {
      // "?." before a digit is a conditional followed by a number (a ?.5 : b).
      if (p == "?." && rest.size() > 2 && is_decimal(rest[2])) continue;
      pos_ += static_cast<uint32_t>(p.size());
      return finish(token, TokenType::Punct);
    }
  }
  // Steps over the unknown character so that the error token is not empty.
  ++pos_;
  return error(token, "unexpected character");
}

}  // namespace yelmo::javascript
