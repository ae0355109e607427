// Compiling linked patterns into the small Fluent subset the runtime bundles execute: text,
// number and string literals, plain references to internal message ids, calls of YELMO_TEXT and
// SLOT on one variable and of NUMBER on one variable with a profile name, nested placeables and
// the two select forms (select_compile.h). Every authored expression outside that subset is
// refused with a located I18nError; each rewritten piece records a mapped span back to the
// authored source. Also the internal identifiers that name compiled messages and private terms
// inside the bundles: stable across compiles while the selected locale, the reference and the
// defining catalog's package, layer and path stay the same.
#pragma once

#include <string>
#include <string_view>

#include "i18n/compiler/compiled_fragment.h"
#include "i18n/compiler/link_graph.h"
#include "i18n/compiler/message_ref.h"
#include "i18n/compiler/package_graph.h"
#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

// "yelmo-" and 20 hexadecimal digits (26 characters).
std::string internal_message_id(std::string_view selected_locale, const MessageRef& reference,
                                const CatalogInput& catalog);
// "yelmo-term-" and 20 hexadecimal digits (31 characters); `term_id` without its "-".
std::string internal_term_id(std::string_view selected_locale, std::string_view term_id, const CatalogInput& catalog);

// What every compile call of one linked pattern reads besides the expression: the reference R
// whose pattern is compiled (its id is the message id of every located error), the index of the
// catalog holding the pattern, the output's link graph (selected locale, defining catalogs), the
// compile's package graph and R's type map. `depth` bounds the recursion through nested
// placeables and selects.
struct PatternLink {
  const MessageRef& reference;
  size_t catalog;
  const LinkGraph& link;
  const PackageGraph& graph;
  const ParamTypeMap& types;
  int depth = 0;

  const CatalogInput& input() const { return graph.catalogs.at(catalog); }
  PatternLink nested() const { return PatternLink{reference, catalog, link, graph, types, depth + 1}; }
};

// The compiled text and spans of a whole pattern: text is copied (a line feed in it is followed by
// four spaces, so a multi-line value stays one entry of the compiled resource and reads back to
// the same text), each placeable becomes "{ ", its compiled expression and " }".
I18nResult<CompiledPattern> compile_linked_pattern(const fluent::Pattern& pattern, const MessageRef& reference,
                                                   size_t catalog, const LinkGraph& link, const PackageGraph& graph,
                                                   const ParamTypeMap& types);
I18nResult<CompiledPattern> compile_linked_pattern(const fluent::Pattern& pattern, const PatternLink& inputs);

I18nResult<CompiledFragment> compile_inline_expression(const fluent::InlineExpression& expression,
                                                       const MessageRef& reference, size_t catalog,
                                                       const LinkGraph& link, const PackageGraph& graph,
                                                       const ParamTypeMap& types);
I18nResult<CompiledFragment> compile_inline_expression(const fluent::InlineExpression& expression,
                                                       const PatternLink& inputs);

// A located error of the pattern compilers: at (start, end) in the pattern's catalog, with R's id.
I18nError pattern_error_at(const PatternLink& inputs, std::string_view code, std::string message, size_t start,
                           size_t end);

}  // namespace yelmo::i18n::compiler
