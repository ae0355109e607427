// The back-ends of the host languages that have no implementation yet. Each operation refuses at
// once with its fixed message, so a caller who names such a language gets a clear refusal instead
// of wrong output.
#include "template_parser/lang/template_language.h"

namespace yelmo::template_parser {
namespace {

// Holds three message pointers and returns a copy of the matching one as the error of each
// operation, without looking at its input. The pointers are kept as given and not owned, so they
// must outlive the object; select_template_language passes only string literals, which last for
// the whole program.
class PlaceholderLanguage final : public TemplateLanguage {
 public:
  PlaceholderLanguage(const char* expression, const char* loop, const char* codegen)
      : expression_(expression), loop_(loop), codegen_(codegen) {}

  support::Result<ParsedHostExpression, std::string> parse_expression(std::string_view) const override {
    return support::unexpected(std::string(expression_));
  }
  support::Result<LoopSpecification, std::string> extract_loop_variables(std::string_view) const override {
    return support::unexpected(std::string(loop_));
  }
  support::Result<std::string, std::string> generate_code(const CodegenProgram&) const override {
    return support::unexpected(std::string(codegen_));
  }

 private:
  const char* expression_;
  const char* loop_;
  const char* codegen_;
};

}  // namespace

// Defined with the Python back-end and not declared in template_language.h, so this declaration
// has to keep the same signature and namespace or the link fails.
std::shared_ptr<const TemplateLanguage> make_python_language();

// Python leaves the switch by break and shares the final return with values outside the
// enumerators: a TargetLanguage cast from 7 also gets the Python back-end. A new enumerator needs
// its own case, or it will be handled as Python.
std::shared_ptr<const TemplateLanguage> select_template_language(TargetLanguage language) {
  switch (language) {
    case TargetLanguage::Php:
      return std::make_shared<PlaceholderLanguage>("PHP expression parsing is not yet implemented",
                                                   "PHP foreach loop variable extraction is not yet implemented",
                                                   "PHP code generation is not yet implemented");
    case TargetLanguage::JavaScript:
      return std::make_shared<PlaceholderLanguage>(
          "JavaScript/TypeScript expression parsing is not yet implemented",
          "JavaScript for-loop variable extraction is not yet implemented",
          "JavaScript code generation is not yet implemented");
    // Adjacent literals with no comma between them join into one argument, so the four literals
    // here make three messages, in the order expression, loop, codegen.
    case TargetLanguage::Go:
      return std::make_shared<PlaceholderLanguage>(
          "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code.",
          "Go for-loop variable extraction is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw "
          "Go code.",
          "Go code generation is not yet implemented");
    case TargetLanguage::Rust:
      return std::make_shared<PlaceholderLanguage>(
          "Rust expression parsing is not yet implemented. Expressions use Rhai, evalexpr or CEL syntax, not raw "
          "Rust code.",
          "Rust for-loop variable extraction is not yet implemented. Expressions use Rhai, evalexpr or CEL "
          "syntax, not raw Rust code.",
          "Rust code generation is not yet implemented");
    case TargetLanguage::Python:
      break;
  }
  return make_python_language();
}

}  // namespace yelmo::template_parser
