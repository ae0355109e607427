/*
 * Checks sha256_hex against known digests and on input with a zero byte, and ByteBuffer against a
 * std::string that receives the same appends.
 */
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "support/byte_buffer.h"

namespace yelmo::support {
namespace {

TEST(Sha256, PublishedVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The explicit length keeps the zero byte and the "b" after it in the hashed text.
  EXPECT_EQ(sha256_hex(std::string_view("a\0b", 3)), sha256_hex(std::string("a\0b", 3)));
}

TEST(ByteBuffer, GrowsAcrossManySmallAndLargeAppends) {
  ByteBuffer buffer(1);
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    buffer.put(static_cast<char>('a' + i % 26));
    expected += static_cast<char>('a' + i % 26);
    // Mixes in chunks of i bytes, from an empty one at 0 up to 970 bytes.
    if (i % 97 == 0) {
      std::string chunk(static_cast<size_t>(i), 'z');
      buffer.append(chunk);
      expected += chunk;
    }
  }
  buffer.append("", 0);
  EXPECT_EQ(buffer.view(), expected);
  EXPECT_EQ(buffer.size(), expected.size());
}

}  // namespace
}  // namespace yelmo::support
