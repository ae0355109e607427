// Escape decoding and number values for literal tokens; see literals.h.
#include "python_syntax/literals.h"

#include <locale.h>
#include <unicode/uchar.h>

#include <cstdlib>
#include <vector>

#include "support/utf8.h"

namespace yelmo::python_syntax {

namespace {

// Turns the text of literal tokens into values. For a string token, read_prefix finds the flags
// and the start of the body, then decode_body copies the body and hands backslashes to
// decode_escape; f-string segments enter decode_body directly, with doubled braces reduced.
// Decoded text is appended to the output, so callers clear it first when they reuse it. The number
// functions stand apart and work from the literal's text alone.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escape starting at body[i] (a backslash); appends to out and advances i. Returns false
// on a malformed escape.
bool decode_escape(std::string_view body, size_t& i, bool bytes, std::string& out, LiteralError& error) {
  size_t start = i;
  ++i;
  if (i >= body.size()) {
    // A backslash that ends the body has nothing to escape and is kept; reading body[i] here would
    // run past the view.
    out.push_back('\\');
    return true;
  }
  char c = body[i++];
  switch (c) {
    case '\n': return true;
    case '\r':
      if (i < body.size() && body[i] == '\n') ++i;
      return true;
    case '\\': out.push_back('\\'); return true;
    case '\'': out.push_back('\''); return true;
    case '"': out.push_back('"'); return true;
    case 'a': out.push_back('\a'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'v': out.push_back('\v'); return true;
    default: break;
  }
  if (c >= '0' && c <= '7') {
    unsigned value = static_cast<unsigned>(c - '0');
    // The first digit is already taken, so at most three are read: "\101" gives 1 * 64 + 0 * 8 + 1
    // = 65, which is "A".
    for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k) {
      value = value * 8 + static_cast<unsigned>(body[i++] - '0');
    }
    if (bytes) {
      // Three octal digits reach 511, more than a byte holds, so the low eight bits are kept:
      // "\400" is 256 and becomes 0.
      out.push_back(static_cast<char>(value & 0xFF));
    } else {
      support::append_utf8(out, static_cast<char32_t>(value));
    }
    return true;
  }
  if (c == 'x' || (!bytes && (c == 'u' || c == 'U'))) {
    int digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
    uint32_t value = 0;
    for (int k = 0; k < digits; ++k) {
      // The end of the body counts as a non-digit, so a short escape such as "\x4" fails instead
      // of taking fewer digits.
      int h = i < body.size() ? hex_value(body[i]) : -1;
      if (h < 0) {
        error = {std::string("(unicode error) truncated \\") + (c == 'x' ? "xXX" : c == 'u' ? "uXXXX" : "UXXXXXXXX") +
                     " escape",
                 static_cast<uint32_t>(start)};
        if (bytes) error.message = "(value error) invalid \\x escape";
        return false;
      }
      value = value * 16 + static_cast<uint32_t>(h);
      ++i;
    }
    if (bytes) {
      out.push_back(static_cast<char>(value));
    } else {
      // Eight hex digits just fill a uint32_t, so value cannot have wrapped before this test.
      if (value > 0x10FFFF) {
        error = {"(unicode error) illegal Unicode character", static_cast<uint32_t>(start)};
        return false;
      }
      support::append_utf8(out, static_cast<char32_t>(value));
    }
    return true;
  }
  if (c == 'N' && !bytes) {
    size_t close = i < body.size() && body[i] == '{' ? body.find('}', i) : std::string_view::npos;
    // i is at "{" here, so close == i + 1 means the empty name "\N{}", which is refused like a
    // missing brace.
    if (close == std::string_view::npos || close == i + 1) {
      error = {"(unicode error) malformed \\N character escape", static_cast<uint32_t>(start)};
      return false;
    }
    std::string name(body.substr(i + 1, close - i - 1));
    UErrorCode status = U_ZERO_ERROR;
    UChar32 cp = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
    if (U_FAILURE(status)) {
      // ICU calls do nothing when handed a failing status, so it is reset before the name is tried
      // again as an alias.
      status = U_ZERO_ERROR;
      cp = u_charFromName(U_CHAR_NAME_ALIAS, name.c_str(), &status);
    }
    if (U_FAILURE(status) || cp < 0) {
      error = {"(unicode error) unknown Unicode character name", static_cast<uint32_t>(start)};
      return false;
    }
    support::append_utf8(out, static_cast<char32_t>(cp));
    i = close + 1;
    return true;
  }
  // An unknown escape keeps its backslash (the interpreter only warns).
  out.push_back('\\');
  // Steps back so that decode_body reads the character itself and still applies its own checks,
  // such as refusing non-ASCII in bytes.
  --i;
  return true;
}

bool decode_body(std::string_view body, const StringFlags& flags, bool reduce_braces, std::string& out,
                 LiteralError& error) {
  out.reserve(out.size() + body.size());
  size_t i = 0;
  while (i < body.size()) {
    char c = body[i];
    if (c == '\\' && !flags.raw) {
      size_t next = i + 1;
      // A backslash does not escape a brace in an f-string: it is kept, and the brace goes through
      // the loop as usual, so "\{{" gives "\{".
      if (reduce_braces && next < body.size() && (body[next] == '{' || body[next] == '}')) {
        out.push_back('\\');
        ++i;
        continue;
      }
      if (!decode_escape(body, i, flags.bytes, out, error)) return false;
      continue;
    }
    if (c == '\r') {
      // The interpreter reads every line break of the source as "\n", inside literals too.
      out.push_back('\n');
      i += (i + 1 < body.size() && body[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (reduce_braces && (c == '{' || c == '}') && i + 1 < body.size() && body[i + 1] == c) {
      out.push_back(c);
      i += 2;
      continue;
    }
    if (flags.bytes && static_cast<unsigned char>(c) >= 0x80) {
      error = {"bytes can only contain ASCII literal characters", static_cast<uint32_t>(i)};
      return false;
    }
    out.push_back(c);
    ++i;
  }
  return true;
}

StringFlags read_prefix(std::string_view token, size_t& body_start) {
  StringFlags flags;
  size_t i = 0;
  while (i < token.size() && token[i] != '\'' && token[i] != '"') {
    switch (token[i]) {
      case 'r': case 'R': flags.raw = true; break;
      case 'b': case 'B': flags.bytes = true; break;
      case 'u': case 'U': flags.unicode = true; break;
      default: break;
    }
    ++i;
  }
  flags.quote = i < token.size() ? token[i] : '\'';
  // Three quotes count as an opening only when three more can close it; this keeps the body length
  // from going below zero.
  flags.triple = i + 2 < token.size() && token[i + 1] == flags.quote && token[i + 2] == flags.quote &&
                 token.size() >= i + 6;
  body_start = i + (flags.triple ? 3 : 1);
  return flags;
}

}  // namespace

// The token must include its closing quotes, because the body length is an unsigned subtraction.
std::string_view string_token_body(std::string_view token, StringFlags& flags) {
  size_t body_start = 0;
  flags = read_prefix(token, body_start);
  size_t quote_length = flags.triple ? 3 : 1;
  return token.substr(body_start, token.size() - body_start - quote_length);
}

bool body_is_verbatim(std::string_view body, const StringFlags& flags) {
  if (!flags.raw && body.find('\\') != std::string_view::npos) return false;
  // Matters for raw literals too, since decode_body turns "\r" into "\n" whatever the flags.
  // Braces are not looked at; callers with f-string text test for them.
  if (body.find('\r') != std::string_view::npos) return false;
  if (flags.bytes) {
    for (char c : body) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  return true;
}

bool decode_string_token(std::string_view token, StringFlags& flags, std::string& out, LiteralError& error) {
  size_t body_start = 0;
  flags = read_prefix(token, body_start);
  size_t quote_length = flags.triple ? 3 : 1;
  std::string_view body = token.substr(body_start, token.size() - body_start - quote_length);
  if (!decode_body(body, flags, false, out, error)) {
    error.offset += static_cast<uint32_t>(body_start);
    return false;
  }
  return true;
}

StringFlags interpolated_start_flags(std::string_view start_token) {
  StringFlags flags;
  size_t i = 0;
  while (i < start_token.size() && start_token[i] != '\'' && start_token[i] != '"') {
    if (start_token[i] == 'r' || start_token[i] == 'R') flags.raw = true;
    ++i;
  }
  flags.quote = i < start_token.size() ? start_token[i] : '\'';
  // The start token ends with its quotes, so one or three characters remain after the prefix:
  // "rf'''" has i = 2 and 5 - 2 = 3.
  flags.triple = start_token.size() - i == 3;
  return flags;
}

bool decode_interpolated_segment(std::string_view segment, const StringFlags& flags, bool in_format_spec,
                                 std::string& out, LiteralError& error) {
  // A format specifier's text holds a brace only as the escape "{{" (see the tokenizer), never "}".
  (void)in_format_spec;
  return decode_body(segment, flags, true, out, error);
}

std::string int_literal_decimal(std::string_view text) {
  unsigned base = 10;
  size_t i = 0;
  if (text.size() > 1 && text[0] == '0') {
    char p = text[1];
    if (p == 'x' || p == 'X') base = 16;
    if (p == 'o' || p == 'O') base = 8;
    if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i = 2;
  }
  // Little-endian limbs of 10^9.
  std::vector<uint32_t> limbs;
  for (; i < text.size(); ++i) {
    int digit = hex_value(text[i]);
    if (digit < 0) continue;  // underscores
    uint64_t carry = static_cast<uint64_t>(digit);
    // Multiplies the whole number by base and adds the digit, lowest limb first: "0x1f" goes from
    // 1 to 1 * 16 + 15 = 31. A limb stays below 10^9, so the product fits easily in 64 bits.
    for (uint32_t& limb : limbs) {
      uint64_t value = static_cast<uint64_t>(limb) * base + carry;
      limb = static_cast<uint32_t>(value % 1000000000u);
      carry = value / 1000000000u;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<uint32_t>(carry % 1000000000u));
      carry /= 1000000000u;
    }
  }
  // Zero digits produce no carry and so no limb; "0" and "0x00" both end up here.
  if (limbs.empty()) return "0";
  std::string out = std::to_string(limbs.back());
  for (size_t k = limbs.size() - 1; k-- > 0;) {
    std::string part = std::to_string(limbs[k]);
    // Limbs below the top one need their leading zeros: 1000000005 is stored as {5, 1} and printed
    // as "1" then "000000005".
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

double float_literal_value(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c != '_' && c != 'j' && c != 'J') clean.push_back(c);
  }
  // Plain strtod follows the process locale and could stop at the point in "1.5" where a comma is
  // expected. The C locale is made once and then shared.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(clean.c_str(), nullptr, c_locale);
}

}  // namespace yelmo::python_syntax
