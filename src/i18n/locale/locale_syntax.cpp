// The strict locale identifier syntax check (locale_syntax.h). Subtags are walked once, left to
// right, in the positions the syntax allows; the first subtag that fits no position decides the
// reason.
#include "i18n/locale/locale_syntax.h"

#include <algorithm>
#include <string>
#include <vector>

namespace yelmo::i18n::locale {
namespace {

// Decides whether a text is a well-formed locale identifier and, if not, which of four reasons to
// give. locale_syntax_error cuts the text into subtags, checks the language, walks script, region
// and variants, then hands the subtags after a singleton to the walker for that kind of extension.
// The walkers share one index by reference: they advance it past what they accept, and the main
// loop resumes there. The character tests compare ASCII ranges directly, so the process locale has
// no effect on the answer.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

bool all_of(std::string_view s, bool (*test)(char)) {
  for (const char c : s) {
    if (!test(c)) return false;
  }
  return true;
}

bool alpha_len(std::string_view s, size_t min, size_t max) {
  return s.size() >= min && s.size() <= max && all_of(s, is_alpha);
}
bool alnum_len(std::string_view s, size_t min, size_t max) {
  return s.size() >= min && s.size() <= max && all_of(s, is_alnum);
}

// Four letters fit neither length range, so "Latn" cannot open an identifier; that shape belongs
// to scripts.
bool is_language(std::string_view s) { return alpha_len(s, 2, 3) || alpha_len(s, 5, 8); }
bool is_script(std::string_view s) { return alpha_len(s, 4, 4); }
bool is_region(std::string_view s) { return alpha_len(s, 2, 2) || (s.size() == 3 && all_of(s, is_digit)); }
// A four-character variant must start with a digit, which keeps it apart from a script: "1996" is
// a variant, "Latn" is not.
bool is_variant(std::string_view s) {
  return alnum_len(s, 5, 8) || (s.size() == 4 && is_digit(s[0]) && all_of(s, is_alnum));
}
bool is_singleton(std::string_view s) { return s.size() == 1 && is_alnum(s[0]); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The views point into text and are valid no longer than it is. The result holds at least one
// entry, so s[0] exists even for empty text; "en--US" yields "en", "" and "US", and the empty
// piece then fails the subtag tests.
std::vector<std::string_view> split_subtags(std::string_view text) {
  std::vector<std::string_view> subtags;
  size_t begin = 0;
  while (true) {
    const size_t dash = text.find('-', begin);
    if (dash == std::string_view::npos) {
      subtags.push_back(text.substr(begin));
      return subtags;
    }
    subtags.push_back(text.substr(begin, dash - begin));
    begin = dash + 1;
  }
}

// Walks the subtags of one extension after its singleton; `i` ends on the next singleton (or the
// end). False when the extension is malformed.
bool unicode_extension(const std::vector<std::string_view>& s, size_t& i) {
  bool any = false;
  for (; i < s.size() && !is_singleton(s[i]); ++i) {
    const std::string_view t = s[i];
    // The letter in second place separates a key such as "ca" from the "m0" form used under "t";
    // "m0" is refused here.
    const bool key = t.size() == 2 && is_alnum(t[0]) && is_alpha(t[1]);
    // Otherwise an attribute (before the first key) or a type of the key before it.
    if (!key && !alnum_len(t, 3, 8)) return false;
    any = true;
  }
  return any;
}

// An optional language group comes first, then keys with values. The group alone is enough
// ("t-de"), as is one key with a value; "t" followed by nothing is refused.
bool transformed_extension(const std::vector<std::string_view>& s, size_t& i) {
  bool any = false;
  if (i < s.size() && is_language(s[i])) {
    ++i;
    any = true;
    if (i < s.size() && is_script(s[i])) ++i;
    if (i < s.size() && is_region(s[i])) ++i;
    while (i < s.size() && is_variant(s[i])) ++i;
  }
  while (i < s.size() && !is_singleton(s[i])) {
    const std::string_view key = s[i];
    if (!(key.size() == 2 && is_alpha(key[0]) && is_digit(key[1]))) return false;
    ++i;
    size_t values = 0;
    while (i < s.size() && alnum_len(s[i], 3, 8)) {
      ++i;
      ++values;
    }
    if (values == 0) return false;
    any = true;
  }
  return any;
}

bool other_extension(const std::vector<std::string_view>& s, size_t& i) {
  bool any = false;
  for (; i < s.size() && !is_singleton(s[i]); ++i) {
    if (!alnum_len(s[i], 2, 8)) return false;
    any = true;
  }
  return any;
}

// Private use runs to the end of the text; single-character subtags belong to it.
bool private_use(const std::vector<std::string_view>& s, size_t& i) {
  bool any = false;
  for (; i < s.size(); ++i) {
    if (!alnum_len(s[i], 1, 8)) return false;
    any = true;
  }
  return any;
}

}  // namespace

std::optional<std::string_view> locale_syntax_error(std::string_view text) {
  const std::vector<std::string_view> s = split_subtags(text);
  if (!is_language(s[0])) return kInvalidLanguage;
  enum class Next { kScript, kRegion, kVariant };
  // Positions move forward, so "en-US-Latn" is refused: after the region, a script no longer fits.
  Next next = Next::kScript;
  size_t i = 1;
  std::vector<std::string> variants;  // lower case, to find a repeated one
  for (; i < s.size() && !is_singleton(s[i]); ++i) {
    const std::string_view t = s[i];
    if (next == Next::kScript && is_script(t)) {
      next = Next::kRegion;
    } else if (next != Next::kVariant && is_region(t)) {
      next = Next::kVariant;
    } else if (is_variant(t)) {
      std::string folded(t);
      for (char& c : folded) c = lower(c);
      variants.push_back(std::move(folded));
      next = Next::kVariant;
    } else {
      return kInvalidSubtag;
    }
  }
  std::sort(variants.begin(), variants.end());
  // Sorting puts repeats side by side; "1996-1996" gives the invalid-subtag reason even if a later
  // extension is malformed too.
  if (std::adjacent_find(variants.begin(), variants.end()) != variants.end()) return kInvalidSubtag;
  std::string singletons;
  while (i < s.size()) {
    // Checked before the extension is walked, so "en-a-bc-A" is reported as duplicated, although
    // the second "A" has nothing after it.
    const char singleton = lower(s[i][0]);
    if (singletons.find(singleton) != std::string::npos) return kDuplicatedExtension;
    singletons.push_back(singleton);
    ++i;
    bool well_formed = false;
    switch (singleton) {
      case 'u': well_formed = unicode_extension(s, i); break;
      case 't': well_formed = transformed_extension(s, i); break;
      case 'x': well_formed = private_use(s, i); break;
      default: well_formed = other_extension(s, i); break;
    }
    if (!well_formed) return kInvalidExtension;
  }
  return std::nullopt;
}

}  // namespace yelmo::i18n::locale
