#include "i18n/format/format_locale.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "i18n/format/format_error.h"

namespace yelmo::i18n::format {
namespace {

constexpr const char* kInvalidLanguage = "The given language subtag is invalid";
constexpr const char* kInvalidSubtag = "Invalid subtag";
constexpr const char* kInvalidExtension = "Invalid extension";
constexpr const char* kDuplicatedExtension = "Duplicated extension";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

bool all_of(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }
bool alnum_len(std::string_view s, size_t lo, size_t hi) {
  return s.size() >= lo && s.size() <= hi && all_of(s, is_alnum);
}

bool is_language(std::string_view s) {
  return ((s.size() >= 2 && s.size() <= 3) || (s.size() >= 5 && s.size() <= 8)) && all_of(s, is_alpha);
}
bool is_script(std::string_view s) { return s.size() == 4 && all_of(s, is_alpha); }
bool is_region(std::string_view s) {
  return (s.size() == 2 && all_of(s, is_alpha)) || (s.size() == 3 && all_of(s, is_digit));
}
bool is_variant(std::string_view s) {
  return (s.size() >= 5 && s.size() <= 8 && all_of(s, is_alnum)) ||
         (s.size() == 4 && is_digit(s[0]) && all_of(s, is_alnum));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Reads script, region and variants after a language subtag; returns false on a repeated variant.
bool read_language_tail(const std::vector<std::string_view>& tags, size_t& i) {
  if (i < tags.size() && is_script(tags[i])) ++i;
  if (i < tags.size() && is_region(tags[i])) ++i;
  std::set<std::string> variants;
  while (i < tags.size() && is_variant(tags[i])) {
    if (!variants.insert(lower(tags[i])).second) return false;
    ++i;
  }
  return true;
}

}  // namespace

void pin_icu_default_locale() {
  static std::once_flag once;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getRoot(), status);
  });
}

support::Result<FormatLocale, std::string> parse_bcp47_locale(std::string_view text) {
  std::vector<std::string_view> tags;
  for (size_t start = 0;;) {
    size_t dash = text.find('-', start);
    tags.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (!is_language(tags[0])) return support::unexpected(std::string(kInvalidLanguage));
  size_t i = 1;
  if (!read_language_tail(tags, i)) return support::unexpected(std::string(kInvalidSubtag));

  std::optional<std::string> numbering_system;
  std::set<char> seen;
  while (i < tags.size()) {
    std::string_view singleton = tags[i];
    if (singleton.size() != 1 || !is_alnum(singleton[0])) return support::unexpected(std::string(kInvalidSubtag));
    char kind = lower(singleton)[0];
    if (!seen.insert(kind).second) return support::unexpected(std::string(kDuplicatedExtension));
    ++i;
    size_t first = i;
    auto bad = [] { return support::unexpected(std::string(kInvalidExtension)); };
    if (kind == 'x') {
      while (i < tags.size()) {
        if (!alnum_len(tags[i], 1, 8)) return bad();
        ++i;
      }
      if (i == first) return bad();
    } else if (kind == 'u') {
      while (i < tags.size() && alnum_len(tags[i], 3, 8)) ++i;  // attributes
      while (i < tags.size() && tags[i].size() == 2) {
        std::string_view key = tags[i];
        if (!is_alnum(key[0]) || !is_alpha(key[1])) return bad();
        ++i;
        std::string value;
        while (i < tags.size() && alnum_len(tags[i], 3, 8)) {
          if (!value.empty()) value += '-';
          value += lower(tags[i]);
          ++i;
        }
        if (lower(key) == "nu" && !numbering_system) numbering_system = value;
      }
      if (i == first) return bad();
    } else if (kind == 't') {
      if (i < tags.size() && is_language(tags[i])) {
        ++i;
        if (!read_language_tail(tags, i)) return bad();
      }
      while (i < tags.size() && tags[i].size() == 2 && is_alpha(tags[i][0]) && is_digit(tags[i][1])) {
        ++i;
        size_t values = i;
        while (i < tags.size() && alnum_len(tags[i], 3, 8)) ++i;
        if (i == values) return bad();
      }
      if (i == first) return bad();
    } else {
      while (i < tags.size() && alnum_len(tags[i], 2, 8)) ++i;
      if (i == first) return bad();
    }
    if (i < tags.size() && tags[i].size() != 1) return bad();
  }

  pin_icu_default_locale();
  UErrorCode status = U_ZERO_ERROR;
  FormatLocale locale{icu::Locale::forLanguageTag(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                                                  status),
                      std::move(numbering_system)};
  if (U_FAILURE(status) || locale.icu.isBogus()) return support::unexpected(std::string(kInvalidSubtag));
  return locale;
}

support::Result<FormatLocale, I18nError> parse_format_locale(std::string_view text) {
  auto parsed = parse_bcp47_locale(text);
  if (!parsed) {
    return support::unexpected(
        format_error("I18N_FORMAT_LOCALE", "invalid format locale " + debug_quoted(text) + ": " + parsed.error()));
  }
  return std::move(parsed).value();
}

}  // namespace yelmo::i18n::format
