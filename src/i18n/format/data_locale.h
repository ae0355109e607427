// The locale that the formatters and input parsers hand to ICU for a caller's locale text.
//
// ICU keeps, for good, an entry per distinct locale name in several of its own tables (resource
// bundles tried, list patterns, formatter data). Handing it the caller's locale as written would let
// any stream of distinct texts (private use, unknown keywords or variants, regions without data)
// grow the process without bound. So every call hands ICU an equivalent locale from a set bounded
// by the locale data instead:
//   - the base name is the first resource bundle of the requested locale's fallback chain (its data
//     locale), or, where that chain ends at root, a name whose chain ends there too and that keeps
//     the language's plural rules and hour-cycle data;
//   - of the keywords, only those a formatter reads are kept (calendar, numbering system, hour
//     cycle, first weekday, region override, subdivision), each with a value ICU knows, written in
//     one form per meaning; every other keyword, extension and private use is dropped;
//   - what the requested locale takes from its region and likely subtags (preferred calendar,
//     default hour cycle, default currency) is written as explicit keywords where the data locale
//     alone would give something else.
// The few locales where this cannot be shown to give the same results (a plural-rule locale
// between the requested one and its data locale, a region override or subdivision whose region
// the data locale would not fall back to) keep their base name as written, still without the
// dropped keywords.
#pragma once

#include <unicode/locid.h>

namespace yelmo::i18n::format {

// The locale equivalent to `requested` (as forLanguageTag parsed the caller's text) for every
// formatter and input parser of this module, from the bounded set described above.
icu::Locale data_locale(const icu::Locale& requested);

// `locale` without its keywords: what a formatter that reads no keyword (lists) is handed.
icu::Locale without_keywords(const icu::Locale& locale);

}  // namespace yelmo::i18n::format
