#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace yelmo::support {
namespace {

TEST(Utf8, DecodeAndEncodeRoundTrip) {
  for (char32_t cp : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600', U'\U00010D50'}) {
    std::string text;
    append_utf8(text, cp);
    DecodedChar decoded = decode_utf8(text, 0);
    EXPECT_EQ(decoded.code_point, cp);
    EXPECT_EQ(decoded.length, text.size());
  }
}

TEST(Utf8, BoundariesAndCounts) {
  std::string text = "a\u00e9\u20ac";  // 1 + 2 + 3 bytes
  EXPECT_TRUE(is_char_boundary(text, 0));
  EXPECT_TRUE(is_char_boundary(text, 1));
  EXPECT_FALSE(is_char_boundary(text, 2));
  EXPECT_TRUE(is_char_boundary(text, 3));
  EXPECT_FALSE(is_char_boundary(text, 5));
  EXPECT_TRUE(is_char_boundary(text, 6));
  EXPECT_FALSE(is_char_boundary(text, 7));
  EXPECT_EQ(count_chars(text, 0, text.size()), 3u);
}

TEST(Utf8, SlicesWidenToWholeCharacters) {
  const std::string text = "0x\u00e9\u20ac\U0001F600";  // bytes 0..2 ASCII, then 2 + 3 + 4 bytes
  struct Case {
    size_t begin, end, want_begin, want_end;
  };
  const Case cases[] = {
      {0, 3, 0, 4},      // cuts the second byte of the e-acute
      {3, 4, 2, 4},      // starts inside it
      {5, 6, 4, 7},      // inside the euro sign at both ends
      {8, 9, 7, 11},     // inside the emoji
      {2, 100, 2, 11},   // past the end: clamped
      {100, 200, 11, 11},
      {4, 2, 2, 2},      // reversed: empty at the end
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    CharRange range = widen_to_char_boundaries(text, c.begin, c.end);
    EXPECT_EQ(range.begin, c.want_begin) << c.begin << ".." << c.end;
    EXPECT_EQ(range.end, c.want_end) << c.begin << ".." << c.end;
    EXPECT_EQ(char_slice(text, c.begin, c.end), std::string_view(text).substr(range.begin, range.end - range.begin));
  }
  EXPECT_EQ(char_prefix(text, 3), "0x");
  EXPECT_EQ(char_prefix(text, 4), "0x\u00e9");
  EXPECT_EQ(char_prefix(text, 10), "0x\u00e9\u20ac");
  EXPECT_EQ(char_prefix(text, 99), text);
}

}  // namespace
}  // namespace yelmo::support
