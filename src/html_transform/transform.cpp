// transform_html over the pull reader and the event writer.
#include "html_transform/transform.h"

#include <cstdint>
#include <utility>

#include "html_transform/marker.h"
#include "html_transform/markup_bytes.h"
#include "html_transform/writer.h"

namespace yelmo::html_transform {
namespace {

size_t skip_space(std::string_view text, size_t q) {
  while (q < text.size() && is_markup_space(text[q])) ++q;
  return q;
}

}  // namespace

// The tracked attribute is looked for in strict form only: a name, optional whitespace, "=",
// optional whitespace and a value in double or single quotes. The walk starts after the element
// name (the text up to the first whitespace) and reads one attribute at a time:
// - a name runs to whitespace or "=" (an empty name before "=" is malformed);
// - without "=" the attribute has no value: malformed, and the walk goes on after its name;
// - an unquoted value runs to whitespace: malformed, and the walk goes on after it;
// - a quoted value never closed is malformed and ends the walk.
// Every name the walk passes counts, well formed or not, so an attribute whose name stood earlier
// in the tag is a repeated name and is skipped too. The first well-formed, unrepeated attribute
// named exactly `tracked` (case-sensitive) ends the walk with its value.
std::optional<std::string_view> find_tracked_attribute(std::string_view tag_text, std::string_view tracked) {
  // Most tags do not mention the name at all.
  if (tracked.empty() || tag_text.find(tracked) == std::string_view::npos) return std::nullopt;
  const size_t n = tag_text.size();
  size_t q = 0;
  while (q < n && !is_markup_space(tag_text[q])) ++q;
  bool tracked_seen = false;  // only a repeat of the tracked name can change the result
  for (;;) {
    q = skip_space(tag_text, q);
    if (q >= n) return std::nullopt;
    const size_t name_start = q;
    while (q < n && !is_markup_space(tag_text[q]) && tag_text[q] != '=') ++q;
    const std::string_view name = tag_text.substr(name_start, q - name_start);
    const bool repeated = name == tracked && std::exchange(tracked_seen, true);
    size_t r = skip_space(tag_text, q);
    if (r >= n || tag_text[r] != '=') continue;  // no value: walk on after the name
    r = skip_space(tag_text, r + 1);
    if (r < n && has_class(tag_text[r], kQuoteByte)) {
      const size_t value_start = r + 1;
      const size_t value_end = tag_text.find(tag_text[r], value_start);
      if (value_end == std::string_view::npos) return std::nullopt;
      if (name == tracked && !repeated) return tag_text.substr(value_start, value_end - value_start);
      q = value_end + 1;
      continue;
    }
    while (r < n && !is_markup_space(tag_text[r])) ++r;  // unquoted value (or none before the end)
    q = r;
  }
}

support::Result<TransformedHtml, HtmlReadError> transform_html(std::string_view html,
                                                               std::span<const std::string> root_attributes,
                                                               std::span<const std::string> all_attributes,
                                                               const TransformOptions& options) {
  const std::string all_splice = attribute_splice(all_attributes);
  const std::string root_splice = attribute_splice(root_attributes) + all_splice;
  HtmlReader reader(html, options.check_end_names);
  HtmlWriter writer(html.size() + html.size() / 4 + root_splice.size());
  TransformedHtml result;
  int64_t depth = 0;  // open elements as written; a stray end tag makes it negative
  for (;;) {
    support::Result<HtmlEvent, HtmlReadError> next = reader.next();
    if (!next.ok()) return support::unexpected(std::move(next).error());
    const HtmlEvent& event = next.value();
    switch (event.kind) {
      case HtmlEventKind::kStartTag:
      case HtmlEventKind::kEmptyElement: {
        const bool root_level = depth == 0;
        const bool as_empty = event.kind == HtmlEventKind::kEmptyElement || is_void_element_name(event.name);
        const std::string_view tag = writer.write_tag(event.text, root_level ? root_splice : all_splice, as_empty);
        if (options.tracked_attribute) {
          if (std::optional<std::string_view> value = find_tracked_attribute(tag, *options.tracked_attribute)) {
            result.tracked.push_back(TrackedTag{std::string(*value), root_level});
          }
        }
        if (!as_empty) ++depth;
        break;
      }
      case HtmlEventKind::kEndTag:
        if (is_void_element_name(event.text)) break;  // "</br>" is dropped
        writer.write(event);
        --depth;
        break;
      case HtmlEventKind::kEnd:
        result.html = std::move(writer).take();
        return result;
      default:
        writer.write(event);
        break;
    }
  }
}

}  // namespace yelmo::html_transform
