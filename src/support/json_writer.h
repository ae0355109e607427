// The canonical JSON writer: compact JSON (no white space anywhere) appended to a ByteBuffer.
// Strings escape only the quotation mark, the backslash and the characters below U+0020 (`\b`,
// `\t`, `\n`, `\f`, `\r`, else `\u00` and two lower-case hexadecimal digits); every other
// character, the slash, U+007F and all non-ASCII ones included, is written as its UTF-8 bytes.
// Integers are plain decimal. Revisions hash these bytes, so the forms never change.
//
// The writer cannot fail: the buffer grows as needed and every text handed to it is UTF-8 by
// contract. Member order and key order are the callers' business.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/byte_buffer.h"

namespace yelmo::support {

void json_write_string(ByteBuffer& out, std::string_view utf8);
void json_write_unsigned(ByteBuffer& out, uint64_t value);
void json_write_signed(ByteBuffer& out, int64_t value);
inline void json_write_bool(ByteBuffer& out, bool value) { out.append(value ? "true" : "false"); }
inline void json_write_null(ByteBuffer& out) { out.append("null"); }

// The writer state of an open JSON object: its buffer and whether a member has been written yet.
// Construct it on an object whose "{" is already written (or call open()); member() writes the
// comma that separates members, the key and the colon, and returns the buffer for the value.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(ByteBuffer& out, bool has_member = false) : out_(out), has_member_(has_member) {}

  // Writes "{" and gives the writer of that new object.
  static JsonObjectWriter open(ByteBuffer& out) {
    out.put('{');
    return JsonObjectWriter(out);
  }
  ByteBuffer& member(std::string_view key) {
    if (has_member_) out_.put(',');
    json_write_string(out_, key);
    out_.put(':');
    has_member_ = true;
    return out_;
  }
  void close() { out_.put('}'); }

  bool has_member() const { return has_member_; }
  ByteBuffer& buffer() { return out_; }

 private:
  ByteBuffer& out_;
  bool has_member_;
};

// Writes "[" and the separators of a JSON array: call item() before each element, then close().
class JsonArrayWriter {
 public:
  explicit JsonArrayWriter(ByteBuffer& out) : out_(out) { out_.put('['); }
  ByteBuffer& item() {
    if (has_item_) out_.put(',');
    has_item_ = true;
    return out_;
  }
  void close() { out_.put(']'); }

 private:
  ByteBuffer& out_;
  bool has_item_ = false;
};

}  // namespace yelmo::support
