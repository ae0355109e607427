// The authored span of a Fluent expression in its catalog source. The syntax tree only records
// where identifiers and literal values lie (a tree read back from a link unit keeps nothing
// else), so the sigils, quotes and call parentheses around them are found here from the source:
// a string literal spans its quotes, a variable its "$", a term its "-", a call up to its closing
// parenthesis. Source maps and located compile errors use these spans. A span that cannot be
// formed is a broken invariant, "I18N_INTERNAL_SOURCE_MAP"; sources the parser accepted never
// give one.
#pragma once

#include <cstddef>
#include <string_view>

#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

inline constexpr std::string_view kInternalSourceMap = "I18N_INTERNAL_SOURCE_MAP";

// The span of an inline expression; a placeable maps to the span of the expression inside it
// (braces excluded). The span lies within the source, on character boundaries.
I18nResult<fluent::Span> source_map_check_reference(const fluent::InlineExpression& expression,
                                                    std::string_view source);

// The span of an inline or select expression. A select runs from its selector's start to the end
// of the last element of its last variant's pattern (followed inward to a literal value, a name
// or an identifier; call arguments and closing quotes not included).
I18nResult<fluent::Span> source_map_check_select(const fluent::Expression& expression, std::string_view source);

// From `offset`, past ASCII white space, a call's "(" up to its matching ")": the offset just
// after that ")". Parentheses inside string literals do not count.
I18nResult<size_t> source_map_check_call(std::string_view source, size_t offset);

I18nError unbalanced_call_error();

}  // namespace yelmo::i18n::compiler
