// The built-in Python code formatter and the expression service around it: layout under the
// options, the wrapper cut, the pragma pass-through, the error table, the comment signatures and
// the line-suffix width, and the wrapper tokens made from an expression's parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_syntax/dump.h"
#include "template_formatter/python.h"
#include "template_formatter/python_code_formatter.h"

namespace yelmo::template_formatter {
namespace {

std::string module_text(std::string_view source, PythonFormatOptions options) {
  auto parsed = python_syntax::parse_expression_module(source);
  EXPECT_TRUE(parsed.ok()) << source;
  if (!parsed.ok()) return "";
  auto printed = format_python_module(parsed.value(), options);
  EXPECT_TRUE(printed.ok()) << source;
  return printed.ok() ? printed.value() : printed.error();
}

std::string expression(std::string_view source, uint32_t width, std::string_view newline = "\n") {
  auto formatted = formatter_format_python_expression(source, width, newline);
  return formatted.ok() ? formatted.value() : "error: " + formatted.error().message;
}

TEST(PythonCodeFormatter, HonoursWidthIndentationAndLineEnding) {
  PythonFormatOptions options;
  options.line_width = 20;
  options.indent_width = 4;
  options.line_ending = PythonLineEnding::kCarriageReturnLineFeed;
  EXPECT_EQ(module_text("# lead\nf(aaaa,bbbb,cccc,dddd)\ng( x )\n", options),
            "# lead\r\nf(\r\n    aaaa,\r\n    bbbb,\r\n    cccc,\r\n    dddd,\r\n)\r\ng(x)\r\n");
  options.line_width = 30;
  options.line_ending = PythonLineEnding::kCarriageReturn;
  EXPECT_EQ(module_text("f(aaaa, bbbb, cccc, dddd)", options), "f(aaaa, bbbb, cccc, dddd)\r");
}

TEST(PythonCodeFormatter, WideCharactersCountTwoColumns) {
  EXPECT_EQ(python_text_width("abc"), 3u);
  EXPECT_EQ(python_text_width("\xe6\x97\xa5\xe6\x9c\xac"), 4u);  // two CJK ideographs
  EXPECT_EQ(python_text_width("e\xcc\x81"), 1u);                  // e and a combining acute accent
  PythonFormatOptions options;
  options.line_width = 10;  // seven characters, eleven columns
  options.indent_width = 2;
  EXPECT_EQ(module_text("f(\"\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\")", options), "f(\n  \"\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\"\n)\n");
}

TEST(PythonExpressionService, CutsTheExpressionOutOfTheWrapper) {
  // Short: one line without the wrapper's parentheses; its own redundant parentheses stay.
  EXPECT_EQ(expression("  f( a,b )  ", 40), "f(a, b)");
  EXPECT_EQ(expression("((a))", 40), "((a))");
  // Pairs whose inside does not parse alone stay as they are.
  EXPECT_EQ(expression("()", 40), "()");
  EXPECT_EQ(expression("(f)(x)", 40), "(f)(x)");
  // Split: the first line starts in column 0, lines end with "\n" whatever the document uses.
  EXPECT_EQ(expression("call(first_argument, second_argument)", 35, "\r\n"),
            "call(\n  first_argument, second_argument\n)");
  // An operator chain split over lines keeps the parentheses it needs.
  EXPECT_EQ(expression("first_operand + second_operand", 20, "\r\n"), "(\n  first_operand\n  + second_operand\n)");
  // Width 0 gives the layout two columns: everything that can split does.
  EXPECT_EQ(expression("f(a, b)", 0), "f(\n  a,\n  b,\n)");
  EXPECT_EQ(expression("name", 0), "name");
}

TEST(PythonExpressionService, PragmaKeepsTheSourceByteForByte) {
  std::string source = "f(a,b,   " + std::string(120, 'c') + ")  # fmt: skip\n";
  EXPECT_EQ(expression(source, 10), source);
  EXPECT_EQ(expression("g( x )  #fmt:off\n", 80), "g( x )  #fmt:off\n");
}

TEST(PythonExpressionService, RefusalsAndErrors) {
  for (std::string_view bad : {"a b", "x = 1", "f(a=1, a=2)"}) {
    auto formatted = formatter_format_python_expression(bad, 80, "\n");
    ASSERT_FALSE(formatted.ok()) << bad;
    EXPECT_EQ(formatted.error().kind, FormatErrorKind::Invariant);
    EXPECT_EQ(formatted.error().message.rfind("Yelmo accepted a Python expression that the formatter provider "
                                              "rejected: ", 0),
              0u)
        << formatted.error().message;
    EXPECT_FALSE(formatted.error().range);
  }
  auto spanning = formatter_format_python_expression("'''a\nb'''", 80, "\n");
  ASSERT_FALSE(spanning.ok());
  EXPECT_EQ(spanning.error().kind, FormatErrorKind::Unsupported);
}

TEST(PythonExpressionService, DeepInputIsLaidOutWithoutOverflow) {
  std::string nested = std::string(150, '[') + "x" + std::string(150, ']');
  EXPECT_EQ(expression(nested, 0).substr(0, 4), "[\n  ");
  std::string chain = "f";
  for (int i = 0; i < 400; ++i) chain += "(x)";
  std::string laid_out = expression(chain, 0);
  EXPECT_EQ(laid_out.rfind("error", 0), std::string::npos) << laid_out.substr(0, 200);
}

TEST(PythonExpressionService, CommentSignatures) {
  auto parsed = python_safe_eval::parse_python_expression("# lead\nf(a,  #  about a  \n  b)");
  ASSERT_TRUE(parsed.ok());
  auto signatures = formatter_python_comment_signatures(parsed.value());
  ASSERT_EQ(signatures.size(), 2u);
  EXPECT_EQ(signatures[0], (PythonCommentSignature{"lead", std::nullopt, std::string("Name:f"), false}));
  EXPECT_EQ(signatures[1], (PythonCommentSignature{"about a", std::string("Comma:,"), std::string("Name:b"), true}));
  // The formatted form keeps both comments in place.
  EXPECT_EQ(expression("# lead\nf(a,  #  about a  \n  b)", 80), "# lead\nf(\n  a,  #  about a\n  b,\n)");
}

TEST(PythonExpressionService, SuffixWidth) {
  EXPECT_EQ(formatter_python_expression_suffix("ab\ncd", 0).value(), 2u);
  EXPECT_EQ(formatter_python_expression_suffix("ab", 2).value(), 0u);
  EXPECT_EQ(formatter_python_expression_suffix("a\xc3\xa9z\r\n", 0).value(), 3u);
  auto inside = formatter_python_expression_suffix("\xc3\xa9", 1);
  ASSERT_FALSE(inside.ok());
  EXPECT_EQ(inside.error().kind, FormatErrorKind::InvalidSpan);
  EXPECT_EQ(inside.error().range, (ByteRange{1, 1}));
  EXPECT_EQ(inside.error().message, "expression suffix is not valid UTF-8 source");
}

// The wrapper's tokens made from the expression's parse are the module parse's own, and they are
// only made where that parse succeeds: near the parser's bounds (nesting, brackets, tree depth)
// and for other line endings the caller parses the wrapper.
TEST(PythonExpressionService, WrapperTokensAreTheModuleParseTokens) {
  const auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string source;
    bool derived;  // for a "\n" document
  };
  const std::vector<Case> cases = {
      {"a + b", true},
      {"", true},
      {"# only a comment", true},
      {"f(a,  # about a\n  b)  # trailing", true},
      {"a \\\n + b", true},
      {"f'{a!r:>{width}}' 'x' '''two\nlines'''", true},
      {"[x for x in y if x]\n", true},
      {"lambda: (yield)", true},
      {repeat("(", 150) + "a" + repeat(")", 150), true},
      {repeat("(", 195) + "a" + repeat(")", 195), false},
      {repeat("(", 198) + "a" + repeat(")", 198), false},  // the module parse is nested too deeply
      {repeat("-", 198) + "a", false},
      {repeat("[", 199) + repeat("]", 199), false},       // too many brackets for the module
      {repeat("a + ", 600) + "a", false},                 // enough tokens for the tree-depth walk
  };
  for (const Case& c : cases) {
    auto parsed = formatter_parse_template_expression(c.source);
    ASSERT_TRUE(parsed.ok()) << c.source.substr(0, 40) << " (" << c.source.size() << " bytes)";
    for (std::string_view newline : {"\n", "\r\n", "\r"}) {
      const std::string nl(newline);
      const std::string wrapper = "x((" + nl + c.source + nl + "))" + nl;
      std::vector<python_syntax::Token> tokens;
      const bool derived = formatter_wrapper_tokens(parsed.value(), wrapper, tokens);
      EXPECT_EQ(derived, c.derived && newline == "\n") << c.source.substr(0, 40);
      if (!derived) continue;
      auto module = python_syntax::parse_expression_module(wrapper);
      ASSERT_TRUE(module.ok()) << c.source.substr(0, 40);
      ASSERT_EQ(tokens.size(), module->tokens().size()) << c.source.substr(0, 40);
      for (size_t i = 0; i < tokens.size(); ++i) {
        const python_syntax::Token& want = module->tokens()[i];
        EXPECT_TRUE(tokens[i].kind == want.kind && tokens[i].start == want.start && tokens[i].end == want.end)
            << c.source.substr(0, 40) << " token " << i;
      }
    }
  }
  // A wrapper of other text, or a parse that is not one parenthesized atom, is refused.
  auto parsed = formatter_parse_template_expression("a");
  ASSERT_TRUE(parsed.ok());
  std::vector<python_syntax::Token> tokens;
  EXPECT_FALSE(formatter_wrapper_tokens(parsed.value(), "x((\nb\n))\n", tokens));
  auto two_atoms = python_safe_eval::parse_python_expression("(a) + (b)");
  ASSERT_TRUE(two_atoms.ok());
  EXPECT_FALSE(formatter_wrapper_tokens(two_atoms.value(), "x((a) + (b))\n", tokens));
}

// Where the template-expression parse of a text shows the text is one parenthesized atom, the
// text parses alone to the same tree with the same comments; anything else is not claimed.
TEST(PythonExpressionService, ParsesAloneAsWrappedOnlyForOneAtom) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"(None for x in xs  # the rows\r\n)", true},
      {"(None for k, v in d.items() if v\n)", true},
      {"(a, b)", true},
      {"(yield)", true},
      {"(a) + (b)", false},
      {"a", false},
      {"[a]", false},
  };
  for (const auto& [text, claimed] : cases) {
    auto wrapped = formatter_parse_template_expression(text);
    ASSERT_TRUE(wrapped.ok()) << text;
    EXPECT_EQ(formatter_parses_alone_as_wrapped(wrapped.value(), text), claimed) << text;
    if (!claimed) continue;
    auto alone = python_safe_eval::parse_python_expression(text);
    ASSERT_TRUE(alone.ok()) << text;
    EXPECT_TRUE(python_syntax::equal_ignoring_positions(*wrapped->body(), *alone->body())) << text;
    EXPECT_EQ(formatter_python_comment_signatures(wrapped.value(), true),
              formatter_python_comment_signatures(alone.value()))
        << text;
  }
}

}  // namespace
}  // namespace yelmo::template_formatter
