// Pending source maps and the artifact's source-map entries (source_maps.h).
#include "i18n/compiler/source_maps.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "i18n/compiler/expression_span.h"
#include "i18n/compiler/source_position.h"
#include "support/internal_fault.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {
namespace {

// What makes two pending records the same mapping (output and detail left out).
using PendingKey =
    std::tuple<std::string_view, std::string_view, std::string_view, std::string_view, size_t, size_t, size_t, size_t>;

PendingKey pending_key(const PendingSourceMap& record) {
  return {record.internal_id,    record.authored_path,  record.generated_locale, record.kind,
          record.authored_start, record.authored_end,   record.generated_start,  record.generated_end};
}

I18nResult<SourceMapEntry> place_pending(const PendingSourceMap& record, std::string_view bundle) {
  const std::optional<size_t> found = source_map_find_text(bundle, record.internal_id + " =");
  if (!found.has_value()) return support::unexpected(internal_source_map_error(record.internal_id));
  const size_t base = *found + record.internal_id.size() + 3;
  const size_t start = base + record.generated_start;
  const size_t end = base + record.generated_end;
  if (range_off_char_boundary(bundle, start, end)) {
    return i18n_fail(kInternalSourceMap,
                     "generated operation range " + std::to_string(start) + ".." + std::to_string(end) + " is invalid");
  }
  if (record.authored_start > record.authored_source.size() ||
      !support::is_char_boundary(record.authored_source, record.authored_start)) {
    return i18n_fail(kInternalSourceMap, "invalid operation range " + std::to_string(record.authored_start) + ".." +
                                             std::to_string(record.authored_end));
  }
  const LineColumn authored = source_offset_to_line_column(record.authored_source, record.authored_start);
  const LineColumn generated = source_offset_to_line_column(bundle, start);
  return SourceMapEntry{.output = record.output,
                        .internal_id = record.internal_id,
                        .authored_path = record.authored_path,
                        .authored_start = record.authored_start,
                        .authored_end = record.authored_end,
                        .authored_line = authored.line,
                        .authored_column = authored.column,
                        .generated_locale = record.generated_locale,
                        .generated_start = start,
                        .generated_end = end,
                        .generated_line = generated.line,
                        .generated_column = generated.column,
                        .kind = std::string(record.kind),
                        .detail = record.detail};
}

}  // namespace

void push_pending_source_maps(std::vector<PendingSourceMap>& pending, const CompiledFragment& compiled,
                              std::string_view output, std::string_view internal_id, std::string_view authored_path,
                              std::string_view authored_source, std::string_view bundle_locale) {
  for (const MappedSpan& span : compiled.spans) {
    pending.push_back(PendingSourceMap{.output = std::string(output),
                                       .internal_id = std::string(internal_id),
                                       .authored_path = std::string(authored_path),
                                       .authored_source = authored_source,
                                       .generated_locale = std::string(bundle_locale),
                                       .detail = span.detail,
                                       .kind = span.kind,
                                       .authored_start = span.authored_start,
                                       .authored_end = span.authored_end,
                                       .generated_start = span.generated_start,
                                       .generated_end = span.generated_end});
  }
}

std::optional<size_t> source_map_find_text(std::string_view haystack, std::string_view needle) {
  const size_t found = haystack.find(needle);
  if (found == std::string_view::npos) return std::nullopt;
  return found;
}

bool range_off_char_boundary(std::string_view text, size_t start, size_t end) {
  return end < start || end > text.size() || !support::is_char_boundary(text, start) ||
         !support::is_char_boundary(text, end);
}

I18nError internal_source_map_error(std::string_view internal_id) {
  return I18nError::of(kInternalSourceMap, "generated entry " + std::string(internal_id) + " is missing");
}

void push_source_map_entry(std::vector<SourceMapEntry>& entries, SourceMapEntry entry) {
  entries.push_back(std::move(entry));
}

I18nResult<std::vector<SourceMapEntry>> build_source_map_entries(const std::vector<PendingSourceMap>& pending,
                                                                  const TextMap& bundle_texts,
                                                                  const SourceMapOperationCheck& check) {
  std::vector<SourceMapEntry> entries;
  std::set<PendingKey> seen;
  for (const PendingSourceMap& record : pending) {
    if (check) {
      auto checked = check(record);
      if (!checked.ok()) return support::unexpected(std::move(checked).error());
    }
    if (!seen.insert(pending_key(record)).second) continue;
    const auto bundle = bundle_texts.find(record.generated_locale);
    if (bundle == bundle_texts.end()) {
      throw support::InternalFault("source map names a bundle locale without a bundle text");
    }
    auto entry = place_pending(record, bundle->second);
    if (!entry.ok()) return support::unexpected(std::move(entry).error());
    push_source_map_entry(entries, std::move(entry).value());
  }
  std::stable_sort(entries.begin(), entries.end(), [](const SourceMapEntry& a, const SourceMapEntry& b) {
    return std::tie(a.generated_locale, a.internal_id, a.authored_path, a.authored_start, a.generated_start) <
           std::tie(b.generated_locale, b.internal_id, b.authored_path, b.authored_start, b.generated_start);
  });
  return entries;
}

}  // namespace yelmo::i18n::compiler
