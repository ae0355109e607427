// Source edits and protected-range merging of the template formatter.
#include "template_formatter/source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_formatter/walk.h"

namespace yelmo::template_formatter {
namespace {

namespace tp = template_parser;

std::vector<SourceEdit> push_all(std::string_view text, const std::vector<ProtectedRange>& guarded,
                                 const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  std::vector<SourceEdit> edits;
  for (auto [start, end] : ranges) {
    EXPECT_TRUE(formatter_push_edit(text, guarded, edits, start, end, "#").ok());
  }
  return edits;
}

TEST(FormatterSourceEdits, ProtectionDropsTouchingEdits) {
  std::string text(40, 'a');
  std::vector<ProtectedRange> closed{{10, 20, 0}};
  EXPECT_TRUE(push_all(text, closed, {{10, 10}}).empty());
  EXPECT_TRUE(push_all(text, closed, {{20, 20}}).empty());
  EXPECT_TRUE(push_all(text, closed, {{19, 25}}).empty());
  EXPECT_EQ(push_all(text, closed, {{21, 21}}).size(), 1u);
  EXPECT_EQ(push_all(text, closed, {{5, 10}}).size(), 1u);
  std::vector<ProtectedRange> open{{10, 20, 1}};
  EXPECT_EQ(push_all(text, open, {{20, 20}}).size(), 1u);
  EXPECT_TRUE(push_all(text, {{10, 10, 0}}, {{10, 10}}).empty());
  EXPECT_EQ(push_all(text, {{10, 10, 1}}, {{10, 10}}).size(), 1u);
}

TEST(FormatterSourceEdits, UnchangedReplacementIsNeverRecorded) {
  std::vector<SourceEdit> edits;
  ASSERT_TRUE(formatter_push_edit("abc", {}, edits, 1, 2, "b").ok());
  EXPECT_TRUE(edits.empty());
}

TEST(FormatterSourceEdits, RangesOffCharacterBoundariesFail) {
  std::vector<SourceEdit> edits;
  auto r = formatter_push_edit("\xc3\xa9x", {}, edits, 1, 2, "y");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, FormatErrorKind::InvalidSpan);
  EXPECT_EQ(r.error().message, "formatter source span is not on UTF-8 boundaries");
  EXPECT_EQ(r.error().range, (ByteRange{1, 2}));
}

TEST(FormatterSourceEdits, CheckRefusesOverlapsAndProtectedEdits) {
  std::string text = "abcdef";
  EXPECT_TRUE(formatter_check_edits(text, {{"x", 0, 2}, {"y", 2, 2}, {"z", 2, 4}}, {}).ok());
  auto overlap = formatter_check_edits(text, {{"x", 0, 3}, {"y", 2, 4}}, {});
  ASSERT_FALSE(overlap.ok());
  EXPECT_EQ(overlap.error().message, "formatter produced overlapping source edits");
  EXPECT_FALSE(overlap.error().range);
  auto guarded = formatter_check_edits(text, {{"x", 1, 3}}, {{2, 4, 0}});
  ASSERT_FALSE(guarded.ok());
  EXPECT_EQ(guarded.error().message, "formatter edit intersects a protected suppression range");
}

TEST(FormatterSourceEdits, ApplyReplacesRanges) {
  auto applied = formatter_apply_edits("a  b", {{" ", 1, 3}}, {});
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(applied.value(), "a b");
}

TEST(FormatterSourceEdits, ForeignSpansMoveWithEditsBeforeThem) {
  std::vector<tp::ForeignSpan> spans{{10, 20, "p", 0, false}};
  auto moved_by = [&](std::vector<SourceEdit> edits) {
    auto moved = formatter_move_foreign_spans(spans, edits);
    EXPECT_TRUE(moved.ok());
    return std::pair{moved.value()[0].start_byte, moved.value()[0].end_byte};
  };
  EXPECT_EQ(moved_by({{"xyz", 5, 5}}), (std::pair<uint32_t, uint32_t>{13, 23}));
  EXPECT_EQ(moved_by({{"xyz", 10, 10}}), (std::pair<uint32_t, uint32_t>{13, 23}));
  EXPECT_EQ(moved_by({{"", 4, 8}}), (std::pair<uint32_t, uint32_t>{6, 16}));
  EXPECT_EQ(moved_by({{"", 12, 14}}), (std::pair<uint32_t, uint32_t>{10, 20}));
}

TEST(FormatterProtectedRanges, TouchingAndOverlappingRangesMerge) {
  auto merged = [](std::vector<ProtectedRange> ranges) {
    auto out = formatter_merge_protected_ranges(ranges);
    EXPECT_EQ(out.size(), 1u);
    return std::tuple{out[0].start, out[0].end, out[0].open_end};
  };
  EXPECT_EQ(merged({{0, 5, 1}, {5, 9, 0}}), (std::tuple<uint32_t, uint32_t, uint8_t>{0, 9, 0}));
  EXPECT_EQ(merged({{0, 9, 1}, {3, 9, 0}}), (std::tuple<uint32_t, uint32_t, uint8_t>{0, 9, 0}));
  EXPECT_EQ(merged({{0, 9, 1}, {3, 4, 0}}), (std::tuple<uint32_t, uint32_t, uint8_t>{0, 9, 1}));
  EXPECT_EQ(formatter_merge_protected_ranges({{0, 4, 0}, {5, 9, 0}}).size(), 2u);
}

}  // namespace
}  // namespace yelmo::template_formatter
