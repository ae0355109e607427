"""analyze_browser_source: free identifiers of an Alpine expression or statement, with byte ranges."""

import pytest

from yelmo_core import _native

analyze = _native.template_parser.analyze_browser_source


@pytest.mark.parametrize(
    "source, mode, refs",
    [
        ("foo.bar + baz", "expression", [("foo", 0, 3), ("baz", 10, 13)]),
        ("a + a", "expression", [("a", 0, 1), ("a", 4, 5)]),
        ("let x = 1; x + y", "statement", [("y", 15, 16)]),
        ("(a) => a + b", "expression", [("b", 11, 12)]),
        ("await fetch(url)", "expression", [("fetch", 6, 11), ("url", 12, 15)]),
        ("await fetch(url)", "statement", [("fetch", 6, 11), ("url", 12, 15)]),
        ("x // note", "expression", [("x", 0, 1)]),
        ('"é" + x', "expression", [("x", 7, 8)]),
        ("aéb", "expression", [("aéb", 0, 4)]),
        ("\\u0061 + b", "expression", [("a", 0, 6), ("b", 9, 10)]),
        ("", "statement", []),
        ("this", "expression", []),
        ("new.target", "expression", []),
        ('import("m")', "expression", []),
        ("arguments[0]", "expression", [("arguments", 0, 9)]),
        ("x.$y + $z", "expression", [("x", 0, 1), ("$z", 7, 9)]),
        ("({a, b: c})", "expression", [("a", 2, 3), ("c", 8, 9)]),
        ("$el.focus(); window.x = $dispatch", "statement", [("$el", 0, 3), ("window", 13, 19), ("$dispatch", 24, 33)]),
        ("__yelmo_browser_expression__()", "expression", []),
        # Names declared inside the input are not free.
        ("function f(p) { return p + q } const c = 1; class K {} try {} catch (e) { e } f(c, K)", "statement",
         [("q", 27, 28)]),
        ("var v; v = w; v++", "statement", [("w", 11, 12)]),
        ("items.map(({ id }, i) => id + i + base)", "expression", [("items", 0, 5), ("base", 34, 38)]),
        ("`${a}${b}` + /re/g.test(c)", "expression", [("a", 3, 4), ("b", 7, 8), ("c", 24, 25)]),
        ("a?.b?.(c) ?? d", "expression", [("a", 0, 1), ("c", 7, 8), ("d", 13, 14)]),
        ("x / y / z", "expression", [("x", 0, 1), ("y", 4, 5), ("z", 8, 9)]),
        ("{ let t = 1 } t", "statement", [("t", 14, 15)]),
    ],
)
def test_free_identifiers(source, mode, refs):
    assert analyze(source, mode) == (True, refs)


@pytest.mark.parametrize(
    "source, mode",
    [
        ("let x = 1; x + y", "expression"),
        ("a +", "expression"),
        ("", "expression"),
        ("with (o) { x }", "statement"),
        ("x = 010", "expression"),
        ('"\\01"', "expression"),
        ("delete x", "expression"),
        ("<div/>", "expression"),
        ("a as b", "expression"),
        ("let a; let a;", "statement"),
        ("const c;", "statement"),
        ("x: while (1) { break y }", "statement"),
        ("eval = 1", "expression"),
        ("(a, a) => a", "expression"),
        ("({a = 1})", "expression"),
        ("}); alert(1); (function() {", "statement"),
        # Text that closes the wrapper early is neither one expression nor one statement list.
        ("a) + (b", "expression"),
        ("a); (b", "expression"),
        ("x } function g() {", "statement"),
        ("x }; {", "statement"),
        ("yield", "statement"),
        ("a ?? b || c", "expression"),
        ("-a ** 2", "expression"),
        ("`\\unicode`", "expression"),
        ("new.target = 1", "expression"),
        ("this.#p", "expression"),
        ("(" * 5000 + "a" + ")" * 5000, "expression"),
    ],
)
def test_refused_source_gives_false(source, mode):
    assert analyze(source, mode) == (False, [])


def test_a_very_long_flat_statement_list_parses():
    source = "a;" * 20000
    ok, refs = analyze(source, "statement")
    assert ok and len(refs) == 20000 and refs[-1] == ("a", 39998, 39999)


@pytest.mark.parametrize(
    "mode, text",
    [
        ("Expression", '"Expression"'),
        ("", '""'),
        ("expr", '"expr"'),
        ('q"\\\t\r\n\x00', '"q\\"\\\\\\t\\r\\n\\0"'),
        ("\x01\x7f\u0301\u200b'é", "\"\\u{1}\\u{7f}\\u{301}\\u{200b}'é\""),
    ],
)
def test_unknown_mode_is_a_value_error(mode, text):
    with pytest.raises(ValueError) as info:
        analyze("x", mode)
    assert type(info.value) is ValueError
    assert str(info.value) == "unknown browser analysis mode: " + text


@pytest.mark.parametrize("args", [(1, "expression"), ("x", None), (b"x", "statement")])
def test_arguments_must_be_str(args):
    with pytest.raises(TypeError) as info:
        analyze(*args)
    name = "input" if not isinstance(args[0], str) else "mode"
    assert str(info.value).startswith(f"argument '{name}': ")


def test_keywords_and_surrogates():
    assert analyze(input="q", mode="statement") == (True, [("q", 0, 1)])
    with pytest.raises(UnicodeEncodeError):
        analyze("\ud800", "expression")
