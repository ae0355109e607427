// Message resolution and rich resolution over a hand-written compiled catalog: output lookup, the
// argument checks in their order, provenance, and the cutting of rich results at Slot markers.
#include <gtest/gtest.h>

#include <string>

#include "i18n/runtime/catalog_runtime.h"
#include "i18n/runtime/message_resolution.h"
#include "i18n/runtime/rich_resolution.h"
#include "i18n_format_test_support.h"
#include "i18n_runtime_test_support.h"

namespace yelmo::i18n::runtime {
namespace {

using testing::output_entry;

// Message ids carry an "m-" that the output ids lack, so a lookup succeeds only by way of the
// manifest. In m-count the exact option sends 0 to [exact-z], while 1 falls to [one]. m-omits
// places its Slot only in the [one] branch, so the value of $n decides whether the Slot appears.
constexpr std::string_view kEnglish =
    "m-hello = Hello, { YELMO_TEXT($name) }!\n"
    "m-title = The title\n"
    "m-count = { YELMO_PLURAL($count, exact: \"0:exact-z\") ->\n"
    "    [exact-z] no items\n"
    "    [one] { NUMBER($count, profile: \"plain\") } item\n"
    "   *[other] { NUMBER($count, profile: \"plain\") } items\n"
    "}\n"
    "m-kinds = { YELMO_TEXT($s) }|{ NUMBER($i, profile: \"plain\") }|{ NUMBER($d, profile: \"plain\") }|"
    "{ YELMO_TEXT($sc) }\n"
    "m-broken = { NUMBER($i, profile: \"nope\") }\n"
    "m-rich = Read { SLOT($link) } now\n"
    "m-edges = { SLOT($a) } and { SLOT($b) }{ SLOT($a) }\n"
    "m-omits = { YELMO_PLURAL($n) ->\n"
    "    [one] { SLOT($link) }\n"
    "   *[other] none\n"
    "}\n"
    "m-empty = { \"\" }\n";

// Builds an artifact as JSON and loads it through load_catalog_runtime, so the tests resolve
// against a loaded runtime instead of the manifest assembled here.
class Catalog {
 public:
  Catalog() {
    Manifest manifest;
    auto& en = manifest["en"];
    en["hello"] = output_entry("en", "m-hello", {{"name", "str"}});
    // An attribute is an output of its own, stored under "id.attribute" and pointing at a separate
    // message.
    en["hello.title"] = output_entry("en", "m-title");
    en["count"] = output_entry("en", "m-count", {{"count", "int"}});
    // $dt is declared but m-kinds never prints it, so a bad datetime can only be caught by the
    // argument checks, not by formatting.
    en["kinds"] = output_entry("en", "m-kinds",
                               {{"s", "str"}, {"i", "int"}, {"d", "Decimal"}, {"sc", "scalar"}, {"dt", "datetime"}});
    en["broken"] = output_entry("en", "m-broken", {{"i", "int"}});
    // m-title takes no arguments, so the refusal of Money comes from the declared type and not
    // from the message.
    en["money"] = output_entry("en", "m-title", {{"m", "Money"}});
    en["rich"] = output_entry("en", "m-rich", {{"link", "Slot"}});
    en["edges"] = output_entry("en", "m-edges", {{"a", "Slot"}, {"b", "Slot"}});
    en["omits"] = output_entry("en", "m-omits", {{"link", "Slot"}, {"n", "int"}});
    en["empty"] = output_entry("en", "m-empty");
    manifest["de"]["hello"] = output_entry("de", "m-hello", {{"name", "str"}});
    // Fallback is already settled in the manifest: the de-AT entry names de as its locale, and no
    // de-AT bundle is added.
    manifest["de-AT"]["hello"] = output_entry("de", "m-hello", {{"name", "str"}});
    json_ = testing::artifact_json({{"en", std::string(kEnglish)}, {"de", "m-hello = Hallo, { YELMO_TEXT($name) }!\n"}},
                                   std::move(manifest), format::testing::test_registry());
    auto loaded = load_catalog_runtime(json_);
    EXPECT_TRUE(loaded.ok()) << loaded.error().message;
    runtime_ = std::move(loaded).value();
  }

  ResolutionSource source() const { return runtime_.resolution_source(); }
  const format::FormatCache& format_cache() const { return *runtime_.format_cache; }

  // "text" on success, else "CODE: message".
  std::string format(std::string_view locale, std::string_view id, std::string_view args,
                     std::optional<std::string_view> attribute = std::nullopt) const {
    auto resolved = resolve_message(source(), locale, id, args, attribute);
    if (!resolved) return std::string(resolved.error().code) + ": " + resolved.error().message;
    return resolved->text;
  }

 private:
  // Declared before runtime_ and so destroyed after it, which keeps the JSON text alive for as
  // long as the runtime exists.
  std::string json_;
  CatalogRuntime runtime_;
};

// Built on the first call and then shared by the tests. A test that changes the format cache must
// make its own Catalog instead.
const Catalog& catalog() {
  static const Catalog instance;
  return instance;
}

// Holds one valid argument for each type that "kinds" declares, so a case can spoil one and leave
// the others acceptable.
const char kKinds[] = R"({"s":{"type":"str","value":"S"},"i":{"type":"int","value":"-5"},)"
                      R"("d":{"type":"decimal","value":"2.50"},"sc":{"type":"int","value":"7"},)"
                      R"("dt":{"type":"datetime","value":"2024-05-01T10:00:00Z"}})";

// kKinds with one argument replaced.
std::string kinds_with(std::string_view name, std::string_view type, std::string_view value) {
  std::string args = kKinds;
  // Inserts before the closing brace, so ("i", "int", "05") adds ,"i":["int","05"] after the
  // existing members. The value is not escaped: a backslash and an r in it reach the JSON reader
  // as the escape for a carriage return.
  args.insert(args.size() - 1, ",\"" + std::string(name) + "\":[\"" + std::string(type) + "\",\"" +
                                   std::string(value) + "\"]");
  return args;  // a name met twice keeps its last value
}

TEST(MessageResolution, FormatsWithCheckedArguments) {
  struct Case {
    std::string locale, id, args;
    std::optional<std::string_view> attribute;
    std::string expected;
  };
  // The U+2068 and U+2069 marks isolate each inserted value. A missing output is reported before
  // the arguments are looked at, so "{}" is enough there. An empty attribute is not the same as
  // none: it looks up "hello.", dot included. Locales match by exact text, so "EN" is not "en".
  // Wire tags are lower case even where the declared type is "Decimal". The value holding both a
  // newline and U+2066 shows that the bidi check comes before the paragraph check. In
  // {"count":["int"]} column 16 is the bracket that closes the short array.
  const Case cases[] = {
      {"en", "hello", R"({"name":{"value":"Ann","type":"str"}})", {}, "Hello, \u2068Ann\u2069!"},
      {"en", "hello", R"( {"name":["str","Ann"]} )", {}, "Hello, \u2068Ann\u2069!"},
      {"en", "hello", "{}", "title", "The title"},
      {"en", "hello", "{}", "", "I18N_OUTPUT_MISSING: no compiled output hello. for en"},
      {"en", "count", "{}", "title", "I18N_OUTPUT_MISSING: no compiled output count.title for en"},
      {"EN", "hello", "{}", {}, "I18N_OUTPUT_MISSING: no compiled output hello for EN"},
      {"de-at", "hello", "{}", {}, "I18N_OUTPUT_MISSING: no compiled output hello for de-at"},
      {"en", "count", R"({"count":["int","0"]})", {}, "no items"},
      {"en", "count", R"({"count":["int","1"]})", {}, "\u20681\u2069 item"},
      {"en", "count", R"({"count":["int","1234"]})", {}, "\u20681,234\u2069 items"},
      {"en", "kinds", kKinds, {}, "\u2068S\u2069|\u2068-5\u2069|\u20682.50\u2069|\u20687\u2069"},
      {"en", "kinds", kinds_with("sc", "decimal", "0.5"), {}, "\u2068S\u2069|\u2068-5\u2069|\u20682.50\u2069|\u20680.5\u2069"},
      {"en", "count", "{}", {}, "I18N_ARGUMENT_SET: message count expected args {\"count\"}, got {}"},
      {"en", "count", R"({"count":["int","1"],"x":["str","y"]})", {},
       "I18N_ARGUMENT_SET: message count expected args {\"count\"}, got {\"count\", \"x\"}"},
      {"en", "count", R"({"count":["int"]})", {},
       "I18N_ARGUMENT_JSON: invalid message args: invalid length 1, expected struct TaggedArg with 2 elements at line 1 column 16"},
      {"en", "count", R"({"count":{"type":"int"}})", {},
       "I18N_ARGUMENT_JSON: invalid message args: missing field `value` at line 1 column 23"},
      {"en", "count", "[]", {}, "I18N_ARGUMENT_JSON: invalid message args: invalid type: sequence, expected a map at line 1 column 1"},
      {"en", "count", "{} x", {}, "I18N_ARGUMENT_JSON: invalid message args: trailing characters at line 1 column 4"},
      {"en", "kinds", kinds_with("i", "int", "5.0"), {}, "I18N_ARGUMENT_VALUE: $i has an invalid int wire value"},
      {"en", "kinds", kinds_with("i", "int", "05"), {}, "I18N_ARGUMENT_VALUE: $i has an invalid int wire value"},
      {"en", "kinds", kinds_with("i", "int", "-0"), {}, "I18N_ARGUMENT_VALUE: $i has an invalid int wire value"},
      {"en", "kinds", kinds_with("d", "Decimal", "1"), {}, "I18N_ARGUMENT_TAG: $d expects wire type decimal, got Decimal"},
      {"en", "kinds", kinds_with("d", "decimal", ".5"), {}, "I18N_ARGUMENT_VALUE: $d has an invalid Decimal wire value"},
      {"en", "kinds", kinds_with("sc", "slot", "__YELMO_SLOT__"), {},
       "I18N_ARGUMENT_TAG: $sc expects a safe scalar wire type, got slot"},
      {"en", "kinds", kinds_with("sc", "datetime", "2024-05-01T10:00:00Z"), {},
       "I18N_ARGUMENT_TAG: $sc expects a safe scalar wire type, got datetime"},
      {"en", "kinds", kinds_with("sc", "int", "1.5"), {}, "I18N_ARGUMENT_VALUE: $sc has an invalid scalar wire value"},
      {"en", "kinds", kinds_with("s", "str", "a\u202Eb"), {},
       "I18N_ARGUMENT_BIDI: $s contains a prohibited bidi-control character"},
      {"en", "kinds", kinds_with("s", "str", "a\\rb"), {}, "I18N_ARGUMENT_PARAGRAPH: $s contains a paragraph boundary"},
      {"en", "kinds", kinds_with("s", "str", "\\n\u2066"), {},
       "I18N_ARGUMENT_BIDI: $s contains a prohibited bidi-control character"},
      {"en", "kinds", kinds_with("dt", "datetime", "2024-05-01T10:00:00"), {},
       "I18N_ARGUMENT_VALUE: $dt has an invalid datetime wire value"},
      {"en", "money", R"({"m":["str","1"]})", {}, "I18N_ARGUMENT_TYPE_UNSUPPORTED: unsupported source type Money for $m"},
      {"en", "broken", R"({"i":["int","1"]})", {}, "I18N_FORMAT: message format failed: [Function NUMBER() failed]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog().format(c.locale, c.id, c.args, c.attribute), c.expected) << c.id << " " << c.args;
  }
}

TEST(MessageResolution, CatalogLocalesKeepTheirCachePlaces) {
  // A fresh instance, because this test fills the cache and would otherwise leave the shared
  // catalog's cache full for later tests.
  const Catalog catalog;
  // The 500 names are distinct, well-formed private-use tags. The null for "fr" below confirms
  // that they used up the remaining room.
  for (int i = 0; i < 500; ++i) catalog.format_cache().entry("en-x-" + std::to_string(100000 + i));
  // Asked for after the flood, so a non-null entry means the newcomers did not take or evict the
  // places of the catalog's own locales.
  for (const char* own : {"en", "de", "de-AT"}) EXPECT_NE(catalog.format_cache().entry(own), nullptr) << own;
  EXPECT_EQ(catalog.format_cache().entry("fr"), nullptr);  // full: other texts are formatted uncached
  EXPECT_EQ(catalog.format("en", "count", R"({"count":["int","1234"]})"), "\u20681,234\u2069 items");
}

TEST(MessageResolution, ProvenanceAndFallback) {
  auto fallback = resolve_message(catalog().source(), "de-AT", "hello", R"({"name":["str","Ann"]})", std::nullopt);
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(write_resolution_json(*fallback),
            R"({"text":"Hallo, )" "\u2068Ann\u2069" R"(!","requested_locale":"de-AT","selected_locale":"de",)"
            R"("owner":"app","owner_source_locale":"en","selected_layer":"base","selected_path":"app/de.ftl",)"
            R"("used_fallback":true})");
  // The requested and selected locales are both de here, so the same message counts as no
  // fallback.
  auto own = resolve_message(catalog().source(), "de", "hello", R"({"name":["str","Ann"]})", std::nullopt);
  ASSERT_TRUE(own.ok());
  EXPECT_FALSE(own->used_fallback);
}

// Pairs a manifest with bundles directly, without loading an artifact, so that they can disagree.
// Entry a names de, which has no bundle; b names a message its bundle lacks; c names a message
// that has an attribute but no value. None declares arguments, so "{}" passes that check.
TEST(MessageResolution, ManifestAndBundleDisagreements) {
  Manifest manifest;
  manifest["en"]["a"] = output_entry("de", "m");
  manifest["en"]["b"] = output_entry("en", "gone");
  manifest["en"]["c"] = output_entry("en", "attrs");
  RuntimeBundleBuilder builder;
  ASSERT_TRUE(builder.add_bundle("en", "m = x\nattrs =\n    .t = T\n", {}, "r").ok());
  const RuntimeBundleMap bundles = builder.take();
  const ResolutionSource source{manifest, bundles, ""};
  const std::pair<const char*, const char*> cases[] = {
      {"a", "I18N_ARTIFACT_BUNDLE"}, {"b", "I18N_ARTIFACT_MESSAGE"}, {"c", "I18N_ARTIFACT_VALUE"}};
  for (const auto& [id, code] : cases) {
    auto resolved = resolve_message(source, "en", id, "{}", std::nullopt);
    ASSERT_FALSE(resolved.ok());
    EXPECT_EQ(resolved.error().code, code);
  }
}

// The random source can be replaced, which lets a test force a failure or a known marker. The
// locale is fixed to en and no attribute is asked for.
std::string rich(std::string_view id, std::string_view args, std::string_view slots,
                 const RandomSource& random = os_random_bytes) {
  auto result = resolve_rich_json(catalog().source(), "en", id, args, slots, std::nullopt, random);
  if (!result) return std::string(result.error().code) + ": " + result.error().message;
  return *result;
}

// The tail of a rich result, from the provenance members to the closing brace. An expected value
// is its segments followed by this.
constexpr std::string_view kEnProvenance =
    R"("requested_locale":"en","selected_locale":"en","owner":"app","owner_source_locale":"en",)"
    R"("selected_layer":"base","selected_path":"app/en.ftl","used_fallback":false})";

TEST(RichResolution, CutsTheTextAtSlotMarkers) {
  const std::string provenance(kEnProvenance);
  // Slot names form a set, so the repeated "link" counts once.
  EXPECT_EQ(rich("rich", "{}", R"(["link","link"])"),
            R"({"segments":[{"type":"text","value":"Read "},{"type":"slot","name":"link"},)"
            R"({"type":"text","value":" now"}],)" + provenance);
  // Segments follow the text and not the order of the given names. A Slot used twice gives two
  // segments, and no empty text segment is put between neighbouring Slots.
  EXPECT_EQ(rich("edges", "{}", R"(["b","a"])"),
            R"({"segments":[{"type":"slot","name":"a"},{"type":"text","value":" and "},)"
            R"({"type":"slot","name":"b"},{"type":"slot","name":"a"}],)" + provenance);
  EXPECT_EQ(rich("hello", R"({"name":["str","Ann"]})", "[]"),
            R"({"segments":[{"type":"text","value":"Hello, )" "\u2068Ann\u2069" R"(!"}],)" + provenance);
  // An empty text gives no segments at all, not one segment with an empty value.
  EXPECT_EQ(rich("empty", "{}", " [ ] "), R"({"segments":[],)" + provenance);
  // Each call draws its own random marker, so equal results show that no marker leaks into the
  // output.
  EXPECT_EQ(rich("rich", "{}", R"(["link"])"), rich("rich", "{}", R"(["link"])"));
}

TEST(RichResolution, Failures) {
  // With $n at 2, m-omits takes the branch without a Slot, so the omission is found only once the
  // text is formatted. In the argument-set case "link" is listed on both sides, since Slots are
  // counted among the message's arguments. The last source returns a text, which means failure; an
  // empty optional means the bytes were filled in.
  const std::pair<std::string, std::string> cases[] = {
      {rich("nope", "{}", "[]"), "I18N_OUTPUT_MISSING: no compiled output nope for en"},
      {rich("rich", "{}", "{}"),
       "I18N_SLOT_NAMES_JSON: invalid Slot-name set: invalid type: map, expected a sequence at line 1 column 1"},
      {rich("rich", "{}", "[]"), "I18N_SLOT_SET: message rich expected Slots {\"link\"}, got {}"},
      {rich("rich", "{}", R"(["link","x"])"), "I18N_SLOT_SET: message rich expected Slots {\"link\"}, got {\"link\", \"x\"}"},
      {rich("rich", "[", R"(["link"])"),
       "I18N_ARGUMENT_JSON: invalid message args: invalid type: sequence, expected a map at line 1 column 1"},
      {rich("rich", R"({"link":["slot","__YELMO_SLOT__"]})", R"(["link"])"),
       "I18N_SLOT_ARGUMENT_COLLISION: Slot names must not also appear in scalar message arguments"},
      {rich("omits", R"({"n":["int","2"]})", R"(["link"])"),
       "I18N_REQUIRED_SLOT_MISSING: resolved rich message omitted required Slot $link"},
      {rich("omits", R"({"n":["int","2"],"x":["str","y"]})", R"(["link"])"),
       "I18N_ARGUMENT_SET: message omits expected args {\"link\", \"n\"}, got {\"link\", \"n\", \"x\"}"},
      {rich("rich", "{}", R"(["link"])", [](auto&) { return std::optional<std::string>("no entropy"); }),
       "I18N_RANDOM: could not create a Slot marker: no entropy"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(RichResolution, MarkersAvoidTheCatalogAndTheArguments) {
  // A source that repeats its bytes collides with an argument holding the marker it makes.
  const auto repeat = [](uint8_t byte) {
    // Captures byte by value because the returned source is called after repeat has ended.
    return [byte](std::array<uint8_t, kSlotMarkerRandomBytes>& out) {
      out.fill(byte);
      return std::optional<std::string>();
    };
  };
  // Made from the same name and bytes that repeat(7) will supply, so it equals the marker that
  // resolution draws.
  const std::string marker = make_slot_marker("link", [] {
    std::array<uint8_t, kSlotMarkerRandomBytes> bytes{};
    bytes.fill(7);
    return bytes;
  }());
  const std::string args = R"({"n":["int","1"]})";
  const std::string holding_marker = R"({"n":["int","1"],"x":["str",")" + marker + R"("]})";
  // Each draw gives the same marker, so resolution gives up after a bounded number of tries.
  // "omits" does not declare $x, yet the collision is what gets reported, so markers are settled
  // before the argument set is checked.
  EXPECT_EQ(rich("omits", holding_marker, R"(["link"])", repeat(7)),
            "I18N_SLOT_MARKER_COLLISION: could not create a collision-free Slot marker");
  // The same source succeeds once no argument holds the marker. With $n at 1 the [one] branch is
  // taken, so the Slot is present.
  EXPECT_EQ(rich("omits", args, R"(["link"])", repeat(7)),
            R"({"segments":[{"type":"slot","name":"link"}],)" + std::string(kEnProvenance));

  // Draws continue past a collision.
  int draws = 0;
  // Captures by reference so that the count of draws can be checked afterwards. The first draw
  // fills with 7 and collides; the second fills with 8 and does not.
  auto second_differs = [&](std::array<uint8_t, kSlotMarkerRandomBytes>& out) {
    out.fill(draws++ == 0 ? 7 : 8);
    return std::optional<std::string>();
  };
  // Reaching the argument-set error shows that the second marker was accepted, since a collision
  // would have been reported first.
  EXPECT_EQ(rich("omits", holding_marker, R"(["link"])", second_differs),
            "I18N_ARGUMENT_SET: message omits expected args {\"link\", \"n\"}, got {\"link\", \"n\", \"x\"}");
  EXPECT_EQ(draws, 2);
}

TEST(RichResolution, SegmentsOfATextWithStrayPrefixes) {
  const std::string marker = make_slot_marker("a", {});
  // The text is a stray prefix, two adjacent markers and another stray prefix. Only a complete
  // marker is cut out, so both strays stay as ordinary text and four segments result.
  auto segments = check_rich_required_slots("__YELMO_SLOT_x" + marker + marker + "__YELMO_SLOT_", {{"a", marker}});
  ASSERT_TRUE(segments.ok());
  EXPECT_EQ(*segments, (std::vector<RichSegment>{{RichSegment::Kind::kText, "__YELMO_SLOT_x"},
                                                 {RichSegment::Kind::kSlot, "a"},
                                                 {RichSegment::Kind::kSlot, "a"},
                                                 {RichSegment::Kind::kText, "__YELMO_SLOT_"}}));
}

}  // namespace
}  // namespace yelmo::i18n::runtime
