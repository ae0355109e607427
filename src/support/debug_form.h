// Debug forms: the one-line texts in which values print inside the representations of the tree
// classes. Texts are quoted with backslash escapes (`"a\tb"`), characters likewise in single
// quotes, booleans are `true`/`false`, optional values `None` or `Some(...)`, lists `[a, b]` and
// records `Name { field: value, ... }`. No form ever spans several lines: every control, format,
// private-use, unassigned or separator character (but the ASCII space) and every combining mark
// (Grapheme_Extend) is written as `\u{hex}`. The Unicode classes come from ICU.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yelmo::support {

// Appends `"..."`: `utf8` (valid UTF-8) with the escapes above; a double quote is escaped, a
// single quote is not.
void append_debug_text(std::string& out, std::string_view utf8);
// Appends `'.'`: the same escapes, but a single quote is escaped and a double quote is not.
void append_debug_char(std::string& out, char32_t code_point);
void append_debug_unsigned(std::string& out, uint64_t value);
void append_debug_bool(std::string& out, bool value);

// Writes a record's form: construct with the name, call field(name) before appending each value,
// then finish(). "Name { a: 1, b: 2 }".
class DebugRecord {
 public:
  DebugRecord(std::string& out, std::string_view name);
  std::string& field(std::string_view name);
  void finish();

 private:
  std::string& out_;
  bool first_ = true;
};

// Writes a bracketed sequence: call item() before appending each element, then finish().
// `open`/`close` are "[" "]" for lists, "{" "}" for maps.
class DebugSeq {
 public:
  explicit DebugSeq(std::string& out, char open = '[', char close = ']');
  std::string& item();
  void finish();

 private:
  std::string& out_;
  char close_;
  bool first_ = true;
};

}  // namespace yelmo::support
