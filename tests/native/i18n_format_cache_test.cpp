// The catalog's format cache changes no result: every core gives the same text or the same error
// with the cache (on the call that fills it and on later calls) as without it, across locales
// whose keywords change the formatters (numbering systems, calendars, hour cycles), value shapes
// on both sides of what the cache keeps, and failures that must not be kept. Also the bounds of
// the cache's tables and its lock-free primitives.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "i18n/format/format_cache.h"
#include "i18n/format/list_unit_relative.h"
#include "i18n/format/number_format.h"
#include "i18n/format/number_input.h"
#include "i18n/format/percent_input.h"
#include "i18n/format/temporal_format.h"
#include "i18n/format/temporal_input.h"
#include "i18n_format_test_support.h"
#include "support/object_pool.h"
#include "support/once_cell.h"

namespace yelmo::i18n::format {
namespace {

using testing::outcome;
using Call = std::function<std::string(const FormatCache*)>;

// Runs the same formatting and parsing calls with and without a FormatCache and requires equal
// text or equal errors. The calls function builds a table of named closures that take the cache
// pointer, null meaning uncached; one test replays it in order and another from eight threads on
// one shared cache. Other tests compare plain numbers across ICU's locales and count what the
// locale table keeps. The last one drives the cell, table and pool templates directly.
const FormatRegistrySpec& registry() {
  // Built once and kept until the program ends, because the closures made by calls hold a
  // reference to it.
  static const FormatRegistrySpec spec = testing::test_registry();
  return spec;
}

// Mixes plain tags with numbering, calendar and hour-cycle keywords. It also holds a tag in
// unusual letter case and two texts that are refused as locales, en_US and the empty one, so that
// errors are compared as well.
const char* const kLocales[] = {
    "en",         "de-CH",          "fr",          "ar-EG",         "hi-IN",          "bn",
    "en-u-nu-arab", "en-u-nu-xxxx", "en-u-nu",     "ar-u-nu-latn",  "th-u-nu-native", "zh-u-nu-traditio",
    "ja-u-ca-japanese", "en-u-ca-iso8601", "th-u-ca-buddhist", "en-u-hc-h23", "de-u-hc-h12", "EN-us",
    "und",        "en_US",          "",
};

// Covers signs, leading zeros and an exponent, numbers too long for a 64-bit integer, and a text
// that is no number at all.
const char* const kValues[] = {"0", "-0", "+1", "1234.5", "0.25", "007", "1.2345678901", "-98765432109876543210",
                               "12345678901234567890123456789012345678901234567890", "1e3", "x"};

// Every core once per (locale, case), as one text column.
std::vector<std::pair<std::string, Call>> calls() {
  const FormatRegistrySpec& r = registry();
  std::vector<std::pair<std::string, Call>> out;
  for (const char* locale : kLocales) {
    const std::string l = locale;
    // Puts the locale in front of the case name, so a failure message identifies the exact call.
    auto add = [&](std::string name, Call call) { out.emplace_back(l + " " + name, std::move(call)); };
    for (const char* value : kValues) {
      const std::string v = value;
      // The closure runs long after this loop has ended, so it copies the locale and value; only
      // the registry, which outlives it, is held by reference.
      add("number " + v, [=, &r](const FormatCache* c) { return outcome(format_number_by_profile(r.number, l, "plain", v, c)); });
      add("percent " + v, [=, &r](const FormatCache* c) { return outcome(format_percent_by_profile(r.percent, l, "pct", v, c)); });
      // EUR and eur differ only in case. A cache key that folded case would hand one the other's
      // result.
      for (const char* code : {"EUR", "JPY", "CHF", "XYZ", "eur"}) {
        add(std::string("currency ") + code + " " + v, [=, &r](const FormatCache* c) {
          return outcome(format_currency_by_profile(r.currency, l, "money", v, code, c));
        });
      }
      add("unit " + v, [=, &r](const FormatCache* c) {
        return outcome(format_unit_by_profile(r.unit, l, "long", v, "kilometer-per-hour", c));
      });
      add("relative " + v, [=, &r](const FormatCache* c) {
        return outcome(format_relative_time_by_profile(r.relative_time, l, "days", v, "day", c));
      });
    }
    // This unit cannot be constructed, so the call has to give the same error each time, also once
    // the cache has seen it.
    add("unknown unit", [=, &r](const FormatCache* c) { return outcome(format_unit_by_profile(r.unit, l, "short", "1", "xyz", c)); });
    add("list", [=, &r](const FormatCache* c) { return outcome(format_list_by_profile(r.list, l, "or", {"a", "b", "c"}, c)); });
    add("unknown profile", [=, &r](const FormatCache* c) { return outcome(format_number_by_profile(r.number, l, "nope", "1", c)); });
    for (const char* profile : {"short", "medium", "weekday", "month_day"}) {
      add(std::string("date ") + profile, [=, &r](const FormatCache* c) {
        return outcome(format_date_by_profile(r.date, l, profile, DateValue{1987, 11, 23}, c));
      });
    }
    // Half past midnight is where hour cycles differ most visibly: a 12-hour clock writes 12 and a
    // 24-hour clock 0.
    add("time", [=, &r](const FormatCache* c) { return outcome(format_time_by_profile(r.time, l, "medium", TimeValue{0, 30, 5, 0}, c)); });
    for (const char* zone : {"Europe/Paris", "Australia/Sydney", "Not/AZone"}) {
      // The same zone is asked for with three different offsets, so a kept formatter must not
      // carry the offset of an earlier call into a later one.
      for (int32_t offset : {3600, 7200, 39600}) {
        add(std::string("datetime ") + zone + " " + std::to_string(offset), [=, &r](const FormatCache* c) {
          return outcome(format_datetime_by_profile(r.datetime, l, "zoned_long", DateValue{2024, 1, 1},
                                                    TimeValue{0, 30, 0, 0}, zone, offset, 1704029400, c));
        });
      }
    }
    for (const char* input : {"1,234.5", "1.234,5", "١٢٣", "-7", "12e3", ""}) {
      const std::string i = input;
      add("parse number " + i, [=, &r](const FormatCache* c) { return outcome(parse_number_json(r.number, l, "sci", i, c)); });
      // The percent sign is added here, so the empty input becomes a lone "%".
      add("parse percent " + i, [=, &r](const FormatCache* c) { return outcome(parse_percent_json(r.percent, l, "pct", i + "%", c)); });
    }
    for (const char* input : {"11/23/87", "23.11.1987", "Nov 23, 1987", "1987/11/23"}) {
      const std::string i = input;
      add("parse date " + i, [=, &r](const FormatCache* c) { return outcome(parse_date_json(r.date, l, "in_medium", i, c)); });
      add("parse date segments " + i, [=, &r](const FormatCache* c) {
        // The last segment is the first two characters of each input: 11, 23, No and 19. One of
        // them is therefore not a number.
        return outcome(parse_date_segments_json(r.date, l, "seg_short", "1987", "11", i.substr(0, 2), c));
      });
    }
    for (const char* input : {"1:47 PM", "13:47", "13:47:59"}) {
      const std::string i = input;
      add("parse time " + i, [=, &r](const FormatCache* c) { return outcome(parse_time_json(r.time, l, "in_short", i, c)); });
      add("parse datetime " + i, [=, &r](const FormatCache* c) {
        return outcome(parse_datetime_json(r.datetime, l, "in_short", "11/23/87, " + i, c));
      });
    }
    // Asks for a single-text parse through the profile that the segment calls use. The answer has
    // to be the same with and without the cache.
    add("parse wrong mode", [=, &r](const FormatCache* c) { return outcome(parse_date_json(r.date, l, "seg_short", "1", c)); });
  }
  return out;
}

TEST(I18nFormatCache, ResultsAreThoseOfUncachedCalls) {
  // One cache serves the whole table, so a result kept under too coarse a key would surface in a
  // later case.
  FormatCache cache;
  for (const auto& [name, call] : calls()) {
    // The uncached result is the reference. The first cached call may build what it needs, and the
    // second finds what was kept.
    const std::string uncached = call(nullptr);
    EXPECT_EQ(call(&cache), uncached) << name << " (first cached call)";
    EXPECT_EQ(call(&cache), uncached) << name << " (kept)";
  }
}

// Plain numbers of up to 18 digits take a cheaper formatter from the cache: in every locale ICU
// makes available, and with the numbering-system keywords, it writes what the exact formatter does.
TEST(I18nFormatCache, ShortPlainNumbersMatchTheExactFormatterInEveryLocale) {
  // 123456789012345678 has exactly 18 digits, the longest the cheaper formatter takes. The signs,
  // trailing zeros and exponent forms check that both ways treat the written form alike.
  const char* const values[] = {"0", "-0", "+0", "7", "-2", "+3", "1000", "10000", "1234567", "-98765.4321", "0.5",
                                "1.50", "007", "000.000", "123456789012345678", "-0.000000000000000001",
                                "99999999999999999.9", "1e5", "+12.0"};
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  std::vector<std::string> tags = {"en-u-nu-arab", "hi-u-nu-deva", "th-u-nu-thai", "zh-u-nu-hanidec", "ar-u-nu-latn",
                                   "fa-u-nu-native", "und"};
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU's locales are turned into language tags, because the format calls refuse names with an
    // underscore such as en_US.
    tags.push_back(available[i].toLanguageTag<std::string>(status));
  }
  size_t failures = 0;
  for (const std::string& tag : tags) {
    // A new cache for each tag. A shared one would reach its bound on locales, and later tags
    // would then compare two uncached results.
    FormatCache cache;
    for (const char* value : values) {
      const std::string exact = outcome(format_number_by_profile(registry().number, tag, "plain", value));
      const std::string kept = outcome(format_number_by_profile(registry().number, tag, "plain", value, &cache));
      // Only mismatches raise the counter. The first 40 are printed, and the check after the loops
      // still fails with the full count.
      if (kept != exact && failures++ < 40) ADD_FAILURE() << tag << " " << value << ": " << kept << " != " << exact;
    }
  }
  EXPECT_EQ(failures, 0u);
}

TEST(I18nFormatCache, ThreadsShareOneCache) {
  const auto table = calls();
  std::vector<std::string> expected;
  // The expected texts are computed before any thread starts; from then on the threads only read
  // them.
  for (const auto& [name, call] : table) expected.push_back(call(nullptr));
  FormatCache cache;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value, since the loop variable changes while the thread
    // runs.
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < table.size(); ++k) {
        size_t i = (k * 7 + static_cast<size_t>(t) * 131) % table.size();  // each thread its own order
        if (table[i].second(&cache) != expected[i]) ++mismatches;
      }
    });
  }
  // All threads have to finish before the counter is read and before the cache and tables they
  // refer to are destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(I18nFormatCache, LocaleTableIsBounded) {
  FormatCache cache;
  size_t kept = 0;
  for (int i = 0; i < 1000; ++i) {
    // Gives 1000 distinct tags, en-x-10000 to en-x-10999. The private-use part does not change the
    // English output.
    std::string text = "en-x-" + std::to_string(10000 + i);
    if (cache.entry(text) != nullptr) ++kept;
    // Past the bound the uncached result is still the same.
    EXPECT_EQ(outcome(format_number_by_profile(registry().number, text, "plain", "1234.5", &cache)), "ok:1,234.5");
  }
  // Exactly the bound is kept, so this holds only while kLocales is at most 1000. The format call
  // in the loop uses the same text and adds no entry of its own.
  EXPECT_EQ(kept, FormatCache::kLocales);
  EXPECT_EQ(cache.entry("en_US"), nullptr);  // a text that does not parse is never kept
}

TEST(I18nFormatCache, OnceCellAndBoundedCache) {
  support::OnceCell<int> cell;
  EXPECT_EQ(cell.get_or_build([] { return std::unique_ptr<int>(); }), nullptr);  // a failure is not kept
  EXPECT_EQ(*cell.get_or_build([] { return std::make_unique<int>(7); }), 7);
  // The cell is already filled, so the value 8 never takes effect.
  EXPECT_EQ(*cell.get_or_build([] { return std::make_unique<int>(8); }), 7);

  support::BoundedCache<std::string> table(3);
  // Returns a builder that owns a copy of the text, to be run only if the table needs a new value.
  auto make = [](std::string text) { return [text] { return std::make_unique<std::string>(text); }; };
  const std::string* a = table.find_or_build("a", make("A"));
  EXPECT_EQ(*a, "A");
  // Compares addresses, not text: the second lookup has to return the very object that the first
  // one made.
  EXPECT_EQ(table.find_or_build("a", make("other")), a);
  EXPECT_NE(table.find_or_build("b", make("B")), nullptr);
  EXPECT_NE(table.find_or_build("c", make("C")), nullptr);
  EXPECT_EQ(table.find_or_build("d", make("D")), nullptr);  // full
  // A full table refuses new keys but still finds the old ones, at the same address.
  EXPECT_EQ(table.find_or_build("a", make("other")), a);

  support::ObjectPool<int, 2> pool;
  int made = 0;
  // The counter shows whether a take made a new object or reused one.
  auto fresh = [&] { return std::make_unique<int>(++made); };
  auto one = pool.take(fresh);
  auto two = pool.take(fresh);
  EXPECT_EQ(made, 2);  // nothing pooled yet: each use made its own
  pool.give_back(std::move(one));
  pool.give_back(std::move(two));
  pool.give_back(std::make_unique<int>(99));  // full: dropped
  auto again = pool.take(fresh);
  // Still 2, so the object came from the pool. Which of the two comes back is left open, but the
  // dropped 99 must not.
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(*again == 1 || *again == 2);
}

}  // namespace
}  // namespace yelmo::i18n::format
