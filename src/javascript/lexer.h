// The JavaScript lexer: turns UTF-8 source into tokens one at a time, on the parser's demand.
// A '/' is lexed as a punctuator; where the grammar expects an expression the parser asks for the
// same position again as a regular expression (`rescan_regexp`), and after the expression of a
// template substitution it asks for the template's continuation (`rescan_template`). Errors are
// reported as an error token; the parser turns it into its failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yelmo::javascript {

enum class TokenType : uint8_t { Eof, Error, Name, PrivateName, Number, BigInt, String, Template, RegExp, Punct };

struct Token {
  TokenType type = TokenType::Eof;
  uint32_t start = 0;
  uint32_t end = 0;
  bool newline_before = false;  // a line terminator stands between this token and the one before
  bool escaped = false;         // a Name written with a Unicode escape
  bool legacy_octal = false;    // 010 / 08, or a string with \0n, \1 .. \9 escapes: refused in strict code
  bool cooked_invalid = false;  // a template part whose escapes have no cooked value
  bool template_tail = false;   // a template part that ends with a backquote (not "${")
  double number = 0;
  std::string_view raw;  // the token as written
  std::string value;     // Name: the decoded name; String/Template: the cooked value; BigInt: digits
  std::string_view error;
};

class Lexer {
 public:
  // `html_comments`: the script goal's "<!--" and "-->" comments.
  Lexer(std::string_view source, bool html_comments);

  Token next();
  // Lexes a regular-expression literal that starts at `start` (where a '/' or '/=' was lexed).
  Token rescan_regexp(uint32_t start);
  // Lexes the template part that starts at `start` (a '}' that closes a substitution).
  Token rescan_template(uint32_t start);

  uint32_t position() const { return pos_; }
  void reset(uint32_t position, bool after_line_terminator) {
    pos_ = position;
    line_start_ = after_line_terminator;
  }
  bool at_line_start() const { return line_start_; }
  std::string_view source() const { return src_; }

 private:
  bool skip_trivia(bool& newline);
  Token lex_name(Token token, bool private_name);
  Token lex_number(Token token);
  Token lex_string(Token token, char quote);
  Token lex_template(Token token, uint32_t from);
  Token lex_punct(Token token);
  // Reads one escape sequence after a backslash at pos_; appends the cooked text. False when invalid.
  bool read_escape(std::string& out, bool& octal, bool in_template);
  bool read_unicode_escape(char32_t& code_point);
  Token error(Token token, std::string_view message);
  Token finish(Token token, TokenType type);

  std::string_view src_;
  uint32_t pos_ = 0;
  bool html_comments_;
  bool line_start_ = true;
};

bool is_id_start(char32_t c);
bool is_id_part(char32_t c);
bool is_line_terminator(char32_t c);

}  // namespace yelmo::javascript
