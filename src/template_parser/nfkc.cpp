// NFKC names: the normalisation Python applies to identifiers, through ICU.
#include "template_parser/nfkc.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include "support/utf8.h"

namespace yelmo::template_parser {

std::string nfkc_name(std::string_view name) {
  if (support::is_ascii(name)) return std::string(name);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::string(name);
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  normalizer->normalizeUTF8(0, icu::StringPiece(name.data(), static_cast<int32_t>(name.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) return std::string(name);
  return out;
}

}  // namespace yelmo::template_parser
