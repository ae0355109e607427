// The canonical JSON writer's strings and numbers (json_writer.h).
#include "support/json_writer.h"

#include <array>

namespace yelmo::support {
namespace {

// Per byte: 0 when it stands as it is, else the letter after the backslash ('u': six-byte form).
constexpr std::array<char, 256> kJsonEscapes = [] {
  std::array<char, 256> table{};
  for (size_t c = 0; c < 0x20; ++c) table[c] = 'u';
  table[static_cast<unsigned char>('\b')] = 'b';
  table[static_cast<unsigned char>('\t')] = 't';
  table[static_cast<unsigned char>('\n')] = 'n';
  table[static_cast<unsigned char>('\f')] = 'f';
  table[static_cast<unsigned char>('\r')] = 'r';
  table[static_cast<unsigned char>('"')] = '"';
  table[static_cast<unsigned char>('\\')] = '\\';
  return table;
}();

constexpr char kLowerHex[] = "0123456789abcdef";

}  // namespace

void json_write_string(ByteBuffer& out, std::string_view utf8) {
  out.put('"');
  size_t plain_from = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const char letter = kJsonEscapes[byte];
    if (letter == 0) continue;
    out.append(utf8.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    if (letter == 'u') {
      const char six[6] = {'\\', 'u', '0', '0', kLowerHex[byte >> 4], kLowerHex[byte & 0xF]};
      out.append(six, sizeof six);
    } else {
      const char two[2] = {'\\', letter};
      out.append(two, sizeof two);
    }
  }
  out.append(utf8.data() + plain_from, utf8.size() - plain_from);
  out.put('"');
}

void json_write_unsigned(ByteBuffer& out, uint64_t value) {
  char digits[20];
  char* cursor = digits + sizeof digits;
  do {
    *--cursor = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(cursor, static_cast<size_t>(digits + sizeof digits - cursor));
}

void json_write_signed(ByteBuffer& out, int64_t value) {
  if (value < 0) {
    out.put('-');
    // The magnitude of the most negative value does not fit int64_t; unsigned arithmetic does.
    json_write_unsigned(out, 0 - static_cast<uint64_t>(value));
  } else {
    json_write_unsigned(out, static_cast<uint64_t>(value));
  }
}

}  // namespace yelmo::support
