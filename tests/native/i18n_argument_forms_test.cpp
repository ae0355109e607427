// The argument value forms: which texts are integers, decimals, date-times and Slot markers, the
// canonical decimal, and the refused character sets.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "i18n/argument_forms.h"

namespace yelmo::i18n {
namespace {

// Checks the forms of argument values with tables of accepted and refused texts, printing the
// failing input beside the result. Integers and decimals follow different rules for zero: "-0" is
// no integer but is a decimal, which canonical_decimal_text then folds to "0". Slot markers are
// built from a name and random bytes, and fixed slices of the result show which part depends on
// which input.
TEST(ArgumentForms, CharacterSets) {
  EXPECT_TRUE(contains_bidi_control("a\u2068b"));
  EXPECT_FALSE(contains_bidi_control("a\u200Bb\u2028"));
  // U+2029 ends a paragraph while U+2028 ends only a line, so the two are on opposite sides of
  // this check.
  for (const char* text : {"a\nb", "a\rb", "x\u0085", "\u2029", "\x1c", "\x1e"}) {
    EXPECT_TRUE(contains_paragraph_boundary(text)) << text;
  }
  for (const char* text : {"a\tb", "\u2028", "\u2068", "plain"}) {
    EXPECT_FALSE(contains_paragraph_boundary(text)) << text;
  }
}

TEST(ArgumentForms, IntText) {
  // The last value is above 2^53, where a double no longer holds every integer. Only the form of
  // the text counts, not its size.
  for (const char* text : {"0", "-12", "12", "9007199254740993123"}) EXPECT_TRUE(is_int_text(text)) << text;
  // Zero takes no sign, other numbers take no leading zero, and digits have to be ASCII: U+0661 is
  // a digit one in another script.
  for (const char* text : {"", "-", "-0", "+1", "01", "-01", "1.0", "\u0661", "1 ", "--1"}) {
    EXPECT_FALSE(is_int_text(text)) << text;
  }
}

TEST(ArgumentForms, DecimalText) {
  for (const char* text : {"0", "-0", "3.14", "0.50", "10", "-0.0", "-7"}) {
    EXPECT_TRUE(is_decimal_text(text)) << text;
  }
  // A point needs digits on both sides, and exponents are refused.
  for (const char* text : {"", "-", ".5", "5.", "1.2.3", "00.1", "1e3", "+1", "-.5", "1.-2"}) {
    EXPECT_FALSE(is_decimal_text(text)) << text;
  }
}

TEST(ArgumentForms, CanonicalDecimalText) {
  // Zeros are dropped only after a point, so "2.50" gives "2.5" but "10" stays. When no fraction
  // is left the point goes as well, and a zero loses its minus sign.
  const std::pair<const char*, const char*> cases[] = {
      {"2.50", "2.5"}, {"2.0", "2"},     {"-0.0", "0"},   {"-0", "0"},   {"1.000", "1"},
      {"12.30", "12.3"}, {"-0.50", "-0.5"}, {"-7", "-7"}, {"10", "10"}, {"0.007", "0.007"},
  };
  for (const auto& [text, canonical] : cases) EXPECT_EQ(canonical_decimal_text(text), canonical) << text;
  EXPECT_EQ(canonical_decimal_text("abc"), std::nullopt);
  EXPECT_EQ(canonical_decimal_text("1."), std::nullopt);
}

TEST(ArgumentForms, DatetimeText) {
  for (const char* text : {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00-05:00"}) {
    EXPECT_TRUE(is_datetime_text(text)) << text;
  }
  // No zone, no "T", a non-ASCII character, a lower-case "z", an offset only in the date part.
  for (const char* text : {"2024-05-01T10:00:00", "2024-05-01", "2024-05-01T10:00:00\u00a0Z", "2024-05-01T10:00z",
                           "2024-05-01+1T10:00"}) {
    EXPECT_FALSE(is_datetime_text(text)) << text;
  }
  // The split is at the first T, so later ones stay in the second part. A T with nothing after it
  // still counts as a split.
  auto parts = split_datetime_text("aTbTc");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "a");
  EXPECT_EQ(parts->second, "bTc");
  EXPECT_EQ(split_datetime_text("T")->second, "");
  EXPECT_FALSE(split_datetime_text("abc"));
}

TEST(ArgumentForms, SlotMarkers) {
  std::array<uint8_t, kSlotMarkerRandomBytes> random{};
  // Gives the bytes 00, 11, 22 up to ff, which are easy to recognise in the marker's hex digits.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i * 17);
  const std::string marker = make_slot_marker("link", random);
  ASSERT_EQ(marker.size(), kSlotMarkerLength);
  // A prefix of 13 characters and 32 hex digits of the random bytes end at offset 45. An
  // underscore follows, and the part that depends on the name starts at 46.
  EXPECT_EQ(marker.substr(0, 45), "__YELMO_SLOT_00112233445566778899aabbccddeeff");
  EXPECT_EQ(marker.substr(45, 1), "_");
  EXPECT_TRUE(is_slot_marker(marker));

  std::array<uint8_t, kSlotMarkerRandomBytes> other_random{};
  other_random.fill(0xff);
  const std::string same_name = make_slot_marker("link", other_random);
  // With the same name and other random bytes only the middle changes; with another name and the
  // same bytes only the later part does.
  EXPECT_EQ(same_name.substr(45), marker.substr(45));
  EXPECT_NE(same_name.substr(13, 32), marker.substr(13, 32));
  const std::string other_name = make_slot_marker("icon", random);
  EXPECT_EQ(other_name.substr(0, 45), marker.substr(0, 45));
  EXPECT_NE(other_name.substr(46, 64), marker.substr(46, 64));

  EXPECT_TRUE(is_slot_marker("__YELMO_SLOT__"));  // prefix and suffix overlap
  EXPECT_FALSE(is_slot_marker("__YELMO_SLOT_"));
  EXPECT_FALSE(is_slot_marker("link"));
  EXPECT_FALSE(is_slot_marker("_YELMO_SLOT_ab__"));
}

}  // namespace
}  // namespace yelmo::i18n
