"""The element loop: text, comments, expressions, tags and the tag stack, raw blocks, text
containers, node bodies and the nesting limit."""

import pytest

from parse_helpers import element_kinds, failure, names, node_of, parse


def test_text_expression_and_comment_positions():
    t = parse("a\n\n    {{ x +\n y }} {# note #}")
    kinds = element_kinds(t)
    assert kinds == ["TemplateElement_Text", "TemplateElement_Expr", "TemplateElement_Text"]
    expr = t.elements[1][0]
    assert expr.token.content == "{{ x +\n y }}"
    assert (expr.token.start_index, expr.token.line_col) == (7, (3, 5))
    assert expr.value.content.startswith("x +")
    x, y = expr.used_variables
    assert (x.content, x.start_index, x.line_col) == ("x", 10, (3, 8))
    assert (y.content, y.start_index, y.line_col) == ("y", 15, (4, 2))
    (comment,) = t.comments
    assert comment.token.content == "{# note #}"
    assert (comment.value.content, comment.value.start_index, comment.value.line_col) == (" note ", 22, (4, 9))


def test_python_comment_inside_expression_reaches_the_inventory():
    t = parse("{{ a  # why\n}}")
    (expr,) = [e[0] for e in t.elements]
    assert [c.token.content for c in expr.comments] == ["# why"]
    assert [c.value.content for c in t.comments] == [" why"]
    assert t.comments[0].token.start_index == 6


def test_html_comment_is_text_and_a_comment():
    t = parse("<!-- hi -->")
    assert element_kinds(t) == ["TemplateElement_Text"]
    assert t.elements[0][0].token.content == "<!-- hi -->"
    assert t.comments[0].value.content == " hi "


def test_doctype_is_text():
    t = parse("<!DOCTYPE html>")
    assert t.elements[0][0].token.content == "<!DOCTYPE html>"


def test_columns_count_characters_and_crlf_counts_once():
    t = parse("é{{ a }}\r\nb\r{{ c }}")
    first = t.elements[1][0]
    assert (first.token.start_index, first.token.line_col) == (2, (1, 2))
    second = t.elements[3][0]
    assert second.token.line_col == (2, 3)


@pytest.mark.parametrize("prefix", ["é" * 127 + "a", "é" * 128, "aé" * 200, "x\n" + "😀" * 70, "\r\n" * 300 + "é" * 700])
def test_columns_on_long_lines_in_any_order_of_lookup(prefix):
    # A tag's inner comment is located before its name; both must count from the line's start.
    t = parse(prefix + '<p {# c #} a="1">{{ v }}</p>')
    line = prefix.count("\n") + 1
    column = len(prefix) - (prefix.rfind("\n") + 1) + 1
    node = node_of(t.elements[-1])
    assert node.start_tag.token.line_col == (line, column)
    assert node.start_tag.name.line_col == (line, column + 1)
    assert t.comments[0].token.line_col == (line, column + 3)
    assert node.start_tag.attrs[0].token.line_col == (line, column + 11)
    assert node.body.elements[0][0].token.line_col == (line, column + 17)
    assert t.used_variables[0].line_col == (line, column + 20)


@pytest.mark.parametrize("source, message, span", [
    ("<div><span></div>", "Mismatched tags: expected closing tag '</span>', found '</div>'", (11, 17)),
    ("</p>", "Unexpected closing tag '</p>': no matching opening tag", (0, 4)),
    ("<ul><li>text", "Unclosed tag <li>: expected </li> before end of template", (4, 8)),
    ("<br></br>", "Unexpected closing tag '</br>': no matching opening tag", (4, 9)),
    ('<div></div a="1">', "html_end_tag must not contain any attributes", (11, 16)),
    ("<y-raw/>", "Tag name 'y-raw' is reserved and cannot be used as a regular HTML tag. Use the special syntax instead.",
     (1, 6)),
])
def test_tag_stack_errors(source, message, span):
    exc, text = failure(source, error=SyntaxError)
    assert text == message
    assert (exc.diagnostic.start_index, exc.diagnostic.end_index) == span


def test_end_tags_match_ignoring_ascii_case_and_keep_their_spelling():
    (element,) = parse("<DIV>x</div>").elements
    node = node_of(element)
    assert (node.start_tag.name.content, node.end_tag.name.content) == ("DIV", "div")


@pytest.mark.parametrize("source", ["<br>", "<BR>", '<img src="a">'])
def test_void_elements_need_no_end_tag(source):
    node = node_of(parse(source).elements[0])
    assert type(node).__name__ == "Node_SelfClosing"
    assert node.start_tag.is_self_closing is False


def test_self_closing_tag():
    node = node_of(parse('<x-a b="1" {# c #} />').elements[0])
    assert type(node).__name__ == "Node_SelfClosing"
    assert node.start_tag.is_self_closing is True
    assert [c.token.content for c in node.comments] == ["{# c #}"]
    assert node.contains_fills is False


def test_template_comments_all_go_to_the_root_inventory():
    t = parse("{# a #}<div>{# b #}</div>")
    assert [c.token.content for c in t.comments] == ["{# a #}", "{# b #}"]
    body = node_of(t.elements[0]).body
    assert body.comments == [] and body.elements == []


def test_raw_block_keeps_its_body_as_text():
    t = parse("<y-raw>{{ name }} <b>{# x #}</y-raw>")
    node = node_of(t.elements[0])
    assert [e[0].token.content for e in node.body.elements] == ["{{ name }} <b>{# x #}"]
    assert t.used_variables == [] and t.comments == []


def test_raw_block_attributes_are_checked():
    _, text = failure('<y-raw a="1"></y-raw>')
    assert text == "Tag '<y-raw>' can only have the following attributes: ''. Found invalid attributes: a."


def test_script_body_is_text_with_expressions():
    t = parse("<script>if (a < b) { x() } {{ v }}</script>")
    node = node_of(t.elements[0])
    assert element_kinds(node.body) == ["TemplateElement_Text", "TemplateElement_Expr"]
    assert names(node.used_variables) == ["v"]


def test_title_body_and_style_comment():
    t = parse("<title>Hi {{ name }}!</title><style>a {}{# c #}</style>")
    title, style = (node_of(e) for e in t.elements)
    assert element_kinds(title.body) == ["TemplateElement_Text", "TemplateElement_Expr", "TemplateElement_Text"]
    assert names(title.used_variables) == ["name"]
    assert [c.token.content for c in style.body.comments] == ["{# c #}"]
    assert [c.token.content for c in t.comments] == ["{# c #}"]


def test_node_with_body_collects_variables_and_comments():
    t = parse('<div y-show="a">{{ b }}{{ b }}</div>')
    node = node_of(t.elements[0])
    assert names(node.used_variables) == ["b", "b", "a"]
    assert names(t.used_variables) == ["b", "b", "a"]


def test_nesting_limit():
    depth = 1024
    ok = "<div>" * depth + "</div>" * depth
    assert len(parse(ok).elements) == 1
    exc, text = failure("<div>" * (depth + 1) + "</div>" * (depth + 1), error=SyntaxError)
    assert text == "node bodies nest more than 1024 levels deep"
    assert exc.diagnostic.start_index == 5 * depth


def test_corpus_of_realistic_templates_parses_and_round_trips_tokens():
    pieces = [
        '<ul class="list">\n  <li y-for="item in items" #y-key="item.id">{{ item.name }}</li>\n</ul>\n',
        '<y-if cond="user">\n  <p>Hello {{ user.name }}</p>\n</y-if>\n<y-else>\n  <p>Anonymous</p>\n</y-else>\n',
        '<y-card title="x" y-subtitle="sub">\n  <y-fill name="body" data="{ row, **rest }">{{ row }}</y-fill>\n</y-card>\n',
        "<!-- note -->\n<script>let a = 1 < 2;</script>\n<textarea>{{ text }}</textarea>\n",
        '<y-for each="x in xs">{{ x }}</y-for><y-empty>none</y-empty>\n',
    ]
    for count in range(1, 6):
        source = "".join(pieces[:count]) * 3
        t = parse(source)
        stack = list(t.elements)
        while stack:
            element = stack.pop()[0]
            token = getattr(element, "token", None) or element.start_tag.token
            assert source.encode()[token.start_index:token.end_index].decode() == token.content
            body = getattr(element, "body", None)
            if body is not None:
                stack.extend(body.elements)
