// The marker scanner: one forward pass over finished HTML that classifies every "<" and walks
// start tags, without building a tree or re-serialising anything. `mark_html` splices the root
// attributes onto root-level start tags and cuts the text around child placeholders;
// `scan_alpine_html` tells whether a fragment has a start tag with an Alpine attribute. Malformed
// markup never fails here: what does not parse as markup is text.
//
// Offsets are byte offsets into the caller's text. They are size_t rather than 32-bit because the
// passes take whole documents of any length and no offset leaves them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yelmo::html_transform {

// What the "<" at some offset begins.
enum class MarkupKind {
  kComment,      // "<!--" ... "-->"
  kCdata,        // "<![CDATA[" ... "]]>"
  kDeclaration,  // any other "<!" or "<?" construct, up to ">"
  kEndTag,       // "</" ... ">"
  kStartTag,     // "<" and an ASCII letter: walk it with marker_scan_start_tag
  kText,         // a "<" that is text
};

struct MarkupSpan {
  MarkupKind kind;
  // Just past the construct: past its closing delimiter, or the text length when it has none.
  // kText: the byte after the "<". kStartTag: unset (the tag walk decides).
  size_t end = 0;
  // End tags: the name, from after "</" to the first whitespace or ">" ("/" belongs to it).
  size_t name_start = 0;
  size_t name_end = 0;
};

// Classifies the "<" at `lt` (text[lt] == '<'); the first matching rule of the MarkupKind order wins.
MarkupSpan classify_lt(std::string_view text, size_t lt);

// The result of walking one start tag.
struct StartTagScan {
  bool target_found = false;      // an attribute named like the sought name occurs (the last one counts)
  size_t target_value_start = 0;  // that attribute's value, quotes excluded (meaningful when found)
  size_t target_value_end = 0;
  size_t name_start = 0;          // the byte after "<"
  size_t name_end = 0;
  size_t attributes_end = 0;      // just past the last attribute, or name_end: where splices go
  size_t tag_end = 0;             // just past the closing ">", or the text length when unclosed
  bool self_closing = false;      // closed by "/>"
  bool has_alpine_attribute = false;
  bool closed = false;            // the closing ">" was found (tag_end alone cannot tell)
};

// Walks the start tag whose "<" is at `lt`. `target_name` is the attribute sought, compared ASCII
// case-insensitively (the empty name matches a stray "=value"). Quotes open a value only as the
// first byte after "=" and optional whitespace; a ">" inside such a value does not end the tag.
StartTagScan marker_scan_start_tag(std::string_view text, size_t lt, std::string_view target_name);

// Offset of the "</" that closes the raw-text element `name` whose body starts at `body_start`:
// "</", the name (ASCII case-insensitive), then whitespace, "/", ">" or the end of the text.
// The text length when there is none.
size_t find_raw_text_close(std::string_view text, size_t body_start, std::string_view name);

// Nothing when `name` is not a raw-text element name; else just past the element's closing tag
// (past the first ">" after the name), or the text length.
std::optional<size_t> marker_skip_raw_text(std::string_view text, size_t body_start, std::string_view name);

// ":" or "@" first, or "x"/"X" then "-". Only names are tested, never values.
bool is_alpine_attribute_name(std::string_view name);

struct MarkPlaceholder {
  std::string id;    // the placeholder attribute's value as written
  std::string html;  // the placeholder element, with the splice when it is root-level
  bool root_level;   // its added attributes are all the root attributes (else none)
};

struct MarkedHtml {
  // The segments, one after the other: segment i is text[segment_ends[i-1], segment_ends[i]) (from 0
  // for the first). There are always placeholders.size() + 1 of them.
  std::string text;
  std::vector<size_t> segment_ends;
  std::vector<MarkPlaceholder> placeholders;

  std::string_view segment(size_t i) const {
    const size_t start = i == 0 ? 0 : segment_ends[i - 1];
    return std::string_view(text).substr(start, segment_ends[i] - start);
  }
};

// Adds ` name=""` for every root attribute to every root-level start tag and splits the text around
// "template" elements that carry `placeholder_attr` and a whitespace-only body. All other bytes
// are copied through unchanged.
MarkedHtml mark_html(std::string_view html, std::span<const std::string> root_attributes,
                     std::string_view placeholder_attr);

// True when some start tag of `html` (outside comments, declarations and raw-text bodies) has an
// Alpine attribute.
bool scan_alpine_html(std::string_view html);

// The text spliced into a tag for `names`: ` name=""` for each, names exactly as given.
std::string attribute_splice(std::span<const std::string> names);

}  // namespace yelmo::html_transform
