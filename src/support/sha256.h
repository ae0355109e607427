// SHA-256 of a byte string as 64 lowercase hexadecimal digits: the digest behind every revision
// the module writes (client graph, catalogs, embedded-format plans). Backed by libcrypto.
#pragma once

#include <string>
#include <string_view>

namespace yelmo::support {

// Fails only by running out of memory (std::bad_alloc): the library allocates a digest context for
// each call, and that is all the one-shot digest can fail on.
std::string sha256_hex(std::string_view bytes);

}  // namespace yelmo::support
