// The sandbox rewrite of f-strings and t-strings: an f-string becomes
// format(context, source, (s, e), template, (value, conversion, spec), ...) with one "{}" in the
// template per replacement field; a t-string becomes template(context, source, (s, e), pieces...)
// with one interpolation(context, source, (s, e), value, '', conversion, spec) per field. Literal
// text goes into the template exactly as the parser decoded it (doubled braces arrive single), and a
// self-documenting "=" contributes nothing of its own: the evaluating host relies on that form.
#include <algorithm>
#include <string>
#include <vector>

#include "python_safe_eval/rewriter.h"
#include "python_syntax/builders.h"

namespace yelmo::python_safe_eval {

using namespace python_syntax;

// Appends `literal` for a str.format template: every brace doubled.
void append_format_literal(std::string& out, std::string_view literal) {
  for (char c : literal) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
}

namespace {

// 's', 'r' or 'a', or None when the field has no conversion.
Expr* conversion_value(SafeEvalRewriter& rewriter, const InterpolatedElement& field) {
  switch (field.conversion) {
    case 's':
      return make_string_literal(*rewriter.arena, "s", field.start, field.end);
    case 'r':
      return make_string_literal(*rewriter.arena, "r", field.start, field.end);
    case 'a':
      return make_string_literal(*rewriter.arena, "a", field.start, field.end);
    default:
      return make_none_literal(*rewriter.arena, field.start, field.end);
  }
}

// '' without a format spec; the format spec's text when it has no nested field; otherwise,
// for an f-string, the tuple (text, values...), and for a t-string text.format(values...) as a plain
// method call. The nested fields' own conversions and format specs are not used.
//
// The method call runs in the rewritten expression itself, outside the sandbox, so its text must
// hold no replacement field but the "{}" placeholders: a literal brace of the format spec (it can
// be written as an escape, "\x7b0.__class__\x7d") is doubled there. Otherwise str.format would
// read attributes and items of the values past the sandbox; doubled, the call yields exactly the
// format spec's text with the values in place.
Expr* specification_value(SafeEvalRewriter& rewriter, InterpolatedElement& field, bool tstring) {
  if (field.format_spec == nullptr) return make_string_literal(*rewriter.arena, "", field.start, field.end);
  Span<InterpolatedElement> elements = field.format_spec->elements;
  const bool method_call = tstring && std::any_of(elements.begin(), elements.end(),
                                                  [](const InterpolatedElement& e) { return !e.is_literal; });
  std::string pieces;
  std::vector<Expr*> values{nullptr};  // the piece text goes first once it is complete
  for (InterpolatedElement& element : elements) {
    if (element.is_literal && method_call) {
      append_format_literal(pieces, element.literal);
    } else if (element.is_literal) {
      pieces += element.literal;
    } else {
      safe_eval_rewrite_expr(rewriter, element.expression);
      pieces += "{}";
      values.push_back(element.expression);
    }
  }
  const uint32_t start = field.format_spec->start;
  const uint32_t end = field.format_spec->end;
  Expr* text = make_string_literal(*rewriter.arena, pieces, start, end);
  if (values.size() == 1) return text;
  values[0] = text;
  if (!tstring) return make_tuple_expr(*rewriter.arena, values, start, end);
  Arena& arena = *rewriter.arena;
  values.erase(values.begin());
  return make_call(arena, make_attribute(arena, text, "format", start, end), values, {}, start, end);
}

// Without a tree to build: the replacement fields and the fields of their format specs, in the
// order the rewrites below take them.
Expr* walk_fields(SafeEvalRewriter& rewriter, Expr& node, Span<InterpolatedPart> parts) {
  for (InterpolatedPart& part : parts) {
    for (InterpolatedElement& element : part.elements) {
      if (element.is_literal) continue;
      safe_eval_rewrite_expr(rewriter, element.expression);
      if (element.format_spec == nullptr) continue;
      for (InterpolatedElement& field : element.format_spec->elements) {
        if (!field.is_literal) safe_eval_rewrite_expr(rewriter, field.expression);
      }
    }
  }
  return &node;
}

}  // namespace

Expr* rewrite_fstring(SafeEvalRewriter& rewriter, FStringExpr& node) {
  if (!rewriter.build_tree) return walk_fields(rewriter, node, node.parts);
  std::string pieces;
  std::vector<Expr*> arguments{nullptr};  // the template goes first once it is complete
  for (InterpolatedPart& part : node.parts) {
    if (part.is_literal) {
      pieces += part.value;
      continue;
    }
    for (InterpolatedElement& element : part.elements) {
      if (element.is_literal) {
        pieces += element.literal;
        continue;
      }
      safe_eval_rewrite_expr(rewriter, element.expression);
      pieces += "{}";
      Expr* conversion = conversion_value(rewriter, element);
      Expr* spec = specification_value(rewriter, element, false);
      arguments.push_back(make_tuple_expr(*rewriter.arena, {element.expression, conversion, spec}, element.start, element.end));
    }
  }
  arguments[0] = make_string_literal(*rewriter.arena, pieces, node.start, node.end);
  return make_sandbox_call(rewriter, "format", arguments, node.start, node.end);
}

Expr* rewrite_tstring(SafeEvalRewriter& rewriter, TStringExpr& node) {
  if (!rewriter.build_tree) return walk_fields(rewriter, node, node.parts);
  std::vector<Expr*> arguments;
  for (InterpolatedPart& part : node.parts) {
    for (InterpolatedElement& element : part.elements) {
      if (element.is_literal) {
        arguments.push_back(make_string_literal(*rewriter.arena, element.literal, element.start, element.end));
        continue;
      }
      safe_eval_rewrite_expr(rewriter, element.expression);
      Expr* conversion = conversion_value(rewriter, element);
      Expr* spec = specification_value(rewriter, element, true);
      arguments.push_back(make_sandbox_call(
          rewriter, "interpolation",
          {element.expression, make_string_literal(*rewriter.arena, "", element.start, element.end), conversion, spec},
          element.start, element.end));
    }
  }
  return make_sandbox_call(rewriter, "template", arguments, node.start, node.end);
}

}  // namespace yelmo::python_safe_eval
