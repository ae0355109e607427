// The template parser's entries: every parse in the system runs through one of these. Plain C++;
// parse_template (the Python function) converts its arguments and calls them.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "template_parser/ast/parse_options.h"
#include "template_parser/ast/template.h"
#include "template_parser/lang/template_language.h"
#include "template_parser/parse_error.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_parser {

// The plain path: the source is its own root, at offset 0, with no foreign spans. `user_rules`
// may be null (no caller rules).
ParseResult<Template> parse_template_source(std::string_view source, std::shared_ptr<const TemplateLanguage> backend,
                                            std::shared_ptr<const UserRuleMap> user_rules);

// With options: trivial options take the plain path; otherwise the projected path (the input is a
// slice of the root at `source_offset`, foreign spans are masked and must all be claimed). No
// language means Python.
ParseResult<Template> parse_template_with_options(std::string_view source, std::optional<TargetLanguage> language,
                                                  std::shared_ptr<const UserRuleMap> user_rules,
                                                  const ParseOptions& options);

// The element loop over `text`, whose first byte lies at the context's base offset in the root.
ParseResult<Template> parse_template_elements(std::string_view text, const ParserContext& context);

}  // namespace yelmo::template_parser
