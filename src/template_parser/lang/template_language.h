// TemplateLanguage: everything that depends on the host language of a template goes through this
// interface: the analysis of expressions and `y-for` loop clauses while parsing, and the rendering
// of the compiler's code values into source. One stateless implementation per host language;
// only Python's works, the others refuse every operation with a fixed "not yet implemented" text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "template_parser/ast/comment.h"
#include "template_parser/ast/token.h"
#include "template_parser/lang/codegen_value.h"

namespace yelmo::template_parser {

// The host languages the API names, numbered as the `lang` mapping numbers them.
enum class TargetLanguage : uint8_t { Python = 0, Php = 1, JavaScript = 2, Go = 3, Rust = 4 };

// What the parser keeps of one analysed expression. Positions are relative to the analysed text
// (byte 0 at its first character, line 1, column 1); the parser rebases them.
struct ParsedHostExpression {
  std::vector<Token> used_variables;  // the names the expression reads, in text order
  std::vector<Token> assigned_names;  // names the expression itself binds (not read by the parser)
  std::vector<Comment> comments;      // comments inside the expression, in text order
};

// The analysis of a `y-for` clause, positions relative to the clause text.
struct LoopSpecification {
  std::vector<Token> loop_variables;  // the names the targets bind, clause by clause
  std::vector<Token> used_variables;  // the names the iterables and conditions read, not bound by the loop
};

class TemplateLanguage {
 public:
  virtual ~TemplateLanguage() = default;
  // Failures are plain message texts; callers wrap them in their own errors.
  virtual support::Result<ParsedHostExpression, std::string> parse_expression(std::string_view source) const = 0;
  virtual support::Result<LoopSpecification, std::string> extract_loop_variables(std::string_view each) const = 0;
  // The complete host-language source of the compiled template whose values `program` lists.
  virtual support::Result<std::string, std::string> generate_code(const CodegenProgram& program) const = 0;
};

// A fresh shared handle to the back-end of `language`.
std::shared_ptr<const TemplateLanguage> select_template_language(TargetLanguage language);

// The Python back-end itself, for the checks that always analyse as Python (fill bindings).
const TemplateLanguage& python_language();

// 1-based line and column of byte `offset` of `text` (offset clamped to the length; lines split
// at "\n"; an offset inside a character gives column 1).
std::pair<uint32_t, uint32_t> line_col_at(std::string_view text, size_t offset);

// The Python rendering of code values (each value by the rules of the Python back-end).
std::vector<std::string> render_python_values(const std::vector<CodegenValue>& values);
std::string render_python_list(const std::vector<CodegenValue>& values);

}  // namespace yelmo::template_parser
