// The Python expression parser beyond what the differential corpus shows: the token stream,
// the accepted surroundings, depth bounds, the comparable form, the code generator's output for
// created nodes, the line index and the builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_syntax/builders.h"
#include "python_syntax/code_generator.h"
#include "python_syntax/dump.h"
#include "python_syntax/line_index.h"
#include "python_syntax/parser.h"

namespace yelmo::python_syntax {
namespace {

// Joins the kind names with single spaces; the separator is added only once there is text, so
// there is no leading space and an empty list gives "". This lets a whole token stream be compared
// as one string.
std::string kinds(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& token : tokens) {
    if (!out.empty()) out += ' ';
    out += token_kind_name(token.kind);
  }
  return out;
}

// Reduces a text to its comparable form, so two spellings can be compared with EXPECT_EQ. A parse
// failure does not stop the test here: it becomes a string starting with "ERROR ", which the
// failed comparison then prints.
std::string fingerprint(const std::string& text) {
  auto parsed = parse_expression(text);
  if (!parsed.ok()) return "ERROR " + parsed.error().display();
  return expression_fingerprint(*parsed->body());
}

// Line breaks on blank or comment lines and inside brackets are non-logical; only the break after
// the closing bracket ends the statement as Newline. The leading indentation is accepted and shows
// up as an Indent that is paired with a Dedent before the end.
TEST(PythonTokens, KeepCommentsAndLineStructure) {
  std::string text = "\n  # lead\n  f(a,  # one\n    b)  # tail\n";
  auto parsed = parse_expression(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().display();
  EXPECT_EQ(kinds(parsed->tokens()),
            "NonLogicalNewline Comment NonLogicalNewline Indent Name Lpar Name Comma Comment NonLogicalNewline "
            "Name Rpar Comment Newline Dedent EndOfFile");
  // Counting from zero, token 8 follows "f ( a ," and its surroundings. Its range is half-open in
  // bytes and stops before the line break, which is a token of its own.
  const Token& comment = parsed->tokens()[8];
  EXPECT_EQ(text.substr(comment.start, comment.end - comment.start), "# one");
  EXPECT_EQ(parsed->body()->kind, ExprKind::kCall);
}

// The format spec is split like the string around it: ">" is a middle token and the nested field
// gets its own braces. The two Rbrace tokens close first the nested field, then the outer one.
// Where there is no text, as on both sides of the t-string's field, no middle token is made.
TEST(PythonTokens, InterpolatedStringsAreSplitAroundTheirFields) {
  auto parsed = parse_expression("f'a{x!r:>{w}}b'");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(kinds(parsed->tokens()),
            "FStringStart FStringMiddle Lbrace Name Exclamation Name Colon FStringMiddle Lbrace Name Rbrace Rbrace "
            "FStringMiddle FStringEnd Newline EndOfFile");
  auto tstring = parse_expression("t\"{x}\"");
  ASSERT_TRUE(tstring.ok());
  EXPECT_EQ(kinds(tstring->tokens()), "TStringStart Lbrace Name Rbrace TStringEnd Newline EndOfFile");
}

// Each literal in a concatenation becomes one part, and an interpolated part is a list of literal
// and field elements in source order. Field offsets are bytes in the whole expression text and not
// in the literal.
TEST(PythonParser, InterpolatedStringsKeepTheirElements) {
  auto parsed = parse_expression("f\"Hello {price!r:.2f}\"");
  ASSERT_TRUE(parsed.ok());
  auto& fstring = parsed->body()->as<FStringExpr>();
  ASSERT_EQ(fstring.parts.size, 1u);
  const InterpolatedPart& part = fstring.parts[0];
  EXPECT_FALSE(part.is_literal);
  EXPECT_EQ(part.flags.quote, '"');
  ASSERT_EQ(part.elements.size, 2u);
  EXPECT_TRUE(part.elements[0].is_literal);
  EXPECT_EQ(part.elements[0].literal, "Hello ");
  const InterpolatedElement& field = part.elements[1];
  // The field's range includes its braces: with f at 0 and the quote at 1, "Hello " fills 2 to 7,
  // so "{" is at 8 and "}" at 20, which gives the half-open range 8..21.
  EXPECT_EQ(field.start, 8u);
  EXPECT_EQ(field.end, 21u);
  EXPECT_EQ(field.expression->as<NameExpr>().id, "price");
  EXPECT_EQ(field.conversion, 'r');
  ASSERT_NE(field.format_spec, nullptr);
  ASSERT_EQ(field.format_spec->elements.size, 1u);
  EXPECT_EQ(field.format_spec->elements[0].literal, ".2f");

  // One plain and two interpolated literals give a single node with three parts. Doubled braces
  // collapse to single ones only in the interpolated parts.
  auto mixed = parse_expression("'a{{' f'{{b}}{x=}' f'{y:{w}}'");
  ASSERT_TRUE(mixed.ok());
  auto& parts = mixed->body()->as<FStringExpr>().parts;
  ASSERT_EQ(parts.size, 3u);
  EXPECT_TRUE(parts[0].is_literal);
  EXPECT_EQ(parts[0].value, "a{{");  // a plain part keeps its braces
  EXPECT_EQ(parts[1].elements[0].literal, "{b}");
  EXPECT_EQ(parts[1].elements[1].debug_text, "x=");
  // The conversion stays unset for "{x=}" although the field shows the repr; only the comparable
  // form treats it like "!r", as the case f'{x=}' against f'x={x!r}' below expects.
  EXPECT_EQ(parts[1].elements[1].conversion, 0);
  const FormatSpec* spec = parts[2].elements[0].format_spec;
  ASSERT_NE(spec, nullptr);
  // A spec that holds nothing but a nested field has one element; no empty literal is placed
  // before or after it.
  ASSERT_EQ(spec->elements.size, 1u);
  EXPECT_FALSE(spec->elements[0].is_literal);
  EXPECT_EQ(spec->elements[0].expression->as<NameExpr>().id, "w");

  auto tstring = parse_expression("t\"Hello {name!r:>10}\"");
  ASSERT_TRUE(tstring.ok());
  const InterpolatedElement& t_field = tstring->body()->as<TStringExpr>().parts[0].elements[1];
  EXPECT_EQ(t_field.start, 8u);
  EXPECT_EQ(t_field.end, 20u);
  // The expression's own range leaves out the brace, the conversion and the spec: "name" covers
  // 9..13 inside the field's 8..20.
  EXPECT_EQ(t_field.expression->start, 9u);
  EXPECT_EQ(t_field.expression->end, 13u);
}

// CRLF and a lone CR inside a literal both read as one LF, in raw and interpolated strings too.
// The parser does this to the value, so the source text and the byte offsets into it are not
// changed.
TEST(PythonParser, LineBreaksInsideLiteralsReadAsLineFeeds) {
  // Both returns must have the same type for the lambda's return type to be deduced, and the
  // std::string keeps the text after the parse has been destroyed.
  auto value = [](const std::string& text) {
    auto parsed = parse_expression(text);
    if (!parsed.ok()) return std::string("ERROR");
    return std::string(parsed->body()->as<StringLiteralExpr>().value);
  };
  EXPECT_EQ(value("'''a\r\nb\rc'''"), "a\nb\nc");
  EXPECT_EQ(value("r'''a\r\nb'''"), "a\nb");
  // A backslash before a line break joins the lines, and the CRLF must vanish as a unit: dropping
  // one byte of it would leave a line feed between a and b.
  EXPECT_EQ(value("'a\\\r\nb'"), "ab");
  EXPECT_EQ(value("'a\\nb'"), "a\nb");
  EXPECT_EQ(value("r'a\\nb'"), "a\\nb");
  auto fstring = parse_expression("f'''a\r\n{x}'''");
  ASSERT_TRUE(fstring.ok());
  EXPECT_EQ(fstring->body()->as<FStringExpr>().parts[0].elements[0].literal, "a\n");
}

// Blank lines, leading indentation and comments may surround the expression, and a tuple needs no
// parentheses. A second logical line, an assignment or a text without any expression is refused.
TEST(PythonParser, OneExpressionOnly) {
  EXPECT_TRUE(parse_expression("a, b").ok());
  EXPECT_TRUE(parse_expression("  x  # comment").ok());
  EXPECT_TRUE(parse_expression("\n\n    x\n\n").ok());
  EXPECT_FALSE(parse_expression("a\nb").ok());
  EXPECT_FALSE(parse_expression("x = 1").ok());
  EXPECT_FALSE(parse_expression("").ok());
  EXPECT_FALSE(parse_expression("  \n  # only a comment\n").ok());
}

// Differs from parse_expression in three ways: several statements may follow each other by line or
// semicolon, an empty text is valid with no statements, and leading indentation is an error.
// Statements must still be expressions, so an assignment fails.
TEST(PythonParser, ModuleModeTakesExpressionStatements) {
  auto wrapper = parse_expression_module("x((\n  a +\n  b  # c\n))\n");
  ASSERT_TRUE(wrapper.ok()) << wrapper.error().display();
  ASSERT_EQ(wrapper->statements().size, 1u);
  // The line breaks, the comment and the extra parentheses of the wrapper must not reach the tree,
  // so the statement equals the plain call x(a + b).
  EXPECT_EQ(expression_fingerprint(*wrapper->statements()[0]), fingerprint("x(a + b)"));
  auto several = parse_expression_module("a; b\n\nc,\n");
  ASSERT_TRUE(several.ok());
  EXPECT_EQ(several->statements().size, 3u);
  EXPECT_TRUE(parse_expression_module("").ok());
  EXPECT_FALSE(parse_expression_module("x = 1\n").ok());
  EXPECT_FALSE(parse_expression_module("  x\n").ok());
  EXPECT_FALSE(parse_expression_module("a b\n").ok());
}

// Ranges are half-open byte offsets. An unclosed bracket is reported at the bracket that opened
// and a mismatch at the one that closes, while input that ends too early gets the empty range at
// its end, 3..3 for "1 +". The hint about a comma appears only inside brackets.
TEST(PythonParser, ErrorsNameTheOffendingRange) {
  struct Case {
    const char* text;
    const char* display;
  };
  const Case cases[] = {
      {"a b", "invalid syntax at byte range 2..3"},
      {"[a b]", "invalid syntax. Perhaps you forgot a comma? at byte range 3..4"},
      {"(1 + 2", "'(' was never closed at byte range 0..1"},
      {"[1, 2)", "closing parenthesis ')' does not match opening parenthesis '[' at byte range 5..6"},
      {"'abc", "unterminated string literal (detected at line 1) at byte range 0..4"},
      {"f(a=1, b)", "positional argument follows keyword argument at byte range 7..8"},
      {"lambda a=1, b: 0", "parameter without a default follows parameter with a default at byte range 12..13"},
      {"1 +", "invalid syntax: unexpected end of expression at byte range 3..3"},
      {"f'{x!z}'", "f-string: invalid conversion character 'z': expected 's', 'r', or 'a' at byte range 5..6"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_expression(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().display(), c.display) << c.text;
  }
}

// Each input nests in a different way, so that no single kind of recursion escapes the bounds:
// prefix operators, brackets, a mix of these, chains that nest to the left, and lambdas and
// conditionals that nest to the right.
TEST(PythonParser, DeepInputIsASyntaxErrorNotACrash) {
  const std::string deep_inputs[] = {
      std::string(100000, '-') + "1",
      [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "not ";
        return s + "x";
      }(),
      std::string(250, '(') + "x" + std::string(250, ')'),
      std::string(250, '[') + std::string(250, ']'),
      // Within the bracket bound, but each level also nests a unary operator and a subscript.
      [] {
        std::string s = "x";
        for (int i = 0; i < 190; ++i) s = "-(-[" + s + "][0])";
        return s;
      }(),
      [] {
        std::string s = "x";
        // An attribute chain has no brackets and reads as a flat row, yet each ".a" wraps the
        // whole tree before it, so the tree becomes 20000 levels deep. The "+1" chain below grows
        // in the same way.
        for (int i = 0; i < 20000; ++i) s += ".a";
        return s;
      }(),
      [] {
        std::string s = "1";
        for (int i = 0; i < 20000; ++i) s += "+1";
        return s;
      }(),
      [] {
        std::string s = "x";
        for (int i = 0; i < 5000; ++i) s = "lambda: " + s;
        return s;
      }(),
      [] {
        std::string s = "x";
        // A conditional takes the next one as its else branch, so this nests to the right, unlike
        // the chains above.
        for (int i = 0; i < 5000; ++i) s += " if c else x";
        return s;
      }(),
  };
  for (const std::string& text : deep_inputs) {
    auto parsed = parse_expression(text);
    ASSERT_FALSE(parsed.ok()) << text.substr(0, 40);
    // The kind matters as well as the failure: an ordinary syntax error would mean that the input
    // was refused for another reason than its depth. Only the first 40 characters go into the
    // message because the texts run to 100000 bytes.
    EXPECT_EQ(parsed.error().kind, SyntaxErrorKind::kNesting) << text.substr(0, 40);
  }
  // Nesting well inside the bounds parses.
  EXPECT_TRUE(parse_expression(std::string(50, '(') + "x" + std::string(50, ')')).ok());
  // 500 additions make a tree 500 operators deep, which must still parse, while the same shape
  // with 20000 is refused above.
  std::string long_chain = "1";
  for (int i = 0; i < 500; ++i) long_chain += " + 1";
  EXPECT_TRUE(parse_expression(long_chain).ok());
}

// Numbers compare by value and type: 0x10 equals 16 and 1_000.0 equals 1e3, but 1 differs from
// 1.0. Adjacent strings are joined before they are compared. A trailing comma means nothing in a
// call but makes a tuple in "(x,)".
TEST(PythonComparableForm, IgnoresPositionsLayoutQuotingAndSpelling) {
  EXPECT_EQ(fingerprint("(a +\n   b)"), fingerprint("a+b"));
  EXPECT_EQ(fingerprint("'a'"), fingerprint("\"a\""));
  EXPECT_EQ(fingerprint("'a' 'b'"), fingerprint("'ab'"));
  EXPECT_EQ(fingerprint("0x10"), fingerprint("16"));
  EXPECT_EQ(fingerprint("1_000.0"), fingerprint("1e3"));
  EXPECT_EQ(fingerprint("f(\n  x,\n)"), fingerprint("f(x)"));
  EXPECT_EQ(fingerprint("((x))"), fingerprint("x"));
  EXPECT_EQ(fingerprint("f'{x}' 'y'"), fingerprint("f'{x}y'"));
  EXPECT_NE(fingerprint("a + b"), fingerprint("a - b"));
  EXPECT_NE(fingerprint("(a + b) * c"), fingerprint("a + b * c"));
  EXPECT_NE(fingerprint("'a'"), fingerprint("b'a'"));
  EXPECT_NE(fingerprint("1"), fingerprint("1.0"));
  EXPECT_NE(fingerprint("f'{x!r}'"), fingerprint("f'{x}'"));
  EXPECT_NE(fingerprint("x"), fingerprint("(x,)"));

  auto a = parse_expression("[x  for x in y]");
  auto b = parse_expression("[x for x in (y)]");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(equal_ignoring_positions(*a->body(), *b->body()));
}

// The comparison answers as the dumps do, both where the trees match field by field and where
// only the dump's normalisation makes them equal.
TEST(PythonComparableForm, ComparisonAgreesWithTheDumps) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Some pairs look alike but must stay apart: the u prefix counts even though the value is the
  // same, and a t-string never equals an f-string. In the other direction, "{x=}" equals the
  // literal "x=" followed by a field with "!r".
  const Case cases[] = {
      {"a.b(c, *d, k=e, **f)[g:h, ::i]", "a . b(c,*d,k=e,**f)[g:h,::i]", true},
      {"1_0 + 0x10", "10 + 16", true},
      {"1.0", "1.", true},
      {"'a' 'b'", "'ab'", true},
      {"u'a'", "'a'", false},
      {"b'a'", "'a'", false},
      {"f'{x=}'", "f'x={x!r}'", true},
      {"f'{x:>{w}}'", "f'{x:>{v}}'", false},
      {"t'{x}'", "f'{x}'", false},
      {"lambda a, /, b=1, *c, d=2, **e: a", "lambda a,/,b=1,*c,d=2,**e:a", true},
      {"lambda a=1: a", "lambda a=2: a", false},
      {"lambda *a: a", "lambda **a: a", false},
      {"f(a, k=1)", "f(a, j=1)", false},
      {"a < b < c", "a < b > c", false},
      {"{**a, 'k': v}", "{**a, 'k': w}", false},
      {"[x async for x in y if z if w]", "[x async for x in y if z if w]", true},
      {"[x async for x in y]", "[x for x in y]", false},
      {"{k: v for k in y}", "{k: v for k in (y)}", true},
      {"(a, b)", "[a, b]", false},
      {"x if y else None", "x if y else ...", false},
      {"(yield)", "(yield x)", false},
      {"not -~a ** b // c", "not -~a**b//c", true},
      {"(a := 1)", "(b := 1)", false},
  };
  for (const Case& c : cases) {
    auto a = parse_expression(c.a);
    auto b = parse_expression(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " / " << c.b;
    // Both ways of comparing are held to the same expected answer, so a change to the direct
    // comparison or to the dump that makes them disagree fails here.
    EXPECT_EQ(equal_ignoring_positions(*a->body(), *b->body()), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(dump_expression(*a->body()) == dump_expression(*b->body()), c.equal) << c.a << " / " << c.b;
  }
}

// A parse reuses the state of one released before it; a parse still held keeps its own.
TEST(PythonParser, ReusedParseStatesLeaveHeldParsesIntact) {
  auto held = parse_expression("[held for held in range(3)]");
  ASSERT_TRUE(held.ok());
  // Taken before the loop, so that the checks after it show whether any later parse wrote into the
  // held one.
  const std::string held_dump = dump_expression(*held->body(), {true});
  for (int round = 0; round < 20; ++round) {
    // Texts that grow past the arena's first block and the token list's first capacity.
    const std::string number = std::to_string(round);
    // Lengths run from 1 in round 0 to 761 in round 19, so each round needs more room than the one
    // before.
    const std::string name(1 + round * 40, 'x');
    const std::string text = "f(" + number + ", " + name + ")";
    auto parsed = parse_expression(text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->source(), text);
    EXPECT_EQ(dump_expression(*parsed->body()), "Call(Name(f,Load),[Constant(I" + number + ",_),Name(" + name + ",Load)],[])");
    // A failed parse in each round sits between two good ones; neither the next round nor the held
    // parse may see anything of it.
    EXPECT_FALSE(parse_expression("f(").ok());
  }
  EXPECT_EQ(dump_expression(*held->body(), {true}), held_dump);
  EXPECT_EQ(held->source(), "[held for held in range(3)]");
}

// Literals keep their spelling from the source, such as 0XFF and 1_0, while spacing and
// parentheses are set by the generator. It adds parentheses to a bare tuple, a tuple target and a
// generator argument, but leaves a tuple in a subscript bare. In "(1).real" they must stay, since
// "1." would read as a float.
TEST(PythonCodeGenerator, PrintsParsedLiteralsAsWrittenAndKeepsMeaning) {
  struct Case {
    const char* text;
    const char* generated;
  };
  const Case cases[] = {
      {"a+b*c", "a + b * c"},
      {"(a+b)*c", "(a + b) * c"},
      {"-x**2", "-x ** 2"},
      {"(-x)**2", "(-x) ** 2"},
      {"a if b else c", "a if b else c"},
      {"(a if b else c) if d else e", "(a if b else c) if d else e"},
      {"not (a and b)", "not (a and b)"},
      {"(a < b) < c", "(a < b) < c"},
      {"f(x, *a, k=1, **kw)", "f(x, *a, k=1, **kw)"},
      {"f(*a, k=1, *b)", "f(*a, k=1, *b)"},
      {"lambda a, /, b=1, *c, d, **e: a", "lambda a, /, b=1, *c, d, **e: a"},
      {"lambda *, k: k", "lambda *, k: k"},
      {"[x async for x in y if z]", "[x async for x in y if z]"},
      {"{k: v for k, v in items}", "{k: v for (k, v) in items}"},
      {"x[1:2, ::3]", "x[1:2, ::3]"},
      {"x[a,]", "x[a,]"},
      {"(yield)", "(yield)"},
      {"(x := 1)", "(x := 1)"},
      {"0XFF + 1_0 + 1E5J", "0XFF + 1_0 + 1E5J"},
      {"r'\\d' \"x\"", "r'\\d' \"x\""},
      {"f'{x!r:>{w}}' t'{y}'", "ERROR"},
      {"f'{x!r:>{w}}'", "f'{x!r:>{w}}'"},
      {"(1).real", "(1).real"},
      {"1.5.real", "1.5.real"},
      {"a, b", "(a, b)"},
      {"f(x for x in y)", "f((x for x in y))"},
      {"await x ** 2", "await x ** 2"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_expression(c.text);
    // Marks a text that the parser must refuse, here an f-string next to a t-string, so there is
    // nothing to generate.
    if (std::string(c.generated) == "ERROR") {
      EXPECT_FALSE(parsed.ok()) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().display();
    std::string generated = generate_expression(*parsed->body(), parsed->source());
    EXPECT_EQ(generated, c.generated) << c.text;
    // Parses the output again: equal fingerprints show that changed parentheses and spacing did
    // not change the meaning.
    EXPECT_EQ(fingerprint(generated), fingerprint(c.text)) << c.text;
  }
}

TEST(PythonCodeGenerator, CreatedStringsUseTheQuoteStyleOfRepr) {
  EXPECT_EQ(python_string_repr("my_var"), "'my_var'");
  EXPECT_EQ(python_string_repr("it's"), "\"it's\"");
  EXPECT_EQ(python_string_repr("it's \"x\""), "'it\\'s \"x\"'");
  EXPECT_EQ(python_string_repr("a\nb\t\\"), "'a\\nb\\t\\\\'");
  EXPECT_EQ(python_string_repr(std::string("\x01\x7f", 2)), "'\\x01\\x7f'");
  EXPECT_EQ(python_string_repr("\xc3\xa9\xc2\xa0\xe2\x80\xa8"), "'\xc3\xa9\\xa0\\u2028'");
  // These three bytes encode the lone surrogate U+D800, which is not valid UTF-8, so it must be
  // written as an escape.
  EXPECT_EQ(python_string_repr("\xed\xa0\x80"), "'\\ud800'");
  // The length 4 is needed because the text contains a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(python_bytes_repr(std::string("a'\x00\xff", 4)), "b\"a'\\x00\\xff\"");
}

// Replaces the name in a parsed tree by a built call, as a rewrite of variable access does. New
// nodes come from the parse's own arena so that they live as long as the tree they are put into.
TEST(PythonCodeGenerator, BuildsSandboxStyleCalls) {
  auto parsed = parse_expression("my_var + 1");
  ASSERT_TRUE(parsed.ok());
  Arena& arena = parsed->arena();
  auto& sum = parsed->body()->as<BinOpExpr>();
  std::vector<Expr*> range{make_int_literal(arena, 0, 0, 0), make_int_literal(arena, 6, 0, 0)};
  std::vector<Expr*> args{make_name(arena, "context", 0, 0), make_name(arena, "source", 0, 0),
                          make_tuple_expr(arena, range, 0, 0), make_string_literal(arena, "my_var", 0, 0)};
  // The call takes the range 0..6 of the "my_var" it replaces, the same range it passes on as the
  // tuple (0, 6).
  sum.left = make_call(arena, make_name(arena, "variable", 0, 0), args, {}, 0, 6);
  EXPECT_EQ(generate_expression(*parsed->body(), parsed->source()),
            "variable(context, source, (0, 6), 'my_var') + 1");

  // The copy's nodes live in a second arena, so giving the copy a new right operand must leave the
  // parsed tree as it was.
  Arena other;
  Expr* copy = deep_copy(other, *parsed->body());
  EXPECT_TRUE(equal_ignoring_positions(*copy, *parsed->body()));
  copy->as<BinOpExpr>().right = make_none_literal(other, 0, 0);
  EXPECT_FALSE(equal_ignoring_positions(*copy, *parsed->body()));
  EXPECT_EQ(generate_expression(*copy, parsed->source()), "variable(context, source, (0, 6), 'my_var') + None");
}

// CRLF counts as one line break, and a lone CR or LF as one each, which gives four lines. Offsets
// are bytes from 0, but lines and columns start at 1 and columns count characters.
TEST(PythonLineIndex, CountsLinesAndCharacterColumns) {
  std::string text = "ab\r\n\xc3\xa9x\ry\nz";
  LineIndex index(text);
  EXPECT_EQ(index.line_count(), 4u);
  auto at = [&](uint32_t offset) {
    LineColumn lc = index.line_column(offset);
    return std::to_string(lc.line) + ":" + std::to_string(lc.column);
  };
  EXPECT_EQ(at(0), "1:1");
  EXPECT_EQ(at(2), "1:3");
  EXPECT_EQ(at(4), "2:1");
  EXPECT_EQ(at(6), "2:2");  // after the two-byte character
  EXPECT_EQ(at(8), "3:1");
  EXPECT_EQ(at(10), "4:1");
  // The text is 11 bytes long; an offset past it is treated as the end, just after "z".
  EXPECT_EQ(at(99), "4:2");
}

// Names are compared in normalised form, so the ligature becomes the two letters "fi". The range
// still describes the source, where the ligature takes three bytes, hence the end at 3.
TEST(PythonParser, NonAsciiNamesAreNormalised) {
  auto parsed = parse_expression("\xef\xac\x81 + \xc3\xa9");  // "ﬁ + é"
  ASSERT_TRUE(parsed.ok());
  auto& sum = parsed->body()->as<BinOpExpr>();
  EXPECT_EQ(sum.left->as<NameExpr>().id, "fi");
  EXPECT_EQ(sum.left->end, 3u);
  EXPECT_EQ(sum.right->as<NameExpr>().id, "\xc3\xa9");
  EXPECT_FALSE(parse_expression("a\xe2\x82\xac").ok());  // "a€": not an identifier character
}

}  // namespace
}  // namespace yelmo::python_syntax
