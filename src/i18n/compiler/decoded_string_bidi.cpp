// The decoded-string bidi check (decoded_string_bidi.h).
#include "i18n/compiler/decoded_string_bidi.h"

#include <string>

#include "i18n/compiler/bidi_controls.h"
#include "i18n/compiler/pattern_walk.h"
#include "i18n/fluent/parser.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {

bool string_literal_has_bidi_control(std::string_view raw) {
  // The decoder writes U+FFFD for a value that is no scalar value, which is no bidi control.
  const std::string decoded = fluent::decode_string_literal(raw);
  // Steps by whole characters: `c.length` is the byte length of the character just decoded, so the
  // next round starts on a character boundary. An empty literal skips the loop and holds no
  // control.
  for (size_t i = 0; i < decoded.size();) {
    const support::DecodedChar c = support::decode_utf8(decoded, i);
    if (is_bidi_control(c.code_point)) return true;
    i += c.length;
  }
  return false;
}

I18nResult<fluent::Span> string_literal_source_span(const fluent::StringLiteral& literal, std::string_view source) {
  // The opening quote is the byte before the value, so a value at 0 leaves no room for it and the
  // unsigned subtraction below would wrap.
  if (literal.value.start() == 0) return i18n_fail("I18N_INTERNAL_SOURCE_MAP", "string literal has no opening quote");
  const size_t start = literal.value.start() - 1;
  // Widened to size_t before the addition, so the sum is not computed in the span's 32-bit type. A
  // value at 5..8 gives 4..9.
  const size_t end = static_cast<size_t>(literal.value.end()) + 1;
  if (start > end || end > source.size() || !support::is_char_boundary(source, start) ||
      !support::is_char_boundary(source, end)) {
    return i18n_fail("I18N_INTERNAL_SOURCE_MAP",
                     "invalid operation range " + std::to_string(start) + ".." + std::to_string(end));
  }
  return fluent::Span{static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
}

I18nResult<support::Unit> check_decoded_string_bidi(const fluent::Pattern& pattern, const CatalogSourceView& catalog,
                                                    std::string_view identifier) {
  const fluent::StringLiteral* hit = nullptr;
  for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) {
    // The walk has no early exit, so later expressions are still visited; this test keeps the
    // first hit from being replaced and spares the decoding of the rest.
    if (hit != nullptr) return;
    const auto* literal = std::get_if<fluent::StringLiteral>(&expression.node);
    if (literal != nullptr && string_literal_has_bidi_control(literal->value.view())) hit = literal;
  });
  if (hit == nullptr) return support::Unit{};
  auto span = string_literal_source_span(*hit, catalog.source);
  // If the literal cannot be located, the source map error is returned in place of the bidi error.
  if (!span.ok()) return support::unexpected(std::move(span).error());
  I18nError error = diagnostic_set_location(
      I18nError::of("I18N_BIDI_CONTROL_CATALOG", "decoded Fluent string contains a prohibited bidi-control character"),
      catalog.path, catalog.source, span->start, span->end);
  return support::unexpected(diagnostic_set_message_id(std::move(error), identifier));
}

}  // namespace yelmo::i18n::compiler
