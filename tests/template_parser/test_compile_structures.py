"""compile_template on the structural tags: conditional and loop chains with the lifting of their
attributes, slots, fills, components with their metadata, the dynamic tags, and raw blocks."""

import pytest

from compile_helpers import (C, SOURCE, Kind, attr, body, compile_error, compile_text, expr, node, run, template,
                             text, tp)


def test_chain_drops_white_space_between_branches_and_keeps_it_after():
    assert body('<y-if cond="a">A</y-if>\n<y-elif cond="b">B</y-elif>\n<p>c</p>') == (
        '[IfNode(source, (((0, 23,), (ExprHtmlAttr(source, (6, 14,), """cond""", """a""", ("a",)),), ["""A""",], (),), '
        '((24, 51,), (ExprHtmlAttr(source, (32, 40,), """cond""", """b""", ("b",)),), ["""B""",], (),),), '
        '("a", "b",)), """\n<p>c</p>""",]')
    assert body('<y-if cond="a">A</y-if> \n') == (
        '[IfNode(source, (((0, 23,), (ExprHtmlAttr(source, (6, 14,), """cond""", """a""", ("a",)),), ["""A""",], (),),), '
        '("a",)), """ \n""",]')


def test_loop_chain_with_empty_branch():
    assert run(compile_text('<y-for each="x in xs">{{ x }}</y-for> <y-empty>none</y-empty>')) == [
        C("ForNode", SOURCE, (
            ((0, 37), (C("ExprHtmlAttr", SOURCE, (7, 21), "each", "x in xs", ("xs",)),),
             [C("ExprNode", SOURCE, (22, 29), "x ", ("x",))], ("x",)),
            ((38, 61), (), ["none"], ()),
        ), ("xs",)),
    ]


def test_element_with_both_control_attributes_nests_condition_around_loop():
    for source in ('<div y-if="a" y-for="x in xs">{{ x }}</div>', '<div y-for="x in xs" y-if="a">{{ x }}</div>'):
        [if_node] = run(compile_text(source))
        assert if_node.name == "IfNode"
        [(if_range, if_attrs, [for_node], if_introduced)] = if_node.args[1]
        assert if_range == (0, 43) and if_introduced == ()
        assert [a.args[2:4] for a in if_attrs] == [("cond", "a")]
        assert for_node.name == "ForNode"
        [(for_range, for_attrs, for_body, for_introduced)] = for_node.args[1]
        assert for_range == (0, 43) and for_introduced == ("x",)
        assert [a.args[2:4] for a in for_attrs] == [("each", "x in xs")]
        assert for_body[0] == "<div>" and for_body[-1] == "</div>"
        assert for_node.args[2] == ("xs",)


def test_lifted_attribute_keeps_its_range_and_gets_the_wrapper_name():
    assert body('<p y-if="ok">A</p>\n<p y-else>B</p>') == (
        '[IfNode(source, (((0, 18,), (ExprHtmlAttr(source, (3, 12,), """cond""", """ok""", ("ok",)),), ["""<p>A</p>""",], '
        '(),), ((19, 34,), (), ["""<p>B</p>""",], (),),), ("ok",)),]')
    assert body('<li y-for="x in xs">{{ x }}</li><li y-empty>-</li>') == (
        '[ForNode(source, (((0, 32,), (ExprHtmlAttr(source, (4, 19,), """each""", """x in xs""", ("xs",)),), '
        '["""<li>""", ExprNode(source, (20, 27,), """x """, ("x",)), """</li>""",], ("x",),), '
        '((32, 50,), (), ["""<li>-</li>""",], (),),), ("xs",)),]')


def test_lifting_on_a_component_keeps_the_component_inside():
    [if_node] = run(compile_text('<y-card y-if="a" title="t"/>'))
    [(_, _, [component], _)] = if_node.args[1]
    assert component == C("ComponentNode", SOURCE, (0, 28), (C("StaticHtmlAttr", SOURCE, (17, 26), "title", "t", ()),),
                          [], (), "card", False)


@pytest.mark.parametrize("source, expected", [
    ('<y-slot name="a" y-if="show"/>',
     '[IfNode(source, (((0, 30,), (ExprHtmlAttr(source, (17, 28,), """cond""", """show""", ("show",)),), '
     '[SlotNode(source, (0, 30,), (StaticHtmlAttr(source, (8, 16,), """name""", """a""", ()),), [], (), ()),], (),),), '
     '("show",)),]'),
    # The loop's names move to the wrapper; the component keeps only what the loop does not supply.
    ('<y-card y-for="c in cs" y-item="c"/>',
     '[ForNode(source, (((0, 36,), (ExprHtmlAttr(source, (8, 23,), """each""", """c in cs""", ("cs",)),), '
     '[ComponentNode(source, (0, 36,), (ExprHtmlAttr(source, (24, 34,), """y-item""", """c""", ("c",)),), [], (), '
     '"""card""", False),], ("c",),),), ("cs",)),]'),
])
def test_lifting_on_slots_and_components(source, expected):
    assert body(source) == expected


def test_chain_names_are_exact_and_introduced_names_normalised():
    leader = node("y-for", [attr("each", "v", Kind.Expression, used=["ﬁ", "a"])], [text("x")],
                  used=["ﬁ", "a", "ﬁ"], introduced=["ﬁ", "fi", "b"])
    empty = node("y-empty", children=[text("e")], used=["fi", "a"])
    generated = body(template(leader, text(" \t"), empty))
    assert generated.endswith('("fi", "b",),), ((0, 19,), (), ["""e""",], (),),), ("ﬁ", "a", "fi",)),]')


def test_text_between_branches_ends_the_chain():
    tree = template(node("y-if", [attr("cond", "a", Kind.Expression, used=["a"])], [text("A")], used=["a"]),
                    text(" x "), node("y-else", children=[text("B")]))
    [if_node, between, orphan] = run(tp.compile_template(tree))
    assert if_node.name == "IfNode" and len(if_node.args[1]) == 1
    assert between == " x "
    assert orphan == C("ComponentNode", SOURCE, (0, 17), (), ["B"], (), "else", False)


def test_an_expression_ends_the_chain_and_held_white_space_comes_after_the_call():
    tree = template(node("y-if", [attr("cond", "a", Kind.Expression)], [text("A")]), text("\n"), expr("x"),
                    node("y-elif", [attr("cond", "b", Kind.Expression)], []))
    names = [v.name if hasattr(v, "name") else v for v in run(tp.compile_template(tree))]
    assert names == ["IfNode", "\n", "ExprNode", "ComponentNode"]


def test_slots_and_fills():
    assert body('<y-slot name="main">fallback {{ x }}</y-slot>') == (
        '[SlotNode(source, (0, 45,), (StaticHtmlAttr(source, (8, 19,), """name""", """main""", ()),), '
        '["""fallback """, ExprNode(source, (29, 36,), """x """, ("x",)),], ("x",), ()),]')
    assert body('<y-slot name="a"/>') == (
        '[SlotNode(source, (0, 18,), (StaticHtmlAttr(source, (8, 16,), """name""", """a""", ()),), [], (), ()),]')
    [component] = run(compile_text('<y-tabs><y-fill name="a" data="{ k as v }">{{ v }} {{ w }}</y-fill></y-tabs>'))
    [fill] = component.args[3]
    assert fill.name == "FillNode"
    assert fill.args[1] == (8, 67)
    assert fill.args[3] == [C("ExprNode", SOURCE, (43, 50), "v ", ("v",)), " ",
                            C("ExprNode", SOURCE, (51, 58), "w ", ("w",))]
    assert fill.args[4:] == (("w",), ("v",))
    assert component.args[4:] == (("w",), "tabs", True)


def test_components():
    assert body('<y-user-card title="t" y-user="u">Hi</y-user-card>') == (
        '[ComponentNode(source, (0, 50,), (StaticHtmlAttr(source, (13, 22,), """title""", """t""", ()), '
        'ExprHtmlAttr(source, (23, 33,), """y-user""", """u""", ("u",)),), ["""Hi""",], ("u",), """user-card""", False),]')
    assert body(template(node("y-Card", children=[]))) == '[ComponentNode(source, (0, 17,), (), [], (), """card""", False),]'


def test_component_metadata():
    assert body('<y-card #y-ignore/>') == (
        '[ComponentNode(source, (0, 19,), (), [], (), """card""", False, ("range", ("morph", "ignore",),)),]')
    assert body('<y-card #y-ignore title="t" #y-key="k"/>') == (
        '[ComponentNode(source, (0, 40,), (StaticHtmlAttr(source, (18, 27,), """title""", """t""", ()),), [], ("k",), '
        '"""card""", False, ("range", ("key", ExprHtmlAttr(source, (28, 38,), """#y-key""", """k""", ("k",)),), '
        '("morph", "ignore",),)),]')
    # The key's call is made whatever its value.
    tree = template(node("y-card", [attr("#y-key", None, Kind.Meta)]))
    assert body(tree) == (
        '[ComponentNode(source, (0, 15,), (), [], (), """card""", False, ("range", ("key", ExprHtmlAttr(source, '
        '(0, 6,), """#y-key""", True, ()),),)),]')


@pytest.mark.parametrize("key", ["#y-key", "#y-ignore"])
def test_duplicate_component_metadata(key):
    tree = template(node("y-card", [attr(key, "k", Kind.Meta), attr(key, "j", Kind.Meta)]))
    assert compile_error(tree) == f"Internal error: duplicate '{key}' metadata on component tag"


DYNAMIC = [
    ("component with a static name", '<y-component is="Card" title="t"/>',
     '[ComponentNode(source, (0, 34,), (StaticHtmlAttr(source, (23, 32,), """title""", """t""", ()),), [], (), '
     '"""card""", False),]'),
    ("component with a dynamic name", '<y-component y-is="kind">x</y-component>',
     '[ComponentNode(source, (0, 40,), (ExprHtmlAttr(source, (13, 24,), """y-is""", """kind""", ("kind",)),), '
     '["""x""",], ("kind",), """component""", False),]'),
    ("element with a static name", '<y-element is="section" class="c">{{ x }}</y-element>',
     '["""<section class=\\"c\\">""", ExprNode(source, (34, 41,), """x """, ("x",)), """</section>""",]'),
    ("void element with a blank body", '<y-element is="br">\n  </y-element>', '["""<br/>""",]'),
    ("void element without a body", '<y-element is="img" alt="a"/>', '["""<img alt=\\"a\\"/>""",]'),
    ("element with a dynamic name", '<y-element y-is="tag">x</y-element>',
     '[ComponentNode(source, (0, 35,), (ExprHtmlAttr(source, (11, 21,), """y-is""", """tag""", ("tag",)),), '
     '["""x""",], ("tag",), """element""", False),]'),
]


@pytest.mark.parametrize("case, source, expected", DYNAMIC, ids=[c[0] for c in DYNAMIC])
def test_dynamic_tags(case, source, expected):
    assert body(source) == expected


def test_dynamic_tags_by_hand():
    # An empty `is` gives no static name: the attribute stays.
    assert body(template(node("y-component", [attr("is", "")]))) == (
        '[ComponentNode(source, (0, 19,), (StaticHtmlAttr(source, (0, 5,), """is""", True, ()),), [], (), '
        '"""component""", False),]')
    # `y-bind` supplies the name at run time, whatever `is` says.
    bound = template(node("y-component", [attr("is", "card"), attr("y-bind", "b", Kind.Expression)]))
    assert '"""component""", False)' in body(bound)
    # The `is` test of `y-element` ignores ASCII case, and so does the removal.
    assert body(template(node("y-ELEMENT", [attr("IS", "span"), attr("Is", "b")], [text("x")]))) == (
        '["""<span>x</span>""",]')
    # A body holding fills keeps the element a component; its metadata names the element kind.
    filled = template(node("y-element", [attr("is", "div"), attr("#y-ignore", None, Kind.Meta)], [], fills=True))
    assert body(filled).endswith('"""element""", True, ("element", ("morph", "ignore",),)),]')


DYNAMIC_ERRORS = [
    ("both spellings", template(node("y-Component", [attr("is", "a"), attr("y-is", "b", Kind.Expression)])),
     "<y-Component> accepts either 'is' or 'y-is', not both"),
    ("both spellings on an element", template(node("y-element", [attr("y-IS", "b"), attr("iS", "a")])),
     "<y-element> accepts either 'is' or 'y-is', not both"),
    ("invalid element name", '<y-element is="1x"/>', '<y-element>: "1x" is not a valid HTML tag name'),
    ("name in debug form", template(node("y-element", [attr("is", 'a"b\\c\n\t')])),
     '<y-element>: "a\\"b\\\\c\\n\\t" is not a valid HTML tag name'),
    ("void element with children", '<y-element is="br">x</y-element>',
     "<y-element>: void element 'br' cannot have children"),
    ("void element with an expression", '<y-element is="HR">{{ x }}</y-element>',
     "<y-element>: void element 'HR' cannot have children"),
]


@pytest.mark.parametrize("case, tree, message", DYNAMIC_ERRORS, ids=[c[0] for c in DYNAMIC_ERRORS])
def test_dynamic_tag_errors(case, tree, message):
    assert compile_error(tree, SyntaxError) == message


def test_raw_blocks():
    assert body("<y-raw>{{ x }} <b>{# c #}</b></y-raw>") == '["""{{ x }} <b>{# c #}</b>""",]'
    assert body(template(text("a"), node("y-raw"), text("b"))) == '["""ab""",]'
    assert compile_error(template(node("y-raw", children=[text("a"), node("b", children=[])]))) == (
        "Internal error: parsed Yelmo syntax reached a <y-raw> body")
