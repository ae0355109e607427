// The template compiler: walks a parsed Template and describes the template's output as a list of
// code values (literal markup as Text values, everything dynamic as calls of the runtime's node
// constructors), which the chosen host-language back-end renders into source. Pure: it only reads
// the record it is given and keeps nothing between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "template_parser/ast/template.h"
#include "template_parser/ast/token.h"
#include "template_parser/lang/codegen_value.h"
#include "template_parser/lang/template_language.h"

namespace yelmo::template_parser {

// The one failure value of the compiler. `Syntax` is kept for the dynamic-tag errors, which the
// Python entry raises as SyntaxError; everything else is `Value` (ValueError). The entry raises
// both with the text "Compile error: " followed by `message`.
struct CompileError {
  enum class Kind : uint8_t { Value, Syntax };
  Kind kind = Kind::Value;
  std::string message;

  static CompileError value(std::string message) { return {Kind::Value, std::move(message)}; }
  static CompileError syntax(std::string message) { return {Kind::Syntax, std::move(message)}; }
};

template <typename T>
using CompileResult = support::Result<T, CompileError>;

// The host language a `lang` name selects: "python", "php", "js" or "javascript", "go", "rust";
// none for any other text (the mapping is case-sensitive).
std::optional<TargetLanguage> target_language_named(std::string_view name);

// The whole compile: the values of `tree` rendered by `backend`. A back-end message becomes a
// `Value` error; the back-end is asked only after the walk succeeded.
CompileResult<std::string> compile_template_source(const Template& tree, const TemplateLanguage& backend);

// The output of a template's elements, with adjacent literals of one kind merged. The template's
// comments, used variables and slots are not read; the first error ends it. The program's texts
// are views into `tree`, which must outlive it.
CompileResult<CodegenProgram> compile_template_to_program(const Template& tree);

// Each token's text in NFKC form, in token order, keeping the first occurrence of each form.
std::vector<std::string> compile_unique_variable_names(const std::vector<Token>& tokens);

}  // namespace yelmo::template_parser
