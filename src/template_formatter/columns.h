// Columns of a text the structural walk plans, without rescanning lines.
//
// ColumnIndex answers "column of a position" and "characters up to the end of its line" in
// logarithmic time, so that a long line with many elements costs one scan, not one per element.
// ProjectedColumns gives the column a position will stand at once the edits the walk has planned
// before it on its line are applied: planning with it settles a whole line in one pass rather than
// one element per pass. Its edits must be recorded in text order; an edit out of order is ignored
// and the positions it would have moved keep their present columns (the edit passes then settle
// them, as they settle every other change).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace yelmo::template_formatter {

class ColumnIndex {
 public:
  // `text` must outlive the index.
  explicit ColumnIndex(std::string_view text);
  // Characters (code points) between the start of the line of `position` and `position`; a line
  // starts after the last line feed or carriage return before it. `position` is a boundary.
  uint32_t column(uint32_t position) const;
  // Characters from `position` to the next line feed or carriage return, or to the end.
  uint32_t suffix(uint32_t position) const;
  // Characters in text[start, end).
  uint32_t chars(uint32_t start, uint32_t end) const { return chars_before(end) - chars_before(start); }
  // Offset where the line of `position` starts.
  uint32_t line_start(uint32_t position) const;
  std::string_view text() const { return text_; }

 private:
  uint32_t chars_before(uint32_t position) const;

  std::string_view text_;
  std::vector<uint32_t> line_starts_;  // one past every line feed and carriage return, ascending
  std::vector<uint32_t> block_chars_;  // characters before each block of kBlock bytes
};

class ProjectedColumns {
 public:
  // A disabled projection records nothing: every column is the present one.
  ProjectedColumns(const ColumnIndex& index, bool enabled) : index_(index), enabled_(enabled) {}
  // The column `position` will have after the recorded edits.
  uint32_t column(uint32_t position) const;
  bool enabled() const { return enabled_; }
  // True once a recorded edit changes its text: until then every column is the present one.
  bool moved() const { return moved_; }
  // Records that text[start, end) becomes `replacement`.
  void record(uint32_t start, uint32_t end, std::string_view replacement);
  // Records that text[start, end) becomes `newline` followed by `indent` spaces.
  void record_break(uint32_t start, uint32_t end, std::string_view newline, uint32_t indent);

 private:
  const ColumnIndex& index_;
  bool enabled_ = true;
  bool any_ = false;
  bool moved_ = false;
  uint32_t last_end_ = 0;     // end of the last recorded edit
  uint32_t last_column_ = 0;  // the column at `last_end_` after the edits
};

}  // namespace yelmo::template_formatter
