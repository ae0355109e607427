// Pending source maps and the artifact's source-map entries (source_maps.h).
#include "i18n/compiler/source_maps.h"

#include <algorithm>
#include <map>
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

// The key holds views into `record`, not copies, so it is valid only while the record stays
// unchanged in place. build_source_map_entries keeps such keys during its loop over the const
// `pending`.
PendingKey pending_key(const PendingSourceMap& record) {
  return {record.internal_id,    record.authored_path,  record.generated_locale, record.kind,
          record.authored_start, record.authored_end,   record.generated_start,  record.generated_end};
}

// A bundle text with what placing records in it needs: where each entry begins and its lines.
struct PlacedBundle {
  // Borrowed, like the keys of `entry_starts`, so the bundle text must outlive this struct.
  std::string_view text;
  std::map<std::string_view, size_t, std::less<>> entry_starts;  // internal id -> offset of its line
  SourceLineIndex lines;
};

// Every compiled entry begins a line with its id and " = "; its continuation lines (text lines,
// variant lines, the close of a select) begin with a space. So the entry of an id is found at the
// first line that begins with the id and " =", never inside the text of an earlier entry.
PlacedBundle place_bundle(std::string_view text) {
  PlacedBundle bundle{text, {}, SourceLineIndex(text)};
  for (size_t line = 0; line < text.size();) {
    const size_t next = text.find('\n', line);
    // The row keeps its line feed, so the next row starts right after it. A last line without one
    // runs to the end of the text, which ends the loop.
    const size_t end = next == std::string_view::npos ? text.size() : next + 1;
    const std::string_view row = text.substr(line, end - line);
    const size_t id_end = row.find(' ');
    // A continuation line has its first space at position 0, so `id_end > 0` rejects it. For
    // `greet = Hi` the space is at 5 and the two characters from there are " =", which gives the
    // id `greet`.
    if (id_end != std::string_view::npos && id_end > 0 && row.substr(id_end, 2) == " =") {
      // try_emplace keeps the first line of an id when a later line begins the same way.
      bundle.entry_starts.try_emplace(row.substr(0, id_end), line);
    }
    line = end;
  }
  return bundle;
}

// Turns the entry-relative range into an absolute one and adds lines and columns. The offsets are
// checked before line_column is called, because that throws InternalFault for an offset inside a
// character, while a bad record should come back as an I18nError.
I18nResult<SourceMapEntry> place_pending(const PendingSourceMap& record, const PlacedBundle& bundle,
                                         const SourceLineIndex& authored_lines) {
  const auto found = bundle.entry_starts.find(record.internal_id);
  if (found == bundle.entry_starts.end()) return support::unexpected(internal_source_map_error(record.internal_id));
  // The 3 is the length of " = ". An entry `greet` whose line starts at 20 has its text at 20 + 5
  // + 3 = 28, so a relative range 2..6 becomes 30..34.
  const size_t base = found->second + record.internal_id.size() + 3;
  const size_t start = base + record.generated_start;
  const size_t end = base + record.generated_end;
  if (range_off_char_boundary(bundle.text, start, end)) {
    return i18n_fail(kInternalSourceMap,
                     "generated operation range " + std::to_string(start) + ".." + std::to_string(end) + " is invalid");
  }
  // The length is compared first, so the boundary test is asked only about offsets within the
  // source. line_column would clamp a start past the end and report a position the record never
  // named.
  if (record.authored_start > record.authored_source.size() ||
      !support::is_char_boundary(record.authored_source, record.authored_start)) {
    return i18n_fail(kInternalSourceMap, "invalid operation range " + std::to_string(record.authored_start) + ".." +
                                             std::to_string(record.authored_end));
  }
  const LineColumn authored = authored_lines.line_column(record.authored_source, record.authored_start);
  const LineColumn generated = bundle.lines.line_column(bundle.text, start);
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

// The strings are copied into each record, but `authored_source` stays a view. The generated
// offsets are passed on as relative ones, since the entry's place in the bundle is worked out only
// by place_pending.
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

bool range_off_char_boundary(std::string_view text, size_t start, size_t end) {
  // The order matters: once `end` is at least `start` and within the text, `start` is within it
  // too, so both boundary tests get offsets in range. An empty range passes the first two tests.
  return end < start || end > text.size() || !support::is_char_boundary(text, start) ||
         !support::is_char_boundary(text, end);
}

I18nError internal_source_map_error(std::string_view internal_id) {
  return I18nError::of(kInternalSourceMap, "generated entry " + std::string(internal_id) + " is missing");
}

void push_source_map_entry(std::vector<SourceMapEntry>& entries, SourceMapEntry entry) {
  entries.push_back(std::move(entry));
}

// Each record goes through the check, the duplicate test and the placing, in that order. The first
// error ends the run and discards the entries built so far.
I18nResult<std::vector<SourceMapEntry>> build_source_map_entries(const std::vector<PendingSourceMap>& pending,
                                                                  const TextMap& bundle_texts,
                                                                  const SourceMapOperationCheck& check) {
  std::vector<SourceMapEntry> entries;
  std::set<PendingKey> seen;
  // Each bundle and each authored source is indexed once, when a record first needs it.
  std::map<std::string_view, PlacedBundle, std::less<>> bundles;
  // Sources are told apart by address and length, not by content, which avoids comparing whole
  // texts; equal texts stored in two places are simply indexed twice.
  std::map<std::pair<const char*, size_t>, SourceLineIndex> authored;
  for (const PendingSourceMap& record : pending) {
    // An empty `check` is skipped. It runs before the duplicate test, so a record that is about to
    // be dropped is still checked, including its output and detail.
    if (check) {
      auto checked = check(record);
      if (!checked.ok()) return support::unexpected(std::move(checked).error());
    }
    if (!seen.insert(pending_key(record)).second) continue;
    auto bundle = bundles.find(record.generated_locale);
    if (bundle == bundles.end()) {
      const auto text = bundle_texts.find(record.generated_locale);
      if (text == bundle_texts.end()) {
        // Thrown rather than returned as an I18nError: the caller has to supply a text for every
        // generated locale.
        throw support::InternalFault("source map names a bundle locale without a bundle text");
      }
      // The key and the placed text both borrow from `bundle_texts`, which stays unchanged for the
      // whole call.
      bundle = bundles.emplace(text->first, place_bundle(text->second)).first;
    }
    const std::string_view source = record.authored_source;
    const std::pair source_key(source.data(), source.size());
    auto lines = authored.find(source_key);
    if (lines == authored.end()) lines = authored.emplace(source_key, SourceLineIndex(source)).first;
    auto entry = place_pending(record, bundle->second, lines->second);
    if (!entry.ok()) return support::unexpected(std::move(entry).error());
    push_source_map_entry(entries, std::move(entry).value());
  }
  // Entries that tie on these five fields, such as two that differ only in kind or authored end,
  // keep the order of their pending records, so the result is the same on every run.
  std::stable_sort(entries.begin(), entries.end(), [](const SourceMapEntry& a, const SourceMapEntry& b) {
    return std::tie(a.generated_locale, a.internal_id, a.authored_path, a.authored_start, a.generated_start) <
           std::tie(b.generated_locale, b.internal_id, b.authored_path, b.authored_start, b.generated_start);
  });
  return entries;
}

}  // namespace yelmo::i18n::compiler
