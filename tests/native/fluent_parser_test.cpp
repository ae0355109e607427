/*
 * Feeds short Fluent sources to parse_resource and checks the tree, the byte offsets and the
 * errors that come back. Spans are half-open and count bytes from the start of the source, so many
 * expected numbers can be recomputed by counting in the literal, and changing a source means
 * recounting them. A syntax error does not fail the parse: it appears both in the resource's error
 * list and as an annotation on a Junk entry, and parsing goes on with the next entry. The helpers
 * below unwrap the result and its variants so that the tests can compare plain values.
 */
#include "i18n/fluent/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yelmo::i18n::fluent {
namespace {

// EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. Sources
// with syntax errors pass this check too, so tests look at resource.errors themselves.
Resource parse(std::string_view source) {
  auto result = parse_resource(source);
  EXPECT_TRUE(result.ok());
  return std::move(result).value();
}

// A missing entry or one of another kind throws, which fails the test. The reference points into
// the resource, which must outlive it.
const Message& message_at(const Resource& resource, size_t index) {
  return std::get<Message>(resource.body.at(index).node);
}

// The pattern's text runs, each the concatenation of consecutive text elements.
std::vector<std::string> text_runs(const Pattern& pattern) {
  std::vector<std::string> runs;
  bool in_text = false;
  for (const auto& element : pattern.elements) {
    if (const auto* text = std::get_if<TextElement>(&element.node)) {
      // A run starts at the first text element and after each placeable, so "Hi { $x } and" gives
      // "Hi " and " and".
      if (!in_text) runs.emplace_back();
      runs.back() += text->value.view();
      in_text = true;
    } else {
      in_text = false;
    }
  }
  return runs;
}

// Every text element is the source's bytes at its span, sliced from the resource's buffer.
void expect_exact_slices(const Resource& resource, const Pattern& pattern) {
  for (const auto& element : pattern.elements) {
    if (const auto* text = std::get_if<TextElement>(&element.node)) {
      EXPECT_EQ(text->value.view(), std::string_view(*resource.source).substr(text->value.start(), text->value.end() - text->value.start()));
      // Equal bytes are not enough: the pointer must lead into the resource's own buffer, which a
      // copied string would not do.
      EXPECT_EQ(text->value.view().data(), resource.source->data() + text->value.start());
    }
  }
}

TEST(FluentParser, SpansOfIdentifiersLiteralsAndReferences) {
  std::string source = "-brand = Yelmo\nhello = Hi { $name }, { -brand(case: \"gen\") } { NUMBER($n, style: \"percent\") } {-1.5}\n";
  Resource resource = parse(source);
  ASSERT_EQ(resource.body.size(), 2u);
  const Term& term = std::get<Term>(resource.body[0].node);
  EXPECT_EQ(term.id.name.view(), "brand");
  // The name's span leaves out the leading "-", while the term's span starts at it and stops
  // before the newline at 14. The next entry therefore starts at 15.
  EXPECT_EQ(term.id.span, (Span{1, 6}));
  EXPECT_EQ(term.span, (Span{0, 14}));

  const Message& hello = message_at(resource, 1);
  EXPECT_EQ(hello.id.span, (Span{15, 20}));
  const auto& elements = hello.value->elements;
  // Four text runs alternate with four placeables, "Hi " coming first, so the placeables sit at
  // the odd indexes 1, 3, 5 and 7.
  ASSERT_EQ(elements.size(), 8u);
  const auto& variable = std::get<VariableReference>(
      std::get<InlineExpression>(std::get<Placeable>(elements[1].node).expression->node).node);
  EXPECT_EQ(variable.id.name.view(), "name");
  // The reference's span includes the "$", though the identifier's name does not.
  EXPECT_EQ(source.substr(variable.span.start, variable.span.end - variable.span.start), "$name");
  const auto& term_ref = std::get<TermReference>(
      std::get<InlineExpression>(std::get<Placeable>(elements[3].node).expression->node).node);
  EXPECT_FALSE(term_ref.attribute.has_value());
  ASSERT_TRUE(term_ref.arguments.has_value());
  EXPECT_EQ(term_ref.arguments->named.at(0).name.name.view(), "case");
  EXPECT_EQ(source.substr(term_ref.span.start, term_ref.span.end - term_ref.span.start), "-brand(case: \"gen\")");
  const auto& call = std::get<FunctionReference>(
      std::get<InlineExpression>(std::get<Placeable>(elements[5].node).expression->node).node);
  ASSERT_EQ(call.arguments.named.size(), 1u);
  const auto& style = std::get<StringLiteral>(call.arguments.named[0].value.node);
  EXPECT_EQ(style.value.view(), "percent");
  // The value excludes the quotes, but the span includes them.
  EXPECT_EQ(source.substr(style.span.start, style.span.end - style.span.start), "\"percent\"");
  EXPECT_EQ(source.substr(call.arguments.span.start, call.arguments.span.end - call.arguments.span.start),
            "($n, style: \"percent\")");
  const auto& number = std::get<NumberLiteral>(
      std::get<InlineExpression>(std::get<Placeable>(elements[7].node).expression->node).node);
  EXPECT_EQ(number.value.view(), "-1.5");
  EXPECT_TRUE(resource.errors.empty());
}

TEST(FluentParser, MultilineTextIsExactSlicesThatJoinToTheDedentedValue) {
  // Indentation shared by the continuation lines is removed and the rest is kept: with indents of
  // 8 and 4 the common part is 4, so "deeper" keeps 4 spaces. Blank lines inside the value stay,
  // while trailing spaces and the final line end go.
  struct Case {
    std::string source;
    std::string value;
  } cases[] = {
      {"k = a\n    b\n\n    c   \n", "a\nb\n\nc"},
      {"k = a\r\n    b\r\n", "a\nb"},                     // CR LF reads as LF
      {"k =\n        deeper\n    shallow\n", "    deeper\nshallow"},  // common indent only
      {"k = one\r two\n", "one\r two"},                     // a lone CR is text
      {"k = end\r", "end\r"},                               // and is not trimmed
  };
  for (const auto& c : cases) {
    Resource resource = parse(c.source);
    ASSERT_EQ(resource.body.size(), 1u) << c.source;
    const Pattern& pattern = *message_at(resource, 0).value;
    // Expecting exactly one run also shows that no placeable splits the text. How many slices make
    // up the run is left open.
    EXPECT_EQ(text_runs(pattern), std::vector<std::string>{c.value}) << c.source;
    expect_exact_slices(resource, pattern);
  }
}

TEST(FluentParser, SelectExpressionsAndVariants) {
  std::string source = "k = { $n ->\n    [one] One\n   *[other] {$n} items\n}\n";
  Resource resource = parse(source);
  const auto& placeable = std::get<Placeable>(message_at(resource, 0).value->elements.at(0).node);
  const auto& select = std::get<SelectExpression>(placeable.expression->node);
  ASSERT_EQ(select.variants.size(), 2u);
  EXPECT_FALSE(select.variants[0].is_default);
  EXPECT_TRUE(select.variants[1].is_default);
  EXPECT_EQ(std::get<Identifier>(select.variants[1].key).name.view(), "other");
  // The variant starts at its "*" and ends before the newline.
  EXPECT_EQ(source.substr(select.variants[1].span.start, select.variants[1].span.end - select.variants[1].span.start),
            "*[other] {$n} items");
  // From the "{" at offset 4 to just after the "}"; the size less one leaves out the final
  // newline.
  EXPECT_EQ(placeable.span, (Span{4, static_cast<uint32_t>(source.size() - 1)}));
}

TEST(FluentParser, CommentsAttachAndKeepLineSpans) {
  std::string source = "### Resource\n\n# @param {str} $name - Who\n#\n# more\nhello = Hi { $name }\n\n# alone\n\nbye = Bye\n";
  Resource resource = parse(source);
  ASSERT_EQ(resource.body.size(), 4u);
  EXPECT_EQ(std::get<Comment>(resource.body[0].node).level, CommentLevel::kResource);
  const Message& hello = message_at(resource, 1);
  ASSERT_TRUE(hello.comment.has_value());
  ASSERT_EQ(hello.comment->lines.size(), 3u);
  EXPECT_EQ(hello.comment->lines[0].view(), "@param {str} $name - Who");
  // The first line and the blank one take 14 bytes, so "#" is at 14 and the text, after "# ", at
  // 16.
  EXPECT_EQ(hello.comment->lines[0].start(), 16u);
  EXPECT_TRUE(hello.comment->lines[1].empty());
  // An empty comment line still has a position: its "#" is at 41, so its text is the empty range
  // at 42.
  EXPECT_EQ(hello.comment->lines[1].start(), 42u);
  EXPECT_EQ(hello.span.start, 14u);  // the comment belongs to the message
  EXPECT_EQ(hello.id.span.start, 50u);
  EXPECT_EQ(std::get<Comment>(resource.body[2].node).lines.at(0).view(), "alone");  // a blank line parts them
  EXPECT_FALSE(message_at(resource, 3).comment.has_value());
}

// Each source holds one error. The span marks where the parser noticed it, often after the
// construct at fault: a bad selector such as msg is reported at the "->" that follows, and a
// missing default variant at the closing brace. Errors about a missing value instead cover the
// entry from its start, as in 0 to 5 for "key =".
TEST(FluentParser, ErrorsBecomeJunkWithTheirTextAndRange) {
  struct Case {
    std::string source;
    std::string message;
    Span span;
    std::string junk;
  } cases[] = {
      {"key = { $a\n", "Expected a token starting with \"}\"", {11, 11}, "key = { $a\n"},  // blank may end a line
      {"key =\n\nnext = x\n", "Expected a message field for \"key\"", {0, 5}, "key =\n\n"},
      {"-term =\n", "Expected a term field for \"term\"", {0, 7}, "-term =\n"},
      {"k = {\"\\q\"}\n", "Unknown escape sequence", {6, 8}, "k = {\"\\q\"}\n"},
      {"k = {\"\\u12x\"}\n", "Invalid unicode escape sequence, \"\\u12x\"", {6, 11}, "k = {\"\\u12x\"}\n"},
      {"k = {\"open\n", "Unterminated string literal", {10, 11}, "k = {\"open\n"},
      {"k = { $x ->\n  [a] A\n}\n", "The select expression must have a default variant", {20, 21}, "k = { $x ->\n  [a] A\n}\n"},
      {"k = { $x ->\n *[a] A\n *[b] B\n}\n", "A select expression can only have one default variant", {21, 22}, "k = { $x ->\n *[a] A\n *[b] B\n}\n"},
      {"k = { msg ->\n *[a] A\n}\n", "Message references can't be used as a selector", {10, 11}, "k = { msg ->\n *[a] A\n}\n"},
      {"k = { -t.a }\n", "Term attributes can't be used as a selector", {11, 12}, "k = { -t.a }\n"},
      {"k = { F(a: 1, a: 2) }\n", "The \"a\" argument appears twice", {14, 15}, "k = { F(a: 1, a: 2) }\n"},
      {"k = { F(a: 1, $b) }\n", "Positional arguments must come before named arguments", {14, 16}, "k = { F(a: 1, $b) }\n"},
      {"k = { F(a: $b) }\n", "Expected a string or number literal", {11, 12}, "k = { F(a: $b) }\n"},
      {"k = { lower() }\n", "Callee is not allowed here", {6, 11}, "k = { lower() }\n"},
      {"k = a }\n", "Unbalanced closing brace", {6, 7}, "k = a }\n"},
      {"k = { }\n", "Expected an inline expression", {6, 7}, "k = { }\n"},
      {"k = { {1} ->\n *[a] A\n}\n", "Expected a simple expression as selector", {10, 11}, "k = { {1} ->\n *[a] A\n}\n"},
      {"k = { $x -> *[a] A }\n", "Expected a token starting with \"\u2424\"", {12, 13}, "k = { $x -> *[a] A }\n"},
      {"ą = x\n", "Expected one of \"a-zA-Z\"", {0, 2}, "ą = x\n"},  // the whole character
      {"k = { 1. }\n", "Expected one of \"0-9\"", {8, 9}, "k = { 1. }\n"},
      {"k = { $x ->\n *[a]\n}\n", "Expected a value", {17, 18}, "k = { $x ->\n *[a]\n}\n"},
      {"k = { $x", "Expected a token starting with \"}\"", {8, 8}, "k = { $x"},  // empty at the end
  };
  for (const auto& c : cases) {
    Resource resource = parse(c.source);
    // One mistake must give one error, so recovery may not report follow-up errors from the
    // skipped text.
    ASSERT_EQ(resource.errors.size(), 1u) << c.source;
    EXPECT_EQ(resource.errors[0].message(), c.message) << c.source;
    EXPECT_EQ(resource.errors[0].span, c.span)
        << c.source << " gives " << resource.errors[0].span.start << "-" << resource.errors[0].span.end;
    const Junk& junk = std::get<Junk>(resource.body.at(0).node);
    // Junk runs up to the next entry or the end of the source, so it includes blank lines such as
    // the one after "key =".
    EXPECT_EQ(junk.content.view(), c.junk) << c.source;
    ASSERT_EQ(junk.annotations.size(), 1u);
    EXPECT_EQ(junk.annotations[0].kind, resource.errors[0].kind);
  }
}

// The message is kept with the value it already had, and only the attribute line, with its indent
// and newline, becomes Junk. The entry after it parses normally.
TEST(FluentParser, BrokenAttributeEndsTheMessageBeforeIt) {
  Resource resource = parse("key = Value\n    .broken\nnext = x\n");
  ASSERT_EQ(resource.body.size(), 3u);
  EXPECT_EQ(text_runs(*message_at(resource, 0).value), std::vector<std::string>{"Value"});
  EXPECT_EQ(std::get<Junk>(resource.body[1].node).content.view(), "    .broken\n");
  EXPECT_EQ(message_at(resource, 2).id.name.view(), "next");
}

TEST(FluentParser, NestingBeyondTheLimitIsJunkNotAStackOverflow) {
  for (const auto& [open, close] : {std::pair<std::string, std::string>{"{", "}"}, {"F(", ")"}}) {
    // The two depths around the limit pin the exact boundary. The last one shows that descent
    // stops at the limit instead of the depth being checked after the recursion.
    for (int depth : {kMaxNestingDepth, kMaxNestingDepth + 1, 100000}) {
      std::string source = "k = {";
      // The outer "{" is already one level, so the loop adds depth - 1 more. The innermost "1" is
      // valid both in a placeable and as an argument, which leaves depth as the only possible
      // error.
      for (int i = 1; i < depth; ++i) source += open;
      source += "1";
      for (int i = 1; i < depth; ++i) source += close;
      source += "}\nafter = ok\n";
      Resource resource = parse(source);
      // Even when the first entry is too deep it becomes a single Junk, and the entry on the next
      // line is still found.
      ASSERT_EQ(resource.body.size(), 2u);
      EXPECT_EQ(message_at(resource, 1).id.name.view(), "after");
      if (depth <= kMaxNestingDepth) {
        EXPECT_TRUE(resource.errors.empty()) << open << depth;
        continue;
      }
      ASSERT_EQ(resource.errors.size(), 1u);
      EXPECT_EQ(resource.errors[0].kind, ParseErrorKind::kNestingTooDeep);
      // the opening that goes one level too deep: "{" number kMaxNestingDepth + 1, or the
      // "(" of call number kMaxNestingDepth inside the outer placeable
      auto limit = static_cast<uint32_t>(kMaxNestingDepth);
      // The outer "{" is at offset 4. Each further "{" adds one byte, so number limit + 1 is at 4
      // + limit. Each "F(" adds two, the first "(" being at 6, so number limit is at 4 + 2 *
      // limit.
      uint32_t expected = open == "{" ? 4 + limit : 4 + 2 * limit;
      EXPECT_EQ(resource.errors[0].span.start, expected) << open;
    }
  }
}

TEST(FluentParser, TreesAreValuesAndSurviveTheirSource) {
  Message copy;
  {
    Resource resource = parse("k = { { $x } } and { -t(a: \"b\") }\n");
    copy = message_at(resource, 0);  // a deep copy; the texts keep the source alive
  }
  // The resource is gone by now, so these reads work only if the copy owns its nodes and shares
  // ownership of the source text.
  const auto& outer = std::get<Placeable>(copy.value->elements.at(0).node);
  const auto& inner = std::get<Placeable>(std::get<InlineExpression>(outer.expression->node).node);
  const auto& variable = std::get<VariableReference>(std::get<InlineExpression>(inner.expression->node).node);
  EXPECT_EQ(variable.id.name.view(), "x");
  Text owned = Text::owned("abc", 10);
  EXPECT_EQ(owned.view(), "abc");
  // The end is the given start plus the length of the text: 10 + 3.
  EXPECT_EQ(owned.span(), (Span{10, 13}));
}

TEST(FluentParser, DecodesStringLiterals) {
  EXPECT_EQ(decode_string_literal(R"(a\"b\\c)"), "a\"b\\c");
  EXPECT_EQ(decode_string_literal(R"(\u00e9\U01F602)"), "\u00e9\U0001F602");
  EXPECT_EQ(decode_string_literal(R"(\u200E)"), "\u200e");
  // A surrogate and a number above 0x10FFFF are not characters, so each one decodes to U+FFFD
  // instead of failing.
  EXPECT_EQ(decode_string_literal(R"(\uD800\U110000)"), "\ufffd\ufffd");
}

TEST(FluentParser, EveryByteSequenceParsesWithoutFault) {
  std::string source;
  // A fixed formula rather than random data, so a failure can be repeated. The i / 13 term shifts
  // the pattern, which keeps it from simply repeating every 256 bytes. The source starts with a
  // NUL byte.
  for (int i = 0; i < 4096; ++i) source += static_cast<char>((i * 7919 + i / 13) % 256);
  Resource resource = parse(source);
  size_t covered = 0;
  for (const auto& entry : resource.body) {
    if (const auto* junk = std::get_if<Junk>(&entry.node)) covered += junk->content.view().size();
  }
  // Returning from the parse is the main check. The sum only shows that some of the input became
  // Junk, not that the entries cover all of it.
  EXPECT_GT(covered, 0u);
}

}  // namespace
}  // namespace yelmo::i18n::fluent
