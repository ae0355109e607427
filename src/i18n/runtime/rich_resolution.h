// Rich message resolution: a message with Slot parameters (places for the caller's own rendered
// content) is resolved without that content ever passing through the formatter. Each Slot gets a
// fresh marker of 16 random bytes that occurs neither in the compiled catalog nor in any argument;
// the message is resolved as plain text with the markers as Slot arguments, and the text is cut at
// the markers into text and Slot segments. Markers never reach the result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/argument_forms.h"
#include "i18n/i18n_error.h"
#include "i18n/runtime/message_resolution.h"

namespace yelmo::i18n::runtime {

// Marker draws for one Slot name before "I18N_SLOT_MARKER_COLLISION".
inline constexpr int kMaxSlotMarkerAttempts = 32;

struct RichSegment {
  enum class Kind : uint8_t { kText, kSlot };
  Kind kind = Kind::kText;
  std::string value;  // the text, or the Slot name
  bool operator==(const RichSegment&) const = default;
};

using SlotMarkers = std::map<std::string, std::string, std::less<>>;  // Slot name to marker

// Fills the bytes, or gives the system's error text.
using RandomSource = std::function<std::optional<std::string>(std::array<uint8_t, kSlotMarkerRandomBytes>&)>;

// The operating system's random source.
std::optional<std::string> os_random_bytes(std::array<uint8_t, kSlotMarkerRandomBytes>& out);

// Cuts `text` at the markers: non-empty text segments between them, one Slot segment per
// occurrence. A Slot of `markers` that never occurs: "I18N_REQUIRED_SLOT_MISSING".
I18nResult<std::vector<RichSegment>> check_rich_required_slots(std::string_view text, const SlotMarkers& markers);

// {"segments":[{"type":"text","value":...}|{"type":"slot","name":...},...], then the provenance
// members of the plain result}, compact.
std::string write_rich_resolution_json(const std::vector<RichSegment>& segments, const Resolution& resolution);

// The whole rich resolution, giving the rich result JSON.
I18nResult<std::string> resolve_rich_json(const ResolutionSource& catalog, std::string_view locale,
                                          std::string_view message_id, std::string_view args_json,
                                          std::string_view slot_names_json,
                                          std::optional<std::string_view> attribute,
                                          const RandomSource& random = os_random_bytes);

}  // namespace yelmo::i18n::runtime
