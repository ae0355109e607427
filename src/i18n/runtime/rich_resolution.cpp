// Rich message resolution (rich_resolution.h).
#include "i18n/runtime/rich_resolution.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "i18n/json_records.h"
#include "support/json_writer.h"

namespace yelmo::i18n::runtime {
namespace {

using NameSet = std::set<std::string, std::less<>>;

// Reads one JSON sequence of texts and then requires the document to end, so trailing content
// fails with the same code as a malformed list. The names land in a set, which drops repeats:
// ["a","a"] counts as ["a"].
I18nResult<NameSet> read_slot_names(std::string_view json) {
  JsonReader reader(json);
  std::vector<std::string> names;
  auto read = read_sequence(reader, names, read_text);
  if (read.ok()) read = reader.expect_end();
  if (!read.ok()) return i18n_fail("I18N_SLOT_NAMES_JSON", "invalid Slot-name set: " + read.error().describe());
  return NameSet(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
}

// Plain substring search over the compiled source and the argument values. A marker already
// present in either could show up in the resolved text and be cut out as a Slot the message did
// not place there. Because resolve_rich_json adds each accepted marker to the arguments, this also
// compares a new marker with those of earlier Slots.
bool marker_collides(std::string_view marker, std::string_view compiled_text, const TaggedArgs& args) {
  if (compiled_text.find(marker) != std::string_view::npos) return true;
  for (const auto& entry : args) {
    if (entry.second.value.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> os_random_bytes(std::array<uint8_t, kSlotMarkerRandomBytes>& out) {
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues from what is already
  // filled until the array is full.
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // A signal interrupted the call before it gave any bytes; try again rather than report an
      // error.
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  return std::nullopt;
}

I18nResult<std::vector<RichSegment>> check_rich_required_slots(std::string_view text, const SlotMarkers& markers) {
  std::map<std::string_view, std::string_view> names_by_marker;
  // The inverse map holds views into `markers`, which must outlive it. If two names shared one
  // marker, emplace would keep the first and the other would be reported missing below.
  for (const auto& [name, marker] : markers) names_by_marker.emplace(marker, name);
  std::map<std::string_view, size_t> counts;

  std::vector<RichSegment> segments;
  size_t text_start = 0;  // start of the text not yet emitted
  size_t search = 0;
  // Every marker begins with the same prefix and has the same length, so the earliest marker is
  // found by scanning for the prefix and checking the whole candidate.
  while (true) {
    const size_t at = text.find(kSlotMarkerPrefix, search);
    if (at == std::string_view::npos) break;
    // substr clamps at the end of the text, so a cut-off candidate is shorter than a marker and is
    // not found.
    auto found = names_by_marker.find(text.substr(at, kSlotMarkerLength));
    if (found == names_by_marker.end()) {
      // An unknown candidate is ordinary text. `text_start` stays where it is, so these characters
      // go out with the surrounding text segment.
      search = at + 1;
      continue;
    }
    if (at > text_start) {
      segments.push_back({RichSegment::Kind::kText, std::string(text.substr(text_start, at - text_start))});
    }
    segments.push_back({RichSegment::Kind::kSlot, std::string(found->second)});
    ++counts[found->second];
    // Both positions jump past the marker. With a marker at offset 3 of "Hi ", marker, "!", the
    // text "Hi " and the Slot are emitted, and the next text starts at 3 + kSlotMarkerLength with
    // "!".
    text_start = search = at + kSlotMarkerLength;
  }
  if (text_start < text.size()) segments.push_back({RichSegment::Kind::kText, std::string(text.substr(text_start))});

  // A Slot may occur several times but not zero times; the first absent one in name order is
  // reported.
  for (const auto& entry : markers) {
    if (counts.find(entry.first) == counts.end()) {
      return i18n_fail("I18N_REQUIRED_SLOT_MISSING", "resolved rich message omitted required Slot $" + entry.first);
    }
  }
  return segments;
}

std::string write_rich_resolution_json(const std::vector<RichSegment>& segments, const Resolution& resolution) {
  support::ByteBuffer out(256 + resolution.text.size());
  auto object = support::JsonObjectWriter::open(out);
  support::JsonArrayWriter array(object.member("segments"));
  for (const RichSegment& segment : segments) {
    auto item = support::JsonObjectWriter::open(array.item());
    const bool slot = segment.kind == RichSegment::Kind::kSlot;
    support::json_write_string(item.member("type"), slot ? "slot" : "text");
    support::json_write_string(item.member(slot ? "name" : "value"), segment.value);
    item.close();
  }
  // The array shares the buffer with the enclosing object, so it has to be closed before further
  // members are written.
  array.close();
  write_resolution_provenance(object, resolution);
  object.close();
  return std::string(out.view());
}

I18nResult<std::string> resolve_rich_json(const ResolutionSource& catalog, std::string_view locale,
                                          std::string_view message_id, std::string_view args_json,
                                          std::string_view slot_names_json,
                                          std::optional<std::string_view> attribute, const RandomSource& random) {
  auto output = find_output(catalog.manifest, locale, message_id, attribute);
  if (!output) return support::unexpected(std::move(output).error());
  NameSet expected;
  // The expected Slots come from the declared interface of the output, not from scanning the
  // message text.
  for (const auto& [name, parameter] : output->entry->interface) {
    if (parameter.type_name == "Slot") expected.insert(name);
  }
  auto given = read_slot_names(slot_names_json);
  if (!given) return support::unexpected(std::move(given).error());
  // The sets must be equal: a Slot left out and a Slot too many both fail.
  if (*given != expected) {
    return i18n_fail("I18N_SLOT_SET", "message " + output->key + " expected Slots " + name_set_text(expected) +
                                          ", got " + name_set_text(*given));
  }
  auto args = read_message_args(args_json);
  if (!args) return support::unexpected(std::move(args).error());
  // Must run before markers are added, since insert_or_assign would silently replace an argument
  // of the same name.
  for (const std::string& name : *given) {
    if (args->find(name) != args->end()) {
      return i18n_fail("I18N_SLOT_ARGUMENT_COLLISION", "Slot names must not also appear in scalar message arguments");
    }
  }

  SlotMarkers markers;
  for (const std::string& name : *given) {
    std::optional<std::string> marker;
    for (int attempt = 0; attempt < kMaxSlotMarkerAttempts && !marker; ++attempt) {
      std::array<uint8_t, kSlotMarkerRandomBytes> bytes{};
      // A failing random source ends the call at once; the attempts are for collisions alone.
      if (auto failure = random(bytes)) {
        return i18n_fail("I18N_RANDOM", "could not create a Slot marker: " + *failure);
      }
      std::string candidate = make_slot_marker(name, bytes);
      if (!marker_collides(candidate, catalog.compiled_text, *args)) marker = std::move(candidate);
    }
    if (!marker) return i18n_fail("I18N_SLOT_MARKER_COLLISION", "could not create a collision-free Slot marker");
    // The marker is copied here first because the next line moves it away.
    args->insert_or_assign(name, TaggedArg{"slot", *marker});
    markers.emplace(name, std::move(*marker));
  }

  auto resolution = resolve_message(catalog, locale, message_id, write_tagged_args_json(*args), attribute);
  if (!resolution) return support::unexpected(std::move(resolution).error());
  auto segments = check_rich_required_slots(resolution->text, markers);
  if (!segments) return support::unexpected(std::move(segments).error());
  return write_rich_resolution_json(*segments, *resolution);
}

}  // namespace yelmo::i18n::runtime
