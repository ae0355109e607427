// The pull reader of `transform_html`: turns finished HTML into a stream of markup events (start
// tag, empty element, end tag, text, CDATA, comment, processing instruction or XML declaration,
// DOCTYPE) or fails with a message that the caller raises as it stands.
//
// Rules of this reader, where markup leaves room for choice:
// - Whitespace is the five bytes tab, line feed, form feed, carriage return and space, as in the
//   marker scanner.
// - A start tag ends where the marker scanner's tag walk ends it: a quote opens a quoted value only
//   as the first byte after "=" and optional whitespace, so both passes agree on where a tag ends.
//   A quoted value left open is an unclosed tag.
// - Any "<" begins markup (also "< b"); a tag whose text ends in "/" is an empty element.
// - References ("&amp;", a bare "&") are read as part of the text: the writer would give back the
//   same bytes for a reference event, so a separate event would change nothing.
// - The bodies of the raw-text elements (script, style, textarea, title) are one text event up to
//   the element's own end tag, found as the marker scanner finds it; a "<" inside inline code is
//   never markup.
// - A DOCTYPE ends at its first ">".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace yelmo::html_transform {

enum class HtmlEventKind {
  kStartTag,
  kEmptyElement,
  kEndTag,
  kText,
  kCdata,
  kComment,
  kProcessingInstruction,  // also an XML declaration: both are "<?" ... "?>"
  kDoctype,
  kEnd,
};

struct HtmlEvent {
  HtmlEventKind kind;
  // Start tag and empty element: the text between "<" and ">" (an empty element's without its
  // final "/"). End tag: its name, trailing whitespace dropped. Text: the text. CDATA, comment and
  // processing instruction: what stands between the delimiters. DOCTYPE: the text after the
  // keyword, leading whitespace dropped.
  std::string_view text;
  // Start tag and empty element: the element name, everything up to the first whitespace.
  std::string_view name;
};

struct HtmlReadError {
  std::string message;  // "syntax error: ..." or "ill-formed document: ..."
};

class HtmlReader {
 public:
  // Reads `text`, which must outlive the reader; a leading byte-order mark is skipped. With
  // `check_end_names` an end tag must name the innermost open element exactly (case-sensitive).
  HtmlReader(std::string_view text, bool check_end_names);

  // The next event; kEnd at the end of the input (open elements are not an error there).
  support::Result<HtmlEvent, HtmlReadError> next();

 private:
  support::Result<HtmlEvent, HtmlReadError> read_markup();
  support::Result<HtmlEvent, HtmlReadError> read_bang(size_t lt);
  support::Result<HtmlEvent, HtmlReadError> read_end_tag(size_t lt);
  support::Result<HtmlEvent, HtmlReadError> read_start_tag(size_t lt);

  std::string_view text_;
  size_t pos_;
  bool check_end_names_;
  std::vector<std::string_view> open_;  // names of open start tags, innermost last
  std::string_view raw_text_element_;   // set after a raw-text start tag until its body is read
};

}  // namespace yelmo::html_transform
