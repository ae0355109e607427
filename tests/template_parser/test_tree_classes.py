"""The template tree classes as Python value objects: construction, properties, equality, repr,
pattern matching and the class families of the two unions."""

import copy
import pickle
import weakref

import pytest

from yelmo_core import _native

tp = _native.template_parser
Token, Comment, Text, Expr = tp.Token, tp.Comment, tp.Text, tp.Expr
Kind = tp.HtmlAttrKind
Node, Element, Template = tp.Node, tp.TemplateElement, tp.Template


def tok(content, start=0, line=1, col=1):
    return Token(content, start, start + len(content.encode()), (line, col))


def attr(quote_char=None, **overrides):
    args = dict(token=tok("a"), key=tok("a"), value=None, inner_value=None, quote_char=quote_char,
                kind=Kind.Static, comments=[], used_variables=[])
    args.update(overrides)
    return tp.HtmlAttr(**args)


def start_tag(name="img", attrs=(), self_closing=True, **kw):
    return tp.HtmlStartTag(tok(f"<{name}/>"), tok(name, 1, 1, 2), list(attrs), self_closing, [], **kw)


def end_tag(name="div", col_of_name=13):
    return tp.HtmlEndTag(tok(f"</{name}>", 10, 1, 11), tok(name, 12, 1, col_of_name), [])


def empty_template():
    return Template([], [], [], [])


def with_body(body=None, tag=None):
    return Node.WithBody(tag or start_tag("div", self_closing=False), end_tag(), body or empty_template(), [], [], [],
                         False)


def self_closing(tag=None, fills=False):
    return Node.SelfClosing(tag or start_tag(), [], [], [], fills)


def text_element(content="hi", col=1):
    return Element.Text(Text(tok(content, col - 1, 1, col)))


def slot(required=None):
    return tp.StaticNamedSlot(tok("main"), required)


def pattern(**kw):
    args = dict(token=tok("data"), whole=None, fields=[], rest=None)
    args.update(kw)
    return tp.FillDataPattern(**args)


T = tok("x")


def fake_scalar(name, module="numpy", truth=None):
    """An instance of a stand-in for one of numpy's scalar types (numpy itself is not needed)."""
    namespace = {"__module__": module}
    if truth is not None:
        namespace["__bool__"] = lambda self: truth
    return type(name, (), namespace)()


# --- construction -------------------------------------------------------------------------------

CONSTRUCTION_ERRORS = [
    ("start-negative", lambda: Token("x", -1, 0, (1, 1)), OverflowError, None),
    ("start-2**32", lambda: Token("x", 2**32, 0, (1, 1)), OverflowError,
     "out of range integral type conversion attempted"),
    ("start-2**64", lambda: Token("x", 2**64, 0, (1, 1)), OverflowError, None),
    ("content-int", lambda: Token(5, 0, 0, (1, 1)), TypeError, "argument 'content': 'int' object cannot be cast as 'str'"),
    ("content-bool", lambda: Token(True, 0, 0, (1, 1)), TypeError,
     "argument 'content': 'bool' object cannot be cast as 'str'"),
    ("content-surrogate", lambda: Token("\ud800", 0, 0, (1, 1)), UnicodeEncodeError, None),
    ("line_col-list", lambda: Token("x", 0, 0, [1, 1]), TypeError,
     "argument 'line_col': 'list' object cannot be cast as 'tuple'"),
    ("line_col-1", lambda: Token("x", 0, 0, (1,)), TypeError,
     "argument 'line_col': expected tuple of length 2, but got tuple of length 1"),
    ("line_col-3", lambda: Token("x", 0, 0, (1, 1, 1)), TypeError,
     "argument 'line_col': expected tuple of length 2, but got tuple of length 3"),
    ("token-missing", lambda: Token("x", 0, 0), TypeError,
     "Token.__new__() missing 1 required positional argument: 'line_col'"),
    ("token-keyword", lambda: Token("x", 0, 0, (1, 1), line=1), TypeError,
     "Token.__new__() got an unexpected keyword argument 'line'"),
    ("token-twice", lambda: Token("x", 0, 0, (1, 1), content="y"), TypeError,
     "Token.__new__() got multiple values for argument 'content'"),
    ("expr-missing-3", lambda: Expr(T), TypeError,
     "Expr.__new__() missing 3 required positional arguments: 'value', 'used_variables', and 'comments'"),
    ("expr-used-str", lambda: Expr(T, T, "x", []), TypeError, None),
    ("expr-used-int", lambda: Expr(T, T, [1], []), TypeError,
     "argument 'used_variables': 'int' object cannot be cast as 'Token'"),
    ("expr-used-comment", lambda: Expr(T, T, [Comment(T, T)], []), TypeError,
     "argument 'used_variables': 'Comment' object cannot be cast as 'Token'"),
    ("text-2-positional", lambda: Text(T, T), TypeError, "Text.__new__() takes 1 positional arguments but 2 were given"),
    ("text-missing", lambda: Text(), TypeError, "Text.__new__() missing 1 required positional argument: 'token'"),
    ("text-str", lambda: Text("abc"), TypeError, "argument 'token': 'str' object cannot be cast as 'Token'"),
    ("comment-value", lambda: Comment(T, "x"), TypeError, "argument 'value': 'str' object cannot be cast as 'Token'"),
    ("part-5-positional", lambda: tp.ForeignSourcePart(T, "p", 0, False, 1), TypeError,
     "ForeignSourcePart.__new__() takes from 2 to 4 positional arguments but 5 were given"),
    ("part-flag-int", lambda: tp.ForeignSourcePart(T, "p", may_control_body=1), TypeError,
     "argument 'may_control_body': 'int' object cannot be cast as 'bool'"),
    ("part-flag-numpy-without-bool", lambda: tp.ForeignSourcePart(T, "p", may_control_body=fake_scalar("bool_")),
     TypeError, "argument 'may_control_body': object of type 'bool_' does not define a '__bool__' conversion"),
    ("part-flag-numpy-2-without-bool", lambda: tp.StaticNamedSlot(T, fake_scalar("bool")),
     TypeError, "argument 'required': object of type 'bool' does not define a '__bool__' conversion"),
    ("part-flag-bool_-outside-numpy", lambda: tp.ForeignSourcePart(T, "p", may_control_body=fake_scalar("bool_", "np")),
     TypeError, "argument 'may_control_body': 'bool_' object cannot be cast as 'bool'"),
    ("part-flag-other-numpy-type", lambda: tp.StaticNamedSlot(T, fake_scalar("int64", truth=True)),
     TypeError, "argument 'required': 'int64' object cannot be cast as 'bool'"),
    ("part-ordinal-negative", lambda: tp.ForeignSourcePart(T, "p", ordinal=-1), OverflowError, None),
    ("part-ordinal-none", lambda: tp.ForeignSourcePart(T, "p", ordinal=None), TypeError, "argument 'ordinal': "),
    ("attr-quote-empty", lambda: attr(""), ValueError, "expected a string of length 1"),
    ("attr-quote-two", lambda: attr("ab"), ValueError, "expected a string of length 1"),
    ("attr-quote-combining", lambda: attr("e\u0301"), ValueError, "expected a string of length 1"),
    ("attr-quote-int", lambda: attr(5), TypeError, "argument 'quote_char': 'int' object cannot be cast as 'str'"),
    ("attr-quote-surrogate", lambda: attr("\ud800"), UnicodeEncodeError, None),
    ("attr-kind-int", lambda: attr(kind=0), TypeError, "argument 'kind': 'int' object cannot be cast as 'HtmlAttrKind'"),
    ("attr-foreign-none", lambda: attr(foreign_parts=None), TypeError,
     "argument 'foreign_parts': 'NoneType' object cannot be cast as 'Sequence'"),
    ("attr-pattern-token", lambda: attr(fill_data_pattern=T), TypeError,
     "argument 'fill_data_pattern': 'Token' object cannot be cast as 'FillDataPattern'"),
    ("start-self-closing-int", lambda: tp.HtmlStartTag(T, T, [], 1, []), TypeError,
     "argument 'is_self_closing': 'int' object cannot be cast as 'bool'"),
    ("start-name-str", lambda: tp.HtmlStartTag(T, "img", [], True, []), TypeError,
     "argument 'name': 'str' object cannot be cast as 'Token'"),
    ("start-attrs-token", lambda: tp.HtmlStartTag(T, T, [T], True, []), TypeError,
     "argument 'attrs': 'Token' object cannot be cast as 'HtmlAttr'"),
    ("start-foreign-none", lambda: tp.HtmlStartTag(T, T, [], True, [], None), TypeError, "argument 'foreign_parts': "),
    ("end-comments-str", lambda: tp.HtmlEndTag(T, T, "x"), TypeError, "argument 'comments': "),
    ("end-comments-token", lambda: tp.HtmlEndTag(T, T, [T]), TypeError,
     "argument 'comments': 'Token' object cannot be cast as 'Comment'"),
    ("pattern-missing-rest", lambda: tp.FillDataPattern(T, None, []), TypeError,
     "FillDataPattern.__new__() missing 1 required positional argument: 'rest'"),
    ("pattern-whole-str", lambda: pattern(whole="x"), TypeError, "argument 'whole': 'str' object cannot be cast as 'Token'"),
    ("pattern-fields-token", lambda: pattern(fields=[T]), TypeError,
     "argument 'fields': 'Token' object cannot be cast as 'FillDataField'"),
    ("pattern-fields-none", lambda: pattern(fields=None), TypeError, "argument 'fields': "),
    ("pattern-fields-str", lambda: pattern(fields="ab"), TypeError, "argument 'fields': "),
    ("with-body-end-none", lambda: Node.WithBody(start_tag(), None, empty_template(), [], [], [], False), TypeError,
     "argument 'end_tag': 'NoneType' object cannot be cast as 'HtmlEndTag'"),
    ("with-body-body-list", lambda: Node.WithBody(start_tag(), end_tag(), [], [], [], [], False), TypeError,
     "argument 'body': 'list' object cannot be cast as 'Template'"),
    ("with-body-fills-int", lambda: Node.WithBody(start_tag(), end_tag(), empty_template(), [], [], [], 1), TypeError,
     "argument 'contains_fills': 'int' object cannot be cast as 'bool'"),
    ("self-closing-missing", lambda: Node.SelfClosing(start_tag(), [], [], []), TypeError,
     "Node_SelfClosing.__new__() missing 1 required positional argument: 'contains_fills'"),
    ("self-closing-token", lambda: Node.SelfClosing(T, [], [], [], False), TypeError,
     "argument 'start_tag': 'Token' object cannot be cast as 'HtmlStartTag'"),
    ("element-node-element", lambda: Element.Node(text_element()), TypeError,
     "argument '_0': 'TemplateElement_Text' object cannot be cast as 'Node'"),
    ("element-expr-text", lambda: Element.Expr(Text(T)), TypeError,
     "argument '_0': 'Text' object cannot be cast as 'Expr'"),
    ("element-missing", lambda: Element.Text(), TypeError,
     "TemplateElement_Text.__new__() missing 1 required positional argument: '_0'"),
    ("template-used-none", lambda: Template([], [], None, []), TypeError,
     "argument 'used_variables': 'NoneType' object cannot be cast as 'Sequence'"),
    ("template-elements-none", lambda: Template(None, [], [], []), TypeError,
     "argument 'elements': 'NoneType' object cannot be cast as 'Sequence'"),
    ("template-elements-empty-str", lambda: Template("", [], [], []), TypeError, "argument 'elements': "),
    ("template-bare-text", lambda: Template([Text(T)], [], [], []), TypeError,
     "argument 'elements': 'Text' object cannot be cast as 'TemplateElement'"),
    ("template-missing", lambda: Template([], [], []), TypeError,
     "Template.__new__() missing 1 required positional argument: 'slots'"),
    ("slot-required-int", lambda: tp.StaticNamedSlot(T, 1), TypeError,
     "argument 'required': 'int' object cannot be cast as 'bool'"),
    ("slot-required-str", lambda: tp.StaticNamedSlot(T, "yes"), TypeError, "argument 'required': "),
    ("slot-token-str", lambda: tp.StaticNamedSlot("x", True), TypeError,
     "argument 'token': 'str' object cannot be cast as 'Token'"),
    ("slot-missing", lambda: tp.StaticNamedSlot(T), TypeError,
     "StaticNamedSlot.__new__() missing 1 required positional argument: 'required'"),
]


@pytest.mark.parametrize("build, error, text", [c[1:] for c in CONSTRUCTION_ERRORS],
                         ids=[c[0] for c in CONSTRUCTION_ERRORS])
def test_construction_errors(build, error, text):
    with pytest.raises(error) as info:
        build()
    assert type(info.value) is error
    if text is not None:
        assert str(info.value).startswith(text)
        if not text.endswith(": "):
            assert str(info.value) == text


ACCEPTED = [
    ("bool-start-index", lambda: Token("x", True, 0, (1, 1)).start_index, 1),
    ("end-before-start-line-0", lambda: repr(Token("x", 5, 2, (0, 0))),
     "Token(content='x', start_index=5, end_index=2, line_col=(0, 0))"),
    ("index-protocol", lambda: Token("x", 0, type("I", (), {"__index__": lambda s: 7})(), (1, 1)).end_index, 7),
    ("largest-u32", lambda: Token("x", 2**32 - 1, 0, (1, 1)).start_index, 2**32 - 1),
    ("tuple-lists", lambda: Expr(T, T, (T, T), (Comment(T, T),)).used_variables, [T, T]),
    ("part-defaults", lambda: (lambda p: (p.ordinal, p.may_control_body))(tp.ForeignSourcePart(T, "p")), (0, False)),
    ("part-given", lambda: (lambda p: (p.ordinal, p.may_control_body))(tp.ForeignSourcePart(T, "p", 3, True)),
     (3, True)),
    ("quote-non-ascii", lambda: attr("\u00e9").quote_char, "\u00e9"),
    ("quote-astral", lambda: attr("\U0001F600").quote_char, "\U0001F600"),
    ("quote-str-subclass", lambda: attr(type("S", (str,), {})("'")).quote_char, "'"),
    ("pattern-none-is-omitted", lambda: attr(fill_data_pattern=None) == attr(), True),
    ("attr-foreign-empty-tuple", lambda: attr(foreign_parts=()) == attr(), True),
    ("start-foreign-empty-tuple", lambda: start_tag(foreign_parts=()) == start_tag(), True),
    ("pattern-no-shape", lambda: pattern().fields, []),
    ("pattern-whole-and-fields",
     lambda: len(pattern(whole=T, fields=[tp.FillDataField(T, T)]).fields), 1),
    ("template-none-lists", lambda: (lambda t: (t.elements, t.comments, t.used_variables, t.slots))(
        Template([], None, [], None)), ([], [], [], [])),
    ("slot-none", lambda: slot(None).required, None),
    ("slot-true", lambda: slot(True).required, True),
    ("end-tag-one-token-twice", lambda: (lambda e: (e.token == e.name, e.token is e.name))(tp.HtmlEndTag(T, T, [])),
     (True, False)),
    ("node-name-keeps-case", lambda: self_closing(start_tag("Div")).name, "Div"),
    ("node-name-same-variants", lambda: with_body(tag=start_tag("Div")).name == self_closing(start_tag("Div")).name,
     True),
    ("numpy-bool_-true", lambda: tp.ForeignSourcePart(T, "p", may_control_body=fake_scalar("bool_", truth=True))
     .may_control_body, True),
    ("numpy-bool-false", lambda: tp.StaticNamedSlot(T, fake_scalar("bool", truth=False)).required, False),
    ("element-node-variant", lambda: type(Element.Node(with_body())._0) is Node.WithBody, True),
]


@pytest.mark.parametrize("build, expected", [c[1:] for c in ACCEPTED], ids=[c[0] for c in ACCEPTED])
def test_accepted_values(build, expected):
    assert build() == expected


# --- properties ---------------------------------------------------------------------------------

def sample_objects():
    comment = Comment(tok("{# c #}"), tok(" c ", 2, 1, 3))
    part = tp.ForeignSourcePart(tok("<% x %>", 4, 1, 5), "legacy", 2, True)
    field = tp.FillDataField(tok("a"), tok("b"))
    fill = pattern(whole=tok("d"), fields=[field], rest=tok("r"))
    html_attr = attr("'", value=tok("'x'"), inner_value=tok("x"), comments=[comment], used_variables=[T],
                     fill_data_pattern=fill, foreign_parts=[part], kind=Kind.Template)
    tag = start_tag("div", [html_attr], False, foreign_parts=[part])
    body = Template([text_element(), Element.Expr(Expr(T, T, [T], [comment]))], [comment], [T], [slot(True)])
    node = Node.WithBody(tag, end_tag(), body, [T], [tok("i")], [comment], True)
    return {
        "Token": tok("it's"), "Comment": comment, "Text": Text(T), "Expr": Expr(T, T, [T], [comment]),
        "ForeignSourcePart": part, "HtmlAttr": html_attr, "FillDataField": field, "FillDataPattern": fill,
        "HtmlStartTag": tag, "HtmlEndTag": tp.HtmlEndTag(T, T, [comment]), "StaticNamedSlot": slot(False),
        "Template": Template([Element.Node(node), Element.Foreign(part)], [comment], [T], [slot(None)]),
        "Node_WithBody": node, "Node_SelfClosing": self_closing(tag, True),
    }


FIELDS = {
    "Token": ["content", "start_index", "end_index", "line_col"], "Comment": ["token", "value"], "Text": ["token"],
    "Expr": ["token", "value", "used_variables", "comments"],
    "ForeignSourcePart": ["token", "provider", "ordinal", "may_control_body"],
    "HtmlAttr": ["token", "key", "value", "inner_value", "quote_char", "kind", "comments", "used_variables",
                 "fill_data_pattern", "foreign_parts"],
    "FillDataField": ["source", "target"], "FillDataPattern": ["token", "whole", "fields", "rest"],
    "HtmlStartTag": ["token", "name", "attrs", "is_self_closing", "comments", "foreign_parts"],
    "HtmlEndTag": ["token", "name", "comments"], "StaticNamedSlot": ["token", "required"],
    "Template": ["elements", "comments", "used_variables", "slots"],
    "Node_WithBody": list(Node.WithBody.__match_args__), "Node_SelfClosing": list(Node.SelfClosing.__match_args__),
}
FIELD_WISE = [n for n in FIELDS if not n.startswith("Node_")]


@pytest.mark.parametrize("name", FIELD_WISE)
def test_rebuilding_from_the_properties_gives_an_equal_object(name):
    obj = sample_objects()[name]
    rebuilt = type(obj)(**{f: getattr(obj, f) for f in FIELDS[name]})
    assert rebuilt == obj and rebuilt is not obj
    assert repr(rebuilt) == repr(obj)


@pytest.mark.parametrize("name, field", [(n, f) for n in FIELDS for f in FIELDS[n]
                                         if not isinstance(getattr(sample_objects()[n], f), (int, str, tuple))])
def test_every_read_is_a_fresh_copy(name, field):
    obj = sample_objects()[name]
    first, second = getattr(obj, field), getattr(obj, field)
    assert first is not second
    if (name, field) != ("Template", "elements"):  # element objects compare by identity
        assert first == second
    if isinstance(first, list):
        first.append(None)
        assert len(getattr(obj, field)) == len(second)


def test_nested_reads_copy_the_whole_subtree():
    template = sample_objects()["Template"]
    node = template.elements[0]._0
    assert node.body == node.body and node.body is not node.body
    assert node.body.elements[1][0].used_variables == [T]
    assert template.elements != template.elements  # distinct element objects, compared by identity
    assert Template(template.elements, template.comments, template.used_variables, template.slots) == template


def test_kind_reads_are_new_members_equal_to_the_class_attribute():
    html_attr = attr(kind=Kind.Expression)
    assert html_attr.kind == Kind.Expression and html_attr.kind is not Kind.Expression
    assert html_attr.kind is not html_attr.kind
    assert Kind.Static is Kind.Static
    assert [int(k) for k in (Kind.Static, Kind.Expression, Kind.Template, Kind.Meta)] == [0, 1, 2, 3]


@pytest.mark.parametrize("action, error", [
    (lambda t: setattr(t, "content", "y"), AttributeError),
    (lambda t: delattr(t, "content"), AttributeError),
    (lambda t: setattr(t, "other", 1), AttributeError),
    (lambda t: weakref.ref(t), TypeError),
    (lambda t: copy.copy(t), TypeError),
    (lambda t: copy.deepcopy(t), TypeError),
    (lambda t: pickle.dumps(t), TypeError),
])
def test_objects_are_read_only_and_refuse_copy_protocols(action, error):
    for obj in (tok("x"), empty_template(), self_closing()):
        with pytest.raises(error):
            action(obj)


# --- equality and hashing -----------------------------------------------------------------------

EQUALITY = [
    ("token-same", tok("x"), tok("x"), True),
    ("token-offset", tok("x"), tok("x", 1), False),
    ("token-line", tok("x"), tok("x", 0, 2), False),
    ("token-column", tok("x"), tok("x", 0, 1, 2), False),
    ("token-vs-int", tok("x"), 5, False),
    ("text-vs-token", Text(T), T, False),
    ("text-same", Text(T), Text(tok("x")), True),
    ("comment-value-line", Comment(T, T), Comment(T, tok("x", 0, 2)), False),
    ("expr-variable-order", Expr(T, T, [tok("a"), tok("b")], []), Expr(T, T, [tok("b"), tok("a")], []), False),
    ("part-flag", tp.ForeignSourcePart(T, "p"), tp.ForeignSourcePart(T, "p", may_control_body=True), False),
    ("attr-quote", attr(None), attr('"'), False),
    ("attr-same", attr('"'), attr('"'), True),
    ("attr-kind", attr(kind=Kind.Static), attr(kind=Kind.Meta), False),
    ("pattern-field-order", pattern(fields=[tp.FillDataField(tok("a"), tok("a")), tp.FillDataField(T, T)]),
     pattern(fields=[tp.FillDataField(T, T), tp.FillDataField(tok("a"), tok("a"))]), False),
    ("pattern-rest", pattern(), pattern(rest=T), False),
    ("start-attr-order", start_tag(attrs=[attr("'"), attr('"')]), start_tag(attrs=[attr('"'), attr("'")]), False),
    ("start-self-closing", start_tag(self_closing=True), start_tag(self_closing=False), False),
    ("end-name-column", end_tag(), end_tag(col_of_name=14), False),
    ("slot-none-false", slot(None), slot(False), False),
    ("slot-none-none", slot(None), slot(None), True),
    ("template-comments-only", Template([], [Comment(T, T)], [], []), empty_template(), False),
    ("template-equal-nodes", Template([Element.Node(with_body())], [], [], []),
     Template([Element.Node(with_body())], [], [], []), True),
    ("template-equal-texts", Template([text_element()], [], [], []), Template([text_element()], [], [], []), True),
    ("template-text-column", Template([text_element()], [], [], []), Template([text_element(col=2)], [], [], []),
     False),
    ("template-nested-token",
     Template([Element.Node(with_body(Template([text_element()], [], [], [])))], [], [], []),
     Template([Element.Node(with_body(Template([text_element(col=2)], [], [], [])))], [], [], []), False),
    ("template-variant", Template([Element.Node(with_body())], [], [], []),
     Template([Element.Node(self_closing())], [], [], []), False),
    ("kind-same", Kind.Meta, Kind.Meta, True),
    ("kind-other", Kind.Meta, Kind.Static, False),
    ("kind-vs-int", Kind.Static, 0, False),
    ("int-vs-kind", 0, Kind.Static, False),
]


@pytest.mark.parametrize("left, right, equal", [c[1:] for c in EQUALITY], ids=[c[0] for c in EQUALITY])
def test_field_wise_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


@pytest.mark.parametrize("name", FIELD_WISE + ["HtmlAttrKind"])
def test_field_wise_classes_are_unhashable_and_unordered(name):
    obj = Kind.Static if name == "HtmlAttrKind" else sample_objects()[name]
    assert type(obj).__hash__ is None
    with pytest.raises(TypeError):
        hash(obj)
    for op in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert getattr(obj, op)(obj) is NotImplemented
    with pytest.raises(TypeError):
        obj < obj  # noqa: B015


IDENTITY = [
    ("Node_WithBody", lambda: with_body()),
    ("Node_SelfClosing", lambda: self_closing()),
    ("TemplateElement_Text", lambda: text_element()),
    ("TemplateElement_Node", lambda: Element.Node(self_closing())),
    ("TagRules", lambda: tp.TagRules()),
    ("ForeignSpan", lambda: tp.ForeignSpan(0, 1, "p")),
    ("ParseOptions", lambda: tp.ParseOptions()),
]


@pytest.mark.parametrize("build", [c[1] for c in IDENTITY], ids=[c[0] for c in IDENTITY])
def test_identity_classes_are_equal_only_to_themselves_and_hashable(build):
    first, second = build(), build()
    assert first == first and not (first != first)
    assert first != second and not (first == second)
    assert len({first, second, first}) == 2
    assert hash(first) == hash(first)


def test_node_bodies_nest_at_most_1024_levels():
    template = empty_template()
    for _ in range(1024):
        node = with_body(template)
        template = Template([Element.Node(node)], [], [], [])
    with pytest.raises(ValueError) as info:
        with_body(template)
    assert str(info.value) == "node bodies nest more than 1024 levels deep"
    copy_of = Template(template.elements, [], [], [])
    assert copy_of == template and repr(copy_of) == repr(template)
    assert repr(template).count("WithBody {") == 1024


# --- representations ----------------------------------------------------------------------------

TOKEN_HI = 'Token { content: "hi", start_index: 0, end_index: 2, line_col: (1, 1) }'
IMG_TAG = ('HtmlStartTag { token: Token { content: "<img/>", start_index: 0, end_index: 6, line_col: (1, 1) }, '
           'name: Token { content: "img", start_index: 1, end_index: 4, line_col: (1, 2) }, attrs: [], '
           'is_self_closing: true, comments: [], foreign_parts: [] }')
REPRS = [
    ("token-raw-apostrophe", tok("it's"), "Token(content='it's', start_index=0, end_index=4, line_col=(1, 1))"),
    ("token-raw-line-feed", tok("a\nb"), "Token(content='a\nb', start_index=0, end_index=3, line_col=(1, 1))"),
    ("text", Text(tok("Hello")),
     'Text(token=Token { content: "Hello", start_index: 0, end_index: 5, line_col: (1, 1) })'),
    ("text-escapes", Text(Token('"\\\t\x00\x1b\xa0\u0301\u00e9\'', 0, 0, (1, 1))),
     'Text(token=Token { content: "\\"\\\\\\t\\0\\u{1b}\\u{a0}\\u{301}\u00e9\'", start_index: 0, end_index: 0, '
     'line_col: (1, 1) })'),
    ("comment-line-feed", Comment(T, tok("\n")),
     'Comment(token=Token { content: "x", start_index: 0, end_index: 1, line_col: (1, 1) }, '
     'value=Token { content: "\\n", start_index: 0, end_index: 1, line_col: (1, 1) })'),
    ("expr", Expr(tok("{{x}}"), tok("x", 2, 1, 3), [tok("x", 2, 1, 3)], []),
     'Expr(token=Token { content: "{{x}}", start_index: 0, end_index: 5, line_col: (1, 1) }, '
     'value=Token { content: "x", start_index: 2, end_index: 3, line_col: (1, 3) }, '
     'used_variables=[Token { content: "x", start_index: 2, end_index: 3, line_col: (1, 3) }], comments=[])'),
    ("foreign-part", tp.ForeignSourcePart(tok("<% x %>", 4, 1, 5), "legacy"),
     'ForeignSourcePart(token=Token { content: "<% x %>", start_index: 4, end_index: 11, line_col: (1, 5) }, '
     'provider="legacy", ordinal=0, may_control_body=false)'),
    ("foreign-part-quote-flag", tp.ForeignSourcePart(T, 'a"b', may_control_body=True),
     'ForeignSourcePart(token=Token { content: "x", start_index: 0, end_index: 1, line_col: (1, 1) }, '
     'provider="a\\"b", ordinal=0, may_control_body=true)'),
    ("kind", Kind.Expression, "HtmlAttrKind::Expression"),
    ("attr-quoted", tp.HtmlAttr(Token("id='x'", 3, 9, (1, 4)), Token("id", 3, 5, (1, 4)), Token("'x'", 6, 9, (1, 7)),
                                Token("x", 7, 8, (1, 8)), "'", Kind.Static, [], []),
     'HtmlAttr(token=Token { content: "id=\'x\'", start_index: 3, end_index: 9, line_col: (1, 4) }, '
     'key=Token { content: "id", start_index: 3, end_index: 5, line_col: (1, 4) }, '
     'value=Some(Token { content: "\'x\'", start_index: 6, end_index: 9, line_col: (1, 7) }), '
     'inner_value=Some(Token { content: "x", start_index: 7, end_index: 8, line_col: (1, 8) }), '
     "quote_char=Some('\\''), kind=Static, comments=[], used_variables=[], fill_data_pattern=None, "
     "foreign_parts=[])"),
    ("attr-double-quote-expression", attr('"', kind=Kind.Expression, fill_data_pattern=pattern(whole=T)),
     'HtmlAttr(token=Token { content: "a", start_index: 0, end_index: 1, line_col: (1, 1) }, '
     'key=Token { content: "a", start_index: 0, end_index: 1, line_col: (1, 1) }, value=None, inner_value=None, '
     "quote_char=Some('\"'), kind=Expression, comments=[], used_variables=[], "
     'fill_data_pattern=Some(FillDataPattern { token: Token { content: "data", start_index: 0, end_index: 4, '
     'line_col: (1, 1) }, whole: Some(Token { content: "x", start_index: 0, end_index: 1, line_col: (1, 1) }), '
     'fields: [], rest: None }), foreign_parts=[])'),
    ("pattern-whole", pattern(whole=tok("hi")),
     'FillDataPattern(token=Token { content: "data", start_index: 0, end_index: 4, line_col: (1, 1) }, '
     f'whole=Some({TOKEN_HI}), fields=[], rest=None)'),
    ("field", tp.FillDataField(tok("hi"), tok("hi")), f"FillDataField(source={TOKEN_HI}, target={TOKEN_HI})"),
    ("start-tag-empty", tp.HtmlStartTag(tok("hi"), tok("hi"), [], False, []),
     f"HtmlStartTag(token={TOKEN_HI}, name={TOKEN_HI}, attrs=[], is_self_closing=false, comments=[], "
     "foreign_parts=[])"),
    ("end-tag", end_tag(),
     'HtmlEndTag(token=Token { content: "</div>", start_index: 10, end_index: 16, line_col: (1, 11) }, '
     'name=Token { content: "div", start_index: 12, end_index: 15, line_col: (1, 13) }, comments=[])'),
    ("end-tag-comment", tp.HtmlEndTag(tok("hi"), tok("hi"), [Comment(tok("hi"), tok("hi"))]),
     f"HtmlEndTag(token={TOKEN_HI}, name={TOKEN_HI}, comments=[Comment {{ token: {TOKEN_HI}, value: {TOKEN_HI} }}])"),
    ("self-closing", self_closing(),
     f"Node::SelfClosing(start_tag={IMG_TAG}, used_variables=[], introduced_variables=[], comments=[])"),
    ("with-body", Node.WithBody(start_tag(), end_tag(), empty_template(), [tok("hi")], [], [], True),
     f"Node::WithBody(start_tag={IMG_TAG}, end_tag=HtmlEndTag {{ token: Token {{ content: \"</div>\", "
     'start_index: 10, end_index: 16, line_col: (1, 11) }, name: Token { content: "div", start_index: 12, '
     'end_index: 15, line_col: (1, 13) }, comments: [] }, '
     "body=Template { elements: [], comments: [], used_variables: [], slots: [] }, "
     f"used_variables=[{TOKEN_HI}], introduced_variables=[], comments=[])"),
    ("element-text", text_element(), f"TemplateElement::Text(Text {{ token: {TOKEN_HI} }})"),
    ("element-node", Element.Node(self_closing()),
     f"TemplateElement::Node(SelfClosing {{ start_tag: {IMG_TAG}, used_variables: [], introduced_variables: [], "
     "comments: [], contains_fills: false })"),
    ("element-foreign", Element.Foreign(tp.ForeignSourcePart(tok("hi"), "p")),
     f'TemplateElement::Foreign(ForeignSourcePart {{ token: {TOKEN_HI}, provider: "p", ordinal: 0, '
     "may_control_body: false })"),
    ("template-empty", Template([], None, [], None), "Template(elements=[], used_variables=[], slots=[])"),
    ("template-no-comments", Template([text_element()], [Comment(T, T)], [tok("hi")], [slot(True)]),
     f"Template(elements=[Text(Text {{ token: {TOKEN_HI} }})], used_variables=[{TOKEN_HI}], "
     'slots=[StaticNamedSlot { token: Token { content: "main", start_index: 0, end_index: 4, line_col: (1, 1) }, '
     "required: Some(true) }])"),
    ("slot-none", slot(None),
     'StaticNamedSlot(token=Token { content: "main", start_index: 0, end_index: 4, line_col: (1, 1) }, '
     "required=None)"),
    ("slot-true", tp.StaticNamedSlot(Token("main", 14, 18, (1, 15)), True),
     'StaticNamedSlot(token=Token { content: "main", start_index: 14, end_index: 18, line_col: (1, 15) }, '
     "required=Some(true))"),
]


@pytest.mark.parametrize("obj, text", [c[1:] for c in REPRS], ids=[c[0] for c in REPRS])
def test_repr(obj, text):
    assert repr(obj) == text


def test_node_repr_leaves_out_contains_fills_that_the_element_debug_form_keeps():
    node = self_closing(fills=True)
    assert "contains_fills" not in repr(node)
    assert repr(Element.Node(node)).endswith("contains_fills: true })")


# --- class families, indexing and pattern matching ----------------------------------------------

def test_union_families():
    assert Node.WithBody.__name__ == "Node_WithBody" and Node.SelfClosing.__name__ == "Node_SelfClosing"
    assert Node.WithBody.__base__ is Node and issubclass(Node.SelfClosing, Node)
    assert Node.WithBody is Node.WithBody and Element.Text is Element.Text
    assert [Element.Node.__name__, Element.Expr.__name__, Element.Text.__name__, Element.Foreign.__name__] == [
        "TemplateElement_Node", "TemplateElement_Expr", "TemplateElement_Text", "TemplateElement_Foreign"]
    assert all(issubclass(v, Element) for v in (Element.Node, Element.Expr, Element.Text, Element.Foreign))
    for name in ("Node_WithBody", "Node_SelfClosing", "TemplateElement_Text"):
        assert not hasattr(tp, name)
    node = with_body()
    assert type(node) is Node.WithBody and isinstance(node, Node) and isinstance(self_closing(), Node)
    assert Node.WithBody.__doc__ is None and Element.Expr.__doc__ is None
    assert Node.WithBody.__text_signature__ == (
        "(start_tag, end_tag, body, used_variables, introduced_variables, comments, contains_fills)")
    assert Element.Foreign.__text_signature__ == "(_0)"
    assert "__repr__" in vars(Node) and "__repr__" not in vars(Node.WithBody)
    assert "__len__" not in vars(Node.WithBody) and "__getitem__" not in vars(Node.WithBody)


@pytest.mark.parametrize("cls", [Node, Element, Kind, tp.ParseDiagnostic])
def test_classes_without_constructor_refuse_instantiation(cls):
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("base, allowed", [
    (Node, True), (Element, True), (Node.WithBody, False), (Node.SelfClosing, False), (Element.Expr, False),
    (Token, False), (Kind, False), (Template, False), (tp.TagRules, False), (tp.ForeignSpan, False),
    (tp.ParseDiagnostic, False),
])
def test_which_classes_can_be_subclassed(base, allowed):
    if allowed:
        sub = type("Sub", (base,), {})
        with pytest.raises(TypeError):
            sub()  # the base has no constructor, so neither has the subclass
        with pytest.raises(TypeError):
            object.__new__(sub)
    else:
        with pytest.raises(TypeError):
            type("Sub", (base,), {})


ELEMENT = text_element()
INDEXING = [
    ("zero", 0, None), ("false", False, None), ("true", True, IndexError), ("one", 1, IndexError),
    ("negative", -1, OverflowError), ("2**32", 2**32, OverflowError), ("slice", slice(0, 1), TypeError),
    ("str", "0", TypeError),
]


@pytest.mark.parametrize("index, error", [c[1:] for c in INDEXING], ids=[c[0] for c in INDEXING])
def test_template_element_indexing(index, error):
    if error is None:
        value = ELEMENT[index]
        assert value == ELEMENT._0 and value is not ELEMENT[index]
        return
    with pytest.raises(error) as info:
        ELEMENT[index]
    if error is IndexError:
        assert str(info.value) == "tuple index out of range"
    if error is TypeError:
        assert str(info.value).startswith("argument 'idx': ")
    if index == 2**32:
        assert str(info.value) == "out of range integral type conversion attempted"


def test_template_element_is_a_one_item_tuple():
    text = Text(tok("hi"))
    element = Element.Text(text)
    assert len(element) == 1 and list(element) == [text]
    (value,) = element
    assert value == text and element[0] is not element._0
    node_element = Element.Node(self_closing())
    assert node_element._0 != node_element._0  # nodes compare by identity
    assert type(node_element._0) is Node.SelfClosing


def describe(value):
    match value:
        case Node.WithBody(start, end, body, used, introduced, comments, fills):
            return ("with-body", start.name.content, end.name.content, len(body.elements), used, introduced,
                    comments, fills)
        case Node.SelfClosing(start_tag=start):
            return ("self-closing", start.name.content)
        case Element.Expr(expr):
            return ("expr", expr.value.content)
        case [single]:
            return ("sequence", single)
        case Element():
            return ("element", type(value).__name__)
        case Text(token=Token(content=content)):
            return ("text", content)
    return None


@pytest.mark.parametrize("value, expected", [
    (with_body(Template([text_element()], [], [], [])), ("with-body", "div", "div", 1, [], [], [], False)),
    (self_closing(), ("self-closing", "img")),
    (Element.Expr(Expr(T, tok("y"), [], [])), ("expr", "y")),
    (text_element(), ("element", "TemplateElement_Text")),
    (Text(tok("hi")), ("text", "hi")),
])
def test_pattern_matching(value, expected):
    assert describe(value) == expected


def test_a_class_pattern_on_node_matches_both_variants():
    for node in (with_body(), self_closing()):
        match node:
            case Node(name=name):
                assert name in ("div", "img")
            case _:
                pytest.fail("Node did not match")


# --- docstrings ---------------------------------------------------------------------------------

@pytest.mark.parametrize("obj, doc", [
    (Token, "Represents a section in the template string.\n\nThe section may represent anything from variable "
            "references, Python expressions,\nentire components or tags, plain text, or even comments."),
    (Comment, "Represents a template comment like `{# ... #}` or `<!-- ... -->`\n\n- `{# ... #}` comments are NOT "
              "included in the output.\n- `<!-- ... -->` comments ARE included in the output, and treated as text."),
    (Text, "Represents plain text in a template"),
    (Expr, "Represents a template expression `{{ ... }}`"),
    (tp.ForeignSourcePart, "Original source owned by an installed external template provider."),
    (Kind, "The kind of HTML attribute, determining how it should be processed"),
    (tp.HtmlAttr, "Represents an HTML attribute\n\nAttributes can be:\n- Key-value pairs: `key=\"value\"`, "
                  "`key='value'`, `key=value`\n- Boolean attributes: `disabled` (no value)"),
    (tp.FillDataPattern, "Parsed binding form for a `<y-fill>` `data` attribute."),
    (tp.FillDataField, "One source-to-target field in a `<y-fill data=\"{ ... }\">` binding."),
    (tp.HtmlStartTag, "Represents an HTML tag (start tag, or self-closing tag)"),
    (tp.HtmlEndTag, "Represents an HTML end tag"),
    (Node, "Represents a node in the template tree (AST version)\n\nA node can be:\n- An HTML element: "
           "`<div>...</div>`, `<img/>`\n- A component: `<y-MyComp>...</y-MyComp>`, `<y-img/>`"),
    (Element, "Represents a single element in a template"),
    (Template, "Represents a complete parsed template"),
    (Token.content, "String content of the token"),
    (Comment.token, "Token containing the entire comment span including `{# #}` or `<!-- ... -->` delimiters"),
    (Expr.value, "A single value inside the expression with optional filters"),
    (tp.HtmlAttr.foreign_parts, "Foreign source ranges wholly contained in this attribute's value.\n"
                                "Empty attributes retain the legacy representation."),
    (tp.HtmlAttr.quote_char, "Whether the value is quoted, e.g. `key=\"value\"` or `key='value'`"),
    (tp.FillDataPattern.whole, "Variable receiving the whole slot-data record, for `data=\"data\"`."),
    (tp.HtmlStartTag.foreign_parts, "Foreign source ranges between attributes. Foreign ranges inside\n"
                                    "attribute values live on the corresponding `HtmlAttr`."),
    (Node.name, "Get the name of the node"),
    (Template.slots, "All slots defined by `<y-slot>` tags (with static names) found in the template "
                     "(at any nesting level)"),
    (tp.StaticNamedSlot.required, "Whether this slot is required\n- `None`: unknown (no explicit `required` "
                                  "attribute, but has `y-bind` or `y-required`)\n- `Some(true)`: required (has "
                                  "`required` attribute)\n- `Some(false)`: not required (no `required` attribute, "
                                  "nor `y-bind`, nor `y-required`)"),
    (tp.ForeignSourcePart.token, None),
    (Node.WithBody.body, None),
    (Element.Text._0, None),
])
def test_docstrings(obj, doc):
    assert obj.__doc__ == doc


def test_static_named_slot_docstring_frames_its_example():
    doc = tp.StaticNamedSlot.__doc__
    assert doc.startswith("Represents a slot WITH KNOWN NAME, defined by a `<y-slot>` tag\n\n"
                          "At runtime, this will be used to validate whether the slots defined in the template\n"
                          "match the slots defined on the component.\n\nE.g. if we had Python component:\n```py\n")
    assert "```html\n<y-table>" in doc and '"bar"' in doc and '"fee"' in doc
