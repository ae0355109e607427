// The event writer of `transform_html`: writes reader events back into one byte buffer, with no
// indentation. Every event comes out as it was read except the forms the reader normalises: a
// DOCTYPE is written with an upper-case keyword and one space, an end tag without the whitespace
// before its ">".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "html_transform/reader.h"

namespace yelmo::html_transform {

class HtmlWriter {
 public:
  explicit HtmlWriter(size_t reserve) { out_.reserve(reserve); }

  // A start tag ("<", text, added, ">") or an empty element ("<", text, added, "/>"); `added` is
  // appended to the tag's text as it stands. Returns the tag's text with the additions (a view into
  // the buffer, valid until the next write).
  std::string_view write_tag(std::string_view text, std::string_view added, bool empty) {
    const size_t start = out_.size() + 1;
    out_.reserve(out_.size() + text.size() + added.size() + 3);
    out_ += '<';
    out_.append(text).append(added);
    const size_t end = out_.size();
    out_.append(empty ? "/>" : ">");
    return std::string_view(out_).substr(start, end - start);
  }

  // Every other event (an end tag, text, CDATA, comment, instruction or DOCTYPE).
  void write(const HtmlEvent& event) {
    switch (event.kind) {
      case HtmlEventKind::kEndTag:
        out_.append("</").append(event.text) += '>';
        break;
      case HtmlEventKind::kText:
        out_.append(event.text);
        break;
      case HtmlEventKind::kCdata:
        out_.append("<![CDATA[").append(event.text).append("]]>");
        break;
      case HtmlEventKind::kComment:
        out_.append("<!--").append(event.text).append("-->");
        break;
      case HtmlEventKind::kProcessingInstruction:
        out_.append("<?").append(event.text).append("?>");
        break;
      case HtmlEventKind::kDoctype:
        out_.append("<!DOCTYPE ").append(event.text) += '>';
        break;
      case HtmlEventKind::kStartTag:
        write_tag(event.text, {}, false);
        break;
      case HtmlEventKind::kEmptyElement:
        write_tag(event.text, {}, true);
        break;
      case HtmlEventKind::kEnd:
        break;
    }
  }

  std::string take() && { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace yelmo::html_transform
