"""compile_template: its arguments, the host languages, the exact generated Python function, the
error model, and the generated source as the interpreter compiles and runs it."""

import threading

import pytest

from compile_helpers import C, SOURCE, Call, body, compile_error, compile_text, expr, node, run, template, tp


def test_empty_template_is_an_empty_body():
    assert compile_text("") == "def generate_template():\n    body = []\n    return body\n"
    assert run(compile_text("")) == []


def test_paragraph_with_an_expression():
    assert compile_text("<p>Hi {{ name }}</p>") == (
        "def generate_template():\n"
        '    body = ["""<p>Hi """, ExprNode(source, (6, 16,), """name """, ("name",)), """</p>""",]\n'
        "    return body\n")
    assert run(compile_text("<p>Hi {{ name }}</p>")) == [
        "<p>Hi ", C("ExprNode", SOURCE, (6, 16), "name ", ("name",)), "</p>"]


def test_signature_and_docstring():
    assert tp.compile_template.__text_signature__ == "(template, lang=None)"
    doc = tp.compile_template.__doc__
    assert doc.startswith("Compile a parsed Template AST into host-language source code.")
    for word in ("generate_template()", "parse_template", '"rust"', "ValueError"):
        assert word in doc


def test_arguments_by_keyword_and_python_spellings():
    tree = tp.parse_template("<b>x</b>")
    expected = compile_text("<b>x</b>")
    assert tp.compile_template(template=tree, lang="python") == expected
    assert tp.compile_template(tree, None) == expected
    assert tp.compile_template(tree, lang=None) == expected


ARGUMENT_ERRORS = [
    ((), {}, TypeError, "compile_template() missing 1 required positional argument: 'template'"),
    (("<p/>",), {}, TypeError, "argument 'template': 'str' object cannot be cast as 'Template'"),
    ((None,), {}, TypeError, "argument 'template': 'NoneType' object cannot be cast as 'Template'"),
    ((tp.Template([], [], [], []), 3), {}, TypeError, "argument 'lang': 'int' object cannot be cast as 'str'"),
    ((tp.Template([], [], [], []), b"go"), {}, TypeError, "argument 'lang': 'bytes' object cannot be cast as 'str'"),
    ((tp.Template([], [], [], []),), {"lang": "Python"}, ValueError,
     "Unknown language: 'Python'. Supported: python, js, php, go, rust"),
    ((tp.Template([], [], [], []),), {"lang": ""}, ValueError,
     "Unknown language: ''. Supported: python, js, php, go, rust"),
    ((tp.Template([], [], [], []), None, None), {}, TypeError,
     "compile_template() takes from 1 to 2 positional arguments but 3 were given"),
    ((tp.Template([], [], [], []),), {"language": "go"}, TypeError,
     "compile_template() got an unexpected keyword argument 'language'"),
]


@pytest.mark.parametrize("args, kwargs, error, message", ARGUMENT_ERRORS)
def test_argument_errors(args, kwargs, error, message):
    with pytest.raises(error) as info:
        tp.compile_template(*args, **kwargs)
    assert type(info.value) is error
    assert str(info.value) == message


def test_template_is_converted_before_lang():
    with pytest.raises(TypeError, match="argument 'template'"):
        tp.compile_template("x", "no such language")


@pytest.mark.parametrize("lang, message", [
    ("php", "PHP code generation is not yet implemented"),
    ("js", "JavaScript code generation is not yet implemented"),
    ("javascript", "JavaScript code generation is not yet implemented"),
    ("go", "Go code generation is not yet implemented"),
    ("rust", "Rust code generation is not yet implemented"),
])
def test_placeholder_languages_refuse_after_the_compile(lang, message):
    assert compile_error(tp.parse_template("<p>{{ x }}</p>"), ValueError, lang) == message
    assert compile_error(tp.Template([], [], [], []), ValueError, lang) == message
    # A failing compile is reported before the back-end is asked.
    raw = template(node("y-raw", children=[expr("x")]))
    assert compile_error(raw, ValueError, lang) == "Internal error: parsed Yelmo syntax reached a <y-raw> body"


def test_the_callers_template_is_not_changed():
    tree = tp.parse_template('<div y-if="a" y-for="x in xs"><y-element is="br"> </y-element></div>')
    before = repr(tree)
    first = tp.compile_template(tree)
    assert repr(tree) == before
    assert tp.compile_template(tree) == first


def test_parallel_compiles_of_one_template():
    tree = tp.parse_template('<ul><li y-for="x in xs" class="{{ c }}">{{ x }}</li></ul><y-card title="t"/>')
    expected = tp.compile_template(tree)
    results = []
    barrier = threading.Barrier(8)

    def work():
        barrier.wait()
        results.extend(tp.compile_template(tree) for _ in range(50))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 400


@pytest.mark.parametrize("source", [
    'plain "quotes", a backslash \\ and \'\'\'triples\'\'\' and """triples"""',
    'text ending in a quote"',
    '\\',
    "carriage\r\nreturns\rand line feeds\n",
    "tab\t, form feed\f, NEL\x85, line separator\u2028 and \\N{BULLET}",
    "é ü \U0001F600",
    "a NUL \x00 byte",
])
def test_literal_text_survives_the_generated_literals(source):
    assert run(compile_text(source)) == [source]


@pytest.mark.parametrize("special", ['"', "\\", "\r", "\x00", "\n"])
def test_a_byte_to_escape_survives_at_any_offset(special):
    # Literals are escaped eight bytes at a time: the byte may fall anywhere in a word, next to
    # others of its kind, across two words or in the short tail.
    sources = ["a" * offset + special + "b" * tail for offset in range(17) for tail in (0, 1, 7, 8, 9)]
    sources += [special * count for count in range(1, 18)] + ["x" + special + "y" + special * 3 + "z" * 9]
    for source in sources:
        assert run(compile_text(source)) == [source], repr(source)


def test_long_static_markup_renders_as_written():
    # A static start tag is written piece by piece and its short pieces are copied together: past
    # the size of one merged piece and of a block of them it still renders as the source.
    attrs = " ".join(f"a{i}=\"v{i} \\ 'q'\"" for i in range(3000))
    source = f'<div {attrs}>x</div><p class="{"c" * 70}" id="{"d" * 63}">y</p>'
    assert run(compile_text(source)) == [source]


CORPUS = [
    '<a y-href="url" class="c" @y-click="go()">x</a>',
    '<div y-if="a" y-for="x in xs">{{ x }}</div>',
    '<y-if cond="a">A</y-if>\n<y-elif cond="b">B</y-elif>\n<y-else>C</y-else>',
    '<y-for each="x in xs">{{ x }}</y-for> <y-empty>none</y-empty>',
    '<y-card title="t" y-items="items" #y-key="k" #y-ignore>'
    '<y-fill name="a" data="{ x as y, **r }">{{ y }}</y-fill></y-card>',
    '<y-slot name="main" required>fallback</y-slot>',
    '<y-component is="Card" y-size="s"/>',
    '<y-element is="section">{{ x }}</y-element>',
    '<y-element y-is="tag">x</y-element>',
    '<y-raw>{{ not an expression }}</y-raw>',
    '<script>let a = "{{ v }}";</script>',
    '<div y-content="<><b>{{ x }}</b></>"></div>',
    "é {{ 'ß' + \"\\\"\" }}",
]


@pytest.mark.parametrize("source", CORPUS)
def test_generated_source_compiles_and_runs(source):
    values = run(compile_text(source))
    assert values and all(isinstance(v, (str, Call)) for v in values)


def test_errors_carry_no_diagnostic_and_keep_their_kind():
    assert compile_error('<y-element is="1x"/>', SyntaxError) == '<y-element>: "1x" is not a valid HTML tag name'
    raw = template(node("y-raw", children=[expr("x")]))
    assert compile_error(raw, ValueError) == "Internal error: parsed Yelmo syntax reached a <y-raw> body"


def test_deep_nesting_compiles():
    # Each level is a node with both control attributes: three nested calls per level.
    depth = 1000
    source = "".join(f'<div y-if="a" y-for="x{i} in xs">' for i in range(depth)) + "</div>" * depth
    generated = body(source)
    assert generated.count("IfNode(") == depth and generated.count("ForNode(") == depth
