// The debug list of a resource's syntax errors (parse_error_list.h).
#include "i18n/fluent/parse_error_list.h"

#include <variant>

#include "support/debug_form.h"

namespace yelmo::i18n::fluent {
namespace {

// Renders a resource's syntax errors as text by walking its body, skipping entries other than
// Junk, and appending one record per annotation to a shared output string; a span covering offsets
// 4 to 5 prints as 4..5.
void append_span(std::string& out, Span span) {
  support::append_debug_unsigned(out, span.start);
  out += "..";
  support::append_debug_unsigned(out, span.end);
}

}  // namespace

std::string parse_errors_debug(const Resource& resource) {
  std::string out;
  support::DebugSeq list(out);
  for (const Entry& entry : resource.body) {
    const auto* junk = std::get_if<Junk>(&entry.node);
    if (junk == nullptr) continue;
    for (const ParseError& error : junk->annotations) {
      support::DebugRecord record(list.item(), "ParseError");
      append_span(record.field("range"), error.span);
      // The range of the whole entry, so it repeats for each annotation of the same Junk.
      append_span(record.field("entry"), junk->span);
      record.field("kind") += error.code();
      support::append_debug_text(record.field("message"), error.message());
      record.finish();
    }
  }
  list.finish();
  return out;
}

}  // namespace yelmo::i18n::fluent
