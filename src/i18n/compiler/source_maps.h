// Source maps of a compile: the mapped spans of every compiled entry become pending records while
// the outputs are linked, and once every bundle text is complete the pending records become the
// artifact's `SourceMapEntry` list, with generated offsets absolute in the bundle text, lines and
// columns on both sides, duplicates dropped and the list sorted. An inconsistency on the way is a
// broken invariant, "I18N_INTERNAL_SOURCE_MAP", with code and message only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/artifact.h"
#include "i18n/compiler/compiled_fragment.h"
#include "i18n/i18n_error.h"
#include "support/result.h"

namespace yelmo::i18n::compiler {

// One mapped span of one compiled entry, with where the entry lives.
struct PendingSourceMap {
  std::string output;       // the public reference compiled: "id" or "id.attribute"
  std::string internal_id;  // the compiled entry's identifier in its bundle
  std::string authored_path;
  std::string_view authored_source;  // borrows the catalog's source: the compile's catalogs outlive it
  std::string generated_locale;      // the bundle that holds the entry
  std::optional<std::string> detail;
  std::string_view kind;
  size_t authored_start = 0;
  size_t authored_end = 0;
  size_t generated_start = 0;  // relative to the entry's compiled text (after "{id} = ")
  size_t generated_end = 0;
};

// Appends one pending record per span of `compiled`, in recorded order.
void push_pending_source_maps(std::vector<PendingSourceMap>& pending, const CompiledFragment& compiled,
                              std::string_view output, std::string_view internal_id, std::string_view authored_path,
                              std::string_view authored_source, std::string_view bundle_locale);

// True when [start, end) cannot be cut from `text`: end before start, past the end, or an offset
// inside a character.
bool range_off_char_boundary(std::string_view text, size_t start, size_t end);

I18nError internal_source_map_error(std::string_view internal_id);

void push_source_map_entry(std::vector<SourceMapEntry>& entries, SourceMapEntry entry);

// Checks a pending record's format operation before it becomes an entry; its error ends the run.
using SourceMapOperationCheck = std::function<I18nResult<support::Unit>(const PendingSourceMap&)>;

// The artifact's source maps from the pending records, in their order: each record is checked
// with `check` (when given), a record equal to an earlier one in everything but output and detail
// is dropped, the rest are placed in the bundle text of their locale (`bundle_texts`: bundle
// locale to text, every generated locale present; an entry is the first line that begins with its
// internal id and " =", so a text inside another entry never places it), and the entries are sorted stably by
// generated locale, internal id, authored path, authored start and generated start.
I18nResult<std::vector<SourceMapEntry>> build_source_map_entries(const std::vector<PendingSourceMap>& pending,
                                                                  const TextMap& bundle_texts,
                                                                  const SourceMapOperationCheck& check = {});

}  // namespace yelmo::i18n::compiler
