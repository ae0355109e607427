// Units of the template parser's core pieces that are easier to reach without an interpreter:
// error making and conversion, tokens, projection and masking, the name tests, and the back-ends'
// plain operations (loop clauses, code rendering, placeholder refusals).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "template_parser/lang/template_language.h"
#include "template_parser/parse_error.h"
#include "template_parser/parser.h"
#include "template_parser/parser_context.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

// A span becomes a syntax error with a position only if it can be cut from the root as whole
// characters. The root is 'a' at byte 0, a two-byte letter at 1..3 and 'z' at 3. A range that
// fails this still gives an error, but of the value kind, with no indices in its diagnostic.
TEST(TemplateParseError, SpanErrorDegradesToValueOffCharacterBoundaries) {
  const std::string root = "a\xC3\xA9z";
  TemplateParseError located = span_error(root, 0, 1, "m");
  ASSERT_TRUE(located.is_syntax());
  // Byte 2 is the second byte of the accented letter, so 2..3 starts inside a character.
  TemplateParseError split = span_error(root, 2, 3, "m");
  EXPECT_FALSE(split.is_syntax());
  EXPECT_EQ(split.to_diagnostic().message, "Parse error: m");
  EXPECT_EQ(split.to_diagnostic().code, "yelmo.parse.value");
  EXPECT_FALSE(split.to_diagnostic().start_index.has_value());
  // Start after end is another range that cannot be cut.
  EXPECT_FALSE(span_error(root, 3, 1, "m").is_syntax());
  // 0xFFFFFFF0 plus 0x20 does not fit in 32 bits and would wrap to 0x10, so the sum must not pass
  // for a small, plausible position.
  EXPECT_FALSE(span_error_at_offset(root, 0xFFFFFFF0u, 0, 0x20, "m").is_syntax());
}

TEST(TemplateParseError, SpanEndingAfterALineBreakPointsPastTheLine) {
  const ParseDiagnostic d = span_error("ab\ncd", 0, 3, "m").to_diagnostic();
  EXPECT_EQ(d.code, "yelmo.parse.syntax");
  EXPECT_EQ(*d.end_line, 1u);
  EXPECT_EQ(*d.end_column, 4u);
  // An empty span at the start still ends at column 2, so a reader of the diagnostic has one
  // column to mark.
  const ParseDiagnostic empty = span_error("ab", 0, 0, "m").to_diagnostic();
  EXPECT_EQ(*empty.end_column, 2u);
}

// Quote, backslash, tab, CR and LF get short escapes, while the control byte 0x01 takes the braced
// hexadecimal form.
TEST(TemplateParseError, QuotedProviderEscapes) {
  EXPECT_EQ(quoted_text("a\"b\\c\td\r\n\x01"), "\"a\\\"b\\\\c\\td\\r\\n\\u{1}\"");
}

TEST(ParserTokens, SubTokenAdvancesPositionsAndRefusesBadPieces) {
  const Token comment{"{#x#}", 10, 15, {3, 4}};
  // A negative end counts from the back: the text has 5 bytes, so -2 means 3 and the piece is
  // 2..3. Start index and column both move by 2, from 10 to 12 and from 4 to 6.
  const Token inner = sub_token(comment, 2, -2);
  EXPECT_EQ(inner.content, "x");
  EXPECT_EQ(inner.start_index, 12u);
  EXPECT_EQ(inner.line_col, (std::pair<uint32_t, uint32_t>{3, 6}));
  const Token multi{"a\nbc", 0, 4, {1, 1}};
  EXPECT_EQ(sub_token(multi, 3, 4).line_col, (std::pair<uint32_t, uint32_t>{2, 2}));
  const Token accented{"\xC3\xA9x", 0, 3, {1, 1}};
  // Offset 1 lies inside the two-byte letter. A piece that cannot be cut gives back the whole
  // token, with its position unchanged, not an empty one.
  EXPECT_EQ(sub_token(accented, 1, 3), accented);
  // Reversed bounds fall back to the whole token in the same way.
  EXPECT_EQ(sub_token(comment, 4, 2), comment);
}

TEST(ParserTokens, LineIndexCountsCrLfOnceAndCharacters) {
  // Byte offsets: the accented letter at 0..2, x at 2, CR at 3, LF at 4, y at 5, a lone CR at 6, z
  // at 7, LF at 8.
  const std::string text = "\xC3\xA9x\r\ny\rz\n";
  LineIndex index(text);
  EXPECT_EQ(index.line_col(2), (std::pair<uint32_t, uint32_t>{1, 2}));
  EXPECT_EQ(index.line_col(5), (std::pair<uint32_t, uint32_t>{2, 1}));
  // The lone CR does not end a line; it takes column 2, which puts z in column 3.
  EXPECT_EQ(index.line_col(7), (std::pair<uint32_t, uint32_t>{2, 3}));
  // An offset between the CR and LF of a pair already counts as the start of the next line.
  EXPECT_EQ(index.line_col(4), (std::pair<uint32_t, uint32_t>{2, 1}));
}

// The index remembers the line of the previous query; answers must not depend on the order of
// queries (rising, falling, jumping over many lines, repeating).
TEST(ParserTokens, LineIndexAnswersAlikeInAnyQueryOrder) {
  std::string text;
  // Mixes CR LF lines holding a two-byte letter, blank lines, and lines with a lone CR, so that
  // each rule of the index is crossed many times.
  for (int i = 0; i < 40; ++i) text += i % 3 == 0 ? "ab\xC3\xA9\r\n" : (i % 3 == 1 ? "\n" : "xyz\rq\n");
  std::vector<uint32_t> offsets;
  // Runs to one past the text's size, so the offset at the end and one beyond it are asked too.
  for (uint32_t offset = 0; offset <= text.size() + 1; ++offset) offsets.push_back(offset);
  std::vector<std::vector<uint32_t>> orders{offsets, {offsets.rbegin(), offsets.rend()}, {}};
  // The text has 175 bytes, giving 177 offsets. As 37 shares no factor with 177, the stride visits
  // each offset once: 0, 37, 74, 111, 148, then 8. Changing the text can change the count and
  // break this.
  for (size_t i = 0; i < offsets.size(); ++i) orders[2].push_back(offsets[(i * 37) % offsets.size()]);
  for (const auto& order : orders) {
    LineIndex shared(text);
    // A fresh index has no earlier query to remember, so its answer is the reference for the
    // shared one.
    for (uint32_t offset : order) EXPECT_EQ(shared.line_col(offset), LineIndex(text).line_col(offset)) << offset;
  }
}

TEST(ForeignSpans, ProjectionSortsAndMaskingKeepsLineBreaks) {
  ParseOptions options;
  // Given out of order on purpose: the span starting at 0 must come first after projection.
  options.foreign_spans = {ForeignSpan{4, 7, "b", 0, false}, ForeignSpan{0, 4, "a", 0, false}};
  auto projected = project_template_source(options, "x\r\nyz\xC3\xA9");
  ASSERT_TRUE(projected.ok());
  EXPECT_EQ(projected.value().spans[0].provider, "a");
  auto masked = mask_foreign_spans(projected.value().spans, 0, "x\r\nyz\xC3\xA9");
  ASSERT_TRUE(masked.ok());
  // One space per byte, not per character: the two-byte letter becomes two spaces. The length
  // stays 7 and CR LF stays in place, so offsets and line numbers in the masked text still fit the
  // source.
  EXPECT_EQ(masked.value(), " \r\n    ");
  // The nested text covers 1..3 of the source, while the span for "a" covers 0..4 and sticks out
  // on both sides, so it cannot be masked within this text.
  auto crossing = mask_foreign_spans(projected.value().spans, 1, "\r\n");
  ASSERT_FALSE(crossing.ok());
  EXPECT_EQ(crossing.error().display(),
            "Foreign span for provider \"a\" crosses a nested template boundary: 0..4 versus 1..3");
}

TEST(ForeignSpans, BoundaryCheckClaimsOnceAndRefusesCrossings) {
  ParserContext context = ParserContext::create("abcdefgh", select_template_language(TargetLanguage::Python), nullptr);
  context.foreign_spans = std::make_shared<const std::vector<ForeignSpan>>(
      std::vector<ForeignSpan>{ForeignSpan{2, 4, "p", 0, true}, ForeignSpan{5, 7, "p", 1, false}});
  // The range 0..8 holds both spans whole, so this call returns them and marks them as claimed in
  // the context.
  auto first = check_foreign_span_boundary(context, 0, 8);
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first.value().size(), 2u);
  EXPECT_EQ(first.value()[0].token.content, "cd");
  EXPECT_TRUE(first.value()[0].may_control_body);
  // The same range again succeeds with nothing to return, which keeps a span from being handed out
  // twice.
  auto again = check_foreign_span_boundary(context, 0, 8);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.value().empty());
  // The range starts in the middle of 2..4. The crossing is refused even though that span was
  // claimed before, and the diagnostic points at the shared part, 3..4.
  auto crossing = check_foreign_span_boundary(context, 3, 6);
  ASSERT_FALSE(crossing.ok());
  const ParseDiagnostic d = crossing.error().to_diagnostic();
  EXPECT_EQ(*d.start_index, 3u);
  EXPECT_EQ(*d.end_index, 4u);
  EXPECT_NE(d.message.find("FOREIGN_SPAN_UNSUPPORTED_POSITION: provider \"p\" span 2..4 crosses a Yelmo source "
                           "boundary"),
            std::string::npos);
  // 5..7 runs past the end of the range at 6; the reported start is the span's own, since it lies
  // inside the range.
  auto ends_outside = check_foreign_span_boundary(context, 0, 6);
  ASSERT_FALSE(ends_outside.ok());
  EXPECT_EQ(*ends_outside.error().to_diagnostic().start_index, 5u);
}

TEST(TagTables, NameTests) {
  // The "y-" prefix must be lower case, while the rest of a structural name matches in any case.
  EXPECT_FALSE(is_reserved_structural_name("Y-FOR"));
  EXPECT_TRUE(is_reserved_structural_name("y-For"));
  EXPECT_FALSE(is_component_tag_name("y-ELEMENT"));
  EXPECT_FALSE(is_component_tag_name("y-For"));
  // A name with the prefix that is not a structural one counts as a component tag.
  EXPECT_TRUE(is_component_tag_name("y-Card"));
  EXPECT_TRUE(is_component_tag_name("y-component"));
  EXPECT_TRUE(is_dynamic_tag_is_attr("y-element", "IS"));
  // The attribute's case is ignored for y-element but not for y-component.
  EXPECT_FALSE(is_dynamic_tag_is_attr("y-component", "IS"));
  EXPECT_TRUE(is_dynamic_tag_y_is_attr("y-Element", "y-IS"));
  EXPECT_FALSE(is_dynamic_tag_y_is_attr("y-component", "y-IS"));
  // Each marker works bare or after "y-", and a lone "@" is enough.
  for (const char* key : {"@click", "y-@click", "x-on:click", "y-x-on:click", "@", "$y-props", "y-$y-props"}) {
    EXPECT_TRUE(is_client_directive_attr(key)) << key;
  }
  EXPECT_FALSE(is_client_directive_attr("y-"));
  EXPECT_FALSE(is_client_directive_attr(""));
  EXPECT_EQ(builtin_tag_rules().size(), 10u);
  // An absent attribute list and an empty one are different states: y-slot has no list at all,
  // y-else has one with nothing in it.
  EXPECT_FALSE(builtin_tag_rules().at("y-slot").allowed_attrs.has_value());
  EXPECT_TRUE(builtin_tag_rules().at("y-else").allowed_attrs->empty());
}

// Every built-in name is found by its exact spelling and nothing else is: no other case, no
// changed byte, no longer or shorter spelling.
TEST(TagTables, BuiltinNamesMatchOnlyTheirSpelling) {
  std::vector<std::string> spellings;
  // Walks the enum by number from 1 to kIgnoreMarker, so that enumerator has to stay the last name
  // for the loop to cover them all.
  for (int n = 1; n <= static_cast<int>(BuiltinName::kIgnoreMarker); ++n) {
    const auto name = static_cast<BuiltinName>(n);
    const std::string text(builtin_name_text(name));
    // The edits below need a non-empty text: substr(1) would throw on an empty one.
    ASSERT_FALSE(text.empty()) << n;
    EXPECT_EQ(builtin_name(text), name) << text;
    spellings.push_back(text);
  }
  auto expect_other = [&](const std::string& text) {
    // An edit can yield a valid spelling, for instance when '-' is replaced by '-', so such texts
    // are skipped.
    if (std::find(spellings.begin(), spellings.end(), text) != spellings.end()) return;
    EXPECT_EQ(builtin_name(text), BuiltinName::kOther) << text;
  };
  for (const std::string& text : spellings) {
    for (size_t i = 0; i < text.size(); ++i) {
      // The zero byte checks that names are compared by their full length and not as C strings.
      for (char c : {'x', 'Y', 'I', '-', '\0'}) {
        std::string changed = text;
        changed[i] = c;
        expect_other(changed);
      }
    }
    expect_other(text + "s");
    expect_other(text.substr(1));
    expect_other(text.substr(0, text.size() - 1));
  }
  EXPECT_EQ(builtin_name(""), BuiltinName::kOther);
  // Case is folded for the names this function covers; for others, such as y-bind and y-Element,
  // the answer is empty.
  EXPECT_EQ(canonical_reserved_name("y-EMPTY"), "y-empty");
  EXPECT_EQ(canonical_reserved_name("y-bind"), "");
  EXPECT_EQ(canonical_reserved_name("y-Element"), "");
  for (std::string_view name : {"BR", "Source", "wbr", "inPut"}) EXPECT_TRUE(is_void_element(name)) << name;
  // A prefix, a longer word, a trailing space and the empty name must all miss, so the whole name
  // has to match.
  for (std::string_view name : {"b", "sources", "div", "br ", ""}) EXPECT_FALSE(is_void_element(name)) << name;
  ASSERT_EQ(continuation_predecessors(BuiltinName::kElse).size(), 2u);
  EXPECT_EQ(continuation_predecessors(BuiltinName::kElse)[0], "y-elif");
  EXPECT_TRUE(continuation_predecessors(BuiltinName::kIf).empty());
}

TEST(PythonLanguage, LoopClauses) {
  const TemplateLanguage& python = python_language();
  auto simple = python.extract_loop_variables("item in items");
  ASSERT_TRUE(simple.ok());
  ASSERT_EQ(simple.value().loop_variables.size(), 1u);
  const Token& item = simple.value().loop_variables[0];
  EXPECT_EQ(item.content, "item");
  EXPECT_EQ(item.start_index, 0u);
  EXPECT_EQ(item.end_index, 4u);
  EXPECT_EQ(item.line_col, (std::pair<uint32_t, uint32_t>{1, 1}));
  ASSERT_EQ(simple.value().used_variables.size(), 1u);
  // "items" starts at byte 8, after "item in ", so positions are relative to the clause text as
  // given.
  EXPECT_EQ(simple.value().used_variables[0].start_index, 8u);

  auto multi = python.extract_loop_variables("x in a\n  for y in x if y > z");
  ASSERT_TRUE(multi.ok());
  std::vector<std::string> used;
  for (const Token& t : multi.value().used_variables) used.push_back(t.content.str());
  // x and y are bound by the clauses themselves, so only a and z are needed from outside, although
  // x is read by the second clause and y by its condition.
  EXPECT_EQ(used, (std::vector<std::string>{"a", "z"}));
  // y follows two spaces and "for " on the second line, which makes column 7.
  EXPECT_EQ(multi.value().loop_variables[1].line_col, (std::pair<uint32_t, uint32_t>{2, 7}));

  // An empty tuple is a legal Python target but binds no name, so it has its own message.
  auto empty_target = python.extract_loop_variables("() in x");
  ASSERT_FALSE(empty_target.ok());
  EXPECT_EQ(empty_target.error(),
            "Tag '<y-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable.");
  // Put between parentheses, this text would balance as two groups. A clause that closes a bracket
  // it did not open must be refused.
  EXPECT_FALSE(python.extract_loop_variables("x in y) + (1").ok());
}

TEST(PythonLanguage, LineColAt) {
  EXPECT_EQ(line_col_at("ab\n\xC3\xA9z", 5), (std::pair<uint32_t, uint32_t>{2, 2}));
  // Offset 4 is inside the two-byte letter and gets that letter's column.
  EXPECT_EQ(line_col_at("ab\n\xC3\xA9z", 4), (std::pair<uint32_t, uint32_t>{2, 1}));
  // Offsets beyond the text are clamped to its end, one column past the last character.
  EXPECT_EQ(line_col_at("ab", 99), (std::pair<uint32_t, uint32_t>{1, 3}));
}

CodegenValue text(std::string s) { return CodegenValue{CodegenText{std::move(s)}}; }

TEST(PythonLanguage, Rendering) {
  std::vector<CodegenValue> values;
  // Text renders in triple quotes: the line break stays raw, while the quote and the backslash are
  // escaped.
  values.push_back(text("a\"b\n\\c"));
  // Quoted values use one pair of quotes, so here the line break must be escaped as well.
  values.push_back(CodegenValue{CodegenQuoted{"q\"\n\r"}});
  values.push_back(CodegenValue{CodegenInt{0}});
  values.push_back(CodegenValue{CodegenBool{true}});
  std::vector<CodegenValue> one;
  // Raw goes out unquoted, and the tuple of one needs its trailing comma, since "(source)" would
  // be plain grouping in Python.
  one.push_back(CodegenValue{CodegenRaw{"source"}});
  values.push_back(CodegenValue{CodegenTuple{std::move(one)}});
  values.push_back(CodegenValue{CodegenTuple{}});
  std::vector<CodegenValue> args;
  // CR is escaped even in triple quotes, because Python reads a raw CR LF in source as a single
  // LF.
  args.push_back(text("\r\n"));
  args.push_back(CodegenValue{CodegenList{}});
  // With an empty function name only the argument list in parentheses is written.
  values.push_back(CodegenValue{CodegenCall{"", std::move(args)}});
  const std::vector<std::string> rendered = render_python_values(values);
  EXPECT_EQ(rendered, (std::vector<std::string>{"\"\"\"a\\\"b\n\\\\c\"\"\"", "\"q\\\"\\n\\r\"", "0", "True",
                                                 "(source,)", "()", "(\"\"\"\\r\n\"\"\", [])"}));
  // No body entries still give a complete function that returns an empty list.
  auto code = python_language().generate_code({});
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(code.value(), "def generate_template():\n    body = []\n    return body\n");
  std::vector<CodegenValue> two;
  two.push_back(CodegenValue{CodegenInt{1}});
  two.push_back(CodegenValue{CodegenInt{2}});
  EXPECT_EQ(render_python_list(two), "[1, 2,]");
}

// Refusals come back as error results with a message naming the language. One operation per
// language is sampled here.
TEST(PlaceholderLanguages, RefuseEveryOperation) {
  auto go = select_template_language(TargetLanguage::Go);
  auto code = go->generate_code({});
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.error(), "Go code generation is not yet implemented");
  EXPECT_EQ(select_template_language(TargetLanguage::Php)->extract_loop_variables("x").error(),
            "PHP foreach loop variable extraction is not yet implemented");
  EXPECT_EQ(select_template_language(TargetLanguage::Rust)->generate_code({}).error(),
            "Rust code generation is not yet implemented");
  auto first = select_template_language(TargetLanguage::Python);
  auto second = select_template_language(TargetLanguage::Python);
  // Each selection makes its own instance, so two parses do not share a language object.
  EXPECT_NE(first.get(), second.get());
}

// Default options must not change the result: the tree from the entry with options equals the
// plain one, positions included.
TEST(ParserEntry, PlainAndProjectedPathsAgreeOnTrivialOptions) {
  const std::string source = "<p>{{ a }}</p>";
  auto plain = parse_template_source(source, select_template_language(TargetLanguage::Python), nullptr);
  auto options = parse_template_with_options(source, std::nullopt, nullptr, ParseOptions{});
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(plain.value(), options.value());
}

}  // namespace
}  // namespace yelmo::template_parser
