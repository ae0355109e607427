// Source analysis of one authored catalog: the first step every catalog passes through. It
// refuses raw bidi controls, parses the Fluent source, refuses syntax errors, Junk, decoded
// bidi controls in string literals and duplicate definitions, and gives the ParsedCatalog with the
// digest of its source. Also what later stages read out of a parsed catalog: its name index, the
// `@param` declarations of a message comment and the check that each declared parameter is used.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/compiler/diagnostics.h"
#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"
#include "i18n/request_records.h"

namespace yelmo::i18n::compiler {

// Messages by identifier and terms by identifier without "-", both ordered byte-wise; the trees'
// texts slice one shared copy of the source. Immutable once built, so compiles and the parse
// cache share it by reference count.
using ParsedCatalog = ParsedCatalogOf<fluent::Message, fluent::Term>;

// One accepted `@param` line of a message comment.
struct ParamDeclaration {
  std::string type;  // "str", "int", "Decimal", "datetime" or "Slot"
  std::optional<std::string> description;
  size_t start = 0;  // the comment line's span (its text after the comment marker)
  size_t end = 0;
  bool operator==(const ParamDeclaration&) const = default;
};

using ParamDeclarations = std::map<std::string, ParamDeclaration>;  // parameter name without "$"
using ParamTypes = std::map<std::string, std::string>;              // parameter name to type name

// Reads only the catalog's path and source; the first failure in source order is returned.
I18nResult<ParsedCatalog> analyze_catalog_source(const CatalogSpec& catalog);

CatalogNameIndex build_catalog_name_index(const ParsedCatalog& parsed);

// The declarations of the message's attached comment (none without one).
I18nResult<ParamDeclarations> parse_param_comment(const fluent::Message& message, const CatalogSourceView& catalog);
I18nResult<ParamTypes> parse_catalog_param_declarations(const fluent::Message& message,
                                                        const CatalogSourceView& catalog);

// Fails with "I18N_PARAM_UNUSED" for the first declared name (byte-wise) that neither the value
// nor an attribute of the message uses.
I18nResult<support::Unit> check_unused_params(const fluent::Message& message, const ParamTypes& declarations,
                                              const CatalogSourceView& catalog);

}  // namespace yelmo::i18n::compiler
