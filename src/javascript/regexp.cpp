// Regular-expression pattern checks (see regexp.h). The pattern is read as code points in Unicode
// mode and as UTF-16 code units otherwise, as the language reads it.
#include "javascript/regexp.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "javascript/lexer.h"
#include "support/stack_bounds.h"
#include "support/utf8.h"

namespace yelmo::javascript {
namespace {

// Group nesting bound: keeps the recursive check off the end of the stack.
constexpr int kMaxGroupDepth = 256;

// It lies above 0x10FFFF, so it can't clash with a decoded character. peek() also returns it past
// the end, so comparisons with real characters simply fail there.
constexpr char32_t kNone = 0xFFFFFFFF;  // "not a single character" (a class escape)

// The binary properties that '\p{...}' may name, with their short names.
constexpr std::string_view kBinaryProperties[] = {
    "ASCII", "ASCII_Hex_Digit", "AHex", "Alphabetic", "Alpha", "Any", "Assigned", "Bidi_Control", "Bidi_C",
    "Bidi_Mirrored", "Bidi_M", "Case_Ignorable", "CI", "Cased", "Changes_When_Casefolded", "CWCF",
    "Changes_When_Casemapped", "CWCM", "Changes_When_Lowercased", "CWL", "Changes_When_NFKC_Casefolded", "CWKCF",
    "Changes_When_Titlecased", "CWT", "Changes_When_Uppercased", "CWU", "Dash", "Default_Ignorable_Code_Point",
    "DI", "Deprecated", "Dep", "Diacritic", "Dia", "Emoji", "Emoji_Component", "EComp", "Emoji_Modifier", "EMod",
    "Emoji_Modifier_Base", "EBase", "Emoji_Presentation", "EPres", "Extended_Pictographic", "ExtPict", "Extender",
    "Ext", "Grapheme_Base", "Gr_Base", "Grapheme_Extend", "Gr_Ext", "Hex_Digit", "Hex", "IDS_Binary_Operator",
    "IDSB", "IDS_Trinary_Operator", "IDST", "ID_Continue", "IDC", "ID_Start", "IDS", "Ideographic", "Ideo",
    "Join_Control", "Join_C", "Logical_Order_Exception", "LOE", "Lowercase", "Lower", "Math",
    "Noncharacter_Code_Point", "NChar", "Pattern_Syntax", "Pat_Syn", "Pattern_White_Space", "Pat_WS",
    "Quotation_Mark", "QMark", "Radical", "Regional_Indicator", "RI", "Sentence_Terminal", "STerm", "Soft_Dotted",
    "SD", "Terminal_Punctuation", "Term", "Unified_Ideograph", "UIdeo", "Uppercase", "Upper", "Variation_Selector",
    "VS", "White_Space", "space", "XID_Continue", "XIDC", "XID_Start", "XIDS"};
// Properties of strings: only under the 'v' flag, and never negated.
constexpr std::string_view kStringProperties[] = {
    "Basic_Emoji", "Emoji_Keycode_Sequence", "RGI_Emoji_Modifier_Sequence", "RGI_Emoji_Flag_Sequence",
    "RGI_Emoji_Tag_Sequence", "RGI_Emoji_ZWJ_Sequence", "RGI_Emoji"};

bool is_syntax_char(char32_t c) {
  return c == '^' || c == '$' || c == '\\' || c == '.' || c == '*' || c == '+' || c == '?' || c == '(' ||
         c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '|' || c == '/';
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything that is not a hexadecimal digit, kNone included, so callers can pass
// peek() near the end of the pattern without a length test.
int hex(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// A recursive-descent check that builds no tree: the methods move the shared cursor i_ over s_ and
// record the first failure in error_. After a failure the loops stop and the callers return, so
// the cursor position no longer matters. An object serves one run(), since the groups, names and
// cursor are not reset.
class Checker {
 public:
  Checker(std::vector<char32_t> text, bool unicode) : s_(std::move(text)), u_(unicode) {}

  // Groups are counted first because '\2' may stand before the second group and '\k' changes
  // meaning once a named group exists. References by name are resolved last, since '\k<a>' may
  // precede '(?<a>...)'. An empty result means the pattern passed.
  std::string_view run() {
    count_groups();
    disjunction(0);
    if (!error_.empty()) return error_;
    // disjunction() also stops at a ')' that no open group claims, so 'a)b' ends up here with text
    // left over.
    if (i_ < s_.size()) return s_[i_] == ')' ? "unmatched parenthesis" : "invalid pattern";
    for (const std::u32string& name : backrefs_) {
      if (!names_.count(name)) return "reference to an undefined group name";
    }
    return {};
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char32_t peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : kNone; }
  // Keeps the first message, so a caller may report its own failure after a nested one without
  // hiding the cause. It returns false so that boolean methods can end with it.
  bool fail(std::string_view message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  // Counts the capturing groups and collects their names, before the real pass.
  void count_groups() {
    size_t in_class = 0;  // nesting of classes; only the 'v' flag nests them
    for (size_t k = 0; k < s_.size(); ++k) {
      const char32_t c = s_[k];
      if (c == '\\') {
        // Skips the escaped character, so '\(' opens no group and '\[' opens no class.
        ++k;
      } else if (c == '[') {
        // Without the 'v' flag a '[' inside a class is a literal, so '[[]' closes at its first ']'
        // and the count must stay at 1.
        in_class = v_ ? in_class + 1 : 1;
      } else if (c == ']') {
        if (in_class > 0) --in_class;
      } else if (c == '(' && in_class == 0) {
        if (k + 1 < s_.size() && s_[k + 1] == '?') {
          // '(?<' opens a named group unless '=' or '!' follows, which makes it a lookbehind.
          // Other '(?' forms capture nothing.
          if (k + 2 < s_.size() && s_[k + 2] == '<' && k + 3 < s_.size() && s_[k + 3] != '=' && s_[k + 3] != '!') {
            ++groups_;
            named_ = true;
          }
        } else {
          ++groups_;
        }
      }
    }
  }

  // A group name may repeat only in another alternative, where the two can never both match:
  // each alternative starts from the names visible before the disjunction, and after it all of
  // their names are visible.
  bool disjunction(int depth) {
    if (depth > kMaxGroupDepth || support::stack_is_short()) return fail("pattern nested too deeply");
    // Entries of visible_ from this index on belong to the alternative being read, and those below
    // it to the enclosing ones.
    const size_t mark = visible_.size();
    std::vector<std::u32string> declared;
    auto close_alternative = [&] {
      for (size_t k = mark; k < visible_.size(); ++k) {
        // The count must drop before the name is moved out on the next step. The key goes away at
        // zero because atom() tests for its presence, not its value.
        if (--visible_count_[visible_[k]] == 0) visible_count_.erase(visible_[k]);
        declared.push_back(std::move(visible_[k]));
      }
      visible_.resize(mark);
    };
    alternative(depth);
    while (error_.empty() && peek() == '|') {
      // For '(?<a>x)|(?<a>y)' this takes 'a' out of sight before the second alternative declares
      // it again. Without it, that pattern would fail as a duplicate.
      close_alternative();
      ++i_;
      alternative(depth);
    }
    close_alternative();
    // Hands the names to the enclosing alternative, whose own mark lies at or below them. After
    // '(?:(?<a>x)|(?<a>y))' the count of 'a' is 2, so a later '(?<a>z)' is refused.
    for (std::u32string& name : declared) {
      ++visible_count_[name];
      visible_.push_back(std::move(name));
    }
    return error_.empty();
  }

  // The inline flags of a modifier group, "ims" and "-ims", without repeats, before ':'.
  bool modifiers() {
    // One set serves both sides of the '-', so 'i-i' is refused just like 'ii'.
    std::u32string seen;
    bool minus = false;
    bool any = false;
    while (!at_end() && peek() != ':') {
      const char32_t c = peek();
      if (c == '-' && !minus) {
        minus = true;
      } else if ((c == 'i' || c == 'm' || c == 's') && seen.find(c) == std::u32string::npos) {
        seen.push_back(c);
        any = true;
      } else {
        return fail("invalid group");
      }
      ++i_;
    }
    // A '-' with no flag on either side is refused, while 'i-' passes because one flag was seen.
    if (at_end() || (minus && !any)) return fail("invalid group");
    ++i_;
    return true;
  }

  // Each term either moves i_ forward or records an error, so the loop ends. An empty alternative,
  // as in 'a|', is valid.
  void alternative(int depth) {
    while (!at_end() && error_.empty() && peek() != '|' && peek() != ')') term(depth);
  }

  // Reads '{n}', '{n,}' or '{n,m}' at i_; false (and i_ unchanged) when there is none.
  bool braces_quantifier(bool consume) {
    // The scan works on a copy of the cursor, so i_ moves only once a whole quantifier has been
    // found and consume is set.
    size_t k = i_ + 1;
    auto number = [&](uint64_t& value) {
      const size_t begin = k;
      value = 0;
      while (k < s_.size() && is_digit(s_[k])) {
        // The value stops growing at 2^53 so that a long run of digits can't overflow, but the
        // digits are still read.
        if (value < (uint64_t{1} << 53)) value = value * 10 + (s_[k] - '0');
        ++k;
      }
      return k > begin;
    };
    uint64_t low = 0;
    uint64_t high = 0;
    if (!number(low)) return false;
    bool bounded = true;
    if (k < s_.size() && s_[k] == ',') {
      ++k;
      bounded = number(high);
      // '{3,}' has no upper bound; high is set to low, and bounded stays false so that the order
      // check is skipped.
      if (!bounded) high = low;
    } else {
      high = low;
    }
    // Text such as '{2,x' is no quantifier, and the caller decides whether the brace may stand as
    // a literal.
    if (k >= s_.size() || s_[k] != '}') return false;
    if (consume) {
      // '{3,2}' gives low 3 and high 2 and fails. The look-ahead call does not report this, so the
      // error arises when the quantifier is consumed.
      if (bounded && high < low) fail("numbers out of order in quantifier");
      i_ = k + 1;
    }
    return true;
  }

  // The cast is sound because braces_quantifier(false) changes no member: it moves only its local
  // index.
  bool quantifier_here() const {
    const char32_t c = peek();
    if (c == '*' || c == '+' || c == '?') return true;
    if (c == '{') return const_cast<Checker*>(this)->braces_quantifier(false);
    return false;
  }

  // Requires quantifier_here() to have returned true, since the brace form's result is not tested
  // here.
  void quantifier() {
    const char32_t c = peek();
    if (c == '{') {
      braces_quantifier(true);
    } else {
      ++i_;
    }
    // Takes the lazy suffix, as in 'a+?'. A further '?' is left for the next term, where atom()
    // refuses it.
    if (peek() == '?') ++i_;
  }

  // Assertions are dealt with before atom() because most of them can't be repeated. Whatever is
  // not an assertion goes to atom() and may take one quantifier.
  void term(int depth) {
    const char32_t c = peek();
    if (c == '^' || c == '$') {
      ++i_;
      if (quantifier_here()) fail("nothing to repeat");
      return;
    }
    // Outside a class these two are word-boundary assertions, so they must be caught before
    // atom_escape() reads them as character escapes.
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      i_ += 2;
      if (quantifier_here()) fail("nothing to repeat");
      return;
    }
    if (c == '(' && peek(1) == '?') {
      const char32_t kind = peek(2);
      const bool lookahead = kind == '=' || kind == '!';
      const bool lookbehind = kind == '<' && (peek(3) == '=' || peek(3) == '!');
      if (lookahead || lookbehind) {
        // Steps over '(?=' or '(?!' (3 characters), or '(?<=' or '(?<!' (4 characters).
        i_ += lookahead ? 3 : 4;
        disjunction(depth + 1);
        if (peek() != ')') {
          fail("unterminated group");
          return;
        }
        ++i_;
        if (quantifier_here()) {
          // Outside Unicode mode '(?=a)*' is accepted for compatibility with old scripts; a
          // lookbehind can't be repeated in either mode.
          if (u_ || lookbehind) {
            fail("nothing to repeat");
            return;
          }
          quantifier();
        }
        return;
      }
    }
    atom(depth);
    if (error_.empty() && quantifier_here()) quantifier();
  }

  void atom(int depth) {
    const char32_t c = peek();
    switch (c) {
      case '.':
        ++i_;
        return;
      case '(': {
        ++i_;
        if (peek() == '?') {
          if (peek(1) == ':') {
            i_ += 2;
          } else if (peek(1) == '<') {
            i_ += 2;
            std::u32string name;
            if (!group_name(name)) return;
            // The name is tested and recorded before the body is read, so '(?<a>(?<a>x))' is
            // refused: the outer 'a' lies below the inner disjunction's mark and stays visible.
            if (visible_count_.count(name)) {
              fail("duplicate group name");
              return;
            }
            ++visible_count_[name];
            visible_.push_back(name);
            // Moving the name out has to come last, after both visible structures have used it.
            // names_ keeps it for the whole run, even when the alternative closes.
            names_.insert(std::move(name));
          } else {
            // Lookaheads and lookbehinds were taken by term(), so what follows this '?' must be
            // inline flags; anything else is an invalid group.
            ++i_;
            if (!modifiers()) return;
          }
        }
        disjunction(depth + 1);
        if (!error_.empty()) return;
        if (peek() != ')') {
          fail("unterminated group");
          return;
        }
        ++i_;
        return;
      }
      case '[':
        char_class();
        return;
      case '\\':
        ++i_;
        atom_escape();
        return;
      case '*':
      case '+':
      case '?':
        fail("nothing to repeat");
        return;
      case '{':
        // Outside Unicode mode a brace that forms no quantifier is a literal: '{a' passes, but
        // '{1}' has nothing to repeat.
        if (u_ || braces_quantifier(false)) {
          fail("nothing to repeat");
          return;
        }
        ++i_;
        return;
      case '}':
      case ']':
        if (u_) {
          fail("lone bracket");
          return;
        }
        ++i_;
        return;
      case ')':
        fail("unmatched parenthesis");
        return;
      default:
        ++i_;
        return;
    }
  }

  // Reads "name>" after "(?<" or "\k<".
  bool group_name(std::u32string& name) {
    bool first = true;
    while (true) {
      if (at_end()) return fail("unterminated group name");
      char32_t c = peek();
      if (c == '>') {
        ++i_;
        break;
      }
      if (c == '\\') {
        if (peek(1) != 'u') return fail("invalid group name");
        i_ += 2;
        // The braced form is allowed in names in either mode, unlike in ordinary escapes, where it
        // depends on the flags.
        c = unicode_escape_value(true);
        if (c == kNone) return fail("invalid group name");
      } else {
        ++i_;
        // Outside Unicode mode a surrogate pair reaches here as two units.
        if (c >= 0xD800 && c <= 0xDBFF && peek() >= 0xDC00 && peek() <= 0xDFFF) {
          // The units D835 and DC9C give 0x10000 + 0xD400 + 0x9C = 0x1D49C, which is then tested
          // as one character.
          c = 0x10000 + ((c - 0xD800) << 10) + (peek() - 0xDC00);
          ++i_;
        }
      }
      if (first ? !is_id_start(c) : !is_id_part(c)) return fail("invalid group name");
      name.push_back(c);
      first = false;
    }
    // Still set when '>' came at once, as in '(?<>x)'.
    if (first) return fail("empty group name");
    return true;
  }

  // After "\u": reads XXXX (a surrogate pair of two escapes combines) or, when braces are
  // allowed, {X...}. Returns kNone when invalid.
  char32_t unicode_escape_value(bool braces_allowed) {
    if (peek() == '{' && braces_allowed) {
      size_t k = i_ + 1;
      uint32_t value = 0;
      size_t digits = 0;
      while (k < s_.size() && hex(s_[k]) >= 0) {
        value = value * 16 + static_cast<uint32_t>(hex(s_[k]));
        // Testing after each digit keeps the next multiplication within 32 bits, while any number
        // of leading zeros is accepted.
        if (value > 0x10FFFF) return kNone;
        ++k;
        ++digits;
      }
      // The cursor moves only after the closing brace is found, so a failed read leaves i_ just
      // after the 'u'.
      if (digits == 0 || k >= s_.size() || s_[k] != '}') return kNone;
      i_ = k + 1;
      return value;
    }
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int h = hex(peek(k));
      if (h < 0) return kNone;
      value = value * 16 + static_cast<uint32_t>(h);
    }
    i_ += 4;
    if (u_ && value >= 0xD800 && value <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      const size_t save = i_;
      i_ += 2;
      uint32_t low = 0;
      bool ok = true;
      for (size_t k = 0; k < 4; ++k) {
        const int h = hex(peek(k));
        if (h < 0) {
          ok = false;
          break;
        }
        low = low * 16 + static_cast<uint32_t>(h);
      }
      if (ok && low >= 0xDC00 && low <= 0xDFFF) {
        i_ += 4;
        return 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      }
      // The second escape was no low surrogate, so it is left to be read as a character of its own
      // and the first value stands alone.
      i_ = save;
    }
    return value;
  }

  // After a backslash outside a class. Returns the character it stands for, or kNone for a class
  // escape or a back reference.
  char32_t atom_escape() {
    if (at_end()) {
      fail("trailing backslash");
      return kNone;
    }
    const char32_t c = peek();
    if (is_digit(c) && c != '0') {
      const size_t start = i_;
      uint64_t value = 0;
      while (is_digit(peek())) {
        // Growth stops at 100000 to avoid overflow, while the remaining digits are still passed
        // over.
        if (value < 100000) value = value * 10 + (peek() - '0');
        ++i_;
      }
      // groups_ covers the whole pattern, so '\2(a)(b)' is a valid reference to a group that opens
      // later.
      if (value <= groups_) return kNone;
      if (u_) {
        fail("invalid back reference");
        return kNone;
      }
      // With one group, '\12' is rewound and read as octal 12, which is 10.
      i_ = start;  // a legacy octal escape or an identity escape
      return legacy_octal_or_identity();
    }
    if (c == 'k') {
      // Without Unicode mode and without any named group, '\k' is just the letter 'k'; named_ is
      // already final here because count_groups() ran first.
      if (u_ || named_) {
        ++i_;
        if (peek() != '<') {
          fail("invalid named reference");
          return kNone;
        }
        ++i_;
        std::u32string name;
        // Only the name is stored, as its group may still be ahead; run() looks it up at the end.
        if (group_name(name)) backrefs_.push_back(name);
        return kNone;
      }
      ++i_;
      return 'k';
    }
    return character_escape(false);
  }

  char32_t legacy_octal_or_identity() {
    const char32_t c = peek();
    if (c >= '0' && c <= '7') {
      uint32_t value = 0;
      // The limit keeps the value within a byte. '\377' gives 255, but '\400' stops after '40'
      // with 32, since a third digit would make 256, and the last '0' is read as a separate
      // character.
      for (int k = 0; k < 3 && peek() >= '0' && peek() <= '7' && value * 8 + (peek() - '0') <= 0377; ++k) {
        value = value * 8 + (peek() - '0');
        ++i_;
      }
      return value;
    }
    // '8' and '9' are not octal digits, so they stand for themselves.
    ++i_;
    return c;
  }

  // The escapes shared by atoms and class atoms.
  char32_t character_escape(bool in_class) {
    // Expects i_ on a character after the backslash, so callers test for the end first. kNone
    // without an error means a class escape; with error_ set it means a failure.
    const char32_t c = peek();
    ++i_;
    switch (c) {
      case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        return kNone;
      case 'p': case 'P': {
        if (!u_) return c;
        if (peek() != '{') {
          fail("invalid property escape");
          return kNone;
        }
        ++i_;
        std::string text;
        while (!at_end() && peek() != '}') {
          const char32_t p = peek();
          // Allowing just these ASCII characters makes the narrowing to char below lossless, and
          // spaces or hyphens are refused.
          if (!(p == '_' || p == '=' || (p >= 'a' && p <= 'z') || (p >= 'A' && p <= 'Z') || is_digit(p))) {
            fail("invalid property escape");
            return kNone;
          }
          text.push_back(static_cast<char>(p));
          ++i_;
        }
        if (at_end() || !valid_property(text, c == 'p')) {
          fail("invalid property escape");
          return kNone;
        }
        ++i_;
        return kNone;
      }
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      case 'v': return '\v';
      case 'c': {
        const char32_t letter = peek();
        if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) {
          ++i_;
          // Both 'J' (74) and 'j' (106) leave 10, the line feed.
          return letter % 32;
        }
        // Inside a class outside Unicode mode, digits and '_' count as control letters too: '_' is
        // 95, giving 31.
        if (in_class && !u_ && (is_digit(letter) || letter == '_')) {
          ++i_;
          return letter % 32;
        }
        if (u_) {
          fail("invalid control escape");
          return kNone;
        }
        --i_;  // '\c' stands for a backslash; the 'c' is read next
        return '\\';
      }
      case '0':
        if (!is_digit(peek())) return 0;
        if (u_) {
          fail("invalid decimal escape");
          return kNone;
        }
        // Steps back onto the '0' so that the octal reader sees all the digits: '\012' gives 10.
        --i_;
        return legacy_octal_or_identity();
      case 'x': {
        const int h1 = hex(peek());
        const int h2 = hex(peek(1));
        if (h1 >= 0 && h2 >= 0) {
          i_ += 2;
          return static_cast<char32_t>(h1 * 16 + h2);
        }
        if (u_) {
          fail("invalid hexadecimal escape");
          return kNone;
        }
        // Nothing after the 'x' was consumed, so in '\xg' the 'g' is read next as an ordinary
        // character.
        return 'x';
      }
      case 'u': {
        const size_t save = i_;
        const char32_t value = unicode_escape_value(u_);
        if (value != kNone) return value;
        if (u_) {
          fail("invalid unicode escape");
          return kNone;
        }
        i_ = save;
        return 'u';
      }
      default:
        break;
    }
    if (in_class && c == 'b') return '\b';
    if (in_class && c == '-' && u_) return '-';
    if (u_) {
      // In Unicode mode an escape with no meaning of its own is accepted just for syntax
      // characters, so '\a' fails while '\.' passes.
      if (!is_syntax_char(c)) {
        fail("invalid escape");
        return kNone;
      }
      return c;
    }
    // A class has no back references, so '[\12]' is octal even when the pattern has twelve groups.
    if (is_digit(c) && in_class) {
      --i_;
      return legacy_octal_or_identity();
    }
    return c;
  }

  // A property expression of '\p{...}': a general category or script value, or a binary
  // property, spelled exactly as the language lists them; properties of strings only under 'v'.
  bool valid_property(const std::string& text, bool positive) {
    const size_t eq = text.find('=');
    if (eq != std::string::npos) {
      const std::string name = text.substr(0, eq);
      const std::string value = text.substr(eq + 1);
      // The mask property is used because it also covers grouped categories such as 'L' besides
      // single ones such as 'Lu'.
      if (name == "General_Category" || name == "gc") return exact_value(UCHAR_GENERAL_CATEGORY_MASK, value);
      if (name == "Script" || name == "sc" || name == "Script_Extensions" || name == "scx") {
        return exact_value(UCHAR_SCRIPT, value);
      }
      return false;
    }
    // A lone name may be a category but not a script: 'Lu' passes, while 'Greek' needs 'Script='
    // in front.
    if (exact_value(UCHAR_GENERAL_CATEGORY_MASK, text)) return true;
    for (std::string_view name : kBinaryProperties) {
      if (name == text) return true;
    }
    if (v_ && positive) {
      for (std::string_view name : kStringProperties) {
        if (name == text) {
          string_property_ = true;
          return true;
        }
      }
    }
    return false;
  }

  static bool exact_value(UProperty property, const std::string& value) {
    if (value.empty()) return false;
    // ICU matches names loosely, ignoring case and separators, so a hit alone proves too little.
    // The value found is turned back into its names and compared exactly: 'greek' finds the script
    // but equals none of its spellings.
    const int32_t found = u_getPropertyValueEnum(property, value.c_str());
    if (found == UCHAR_INVALID_CODE) return false;
    for (int choice = 0; choice < 4; ++choice) {
      const char* name = u_getPropertyValueName(property, found, static_cast<UPropertyNameChoice>(choice));
      // The choices run through the short name, the long name and further aliases; ICU returns
      // null where there is none.
      if (name && value == name) return true;
    }
    return false;
  }

  char32_t class_atom() {
    const char32_t c = peek();
    if (c == '\\') {
      ++i_;
      if (at_end()) {
        fail("trailing backslash");
        return kNone;
      }
      if (peek() == 'B' && u_) {
        fail("invalid class escape");
        return kNone;
      }
      return character_escape(true);
    }
    ++i_;
    return c;
  }

  void char_class() {
    if (v_) {
      class_set_class(0);
      return;
    }
    ++i_;  // '['
    if (peek() == '^') ++i_;
    while (true) {
      if (at_end()) {
        fail("unterminated character class");
        return;
      }
      if (peek() == ']') {
        ++i_;
        return;
      }
      const char32_t first = class_atom();
      if (!error_.empty()) return;
      // A '-' just before ']' is a literal, as in '[a-]'. At the end of the pattern no range is
      // tried, and the next turn reports the unterminated class.
      if (peek() == '-' && peek(1) != ']' && peek(1) != kNone) {
        ++i_;
        const char32_t second = class_atom();
        if (!error_.empty()) return;
        // Outside Unicode mode '[\d-x]' is accepted, with the '-' taken as a literal, so there is
        // no order to check.
        if (first == kNone || second == kNone) {
          if (u_) {
            fail("class escape in a range");
            return;
          }
          continue;
        }
        // The values are code units outside Unicode mode. A range from U+1F600 to U+1F601 is then
        // read as D83D, DE00-D83D and DE01, and fails because DE00 is above D83D.
        if (first > second) {
          fail("range out of order in character class");
          return;
        }
      }
    }
  }

  // --- the 'v' flag's class sets: nested classes, '--' and '&&', '\q{...}' and properties of
  // strings. Each class reports whether it may contain strings, which a negated class may not.

  struct SetOperand {
    bool character = false;  // a single ClassSetCharacter (may start a range)
    char32_t value = kNone;
    bool strings = false;  // may contain strings longer or shorter than one character
  };

  static bool is_set_syntax_char(char32_t c) {
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '-' ||
           c == '\\' || c == '|';
  }
  // These may follow a backslash inside a 'v' class, although is_syntax_char() does not accept
  // most of them.
  static bool is_set_reserved_punctuator(char32_t c) {
    return c == '&' || c == '-' || c == '!' || c == '#' || c == '%' || c == ',' || c == ':' || c == ';' ||
           c == '<' || c == '=' || c == '>' || c == '@' || c == '`' || c == '~';
  }
  // The first of the doubled punctuators that the class-set syntax reserves ('&&', '!!', ...).
  static bool is_set_double_punctuator(char32_t c) {
    return c == '&' || c == '!' || c == '#' || c == '$' || c == '%' || c == '*' || c == '+' || c == ',' ||
           c == '.' || c == ':' || c == ';' || c == '<' || c == '=' || c == '>' || c == '?' || c == '@' ||
           c == '^' || c == '`' || c == '~';
  }
  bool at_operator() const { return (peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-'); }

  // One ClassSetCharacter; kNone after a failure.
  char32_t set_character() {
    const char32_t c = peek();
    if (at_end()) {
      fail("unterminated character class");
      return kNone;
    }
    if (c == '\\') {
      const char32_t next = peek(1);
      // Must come before character_escape(), which would refuse '\&' in Unicode mode.
      if (is_set_reserved_punctuator(next)) {
        i_ += 2;
        return next;
      }
      if (next == 'b') {
        i_ += 2;
        return '\b';
      }
      ++i_;
      if (at_end()) {
        fail("trailing backslash");
        return kNone;
      }
      const char32_t value = character_escape(true);
      // character_escape() reports '\d' as kNone without an error. A range end or a piece of a
      // '\q' string has to be one character, so that becomes a failure here.
      if (error_.empty() && value == kNone) fail("class escape in a range");
      return error_.empty() ? value : kNone;
    }
    if (is_set_double_punctuator(c) && peek(1) == c) {
      fail("reserved double punctuator in a class");
      return kNone;
    }
    if (is_set_syntax_char(c)) {
      fail("invalid character in a class");
      return kNone;
    }
    ++i_;
    return c;
  }

  // One ClassSetOperand: a nested class, a class escape, '\q{...}' or a character.
  bool set_operand(SetOperand& out, int depth) {
    // The caller reuses one operand across a union, so results of the previous one must not carry
    // over.
    out = SetOperand{};
    const char32_t c = peek();
    if (c == '[') {
      out.strings = class_set_class(depth + 1);
      return error_.empty();
    }
    if (c == '\\') {
      const char32_t next = peek(1);
      if (next == 'q') {
        i_ += 2;
        out.strings = string_disjunction();
        return error_.empty();
      }
      // character stays false, so '[\d-x]' starts no range; the '-' is then read as an operand and
      // refused.
      if (next == 'd' || next == 'D' || next == 's' || next == 'S' || next == 'w' || next == 'W') {
        i_ += 2;
        return true;
      }
      if (next == 'p' || next == 'P') {
        ++i_;
        // valid_property() sets this flag but does not clear it, so a leftover from an earlier
        // escape would mark this operand as containing strings.
        string_property_ = false;
        character_escape(true);
        out.strings = string_property_;
        return error_.empty();
      }
    }
    out.character = true;
    out.value = set_character();
    return error_.empty();
  }

  // After "\q": '{' strings separated by '|' '}'. True when one is not a single character.
  bool string_disjunction() {
    if (peek() != '{') {
      fail("invalid class string disjunction");
      return false;
    }
    ++i_;
    bool strings = false;
    size_t length = 0;
    while (error_.empty()) {
      if (at_end()) {
        fail("unterminated class string disjunction");
        return false;
      }
      if (peek() == '}' || peek() == '|') {
        // In '\q{abc|d}' the first string has length 3 and marks the result. An empty string
        // counts too, since its length is 0.
        if (length != 1) strings = true;
        length = 0;
        if (peek() == '}') {
          ++i_;
          return strings;
        }
        ++i_;
        continue;
      }
      set_character();
      ++length;
    }
    return false;
  }

  // '[' ClassContents ']' at i_ in 'v' mode; returns whether the class may contain strings.
  bool class_set_class(int depth) {
    // Class depth starts at 0 for each outermost class, apart from the group depth, so the stack
    // test is what covers the two combined.
    if (depth > kMaxGroupDepth || support::stack_is_short()) {
      fail("pattern nested too deeply");
      return false;
    }
    ++i_;  // '['
    const bool negated = peek() == '^';
    if (negated) ++i_;
    const bool strings = class_set_contents(depth);
    if (!error_.empty()) return false;
    // Contents that end early without an error stopped after a set operation, as in '[a&&bc]',
    // where 'c' follows without an operator.
    if (peek() != ']') {
      fail(at_end() ? "unterminated character class" : "invalid set operation in a class");
      return false;
    }
    ++i_;
    if (negated && strings) {
      fail("negated class that may contain strings");
      return false;
    }
    return negated ? false : strings;
  }

  // A union, an intersection ('&&') or a subtraction ('--') of operands, up to the closing ']'.
  bool class_set_contents(int depth) {
    if (peek() == ']') return false;
    SetOperand first;
    if (!set_operand(first, depth)) return false;
    if (at_operator()) {
      const char32_t op = peek();
      bool strings = first.strings;
      // The first operator fixes the kind for the whole class: '[a&&b--c]' leaves this loop at
      // '--' and class_set_class() refuses it.
      while (error_.empty() && peek() == op && peek(1) == op) {
        i_ += 2;
        if (op == '&' && peek() == '&') {
          fail("reserved double punctuator in a class");
          return false;
        }
        SetOperand next;
        if (!set_operand(next, depth)) return false;
        // An intersection contains strings only where both sides do; a subtraction where its
        // first operand does.
        if (op == '&') strings = strings && next.strings;
      }
      return strings;
    }
    bool strings = false;
    SetOperand operand = first;
    while (true) {
      // Only a single character can start a range. The operand is replaced after the range, so in
      // '[a-c-e]' the second '-' is read as an operand and fails.
      if (operand.character && peek() == '-') {
        ++i_;
        const char32_t high = set_character();
        if (!error_.empty()) return false;
        if (operand.value > high) {
          fail("range out of order in character class");
          return false;
        }
      }
      strings = strings || operand.strings;
      if (peek() == ']' || at_end()) return strings;
      // '[ab&&c]' fails here: an operator has to follow the first operand directly, and a union
      // needs its own brackets to take part.
      if (at_operator()) {
        fail("set operators mixed with a union");
        return false;
      }
      if (!set_operand(operand, depth)) return false;
    }
  }

 public:
  // Has to be set before run(), as count_groups() and char_class() depend on it. check_regexp()
  // sets it together with u_.
  bool v_ = false;

 private:
  bool string_property_ = false;  // the last '\p{...}' named a property of strings
  std::vector<char32_t> s_;
  bool u_;
  size_t i_ = 0;
  uint32_t groups_ = 0;
  bool named_ = false;
  std::unordered_set<std::u32string> names_;  // every group name, for references
  std::vector<std::u32string> visible_;        // the names of the alternatives being read
  // A count, not a set, because alternatives that declared the same name can leave it in visible_
  // more than once.
  std::unordered_map<std::u32string, size_t> visible_count_;
  std::vector<std::u32string> backrefs_;
  // Holds views of string literals, so the result of run() outlives the checker.
  std::string_view error_;
};

}  // namespace

// Returns an empty view for a valid pattern, otherwise a message. The flags are searched just for
// 'u' and 'v'; others are ignored, not checked.
std::string_view check_regexp(std::string_view body, std::string_view flags) {
  const bool v = flags.find('v') != std::string_view::npos;
  const bool unicode = v || flags.find('u') != std::string_view::npos;
  std::vector<char32_t> text;
  text.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    auto d = support::decode_utf8(body, i);
    // This is the loop's sole advance, so decode_utf8 must report a nonzero length even for
    // malformed bytes.
    i += d.length;
    if (!unicode && d.code_point >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower bits 0x200 give the units D83D and
      // DE00.
      const char32_t value = d.code_point - 0x10000;
      text.push_back(0xD800 + (value >> 10));
      text.push_back(0xDC00 + (value & 0x3FF));
    } else {
      text.push_back(d.code_point);
    }
  }
  Checker checker(std::move(text), unicode);
  checker.v_ = v;
  return checker.run();
}

}  // namespace yelmo::javascript
