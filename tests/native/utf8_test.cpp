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

}  // namespace
}  // namespace yelmo::support
