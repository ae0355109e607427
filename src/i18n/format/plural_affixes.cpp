// Plural affixes of the unit and relative-time patterns (plural_affixes.h).
#include "i18n/format/plural_affixes.h"

#include <algorithm>
#include <array>

#include "i18n/format/icu_text.h"

namespace yelmo::i18n::format {
namespace {

// The order gives the table index, and "other" has to stay last, because plural_category_index
// answers the last index for a keyword it doesn't find.
constexpr std::array<std::string_view, kPluralCategories> kCategories = {"zero", "one", "two", "few", "many", "other"};
constexpr int32_t kLargestIntegerSample = 230;
// Samples for categories that no small integer has: large round numbers (rules on the exponent
// and on millions) and short fractions (rules on the fraction digits).
constexpr std::string_view kFurtherSamples[] = {"1000", "10000", "100000", "1000000", "0.0", "1.0", "0.5", "1.5",
                                                "0.1", "1.1", "0.01", "2.10", "3.00", "21.3", "7.81"};

}  // namespace

size_t plural_category_index(std::string_view keyword) {
  auto found = std::find(kCategories.begin(), kCategories.end(), keyword);
  return found == kCategories.end() ? kCategories.size() - 1 : static_cast<size_t>(found - kCategories.begin());
}

std::optional<std::string> plural_sample(const runtime::ExactPluralRules& rules, size_t index) {
  auto has_category = [&](std::string_view text) {
    auto operands = runtime::plural_operands(text);
    return operands && plural_category_index(rules.select(*operands)) == index;
  };
  // Integers are tried in rising order so the sample stays as short as possible: under English
  // rules "one" gets "1" and "other" already gets "0".
  for (int32_t value = 0; value <= kLargestIntegerSample; ++value) {
    std::string text = std::to_string(value);
    if (has_category(text)) return text;
  }
  for (std::string_view text : kFurtherSamples) {
    if (has_category(text)) return std::string(text);
  }
  return std::nullopt;
}

std::string PluralAffixes::around(std::string_view number) const {
  if (!shows_number) return prefix;
  std::string out;
  out.reserve(prefix.size() + number.size() + suffix.size());
  out.append(prefix);
  out.append(number);
  out.append(suffix);
  return out;
}

PluralAffixes affixes_of(const icu::FormattedValue& formatted, const icu::UnicodeString& number,
                         NumberFieldTest is_number, UErrorCode& status) {
  const icu::UnicodeString text = formatted.toTempString(status);
  int32_t start = -1;
  int32_t limit = -1;
  icu::ConstrainedFieldPosition position;
  // Sign, digits and fraction can arrive as separate fields, so their spans are merged from the
  // lowest start to the highest limit. A failure in status also ends the loop, so the caller has
  // to check it.
  while (formatted.nextPosition(position, status)) {
    if (!is_number(position.getCategory(), position.getField())) continue;
    start = start < 0 ? position.getStart() : std::min(start, position.getStart());
    limit = std::max(limit, position.getLimit());
  }
  PluralAffixes affixes;
  if (start < 0) {
    affixes.prefix = to_utf8(text);
    affixes.shows_number = false;
    return affixes;
  }
  // Accepts only an occurrence of the number that covers the whole merged span, which skips the
  // same digits elsewhere in the text. In "in 5 days" the field is 3 to 4 and "5" is found at 3,
  // so the affixes become "in " and " days". An empty number keeps the field span.
  for (int32_t at = text.indexOf(number); !number.isEmpty() && at >= 0 && at <= start;
       at = text.indexOf(number, at + 1)) {
    if (at + number.length() >= limit) {
      start = at;
      limit = at + number.length();
      break;
    }
  }
  // The offsets count UTF-16 units, so the text is cut before it is converted to UTF-8.
  affixes.prefix = to_utf8(text.tempSubString(0, start));
  affixes.suffix = to_utf8(text.tempSubString(limit));
  return affixes;
}

}  // namespace yelmo::i18n::format
