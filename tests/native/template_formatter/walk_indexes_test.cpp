// Column index, projected columns and the protected-range index of the template formatter,
// against direct counts and scans.
#include "template_formatter/columns.h"
#include "template_formatter/protected_index.h"
#include "template_formatter/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace yelmo::template_formatter {
namespace {

// Characters from the last line break before `position` (or the start) to `position`.
uint32_t direct_column(std::string_view text, uint32_t position) {
  size_t start = text.substr(0, position).find_last_of("\r\n");
  start = start == std::string_view::npos ? 0 : start + 1;
  uint32_t count = 0;
  for (size_t i = start; i < position; ++i) count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return count;
}

TEST(FormatterColumns, ColumnsAndSuffixesCountCharactersOnTheirLine) {
  std::string text = "ab\xc3\xa9\r\n  x\ry\n";
  for (int i = 0; i < 40; ++i) text += "\xe2\x82\xac-";  // a long line of multi-byte characters
  text += "\nend";
  const ColumnIndex index(text);
  for (uint32_t p = 0; p <= text.size(); ++p) {
    if (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) continue;
    EXPECT_EQ(index.column(p), direct_column(text, p)) << p;
  }
  EXPECT_EQ(index.suffix(0), 3u);              // "abé" before "\r\n"
  EXPECT_EQ(index.suffix(6), 3u);              // "  x" before "\r"
  EXPECT_EQ(index.suffix(static_cast<uint32_t>(text.size() - 3)), 3u);  // "end" to the end
  EXPECT_EQ(index.suffix(static_cast<uint32_t>(text.size())), 0u);
}

// The index reads its text eight bytes at a time: a line break or a multi-byte character at any
// offset of a word, and a text that ends inside one, count as in a byte-by-byte scan.
TEST(FormatterColumns, BreaksAndCharactersAtEveryOffsetOfAWord) {
  for (size_t at = 0; at < 40; ++at) {
    for (const char* inserted : {"\n", "\r", "\r\n", "\xc3\xa9", "\xe2\x82\xac"}) {
      std::string text(40, 'a');
      text.insert(at, inserted);
      text.resize(text.size() - at % 7);  // some texts end inside a word
      const ColumnIndex index(text);
      for (uint32_t p = 0; p <= text.size(); ++p) {
        if (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) continue;
        ASSERT_EQ(index.column(p), direct_column(text, p)) << at << " " << p;
      }
    }
  }
}

TEST(FormatterColumns, ProjectionFollowsRecordedEditsOnTheirLine) {
  const std::string text = "<a   x>{{y}} z\nnext";
  const ColumnIndex index(text);
  ProjectedColumns projected(index, true);
  projected.record(2, 5, " ");            // "<a x>"
  EXPECT_EQ(projected.column(7), 5u);     // "{{" after the shortened tag
  projected.record(7, 12, "{{\n  y\n}}");  // a block that ends two columns in
  EXPECT_EQ(projected.column(13), 3u);    // "z" after "}} "
  EXPECT_EQ(projected.column(15), 0u);    // the next line is not moved
  projected.record(3, 4, "yyyy");         // out of order: ignored
  EXPECT_EQ(projected.column(13), 3u);

  ProjectedColumns disabled(index, false);
  disabled.record(2, 5, " ");
  EXPECT_EQ(disabled.column(7), 7u);
}

}  // namespace
}  // namespace yelmo::template_formatter

namespace yelmo::template_formatter {
namespace {

// The index answers as a scan of every range does, while ranges arrive in any order: its tests,
// and the ranges that meet a span.
TEST(FormatterProtectedIndex, AgreesWithAScanOfEveryRange) {
  std::vector<ProtectedRange> ranges;
  ProtectedIndex index(ranges, 64);
  uint32_t seed = 7;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int round = 0; round < 40; ++round) {
    uint32_t start = next(60), end = start + next(5);
    ranges.push_back(ProtectedRange{start, end, static_cast<uint8_t>(next(2))});
    for (uint32_t a = 0; a <= 64; ++a) {
      for (uint32_t b = a; b <= std::min<uint32_t>(64, a + 6); ++b) {
        bool overlaps = false, covers = false, touches = false;
        for (const ProtectedRange& r : ranges) {
          overlaps = overlaps || (r.start < b && a < r.end);
          covers = covers || (r.start <= a && b <= r.end);
          touches = touches || edit_touches(r, a, b);
        }
        EXPECT_EQ(index.overlaps(a, b), overlaps) << a << ".." << b;
        EXPECT_EQ(index.covers(a, b), covers) << a << ".." << b;
        EXPECT_EQ(index.touches(a, b), touches) << a << ".." << b;
        std::vector<ProtectedRange> meeting, scanned;
        index.collect_meeting(a, b, meeting);
        for (const ProtectedRange& r : ranges) {
          if (r.start <= b && a <= r.end) scanned.push_back(r);
        }
        const auto key = [](const ProtectedRange& r) { return std::tuple(r.start, r.end, r.open_end); };
        const auto by_key = [&](const ProtectedRange& x, const ProtectedRange& y) { return key(x) < key(y); };
        std::sort(meeting.begin(), meeting.end(), by_key);
        std::sort(scanned.begin(), scanned.end(), by_key);
        ASSERT_EQ(meeting.size(), scanned.size()) << a << ".." << b;
        for (size_t i = 0; i < meeting.size(); ++i) EXPECT_EQ(key(meeting[i]), key(scanned[i])) << a << ".." << b;
      }
    }
  }
}

}  // namespace
}  // namespace yelmo::template_formatter
