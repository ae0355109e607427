"""CatalogCompiler.analyze_source: the analysis JSON for representative sources, and the
analysis failures raised as I18nCompileError with their codes, messages and locations."""

import json

import pytest

from yelmo_core import _native

i18n = _native.i18n


@pytest.fixture(scope="module")
def compiler():
    return i18n.CatalogCompiler()


def tokens(items):
    return [{"kind": kind, "token": token, "start": start, "end": end} for kind, token, start, end in items]


ANALYSES = [
    ("empty", "", [], []),
    ("message and term", "hello = Hi { -brand } and { other.title }\n-brand = Shop\n",
     [("message", "hello", 0, 5), ("term", "-brand", 43, 48)],
     [("term", "-brand", 14, 19), ("message", "other.title", 28, 39)]),
    ("attributes", "login = Log in\n    .title = Enter\n    .aria = { -brand.short ->\n       *[b] x\n    }\n"
     "-brand = B\n    .short = b\n",
     [("message", "login", 0, 5), ("attribute", "login.title", 20, 25), ("attribute", "login.aria", 39, 43),
      ("term", "-brand", 85, 90)],
     [("term", "-brand", 49, 54)]),
    ("select, call arguments and nested placeables",
     "m = { $n ->\n    [one] { a }\n   *[other] { NUMBER(b, x: 1) } { -t(c) } { { d.e } }\n}\n",
     [("message", "m", 0, 1)],
     [("message", "a", 24, 25), ("message", "b", 49, 50), ("term", "-t", 63, 64), ("message", "c", 65, 66),
      ("message", "d.e", 74, 77)]),
    ("order is by position, then end, then token", "b = { a } { a.x }\na = x\n    .x = y\n",
     [("message", "b", 0, 1), ("message", "a", 18, 19), ("attribute", "a.x", 29, 30)],
     [("message", "a", 6, 7), ("message", "a.x", 12, 15)]),
    ("comments and parameters",
     "### Resource\n## Group\n# Shown in the header. @param {str} $x\n# @param {int} $count - How many\nitems = { $count }\n",
     [("message", "items", 94, 99)], []),
    ("variables, literals and function names add nothing", 'a = { $v } { "s" } { 1 } { F($w) }\n',
     [("message", "a", 0, 1)], []),
]


@pytest.mark.parametrize("source, definitions, references", [a[1:] for a in ANALYSES], ids=[a[0] for a in ANALYSES])
def test_analysis_json(compiler, source, definitions, references):
    text = compiler.analyze_source("a.ftl", source)
    assert json.loads(text) == {"schema_version": 1, "definitions": tokens(definitions),
                                "references": tokens(references)}


def test_analysis_json_is_compact_with_members_in_order(compiler):
    assert compiler.analyze_source("p", "a = { b }\n") == (
        '{"schema_version":1,"definitions":[{"kind":"message","token":"a","start":0,"end":1}],'
        '"references":[{"kind":"message","token":"b","start":6,"end":7}]}')


def error_of(compiler, source, path="cat.ftl"):
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.analyze_source(path, source)
    return caught.value, json.loads(caught.value.diagnostic_json)


FAILURES = [
    # (id, source, code, message, (start, end, line, column) or None, message_id)
    ("raw bidi control in a comment", "# x\u200f\na = b\n", "I18N_BIDI_CONTROL_CATALOG",
     "authored catalog contains a prohibited bidi-control character", (3, 6, 1, 4), None),
    ("raw arabic letter mark", "a = \u061c\n", "I18N_BIDI_CONTROL_CATALOG",
     "authored catalog contains a prohibited bidi-control character", (4, 6, 1, 5), None),
    ("escaped bidi control in a string literal", 'a = x\nb = { "\\u200E" }\n', "I18N_BIDI_CONTROL_CATALOG",
     "decoded Fluent string contains a prohibited bidi-control character", (12, 20, 2, 7), "b"),
    ("escaped bidi control in a term attribute argument", '-t = x\n    .a = { F("\\U002066") }\n',
     "I18N_BIDI_CONTROL_CATALOG", "decoded Fluent string contains a prohibited bidi-control character",
     (20, 30, 2, 14), "-t"),
    ("syntax error", "a = {\n", "I18N_FTL_SYNTAX", "Expected an inline expression", (6, 6, 2, 1), None),
    ("first syntax error wins", "a = }\nb = {\n", "I18N_FTL_SYNTAX", "Unbalanced closing brace", (4, 5, 1, 5), None),
    ("param type unsupported", "# @param {string} $x\na = { $x }\n", "I18N_PARAM_TYPE_UNSUPPORTED",
     "unsupported @param type string", (2, 20, 1, 3), "a"),
    ("param without hyphen before description", "# @param {str} $name The name\na = { $name }\n",
     "I18N_PARAM_SYNTAX", "invalid @param description in @param {str} $name The name; expected '-' before the description",
     (2, 29, 1, 3), "a"),
    ("param without dollar", "# @param {str} name\na = { $name }\n", "I18N_PARAM_SYNTAX",
     "invalid @param declaration @param {str} name", (2, 19, 1, 3), "a"),
    ("param without braces", "# @param str $name\na = { $name }\n", "I18N_PARAM_SYNTAX",
     "invalid @param declaration @param str $name", (2, 18, 1, 3), "a"),
    ("param with hyphenated variable", "# @param {str} $first-name\na = { $x }\n", "I18N_PARAM_SYNTAX",
     "invalid @param variable $first-name", (2, 26, 1, 3), "a"),
    ("@parameters line", "# @parameters are listed\na = x\n", "I18N_PARAM_SYNTAX",
     "invalid @param declaration @parameters are listed", (2, 24, 1, 3), "a"),
    ("bare @param", "#   @param  \na = x\n", "I18N_PARAM_SYNTAX", "invalid @param declaration @param", (2, 12, 1, 3), "a"),
    ("duplicate param", "# @param {str} $x\n# @param {int} $x\na = { $x }\n", "I18N_PARAM_DUPLICATE",
     "duplicate @param for $x", (20, 35, 2, 3), "a"),
    ("unused param", "# @param {str} $b\n# @param {str} $a\nmsg = { $c }\n", "I18N_PARAM_UNUSED",
     "source message msg declares unused $a", (36, 39, 3, 1), "msg"),
    ("params checked in identifier order", "# @param {str} $zz\nz = { $q }\n# @param {bogus} $x\ny = x\n",
     "I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type bogus", (32, 49, 3, 3), "y"),
]


@pytest.mark.parametrize("source, code, message, location, message_id", [f[1:] for f in FAILURES],
                         ids=[f[0] for f in FAILURES])
def test_analysis_failures(compiler, source, code, message, location, message_id):
    error, diagnostic = error_of(compiler, source)
    assert (error.code, str(error), error.args) == (code, message, (message,))
    assert diagnostic["code"] == code and diagnostic["message"] == message
    assert (diagnostic["start"], diagnostic["end"], diagnostic["line"], diagnostic["column"]) == location
    assert diagnostic["path"] == "cat.ftl"
    assert diagnostic["message_id"] == message_id
    assert diagnostic["related"] == []


@pytest.mark.parametrize("source, code, message, message_id, second, first", [
    ("a = x\nb = y\na = z\n", "I18N_DUPLICATE_MESSAGE", "message a is defined twice", "a", (12, 13, 3, 1),
     (0, 1, 1, 1)),
    ("x = 1\n-brand = x\n  \n-brand = { \"\\u2068\" }\n", "I18N_BIDI_CONTROL_CATALOG",
     "decoded Fluent string contains a prohibited bidi-control character", "-brand", (31, 39, 4, 12), None),
    ("-tt = x\n-tt = y\n", "I18N_DUPLICATE_TERM", "term -tt is defined twice", "-tt", (9, 11, 2, 2), (1, 3, 1, 2)),
])
def test_duplicate_definitions(compiler, source, code, message, message_id, second, first):
    error, diagnostic = error_of(compiler, source)
    assert (error.code, str(error), diagnostic["message_id"]) == (code, message, message_id)
    assert (diagnostic["start"], diagnostic["end"], diagnostic["line"], diagnostic["column"]) == second
    if first is None:
        assert diagnostic["related"] == []  # the bidi failure comes before the duplicate check
    else:
        assert diagnostic["related"] == [{"message": "previous definition is here", "path": "cat.ftl",
                                          "start": first[0], "end": first[1], "line": first[2], "column": first[3]}]


@pytest.mark.parametrize("source", [
    "# @param {str} $name - The user's name\na = { $name }\n",
    "# Shown in the header. @param {str} $x\na = x\n",
    "# @param{int}$count\na = { $count ->\n   *[other] n\n}\n",
    "# @param {Slot} $a -\n# @param {datetime} $b\na = { $a }\n    .t = { $b }\n",
    "# @param {Decimal} $n\n-t = x\na = { -t(n: 1) } { F($n) }\n",
    "# \u3000@param {str} $x\u3000-\u3000d\u3000\na = { $x }\n",
])
def test_accepted_parameter_declarations(compiler, source):
    assert json.loads(compiler.analyze_source("a.ftl", source))["schema_version"] == 1


def test_escaped_backslash_before_u2068_passes(compiler):
    assert json.loads(compiler.analyze_source("a.ftl", 'a = { "\\\\u2068" }\n'))["references"] == []


def test_column_counts_characters(compiler):
    _, diagnostic = error_of(compiler, "a = \u00e9\U0001F600\t{\n")
    assert (diagnostic["line"], diagnostic["column"]) == (2, 1)
    _, diagnostic = error_of(compiler, "é = x\n")
    assert (diagnostic["start"], diagnostic["line"], diagnostic["column"]) == (0, 1, 1)


def nested_select(depth):
    pattern = "x"
    for level in range(depth):
        pattern = "{ $v ->\n *[a] " + pattern + " { m" + str(level) + " }\n}"
    return "a = " + pattern + "\n"


@pytest.mark.parametrize("source", [nested_select(99), "a = " + "{ " * 100 + "b" + " }" * 100 + "\n",
                                    "a = { " + "F(" * 99 + "b" + ")" * 99 + " }\n"],
                         ids=["select", "placeable", "call"])
def test_deepest_nesting_is_walked(compiler, source):
    references = json.loads(compiler.analyze_source("a.ftl", source))["references"]
    assert references and all(r["kind"] == "message" for r in references)


def test_too_deep_nesting_is_a_syntax_error(compiler):
    error, _ = error_of(compiler, nested_select(100))
    assert (error.code, str(error)) == ("I18N_FTL_SYNTAX", "Placeables and calls are nested too deeply")
