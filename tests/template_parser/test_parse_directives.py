"""Directive attributes and their variables: y-for loops and clauses, y-fill bindings, conditions,
used-variable filtering and the shadowing checks."""

import pytest

from parse_helpers import failure, names, node_of, parse, tp

Kind = tp.HtmlAttrKind

COMPONENT = "<y-card>{}</y-card>"


def fill(attrs, body=""):
    node = node_of(parse(COMPONENT.format(f"<y-fill {attrs}>{body}</y-fill>")).elements[0])
    return node_of(node.body.elements[0])


def test_y_for_introduces_loop_variables_and_filters_its_body():
    node = node_of(parse('<y-for each="item in items">{{ item }}{{ total }}</y-for>').elements[0])
    assert names(node.introduced_variables) == ["item"]
    assert names(node.used_variables) == ["total", "items"]
    (each,) = node.start_tag.attrs
    assert (each.kind, names(each.used_variables)) == (Kind.Expression, ["items"])
    (item,) = node.introduced_variables
    assert (item.start_index, item.line_col) == (13, (1, 14))


def test_loop_clause_with_several_clauses_and_conditions():
    node = node_of(parse('<y-for each="x in range(3) for y in range(x) if x > y"></y-for>').elements[0])
    assert names(node.introduced_variables) == ["x", "y"]
    assert names(node.used_variables) == ["range", "range"]


@pytest.mark.parametrize("each, loop", [("a, *rest in rows", ["a", "rest"]), ("(a, b) in pairs", ["a", "b"])])
def test_loop_targets(each, loop):
    node = node_of(parse(f'<y-for each="{each}"></y-for>').elements[0])
    assert names(node.introduced_variables) == loop


@pytest.mark.parametrize("each, message", [
    ("[a, b] in pairs", "Invalid expression type in loop variable: expected variable name, tuple, or starred "
                        "expression, but found: List"),
    ("obj.attr in xs", "Invalid expression type in loop variable: expected variable name, tuple, or starred "
                       "expression, but found: Attribute"),
    ("item in items) + (1", "Tag '<y-for>' 'each' attribute must be a comprehension expression (e.g., 'target in "
                            "iterable' or 'x in range(3) for y in range(2) if x > y')."),
])
def test_loop_clause_refusals(each, message):
    assert failure(f'<y-for each="{each}"></y-for>')[1] == "Failed to parse 'each' attribute: " + message


def test_loop_clause_syntax_error_names_ranges_of_the_clause():
    _, text = failure('<y-for each="x in\n  (1 +)"></y-for>')
    assert text == "Failed to parse 'each' attribute: Parse error: invalid syntax at byte range 11..12: ')'"


def test_multi_line_clause_positions_count_within_the_clause():
    node = node_of(parse('<y-for each="a in\n  bs">{{ a }}</y-for>').elements[0])
    (bs,) = node.start_tag.attrs[0].used_variables
    assert (bs.content, bs.start_index, bs.line_col) == ("bs", 20, (2, 3))


@pytest.mark.parametrize("source, message", [
    ("<y-for></y-for>", "Tag '<y-for>' must have an 'each' attribute."),
    ("<y-for each></y-for>", "Tag '<y-for>' attribute 'each' must have a value."),
    ('<y-for each="x, x in xs"></y-for>',
     "Cannot define variable 'x' more than once in a '<y-for>' clause. Use a distinct name for each loop target."),
    ('<y-if cond="a" y-bind="b"></y-if>',
     "'y-bind' is not supported directly on '<y-if>'. Put the spread on an element or component inside it, or write "
     "control flow on the spread host (for example, '<div y-if=\"...\" y-bind=\"...\">')."),
])
def test_loop_and_control_refusals(source, message):
    assert failure(source)[1] == message


def test_y_for_attribute_on_an_element():
    t = parse('<li y-for="x in items" y-if="show" class="{{ x }}" y-title="x">{{ x }}</li>')
    node = node_of(t.elements[0])
    assert names(node.introduced_variables) == ["x"]
    assert names(node.start_tag.attrs[0].used_variables) == ["items"]
    assert names(node.used_variables) == ["items", "show"]


def test_y_for_attribute_is_first_parsed_as_an_expression():
    _, text = failure('<li y-for="x in a if x"></li>')
    assert text.startswith("Failed to parse expression: ")


def test_condition_is_an_expression_only_on_y_if():
    node = node_of(parse('<y-if cond="a.b"></y-if>').elements[0])
    assert node.start_tag.attrs[0].kind == Kind.Expression
    assert names(node.used_variables) == ["a"]
    assert node_of(parse('<div cond="a.b"></div>').elements[0]).start_tag.attrs[0].kind == Kind.Static


def test_fill_whole_binding():
    node = fill('name="a" data="item"', "{{ item }}")
    assert names(node.introduced_variables) == ["item"]
    pattern = node.start_tag.attrs[1].fill_data_pattern
    assert pattern.whole.content == "item" and pattern.fields == [] and pattern.rest is None
    assert node.used_variables == []


def test_fill_destructuring_binding():
    node = fill('name="a" data="{ a, b as c, **more }"')
    assert names(node.introduced_variables) == ["a", "c", "more"]
    pattern = node.start_tag.attrs[1].fill_data_pattern
    assert [(f.source.content, f.target.content) for f in pattern.fields] == [("a", "a"), ("b", "c")]
    assert pattern.rest.content == "more"
    assert pattern.token.content == "{ a, b as c, **more }"


def test_fill_fallback_and_bind_order():
    assert names(fill('name="a" fallback="fb" data="d"').introduced_variables) == ["fb", "d"]
    assert fill('name="a" data="d" fallback="fb" y-bind="x"').introduced_variables == []


@pytest.mark.parametrize("data, message", [
    ("{ a, a as b }", "Cannot read slot-data field 'a' more than once in a <y-fill> data binding."),
    ("{ a, b as a }", "Cannot define variable 'a' more than once in a <y-fill> data binding."),
    ("{ **more, a }", "The '**rest' binding must be the last item in a <y-fill> data binding."),
    ("None", '<y-fill> data bindings require valid Python identifiers, got "None".'),
    ("lambda", '<y-fill> data bindings require valid Python identifiers, got "lambda".'),
    ("1x", "Invalid <y-fill> data binding. Use a variable name or one-level destructuring such as '{ root_attrs, "
           "table_attrs as inner_table_attrs, **rest }'."),
])
def test_fill_binding_refusals(data, message):
    assert failure(COMPONENT.format(f'<y-fill name="s" data="{data}"></y-fill>'))[1] == message


def test_fill_binding_define_twice_is_located_at_the_second_name():
    source = COMPONENT.format('<y-fill name="s" data="{ a, b as a }"></y-fill>')
    exc, _ = failure(source)
    assert exc.diagnostic.start_index == source.index("as a") + 3


def test_fill_binding_and_fallback_with_one_name():
    source = COMPONENT.format('<y-fill name="s" data="x" fallback="x"></y-fill>')
    exc, text = failure(source)
    assert text == "Cannot define variable 'x' more than once in tag '<y-fill>'. Use a distinct name for each binding."
    assert exc.diagnostic.start_index == source.rindex("x")


@pytest.mark.parametrize("source", [
    '<y-for each="x in xs"><y-for each="x in ys"></y-for></y-for>',
    '{{ user }}<y-for each="user in users"></y-for>',
    '<y-for each="ｘ in xs"><y-for each="x in ys"></y-for></y-for>',
])
def test_shadowing_is_refused(source):
    _, text = failure(source)
    assert "variable name is already taken. Variable shadowing is not allowed, use a different name." in text


def test_sibling_loops_may_reuse_a_name():
    parse('<y-for each="x in a"></y-for><y-for each="x in b"></y-for>')


TAKEN = " - variable name is already taken. Variable shadowing is not allowed, use a different name."
FILL_TWICE = "Cannot define variable 'v' more than once in tag '<y-fill>'. Use a distinct name for each binding."


def nth_index(text, needle, n):
    at = -1
    for _ in range(n + 1):
        at = text.index(needle, at + 1)
    return at


# (source, message, needle, n): the error points at the n-th occurrence of the needle.
@pytest.mark.parametrize("source, message, needle, n", [
    # The first offender in document order wins: an outer tag before the tags in its body.
    ('{{ x }}<y-for each="x in xs"><y-card><y-fill name="s" data="v" fallback="v"></y-fill></y-card></y-for>',
     "Cannot define variable 'x' in tag '<y-for>'" + TAKEN, "x in", 0),
    ('<y-card><y-fill name="s" data="v" fallback="v"></y-fill></y-card>{{ x }}<y-for each="x in xs"></y-for>',
     FILL_TWICE, 'v"', 1),
    # Within one tag the names are judged in order, a repeat where it occurs.
    ('{{ b }}<y-card><y-fill name="s" data="{ a, b }" fallback="a"></y-fill></y-card>',
     "Cannot define variable 'b' in tag '<y-fill>'" + TAKEN, 'b }"', 0),
    ('<y-card><y-fill name="s" data="{ v, b }" fallback="v"></y-fill></y-card>{{ b }}',
     "Cannot define variable 'b' in tag '<y-fill>'" + TAKEN, "b }", 0),
    ('<y-card><y-fill name="s" fallback="v" data="{ v, b }"></y-fill></y-card>{{ b }}', FILL_TWICE, "v, b", 0),
    # Enclosing names reach through tags that introduce none, and into self-closing, void and
    # text-container tags.
    ('<y-for each="x in xs"><p><span><y-for each="x in ys"></y-for></span></p></y-for>',
     "Cannot define variable 'x' in tag '<y-for>'" + TAKEN, "x in", 1),
    ('<y-for each="x in xs"><p><img y-for="x in ys"></p></y-for>',
     "Cannot define variable 'x' in tag '<img>'" + TAKEN, "x in", 1),
    ('<y-for each="x in xs"><y-row y-for="x in ys" /></y-for>',
     "Cannot define variable 'x' in tag '<y-row>'" + TAKEN, "x in", 1),
    ('<y-for each="x in xs"><script y-for="x in ys"></script></y-for>',
     "Cannot define variable 'x' in tag '<script>'" + TAKEN, "x in", 1),
    # A body's names end with it: a later tag sees only its own enclosing tags' names.
    ('<y-for each="x in xs"><img y-for="y in ys"></y-for><y-for each="z in zs"><y-for each="x in q"></y-for>'
     '<y-for each="z in w"></y-for></y-for>', "Cannot define variable 'z' in tag '<y-for>'" + TAKEN, "z in", 1),
    ('<y-for each="x in xs"><div y-content="<><y-for each=\'x in ys\'></y-for></>"></div></y-for>',
     "Cannot define variable 'x' in nested template attribute" + TAKEN, "x in", 1),
])
def test_first_scoping_offence_is_reported(source, message, needle, n):
    exc, text = failure(source)
    assert text == message
    assert exc.diagnostic.start_index == nth_index(source, needle, n)


@pytest.mark.parametrize("source", [
    '<img y-for="x in ys"><y-for each="x in xs"></y-for>',
    '<y-row y-for="x in ys" /><y-for each="x in xs"><y-row y-for="y in x" /></y-for>',
    '<y-for each="x in xs"><p></p></y-for><p><y-for each="x in q"></y-for></p>',
])
def test_names_of_finished_tags_are_free_again(source):
    parse(source)


def test_nested_template_reintroducing_the_loop_variable():
    _, text = failure('<div y-for="x in xs" y-content="<><y-for each=\'x in ys\'></y-for></>"></div>')
    assert text == ("Cannot define variable 'x' in nested template attribute - variable name is already taken. "
                    "Variable shadowing is not allowed, use a different name.")
    parse('<div y-content="<><y-for each=\'x in ys\'></y-for></>"></div>')


def test_nfkc_equivalent_names_are_removed_as_introduced():
    node = node_of(parse('<y-for each="ｘ in xs">{{ x }}</y-for>').elements[0])
    assert names(node.used_variables) == ["xs"]


def test_y_if_on_a_loop_host_reads_the_outer_name():
    _, text = failure('<li y-for="x in items" y-if="x"></li>')
    assert text.startswith("Cannot define variable 'x' in tag '<li>' - variable name is already taken.")


def test_loop_names_keep_their_spelling_and_bind_nfkc_equivalents():
    source = '<y-for each="ｙ in ys if y">{{ ｙ }}</y-for>'
    node = node_of(parse(source).elements[0])
    (target,) = node.introduced_variables
    assert target.content == "ｙ"
    assert source.encode()[target.start_index:target.end_index].decode() == "ｙ"
    assert names(node.used_variables) == ["ys"]


def root_line_col(source, start):
    """Line and column of byte `start` of `source`, counted by the position rule."""
    before = source.encode()[:start].decode()
    return before.count("\n") + 1, len(before) - (before.rfind("\n") + 1) + 1


def spread_names(count):
    """`count` distinct names over as many lines, with CR LF breaks and non-ASCII names."""
    return ",\r\n ".join(("é" if i % 3 else "a") + str(i) for i in range(count))


@pytest.mark.parametrize("source, read", [
    ('<y-for each="x in [{}]">t</y-for>', lambda e: node_of(e).start_tag.attrs[0].used_variables),
    ('<y-for each="{}\r\n in rows">t</y-for>', lambda e: node_of(e).introduced_variables),
    ('<ul><li y-for="x in [{}]">t</li></ul>',
     lambda e: node_of(node_of(e).body.elements[0]).start_tag.attrs[0].used_variables),
])
def test_names_of_a_long_clause_stand_at_their_places(source, read):
    text = source.format(spread_names(1200))
    tokens = read(parse(text).elements[0])
    assert len(tokens) == 1200
    for token in tokens:
        assert text.encode()[token.start_index:token.end_index].decode() == token.content
        assert token.line_col == root_line_col(text, token.start_index)


def test_names_of_a_long_fill_binding_stand_at_their_places():
    data = "{\r\n " + ",\r\n ".join(("é" if i % 3 else "a") + str(i) + (f" as t{i}" if i % 2 else "")
                                    for i in range(600)) + "}"
    source = COMPONENT.format(f'<y-fill name="s" data="{data}">t</y-fill>')
    pattern = fill(f'name="s" data="{data}"').start_tag.attrs[1].fill_data_pattern
    tokens = [t for field in pattern.fields for t in (field.source, field.target)]
    assert len(pattern.fields) == 600
    for token in tokens:
        assert source.encode()[token.start_index:token.end_index].decode() == token.content
        assert token.line_col == root_line_col(source, token.start_index)


def test_a_repeated_name_late_in_a_long_clause_is_located_at_its_second_use():
    source = '<y-for each="' + ", ".join(f"v{i}" for i in range(3000)) + ',\r\n é, v2999 in rows">t</y-for>'
    exc, text = failure(source)
    assert text == ("Cannot define variable 'v2999' more than once in a '<y-for>' clause. Use a distinct name for "
                    "each loop target.")
    start = source.encode().rindex(b"v2999")
    assert (exc.diagnostic.start_index, exc.diagnostic.start_line, exc.diagnostic.start_column) == (
        start, *root_line_col(source, start))
