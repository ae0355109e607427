// Tokenizer for Python source: one forward pass with an explicit stack of brackets and of f-string
// and t-string states, so nesting depth costs heap, never native stack.
#include "python_syntax/tokenizer.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>

#include "python_syntax/small_list.h"
#include "support/utf8.h"

namespace yelmo::python_syntax {

namespace {

// The interpreter refuses more than this many open brackets; so do we (the parser's own depth bound
// is separate and smaller per construct).
constexpr size_t kMaxBracketDepth = 200;
// Nesting of f-strings inside replacement fields of f-strings.
constexpr size_t kMaxInterpolationDepth = 150;
// The deepest replacement field inside format specifiers that the interpreter accepts
// ("{x:{y:{z}}}": z is two format specifiers deep); a deeper one is refused as it is read.
constexpr uint32_t kMaxFormatSpecDepth = 2;
// Longest text looked at for the name of a "\N{...}" escape (the longest Unicode name has 88).
constexpr size_t kMaxCharacterNameBytes = 256;

struct KeywordEntry {
  std::string_view text;
  TokenKind kind;
};

constexpr std::array<KeywordEntry, 35> kKeywords{{
    {"False", TokenKind::kFalse},   {"None", TokenKind::kNone},       {"True", TokenKind::kTrue},
    {"and", TokenKind::kAnd},       {"as", TokenKind::kKeyword},      {"assert", TokenKind::kKeyword},
    {"async", TokenKind::kAsync},   {"await", TokenKind::kAwait},     {"break", TokenKind::kKeyword},
    {"class", TokenKind::kKeyword}, {"continue", TokenKind::kKeyword}, {"def", TokenKind::kKeyword},
    {"del", TokenKind::kKeyword},   {"elif", TokenKind::kKeyword},    {"else", TokenKind::kElse},
    {"except", TokenKind::kKeyword}, {"finally", TokenKind::kKeyword}, {"for", TokenKind::kFor},
    {"from", TokenKind::kFrom},     {"global", TokenKind::kKeyword},  {"if", TokenKind::kIf},
    {"import", TokenKind::kKeyword}, {"in", TokenKind::kIn},          {"is", TokenKind::kIs},
    {"lambda", TokenKind::kLambda}, {"nonlocal", TokenKind::kKeyword}, {"not", TokenKind::kNot},
    {"or", TokenKind::kOr},         {"pass", TokenKind::kKeyword},    {"raise", TokenKind::kKeyword},
    {"return", TokenKind::kKeyword}, {"try", TokenKind::kKeyword},    {"while", TokenKind::kKeyword},
    {"with", TokenKind::kKeyword},  {"yield", TokenKind::kYield},
}};

// A name of 2 to 8 bytes as one number: two overlapping loads of its first and last bytes (two
// bytes each below four, four bytes each from four), which together with the length tell the name
// apart from every other of that length. No byte outside the name is read.
constexpr uint64_t short_word_key(const char* p, size_t n) {
  auto byte = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
  if (n < 4) return byte(0) | byte(1) << 8 | byte(n - 2) << 16 | byte(n - 1) << 24;
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24 | byte(n - 4) << 32 | byte(n - 3) << 40 |
         byte(n - 2) << 48 | byte(n - 1) << 56;
}

inline uint64_t load_short_word_key(const char* p, size_t n) {
  if (n < 4) {
    uint16_t first;
    uint16_t last;
    std::memcpy(&first, p, 2);
    std::memcpy(&last, p + n - 2, 2);
    return static_cast<uint64_t>(first) | static_cast<uint64_t>(last) << 16;
  }
  uint32_t first;
  uint32_t last;
  std::memcpy(&first, p, 4);
  std::memcpy(&last, p + n - 4, 4);
  return static_cast<uint64_t>(first) | static_cast<uint64_t>(last) << 32;
}
static_assert(std::endian::native == std::endian::little, "short_word_key spells the little-endian loads");

// The keywords by a hash of their number and length: a name is compared with the one keyword of
// its slot. The multiplier was chosen so that no two keywords share a slot, which the table's
// construction checks.
struct KeywordSlot {
  uint64_t key = 0;
  uint8_t size = 0;  // 0: no keyword
  TokenKind kind = TokenKind::kName;
};

constexpr uint64_t kKeywordHashMultiplier = 0x4131bb5d7200bbd1u;
constexpr unsigned kKeywordHashBits = 7;

constexpr size_t keyword_slot(uint64_t key, size_t size) {
  return static_cast<size_t>(((key ^ size) * kKeywordHashMultiplier) >> (64 - kKeywordHashBits));
}

constexpr std::array<KeywordSlot, size_t{1} << kKeywordHashBits> kKeywordSlots = [] {
  std::array<KeywordSlot, size_t{1} << kKeywordHashBits> slots{};
  for (const KeywordEntry& keyword : kKeywords) {
    const uint64_t key = short_word_key(keyword.text.data(), keyword.text.size());
    KeywordSlot& slot = slots[keyword_slot(key, keyword.text.size())];
    if (slot.size != 0) throw "two keywords share a hash slot";  // fails the constant evaluation
    slot = {key, static_cast<uint8_t>(keyword.text.size()), keyword.kind};
  }
  return slots;
}();

TokenKind classify_name(std::string_view text) {
  // Keywords have 2 to 8 bytes.
  if (text.size() - 2 > 6) return TokenKind::kName;
  const uint64_t key = load_short_word_key(text.data(), text.size());
  const KeywordSlot& slot = kKeywordSlots[keyword_slot(key, text.size())];
  return slot.key == key && slot.size == text.size() ? slot.kind : TokenKind::kName;
}

constexpr bool is_ascii_letter_or_underscore(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// What the first byte of a token (after blanks) starts: a name (or a prefixed string), an operator
// or delimiter, or one of the rarer cases (comment, line break, backslash, NUL, number, string).
enum class LeadClass : uint8_t { kOther, kName, kOperator };

constexpr std::array<LeadClass, 256> kLeadClass = [] {
  std::array<LeadClass, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_letter_or_underscore(byte) || byte >= 0x80) {
      table[c] = LeadClass::kName;
    } else if (byte == '#' || byte == '\n' || byte == '\r' || byte == '\\' || byte == 0 || is_digit(byte) ||
               byte == '.' || byte == '"' || byte == '\'') {
      table[c] = LeadClass::kOther;
    } else {
      table[c] = LeadClass::kOperator;
    }
  }
  return table;
}();

// Identifiers are the most frequent tokens: one table look per byte decides whether a name goes on.
constexpr std::array<bool, 256> kAsciiIdentContinue = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 0x80; ++c) table[c] = is_ascii_letter_or_underscore(static_cast<unsigned char>(c)) || is_digit(static_cast<unsigned char>(c));
  return table;
}();

inline bool is_ascii_ident_start(unsigned char c) { return is_ascii_letter_or_underscore(c); }
inline bool is_ascii_ident_continue(unsigned char c) { return kAsciiIdentContinue[c]; }

bool is_xid_start(char32_t cp) {
  return cp == '_' || u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_START);
}
bool is_xid_continue(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_CONTINUE);
}

std::string code_point_label(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  return buffer;
}

// One entry of the f-string stack: either an open f-string/t-string literal, or an open
// replacement field inside one.
struct Frame {
  bool is_field;
  // literal frames
  char quote;
  bool triple;
  bool raw;
  bool is_template;
  uint32_t start;
  // field frames
  size_t bracket_index;  // index of the field's "{" on the bracket stack
  size_t string_frame;   // index of the literal frame the field belongs to
  bool in_spec;
  uint32_t spec_depth;   // 0 for a field of the literal, n for one n format specifiers deep
  // A field nested in this field's format specifier has closed. From then on the interpreter
  // reads "{{" in the rest of the format specifier as an escaped "{" (before, "{" always opens a
  // field).
  bool nested_field_closed;
};

struct Bracket {
  char open;
  uint32_t position;
};

// The open brackets, innermost last. The bracket bound makes a fixed array enough, so a
// tokenization allocates nothing for them.
class BracketStack {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const Bracket& back() const { return items_[size_ - 1]; }
  void push_back(Bracket bracket) { items_[size_++] = bracket; }  // callers check kMaxBracketDepth first
  void pop_back() { --size_; }

 private:
  std::array<Bracket, kMaxBracketDepth> items_;
  size_t size_ = 0;
};

class Tokenizer {
 public:
  // Appends the tokens of `text` to `tokens`.
  Tokenizer(std::string_view text, std::vector<Token>& tokens) : text_(text), tokens_(tokens) {}

  std::optional<SyntaxError> run() {
    if (text_.size() > kMaxSourceBytes) {
      fail(SyntaxErrorKind::kLexical, "source text is too long", 0, 0);
      return std::move(error_);
    }
    tokens_.reserve(tokens_.size() + text_.size() / 3 + 8);
    while (!failed_ && step()) {
    }
    if (failed_) return std::move(error_);
    return std::nullopt;
  }

 private:
  // One unit of work; false at the end of the text (after the closing tokens were emitted).
  // Inlined into run()'s loop, so that a token costs no call and no register saving of its own.
  [[gnu::always_inline]] bool step() {
    if (!frames_.empty()) {
      Frame& top = frames_.back();
      if (!top.is_field) {
        scan_interpolated_literal();
        return true;
      }
      if (top.in_spec) {
        scan_format_spec();
        return true;
      }
    }
    if (at_line_start_) {
      at_line_start_ = false;
      if (brackets_.empty() && !handle_indentation()) return !failed_;
    }
    skip_blanks();
    if (pos_ >= text_.size()) return finish();
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    // One table look sorts the byte: names and operators, the most frequent tokens, are told apart
    // without going through the rarer cases first.
    switch (kLeadClass[c]) {
      case LeadClass::kName:
        scan_name_or_prefixed_string();
        return true;
      case LeadClass::kOperator:
        scan_operator();
        return true;
      case LeadClass::kOther:
        break;
    }
    if (c == '#') {
      size_t end = pos_;
      while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
      emit(TokenKind::kComment, pos_, end);
      pos_ = end;
      return true;
    }
    if (c == '\n' || c == '\r') {
      size_t end = pos_ + 1;
      if (c == '\r' && end < text_.size() && text_[end] == '\n') ++end;
      if (brackets_.empty() && line_has_content_) {
        emit(TokenKind::kNewline, pos_, end);
        line_has_content_ = false;
      } else {
        emit(TokenKind::kNonLogicalNewline, pos_, end);
      }
      pos_ = end;
      if (brackets_.empty()) at_line_start_ = true;
      return true;
    }
    if (c == '\\') {
      size_t next = pos_ + 1;
      if (next < text_.size() && (text_[next] == '\n' || text_[next] == '\r')) {
        pos_ = next + ((text_[next] == '\r' && next + 1 < text_.size() && text_[next + 1] == '\n') ? 2 : 1);
        if (pos_ >= text_.size()) {
          fail(SyntaxErrorKind::kLexical, "unexpected EOF while parsing", next - 1, pos_);
        }
        return true;
      }
      fail(SyntaxErrorKind::kLexical, "unexpected character after line continuation character", pos_,
           pos_ + 1);
      return true;
    }
    if (c == 0) {
      fail(SyntaxErrorKind::kLexical, "source code cannot contain null bytes", pos_, pos_ + 1);
      return true;
    }
    if (is_ascii_ident_start(c) || c >= 0x80) {
      scan_name_or_prefixed_string();
      return true;
    }
    if (is_digit(c) || (c == '.' && pos_ + 1 < text_.size() && is_digit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      scan_number();
      return true;
    }
    if (c == '"' || c == '\'') {
      scan_string(pos_, pos_, StringPrefix{});
      return true;
    }
    scan_operator();
    return true;
  }

  // At the start of a logical line outside brackets: measures the indentation and emits INDENT or
  // DEDENT tokens. Returns false when the line is blank or holds only a comment (no indentation
  // processing), true otherwise.
  bool handle_indentation() {
    size_t line_start = pos_;
    size_t column = 0;
    size_t p = pos_;
    while (p < text_.size()) {
      char c = text_[p];
      if (c == ' ') {
        ++column;
      } else if (c == '\t') {
        column = (column / 8 + 1) * 8;
      } else if (c == '\f') {
        column = 0;
      } else {
        break;
      }
      ++p;
    }
    pos_ = p;
    if (p >= text_.size() || text_[p] == '#' || text_[p] == '\n' || text_[p] == '\r') return true;
    if (p + 1 < text_.size() && text_[p] == '\\' && (text_[p + 1] == '\n' || text_[p + 1] == '\r')) {
      return true;
    }
    if (column > current_indent()) {
      indents_.push_back(column);
      emit(TokenKind::kIndent, line_start, p);
    } else {
      while (column < current_indent()) {
        indents_.pop_back();
        emit(TokenKind::kDedent, p, p);
      }
      if (column != current_indent()) {
        fail(SyntaxErrorKind::kLexical, "unindent does not match any outer indentation level", line_start, p);
      }
    }
    return true;
  }

  size_t current_indent() const { return indents_.empty() ? 0 : indents_.back(); }

  void skip_blanks() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\f') break;
      ++pos_;
    }
  }

  bool finish() {
    if (!frames_.empty()) {
      const Frame& literal = frames_[frames_.back().is_field ? frames_.back().string_frame : frames_.size() - 1];
      fail_unterminated_interpolated(literal);
      return false;
    }
    if (!brackets_.empty()) {
      const Bracket& open = brackets_.back();
      fail(SyntaxErrorKind::kLexical, std::string("'") + open.open + "' was never closed", open.position,
           open.position + 1);
      return false;
    }
    uint32_t end = static_cast<uint32_t>(text_.size());
    if (line_has_content_) emit(TokenKind::kNewline, end, end);
    while (!indents_.empty()) {
      indents_.pop_back();
      emit(TokenKind::kDedent, end, end);
    }
    emit(TokenKind::kEndOfFile, end, end);
    return false;
  }

  struct StringPrefix {
    bool raw = false;
    bool bytes = false;
    bool interpolated = false;  // f
    bool is_template = false;   // t
  };

  static bool parse_prefix(std::string_view text, StringPrefix& prefix) {
    if (text.empty() || text.size() > 2) return false;
    bool u = false;
    for (char c : text) {
      switch (c) {
        case 'r': case 'R': if (prefix.raw) return false; prefix.raw = true; break;
        case 'b': case 'B': if (prefix.bytes) return false; prefix.bytes = true; break;
        case 'f': case 'F': if (prefix.interpolated) return false; prefix.interpolated = true; break;
        case 't': case 'T': if (prefix.is_template) return false; prefix.is_template = true; break;
        case 'u': case 'U': if (u) return false; u = true; break;
        default: return false;
      }
    }
    int kinds = int(prefix.bytes) + int(prefix.interpolated) + int(prefix.is_template);
    if (kinds > 1) return false;
    if (u && (text.size() != 1)) return false;
    return true;
  }

  // Names are the most frequent tokens, and almost all are ASCII: those are scanned here, with a
  // small frame; a name with a non-ASCII character is scanned again from its start by the general
  // scan below.
  void scan_name_or_prefixed_string() {
    const size_t start = pos_;
    size_t p = pos_;
    while (p < text_.size() && is_ascii_ident_continue(static_cast<unsigned char>(text_[p]))) ++p;
    if (p < text_.size() && static_cast<unsigned char>(text_[p]) >= 0x80) {
      scan_name_general();
      return;
    }
    std::string_view word = text_.substr(start, p - start);
    if (p < text_.size() && (text_[p] == '"' || text_[p] == '\'')) {
      StringPrefix prefix;
      if (parse_prefix(word, prefix)) {
        scan_string(start, p, prefix);
        return;
      }
    }
    pos_ = p;
    emit(classify_name(word), start, p);
  }

  [[gnu::noinline]] void scan_name_general() {
    size_t start = pos_;
    size_t p = pos_;
    bool ascii = true;
    while (p < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[p]);
      if (c < 0x80) {
        if (!is_ascii_ident_continue(c)) break;
        ++p;
        continue;
      }
      support::DecodedChar decoded = support::decode_utf8(text_, p);
      if (decoded.length == 0) {
        fail(SyntaxErrorKind::kLexical, "invalid UTF-8 in source text", p, p + 1);
        return;
      }
      bool ok = (p == start) ? is_xid_start(decoded.code_point) : is_xid_continue(decoded.code_point);
      if (!ok) {
        if (p == start) {
          fail_invalid_character(p, decoded);
          return;
        }
        break;
      }
      ascii = false;
      p += decoded.length;
    }
    std::string_view word = text_.substr(start, p - start);
    if (ascii && p < text_.size() && (text_[p] == '"' || text_[p] == '\'')) {
      StringPrefix prefix;
      if (parse_prefix(word, prefix)) {
        scan_string(start, p, prefix);
        return;
      }
    }
    pos_ = p;
    emit(ascii ? classify_name(word) : TokenKind::kName, start, p);
  }

  void fail_invalid_character(size_t at, support::DecodedChar decoded) {
    char32_t cp = decoded.code_point;
    bool printable = u_isprint(static_cast<UChar32>(cp));
    std::string message;
    if (printable) {
      message = "invalid character '" + std::string(text_.substr(at, decoded.length)) + "' (" +
                code_point_label(cp) + ")";
    } else {
      message = "invalid non-printable character " + code_point_label(cp);
    }
    fail(SyntaxErrorKind::kLexical, std::move(message), at, at + decoded.length);
  }

  // Scans one digit run with single underscores between digits; `accept` tells the digits of the
  // base. Returns false (with the error set) on a misplaced underscore.
  template <typename Accept>
  bool scan_digits(size_t& p, Accept accept, const char* label, bool allow_leading_underscore) {
    bool previous_digit = allow_leading_underscore;
    while (p < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[p]);
      if (c == '_') {
        if (!previous_digit || p + 1 >= text_.size() || !accept(static_cast<unsigned char>(text_[p + 1]))) {
          fail(SyntaxErrorKind::kLexical, std::string("invalid ") + label + " literal", p, p + 1);
          return false;
        }
        previous_digit = false;
        ++p;
        continue;
      }
      if (!accept(c)) break;
      previous_digit = true;
      ++p;
    }
    return true;
  }

  // After a number: a letter or digit glued to it is refused, except a keyword that may follow a
  // number directly ("1if x else 2"), which the interpreter still accepts.
  bool check_number_end(size_t start, size_t p, const char* label) {
    if (p >= text_.size()) return true;
    unsigned char c = static_cast<unsigned char>(text_[p]);
    if (!(is_ascii_ident_continue(c) || c >= 0x80)) return true;
    static constexpr std::array<std::string_view, 8> kAllowed{"and", "else", "for", "if", "in", "is", "not", "or"};
    for (std::string_view keyword : kAllowed) {
      if (text_.substr(p, keyword.size()) == keyword) {
        size_t after = p + keyword.size();
        if (after >= text_.size() || !is_ascii_ident_continue(static_cast<unsigned char>(text_[after]))) return true;
      }
    }
    (void)start;
    fail(SyntaxErrorKind::kLexical, std::string("invalid ") + label + " literal", p,
         p + support::decode_utf8(text_, p).length);
    return false;
  }

  void scan_number() {
    size_t start = pos_;
    size_t p = pos_;
    char c0 = text_[p];
    char c1 = p + 1 < text_.size() ? text_[p + 1] : '\0';
    if (c0 == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' || c1 == 'B')) {
      p += 2;
      const char* label = (c1 == 'x' || c1 == 'X') ? "hexadecimal" : (c1 == 'o' || c1 == 'O') ? "octal" : "binary";
      auto accept = [c1](unsigned char c) {
        if (c1 == 'x' || c1 == 'X') return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (c1 == 'o' || c1 == 'O') return c >= '0' && c <= '7';
        return c == '0' || c == '1';
      };
      size_t digits_start = p;
      if (!scan_digits(p, accept, label, true)) return;
      size_t digit_count = 0;
      for (size_t i = digits_start; i < p; ++i) digit_count += text_[i] != '_';
      if (digit_count == 0 || (p < text_.size() && is_digit(static_cast<unsigned char>(text_[p])))) {
        fail(SyntaxErrorKind::kLexical, std::string("invalid ") + label + " literal", start, p + (p < text_.size()));
        return;
      }
      if (!check_number_end(start, p, label)) return;
      pos_ = p;
      emit(TokenKind::kInt, start, p);
      return;
    }
    TokenKind kind = TokenKind::kInt;
    if (!scan_digits(p, is_digit, "decimal", false)) return;
    size_t int_end = p;
    if (p < text_.size() && text_[p] == '.') {
      kind = TokenKind::kFloat;
      ++p;
      if (p < text_.size() && is_digit(static_cast<unsigned char>(text_[p]))) {
        if (!scan_digits(p, is_digit, "decimal", false)) return;
      }
    }
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
      size_t q = p + 1;
      if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
      if (q < text_.size() && is_digit(static_cast<unsigned char>(text_[q]))) {
        kind = TokenKind::kFloat;
        p = q;
        if (!scan_digits(p, is_digit, "decimal", false)) return;
      } else if (text_.substr(p, 4) != "else") {
        fail(SyntaxErrorKind::kLexical, "invalid decimal literal", start, q);
        return;
      }
    }
    if (p < text_.size() && (text_[p] == 'j' || text_[p] == 'J')) {
      kind = TokenKind::kComplex;
      ++p;
    }
    if (kind == TokenKind::kInt && text_[start] == '0') {
      for (size_t i = start; i < int_end; ++i) {
        if (text_[i] != '0' && text_[i] != '_') {
          fail(SyntaxErrorKind::kLexical,
               "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
               start, int_end);
          return;
        }
      }
    }
    if (!check_number_end(start, p, kind == TokenKind::kComplex ? "imaginary" : "decimal")) return;
    pos_ = p;
    emit(kind, start, p);
  }

  // A string, f-string or t-string whose prefix starts at `start` and whose first quote is at `quote_at`.
  void scan_string(size_t start, size_t quote_at, StringPrefix prefix) {
    char quote = text_[quote_at];
    bool triple = quote_at + 2 < text_.size() && text_[quote_at + 1] == quote && text_[quote_at + 2] == quote;
    size_t body = quote_at + (triple ? 3 : 1);
    if (prefix.interpolated || prefix.is_template) {
      if (frames_.size() >= kMaxInterpolationDepth) {
        fail(SyntaxErrorKind::kNesting, "too many nested f-strings or t-strings", start, body);
        return;
      }
      frames_.push_back(
          Frame{false, quote, triple, prefix.raw, prefix.is_template, static_cast<uint32_t>(start), 0, 0, false, 0, false});
      emit(prefix.is_template ? TokenKind::kTStringStart : TokenKind::kFStringStart, start, body);
      pos_ = body;
      return;
    }
    size_t p = body;
    while (true) {
      if (p >= text_.size()) {
        fail_unterminated(start, triple, false);
        return;
      }
      char c = text_[p];
      if (c == quote) {
        if (!triple) {
          ++p;
          break;
        }
        if (p + 2 < text_.size() && text_[p + 1] == quote && text_[p + 2] == quote) {
          p += 3;
          break;
        }
        ++p;
        continue;
      }
      if (c == '\\') {
        p += 2;
        if (p > text_.size()) p = text_.size();
        // A backslash before "\r\n" joins the whole line break.
        if (p < text_.size() && text_[p - 1] == '\r' && text_[p] == '\n') ++p;
        continue;
      }
      if ((c == '\n' || c == '\r') && !triple) {
        fail_unterminated(start, false, false);
        return;
      }
      ++p;
    }
    pos_ = p;
    emit(TokenKind::kString, start, p);
  }

  uint32_t line_of(size_t offset) const {
    uint32_t line = 1;
    for (size_t i = 0; i < offset && i < text_.size(); ++i) {
      if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) ++line;
    }
    return line;
  }

  void fail_unterminated(size_t start, bool triple, bool interpolated) {
    size_t at = triple ? text_.size() : pos_limit_line(start);
    std::string what = interpolated ? (triple ? "unterminated triple-quoted f-string literal" : "unterminated f-string literal")
                                    : (triple ? "unterminated triple-quoted string literal" : "unterminated string literal");
    fail(SyntaxErrorKind::kLexical, what + " (detected at line " + std::to_string(line_of(at)) + ")", start,
         pos_limit_line(start));
  }

  void fail_unterminated_interpolated(const Frame& literal) {
    std::string kind = literal.is_template ? "t-string" : "f-string";
    std::string what = literal.triple ? "unterminated triple-quoted " + kind + " literal" : "unterminated " + kind + " literal";
    size_t at = literal.triple ? text_.size() : pos_limit_line(literal.start);
    fail(SyntaxErrorKind::kLexical, what + " (detected at line " + std::to_string(line_of(at)) + ")", literal.start,
         pos_limit_line(literal.start));
  }

  // End of the line that holds `offset` (line break excluded).
  size_t pos_limit_line(size_t offset) const {
    size_t p = offset;
    while (p < text_.size() && text_[p] != '\n' && text_[p] != '\r') ++p;
    return p;
  }

  size_t literal_frame_index() const {
    const Frame& top = frames_.back();
    return top.is_field ? top.string_frame : frames_.size() - 1;
  }

  bool at_closing_quote(const Frame& literal, size_t p) const {
    if (p >= text_.size() || text_[p] != literal.quote) return false;
    if (!literal.triple) return true;
    return p + 2 < text_.size() && text_[p + 1] == literal.quote && text_[p + 2] == literal.quote;
  }

  // Skips one escape sequence at `p` (a backslash) inside an f-string literal part. A backslash
  // before a brace stays literal and leaves the brace to the caller.
  size_t skip_escape(const Frame& literal, size_t p) const {
    size_t next = p + 1;
    if (next >= text_.size()) return next;
    char c = text_[next];
    if (c == '{' || c == '}') return next;
    if (!literal.raw && c == 'N' && next + 1 < text_.size() && text_[next + 1] == '{') {
      // A character name is short; looking only a bounded way ahead keeps the scan linear.
      size_t limit = std::min(text_.size(), next + 2 + kMaxCharacterNameBytes);
      for (size_t q = next + 2; q < limit; ++q) {
        if (text_[q] == '}') return q + 1;
        if (text_[q] == '\n' || text_[q] == '\r') break;
      }
      return next + 1;
    }
    if (c == '\r' && next + 1 < text_.size() && text_[next + 1] == '\n') return next + 2;
    return next + 1;
  }

  TokenKind middle_kind(const Frame& literal) const {
    return literal.is_template ? TokenKind::kTStringMiddle : TokenKind::kFStringMiddle;
  }

  void open_field(size_t literal_index, size_t at, uint32_t spec_depth) {
    if (brackets_.size() >= kMaxBracketDepth) {
      fail_too_many_brackets(at);
      return;
    }
    if (spec_depth > kMaxFormatSpecDepth) {
      fail(SyntaxErrorKind::kNesting,
           std::string(frames_[literal_index].is_template ? "t" : "f") + "-string: expressions nested too deeply", at,
           at + 1);
      return;
    }
    emit(TokenKind::kLbrace, at, at + 1);
    brackets_.push_back(Bracket{'{', static_cast<uint32_t>(at)});
    frames_.push_back(
        Frame{true, 0, false, false, false, 0, brackets_.size() - 1, literal_index, false, spec_depth, false});
    pos_ = at + 1;
  }

  // Literal text of an f-string or t-string up to a replacement field or the closing quote.
  void scan_interpolated_literal() {
    size_t literal_index = frames_.size() - 1;
    Frame literal = frames_.back();
    size_t p = pos_;
    size_t segment = p;
    while (true) {
      if (p >= text_.size()) {
        fail_unterminated_interpolated(literal);
        return;
      }
      char c = text_[p];
      if (at_closing_quote(literal, p)) {
        if (p > segment) emit(middle_kind(literal), segment, p);
        size_t end = p + (literal.triple ? 3 : 1);
        emit(literal.is_template ? TokenKind::kTStringEnd : TokenKind::kFStringEnd, p, end);
        frames_.pop_back();
        pos_ = end;
        line_has_content_ = true;
        return;
      }
      if ((c == '\n' || c == '\r') && !literal.triple) {
        fail_unterminated_interpolated(literal);
        return;
      }
      if (c == '\\') {
        p = skip_escape(literal, p);
        continue;
      }
      if (c == '{') {
        if (p + 1 < text_.size() && text_[p + 1] == '{') {
          p += 2;
          continue;
        }
        if (p > segment) emit(middle_kind(literal), segment, p);
        open_field(literal_index, p, 0);
        return;
      }
      if (c == '}') {
        if (p + 1 < text_.size() && text_[p + 1] == '}') {
          p += 2;
          continue;
        }
        fail(SyntaxErrorKind::kLexical, std::string(literal.is_template ? "t" : "f") + "-string: single '}' is not allowed",
             p, p + 1);
        return;
      }
      ++p;
    }
  }

  // The format specifier of a replacement field, up to a nested field or the field's end.
  void scan_format_spec() {
    Frame field = frames_.back();
    const Frame& literal = frames_[field.string_frame];
    size_t p = pos_;
    size_t segment = p;
    while (true) {
      if (p >= text_.size() || at_closing_quote(literal, p) ||
          ((text_[p] == '\n' || text_[p] == '\r') && !literal.triple)) {
        fail(SyntaxErrorKind::kLexical, std::string(literal.is_template ? "t" : "f") + "-string: expecting '}'",
             p, p < text_.size() ? p + 1 : p);
        return;
      }
      char c = text_[p];
      if (c == '\\') {
        p = skip_escape(literal, p);
        continue;
      }
      if (c == '{') {
        if (field.nested_field_closed && p + 1 < text_.size() && text_[p + 1] == '{') {
          p += 2;
          continue;
        }
        if (p > segment) emit(middle_kind(literal), segment, p);
        open_field(field.string_frame, p, field.spec_depth + 1);
        return;
      }
      if (c == '}') {
        if (p > segment) emit(middle_kind(literal), segment, p);
        emit(TokenKind::kRbrace, p, p + 1);
        brackets_.pop_back();
        pos_ = p + 1;
        close_field();
        return;
      }
      ++p;
    }
  }

  // Brackets and the other operators are a third of the tokens: their error texts are composed
  // out of line (fail_* below), so that the frequent paths keep small frames.
  void open_bracket(char c, TokenKind kind) {
    if (brackets_.size() >= kMaxBracketDepth) {
      fail_too_many_brackets(pos_);
      return;
    }
    brackets_.push_back(Bracket{c, static_cast<uint32_t>(pos_)});
    emit(kind, pos_, pos_ + 1);
    ++pos_;
  }

  void close_bracket(char c, TokenKind kind) {
    if (brackets_.empty()) {
      fail_unmatched(c);
      return;
    }
    char open = brackets_.back().open;
    char expected = open == '(' ? ')' : open == '[' ? ']' : '}';
    if (expected != c) {
      fail_mismatched(c, open);
      return;
    }
    bool closes_field = !frames_.empty() && frames_.back().is_field && frames_.back().bracket_index == brackets_.size() - 1;
    brackets_.pop_back();
    emit(kind, pos_, pos_ + 1);
    ++pos_;
    if (closes_field) close_field();
  }

  // Pops the innermost frame, a field whose "}" was just read.
  void close_field() {
    frames_.pop_back();
    if (!frames_.empty() && frames_.back().is_field) frames_.back().nested_field_closed = true;
  }

  [[gnu::cold, gnu::noinline]] void fail_too_many_brackets(size_t at) {
    fail(SyntaxErrorKind::kNesting, "too many nested parentheses", at, at + 1);
  }
  [[gnu::cold, gnu::noinline]] void fail_unmatched(char c) {
    fail(SyntaxErrorKind::kLexical, std::string("unmatched '") + c + "'", pos_, pos_ + 1);
  }
  [[gnu::cold, gnu::noinline]] void fail_mismatched(char c, char open) {
    fail(SyntaxErrorKind::kLexical,
         std::string("closing parenthesis '") + c + "' does not match opening parenthesis '" + open + "'", pos_,
         pos_ + 1);
  }
  [[gnu::cold, gnu::noinline]] void fail_invalid_operator_character() {
    support::DecodedChar decoded = support::decode_utf8(text_, pos_);
    if (decoded.length == 0) decoded.length = 1;
    fail_invalid_character(pos_, decoded);
  }

  bool at_field_level() const {
    return !frames_.empty() && frames_.back().is_field && frames_.back().bracket_index == brackets_.size() - 1;
  }

  void scan_operator() {
    std::string_view rest = text_.substr(pos_);
    char c = rest[0];
    switch (c) {
      case '(': open_bracket(c, TokenKind::kLpar); return;
      case '[': open_bracket(c, TokenKind::kLsqb); return;
      case '{': open_bracket(c, TokenKind::kLbrace); return;
      case ')': close_bracket(c, TokenKind::kRpar); return;
      case ']': close_bracket(c, TokenKind::kRsqb); return;
      case '}': close_bracket(c, TokenKind::kRbrace); return;
      default: break;
    }
    if (c == ':' && at_field_level()) {
      emit(TokenKind::kColon, pos_, pos_ + 1);
      ++pos_;
      frames_.back().in_spec = true;
      return;
    }
    // Longest match by the first character; `next` and `third` are the following bytes or NUL.
    char next = rest.size() > 1 ? rest[1] : '\0';
    char third = rest.size() > 2 ? rest[2] : '\0';
    auto one_or_equal = [&](TokenKind single, TokenKind with_equal) {
      if (next == '=') {
        emit_operator(with_equal, 2);
      } else {
        emit_operator(single, 1);
      }
    };
    switch (c) {
      case ':': one_or_equal(TokenKind::kColon, TokenKind::kColonEqual); return;
      case ',': emit_operator(TokenKind::kComma, 1); return;
      case ';': emit_operator(TokenKind::kSemi, 1); return;
      case '+': one_or_equal(TokenKind::kPlus, TokenKind::kPlusEqual); return;
      case '-':
        if (next == '>') {
          emit_operator(TokenKind::kRarrow, 2);
        } else {
          one_or_equal(TokenKind::kMinus, TokenKind::kMinEqual);
        }
        return;
      case '*':
        if (next == '*') {
          emit_operator(third == '=' ? TokenKind::kDoubleStarEqual : TokenKind::kDoubleStar, third == '=' ? 3 : 2);
        } else {
          one_or_equal(TokenKind::kStar, TokenKind::kStarEqual);
        }
        return;
      case '/':
        if (next == '/') {
          emit_operator(third == '=' ? TokenKind::kDoubleSlashEqual : TokenKind::kDoubleSlash, third == '=' ? 3 : 2);
        } else {
          one_or_equal(TokenKind::kSlash, TokenKind::kSlashEqual);
        }
        return;
      case '|': one_or_equal(TokenKind::kVbar, TokenKind::kVbarEqual); return;
      case '&': one_or_equal(TokenKind::kAmper, TokenKind::kAmperEqual); return;
      case '<':
        if (next == '<') {
          emit_operator(third == '=' ? TokenKind::kLeftShiftEqual : TokenKind::kLeftShift, third == '=' ? 3 : 2);
        } else {
          one_or_equal(TokenKind::kLess, TokenKind::kLessEqual);
        }
        return;
      case '>':
        if (next == '>') {
          emit_operator(third == '=' ? TokenKind::kRightShiftEqual : TokenKind::kRightShift, third == '=' ? 3 : 2);
        } else {
          one_or_equal(TokenKind::kGreater, TokenKind::kGreaterEqual);
        }
        return;
      case '=': one_or_equal(TokenKind::kEqual, TokenKind::kEqEqual); return;
      case '.':
        if (next == '.' && third == '.') {
          emit_operator(TokenKind::kEllipsis, 3);
        } else {
          emit_operator(TokenKind::kDot, 1);
        }
        return;
      case '%': one_or_equal(TokenKind::kPercent, TokenKind::kPercentEqual); return;
      case '~': emit_operator(TokenKind::kTilde, 1); return;
      case '^': one_or_equal(TokenKind::kCircumflex, TokenKind::kCircumflexEqual); return;
      case '@': one_or_equal(TokenKind::kAt, TokenKind::kAtEqual); return;
      case '!': one_or_equal(TokenKind::kExclamation, TokenKind::kNotEqual); return;
      default: break;
    }
    fail_invalid_operator_character();
  }

  void emit_operator(TokenKind kind, size_t length) {
    emit(kind, pos_, pos_ + length);
    pos_ += length;
  }

  void emit(TokenKind kind, size_t start, size_t end) {
    tokens_.push_back(Token{kind, static_cast<uint32_t>(start), static_cast<uint32_t>(end)});
    if (!is_trivia(kind)) line_has_content_ = true;
  }

  // Error ranges cover whole characters: callers quote the range's text.
  void fail(SyntaxErrorKind kind, std::string message, size_t start, size_t end) {
    if (failed_) return;
    failed_ = true;
    const support::CharRange range = support::widen_to_char_boundaries(text_, start, end);
    error_ = SyntaxError{kind, std::move(message), static_cast<uint32_t>(range.begin), static_cast<uint32_t>(range.end)};
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<Token>& tokens_;
  BracketStack brackets_;
  SmallList<Frame, 8> frames_;  // open f-strings and t-strings and their fields, innermost last
  std::vector<size_t> indents_;  // the indentation levels above column 0, innermost last
  bool at_line_start_ = true;
  bool line_has_content_ = false;
  bool failed_ = false;
  SyntaxError error_;
};

}  // namespace

support::Result<std::vector<Token>, SyntaxError> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  if (std::optional<SyntaxError> error = tokenize_into(text, tokens)) return support::unexpected(std::move(*error));
  return tokens;
}

std::optional<SyntaxError> tokenize_into(std::string_view text, std::vector<Token>& tokens) {
  tokens.clear();
  return Tokenizer(text, tokens).run();
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  size_t p = 0;
  while (p < text.size()) {
    support::DecodedChar decoded = support::decode_utf8(text, p);
    if (decoded.length == 0) return false;
    bool ok = p == 0 ? is_xid_start(decoded.code_point) : is_xid_continue(decoded.code_point);
    if (!ok) return false;
    p += decoded.length;
  }
  return classify_name(text) == TokenKind::kName;
}

std::string_view token_kind_name(TokenKind kind) {
  static constexpr std::array<std::string_view, 82> kNames{
      "Comment", "Newline", "NonLogicalNewline", "Indent", "Dedent", "EndOfFile", "Name", "Int", "Float",
      "Complex", "String", "FStringStart", "FStringMiddle", "FStringEnd", "TStringStart", "TStringMiddle",
      "TStringEnd", "False", "None", "True", "And", "Async", "Await", "Else", "For", "From", "If", "In", "Is",
      "Lambda", "Not", "Or", "Yield", "Keyword", "Lpar", "Rpar", "Lsqb", "Rsqb", "Lbrace", "Rbrace", "Colon",
      "Comma", "Semi", "Plus", "Minus", "Star", "Slash", "Vbar", "Amper", "Less", "Greater", "Equal", "Dot",
      "Percent", "EqEqual", "NotEqual", "LessEqual", "GreaterEqual", "Tilde", "Circumflex", "LeftShift",
      "RightShift", "DoubleStar", "PlusEqual", "MinusEqual", "StarEqual", "SlashEqual", "PercentEqual",
      "AmperEqual", "VbarEqual", "CircumflexEqual", "LeftShiftEqual", "RightShiftEqual", "DoubleStarEqual",
      "DoubleSlash", "DoubleSlashEqual", "At", "AtEqual", "Rarrow", "Ellipsis", "ColonEqual", "Exclamation",
  };
  size_t index = static_cast<size_t>(kind);
  return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

}  // namespace yelmo::python_syntax
