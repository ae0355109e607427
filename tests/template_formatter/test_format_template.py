"""format_template: formatted text for the layout, attribute and expression rules, idempotence of
every result, the suppression comments, the error model and the argument rules."""

import os
import re
import threading

import pytest

from yelmo_core import _native

tf = _native.template_formatter
tp = _native.template_parser
TemplateFormatError = tf.TemplateFormatError


def fmt(source, **kwargs):
    return tf.format_template(source, **kwargs)


def refusal(source, **kwargs):
    with pytest.raises(TemplateFormatError) as info:
        fmt(source, **kwargs)
    error = info.value
    assert str(error) == error.message
    return error


FORMATTED = [
    # Block bodies go one item per line, two spaces per level.
    ("<div><p>a</p><p>b</p></div>", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>"),
    ("<div>\n\n  <p>a</p>\n\n\n<p>b</p>   </div>", "<div>\n  <p>a</p>\n  <p>b</p>\n</div>"),
    ("<p>a</p><p>b</p>", "<p>a</p>\n<p>b</p>"),
    ("<ul><li>a</li><li><ol><li>b</li></ol></li></ul>",
     "<ul>\n  <li>a</li>\n  <li>\n    <ol>\n      <li>b</li>\n    </ol>\n  </li>\n</ul>"),
    # Inline content keeps the body's whitespace.
    ("<div><p>a</p> text </div>", "<div><p>a</p> text </div>"),
    ("<span><p>a</p><p>b</p></span>", "<span><p>a</p><p>b</p></span>"),
    ("<pre><p>a</p><p>b</p></pre>", "<pre><p>a</p><p>b</p></pre>"),
    # Root doctype text is block.
    ("<!DOCTYPE html><html><body><p>x</p></body></html>",
     "<!DOCTYPE html>\n<html>\n  <body>\n    <p>x</p>\n  </body>\n</html>"),
    # Control chains: block only when complete.
    ("<div><y-if cond=\"a\"><p>x</p></y-if><y-else><p>y</p></y-else></div>",
     "<div>\n  <y-if cond=\"a\">\n    <p>x</p>\n  </y-if>\n  <y-else>\n    <p>y</p>\n  </y-else>\n</div>"),
    ("<div><y-if cond=\"a\"><p>x</p></y-if></div>", "<div><y-if cond=\"a\"><p>x</p></y-if></div>"),
    # Start tags: single spaces, no spaces around "=", none before the delimiter.
    ("<div  class = \"a\"   id='b' >x</div>", "<div class=\"a\" id='b'>x</div>"),
    ("<br   />", "<br/>"),
    ("<input   disabled  >", "<input disabled>"),
    # Expressions: one space inside the delimiters, canonical Python spacing.
    ("{{x}}", "{{ x }}"),
    ("<p>{{   user . name   }}</p>", "<p>{{ user.name }}</p>"),
    ("{{ f(a,b)+1 }}", "{{ f(a, b) + 1 }}"),
    ("{{ items[ 0 ] if not  flag else -x }}", "{{ items[0] if not flag else -x }}"),
    ("{{ call(key = 'v') }}", "{{ call(key='v') }}"),
    ("{{ {'a':1} }}", "{{ {'a': 1} }}"),
    ("{{ items[ : 3] }}{{ a[i :j] }}{{ a[::2] }}", "{{ items[:3] }}{{ a[i:j] }}{{ a[::2] }}"),
    # A multi-line expression stays in block form, indented from its column.
    ("<div>\n  {{ f(a,\n  b) }}\n</div>", "<div>\n  {{\n    f(a, b)\n  }}\n</div>"),
    # Python-valued attributes.
    ("<p y-if=\"a==b\">x</p>", "<p y-if=\"a == b\">x</p>"),
    ("<y-for each='x  in  items'>{{x}}</y-for>", "<y-for each='x in items'>{{ x }}</y-for>"),
    ("<li y-for=\"k,v in d.items()\">{{k}}</li>", "<li y-for=\"k, v in d.items()\">{{ k }}</li>"),
    ("<y-card><y-fill name=\"t\" data=\"{ row ,  b as c,**rest }\">{{ row }}</y-fill></y-card>",
     "<y-card><y-fill name=\"t\" data=\"{row, b as c, **rest}\">{{ row }}</y-fill></y-card>"),
    ("<y-card><y-fill name=\"t\" data=\"  whole \">x</y-fill></y-card>",
     "<y-card><y-fill name=\"t\" data=\"whole\">x</y-fill></y-card>"),
    ("<p #y-key=\"a+b\">x</p>", "<p #y-key=\"a + b\">x</p>"),
    # A value that cannot be written back under its quoting is left alone.
    ("<p y-if=a+b>x</p>", "<p y-if=a+b>x</p>"),
    # Template-valued attributes are formatted as templates of their own.
    ("<y-card y-title=\"<>  <p>a</p><p  c = 'd'>{{b}}</p> </>\"></y-card>",
     "<y-card\n  y-title=\"<>\n    <p>a</p>\n    <p c='d'>{{ b }}</p>\n  </>\"\n></y-card>"),
    # Comments keep their text; the gaps around them are laid out.
    ("<div>{#  note  #}<p>a</p></div>", "<div>\n  {#  note  #}\n  <p>a</p>\n</div>"),
    ("<div><p>a</p> {# after #}</div>", "<div>\n  <p>a</p>\n  {# after #}\n</div>"),
    ("<div><!-- c --><p>a</p></div>", "<div>\n  <!-- c -->\n  <p>a</p>\n</div>"),
    # Verbatim bodies are untouched.
    ("<div><pre>  a\n b</pre><p>x</p></div>", "<div>\n  <pre>  a\n b</pre>\n  <p>x</p>\n</div>"),
    ("<div><textarea>  x </textarea><p>x</p></div>", "<div><textarea>  x </textarea><p>x</p></div>"),
    ("<script>  let a=1  </script>", "<script>  let a=1  </script>"),
    ("", ""),
    ("plain text", "plain text"),
]


@pytest.mark.parametrize("source, expected", FORMATTED)
def test_formats_and_is_idempotent(source, expected):
    assert fmt(source) == expected
    assert fmt(expected) == expected


# Valid templates the formatter once refused.
ONCE_REFUSED = [
    # An unquoted last value keeps one space before "/>", which it would otherwise take in.
    ("<img src=a.png />", "<img src=a.png />"),
    ("<b a=i />", "<b a=i />"),
    ("<br\nl=1\n/>", "<br l=1 />"),
    ("<div><img src=a.png\n/></div>", "<div><img src=a.png /></div>"),
    ("<input y-model=a />", "<input y-model=a />"),
    ("<img src=a.png alt=" + "x" * 60 + " title=" + "y" * 40 + " />",
     "<img\n  src=a.png\n  alt=" + "x" * 60 + "\n  title=" + "y" * 40 + "\n/>"),
    # A directive key in other capitals is text to the parser and stays as written.
    ('<p Y-FOR="a">t</p>', '<p Y-FOR="a">t</p>'),
    ('<p Y-FOR="x   in   xs">t</p>', '<p Y-FOR="x   in   xs">t</p>'),
    ('<p #Y-KEY="a b">t</p>', '<p #Y-KEY="a b">t</p>'),
    ('<div #Y-KEY=" "></div>', '<div #Y-KEY=" "></div>'),
    ('<div Y-FOR="<>x</>"></div>', '<div Y-FOR="<>x</>"></div>'),
    # Under a y- prefix it is an expression attribute; a loop clause only where it reads as one.
    ('<p y-For="a">t</p>', '<p y-For="a">t</p>'),
    ('<p y-FOR="x   in   xs">t</p>', '<p y-FOR="x in xs">t</p>'),
    ('<div y-For="<>x</>"></div>', '<div y-For="<>x</>"></div>'),
    # Comments in the template-valued attributes of a void element.
    ('<br y-t="<>{# c #}</>">', '<br y-t="<>{# c #}</>">'),
    ('<img y-t="<>{# c #}<p>a</p></>">', '<img y-t="<>{# c #}<p>a</p></>">'),
    ("<br y-t=\"<><p y-u='<>{# d #}</>'>a</p></>\">", "<br y-t=\"<><p y-u='<>{# d #}</>'>a</p></>\">"),
    ("<p y-t=\"<><br y-u='<>{# d #}</>'></>\">x</p>", "<p y-t=\"<><br y-u='<>{# d #}</>'></>\">x</p>"),
    ('<br y-t="<>{# fmt: skip #}<p  a>x</p></>">', '<br y-t="<>{# fmt: skip #}<p  a>x</p></>">'),
    # An expression of Python comments alone is its comments, one a line.
    ("{{ # note\n}}", "{{\n  # note\n}}"),
    ("{{ # a\n # b\n}}", "{{\n  # a\n  # b\n}}"),
    ("<div>{{#}}</div>", "<div>{{ # }}</div>"),
    ('<p y-x="# note\n">t</p>', '<p y-x="# note">t</p>'),
    ('<p\n  y-if="# a\n"\n>t</p>', '<p y-if="# a">t</p>'),
]


@pytest.mark.parametrize("source, expected", ONCE_REFUSED)
def test_once_refused_templates_format(source, expected):
    assert fmt(source) == expected
    assert fmt(expected) == expected


def staircase_of_tags(n):
    """Ten tags fit on the line; each later one goes multi-line two columns right of the last."""
    out, column = '<b a="c"/>' * min(n, 10), 100
    for _ in range(10, n):
        out += "<b\n" + " " * (column + 2) + 'a="c"\n' + " " * column + "/>"
        column += 2
    return out


def staircase_of_calls(n):
    """Every call is split (the line is too long) and each block starts where the last one closed."""
    return "".join("{{\n" + " " * (2 * i + 2) + "f(\n" + (" " * (2 * i + 4) + "a,\n") + (" " * (2 * i + 4) + "b,\n")
                   + " " * (2 * i + 2) + ")\n" + " " * (2 * i) + "}}" for i in range(n))


def staircase_of_directive_tags(tag, attribute, rest, fit, n):
    """`fit` elements fit on the line; each later start tag goes multi-line at the column where it
    starts, and the next one starts where the last element's rest ends."""
    out = ("<" + tag + " " + attribute + rest) * fit
    column = len(out)
    for _ in range(fit, n):
        out += "<" + tag + "\n" + " " * (column + 2) + attribute + "\n" + " " * column + rest
        column += len(rest)
    return out


@pytest.mark.parametrize("source, expected", [
    ('<b a="c"/>' * 80, staircase_of_tags(80)),
    ("{{ f(a, b) }}" * 60, staircase_of_calls(60)),
    ('<div y-if="a">{{ b }}></div>' * 40, staircase_of_directive_tags("div", 'y-if="a"', ">{{ b }}></div>", 4, 40)),
    ('<li y-for="x in xs">{{ x.y }}</li>' * 40,
     staircase_of_directive_tags("li", 'y-for="x in xs"', ">{{ x.y }}</li>", 3, 40)),
])
def test_long_lines_whose_elements_each_move_the_next(source, expected):
    # One element further right per pass would take a pass per element; the layout is the same.
    assert fmt(source) == expected
    assert fmt(expected) == expected


def test_inserted_line_breaks_follow_the_first_line_break():
    assert fmt("<ul>\r\n<li>a</li><li>b</li></ul>") == "<ul>\r\n  <li>a</li>\r\n  <li>b</li>\r\n</ul>"
    assert fmt("<ul><li>a</li>\r<li>b</li></ul>\n") == "<ul>\r  <li>a</li>\r  <li>b</li>\r</ul>\r"


@pytest.mark.parametrize("column, width", [(0, 100), (0, 101), (4, 100), (4, 101)])
def test_start_tag_goes_multi_line_past_one_hundred_columns(column, width):
    # The width counts one space per item, the column, the item, "<p" and ">".
    value = "v" * (width - column - 8)
    tag = f"<p a='{value}'>x</p>"
    wrap = (lambda inner: inner) if column == 0 else (lambda inner: f"<div>\n  <div>\n    {inner}\n  </div>\n</div>")
    out = fmt(wrap(tag))
    if width > 100:
        assert out == wrap("<p\n" + " " * (column + 2) + f"a='{value}'\n" + " " * column + ">x</p>")
    else:
        assert out == wrap(tag)
    assert fmt(out) == out


def test_long_attribute_forces_multi_line_only_with_a_second_item():
    long = "v" * 51
    assert fmt(f"<p a='{long}' b>x</p>") == f"<p\n  a='{long}'\n  b\n>x</p>"
    assert fmt(f"<p a='{long}'>x</p>") == f"<p a='{long}'>x</p>"


def test_attribute_value_with_a_line_break_forces_multi_line():
    assert fmt("<p title='a\nb'>x</p>") == "<p\n  title='a\nb'\n>x</p>"


SUPPRESSED = [
    # "fmt: off" to "fmt: on" keeps everything between byte for byte.
    ("<div>\n{# fmt: off #}\n<p   a = 'b'>{{x}}</p>\n{# fmt: on #}\n<p   a = 'b'>{{x}}</p></div>",
     "<div>\n  {# fmt: off #}\n<p   a = 'b'>{{x}}</p>\n{# fmt: on #}\n  <p a='b'>{{ x }}</p>\n</div>"),
    # "fmt: off" without "fmt: on" protects the rest of the scope.
    ("{# fmt: off #}<p   a = 'b'>{{x}}</p>", "{# fmt: off #}<p   a = 'b'>{{x}}</p>"),
    # "fmt: skip" protects the next element only.
    ("{# fmt: skip #}\n<p   a = 'b'>{{x}}</p>\n<p   a = 'b'>{{x}}</p>",
     "{# fmt: skip #}\n<p   a = 'b'>{{x}}</p>\n<p a='b'>{{ x }}</p>"),
    # Inside a start tag it protects the next attribute (its spaces around "=" stay).
    ("<p {# fmt: skip #} a = 'b'  c = 'd'>x</p>", "<p {# fmt: skip #} a = 'b' c='d'>x</p>"),
    # Words that are not exactly a directive are an ordinary comment.
    ("{# fmt:off #}{{x}}", "{# fmt:off #}{{ x }}"),
    ("{# FMT: OFF #}{{x}}", "{# FMT: OFF #}{{ x }}"),
    # A Python formatter pragma inside an expression leaves the expression alone.
    ("{{ f(a,b)  # fmt: skip\n}}", "{{ f(a,b)  # fmt: skip\n}}"),
]


@pytest.mark.parametrize("source, expected", SUPPRESSED)
def test_suppression_comments(source, expected):
    assert fmt(source) == expected
    assert fmt(expected) == expected


SUPPRESSION_ERRORS = [
    ("{# fmt: on #}", "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", 0),
    ("{# fmt: off #}<p>{# fmt: off #}</p>",
     "nested 'fmt: off' directives are not allowed in an inherited disabled scope", 1),
    ("<p>x</p>{# fmt: skip #}  ", "'fmt: skip' must be followed by a node, expression, or rendered text", 0),
    ("<p a {# fmt: skip #}>x</p>", "'fmt: skip' inside a start tag must be followed by an attribute", 0),
    ("<p>x</p {# fmt: skip #}>", "'fmt: skip' inside an end tag has no formatting target", 0),
]


@pytest.mark.parametrize("source, message, occurrence", SUPPRESSION_ERRORS)
def test_suppression_errors(source, message, occurrence):
    error = refusal(source)
    assert (error.code, error.message, error.diagnostic) == ("yelmo.format.suppression", message, None)
    starts = [m.start() for m in re.finditer(r"\{#", source)]
    start = starts[occurrence]
    assert error.range == (start, source.index("#}", start) + 2)


def test_fmt_on_in_a_disabled_element_body_enables_only_that_body():
    source = "{# fmt: off #}<div>{# fmt: on #}<p   a = 'b'>x</p></div>  <p   a = 'b'>x</p>"
    # The body of the div is laid out at the div's own column; everything after it stays.
    assert fmt(source) == ("{# fmt: off #}<div>{# fmt: on #}\n" + " " * 16 + "<p a='b'>x</p>\n" + " " * 14 +
                           "</div>  <p   a = 'b'>x</p>")


def test_grammar_failure_carries_the_parser_diagnostic():
    error = refusal("<div>")
    assert error.code == "yelmo.format.syntax"
    assert error.message.startswith("Parse error: ")
    d = error.diagnostic
    assert isinstance(d, tp.ParseDiagnostic)
    assert d.code == "yelmo.parse.syntax" and d.message == error.message
    assert error.range == (d.start_index, d.end_index) == (0, 5)


def test_invalid_options_are_a_syntax_error_without_a_range():
    error = refusal("abc", options=tp.ParseOptions([tp.ForeignSpan(1, 9, "p")]))
    assert error.code == "yelmo.format.syntax" and error.range is None
    assert error.diagnostic.code == "yelmo.parse.value"
    assert error.message.startswith("Parse error: ")


def test_foreign_spans_are_rebased_and_protected():
    root = "0123456789" + "<div><p   a = 'b'>[[ x  y ]]</p>{{y}}</div>"
    source = root[10:]
    start = source.index("[[")
    span = tp.ForeignSpan(10 + start, 10 + start + len("[[ x  y ]]"), "legacy", 0, False)
    out = fmt(source, options=tp.ParseOptions([span], 10, root))
    assert out == "<div><p a='b'>[[ x  y ]]</p>{{ y }}</div>"


def test_argument_rules():
    assert tf.format_template(source="{{x}}") == "{{ x }}"
    with pytest.raises(TypeError):
        tf.format_template("{{x}}", None)
    with pytest.raises(TypeError, match="source"):
        tf.format_template(b"{{x}}")
    with pytest.raises(TypeError, match="options"):
        tf.format_template("x", options={})
    with pytest.raises(UnicodeEncodeError):
        tf.format_template("\ud800")


def test_template_format_error_is_a_value_error():
    assert issubclass(TemplateFormatError, ValueError)
    assert TemplateFormatError.__module__ + "." + TemplateFormatError.__qualname__ == \
        "yelmo_core.template_formatter.TemplateFormatError"


def test_python_expression_provider_is_a_fixed_identity():
    identity = tf.python_expression_provider()
    assert re.fullmatch(r"[a-z][a-z0-9-]*@\d+\.\d+\.\d+\+[0-9a-f]{10}", identity)
    assert tf.python_expression_provider() == identity
    with pytest.raises(TypeError):
        tf.python_expression_provider(1)


def on_main_thread_stack(f, *args):
    """f(*args) here, or under the sanitizers (whose frames are several times larger) on a thread
    with a stack as many times larger than the main thread's."""
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        return f(*args)
    results = []
    previous = threading.stack_size(64 << 20)
    try:
        thread = threading.Thread(target=lambda: results.append(f(*args)))
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert results, "the call raised on its thread"
    return results[0]


def nested(depth, inner="x", tag="div"):
    return f"<{tag}>" * depth + inner + f"</{tag}>" * depth


@pytest.mark.parametrize("source", [
    nested(1024),
    nested(1024, tag="span"),
    nested(600, '<y-if cond="a">' * 400 + "{{ a+b }}" + "</y-if>" * 400),
    # Each template-valued attribute nests bodies of its own as deep as the parser lets it.
    nested(1023, "<p y-t='<>" + nested(1023, '<b y-u="<>' + nested(1023, "z", "i") + '</>">y</b>', "b") + "</>'>t</p>"),
], ids=["divs", "spans", "control-tags", "nested-templates"])
def test_every_nesting_the_parser_accepts_formats(source):
    out = on_main_thread_stack(fmt, source)
    assert on_main_thread_stack(fmt, out) == out
    # One level per line, two spaces each, down to the deepest block.
    if source.startswith("<div>"):
        assert out.startswith("<div>\n  <div>\n    <div>")
        assert "\n" + " " * 2 * 599 + "<div>" in out


def test_expression_width_budget():
    # At column 0 with nothing after it on its line an expression has 100 - 6 columns; a splittable
    # one must leave two of them free to stay on one line.
    fits = "{{ f(" + "a" * 89 + ") }}"
    assert fmt(fits) == fits
    assert fmt("{{ f(" + "a" * 90 + ") }}") == "{{\n  f(\n    " + "a" * 90 + "\n  )\n}}"
    # An expression that cannot be split stays whatever its width.
    long_name = "{{ " + "b" * 120 + ".c }}"
    assert fmt(long_name) == long_name
