// PythonLanguage: the working host-language back-end. Expressions are analysed by the sandbox
// rewrite (which yields the variables read and the comments with their positions); `y-for` clauses
// are parsed as the `for` clauses of a generator expression through the Python front end; code
// values are rendered as Python literals and calls inside `generate_template()`.
#include <set>

#include "python_safe_eval/expression_front_end.h"
#include "python_safe_eval/safe_eval.h"
#include "python_syntax/ast.h"
#include "support/utf8.h"
#include "template_parser/lang/template_language.h"
#include "template_parser/nfkc.h"

namespace yelmo::template_parser {
namespace {

namespace ps = python_syntax;
using support::Unit;

// "(None for " + each + "\n)": the clause becomes the clauses of a generator expression.
constexpr std::string_view kLoopPrefix = "(None for ";
constexpr uint32_t kLoopPrefixLength = 10;
static_assert(kLoopPrefix.size() == kLoopPrefixLength);

Token make_token(std::string content, uint32_t start, uint32_t end, uint32_t line, uint32_t column) {
  return Token{std::move(content), start, end, {line, column}};
}

class PythonLanguage final : public TemplateLanguage {
 public:
  support::Result<ParsedHostExpression, std::string> parse_expression(std::string_view source) const override {
    auto transformed = python_safe_eval::safe_eval_transform(source);
    if (!transformed.ok()) return support::unexpected(std::move(transformed).error());
    const python_safe_eval::SafeEvalOutput& output = transformed.value();
    ParsedHostExpression parsed;
    for (const auto& name : output.used_variables) {
      parsed.used_variables.push_back(make_token(name.text, name.start, name.end, name.line, name.column));
    }
    for (const auto& name : output.assigned_names) {
      parsed.assigned_names.push_back(make_token(name.text, name.start, name.end, name.line, name.column));
    }
    for (const auto& comment : output.comments) {
      parsed.comments.push_back(
          Comment{make_token(comment.text, comment.start, comment.end, comment.line, comment.column),
                  make_token(comment.body, comment.body_start, comment.body_end, comment.body_line,
                             comment.body_column)});
    }
    return parsed;
  }

  support::Result<LoopSpecification, std::string> extract_loop_variables(std::string_view each) const override {
    std::string wrapped(kLoopPrefix);
    wrapped.append(each);
    wrapped += "\n)";
    auto parsed = python_safe_eval::parse_python_expression_at(wrapped, each, kLoopPrefixLength);
    if (!parsed.ok()) return support::unexpected(std::move(parsed).error());
    const ps::Expr* body = parsed.value().body();
    if (body == nullptr || !body->is<ps::GeneratorExpr>()) {
      return support::unexpected(std::string(
          "Tag '<y-for>' 'each' attribute must be a comprehension expression (e.g., 'target in iterable' or "
          "'x in range(3) for y in range(2) if x > y')."));
    }
    const auto& generator = body->as<ps::GeneratorExpr>();
    if (generator.generators.empty()) {
      return support::unexpected(
          std::string("Tag '<y-for>' 'each' attribute must contain at least one 'for ... in ...' clause."));
    }
    LoopSpecification spec;
    std::vector<std::vector<Token>> clause_targets;
    for (const ps::Comprehension& clause : generator.generators) {
      std::vector<Token> names;
      if (auto r = collect_targets(clause.target, each, names); !r.ok()) return support::unexpected(std::move(r).error());
      if (names.empty()) {
        return support::unexpected(std::string(
            "Tag '<y-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable."));
      }
      for (const Token& name : names) spec.loop_variables.push_back(name);
      clause_targets.push_back(std::move(names));
    }
    if (spec.loop_variables.empty()) {
      return support::unexpected(std::string("Tag '<y-for>' 'each' attribute must have at least one loop variable."));
    }
    std::set<std::string> bound;
    for (size_t i = 0; i < generator.generators.size; ++i) {
      const ps::Comprehension& clause = generator.generators[static_cast<uint32_t>(i)];
      if (auto r = map_names(clause.iter, wrapped, each, bound, spec.used_variables); !r.ok()) {
        return support::unexpected(std::move(r).error());
      }
      for (const Token& name : clause_targets[i]) bound.insert(nfkc_name(name.content));
      for (const ps::Expr* condition : clause.ifs) {
        if (auto r = map_names(condition, wrapped, each, bound, spec.used_variables); !r.ok()) {
          return support::unexpected(std::move(r).error());
        }
      }
    }
    return spec;
  }

  support::Result<std::string, std::string> generate_code(std::vector<CodegenValue> values) const override {
    std::string out = "def generate_template():\n    body = ";
    out += render_python_list(values);
    out += "\n    return body\n";
    return out;
  }

 private:
  static uint32_t unwrap_offset(uint32_t wrapped_offset) {
    return wrapped_offset < kLoopPrefixLength ? 0 : wrapped_offset - kLoopPrefixLength;
  }

  // The names a loop target binds, in source order.
  static support::Result<Unit, std::string> collect_targets(const ps::Expr* target, std::string_view each,
                                                            std::vector<Token>& out) {
    // Starred targets bind the name they star; tuples are walked with an explicit list so that
    // deep nesting cannot exhaust the stack.
    std::vector<const ps::Expr*> pending{target};
    while (!pending.empty()) {
      const ps::Expr* current = pending.back();
      pending.pop_back();
      while (current->is<ps::StarredExpr>()) current = current->as<ps::StarredExpr>().value;
      if (current->is<ps::NameExpr>()) {
        const uint32_t start = unwrap_offset(current->start);
        const uint32_t end = unwrap_offset(current->end);
        const auto [line, column] = line_col_at(each, start);
        // The name as written (the tree's identifier is NFKC-normalised), so that the token's text
        // is exactly its range of the clause.
        std::string name = start <= end && end <= each.size() ? std::string(each.substr(start, end - start))
                                                              : std::string(current->as<ps::NameExpr>().id);
        out.push_back(make_token(std::move(name), start, end, line, column));
      } else if (current->is<ps::TupleExpr>()) {
        const auto& elts = current->as<ps::TupleExpr>().elts;
        for (uint32_t i = elts.size; i > 0; --i) pending.push_back(elts[i - 1]);
      } else {
        return support::unexpected(
            "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but "
            "found: " +
            std::string(ps::expr_kind_name(current->kind)));
      }
    }
    return Unit{};
  }

  // The names an iterable or condition reads that the loop has not bound, in `each` positions.
  support::Result<Unit, std::string> map_names(const ps::Expr* expression, std::string_view wrapped,
                                               std::string_view each, const std::set<std::string>& bound,
                                               std::vector<Token>& out) const {
    if (expression->start < kLoopPrefixLength || expression->end > wrapped.size() ||
        expression->start > expression->end) {
      return support::unexpected(std::string("Internal error while mapping for-loop variable ranges."));
    }
    auto parsed = parse_expression(wrapped.substr(expression->start, expression->end - expression->start));
    if (!parsed.ok()) return support::unexpected(std::move(parsed).error());
    for (const Token& name : parsed.value().used_variables) {
      if (bound.count(nfkc_name(name.content)) != 0) continue;
      const uint32_t start = expression->start + name.start_index - kLoopPrefixLength;
      const auto [line, column] = line_col_at(each, start);
      out.push_back(
          make_token(name.content, start, expression->start + name.end_index - kLoopPrefixLength, line, column));
    }
    return Unit{};
  }
};

// A NUL byte is escaped as well: the interpreter refuses source that holds one, so a template
// with U+0000 in its text would otherwise compile to code that cannot be compiled.
void escape_into(std::string& out, std::string_view text, bool one_line) {
  for (char c : text) {
    switch (c) {
      case '\0': out += "\\x00"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n':
        if (one_line) {
          out += "\\n";
        } else {
          out.push_back(c);
        }
        break;
      default: out.push_back(c);
    }
  }
}

// Renders `value` with a work list of values and literal pieces: compiled values nest as deeply
// as the template, so rendering must not recurse.
void render_value(std::string& out, const CodegenValue& value) {
  struct Step {
    const CodegenValue* value;  // null for a literal piece
    std::string_view literal;
  };
  std::vector<Step> pending{{&value, {}}};
  auto push_items = [&](const std::vector<CodegenValue>& items, std::string_view close) {
    pending.push_back({nullptr, close});
    for (size_t i = items.size(); i-- > 0;) {
      pending.push_back({&items[i], {}});
      if (i > 0) pending.push_back({nullptr, ", "});
    }
  };
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.value == nullptr) {
      out += step.literal;
      continue;
    }
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, CodegenRaw>) {
            out += v.text;
          } else if constexpr (std::is_same_v<V, CodegenText>) {
            out += "\"\"\"";
            escape_into(out, v.text, false);
            out += "\"\"\"";
          } else if constexpr (std::is_same_v<V, CodegenQuoted>) {
            out += "\"";
            escape_into(out, v.text, true);
            out += "\"";
          } else if constexpr (std::is_same_v<V, CodegenInt>) {
            out += std::to_string(v.value);
          } else if constexpr (std::is_same_v<V, CodegenBool>) {
            out += v.value ? "True" : "False";
          } else if constexpr (std::is_same_v<V, CodegenTuple>) {
            out.push_back('(');
            push_items(v.items, v.items.empty() ? ")" : ",)");
          } else if constexpr (std::is_same_v<V, CodegenList>) {
            out.push_back('[');
            push_items(v.items, v.items.empty() ? "]" : ",]");
          } else {
            out += v.name;
            out += "(";
            push_items(v.args, ")");
          }
        },
        step.value->value);
  }
}

void render_sequence(std::string& out, const std::vector<CodegenValue>& items, char open, char close) {
  out.push_back(open);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    render_value(out, items[i]);
  }
  if (!items.empty()) out.push_back(',');
  out.push_back(close);
}

}  // namespace

std::shared_ptr<const TemplateLanguage> make_python_language() { return std::make_shared<PythonLanguage>(); }

const TemplateLanguage& python_language() {
  static const PythonLanguage language;
  return language;
}

std::pair<uint32_t, uint32_t> line_col_at(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  if (!support::is_char_boundary(text, offset)) return {line, 1};
  return {line, static_cast<uint32_t>(1 + support::count_chars(text, line_start, offset))};
}

std::vector<std::string> render_python_values(const std::vector<CodegenValue>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const CodegenValue& value : values) {
    std::string text;
    render_value(text, value);
    out.push_back(std::move(text));
  }
  return out;
}

std::string render_python_list(const std::vector<CodegenValue>& values) {
  std::string out;
  render_sequence(out, values, '[', ']');
  return out;
}

}  // namespace yelmo::template_parser
