// The builders that shape every located error of the catalog compiler: an I18nError pointing
// into one authored catalog with its path, byte span, line and column, the identifier of the
// message or term concerned, and related locations. They decide nothing; the calling check does.
// Also the catalog name index, through which an error is placed at an entry's definition.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "i18n/fluent/syntax_tree.h"
#include "i18n/i18n_error.h"

namespace yelmo::i18n::compiler {

// Entry name to the span of its identifier: a message by its identifier, a term by "-" and its
// identifier (the span excludes the hyphen). Ordered byte-wise.
using CatalogNameIndex = std::map<std::string, fluent::Span, std::less<>>;

// A catalog as the builders see it. Borrows everything: the viewed texts and the index must
// outlive the view.
struct CatalogSourceView {
  std::string_view path;
  std::string_view source;
  const CatalogNameIndex* names = nullptr;  // nullptr: an index that was never built (empty)
};

// Sets path, start, end, line and column together; line and column are those of `start`.
I18nError diagnostic_set_location(I18nError error, std::string_view path, std::string_view source, size_t start,
                                  size_t end);

// A new error placed at the definition of entry `name`: its span in the name index, else the
// first source line that starts with `name`, blanks and "=", else (0, length of name). Its
// message id is `name`.
I18nError diagnostic_at_message_definition(std::string_view code, std::string message,
                                           const CatalogSourceView& catalog, std::string_view name);

// A new error placed at (start, end), with the identifier of `message` as message id.
I18nError diagnostic_at_span(std::string_view code, std::string message, const CatalogSourceView& catalog,
                             const fluent::Message& message_entry, size_t start, size_t end);

I18nError diagnostic_set_message_id(I18nError error, std::string_view message_id);
I18nError diagnostic_push_related(I18nError error, I18nRelatedLocation related);

}  // namespace yelmo::i18n::compiler
