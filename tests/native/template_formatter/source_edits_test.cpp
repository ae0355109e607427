// Source edits and protected-range merging of the template formatter.
#include "template_formatter/source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_formatter/walk.h"
#include "template_formatter/walk_internal.h"

namespace yelmo::template_formatter {
namespace {

namespace tp = template_parser;

// Checks how byte-range edits are recorded, validated, applied and limited, and how protected
// ranges and foreign spans react to them. The push_all helper feeds its ranges through
// formatter_push_edit and returns the edits that were recorded. A dropped edit still reports ok,
// so the protection test reads the size of the result. The later tests hand literal edits or
// ranges straight to the function under test and share no state. Offsets are bytes with an
// exclusive end, and an edit with equal start and end is an insertion.
std::vector<SourceEdit> push_all(std::string_view text, const std::vector<ProtectedRange>& guarded,
                                 const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  std::vector<SourceEdit> edits;
  for (auto [start, end] : ranges) {
    // The replacement must differ from the text, here all "a", or the edit would be dropped as
    // unchanged and the protection result would mean nothing.
    EXPECT_TRUE(formatter_push_edit(text, guarded, edits, start, end, "#").ok());
  }
  return edits;
}

TEST(FormatterSourceEdits, ProtectionDropsTouchingEdits) {
  std::string text(40, 'a');
  std::vector<ProtectedRange> closed{{10, 20, 0}};
  // An insertion at either end of a closed range is dropped, although it replaces no protected
  // byte.
  EXPECT_TRUE(push_all(text, closed, {{10, 10}}).empty());
  EXPECT_TRUE(push_all(text, closed, {{20, 20}}).empty());
  EXPECT_TRUE(push_all(text, closed, {{19, 25}}).empty());
  EXPECT_EQ(push_all(text, closed, {{21, 21}}).size(), 1u);
  // A non-empty edit that ends at 10 only abuts the range and is kept, unlike the insertion at 10.
  EXPECT_EQ(push_all(text, closed, {{5, 10}}).size(), 1u);
  std::vector<ProtectedRange> open{{10, 20, 1}};
  // With the third field at 1 the end offset is left free, so text may be inserted at 20.
  EXPECT_EQ(push_all(text, open, {{20, 20}}).size(), 1u);
  // An empty range still guards its one offset when closed, and lets an insertion there through
  // when its end is open.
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
  // The first character takes bytes 0 and 1, so offset 1 falls inside it. A bad start is enough to
  // fail, though the end at 2 is a boundary.
  auto r = formatter_push_edit("\xc3\xa9x", {}, edits, 1, 2, "y");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, FormatErrorKind::InvalidSpan);
  EXPECT_EQ(r.error().message, "formatter source span is not on UTF-8 boundaries");
  EXPECT_EQ(r.error().range, (ByteRange{1, 2}));
}

TEST(FormatterSourceEdits, CheckRefusesOverlapsAndProtectedEdits) {
  std::string text = "abcdef";
  // Edits may touch: the first ends at 2, the insertion stands at 2 and the last starts there.
  EXPECT_TRUE(formatter_check_edits(text, {{"x", 0, 2}, {"y", 2, 2}, {"z", 2, 4}}, {}).ok());
  auto overlap = formatter_check_edits(text, {{"x", 0, 3}, {"y", 2, 4}}, {});
  ASSERT_FALSE(overlap.ok());
  EXPECT_EQ(overlap.error().message, "formatter produced overlapping source edits");
  EXPECT_FALSE(overlap.error().range);
  // Both ranges hold byte 2. Unlike a push, which drops such an edit and reports ok, the check
  // fails.
  auto guarded = formatter_check_edits(text, {{"x", 1, 3}}, {{2, 4, 0}});
  ASSERT_FALSE(guarded.ok());
  EXPECT_EQ(guarded.error().message, "formatter edit intersects a protected suppression range");
}

TEST(FormatterSourceEdits, ApplyReplacesRanges) {
  auto applied = formatter_apply_edits("a  b", {{" ", 1, 3}}, {});
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(applied.value(), "a b");
}

TEST(FormatterSourceEdits, StartTagLayoutStopsAtItsWriteLimit) {
  // <p a="1" b="2"> standing at column 100 goes one attribute per line: two separators of a line
  // feed and 102 spaces and a closing line feed and 100 spaces; the "=" of each attribute is
  // already there, so it is not written and not counted.
  const std::string text = "<p a=\"1\" b=\"2\">";
  StartTagLayout layout;
  layout.items = {{StartTagItem::Kind::Attribute, {3, 8}, {3, 4}, ByteRange{5, 8}},
                  {StartTagItem::Kind::Attribute, {9, 14}, {9, 10}, ByteRange{11, 14}}};
  layout.tag_start = 0, layout.tag_end = 15, layout.name_start = 1, layout.name_end = 2;
  layout.delimiter_start = 14, layout.delimiter_end = 15, layout.column = 100;
  // This comes to 206 + 101 = 307 bytes, and a limit equal to the total still passes.
  const size_t needed = 2 * 103 + 101;
  std::vector<SourceEdit> edits;
  ASSERT_TRUE(formatter_start_tag_layout_edits(text, {}, layout, "\n", needed, edits).ok());
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[2].replacement, "\n" + std::string(100, ' '));
  // Past the limit it fails, and writes nothing after the edit that crossed it.
  for (auto [limit, written] : {std::pair<size_t, size_t>{needed - 1, 3}, {103, 2}, {102, 1}}) {
    edits.clear();
    auto refused = formatter_start_tag_layout_edits(text, {}, layout, "\n", limit, edits);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, FormatErrorKind::Unsupported);
    EXPECT_EQ(edits.size(), written) << limit;
  }
}

TEST(FormatterSourceEdits, OutputBudgetAndItsRefusal) {
  EXPECT_EQ(formatter_output_budget(0), size_t{32} << 20);
  // The budget is a fixed 32 MiB plus 32 bytes for each input byte: 33554432 + 32000 = 33586432,
  // the number in the message below.
  EXPECT_EQ(formatter_output_budget(1000), (size_t{32} << 20) + 32000);
  const FormatError error = formatter_output_budget_error(1000);
  EXPECT_EQ(error.kind, FormatErrorKind::Unsupported);
  EXPECT_EQ(error.message, "Formatted output would exceed 33586432 bytes for an input of 1000 bytes");
  EXPECT_FALSE(error.range);
  EXPECT_FALSE(error.diagnostic);
}

TEST(FormatterSourceEdits, ForeignSpansMoveWithEditsBeforeThem) {
  std::vector<tp::ForeignSpan> spans{{10, 20, "p", 0, false}};
  auto moved_by = [&](std::vector<SourceEdit> edits) {
    auto moved = formatter_move_foreign_spans(spans, edits);
    EXPECT_TRUE(moved.ok());
    return std::pair{moved.value()[0].start_byte, moved.value()[0].end_byte};
  };
  EXPECT_EQ(moved_by({{"xyz", 5, 5}}), (std::pair<uint32_t, uint32_t>{13, 23}));
  // An insertion exactly at the start of the span counts as before it, so both ends move by 3.
  EXPECT_EQ(moved_by({{"xyz", 10, 10}}), (std::pair<uint32_t, uint32_t>{13, 23}));
  EXPECT_EQ(moved_by({{"", 4, 8}}), (std::pair<uint32_t, uint32_t>{6, 16}));
  // An edit inside the span moves neither end, even though it deletes two bytes.
  EXPECT_EQ(moved_by({{"", 12, 14}}), (std::pair<uint32_t, uint32_t>{10, 20}));
}

TEST(FormatterProtectedRanges, TouchingAndOverlappingRangesMerge) {
  auto merged = [](std::vector<ProtectedRange> ranges) {
    auto out = formatter_merge_protected_ranges(ranges);
    EXPECT_EQ(out.size(), 1u);
    return std::tuple{out[0].start, out[0].end, out[0].open_end};
  };
  // Ranges that touch at 5 become one, and the open-end flag comes from the range that reaches
  // furthest, here the closed one.
  EXPECT_EQ(merged({{0, 5, 1}, {5, 9, 0}}), (std::tuple<uint32_t, uint32_t, uint8_t>{0, 9, 0}));
  // When both end at 9, closed wins over open.
  EXPECT_EQ(merged({{0, 9, 1}, {3, 9, 0}}), (std::tuple<uint32_t, uint32_t, uint8_t>{0, 9, 0}));
  // The closed range ends inside the other, so its flag has no effect on the end at 9.
  EXPECT_EQ(merged({{0, 9, 1}, {3, 4, 0}}), (std::tuple<uint32_t, uint32_t, uint8_t>{0, 9, 1}));
  // Byte 4 lies between the two ranges, and a gap of one byte keeps them apart.
  EXPECT_EQ(formatter_merge_protected_ranges({{0, 4, 0}, {5, 9, 0}}).size(), 2u);
}

}  // namespace
}  // namespace yelmo::template_formatter
