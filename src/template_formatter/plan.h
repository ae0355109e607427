// StructuralEditPlan: everything the formatter decides about one text before any byte changes.
// The structural walk appends to it; the edit-pass loop turns it into source edits; the driver
// compares the plans of input and output. All positions are byte offsets into the planned text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "template_formatter/format_error.h"

namespace yelmo::template_formatter {

// Comment kinds of the inventory key: 0 template ("{#"), 1 markup ("<!--", at least 4 bytes),
// 2 anything else (Python comments, and every text shorter than 2 bytes).
inline uint8_t comment_kind_of(std::string_view token_text) {
  if (token_text.size() < 2) return 2;
  if (token_text.substr(0, 2) == "{#") return 0;
  if (token_text.size() >= 4 && token_text.substr(0, 4) == "<!--") return 1;
  return 2;
}

struct CommentKey {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t kind = 0;
  bool operator<(const CommentKey& other) const {
    return std::tie(start, end, kind) < std::tie(other.start, other.end, other.kind);
  }
};

struct CommentRecord {
  bool associated = false;
  ByteRange container{0, 0};
  std::optional<ByteRange> owner;
  std::string text;
  uint8_t kind = 0;
  uint8_t placement = 0;  // starts as the kind; the walk writes 3 or more
};

struct StartTagItem {
  enum class Kind : uint8_t { Attribute, Comment };
  Kind kind = Kind::Attribute;
  ByteRange span{0, 0};
  ByteRange key{0, 0};              // attributes only
  std::optional<ByteRange> value;   // attributes with a value, quotes included
};

struct StartTagLayout {
  std::optional<ByteRange> empty_body;  // the end tag, when it follows the start tag directly
  std::vector<StartTagItem> items;
  uint32_t tag_start = 0, tag_end = 0;
  uint32_t name_start = 0, name_end = 0;
  uint32_t delimiter_start = 0, delimiter_end = 0;
  uint32_t column = 0;
};

struct LineBreak {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t indent = 0;
};

struct ProtectedRange {
  uint32_t start = 0;
  uint32_t end = 0;
  uint8_t open_end = 0;  // 1: an insertion exactly at `end` is allowed ("fmt: skip" targets)
};

struct EmbeddedRegion {
  uint32_t start = 0, end = 0;
  uint32_t column = 0;
  uint8_t language = 0;  // 0 JavaScript, 1 CSS, 2 unrecognised or dynamic type
  uint8_t element = 0;   // 0 script, 1 style
  uint8_t has_expression = 0;
};

struct SourceEdit {
  std::string replacement;
  uint32_t start = 0;
  uint32_t end = 0;
};

struct StructuralEditPlan {
  // Ordered by key; nothing observable depends on the order (readers count or sort).
  std::map<CommentKey, CommentRecord> comment_inventory;
  std::vector<StartTagLayout> start_tags;
  std::vector<LineBreak> line_breaks;
  std::vector<SourceEdit> replacements;
  std::vector<ProtectedRange> protected_ranges;
  std::vector<EmbeddedRegion> embedded_regions;
  std::vector<std::string> verbatim_bodies;
  // The plan projected its columns and some of them differ from the present ones; a plan that
  // did not is the plan of the present columns.
  bool projected_columns_moved = false;
};

}  // namespace yelmo::template_formatter
