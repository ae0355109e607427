// SHA-256 of a byte string as 64 lowercase hexadecimal digits: the digest behind every revision
// the module writes (client graph, catalogs, embedded-format plans). Backed by libcrypto.
#pragma once

#include <string>
#include <string_view>

namespace yelmo::support {

// Cannot fail: a broken digest library is an internal fault.
std::string sha256_hex(std::string_view bytes);

}  // namespace yelmo::support
