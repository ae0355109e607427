// What a locale's plural-dependent pattern (a unit's display name, a relative-time pattern) writes
// around its number, per plural category. ICU's unit and relative-time formatters choose the
// pattern by their own reading of the number, which goes through a double and 18-digit
// truncations and so picks the wrong form for long decimals. The callers here choose the category
// with the exact evaluator (runtime/exact_plural_rules.h) and put the number between the affixes of
// that category. The affixes come from the formatter's own output for a short sample value of the
// category, on which ICU's reading and the exact evaluator agree, so every pattern stays the one
// ICU's data and fallbacks give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/formattedvalue.h>
#include <unicode/unistr.h>

#include "i18n/runtime/exact_plural_rules.h"
#include "support/once_cell.h"

namespace yelmo::i18n::format {

// "zero", "one", "two", "few", "many", "other".
constexpr size_t kPluralCategories = 6;

// The index of a category keyword in the order above; any other keyword counts as "other", as
// ICU's formatters read it.
size_t plural_category_index(std::string_view keyword);

// A short decimal text of category `index` under `rules`: the first integer from 0 to 230, or else
// the first of a few short texts with fraction digits, that has it; nullopt when none has.
std::optional<std::string> plural_sample(const runtime::ExactPluralRules& rules, size_t index);

struct PluralAffixes {
  std::string prefix;  // the whole text when the pattern shows no number
  std::string suffix;
  bool shows_number = true;

  // The pattern with `number` in it: prefix, number, suffix (the prefix alone without a number).
  std::string around(std::string_view number) const;
};

// Whether a field of a formatted value belongs to the number.
using NumberFieldTest = bool (*)(int32_t category, int32_t field);

// The affixes of a formatted sample: the text around `number`, the sample's number as the
// pattern's own number formatter writes it alone, at the place that holds every field `is_number`
// names. The fields alone miss what the number format writes outside its digits and signs (the
// literal text of some locales' number patterns), which the number put between the affixes
// carries already. Where `number` is not there, the text before the first and after the last
// such field; the whole text when there is none. ICU failures set `status`.
PluralAffixes affixes_of(const icu::FormattedValue& formatted, const icu::UnicodeString& number,
                         NumberFieldTest is_number, UErrorCode& status);

// The affixes of each category of one pattern family, each built on first use; a failed build
// (nullopt) is not kept. Lock-free after the build (support/once_cell.h).
class PluralAffixTable {
 public:
  // The affixes of category `index` from `table` (built by `build(index)`, a
  // std::optional<PluralAffixes>, when missing), or without a table `build(index)`'s own result
  // held in `owned`. nullptr when the build fails.
  template <typename Build>
  static const PluralAffixes* find(const PluralAffixTable* table, size_t index, std::optional<PluralAffixes>& owned,
                                   Build&& build) {
    if (table == nullptr) {
      owned = build(index);
      return owned ? &*owned : nullptr;
    }
    return table->cells_[index].get_or_build([&]() -> std::unique_ptr<PluralAffixes> {
      auto built = build(index);
      return built ? std::make_unique<PluralAffixes>(std::move(*built)) : nullptr;
    });
  }

 private:
  support::OnceCell<PluralAffixes> cells_[kPluralCategories];
};

}  // namespace yelmo::i18n::format
