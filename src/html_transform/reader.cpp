// The pull reader of transform_html; see reader.h for its rules.
#include "html_transform/reader.h"

#include "html_transform/marker.h"
#include "html_transform/markup_bytes.h"

namespace yelmo::html_transform {
namespace {

using ReadResult = support::Result<HtmlEvent, HtmlReadError>;

// The two prefixes sort the failures: a construct whose end cannot be found, or that starts no
// known form, is a syntax error; one that is delimited but breaks a document rule is ill-formed.
constexpr std::string_view kSyntaxError = "syntax error: ";
constexpr std::string_view kIllFormed = "ill-formed document: ";
constexpr std::string_view kTagNotClosed = "tag not closed: `>` not found before end of input";
constexpr std::string_view kCommentNotClosed = "comment not closed: `-->` not found before end of input";
constexpr std::string_view kCdataNotClosed = "CDATA not closed: `]]>` not found before end of input";
constexpr std::string_view kDoctypeNotClosed = "DOCTYPE not closed: `>` not found before end of input";
constexpr std::string_view kPiNotClosed =
    "processing instruction or xml declaration not closed: `?>` not found before end of input";
constexpr std::string_view kUnknownBang = "unknown or missed symbol in markup";
constexpr std::string_view kDoctypeWithoutName = "`<!DOCTYPE>` declaration does not contain a name of a document type";

support::Unexpected<HtmlReadError> error(std::string_view prefix, std::string_view detail) {
  std::string message;
  message.reserve(prefix.size() + detail.size());
  message.append(prefix).append(detail);
  return {HtmlReadError{std::move(message)}};
}

support::Unexpected<HtmlReadError> syntax_error(std::string_view detail) { return error(kSyntaxError, detail); }

std::string_view trim_space_end(std::string_view text) {
  while (!text.empty() && is_markup_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_space_start(std::string_view text) {
  while (!text.empty() && is_markup_space(text.front())) text.remove_prefix(1);
  return text;
}

// True when `rest` is shorter than `keyword` and begins it (ASCII case-insensitively when asked):
// the input ended inside the keyword.
bool is_cut_keyword(std::string_view rest, std::string_view keyword, bool fold_case) {
  // An empty `rest` is no cut keyword, so a bare "<!" at the end of the input gets the
  // unknown-symbol message. "<!-" counts as an open comment and "<!doc" as an open DOCTYPE.
  if (rest.empty() || rest.size() >= keyword.size()) return false;
  std::string_view head = keyword.substr(0, rest.size());
  return fold_case ? ascii_iequals(rest, head) : rest == head;
}

}  // namespace

// A skipped byte-order mark still counts in offsets, because `pos_` indexes the whole of `text_`.
HtmlReader::HtmlReader(std::string_view text, bool check_end_names)
    : text_(text), pos_(text.starts_with("\xEF\xBB\xBF") ? 3 : 0), check_end_names_(check_end_names) {}

// Raw-text bodies come before the "<" test, so markup characters inside them are not dispatched. A
// failing read leaves `pos_` where it was, so calling again reports the same error.
ReadResult HtmlReader::next() {
  const size_t n = text_.size();
  if (!raw_text_element_.empty()) {
    const size_t close = find_raw_text_close(text_, pos_, raw_text_element_);
    // Must be cleared once the close is found; left set, it would turn markup after the element
    // into raw text.
    raw_text_element_ = {};
    // An empty body, as in "<script></script>", gives no text event and falls through to the end
    // tag. Without an end tag the body runs to the end of the input.
    if (close > pos_) {
      HtmlEvent body{HtmlEventKind::kText, text_.substr(pos_, close - pos_), {}};
      pos_ = close;
      return body;
    }
  }
  if (pos_ >= n) return HtmlEvent{HtmlEventKind::kEnd, {}, {}};
  if (text_[pos_] == '<') return read_markup();
  // The current byte is not "<", so this text has at least one byte; with no further "<" it takes
  // the rest of the input.
  const size_t lt = find_byte(text_, pos_, '<');
  HtmlEvent text{HtmlEventKind::kText, text_.substr(pos_, lt - pos_), {}};
  pos_ = lt;
  return text;
}

ReadResult HtmlReader::read_markup() {
  const size_t lt = pos_;
  // Guards the read of the byte after "<" when "<" is the last byte.
  if (lt + 1 >= text_.size()) return syntax_error(kTagNotClosed);
  switch (text_[lt + 1]) {
    case '!':
      return read_bang(lt);
    case '/':
      return read_end_tag(lt);
    case '?': {
      // Searching past the opening "<?" keeps its "?" from also serving as the closing one: "<?>"
      // is still open.
      const size_t close = text_.find("?>", lt + 2);
      if (close == std::string_view::npos) return syntax_error(kPiNotClosed);
      pos_ = close + 2;
      return HtmlEvent{HtmlEventKind::kProcessingInstruction, text_.substr(lt + 2, close - (lt + 2)), {}};
    }
    default:
      return read_start_tag(lt);
  }
}

ReadResult HtmlReader::read_bang(size_t lt) {
  const std::string_view rest = text_.substr(lt + 2);
  if (rest.starts_with("--")) {
    // The search starts after all four opening bytes, so "<!-->" does not close itself.
    const size_t close = text_.find("-->", lt + 4);
    if (close == std::string_view::npos) return syntax_error(kCommentNotClosed);
    pos_ = close + 3;
    return HtmlEvent{HtmlEventKind::kComment, text_.substr(lt + 4, close - (lt + 4)), {}};
  }
  if (rest.starts_with("[CDATA[")) {
    const size_t close = text_.find("]]>", lt + 9);
    if (close == std::string_view::npos) return syntax_error(kCdataNotClosed);
    pos_ = close + 3;
    return HtmlEvent{HtmlEventKind::kCdata, text_.substr(lt + 9, close - (lt + 9)), {}};
  }
  // No whitespace is required after the keyword: "<!doctypehtml>" yields the text "html".
  if (rest.size() >= 7 && ascii_iequals(rest.substr(0, 7), "DOCTYPE")) {
    const size_t close = find_byte(text_, lt + 9, '>');
    if (close == text_.size()) return syntax_error(kDoctypeNotClosed);
    const std::string_view body = trim_space_start(text_.substr(lt + 9, close - (lt + 9)));
    if (body.empty()) return error(kIllFormed, kDoctypeWithoutName);
    pos_ = close + 1;
    return HtmlEvent{HtmlEventKind::kDoctype, body, {}};
  }
  // The input ends inside one of the three keywords: that construct is the one left open.
  if (is_cut_keyword(rest, "--", false)) return syntax_error(kCommentNotClosed);
  if (is_cut_keyword(rest, "[CDATA[", false)) return syntax_error(kCdataNotClosed);
  if (is_cut_keyword(rest, "DOCTYPE", true)) return syntax_error(kDoctypeNotClosed);
  return syntax_error(kUnknownBang);
}

ReadResult HtmlReader::read_end_tag(size_t lt) {
  // The first ">" ends the tag, even inside quotes, unlike in a start tag.
  const size_t close = find_byte(text_, lt + 2, '>');
  if (close == text_.size()) return syntax_error(kTagNotClosed);
  // Leading whitespace stays in the name, so "</ p>" does not match an open "p" when names are
  // checked.
  const std::string_view name = trim_space_end(text_.substr(lt + 2, close - (lt + 2)));
  // Applies with or without name checking, and keeps `back` and `pop_back` below off an empty
  // stack.
  if (open_.empty()) {
    std::string detail = "close tag `</";
    detail.append(name).append(">` does not match any open tag");
    return error(kIllFormed, detail);
  }
  // With checking off, an end tag closes the innermost element whatever its name: "<b></i>"
  // passes.
  if (check_end_names_ && open_.back() != name) {
    std::string detail = "expected `</";
    detail.append(open_.back()).append(">`, but `</").append(name).append(">` was found");
    return error(kIllFormed, detail);
  }
  open_.pop_back();
  pos_ = close + 1;
  return HtmlEvent{HtmlEventKind::kEndTag, name, {}};
}

ReadResult HtmlReader::read_start_tag(size_t lt) {
  // Only the tag's bounds are used here; the empty target name is a filler, and whatever it
  // matches is ignored.
  const StartTagScan scan = marker_scan_start_tag(text_, lt, std::string_view());
  if (!scan.closed) return syntax_error(kTagNotClosed);
  // `tag_end` lies past the ">", hence the extra 1. For "<br/>" at offset 0 it is 5, so `raw` is
  // the three bytes "br/", and "br" once the slash is removed.
  std::string_view raw = text_.substr(lt + 1, scan.tag_end - 1 - (lt + 1));
  // Judged by the last byte alone, so the slash in "<a href=x/>" marks an empty element and is not
  // part of the value.
  const bool empty = raw.ends_with('/');
  if (empty) raw.remove_suffix(1);
  size_t name_length = 0;
  while (name_length < raw.size() && !is_markup_space(raw[name_length])) ++name_length;
  const std::string_view name = raw.substr(0, name_length);
  pos_ = scan.tag_end;
  // Returning before the push means an empty element expects no end tag, and "<script/>" starts no
  // raw-text body.
  if (empty) return HtmlEvent{HtmlEventKind::kEmptyElement, raw, name};
  // Void elements written without a slash, such as "<br>", are pushed too. The stored names are
  // views into the caller's text.
  open_.push_back(name);
  if (is_raw_text_element_name(name)) raw_text_element_ = name;
  return HtmlEvent{HtmlEventKind::kStartTag, raw, name};
}

}  // namespace yelmo::html_transform
