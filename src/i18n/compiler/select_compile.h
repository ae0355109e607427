// Compiling select expressions. A select on an int or Decimal variable, or on NUMBER($v, type:
// "ordinal"), becomes a select on YELMO_PLURAL, which picks an exact numeric variant first and
// otherwise a CLDR plural category (cardinal or ordinal); number keys are canonicalised and
// replaced by generated keys "exact-" + SHA-256 of the canonical value, which YELMO_PLURAL matches
// by text. A select on a str variable is copied as a plain select. Every variant pattern is
// compiled like any other linked pattern.
#pragma once

#include "i18n/compiler/compiled_fragment.h"
#include "i18n/compiler/pattern_compile.h"
#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

// The fragment of the select without the placeable's braces: a selector line, one line per
// variant, and a final line feed.
I18nResult<CompiledFragment> compile_select_expression(const fluent::SelectExpression& select,
                                                       const MessageRef& reference, size_t catalog,
                                                       const LinkGraph& link, const PackageGraph& graph,
                                                       const ParamTypeMap& types);
I18nResult<CompiledFragment> compile_select_expression(const fluent::SelectExpression& select,
                                                       const PatternLink& inputs);

// The error for a number-literal key that is no decimal text, at the key.
I18nError check_exact_selector_value(const PatternLink& inputs, const fluent::NumberLiteral& key);

}  // namespace yelmo::i18n::compiler
