"""compile_template on ordinary elements and attributes: literal markup and its merging, dynamic
attribute lists, meta attributes, attribute values and fill bindings, foreign regions, and the
internal-error guards (reached with trees built by hand)."""

import pytest

from compile_helpers import (C, SOURCE, Kind, attr, body, compile_error, compile_text, foreign, node, run, start_tag,
                             template, text, tok, tp)

ForeignSpan, ParseOptions = tp.ForeignSpan, tp.ParseOptions

LITERAL = [
    ("two texts and a plain element merge", "a<b>x</b>c", '["""a<b>x</b>c""",]'),
    ("attributes rebuilt with one blank", '<p class="a"   id=\'b\'>t</p>', '["""<p class=\\"a\\" id=\'b\'>t</p>""",]'),
    ("empty value is a bare key", '<input value="" disabled>', '["""<input value disabled/>""",]'),
    ("unquoted value as written", "<td colspan=2>x</td>", '["""<td colspan=2>x</td>""",]'),
    ("self-closing non-void element gets an end tag", "<div/>", '["""<div></div>""",]'),
    ("void element without a slash", "<br>", '["""<br/>""",]'),
    ("void element with a slash", "<BR/>", '["""<BR/>""",]'),
    ("end tag written with the start tag's name", "<DIV>x</div>", '["""<DIV>x</DIV>""",]'),
    ("a static value with braces stays literal", '<a href="{{u}}">x</a>', '["""<a href=\\"{{u}}\\">x</a>""",]'),
    ("nested elements", "<ul><li>a</li><li>b</li></ul>", '["""<ul><li>a</li><li>b</li></ul>""",]'),
    ("text container", "<title>T {{ t }}</title>",
     '["""<title>T """, ExprNode(source, (9, 16,), """t """, ("t",)), """</title>""",]'),
]


@pytest.mark.parametrize("case, source, expected", LITERAL, ids=[c[0] for c in LITERAL])
def test_literal_markup(case, source, expected):
    assert body(source) == expected


def test_expression_keeps_duplicate_names():
    assert body("{{ a + a + b }}") == '[ExprNode(source, (0, 15,), """a + a + b """, ("a", "a", "b",)),]'


DYNAMIC = [
    ("expression attribute makes the list dynamic", '<a y-href="u" class="c">x</a>',
     '["""<a""", ElementAttrsNode(source, (0, 24,), (ExprHtmlAttr(source, (3, 13,), """y-href""", """u""", ("u",)), '
     'StaticHtmlAttr(source, (14, 23,), """class""", """c""", ()),), ("u",)), """>x</a>""",]'),
    ("client directive", '<a @y-click="go()" hidden>x</a>',
     '["""<a""", ElementAttrsNode(source, (0, 26,), (StaticHtmlAttr(source, (3, 18,), """@y-click""", """go()""", ()), '
     'StaticHtmlAttr(source, (19, 25,), """hidden""", True, ()),), ()), """>x</a>""",]'),
    ("bound client attribute", '<a :y-x="1">x</a>',
     '["""<a""", ElementAttrsNode(source, (0, 12,), (StaticHtmlAttr(source, (3, 11,), """:y-x""", """1""", ()),), ()), '
     '""">x</a>""",]'),
    ("client event attribute in any case", '<a data-YEV-x="1">x</a>',
     '["""<a""", ElementAttrsNode(source, (0, 18,), (StaticHtmlAttr(source, (3, 17,), """data-YEV-x""", """1""", ()),), '
     '()), """>x</a>""",]'),
    ("unique NFKC names over all attributes", '<a y-title="a + ﬁ" y-alt="fi + a">x</a>',
     '["""<a""", ElementAttrsNode(source, (0, 36,), (ExprHtmlAttr(source, (3, 20,), """y-title""", """a + ﬁ""", '
     '("a", "ﬁ",)), ExprHtmlAttr(source, (21, 35,), """y-alt""", """fi + a""", ("fi", "a",)),), ("a", "fi",)), '
     '""">x</a>""",]'),
    ("template attribute with a fragment", '<div y-content="<><b>{{ x }}</b></>"></div>',
     '["""<div""", ElementAttrsNode(source, (0, 37,), (TemplateHtmlAttr(source, (5, 36,), """y-content""", '
     '"""<b>{{ x }}</b>""", ("x",)),), ("x",)), """></div>""",]'),
]


@pytest.mark.parametrize("case, source, expected", DYNAMIC, ids=[c[0] for c in DYNAMIC])
def test_dynamic_attribute_lists(case, source, expected):
    assert body(source) == expected


def test_meta_attributes_follow_the_other_attributes():
    assert body('<div #y-ignore class="a">x</div>') == '["""<div class=\\"a\\" data-yelmo-morph=\\"ignore\\">x</div>""",]'
    assert body('<li #y-key="item.id" y-title="t">x</li>') == (
        '["""<li""", ElementAttrsNode(source, (0, 33,), (ExprHtmlAttr(source, (21, 32,), """y-title""", """t""", '
        '("t",)),), ("t",)), ElementKeyNode(ExprHtmlAttr(source, (4, 20,), """#y-key""", """item.id""", ("item",))), '
        '""">x</li>""",]')


def test_generated_element_runs_to_its_nodes():
    assert run(compile_text('<a y-href="u" #y-key="k">x</a>')) == [
        "<a",
        C("ElementAttrsNode", SOURCE, (0, 25), (C("ExprHtmlAttr", SOURCE, (3, 13), "y-href", "u", ("u",)),), ("u",)),
        C("ElementKeyNode", C("ExprHtmlAttr", SOURCE, (14, 24), "#y-key", "k", ("k",))),
        ">x</a>",
    ]


def test_fill_data_bindings():
    source = '<y-tabs><y-fill name="a" data="{ x as ｙ, z, **ｒ }">{{ ｙ }}</y-fill></y-tabs>'
    generated = body(source)
    assert 'FillDataBinding((("x", "y",), ("z", "z",),), "r")' in generated
    assert '("y", "z", "r",)),], (), """tabs""", True)' in generated
    whole = body('<y-tabs><y-fill name="a" data="ｄ">{{ ｄ }}</y-fill></y-tabs>')
    assert 'StaticHtmlAttr(source, (25, 35,), """data""", """d""", ())' in whole
    no_rest = body('<y-tabs><y-fill name="a" data="{ x }">{{ x }}</y-fill></y-tabs>')
    assert 'FillDataBinding((("x", "x",),), "")' in no_rest


def span(source, piece, ordinal=0, provider="legacy", control=False):
    start = source.encode().index(piece.encode())
    return ForeignSpan(start, start + len(piece.encode()), provider, ordinal, control)


def compile_with_spans(source, *pieces):
    spans = [span(source, piece, ordinal) for ordinal, piece in enumerate(pieces)]
    return body(source, options=ParseOptions(spans))


def test_foreign_parts_in_text_raw_and_start_tags():
    assert compile_with_spans("x {% y %} z", "{% y %}") == (
        '["""x """, ForeignNode(source, (2, 9,), "legacy", 0, """{% y %}""", False), """ z""",]')
    assert compile_with_spans("<y-raw>a {{ z }}</y-raw>", "{{ z }}") == (
        '["""a """, ForeignNode(source, (9, 16,), "legacy", 0, """{{ z }}""", False),]')
    # A start tag with foreign parts is reproduced as written; its end tag too.
    assert compile_with_spans('<div class="{{ c }}" {{ s }}><br {{ t }}></DIV >', "{{ c }}", "{{ s }}", "{{ t }}") == (
        '["""<div class=\\"""", ForeignNode(source, (12, 19,), "legacy", 0, """{{ c }}""", False), """\\" """, '
        'ForeignNode(source, (21, 28,), "legacy", 1, """{{ s }}""", False), """><br """, '
        'ForeignNode(source, (33, 40,), "legacy", 2, """{{ t }}""", False), """></DIV >""",]')


def test_foreign_parts_in_attribute_values():
    # Parts only inside a value make the attribute list dynamic; the tag itself is rebuilt.
    assert compile_with_spans('<p class="a{{ c }}">x</p>', "{{ c }}") == (
        '["""<p""", ElementAttrsNode(source, (0, 20,), (ForeignHtmlAttr(source, (3, 19,), """class""", ("""a""", '
        'ForeignNode(source, (11, 18,), "legacy", 0, """{{ c }}""", False),), ()),), ()), """>x</p>""",]')
    assert compile_with_spans('<y-card title="a{{ t }}b"></y-card>', "{{ t }}") == (
        '[ComponentNode(source, (0, 35,), (ForeignHtmlAttr(source, (8, 25,), """title""", ("""a""", '
        'ForeignNode(source, (16, 23,), "legacy", 0, """{{ t }}""", False), """b""",), ()),), [], (), """card""", '
        'False),]')
    assert compile_with_spans('<div y-content="<>a {% x %} b</>"></div>', "{% x %}") == (
        '["""<div""", ElementAttrsNode(source, (0, 34,), (TemplateHtmlAttr(source, (5, 33,), """y-content""", '
        '"""a {% x %} b""", (), ((20, 27, "legacy", 0, False,),), 18),), ()), """></div>""",]')


# --- trees the parser does not produce -----------------------------------------------------------

def element_with(attrs, foreign_parts=()):
    """A template of one self-closing div; the start tag's token is "<div>" (0..5) without attributes."""
    tag = start_tag("div", attrs, foreign=foreign_parts)
    return template(tp.TemplateElement.Node(tp.Node.SelfClosing(tag, [], [], [], False)))


def test_template_attribute_parts_outside_the_content_are_left_out():
    value = "<>a P b</>Q"
    inner = tok(value, 20)
    a = tp.HtmlAttr(tok(f'y-c="{value}"', 15), tok("y-c", 15), tok(f'"{value}"', 19), inner, '"', Kind.Template, [],
                    [], None, [foreign("P", 24), foreign("Q", 30, ordinal=1)])
    generated = body(element_with([a]))
    # "<>a P b</>Q" is no fragment (it does not end in "</>"): the content is the whole value.
    assert '"""<>a P b</>Q""", (), ((24, 25, "p", 0, False,), (30, 31, "p", 1, False,),), 20)' in generated
    fragment = "  <>a P b</>  "
    a = tp.HtmlAttr(tok(f'y-c="{fragment}"', 15), tok("y-c", 15), tok(f'"{fragment}"', 19), tok(fragment, 20),
                    '"', Kind.Template, [], [], None, [foreign("P", 26), foreign("<", 22)])
    assert '"""a P b""", (), ((26, 27, "p", 0, False,),), 24)' in body(element_with([a]))


INTERNAL_ERRORS = [
    ("unknown meta key on a component", lambda: template(node("y-card", [attr("#y-x", "k", Kind.Meta)])),
     "Internal error: unexpected '#y-*' attribute '#y-x' on component tag"),
    ("meta in a slot", lambda: template(node("y-slot", [attr("#y-key", "k", Kind.Meta)])),
     "Internal error: '#y-*' attribute '#y-key' reached ordinary attribute compilation"),
    ("key without a value", lambda: element_with([attr("#y-key", " ", Kind.Meta)]),
     "Internal error: '#y-key' reached the compiler without its expression value"),
    ("key without any value", lambda: element_with([attr("#y-key", None, Kind.Meta)]),
     "Internal error: '#y-key' reached the compiler without its expression value"),
    ("unknown meta key on an element", lambda: element_with([attr("#y-other", "x", Kind.Meta)]),
     "Internal error: unexpected '#y-*' attribute '#y-other' reached the compiler (the parser accepts only "
     "'#y-key' and '#y-ignore')"),
    ("foreign static attribute without a value",
     lambda: element_with([attr("y-x", None, foreign=[foreign("q", 3)]), attr("y-e", "e", Kind.Expression)]),
     "Internal error: foreign attribute 'y-x' has no value"),
    ("foreign template attribute without a value",
     lambda: element_with([attr("y-t", None, Kind.Template, foreign=[foreign("q", 3)])]),
     "Internal error: foreign attribute 'y-t' has no value"),
    ("overlapping foreign parts", lambda: element_with([], foreign_parts=[foreign("iv", 2), foreign("v", 3)]),
     "Internal error: foreign source 3..4 does not fit token 0..5"),
    ("foreign part past the tag", lambda: element_with([], foreign_parts=[foreign("v>x", 3)]),
     "Internal error: foreign source 3..6 does not fit token 0..5"),
    ("inverted foreign part", lambda: element_with([], foreign_parts=[tp.ForeignSourcePart(tp.Token("", 4, 2, (1, 1)),
                                                                                            "p", 0, False)]),
     "Internal error: foreign source 4..2 does not fit token 0..5"),
    ("literal piece splits a character",
     lambda: template(tp.TemplateElement.Node(tp.Node.SelfClosing(
         tp.HtmlStartTag(tok("<é x>"), tok("é", 1), [], False, [], [foreign("x", 2)]), [], [], [], False))),
     "Internal error: literal source range 0..2 is not valid UTF-8"),
    ("literal tail beyond the token text",
     lambda: template(tp.TemplateElement.Node(tp.Node.SelfClosing(
         tp.HtmlStartTag(tp.Token("<a x>", 0, 9, (1, 1)), tok("a", 1), [], False, [], [foreign("x", 3)]),
         [], [], [], False))),
     "Internal error: literal source range 4..9 is not valid UTF-8"),
]


@pytest.mark.parametrize("case, tree, message", INTERNAL_ERRORS, ids=[c[0] for c in INTERNAL_ERRORS])
def test_internal_errors(case, tree, message):
    assert compile_error(tree()) == message
