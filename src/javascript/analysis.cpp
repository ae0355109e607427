// The analyses' shared parse (see analysis.h) and the static names of property keys.
#include "javascript/analysis.h"

#include <charconv>
#include <cmath>

#include "javascript/parser.h"

namespace yelmo::javascript {

void analyze_module(std::string_view source, AnalyzedProgram& out) {
  auto parsed = parse_program(source, Goal::Module, out.arena);
  if (!parsed.ok()) return;
  out.program = parsed.value();
  out.model = analyze_scopes(out.program, Goal::Module);
  out.ok = out.model.errors.empty();
}

namespace {

// The shortest plain decimal text that reads back as `value`, never with an exponent.
std::string number_name(double value) {
  if (std::isinf(value)) return "Infinity";
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<std::string> static_property_name(const Node* key) {
  switch (key->kind) {
    case NodeKind::IdentifierName:
    case NodeKind::StringLiteral:
    case NodeKind::BigIntLiteral:
      return std::string(key->str);
    case NodeKind::RegExpLiteral:
      return std::string(key->str);
    case NodeKind::NullLiteral:
      return std::string("null");
    case NodeKind::NumericLiteral:
      return number_name(key->num);
    case NodeKind::TemplateLiteral:
      if (key->list.size() == 1 && !key->list[0]->has(kInvalidCooked)) return std::string(key->list[0]->str);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace yelmo::javascript
