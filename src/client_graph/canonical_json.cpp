#include "client_graph/canonical_json.h"

#include <array>
#include <cmath>

#include "support/json_writer.h"
#include "support/utf8.h"

namespace yelmo::client_graph {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// 0: copied as it stands; else the escape's second byte ('u' for the six-byte form).
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

void write_unit_escape(char16_t unit, support::ByteBuffer& out) {
  const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                          kHex[unit & 0xF]};
  out.append(escape, 6);
}

void write_escape(unsigned char byte, support::ByteBuffer& out) {
  const char kind = kEscape[byte];
  if (kind == 'u') {
    write_unit_escape(byte, out);
  } else {
    out.put('\\');
    out.put(kind);
  }
}

// Rank of a byte at the first difference of two UTF-8 texts in UTF-16 order. Characters
// U+E000..U+FFFF (lead bytes EE and EF) come after the surrogate pairs of characters above U+FFFF
// (lead bytes F0 to F4), so those two lead bytes move above every other; continuation bytes
// (80..BF) never meet lead bytes at a first difference, and no other byte changes rank.
inline unsigned rank(unsigned char byte) { return (byte == 0xEE || byte == 0xEF) ? byte + 0x10u : byte; }

}  // namespace

void write_decimal(uint64_t value, support::ByteBuffer& out) { support::json_write_unsigned(out, value); }

support::Result<uint64_t, std::string_view> integer_of_double(double value) {
  if (!std::isfinite(value) || value != std::trunc(value)) return support::unexpected(kNotDecodedInteger);
  if (value < 0.0 || value > static_cast<double>(kMaxClientGraphInteger)) {
    return support::unexpected(kIntegerOutOfRange);
  }
  return static_cast<uint64_t>(value);
}

// The client graph writes its strings exactly as the shared canonical JSON writer does.
void write_json_string(std::string_view text, support::ByteBuffer& out) { support::json_write_string(out, text); }

void write_json_string_utf16(std::u16string_view units, support::ByteBuffer& out) {
  out.put('"');
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit < 0x80) {
      if (kEscape[unit] != 0) {
        write_escape(static_cast<unsigned char>(unit), out);
      } else {
        out.put(static_cast<char>(unit));
      }
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF) {
      const char32_t code_point = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      support::append_utf8(out, code_point);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      write_unit_escape(unit, out);
    } else {
      support::append_utf8(out, unit);
    }
  }
  out.put('"');
}

std::u16string utf16_units(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const support::DecodedChar decoded = support::decode_utf8(text, i);
    i += decoded.length;
    if (decoded.code_point >= 0x10000) {
      const char32_t offset = decoded.code_point - 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(decoded.code_point));
    }
  }
  return units;
}

bool utf16_less(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return rank(x) < rank(y);
  }
  return a.size() < b.size();
}

}  // namespace yelmo::client_graph
