/*
 * Hashes a byte string with libcrypto's one-shot SHA256 call and spells the digest out through a
 * digit table.
 */
#include "support/sha256.h"

#include <openssl/sha.h>

#include <new>

namespace yelmo::support {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest) == nullptr) {
    throw std::bad_alloc();
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * SHA256_DIGEST_LENGTH, '0');
  for (size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    // High nibble first, so the byte 0x3f becomes "3f".
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace yelmo::support
