// The marker scanner and the two passes built on it. Verbatim stretches are copied as whole runs:
// the pass only remembers where the pending run began and copies it when a splice or a cut needs
// the bytes before it.
#include "html_transform/marker.h"

#include <cstdint>

#include "html_transform/markup_bytes.h"

namespace yelmo::html_transform {
namespace {

// The classes are bit flags joined with "|", so one has_class call tests a byte against all of
// them.
constexpr uint8_t kTagNameStop = kSpaceByte | kSlashByte | kCloseByte;
constexpr uint8_t kAttributeNameStop = kSpaceByte | kSlashByte | kCloseByte | kEqualsByte;
// A slash does not end an unquoted value: in "<a href=/x/y>" the value is "/x/y", and in "<a
// b=c/>" it is "c/", so that tag does not count as self-closing.
constexpr uint8_t kUnquotedValueStop = kSpaceByte | kCloseByte;

size_t skip_space(std::string_view text, size_t q) {
  while (q < text.size() && is_markup_space(text[q])) ++q;
  return q;
}

// `at` must not exceed the text length, or the unsigned subtraction wraps.
bool starts_with_at(std::string_view text, size_t at, std::string_view prefix) {
  return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// Just past "-->" (or "]]>", ">") searched from `from`, or the text length.
size_t past(std::string_view text, size_t from, std::string_view close) {
  size_t found = find_from(text, from, close);
  // A result equal to the text length means no match, so nothing is added and the offset stays
  // within the text.
  return found == text.size() ? found : found + close.size();
}

// After the start tag of a placeholder candidate: optional whitespace, "</template", optional
// whitespace and ">". Returns just past that ">".
std::optional<size_t> placeholder_element_end(std::string_view text, size_t tag_end) {
  constexpr std::string_view kClose = "</template";
  size_t q = skip_space(text, tag_end);
  // The length test comes first because it keeps the compare and the substr in range.
  if (text.size() - q < kClose.size() || text.compare(q, 2, "</") != 0 ||
      !ascii_iequals(text.substr(q + 2, kClose.size() - 2), "template")) {
    return std::nullopt;
  }
  // No separate check of the name's end is needed: in "</templates>" the byte after the skipped
  // space is "s", not ">", so the candidate is refused.
  q = skip_space(text, q + kClose.size());
  if (q >= text.size() || text[q] != '>') return std::nullopt;
  return q + 1;
}

}  // namespace

// `lt` must index a "<". Comments and CDATA are tested before the general "<!" case, which would
// otherwise end them at their first ">". A start tag comes back without an end, since a ">" may
// sit inside a quoted value; the caller gets its end from marker_scan_start_tag.
MarkupSpan classify_lt(std::string_view text, size_t lt) {
  const size_t n = text.size();
  if (starts_with_at(text, lt, "<!--")) return {MarkupKind::kComment, past(text, lt + 4, "-->")};
  if (starts_with_at(text, lt, "<![CDATA[")) return {MarkupKind::kCdata, past(text, lt + 9, "]]>")};
  if (lt + 1 < n && (text[lt + 1] == '!' || text[lt + 1] == '?')) {
    return {MarkupKind::kDeclaration, past(text, lt + 2, ">")};
  }
  if (lt + 1 < n && text[lt + 1] == '/') {
    MarkupSpan span{MarkupKind::kEndTag, past(text, lt + 2, ">"), lt + 2, lt + 2};
    while (span.name_end < n && !has_class(text[span.name_end], kSpaceByte | kCloseByte)) ++span.name_end;
    return span;
  }
  if (lt + 1 < n && is_ascii_letter(text[lt + 1])) return {MarkupKind::kStartTag};
  // A "<" that opens nothing, as in "a < b", is stepped over alone, so the search resumes at the
  // next byte.
  return {MarkupKind::kText, lt + 1};
}

// All results are offsets into `text`. For `<a b="c">` with `lt` 0 and target "b", the name is 1
// to 2, the value 6 to 7, attributes_end is 8 and tag_end 9.
StartTagScan marker_scan_start_tag(std::string_view text, size_t lt, std::string_view target_name) {
  const size_t n = text.size();
  const char* data = text.data();
  StartTagScan scan;
  scan.name_start = lt + 1;
  size_t q = lt + 1;
  while (q < n && !has_class(data[q], kTagNameStop)) ++q;
  // With no attributes, attributes_end stays at the end of the name, which is where mark_html then
  // inserts its splice.
  scan.name_end = scan.attributes_end = q;
  while (q < n) {
    const char c = data[q];
    if (is_markup_space(c)) {
      ++q;
      continue;
    }
    if (c == '/') {
      if (q + 1 < n && data[q + 1] == '>') {
        scan.self_closing = scan.closed = true;
        scan.tag_end = q + 2;
        return scan;
      }
      ++q;  // a "/" not before ">" separates like whitespace
      continue;
    }
    if (c == '>') {
      scan.closed = true;
      scan.tag_end = q + 1;
      return scan;
    }
    // An attribute: its name, then optionally "=" and a value.
    const size_t attribute_name_start = q;
    while (q < n && !has_class(data[q], kAttributeNameStop)) ++q;
    // The name is empty when a stray "=" comes first; the value branch below then consumes the
    // "=", so the loop still advances.
    const std::string_view name = text.substr(attribute_name_start, q - attribute_name_start);
    if (!scan.has_alpine_attribute && is_alpine_attribute_name(name)) scan.has_alpine_attribute = true;
    size_t value_start = q;
    size_t value_end = q;
    size_t attribute_end = q;
    // A separate cursor looks past whitespace for "=". If there is none, `q` and attributes_end
    // stay at the end of the name, leaving the whitespace outside the attribute.
    size_t r = skip_space(text, q);
    if (r < n && data[r] == '=') {
      r = skip_space(text, r + 1);
      if (r >= n) {
        value_start = value_end = attribute_end = n;
      } else if (has_class(data[r], kQuoteByte)) {
        value_start = r + 1;
        value_end = find_byte(text, value_start, data[r]);
        attribute_end = value_end == n ? n : value_end + 1;
      } else {
        value_start = r;
        while (r < n && !has_class(data[r], kUnquotedValueStop)) ++r;
        value_end = attribute_end = r;
      }
    }
    scan.attributes_end = attribute_end;
    // When the target attribute is repeated, the last one's value is kept.
    if (ascii_iequals(name, target_name)) {
      scan.target_found = true;
      scan.target_value_start = value_start;
      scan.target_value_end = value_end;
    }
    q = attribute_end;
  }
  scan.tag_end = n;  // unclosed
  return scan;
}

// Returns the offset of the closing tag's "<", or the text length if there is none. The byte after
// the name must end it: "</scripts>" does not close "script", but "</script" at the very end of
// the text does.
size_t find_raw_text_close(std::string_view text, size_t body_start, std::string_view name) {
  const size_t n = text.size();
  size_t q = body_start;
  for (;;) {
    const size_t lt = find_byte(text, q, '<');
    if (lt >= n || n - lt < 2 + name.size()) return n;
    const size_t after = lt + 2 + name.size();
    if (text[lt + 1] == '/' && ascii_iequals(text.substr(lt + 2, name.size()), name) &&
        (after == n || has_class(text[after], kTagNameStop))) {
      return lt;
    }
    q = lt + 1;
  }
}

// An empty optional means the element is not raw text and its content must be scanned as markup.
// Otherwise the result lies past the end tag, so callers never meet that tag and must not count
// the element as open.
std::optional<size_t> marker_skip_raw_text(std::string_view text, size_t body_start, std::string_view name) {
  if (!is_raw_text_element_name(name)) return std::nullopt;
  const size_t close = find_raw_text_close(text, body_start, name);
  if (close == text.size()) return close;
  return past(text, close + 2 + name.size(), ">");
}

bool is_alpine_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == ':' || name[0] == '@') return true;
  return name.size() >= 2 && (name[0] == 'x' || name[0] == 'X') && name[1] == '-';
}

// Each name brings its own leading space, so the result fits directly after a tag name or a value:
// "a" and "b" give ` a="" b=""`. No names give an empty string.
std::string attribute_splice(std::span<const std::string> names) {
  std::string splice;
  for (const std::string& name : names) {
    splice += ' ';
    splice += name;
    splice += "=\"\"";
  }
  return splice;
}

// Segments and placeholders alternate, with one more segment than placeholders, even when segments
// are empty. With placeholder attribute "p", "a<template p></template>b" gives the text "ab",
// segment ends 1 and 2, and one placeholder.
MarkedHtml mark_html(std::string_view html, std::span<const std::string> root_attributes,
                     std::string_view placeholder_attr) {
  const size_t n = html.size();
  const std::string splice = attribute_splice(root_attributes);
  MarkedHtml result;
  std::string& segment = result.text;  // all segments, cut at result.segment_ends
  segment.reserve(n + splice.size());
  int64_t depth = 0;  // open elements; a stray end tag makes it negative
  size_t pos = 0;
  size_t run = 0;  // the first byte not yet copied into `segment`
  auto copy_to = [&](size_t upto) {
    segment.append(html.data() + run, upto - run);
    run = upto;
  };
  while (pos < n) {
    const size_t lt = find_byte(html, pos, '<');
    if (lt == n) break;
    const MarkupSpan markup = classify_lt(html, lt);
    switch (markup.kind) {
      case MarkupKind::kComment:
      case MarkupKind::kCdata:
      case MarkupKind::kDeclaration:
      case MarkupKind::kText:
        pos = markup.end;
        continue;
      case MarkupKind::kEndTag:
        pos = markup.end;
        // Void elements never raise the depth, so an end tag such as "</br>" must not lower it.
        if (!is_void_element_name(html.substr(markup.name_start, markup.name_end - markup.name_start))) --depth;
        continue;
      case MarkupKind::kStartTag:
        break;
    }
    const StartTagScan scan = marker_scan_start_tag(html, lt, placeholder_attr);
    const std::string_view name = html.substr(scan.name_start, scan.name_end - scan.name_start);
    const bool root_level = depth == 0;
    // A template that is self-closing or has content is handled below as an ordinary element.
    if (!scan.self_closing && scan.target_found && ascii_iequals(name, "template")) {
      if (std::optional<size_t> element_end = placeholder_element_end(html, scan.tag_end)) {
        // The text before the placeholder must be copied before the segment's end is recorded.
        copy_to(lt);
        result.segment_ends.push_back(segment.size());
        MarkPlaceholder placeholder{
            std::string(html.substr(scan.target_value_start, scan.target_value_end - scan.target_value_start)),
            std::string(), root_level};
        placeholder.html.reserve(*element_end - lt + (root_level ? splice.size() : 0));
        placeholder.html.append(html.substr(lt, scan.attributes_end - lt));
        if (root_level) placeholder.html.append(splice);
        placeholder.html.append(html.substr(scan.attributes_end, *element_end - scan.attributes_end));
        result.placeholders.push_back(std::move(placeholder));
        // Moving `run` along with `pos` keeps the placeholder's bytes out of the segments. Both of
        // its tags are consumed, so the depth does not change.
        pos = run = *element_end;
        continue;
      }
    }
    if (root_level && !splice.empty()) {
      // Copying stops inside the tag, and its remainder goes out with the next run: "<br/>" with
      // root attribute "x" becomes `<br x=""/>`.
      copy_to(scan.attributes_end);
      segment.append(splice);
    }
    pos = scan.tag_end;
    if (scan.self_closing || is_void_element_name(name)) continue;
    if (std::optional<size_t> raw_end = marker_skip_raw_text(html, scan.tag_end, name)) {
      pos = *raw_end;
      continue;
    }
    ++depth;
  }
  copy_to(n);
  result.segment_ends.push_back(segment.size());
  return result;
}

// Stops at the first match. Raw text bodies are skipped, so markup inside a script string does not
// count.
bool scan_alpine_html(std::string_view html) {
  const size_t n = html.size();
  size_t pos = 0;
  while (pos < n) {
    const size_t lt = find_byte(html, pos, '<');
    if (lt == n) return false;
    const MarkupSpan markup = classify_lt(html, lt);
    if (markup.kind != MarkupKind::kStartTag) {
      pos = markup.end;  // an unterminated construct runs to the end: nothing after it is tested
      continue;
    }
    const StartTagScan scan = marker_scan_start_tag(html, lt, std::string_view());
    // Tested before the void and self-closing check, so attributes on those elements count too.
    if (scan.has_alpine_attribute) return true;
    pos = scan.tag_end;
    const std::string_view name = html.substr(scan.name_start, scan.name_end - scan.name_start);
    if (scan.self_closing || is_void_element_name(name)) continue;
    if (std::optional<size_t> raw_end = marker_skip_raw_text(html, scan.tag_end, name)) pos = *raw_end;
  }
  return false;
}

}  // namespace yelmo::html_transform
