// The formatter's contract projection: gaps, items, Python values and the text forms.
#include "template_formatter/projection.h"

#include <gtest/gtest.h>

#include <string>

namespace yelmo::template_formatter {
namespace {

// Returns the error message as the text when the projection fails. EXPECT_TRUE is used since an
// ASSERT can't be used in a function that returns a value; the failure is recorded and the
// caller's comparison goes on.
std::string compact(std::string_view source) {
  auto projected = formatter_build_document_projection(source, template_parser::ParseOptions{});
  EXPECT_TRUE(projected.ok()) << source;
  return projected.ok() ? projection_compact_text(projected.value()) : projected.error().message;
}

// Takes the same route as compact but ends in the indented text form.
std::string pretty(std::string_view source) {
  auto projected = formatter_build_document_projection(source, template_parser::ParseOptions{});
  EXPECT_TRUE(projected.ok()) << source;
  return projected.ok() ? projection_pretty_text(projected.value()) : projected.error().message;
}

// Gaps surround the items, so there is one more gap than there are items: a document without items
// still has one, which holds the empty text. In the pretty form an empty list stays on its line as
// [] while a filled one opens a level.
TEST(FormatterProjection, EmptyDocumentHasOneExactGap) {
  EXPECT_EQ(compact(""),
            "DocumentProjection { body: BodyProjection { items: [], gaps: [Exact(\"\")] }, comments: [] }");
  auto projected = formatter_build_document_projection("", template_parser::ParseOptions{});
  ASSERT_TRUE(projected.ok());
  EXPECT_EQ(projection_pretty_text(projected.value()),
            "DocumentProjection {\n"
            "    body: BodyProjection {\n"
            "        items: [],\n"
            "        gaps: [\n"
            "            Exact(\n"
            "                \"\",\n"
            "            ),\n"
            "        ],\n"
            "    },\n"
            "    comments: [],\n"
            "}");
}

// The pretty form is read back from the compact text: quotes, brackets and commas inside texts and
// characters stay in them, and every record, variant and list opens one level deeper.
TEST(FormatterProjection, PrettyFormNestsEveryValueAndKeepsTextsWhole) {
  // The attribute value is made of characters that also structure the compact text: a double
  // quote, closing brackets, a comma and an opening parenthesis. If the reader took them for
  // structure, the nesting after them would be wrong. The comment appears twice, as an item of the
  // body and in the document's list of comments, and the two items have three gaps.
  EXPECT_EQ(pretty("<br a='\"}], (' />{# n #}"),
            "DocumentProjection {\n"
            "    body: BodyProjection {\n"
            "        items: [\n"
            "            Node(\n"
            "                NodeProjection {\n"
            "                    start_tag: StartTagProjection {\n"
            "                        name: \"br\",\n"
            "                        attrs: [\n"
            "                            AttrProjection {\n"
            "                                key: \"a\",\n"
            "                                kind: Static,\n"
            "                                quote_char: Some(\n"
            "                                    '\\'',\n"
            "                                ),\n"
            "                                value: Exact(\n"
            "                                    \"\\\"}], (\",\n"
            "                                ),\n"
            "                            },\n"
            "                        ],\n"
            "                        item_order: [\n"
            "                            Attr(\n"
            "                                \"a\",\n"
            "                            ),\n"
            "                        ],\n"
            "                        is_self_closing: true,\n"
            "                        foreign_source: None,\n"
            "                    },\n"
            "                    end_tag: None,\n"
            "                    body: None,\n"
            "                },\n"
            "            ),\n"
            "            TemplateComment(\n"
            "                \"{# n #}\",\n"
            "            ),\n"
            "        ],\n"
            "        gaps: [\n"
            "            Exact(\n"
            "                \"\",\n"
            "            ),\n"
            "            Exact(\n"
            "                \"\",\n"
            "            ),\n"
            "            Exact(\n"
            "                \"\",\n"
            "            ),\n"
            "        ],\n"
            "    },\n"
            "    comments: [\n"
            "        CommentProjection {\n"
            "            kind: Template,\n"
            "            content: \"{# n #}\",\n"
            "        },\n"
            "    ],\n"
            "}");
}

// Two paragraphs have a gap before, between and after them. When the body holds only blocks, all
// three are structural, even the empty ones at its ends. Text between the paragraphs makes
// whitespace count, so the search finds no structural gap anywhere in the output.
TEST(FormatterProjection, BlockGapsAreStructuralAndInlineGapsExact) {
  std::string block = compact("<div><p>a</p> <p>b</p></div>");
  EXPECT_NE(block.find("gaps: [Structural, Structural, Structural]"), std::string::npos) << block;
  std::string with_text = compact("<div><p>a</p> x <p>b</p></div>");
  EXPECT_EQ(with_text.find("Structural"), std::string::npos) << with_text;
  // At the root an empty gap next to a single block item is exact; a non-empty one is not.
  EXPECT_NE(compact("<p>a</p>").find("gaps: [Exact(\"\"), Exact(\"\")]"), std::string::npos);
  // Each root gap is judged by itself: the space before the paragraph makes the first one
  // structural, while the empty one after it stays exact.
  EXPECT_NE(compact(" <p>a</p>").find("gaps: [Structural, Exact(\"\")]"), std::string::npos);
}

// Spaces and line breaks inside an expression do not count, but the place of a comment does: after
// "a," on the same line differs from a line of its own. A changed loop source must show in the
// projection, and so must the quote character of a static attribute.
TEST(FormatterProjection, PythonValuesIgnoreLayoutButKeepComments) {
  EXPECT_EQ(compact("{{ f(a,b) }}"), compact("{{f( a ,\n b)}}"));
  EXPECT_NE(compact("{{ f(a, # c\n b) }}"), compact("{{ f(a,\n # c\n b) }}"));
  EXPECT_NE(compact("<p y-for=\"x in a\">x</p>"), compact("<p y-for=\"x in b\">x</p>"));
  EXPECT_NE(compact("<p a='x'>x</p>"), compact("<p a=\"x\">x</p>"));
}

// The unclosed div makes the template parse fail, and the projection must pass that on as an error
// with its own prefix.
TEST(FormatterProjection, ParseFailureIsReported) {
  auto failed = formatter_build_document_projection("<div>", template_parser::ParseOptions{});
  ASSERT_FALSE(failed.ok());
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // parser's own wording after it open.
  EXPECT_EQ(failed.error().message.rfind(
                "Yelmo parse failed while building the formatter contract projection: Parse error: ", 0),
            0u);
}

}  // namespace
}  // namespace yelmo::template_formatter
