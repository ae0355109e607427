// Units of select compilation (plural, ordinal, exact and string selects) and of the Slot rules
// with their per-path counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/compiler/select_compile.h"
#include "i18n/compiler/slot_usage.h"
#include "i18n_pattern_compile_test.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

using testing_support::CompileGraph;

// Builds the variant key expected for an exact value. The hash is taken over the canonical number
// text, so `[1.50]` has the key of "1.5"; hex digits after the prefix also form a valid Fluent
// identifier, which a key containing a dot would not.
std::string exact_key(std::string_view canonical) { return "exact-" + support::sha256_hex(canonical); }

// Ranges are half-open byte offsets, so `end` is one past the last byte.
std::string spanned(const std::string& text, size_t start, size_t end) { return text.substr(start, end - start); }

TEST(SelectCompile, CardinalSelectWithExactKeys) {
  CompileGraph g({"a = { $count ->\n    [0] none\n    [one] { NUMBER($count, profile: \"p\") } item\n"
                  "   *[other] many\n}\n"});
  auto compiled = g.compile("a", {{"count", "int"}});
  ASSERT_TRUE(compiled.ok()) << compiled.error().message;
  // The option pairs each number with its variant key. The same key has to head the variant in the
  // output, or the value returned at run time would match no variant and the default would be
  // used.
  const std::string exact = "0:" + exact_key("0");
  EXPECT_EQ(compiled->text, "{ YELMO_PLURAL($count, exact: \"" + exact + "\") ->\n    [" + exact_key("0") +
                                "] none\n    [one] { NUMBER($count, profile: \"p\") } item\n    *[other] many\n }");
  // The selector and the NUMBER call each get a span, in output order; the copied text and the
  // variant keys get none.
  ASSERT_EQ(compiled->spans.size(), 2u);
  const MappedSpan& selector = compiled->spans[0];
  EXPECT_EQ(selector.kind, "plural-selector");
  EXPECT_EQ(selector.detail, exact);
  // The generated range covers the call without the brace or the arrow. The authored range is the
  // shorter `$count`, so offsets inside the two ranges do not correspond.
  EXPECT_EQ(spanned(compiled->text, selector.generated_start, selector.generated_end),
            "YELMO_PLURAL($count, exact: \"" + exact + "\")");
  EXPECT_EQ(spanned(g.graph.catalogs[0].source, selector.authored_start, selector.authored_end), "$count");
  const MappedSpan& number = compiled->spans[1];
  EXPECT_EQ(number.kind, "number");
  EXPECT_EQ(spanned(compiled->text, number.generated_start, number.generated_end), "NUMBER($count, profile: \"p\")");
}

TEST(SelectCompile, SelectorCallForms) {
  // The three messages cover a select with no numeric keys, an ordinal select, and numeric keys
  // whose spelling is not canonical.
  CompileGraph g({"a = { $n ->\n   *[other] x\n}\n"
                  "b = { NUMBER($n, type: \"ordinal\") ->\n    [two] 2nd\n   *[other] nth\n}\n"
                  "c = { $n ->\n    [1] one\n    [1.50] half\n   *[other] x\n}\n"});
  const ParamTypeMap types{{"n", "Decimal"}};
  // With no numeric variant the `exact` option is left out altogether, as an empty list would be
  // an error when the function is called.
  EXPECT_EQ(g.compiled_text("a", types), "{ YELMO_PLURAL($n) ->\n    *[other] x\n }");
  auto ordinal = g.compile("b", types);
  ASSERT_TRUE(ordinal.ok()) << ordinal.error().message;
  EXPECT_EQ(ordinal->text, "{ YELMO_PLURAL($n, mode: \"ordinal\") ->\n    [two] 2nd\n    *[other] nth\n }");
  EXPECT_EQ(ordinal->spans[0].kind, "ordinal-selector");
  // The detail carries the exact list, so it is absent here, not an empty string.
  EXPECT_EQ(ordinal->spans[0].detail, std::nullopt);
  // For an ordinal select the authored range is the whole NUMBER call, not just the variable
  // inside it.
  EXPECT_EQ(spanned(g.graph.catalogs[0].source, ordinal->spans[0].authored_start, ordinal->spans[0].authored_end),
            "NUMBER($n, type: \"ordinal\")");
  // Pairs are joined by commas in the order of the variants. The authored 1.50 becomes 1.5 both in
  // the pair and in the hashed key.
  const std::string exact = "1:" + exact_key("1") + ",1.5:" + exact_key("1.5");
  EXPECT_EQ(g.compiled_text("c", types), "{ YELMO_PLURAL($n, exact: \"" + exact + "\") ->\n    [" + exact_key("1") +
                                             "] one\n    [" + exact_key("1.5") + "] half\n    *[other] x\n }");
}

// A `str` selector is compared with the variant keys directly, so it is copied without a function
// call, while the variant bodies are still compiled and `$name` is wrapped.
TEST(SelectCompile, StringSelectIsCopied) {
  CompileGraph g({"a = { $g ->\n    [masculine] He { $name }\n   *[other] They\n}\n"});
  auto compiled = g.compile("a", {{"g", "str"}, {"name", "str"}});
  ASSERT_TRUE(compiled.ok()) << compiled.error().message;
  EXPECT_EQ(compiled->text, "{ $g ->\n    [masculine] He { YELMO_TEXT($name) }\n    *[other] They\n }");
  ASSERT_EQ(compiled->spans.size(), 1u);  // no span for the selector
  // The span begins at the function name, after the opening brace and space.
  EXPECT_EQ(compiled->spans[0].generated_start, compiled->text.find("YELMO_TEXT"));
}

TEST(SelectCompile, RefusedSelects) {
  // `located` is the authored text that the error range must cover. The cases also fix which check
  // wins: `[01]` is refused when it stands alone, but together with a second `other` the duplicate
  // is reported, although `[01]` comes first. The 1.50 and 1.5 keys clash because duplicates are
  // found on the canonical value. The last case has a valid selector and fails in its variant
  // body, where an int needs a formatting function.
  const struct {
    std::string select;
    std::string expected;
    std::string located;
  } cases[] = {
      {"$d ->\n [1.50] a\n [1.5] b\n*[other] c\n", "I18N_EXACT_SELECTOR_DUPLICATE: exact selector value 1.5 is declared more than once", "1.5"},
      {"$n ->\n [01] a\n*[other] c\n", "I18N_EXACT_SELECTOR_VALUE: exact selector value 01 is not canonical numeric input", "01"},
      {"$n ->\n [plural] a\n*[other] c\n", "I18N_SELECTOR_VARIANT: unsupported plural category plural", "plural"},
      {"$n ->\n [01] a\n [other] b\n*[other] c\n", "I18N_SELECTOR_VARIANT_DUPLICATE: selector variant other is declared more than once", "other"},
      {"$g ->\n [1] a\n*[other] c\n", "I18N_STRING_SELECTOR_NUMBER_VARIANT: string selector $g cannot use numeric variants", "$g"},
      {"NUMBER($g, type: \"ordinal\") ->\n*[other] c\n", "I18N_SELECTOR_TYPE: selector $g must have type int or Decimal", "NUMBER($g, type: \"ordinal\")"},
      {"$s ->\n*[other] c\n", "I18N_SELECTOR_TYPE: selector $s must have type int or Decimal", "$s"},
      {"$undeclared ->\n*[other] c\n", "I18N_SELECTOR_TYPE: selector $undeclared must have type int or Decimal", "$undeclared"},
      {"NUMBER($n, type: \"cardinal\") ->\n*[other] c\n", "I18N_SELECTOR_UNSUPPORTED: NUMBER selector must use the literal option type: \"ordinal\"", "NUMBER($n, type: \"cardinal\")"},
      {"NUMBER($n) ->\n*[other] c\n", "I18N_SELECTOR_UNSUPPORTED: NUMBER selector must use the literal option type: \"ordinal\"", "NUMBER($n)"},
      {"NUMBER($n, $d, type: \"ordinal\") ->\n*[other] c\n", "I18N_ORDINAL_SELECTOR: ordinal selector requires exactly one variable", "NUMBER($n, $d, type: \"ordinal\")"},
      {"\"lit\" ->\n*[other] c\n", "I18N_SELECTOR_UNSUPPORTED: selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", "\"lit\""},
      {"LEN($n) ->\n*[other] c\n", "I18N_SELECTOR_UNSUPPORTED: selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", "LEN($n)"},
      {"$n ->\n*[other] { $n }\n", "I18N_FORMAT_REQUIRED: $n has type int and must use NUMBER or DATETIME", "$n"},
  };
  for (const auto& c : cases) {
    // Each select text ends with a newline, which puts the closing brace on a line of its own
    // after the default variant.
    const std::string source = "a = { " + c.select + "}\n";
    CompileGraph g({source});
    // One type map serves all the cases. `$undeclared` is left out of it on purpose and gets the
    // same error code as a Slot selector.
    auto compiled = g.compile("a", {{"n", "int"}, {"d", "Decimal"}, {"g", "str"}, {"s", "Slot"}});
    ASSERT_FALSE(compiled.ok()) << c.select;
    const I18nError& error = compiled.error();
    EXPECT_EQ(std::string(error.code) + ": " + error.message, c.expected);
    EXPECT_EQ(error.path, "c0.ftl");
    EXPECT_EQ(error.message_id, "a");
    EXPECT_EQ(spanned(source, *error.start, *error.end), c.located) << c.select;
    EXPECT_EQ(source.rfind(c.located, *error.start), *error.start) << c.select;  // the last such text
  }
}

// The Slot counts of message `id`'s value (catalog 0), linked in `g`.
I18nResult<SlotCounts> counts_of(const CompileGraph& g, std::string_view id, const ParamTypeMap& types) {
  // Each count starts with a fresh path, so references entered during one walk cannot look like a
  // cycle in the next.
  SlotWalkPath path;
  return reference_slot_counts(g.graph.catalogs, MessageRef{std::string(id), std::nullopt}, g.link, types, path);
}

TEST(SlotUsage, CountsPerPath) {
  // Occurrences in sequence add up, and a select contributes the lowest count among its variants.
  // In `both`, `$s` is 1 and 1, giving 1, while `$t` is 0 and 1, giving 0. A Slot found in just
  // one variant stays in the result with 0, and the `str` parameter `$x` is not listed.
  CompileGraph g({"twice = { $s } and { $s }\n"
                  "one-variant = { $n ->\n    [one] { $s }\n   *[other] none\n}\n"
                  "both = { $n ->\n    [one] { $s }\n   *[other] { $s } { $t }\n}\n"
                  "outer = { inner } { $s }\n"
                  "inner = { $t } { $x }\n"});
  for (std::string id : {"twice", "one-variant", "both", "outer", "inner"}) g.define(MessageRef{id, std::nullopt});
  const ParamTypeMap types{{"n", "int"}, {"s", "Slot"}, {"t", "Slot"}, {"x", "str"}};
  EXPECT_EQ(counts_of(g, "twice", types).value(), (SlotCounts{{"s", 2}}));
  EXPECT_EQ(counts_of(g, "one-variant", types).value(), (SlotCounts{{"s", 0}}));
  EXPECT_EQ(counts_of(g, "both", types).value(), (SlotCounts{{"s", 1}, {"t", 0}}));
  // The reference adds the counts of `inner`, so `outer` has its own `$s` and the `$t` from there.
  EXPECT_EQ(counts_of(g, "outer", types).value(), (SlotCounts{{"s", 1}, {"t", 1}}));
}

TEST(SlotUsage, CycleThroughReferences) {
  // The walk goes from the value of `a` to `b`, to `a.title` and back to `b`. A value and an
  // attribute of the same message are separate steps, so the cycle closes at `b` and not at `a`.
  CompileGraph g({"a = { b }\n    .title = { b }\nb = x { a.title }\n"});
  g.define(MessageRef{"a", std::nullopt});
  g.define(MessageRef{"b", std::nullopt});
  g.define(MessageRef{"a", "title"});
  auto counts = counts_of(g, "a", {});
  EXPECT_EQ(counts.error().code, "I18N_REFERENCE_CYCLE");
  EXPECT_EQ(counts.error().message, "public reference cycle reaches b");
  // A cycle error has no source path here, so callers must check before reading it.
  EXPECT_FALSE(counts.error().path.has_value());
}

TEST(SlotUsage, SharedReferencesAreWalkedOnceAndChainsAreBounded) {
  // m0 references m1 twice, m1 references m2 twice, ...: 2^39 paths render the Slot of m39.
  std::string diamond;
  for (int i = 0; i < 39; ++i) {
    diamond += "m" + std::to_string(i) + " = { m" + std::to_string(i + 1) + " } { m" + std::to_string(i + 1) + " }\n";
  }
  diamond += "m39 = { $s }\n";
  CompileGraph wide({diamond});
  for (int i = 0; i < 40; ++i) wide.define(MessageRef{"m" + std::to_string(i), std::nullopt});
  // m39 counts 1 and each level doubles it: m38 has 2, m37 has 4, and m0 has 2^39. Following every
  // path separately would be impractical, so the counts of a message have to be reused. The shift
  // is done on `size_t` because 2^39 does not fit in a 32-bit int.
  EXPECT_EQ(counts_of(wide, "m0", {{"s", "Slot"}}).value(), (SlotCounts{{"s", size_t{1} << 39}}));

  std::string chain;
  // Makes m0 to m256 each refer to the next message, ending at m257. The walk is refused at m256,
  // the 257th message on the path, before it gets to the end of the chain.
  for (size_t i = 0; i < kMaxReferenceDepth + 1; ++i) chain += "m" + std::to_string(i) + " = { m" + std::to_string(i + 1) + " }\n";
  chain += "m" + std::to_string(kMaxReferenceDepth + 1) + " = end\n";
  CompileGraph deep({chain});
  // The bound includes the closing message, so that the last reference also has a definition and
  // depth is the sole reason to fail.
  for (size_t i = 0; i <= kMaxReferenceDepth + 1; ++i) deep.define(MessageRef{"m" + std::to_string(i), std::nullopt});
  auto counts = counts_of(deep, "m0", {});
  EXPECT_EQ(counts.error().code, "I18N_REFERENCE_DEPTH");
  EXPECT_EQ(counts.error().message, "reference chain to m256 is longer than 256 references");
}

TEST(SlotUsage, MisplacedSlots) {
  // A Slot is refused in any argument position, as a selector and inside a nested placeable. The
  // last pattern nests a reference instead: `other` renders a Slot, so the reference is refused in
  // `a`, at the place where it is written.
  const struct {
    std::string pattern;
    std::string expected;
    std::string located;
  } cases[] = {
      {"{ NUMBER($s, profile: \"p\") }", "I18N_SLOT_FUNCTION: Slot values cannot be passed to authored Fluent functions", "$s"},
      {"{ NUMBER($n, $s) }", "I18N_SLOT_FUNCTION: Slot values cannot be passed to authored Fluent functions", "$s"},
      {"{ $s ->\n   *[other] x\n}", "I18N_SLOT_SELECTOR: Slot values cannot be selectors", "$s"},
      {"{ { $s } }", "I18N_SLOT_NESTED: Slot values must be direct standalone placeables", "$s"},
      {"{ { other } }", "I18N_SLOT_NESTED: Slot values must be direct standalone placeables", "other"},
  };
  for (const auto& c : cases) {
    const std::string source = "a = x " + c.pattern + "\nother = { $s }\n";
    CompileGraph g({source});
    g.define(MessageRef{"a", std::nullopt});
    g.define(MessageRef{"other", std::nullopt});
    auto counts = counts_of(g, "a", {{"n", "int"}, {"s", "Slot"}});
    ASSERT_FALSE(counts.ok()) << c.pattern;
    EXPECT_EQ(std::string(counts.error().code) + ": " + counts.error().message, c.expected);
    EXPECT_EQ(spanned(source, *counts.error().start, *counts.error().end), c.located);
    // The error belongs to the message that holds the misplaced use, even when the Slot itself is
    // in `other`.
    EXPECT_EQ(counts.error().message_id, "a");
  }
  // The nested select has `$s` in one of two variants, so its lowest count is 0. The result is an
  // empty map, whereas the direct select `one-variant` above yields an entry with 0.
  CompileGraph nested_select({"a = { { $n ->\n   [one] { $s }\n  *[other] x\n} }\n"});
  nested_select.define(MessageRef{"a", std::nullopt});
  // Rendered on no path for sure, so not refused; the nested placeable counts nothing.
  EXPECT_EQ(counts_of(nested_select, "a", {{"n", "int"}, {"s", "Slot"}}).value(), SlotCounts{});
}

TEST(SlotUsage, NextSlotParameterWalksInNameOrder) {
  const ParamTypeMap types{{"a", "Slot"}, {"b", "str"}, {"c", "Slot"}, {"d", "slot"}};
  // `next_slot_parameter` moves this iterator past each parameter it returns, which is what lets
  // the loop below finish. After "c" the last call passes over "d", since the type text `slot` is
  // not `Slot`, and returns nothing with the iterator at the end.
  auto position = types.begin();
  std::vector<std::string> names;
  while (auto name = next_slot_parameter(position, types.end())) names.emplace_back(*name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(position, types.end());
}

}  // namespace
}  // namespace yelmo::i18n::compiler
