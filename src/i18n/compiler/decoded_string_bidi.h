// The check that no string literal of a pattern decodes to a bidi-control character (a raw one is
// refused before parsing; this catches the escapes "\u200E" and "\U00202E"). A hit is located at
// the literal's authored span, quotes included.
#pragma once

#include <string_view>

#include "i18n/compiler/diagnostics.h"
#include "i18n/fluent/syntax_tree.h"

namespace yelmo::i18n::compiler {

// True when the literal's raw text (escapes as written) decodes to a text holding a bidi control.
bool string_literal_has_bidi_control(std::string_view raw);

// The authored span of a string literal: its value's range widened by the two quotes. A value at
// offset 0, or a span off the source's character boundaries, is an I18N_INTERNAL_SOURCE_MAP error.
I18nResult<fluent::Span> string_literal_source_span(const fluent::StringLiteral& literal, std::string_view source);

// Walks the pattern's string literals in order; the first hit fails with
// "I18N_BIDI_CONTROL_CATALOG" at the literal, with `identifier` as message id.
I18nResult<support::Unit> check_decoded_string_bidi(const fluent::Pattern& pattern, const CatalogSourceView& catalog,
                                                    std::string_view identifier);

}  // namespace yelmo::i18n::compiler
