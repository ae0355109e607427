// Units of the template compiler that Python cannot reach: the guards of the node-group and
// component compilers (the walk only calls them with well-formed input), name normalisation, the
// language names, and the placeholder back-ends' refusal after a successful compile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_parser/compiler.h"
#include "template_parser/compiler_internal.h"

namespace yelmo::template_parser {
namespace {

Token token(std::string content, uint32_t start = 0) {
  const auto end = start + static_cast<uint32_t>(content.size());
  return Token{std::move(content), start, end, {1, start + 1}};
}

Node self_closing(const std::string& name) {
  Node::SelfClosing node;
  node.start_tag.token = token("<" + name + "/>");
  node.start_tag.name = token(name, 1);
  return Node{std::move(node)};
}

TEST(Compiler, NodeGroupGuards) {
  WorkList work(1);
  auto empty = compile_node_group({}, "IfNode", "y-if", {}, work);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "IfNode requires at least one node (y-if)");
  EXPECT_EQ(empty.error().kind, CompileError::Kind::Value);

  std::vector<Node> wrong;
  wrong.push_back(self_closing("y-else"));
  auto first = compile_node_group(std::move(wrong), "ForNode", "y-for", {}, work);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().message, "First node in ForNode group must be y-for");
}

TEST(Compiler, ComponentNeedsThePrefix) {
  WorkList work(1);
  auto call = compile_component_node(self_closing("card"), "range", work);
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.error().message, "Component node must start with 'y-' prefix: card");
  EXPECT_TRUE(work.back().out.empty());
}

TEST(Compiler, UniqueNamesAreNfkcFirstOccurrence) {
  const std::vector<Token> tokens = {token("\xEF\xAC\x81"), token("a"), token("fi"), token("a")};  // U+FB01
  EXPECT_EQ(compile_unique_variable_names(tokens), (std::vector<std::string>{"fi", "a"}));
}

TEST(Compiler, LanguageNamesAreCaseSensitive) {
  EXPECT_EQ(target_language_named("javascript"), TargetLanguage::JavaScript);
  EXPECT_EQ(target_language_named("js"), TargetLanguage::JavaScript);
  EXPECT_EQ(target_language_named("rust"), TargetLanguage::Rust);
  EXPECT_FALSE(target_language_named("Python").has_value());
  EXPECT_FALSE(target_language_named("").has_value());
}

TEST(Compiler, PlaceholderBackEndRefusesAsAValueError) {
  auto go = compile_template_source(Template{}, *select_template_language(TargetLanguage::Go));
  ASSERT_FALSE(go.ok());
  EXPECT_EQ(go.error().kind, CompileError::Kind::Value);
  EXPECT_EQ(go.error().message, "Go code generation is not yet implemented");
  auto python = compile_template_source(Template{}, *select_template_language(TargetLanguage::Python));
  ASSERT_TRUE(python.ok());
  EXPECT_EQ(python.value(), "def generate_template():\n    body = []\n    return body\n");
}

// Markup texts written one after another into a body list render as one literal; the texts of a
// call's arguments stay separate values, and a call between two body texts parts them.
TEST(Compiler, BodyTextsJoinIntoOneLiteral) {
  CodegenProgram program;
  program.body_text("<p");
  program.body_text(">\"");
  program.open_call("F");
  program.text("a");
  program.text("b");
  program.close_call();
  program.body_text("</p>");
  program.body_text("");
  auto code = python_language().generate_code(program);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(code.value(),
            "def generate_template():\n    body = [\"\"\"<p>\\\"\"\"\", F(\"\"\"a\"\"\", \"\"\"b\"\"\"), "
            "\"\"\"</p>\"\"\",]\n    return body\n");
}

}  // namespace
}  // namespace yelmo::template_parser
