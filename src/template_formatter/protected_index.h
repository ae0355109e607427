// Questions the structural walk asks of the protected ranges planned so far, each answered in
// logarithmic time instead of by a scan of every range, so that a text with many suppressed
// regions is walked in time linear in its size. The index follows the plan's list as the walk
// appends to it, in any order.
#pragma once

#include <cstdint>
#include <vector>

#include "template_formatter/plan.h"

namespace yelmo::template_formatter {

class ProtectedIndex {
 public:
  // `ranges` (the plan's list, appended to by the walk) must outlive the index; every range lies
  // within a text of `text_size` bytes.
  ProtectedIndex(const std::vector<ProtectedRange>& ranges, size_t text_size);
  // Some range has start < `end` and `start` < its end.
  bool overlaps(uint32_t start, uint32_t end);
  // Some range holds start..end whole.
  bool covers(uint32_t start, uint32_t end);
  // Some range holds `offset` (start <= offset < end), or ends at it with open_end 0.
  bool holds(uint32_t offset);
  // An edit of start..end touches some range (the rule of edit_touches).
  bool touches(uint32_t start, uint32_t end);
  // Appends every range with range.start <= `end` and `start` <= range.end, in no fixed order,
  // in time logarithmic in the text per range found. `start` lies within the text.
  void collect_meeting(uint32_t start, uint32_t end, std::vector<ProtectedRange>& out);

 private:
  // Takes in the ranges appended since the last question; false while there are none at all (the
  // tables are made for the first one).
  bool sync();
  // The largest end of the ranges starting at or before `offset` (0 when there is none).
  uint32_t max_end_from_start_at_or_before(uint32_t offset) const;

  const std::vector<ProtectedRange>& ranges_;
  size_t text_size_ = 0;
  size_t seen_ = 0;
  std::vector<uint32_t> max_end_;    // a Fenwick tree of the largest end, by start offset + 1
  std::vector<bool> closed_end_;     // an offset where a range with open_end 0 ends
  // For collect_meeting: a segment tree over start offsets of the largest end + 1 (0: no range),
  // `leaves_` wide, and per start offset the ranges that start there, as a list through
  // `next_same_start_` (indices into the ranges, -1 ends a list).
  size_t leaves_ = 0;
  std::vector<uint32_t> end_tree_;
  std::vector<int32_t> first_at_;
  std::vector<int32_t> next_same_start_;
};

}  // namespace yelmo::template_formatter
