// The editor's analysis of one catalog source: after the full source analysis and the `@param`
// and unused-parameter checks, the message, attribute and term definitions and every message and
// term reference with their byte ranges, as the analysis JSON
// {"schema_version":1,"definitions":[...],"references":[...]}.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"
#include "support/json_writer.h"

namespace yelmo::i18n::compiler {

struct AnalysisToken {
  std::string_view kind;  // "message", "attribute" or "term"
  std::string token;      // "id", "id.attr" or "-id"
  size_t start = 0;
  size_t end = 0;
  bool operator==(const AnalysisToken&) const = default;
};

// Append the message and term references of a pattern or expression, in walk order.
void collect_pattern_references(const fluent::Pattern& pattern, std::vector<AnalysisToken>& out);
void collect_expression_references(const fluent::Expression& expression, std::vector<AnalysisToken>& out);

// One member `name` whose value is the tokens as an array of {"kind","token","start","end"}.
void write_analysis_token(support::JsonObjectWriter& object, std::string_view name,
                          const std::vector<AnalysisToken>& tokens);

// The analysis JSON of `source`, labelled `path` in errors (a label only: nothing is opened),
// or the first I18nError of the analysis.
I18nResult<std::string> analyze_source_json(std::string_view path, std::string_view source);

}  // namespace yelmo::i18n::compiler
