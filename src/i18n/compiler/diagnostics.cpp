// The located-error builders (diagnostics.h).
#include "i18n/compiler/diagnostics.h"

#include <utility>

#include "i18n/compiler/source_position.h"

namespace yelmo::i18n::compiler {
namespace {

// The span of the first line "name[ \t]*=..." of the source, if there is one. A line includes its
// line feed; an empty remainder after the last line feed is no line.
std::optional<fluent::Span> find_definition_line(std::string_view source, std::string_view name) {
  size_t line_start = 0;
  while (line_start < source.size()) {
    size_t newline = source.find('\n', line_start);
    // The last line may lack a line feed and then ends with the source. Otherwise the end lies
    // just past the line feed, which is also where the next line starts, so each round moves
    // forward.
    size_t line_end = newline == std::string_view::npos ? source.size() : newline + 1;
    std::string_view line = source.substr(line_start, line_end - line_start);
    if (line.starts_with(name)) {
      // A prefix match is not enough: for the name "title", the line "title-long = x" has "-" at
      // index 5, where only blanks and then "=" are accepted. An indented line fails the prefix
      // test already.
      size_t i = name.size();
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] == '=') {
        // Covers the name alone, without the blanks, the "=" or the value.
        return fluent::Span{static_cast<uint32_t>(line_start), static_cast<uint32_t>(line_start + name.size())};
      }
    }
    line_start = line_end;
  }
  return std::nullopt;
}

}  // namespace

I18nError diagnostic_set_location(I18nError error, std::string_view path, std::string_view source, size_t start,
                                  size_t end) {
  // The position is derived from the same `start` that is stored, which keeps line and column in
  // step with the byte offsets.
  const LineColumn position = source_offset_to_line_column(source, start);
  error.path = std::string(path);
  error.start = start;
  error.end = end;
  error.line = position.line;
  error.column = position.column;
  return error;
}

I18nError diagnostic_at_message_definition(std::string_view code, std::string message,
                                           const CatalogSourceView& catalog, std::string_view name) {
  // The last resort, kept when neither the index nor the line search finds the entry; it makes no
  // claim that the name stands there.
  fluent::Span span{0, static_cast<uint32_t>(name.size())};
  // Without an index `found` is a placeholder iterator, which must not be compared or
  // dereferenced. The null test comes first in the condition below, so its short circuit prevents
  // both.
  auto found = catalog.names != nullptr ? catalog.names->find(name) : CatalogNameIndex::const_iterator{};
  if (catalog.names != nullptr && found != catalog.names->end()) {
    span = found->second;
  } else if (auto line = find_definition_line(catalog.source, name)) {
    span = *line;
  }
  I18nError error = diagnostic_set_location(I18nError::of(code, std::move(message)), catalog.path, catalog.source,
                                            span.start, span.end);
  return diagnostic_set_message_id(std::move(error), name);
}

I18nError diagnostic_at_span(std::string_view code, std::string message, const CatalogSourceView& catalog,
                             const fluent::Message& message_entry, size_t start, size_t end) {
  I18nError error =
      diagnostic_set_location(I18nError::of(code, std::move(message)), catalog.path, catalog.source, start, end);
  return diagnostic_set_message_id(std::move(error), message_entry.id.name.view());
}

// The error is taken by value and returned, so builders can be chained by moving it through; an id
// already set is replaced.
I18nError diagnostic_set_message_id(I18nError error, std::string_view message_id) {
  error.message_id = std::string(message_id);
  return error;
}

I18nError diagnostic_push_related(I18nError error, I18nRelatedLocation related) {
  error.related.push_back(std::move(related));
  return error;
}

}  // namespace yelmo::i18n::compiler
