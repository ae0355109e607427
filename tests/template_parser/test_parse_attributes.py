"""Tag attributes: kinds, values and quotes, metadata attributes, bare markers, and
template-valued attributes."""

import pytest

from parse_helpers import failure, names, node_of, parse, tp

Kind = tp.HtmlAttrKind


def attrs_of(source):
    return node_of(parse(source).elements[0]).start_tag.attrs


def test_unquoted_and_quoted_values():
    unquoted, empty, single = attrs_of("<div class=a title=\"\" data-x='q'></div>")
    assert unquoted.value == unquoted.inner_value and unquoted.quote_char is None
    assert unquoted.value.content == "a"
    assert (empty.value.content, empty.inner_value.content) == ('""', "")
    assert empty.inner_value.start_index == empty.value.start_index + 1
    assert single.quote_char == "'" and single.inner_value.content == "q"
    assert [a.kind for a in (unquoted, empty, single)] == [Kind.Static] * 3


@pytest.mark.parametrize("source, kind, used", [
    ('<div y-show="user.name"></div>', Kind.Expression, ["user"]),
    ('<div :y-a="x" @click="go()"></div>', Kind.Static, []),
    ('<div Y-a="x"></div>', Kind.Static, []),
    ('<div #y-key="item.id"></div>', Kind.Meta, ["item"]),
    ("<div #y-ignore></div>", Kind.Meta, []),
    ('<div y-content="<>Hi {{ title }}</>"></div>', Kind.Template, ["title"]),
    ('<div y-content="  <y-card />  "></div>', Kind.Template, []),
    ('<div y-content="<br>"></div>', Kind.Template, []),
])
def test_attribute_kinds(source, kind, used):
    attr = attrs_of(source)[0]
    assert attr.kind == kind
    assert names(attr.used_variables) == used


def test_expression_attribute_positions():
    attr = attrs_of('<div\n  y-show="a and b"></div>')[0]
    a, b = attr.used_variables
    assert (a.start_index, a.line_col) == (15, (2, 11))
    assert (b.start_index, b.line_col) == (21, (2, 17))


def test_template_value_variable_is_at_its_root_position():
    source = '<div y-content="<>Hi {{ title }}</>"></div>'
    (title,) = attrs_of(source)[0].used_variables
    assert source[title.start_index:title.end_index] == "title"


def test_template_value_slot_is_handed_up():
    t = parse('<div y-content="<><y-slot name=\'a\'></y-slot></>"></div>')
    assert [s.token.content for s in t.slots] == ["a"]


@pytest.mark.parametrize("source, message", [
    ('<div y-else=""></div>', "'y-else' takes no value. Write it as a bare control-flow marker."),
    ('<div y-empty="x"></div>', "'y-empty' takes no value. Write it as a bare control-flow marker."),
    ('<div #y-key=" "></div>',
     "'#y-key' must have an expression value whose result is the node's key, e.g. #y-key=\"item.id\"."),
    ("<div #y-key></div>",
     "'#y-key' must have an expression value whose result is the node's key, e.g. #y-key=\"item.id\"."),
    ('<div #y-ignore="1"></div>',
     "'#y-ignore' takes no value. Write the bare marker ('#y-ignore') to opt the element subtree or component range "
     "out of morphing."),
    ("<div #y-foo></div>",
     "Unknown '#y-*' attribute '#y-foo'. The '#y-*' channel is reserved for framework metadata about the node, and "
     "has exactly two members: '#y-key' and '#y-ignore'."),
    ('<div y-if="<>x</>"></div>', "'y-if' condition must be an expression; template values are not allowed."),
    ('<div y-for="<>x</>"></div>', "'y-for' must contain a for-loop clause expression; template values are not allowed."),
])
def test_attribute_refusals(source, message):
    assert failure(source, error=SyntaxError)[1] == message


def test_non_void_start_tag_value_is_a_python_expression():
    _, text = failure('<div y-content="<p>x</p>"></div>')
    assert text.startswith("Failed to parse expression: ")
    assert attrs_of('<div y-content="<><p>x</p></>"></div>')[0].kind == Kind.Template


def test_less_than_digit_is_never_a_template():
    attr = attrs_of('<div y-a="a <1"></div>')[0]
    assert attr.kind == Kind.Expression


def test_bare_marker_is_an_expression_attribute_without_value():
    t = parse('<div y-if="a"></div><div y-else></div>')
    (attr,) = node_of(t.elements[1]).start_tag.attrs
    assert (attr.kind, attr.value, attr.inner_value) == (Kind.Expression, None, None)


def test_attribute_comments_reach_self_closing_nodes_but_not_void_elements():
    void = node_of(parse('<br y-c="<>{# c #}</>">').elements[0])
    assert [c.token.content for c in void.start_tag.attrs[0].comments] == ["{# c #}"]
    assert void.comments == []
    closing = node_of(parse('<x-a {# t #} y-c="<>{# c #}</>" />').elements[0])
    assert [c.token.content for c in closing.comments] == ["{# t #}", "{# c #}"]
    with_body = node_of(parse('<p y-c="<>{# c #}</>">{# b #}</p>').elements[0])
    assert [c.token.content for c in with_body.comments] == ["{# c #}"]
