// Units of the catalog compiler's front: source positions, the located-error builders, pattern
// variables, the parse cache with its counts, the poisoning lock rule and the error JSON.
#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/compiler_state.h"
#include "i18n/compiler/diagnostics.h"
#include "i18n/compiler/parse_cache.h"
#include "i18n/compiler/pattern_variables.h"
#include "i18n/compiler/source_position.h"
#include "i18n/fluent/parser.h"
#include "i18n/i18n_error_json.h"
#include "support/internal_fault.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

using namespace std::string_literals;

// Tests the early stages of the compiler one at a time, mostly against byte offsets counted by
// hand. Offsets become lines and columns, these go into located errors, and the last test turns
// such errors into JSON. In between, parsed sources feed the variable and parameter comment
// checks, run_compile() plays one compile's use of the parse cache, and the state tests throw
// exceptions while the compiler lock is held. Caches, states and mutexes are local to each test,
// so the tests can run in any order.
struct PositionCase {
  std::string source;
  size_t offset;
  LineColumn expected;
};

TEST(SourcePosition, CountsLineFeedsAndCharacters) {
  const PositionCase cases[] = {
      {"", 0, {1, 1}},        {"", 5, {1, 1}},          {"abc", 0, {1, 1}},       {"a\nbc", 2, {2, 1}},
      {"a\nbc", 3, {2, 2}},   {"a\r\nb", 3, {2, 1}},    {"a\r\nb", 2, {1, 3}},    {"a\rb", 2, {1, 3}},
      {"\xC3\xA9x", 2, {1, 2}}, {"ab\ncd", 99, {2, 3}}, {"\t\xF0\x9F\x98\x80z", 5, {1, 3}},
  };
  for (const PositionCase& c : cases) {
    EXPECT_EQ(source_offset_to_line_column(c.source, c.offset), c.expected) << c.source << " @" << c.offset;
  }
  // Byte 1 lies inside the two-byte character, which counts as a broken internal promise and not
  // as an input error.
  EXPECT_THROW(source_offset_to_line_column("\xC3\xA9x", 1), support::InternalFault);
}

// One index answers every offset as the direct count does: lines longer than a counting block,
// offsets on both sides of block edges, a text whose size is a multiple of the block, multi-byte
// characters straddling an edge.
TEST(SourcePosition, LineIndexAgreesWithTheCount) {
  // A plain reference count: the first loop finds the line and where it starts, the second counts
  // the bytes from there that begin a character. Both stop at the end of the text, so offsets
  // beyond it are clamped.
  auto direct = [](std::string_view text, size_t offset) {
    LineColumn position;
    size_t line_start = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++position.line;
        line_start = i + 1;
      }
    }
    for (size_t i = line_start; i < offset && i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position.column;
    }
    return position;
  };
  std::string long_line;
  // Mixes characters of two, four and one bytes, so bytes and columns drift apart: the 300
  // characters take 43 * 2 + 24 * 4 + 233 = 415 bytes.
  for (int i = 0; i < 300; ++i) long_line += i % 7 == 0 ? "\xC3\xA9" : i % 11 == 0 ? "\xF0\x9F\x98\x80" : "a";
  // In the third text the two-byte character takes bytes 255 and 256 and so lies across the edge
  // at 256; the 300 line feeds after it make many empty lines.
  const std::string texts[] = {long_line + "\n" + long_line + "\r\n\n" + long_line, std::string(512, 'x'),
                               std::string(255, 'x') + "\xC3\xA9" + std::string(300, '\n')};
  for (const std::string& text : texts) {
    const SourceLineIndex index(text);
    // Goes one past the size to cover both the end of the text and an offset beyond it.
    for (size_t offset = 0; offset <= text.size() + 1; ++offset) {
      // Offsets inside a character are not valid input. The size test comes first so that the last
      // two offsets read no byte.
      if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
      EXPECT_EQ(index.line_column(text, offset), direct(text, offset)) << "offset " << offset;
    }
  }
}

// Package, layer and locale are fixed, so in these tests path and precedence are what tells one
// cache key from another.
CatalogSpec catalog(std::string path, std::string source, int32_t precedence = 0) {
  return CatalogSpec{.path = std::move(path), .package = "app", .layer = "base", .precedence = precedence,
                     .locale = "en", .source = std::move(source)};
}

// Gives back only the byte range, after checking that the error carries the path and the name
// asked for. Without names the source is scanned line by line; with names the index decides.
fluent::Span placed_span(std::string_view source, std::string_view name, const CatalogNameIndex* names = nullptr) {
  const CatalogSourceView view{"p.ftl", source, names};
  I18nError error = diagnostic_at_message_definition("I18N_PARAM_UNUSED", "m", view, name);
  EXPECT_EQ(error.path, "p.ftl");
  EXPECT_EQ(error.message_id, std::string(name));
  return fluent::Span{static_cast<uint32_t>(*error.start), static_cast<uint32_t>(*error.end)};
}

TEST(Diagnostics, MessageDefinitionScanWithoutIndex) {
  // A definition starts at the beginning of a line and may have blanks or tabs before the equals
  // sign. When no line fits, the span falls back to offset 0 with the length of the name: the
  // indented welcome would be 2..9 if it counted, and welcome-page does not count as welcome, so
  // both give 0..7.
  EXPECT_EQ(placed_span("welcome = Hi\n", "welcome"), (fluent::Span{0, 7}));
  EXPECT_EQ(placed_span("x = 1\nwelcome\t  = Hi\n", "welcome"), (fluent::Span{6, 13}));
  EXPECT_EQ(placed_span("  welcome = Hi\n", "welcome"), (fluent::Span{0, 7}));
  EXPECT_EQ(placed_span("x = 1\nwelcome-page = Hi\n", "welcome"), (fluent::Span{0, 7}));
  EXPECT_EQ(placed_span("welcome : = Hi\n", "welcome"), (fluent::Span{0, 7}));
  EXPECT_EQ(placed_span("a = 1\nwelcome =", "welcome"), (fluent::Span{6, 13}));
}

TEST(Diagnostics, IndexWinsOverAnEarlierMatchingLine) {
  const std::string source = "welcome = early\n\nwelcome = Hi\n";
  const CatalogNameIndex names{{"welcome", fluent::Span{17, 24}}};
  EXPECT_EQ(placed_span(source, "welcome", &names), (fluent::Span{17, 24}));
  I18nError error = diagnostic_at_message_definition("I18N_PARAM_UNUSED", "m", {"p.ftl", source, &names}, "welcome");
  EXPECT_EQ(error.line, 3u);
  EXPECT_EQ(error.column, 1u);
}

TEST(Diagnostics, NameIndexKeysTermsWithTheirHyphen) {
  // The key of a term includes its hyphen but its span does not: the hyphen is byte 9 and brand
  // covers 10..15.
  const std::string source = "zeta = 1\n-brand = B\nalpha = 2\n";
  auto parsed = analyze_catalog_source(catalog("p.ftl", source));
  ASSERT_TRUE(parsed.ok());
  const CatalogNameIndex names = build_catalog_name_index(parsed.value());
  EXPECT_EQ(names, (CatalogNameIndex{{"-brand", fluent::Span{10, 15}}, {"alpha", fluent::Span{20, 25}},
                                     {"zeta", fluent::Span{0, 4}}}));
  EXPECT_EQ(placed_span(source, "-brand", &names), (fluent::Span{10, 15}));
  EXPECT_EQ(parsed->digest, support::sha256_hex(source));
}

// Returns a copy, so the message stays usable apart from the resource. Comments, terms and other
// entries before it are passed over.
fluent::Message first_message(const fluent::Resource& resource) {
  for (const fluent::Entry& entry : resource.body) {
    if (const auto* message = std::get_if<fluent::Message>(&entry.node)) return *message;
  }
  throw std::runtime_error("no message");
}

// Expects a parse without errors first, since a broken entry would otherwise look like a pattern
// without variables.
std::set<std::string> variables_of(std::string_view source) {
  auto resource = fluent::parse_resource(source);
  EXPECT_TRUE(resource.ok() && resource->errors.empty()) << source;
  return collect_sorted_pattern_variables(*first_message(resource.value()).value);
}

TEST(PatternVariables, WalkOrderAndSortedSet) {
  // The selector and the variants are both searched, and count, used twice, is kept once.
  EXPECT_EQ(variables_of("a = { $count ->\n  [one] { $name } { $count }\n *[other] x\n}\n"),
            (std::set<std::string>{"count", "name"}));
  // References to messages and terms are not variables, and what they refer to is not searched.
  EXPECT_EQ(variables_of("a = plain { b } { -t }\n"), std::set<std::string>{});
  // Variables are found in function arguments, in term arguments and in nested placeables.
  EXPECT_EQ(variables_of("a = { F($x, k: 1) } { -t($y) } { { $z } }\n"), (std::set<std::string>{"x", "y", "z"}));
  auto resource = fluent::parse_resource(std::string_view("a = { $b } { $a } { $b }\n"));
  // The unsorted form keeps the order of use and the repeats, which the set form drops.
  EXPECT_EQ(collect_pattern_variables(*first_message(resource.value()).value),
            (std::vector<std::string>{"b", "a", "b"}));
}

TEST(ParamComment, DeclarationsWithDescriptionsAndSpans) {
  // Covers an ordinary comment line, which declares nothing, a declaration with a description, and
  // one with extra blanks and nothing after the dash.
  const std::string source = "# About.\n# @param {str} $name - The user's name\n#  @param {int} $n  -  \na = { $name } { $n }\n";
  auto resource = fluent::parse_resource(std::string_view(source));
  const fluent::Message message = first_message(resource.value());
  auto declarations = parse_param_comment(message, {"p.ftl", source, nullptr});
  ASSERT_TRUE(declarations.ok());
  ASSERT_EQ(declarations->size(), 2u);
  // The span runs from after "# " to the end of the line: 9 bytes of first line plus 2 give 11,
  // and 36 characters of text end at 47.
  EXPECT_EQ(declarations->at("name"), (ParamDeclaration{"str", "The user's name", 11, 47}));
  // The start is 50 and not 51, where the @ is, so the extra blank belongs to the span, as do the
  // blanks at the end. A dash with only blanks after it counts as no description.
  EXPECT_EQ(declarations->at("n"), (ParamDeclaration{"int", std::nullopt, 50, 71}));
  auto types = parse_catalog_param_declarations(message, {"p.ftl", source, nullptr});
  EXPECT_EQ(types.value(), (ParamTypes{{"n", "int"}, {"name", "str"}}));
}

// One compile's use of the cache: eviction, then each catalog in order.
I18nResult<CompileStats> run_compile(ParseCache& cache, const std::vector<CatalogSpec>& catalogs) {
  CompileStats stats;
  std::set<std::string, std::less<>> keys;
  for (const CatalogSpec& spec : catalogs) keys.insert(catalog_cache_key(spec));
  // Has to come before the loading: it compares the entries of earlier compiles with the keys of
  // this one, and a catalog moved to a new key is thus counted as evicted.
  stats.evicted_catalogs = cache.evict_unrequested(keys);
  for (const CatalogSpec& spec : catalogs) {
    auto parsed = load_parsed_catalog(cache, spec, stats);
    // Stops at the first failure, so later catalogs are neither parsed nor counted.
    if (!parsed.ok()) return support::unexpected(std::move(parsed).error());
  }
  return stats;
}

// The arguments are in the order parsed, reused, invalidated, evicted; the fifth counter stays 0
// in all these runs.
CompileStats counts(size_t parsed, size_t reused, size_t invalidated, size_t evicted) {
  return CompileStats{parsed, reused, invalidated, evicted, 0};
}

TEST(ParseCache, CountsAcrossCompiles) {
  ParseCache cache;
  const std::vector<CatalogSpec> two = {catalog("a.ftl", "a = 1\n"), catalog("b.ftl", "b = 1\n")};
  EXPECT_EQ(run_compile(cache, two).value(), counts(2, 0, 0, 0));
  EXPECT_EQ(cache.size(), 2u);
  auto first = cache.fetch_parsed(catalog_cache_key(two[0]));
  EXPECT_EQ(run_compile(cache, two).value(), counts(0, 2, 0, 0));
  EXPECT_EQ(cache.fetch_parsed(catalog_cache_key(two[0])), first);  // a hit shares, never copies

  std::vector<CatalogSpec> changed = two;
  changed[1].source = "b = 2\n";
  // The source is not part of the key, so the changed catalog still finds its old entry: it counts
  // as invalidated and as parsed, while the other one is reused.
  EXPECT_EQ(run_compile(cache, changed).value(), counts(1, 1, 1, 0));
  EXPECT_EQ(cache.fetch_parsed(catalog_cache_key(changed[1]))->digest, support::sha256_hex("b = 2\n"));

  EXPECT_EQ(run_compile(cache, {changed[0]}).value(), counts(0, 1, 0, 1));

  CatalogSpec moved = changed[0];
  // The precedence is part of the key. The same source is therefore parsed again under a new key
  // and the old entry is evicted, with no invalidation.
  moved.precedence = 1;
  EXPECT_EQ(run_compile(cache, {moved}).value(), counts(1, 0, 0, 1));

  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  // After clear() nothing is left to evict or invalidate, so this counts like a first compile.
  EXPECT_EQ(run_compile(cache, two).value(), counts(2, 0, 0, 0));
  EXPECT_EQ(run_compile(cache, {}).value(), counts(0, 0, 0, 2));
  EXPECT_EQ(cache.size(), 0u);
}

TEST(ParseCache, FailedAnalysisKeepsTheStaleEntry) {
  ParseCache cache;
  const CatalogSpec good = catalog("a.ftl", "a = 1\n");
  ASSERT_TRUE(run_compile(cache, {good}).ok());
  CatalogSpec broken = good;
  // Keeps the key of the good catalog, so its entry is not evicted and the failing source is
  // checked against it.
  broken.source = "a = {\n";
  auto failed = run_compile(cache, {broken});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "I18N_FTL_SYNTAX");
  // Going back to the good source is a plain reuse, which shows that the failure neither replaced
  // nor removed the entry.
  EXPECT_EQ(run_compile(cache, {good}).value(), counts(0, 1, 0, 0));
}

TEST(ParseCache, KeyJoinsTheIdentityWithNulBytes) {
  // The s suffix keeps the NUL bytes; as a plain literal the text would end after v1. A digit
  // right after \0 would be read as part of the escape, which the minus sign avoids here.
  EXPECT_EQ(catalog_cache_key(catalog("x/a.ftl", "ignored", -12)), "v1\0app\0base\0-12\0en\0x/a.ftl"s);
  CatalogSpec other = catalog("x/a.ftl", "different source", -12);
  // Neither the policy for missing types nor the source enters the key.
  other.missing_param_type = MissingParamTypePolicy::kError;
  EXPECT_EQ(catalog_cache_key(other), catalog_cache_key(catalog("x/a.ftl", "", -12)));
}

TEST(CompilerState, FaultUnderTheLockPoisonsForGood) {
  std::mutex lock;
  CompilerState state;
  state.cache.store_parsed("k", std::make_shared<const ParsedCatalog>());
  {
    // The inner scope matters: the holder has to release the mutex before the next acquire, which
    // would otherwise block on this same thread.
    auto locked = LockedCompilerState<std::mutex>::acquire(lock, state);
    ASSERT_TRUE(locked.ok());
    locked.value()->cache.clear();
  }
  EXPECT_FALSE(state.poisoned);
  EXPECT_EQ(state.cache.size(), 0u);
  // The fault is thrown outside run(), so the poisoning has to happen while the holder is
  // destroyed during unwinding.
  EXPECT_THROW(
      {
        auto locked = LockedCompilerState<std::mutex>::acquire(lock, state);
        throw support::InternalFault("broken");
      },
      support::InternalFault);
  EXPECT_TRUE(state.poisoned);
  // Two rounds, because a refusal must neither clear the mark nor keep the mutex; otherwise the
  // second acquire would succeed or hang.
  for (int i = 0; i < 2; ++i) {
    auto again = LockedCompilerState<std::mutex>::acquire(lock, state);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, "I18N_COMPILER_POISONED");
    EXPECT_EQ(again.error().message, "i18n compiler state mutex is poisoned");
  }
  EXPECT_TRUE(lock.try_lock());  // every refusal gave the lock back
  lock.unlock();
}

TEST(CompilerState, RunningOutOfMemoryUnderTheLockIsNoPoison) {
  std::mutex lock;
  CompilerState state;
  // Throws from inside run(), where the type of the exception can be told apart. ASSERT_TRUE
  // returns from the lambda alone, which is why it has no result.
  auto run_throwing = [&](auto exception) {
    auto locked = LockedCompilerState<std::mutex>::acquire(lock, state);
    ASSERT_TRUE(locked.ok());
    locked.value().run([&](CompilerState&) { throw exception; });
  };
  EXPECT_THROW(run_throwing(std::bad_alloc()), std::bad_alloc);
  EXPECT_FALSE(state.poisoned);
  // This temporary holder is gone at the end of the statement, so the next call can take the lock.
  EXPECT_TRUE(LockedCompilerState<std::mutex>::acquire(lock, state).ok());
  EXPECT_THROW(run_throwing(support::InternalFault("broken")), support::InternalFault);
  EXPECT_TRUE(state.poisoned);
}

TEST(ErrorJson, NullsEscapesAndRelated) {
  // Absent fields are written as null and an empty related list as [], so the same keys are
  // present in every error.
  EXPECT_EQ(i18n_error_diagnostic_json(compiler_poisoned_error()),
            R"({"code":"I18N_COMPILER_POISONED","message":"i18n compiler state mutex is poisoned","path":null,)"
            R"("start":null,"end":null,"line":null,"column":null,"message_id":null,"related":[]})");
  I18nError error = I18nError::of("I18N_DUPLICATE_MESSAGE", "q\"b\\n\nc\x01\x7F\xC3\xA9");
  error = diagnostic_set_location(std::move(error), "p\xC3\xBC", "ab", 0, 1);
  error = diagnostic_set_message_id(std::move(error), "m");
  error = diagnostic_push_related(std::move(error), I18nRelatedLocation{"previous definition is here", "p", 0, 1, 1, 1});
  EXPECT_EQ(i18n_error_diagnostic_json(error),
            "{\"code\":\"I18N_DUPLICATE_MESSAGE\",\"message\":\"q\\\"b\\\\n\\nc\\u0001\x7F\xC3\xA9\",\"path\":\"p\xC3\xBC\","
            "\"start\":0,\"end\":1,\"line\":1,\"column\":1,\"message_id\":\"m\",\"related\":[{\"message\":"
            "\"previous definition is here\",\"path\":\"p\",\"start\":0,\"end\":1,\"line\":1,\"column\":1}]}");
}

}  // namespace
}  // namespace yelmo::i18n::compiler
