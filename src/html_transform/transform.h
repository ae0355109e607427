// transform_html: reads finished HTML as markup events, adds the root attributes to every
// root-level element and the "all" attributes to every element, and writes the events back.
// Unlike mark_html the output is re-serialised (void start tags become empty elements, a DOCTYPE
// and end tags are normalised) and markup the reader cannot read is an error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html_transform/reader.h"
#include "support/result.h"

namespace yelmo::html_transform {

struct TransformOptions {
  bool check_end_names = false;
  // The attribute whose value keys the capture; none: nothing is captured.
  std::optional<std::string_view> tracked_attribute;
};

// One tag that carries the tracked attribute, in document order.
struct TrackedTag {
  std::string value;  // as written between the quotes (empty for an added attribute)
  bool root_level;    // its added names are the root attributes then the "all" ones (else the "all" ones)
};

struct TransformedHtml {
  std::string html;
  std::vector<TrackedTag> tracked;
};

// Fails with the reader's message.
support::Result<TransformedHtml, HtmlReadError> transform_html(std::string_view html,
                                                               std::span<const std::string> root_attributes,
                                                               std::span<const std::string> all_attributes,
                                                               const TransformOptions& options);

// The value of the tracked attribute in `tag_text` (a tag's text between "<" and ">" or "/>",
// additions included), or nothing. See transform.cpp for the walk's rules.
std::optional<std::string_view> find_tracked_attribute(std::string_view tag_text, std::string_view tracked);

}  // namespace yelmo::html_transform
