// The built-in Python code formatter and the expression service around it: layout under the
// options, the wrapper cut, the pragma pass-through, the error table, the comment signatures and
// the line-suffix width.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace yelmo::template_formatter
