// ProtectedIndex; see protected_index.h.
#include "template_formatter/protected_index.h"

#include <algorithm>

namespace yelmo::template_formatter {

ProtectedIndex::ProtectedIndex(const std::vector<ProtectedRange>& ranges, size_t text_size)
    : ranges_(ranges), text_size_(text_size) {}

bool ProtectedIndex::sync() {
  if (ranges_.empty()) return false;
  if (max_end_.empty()) {
    max_end_.assign(text_size_ + 2, 0);
    closed_end_.assign(text_size_ + 1, false);
    leaves_ = 1;
    while (leaves_ < text_size_ + 1) leaves_ *= 2;
    end_tree_.assign(2 * leaves_, 0);
    first_at_.assign(text_size_ + 1, -1);
  }
  const size_t size = closed_end_.size();  // text size + 1
  for (; seen_ < ranges_.size(); ++seen_) {
    const ProtectedRange& range = ranges_[seen_];
    const size_t start = std::min<size_t>(range.start, size - 1);
    const uint32_t end = std::min<uint32_t>(range.end, static_cast<uint32_t>(size - 1));
    // Ends are stored plus one, so that 0 means "no range".
    for (size_t i = start + 1; i < max_end_.size(); i += i & (~i + 1)) max_end_[i] = std::max(max_end_[i], end + 1);
    if (range.open_end == 0) closed_end_[end] = true;
    next_same_start_.push_back(first_at_[start]);
    first_at_[start] = static_cast<int32_t>(seen_);
    for (size_t node = leaves_ + start; node > 0; node /= 2) end_tree_[node] = std::max(end_tree_[node], end + 1);
  }
  return true;
}

void ProtectedIndex::collect_meeting(uint32_t start, uint32_t end, std::vector<ProtectedRange>& out) {
  if (!sync()) return;
  const size_t size = closed_end_.size();  // text size + 1; stored offsets are clamped below it
  const size_t last = std::min<size_t>(end, size - 1);
  // The tree holds clamped ends: a range that meets `start` has a clamped end of at least this.
  const uint32_t reach = std::min<uint32_t>(start, static_cast<uint32_t>(size - 1)) + 1;
  struct Span {
    size_t node, low, high;
  };
  Span pending[2 * 64];  // a depth-first walk keeps at most two spans per level of the tree
  size_t count = 0;
  pending[count++] = Span{1, 0, leaves_ - 1};
  while (count > 0) {
    const Span span = pending[--count];
    if (span.low > last || end_tree_[span.node] < reach) continue;
    if (span.low == span.high) {
      for (int32_t i = first_at_[span.low]; i >= 0; i = next_same_start_[static_cast<size_t>(i)]) {
        const ProtectedRange& range = ranges_[static_cast<size_t>(i)];
        if (range.start <= end && start <= range.end) out.push_back(range);
      }
      continue;
    }
    const size_t middle = span.low + (span.high - span.low) / 2;
    pending[count++] = Span{2 * span.node + 1, middle + 1, span.high};
    pending[count++] = Span{2 * span.node, span.low, middle};
  }
}

uint32_t ProtectedIndex::max_end_from_start_at_or_before(uint32_t offset) const {
  uint32_t best = 0;
  for (size_t i = std::min<size_t>(offset, max_end_.size() - 2) + 1; i > 0; i -= i & (~i + 1)) {
    best = std::max(best, max_end_[i]);
  }
  return best;
}

bool ProtectedIndex::overlaps(uint32_t start, uint32_t end) {
  if (!sync()) return false;
  if (end == 0) return false;
  uint32_t reach = max_end_from_start_at_or_before(end - 1);  // ranges starting before `end`
  return reach > 0 && reach - 1 > start;
}

bool ProtectedIndex::covers(uint32_t start, uint32_t end) {
  if (!sync()) return false;
  uint32_t reach = max_end_from_start_at_or_before(start);
  return reach > 0 && reach - 1 >= end;
}

bool ProtectedIndex::holds(uint32_t offset) {
  if (!sync()) return false;
  uint32_t reach = max_end_from_start_at_or_before(offset);
  if (reach > 0 && reach - 1 > offset) return true;
  return offset < closed_end_.size() && closed_end_[offset];
}

bool ProtectedIndex::touches(uint32_t start, uint32_t end) {
  if (start != end) return overlaps(start, end);
  // An insertion touches a range that holds it, or one that ends at it unless its end is open.
  return holds(start);
}

}  // namespace yelmo::template_formatter
