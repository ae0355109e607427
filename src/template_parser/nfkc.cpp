// NFKC names: the normalisation Python applies to identifiers, through ICU.
#include "template_parser/nfkc.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include "support/icu_reserve.h"
#include "support/utf8.h"

namespace yelmo::template_parser {

std::string nfkc_name(std::string_view name) {
  if (support::is_ascii(name)) return std::string(name);
  support::hold_icu_reserve();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
  support::throw_if_out_of_memory(status);  // a name left unnormalised would be another name
  if (U_FAILURE(status)) return std::string(name);
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  normalizer->normalizeUTF8(0, icu::StringPiece(name.data(), static_cast<int32_t>(name.size())), sink, nullptr,
                            status);
  support::throw_if_out_of_memory(status);
  if (U_FAILURE(status)) return std::string(name);
  return out;
}

}  // namespace yelmo::template_parser
