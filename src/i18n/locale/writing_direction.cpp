// Writing direction by likely script (writing_direction.h).
#include "i18n/locale/writing_direction.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <string>

namespace yelmo::i18n::locale {
namespace {

using Code = std::array<char, 4>;

// Both tables are sorted by their four bytes, for binary search.
constexpr Code kRightToLeft[] = {
    {'A', 'd', 'l', 'm'}, {'A', 'r', 'a', 'b'}, {'A', 'r', 'm', 'i'}, {'A', 'v', 's', 't'}, {'C', 'h', 'r', 's'},
    {'C', 'p', 'r', 't'}, {'E', 'l', 'y', 'm'}, {'G', 'a', 'r', 'a'}, {'H', 'a', 't', 'r'}, {'H', 'e', 'b', 'r'},
    {'H', 'u', 'n', 'g'}, {'K', 'h', 'a', 'r'}, {'L', 'y', 'd', 'i'}, {'M', 'a', 'n', 'd'}, {'M', 'a', 'n', 'i'},
    {'M', 'e', 'n', 'd'}, {'M', 'e', 'r', 'c'}, {'M', 'e', 'r', 'o'}, {'N', 'a', 'r', 'b'}, {'N', 'b', 'a', 't'},
    {'N', 'k', 'o', 'o'}, {'O', 'r', 'k', 'h'}, {'O', 'u', 'g', 'r'}, {'P', 'a', 'l', 'm'}, {'P', 'h', 'l', 'i'},
    {'P', 'h', 'l', 'p'}, {'P', 'h', 'n', 'x'}, {'P', 'r', 't', 'i'}, {'R', 'o', 'h', 'g'}, {'S', 'a', 'm', 'r'},
    {'S', 'a', 'r', 'b'}, {'S', 'i', 'd', 't'}, {'S', 'o', 'g', 'd'}, {'S', 'o', 'g', 'o'}, {'S', 'y', 'r', 'c'},
    {'T', 'h', 'a', 'a'}, {'Y', 'e', 'z', 'i'},
};

// Case matters in the comparison, so entries are in title case, as CanonicalLocale::script is. No
// code stands in both tables; a code in neither, such as "Zzzz", has no direction.
constexpr Code kLeftToRight[] = {
    {'A', 'g', 'h', 'b'}, {'A', 'h', 'o', 'm'}, {'A', 'r', 'm', 'n'}, {'B', 'a', 'l', 'i'}, {'B', 'a', 'm', 'u'},
    {'B', 'a', 's', 's'}, {'B', 'a', 't', 'k'}, {'B', 'e', 'n', 'g'}, {'B', 'e', 'r', 'f'}, {'B', 'h', 'k', 's'},
    {'B', 'o', 'p', 'o'}, {'B', 'r', 'a', 'h'}, {'B', 'u', 'g', 'i'}, {'B', 'u', 'h', 'd'}, {'C', 'a', 'k', 'm'},
    {'C', 'a', 'n', 's'}, {'C', 'a', 'r', 'i'}, {'C', 'h', 'a', 'm'}, {'C', 'h', 'e', 'r'}, {'C', 'o', 'p', 't'},
    {'C', 'p', 'm', 'n'}, {'C', 'y', 'r', 'l'}, {'D', 'e', 'v', 'a'}, {'D', 'i', 'a', 'k'}, {'D', 'o', 'g', 'r'},
    {'D', 's', 'r', 't'}, {'D', 'u', 'p', 'l'}, {'E', 'g', 'y', 'p'}, {'E', 'l', 'b', 'a'}, {'E', 't', 'h', 'i'},
    {'G', 'e', 'o', 'r'}, {'G', 'l', 'a', 'g'}, {'G', 'o', 'n', 'g'}, {'G', 'o', 'n', 'm'}, {'G', 'o', 't', 'h'},
    {'G', 'r', 'a', 'n'}, {'G', 'r', 'e', 'k'}, {'G', 'u', 'j', 'r'}, {'G', 'u', 'k', 'h'}, {'G', 'u', 'r', 'u'},
    {'H', 'a', 'n', 'b'}, {'H', 'a', 'n', 'g'}, {'H', 'a', 'n', 'i'}, {'H', 'a', 'n', 'o'}, {'H', 'a', 'n', 's'},
    {'H', 'a', 'n', 't'}, {'H', 'i', 'r', 'a'}, {'H', 'l', 'u', 'w'}, {'H', 'm', 'n', 'g'}, {'H', 'm', 'n', 'p'},
    {'I', 't', 'a', 'l'}, {'J', 'a', 'm', 'o'}, {'J', 'a', 'v', 'a'}, {'J', 'p', 'a', 'n'}, {'K', 'a', 'l', 'i'},
    {'K', 'a', 'n', 'a'}, {'K', 'a', 'w', 'i'}, {'K', 'h', 'm', 'r'}, {'K', 'h', 'o', 'j'}, {'K', 'i', 't', 's'},
    {'K', 'n', 'd', 'a'}, {'K', 'o', 'r', 'e'}, {'K', 'r', 'a', 'i'}, {'K', 't', 'h', 'i'}, {'L', 'a', 'n', 'a'},
    {'L', 'a', 'o', 'o'}, {'L', 'a', 't', 'n'}, {'L', 'e', 'p', 'c'}, {'L', 'i', 'm', 'b'}, {'L', 'i', 'n', 'a'},
    {'L', 'i', 'n', 'b'}, {'L', 'i', 's', 'u'}, {'L', 'y', 'c', 'i'}, {'M', 'a', 'h', 'j'}, {'M', 'a', 'k', 'a'},
    {'M', 'a', 'r', 'c'}, {'M', 'e', 'd', 'f'}, {'M', 'l', 'y', 'm'}, {'M', 'o', 'd', 'i'}, {'M', 'o', 'n', 'g'},
    {'M', 'r', 'o', 'o'}, {'M', 't', 'e', 'i'}, {'M', 'u', 'l', 't'}, {'M', 'y', 'm', 'r'}, {'N', 'a', 'g', 'm'},
    {'N', 'a', 'n', 'd'}, {'N', 'e', 'w', 'a'}, {'N', 's', 'h', 'u'}, {'O', 'g', 'a', 'm'}, {'O', 'l', 'c', 'k'},
    {'O', 'n', 'a', 'o'}, {'O', 'r', 'y', 'a'}, {'O', 's', 'g', 'e'}, {'O', 's', 'm', 'a'}, {'P', 'a', 'u', 'c'},
    {'P', 'e', 'r', 'm'}, {'P', 'h', 'a', 'g'}, {'P', 'l', 'r', 'd'}, {'R', 'j', 'n', 'g'}, {'R', 'u', 'n', 'r'},
    {'S', 'a', 'u', 'r'}, {'S', 'g', 'n', 'w'}, {'S', 'h', 'a', 'w'}, {'S', 'h', 'r', 'd'}, {'S', 'i', 'd', 'd'},
    {'S', 'i', 'n', 'd'}, {'S', 'i', 'n', 'h'}, {'S', 'o', 'r', 'a'}, {'S', 'o', 'y', 'o'}, {'S', 'u', 'n', 'd'},
    {'S', 'u', 'n', 'u'}, {'S', 'y', 'l', 'o'}, {'T', 'a', 'g', 'b'}, {'T', 'a', 'k', 'r'}, {'T', 'a', 'l', 'e'},
    {'T', 'a', 'l', 'u'}, {'T', 'a', 'm', 'l'}, {'T', 'a', 'n', 'g'}, {'T', 'a', 'v', 't'}, {'T', 'a', 'y', 'o'},
    {'T', 'e', 'l', 'u'}, {'T', 'f', 'n', 'g'}, {'T', 'g', 'l', 'g'}, {'T', 'h', 'a', 'i'}, {'T', 'i', 'b', 't'},
    {'T', 'i', 'r', 'h'}, {'T', 'n', 's', 'a'}, {'T', 'o', 'd', 'r'}, {'T', 'o', 'l', 's'}, {'T', 'o', 't', 'o'},
    {'T', 'u', 't', 'g'}, {'U', 'g', 'a', 'r'}, {'V', 'a', 'i', 'i'}, {'V', 'i', 't', 'h'}, {'W', 'a', 'r', 'a'},
    {'W', 'c', 'h', 'o'}, {'X', 'p', 'e', 'o'}, {'X', 's', 'u', 'x'}, {'Y', 'i', 'i', 'i'}, {'Z', 'a', 'n', 'b'},
};

// Pins the table sizes: adding a script means updating its count here too. The order is not
// checked, and an entry out of place can make the binary search miss it or its neighbours.
static_assert(std::size(kRightToLeft) == 37 && std::size(kLeftToRight) == 140);

template <size_t N>
bool contains(const Code (&table)[N], std::string_view script) {
  // The length test must come first, since the next line reads script[0] to script[3]; an empty
  // script ends here as not found.
  if (script.size() != 4) return false;
  const Code code{script[0], script[1], script[2], script[3]};
  // std::array compares element by element, which matches the byte order of the tables: "Arab"
  // sorts before "Armi" at the third byte.
  return std::binary_search(std::begin(table), std::end(table), code);
}

// The likely-subtags entry's script for `tag` ("en-EG", "und-EG"), with the region it keeps; the
// library answers a locale without an entry of its own from a wider one, which the callers check.
struct Likely {
  std::string script;
  // Returned so that likely_script can tell an entry for the region it asked for from a wider one.
  std::string region;
};

// Both strings are empty when ICU cannot parse the tag or add subtags, so callers test the fields
// instead of a status.
Likely likely_subtags(const std::string& tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status) || locale.isBogus()) return {};
  // Fills in the missing subtags in place; "en-US" becomes English, Latin script, US.
  locale.addLikelySubtags(status);
  if (U_FAILURE(status) || locale.isBogus()) return {};
  // The Locale getters return pointers into the local object, so the copies into std::string must
  // be made before it goes out of scope.
  return Likely{locale.getScript(), locale.getCountry()};
}

// Tries the sources from most to least specific and returns at the first that yields a script. For
// "ar-EG" without a script, ICU is asked about "ar-EG" and answers "Arab"; the region step is not
// reached.
std::string likely_script(const CanonicalLocale& locale) {
  // An explicit script wins over the likely one: "ar-Latn" is Latin, so left to right.
  if (!locale.script.empty()) return locale.script;
  if (!locale.language.empty()) {
    // The entry of language and region, else of the language (the library's own lookup order).
    std::string tag = locale.language;
    if (!locale.region.empty()) tag += "-" + locale.region;
    Likely likely = likely_subtags(tag);
    if (!likely.script.empty()) return likely.script;
  }
  // Reached for an undetermined language, or when the language lookup gave no script. For region
  // "EG" the tag asked is "und-EG".
  if (!locale.region.empty()) {
    // An undetermined language with a region the data does not know falls back to the entry of
    // "und" alone, which changes the region: that is no entry for this region.
    Likely likely = likely_subtags("und-" + locale.region);
    // The region is not empty here, so a failed lookup with its empty region cannot match and
    // falls through to no script.
    if (likely.region == locale.region) return likely.script;
  }
  return {};
}

}  // namespace

std::string_view text_of(WritingDirection direction) {
  return direction == WritingDirection::kRightToLeft ? "rtl" : "ltr";
}

// The tables share no code, so the order of the two lookups does not change the answer. An empty
// script matches neither.
std::optional<WritingDirection> script_direction(std::string_view script) {
  if (contains(kLeftToRight, script)) return WritingDirection::kLeftToRight;
  if (contains(kRightToLeft, script)) return WritingDirection::kRightToLeft;
  return std::nullopt;
}

// A missing script travels as an empty string from likely_script and becomes no value here, so no
// separate test is needed.
std::optional<WritingDirection> locale_direction(const CanonicalLocale& locale) {
  return script_direction(likely_script(locale));
}

}  // namespace yelmo::i18n::locale
