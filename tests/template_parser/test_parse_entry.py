"""parse_template's arguments, languages, options and the diagnostics on its exceptions."""

import pytest

from parse_helpers import detail, failure, names, parse, tp


@pytest.mark.parametrize("lang", [None, "python", "php", "js", "javascript", "go", "rust"])
def test_empty_input_gives_an_empty_template_for_every_language(lang):
    t = parse("", lang)
    assert (t.elements, t.comments, t.used_variables, t.slots) == ([], [], [], [])


@pytest.mark.parametrize("lang", ["Python", "JS", "", "ruby"])
def test_unknown_language_is_a_plain_value_error(lang):
    with pytest.raises(ValueError) as info:
        parse("x", lang)
    assert str(info.value) == f"Unknown language: '{lang}'. Supported: python, js, php, go, rust"
    assert not hasattr(info.value, "diagnostic")


def test_argument_types_are_checked_before_the_language_is_mapped():
    with pytest.raises(TypeError, match="argument 'user_rules'"):
        parse("x", "nope", 5)
    with pytest.raises(TypeError, match="argument 'input'"):
        parse(5)
    with pytest.raises(TypeError, match="argument 'options'"):
        parse("x", options=5)
    with pytest.raises(TypeError, match="argument 'user_rules'"):
        parse("x", user_rules={"a": 1})


def test_default_options_and_empty_rules_change_nothing():
    source = '<div class="{{ a }}">{{ b }}</div>'
    plain = parse(source)
    assert parse(source, options=tp.ParseOptions()) == plain
    assert parse(source, user_rules={}) == plain
    assert parse(source, None, None, options=None) == plain


@pytest.mark.parametrize("lang, message", [
    ("go", "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code."),
    ("php", "PHP expression parsing is not yet implemented"),
    ("js", "JavaScript/TypeScript expression parsing is not yet implemented"),
])
def test_placeholder_languages_refuse_expressions_but_parse_plain_markup(lang, message):
    assert len(parse("<p>plain</p>", lang).elements) == 1
    _, text = failure("{{ a }}", lang, error=SyntaxError)
    assert text == "Failed to parse expression: " + message


@pytest.mark.parametrize("lang, message", [
    ("php", "PHP foreach loop variable extraction is not yet implemented"),
    ("javascript", "JavaScript for-loop variable extraction is not yet implemented"),
])
def test_placeholder_languages_refuse_loop_clauses(lang, message):
    _, text = failure('<y-for each="x in xs"></y-for>', lang)
    assert text == "Failed to parse 'each' attribute: " + message


def test_rust_placeholder_names_its_expression_syntax():
    _, text = failure("{{ a }}", "rust")
    assert text.startswith("Failed to parse expression: Rust expression parsing is not yet implemented. ")
    assert text.endswith("not raw Rust code.")


def test_syntax_diagnostic_carries_all_positions_and_the_exception_text():
    exc, _ = failure("<div>\n  <p>\n</div>", error=SyntaxError)
    d = exc.diagnostic
    assert d.code == "yelmo.parse.syntax"
    assert d.message == str(exc) and d.message.startswith("Parse error: ")
    assert (d.start_index, d.end_index, d.start_line, d.start_column, d.end_line, d.end_column) == (12, 18, 3, 1, 3, 7)
    assert exc.args == (d.message,)


def test_value_diagnostic_has_no_positions():
    exc, text = failure("abc", options=tp.ParseOptions([], 5), error=ValueError)
    d = exc.diagnostic
    assert d.code == "yelmo.parse.value"
    assert d.message == "Parse error: " + text == str(exc)
    assert text == "Projected template range 5..8 is invalid for 3 root-source bytes"
    assert [d.start_index, d.end_index, d.start_line, d.start_column, d.end_line, d.end_column] == [None] * 6


def test_rendering_of_a_located_error_on_line_one():
    exc, _ = failure("</p>")
    assert str(exc) == ("Parse error:  --> 1:1\n  |\n1 | </p>\n  | ^--^\n  |\n"
                        "  = Unexpected closing tag '</p>': no matching opening tag")


def test_gutter_widens_from_line_ten():
    exc, _ = failure("\n" * 9 + "</p>")
    lines = str(exc).split("\n")
    assert lines[0] == "Parse error:   --> 10:1"
    assert lines[2] == "10 | </p>"


def test_grammar_failure_is_a_position_error():
    exc, text = failure("{{ a ", error=SyntaxError)
    d = exc.diagnostic
    assert text.startswith("Failed to parse template: ")
    assert d.start_index == d.end_index
    assert (d.start_line, d.start_column) == (d.end_line, d.end_column)


def test_expression_failure_is_located_at_the_python_text():
    exc, text = failure("ab {{ 1 + }}", error=SyntaxError)
    assert text.startswith("Failed to parse expression: Parse error: ")
    assert (exc.diagnostic.start_index, exc.diagnostic.end_index) == (6, 10)


def test_used_variables_of_the_root_follow_element_order():
    t = parse("{{ a }}<p>{{ b }}</p>text{{ a }}")
    assert names(t.used_variables) == ["a", "b", "a"]
