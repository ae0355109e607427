/*
 * Builds each form by appending to the caller's string. Text and character forms share one escaper
 * and differ only in the quote they pass to it. The record and sequence writers keep a reference
 * to that string, which must outlive them, and a flag for the first element; the caller appends
 * each value to the string that field() or item() returns before making the next call, and ends
 * with finish().
 */
#include "support/debug_form.h"

#include <unicode/uchar.h>

#include "support/utf8.h"

namespace yelmo::support {
namespace {

// Characters that would make the form unreadable or ambiguous when printed as themselves.
bool needs_unicode_escape(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  // Combining marks need their own test: their general categories (Mn, Me) would fall to the
  // default below and print raw, joined to the character before them.
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:        // Cc
    case U_UNASSIGNED:          // Cn
    case U_PRIVATE_USE_CHAR:    // Co
    case U_SURROGATE:           // Cs
    case U_FORMAT_CHAR:         // Cf
    case U_LINE_SEPARATOR:      // Zl
    case U_PARAGRAPH_SEPARATOR: // Zp
      return true;
    case U_SPACE_SEPARATOR:     // Zs, but the ASCII space prints as itself
      return code_point != U' ';
    default:
      return false;
  }
}

void append_escaped(std::string& out, char32_t code_point, char quote) {
  switch (code_point) {
    case U'\0': out += "\\0"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\\': out += "\\\\"; return;
    default: break;
  }
  if (code_point == static_cast<char32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
    return;
  }
  if (needs_unicode_escape(code_point)) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    uint32_t rest = code_point;
    do {
      digits[count++] = kHex[rest & 0xF];
      rest >>= 4;
    } while (rest != 0);
    out += "\\u{";
    while (count > 0) out.push_back(digits[--count]);
    out.push_back('}');
    return;
  }
  append_utf8(out, code_point);
}

}  // namespace

void append_debug_text(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (size_t offset = 0; offset < utf8.size();) {
    DecodedChar decoded = decode_utf8(utf8, offset);
    append_escaped(out, decoded.code_point, '"');
    offset += decoded.length;
  }
  out.push_back('"');
}

void append_debug_char(std::string& out, char32_t code_point) {
  out.push_back('\'');
  append_escaped(out, code_point, '\'');
  out.push_back('\'');
}

void append_debug_unsigned(std::string& out, uint64_t value) { out += std::to_string(value); }

void append_debug_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

DebugRecord::DebugRecord(std::string& out, std::string_view name) : out_(out) {
  out_ += name;
  out_ += " {";
}

std::string& DebugRecord::field(std::string_view name) {
  // The constructor leaves no space after the brace, so a record without fields closes as "Name
  // {}".
  out_ += first_ ? " " : ", ";
  first_ = false;
  out_ += name;
  out_ += ": ";
  return out_;
}

void DebugRecord::finish() { out_ += first_ ? "}" : " }"; }

DebugSeq::DebugSeq(std::string& out, char open, char close) : out_(out), close_(close) { out_.push_back(open); }

std::string& DebugSeq::item() {
  if (!first_) out_ += ", ";
  first_ = false;
  return out_;
}

void DebugSeq::finish() { out_.push_back(close_); }

}  // namespace yelmo::support
