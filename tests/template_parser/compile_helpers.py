"""Helpers shared by the compile_template tests: compile template text, read the body list of the
generated function, run it with stand-in runtime classes, and build trees by hand for the shapes
the parser never produces."""

import pytest

from yelmo_core import _native

tp = _native.template_parser
Token, Kind, Node, Element, Template = tp.Token, tp.HtmlAttrKind, tp.Node, tp.TemplateElement, tp.Template

PREFIX = "def generate_template():\n    body = "
SUFFIX = "\n    return body\n"

RUNTIME_CALLS = ("ExprNode", "ForeignNode", "IfNode", "ForNode", "SlotNode", "FillNode", "ComponentNode",
                 "ElementAttrsNode", "ElementKeyNode", "StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr",
                 "ForeignHtmlAttr", "FillDataBinding")


def compile_text(source, lang=None, **parse_kwargs):
    return tp.compile_template(tp.parse_template(source, **parse_kwargs), lang)


def body(source_or_tree, **parse_kwargs):
    """The text of the generated `body` list."""
    if isinstance(source_or_tree, str):
        code = compile_text(source_or_tree, **parse_kwargs)
    else:
        code = tp.compile_template(source_or_tree)
    assert code.startswith(PREFIX) and code.endswith(SUFFIX), code
    return code[len(PREFIX):-len(SUFFIX)]


class Call:
    """A stand-in runtime node: its constructor's name and positional arguments."""

    def __init__(self, name, *args):
        self.name, self.args = name, args

    def __eq__(self, other):
        return isinstance(other, Call) and (self.name, self.args) == (other.name, other.args)

    def __repr__(self):
        return f"{self.name}{self.args!r}"


def C(name, *args):
    return Call(name, *args)


SOURCE = object()  # what the runner binds the name `source` to


def run(code):
    """Executes generated source with stand-ins for the runtime vocabulary; the body list."""
    namespace = {name: (lambda *args, _name=name: Call(_name, *args)) for name in RUNTIME_CALLS}
    namespace["source"] = SOURCE
    exec(compile(code, "<generated>", "exec"), namespace)
    return namespace["generate_template"]()


def compile_error(tree_or_source, error=ValueError, lang=None):
    """Compiles (parsing text first), which must fail with `error`; the message after the prefix."""
    tree = tp.parse_template(tree_or_source) if isinstance(tree_or_source, str) else tree_or_source
    with pytest.raises((ValueError, SyntaxError)) as info:
        tp.compile_template(tree, lang)
    assert type(info.value) is error
    assert len(info.value.args) == 1
    message = info.value.args[0]
    assert message.startswith("Compile error: ")
    assert not hasattr(info.value, "diagnostic")
    return message.removeprefix("Compile error: ")


# --- trees by hand --------------------------------------------------------------------------------

def tok(content, start=0):
    return Token(content, start, start + len(content.encode()), (1, start + 1))


def attr(key, value=None, kind=Kind.Static, start=0, used=(), foreign=(), pattern=None):
    """An attribute `key="value"` whose token starts at `start`."""
    text = key if value is None else f'{key}="{value}"'
    inner = None if value is None else tok(value, start + len(key) + 2)
    quoted = None if value is None else tok(f'"{value}"', start + len(key) + 1)
    return tp.HtmlAttr(tok(text, start), tok(key, start), quoted, inner, None if value is None else '"', kind, [],
                       [tok(name) for name in used], pattern, list(foreign))


def start_tag(name, attrs=(), start=0, foreign=()):
    text = "<" + name + "".join(" " + a.token.content for a in attrs) + ">"
    return tp.HtmlStartTag(tok(text, start), tok(name, start + 1), list(attrs), False, [], list(foreign))


def node(name, attrs=(), children=None, used=(), introduced=(), fills=False, start=0):
    """A node with a body (`children`, a list of elements) or, with `children` None, without one."""
    tag = start_tag(name, attrs, start)
    used_tokens, introduced_tokens = [tok(n) for n in used], [tok(n) for n in introduced]
    if children is None:
        return Element.Node(Node.SelfClosing(tag, used_tokens, introduced_tokens, [], fills))
    end = tok(f"</{name}>", tag.token.end_index)
    end_tag = tp.HtmlEndTag(end, tok(name, end.start_index + 2), [])
    return Element.Node(Node.WithBody(tag, end_tag, template(*children), used_tokens, introduced_tokens, [], fills))


def text(content, start=0):
    return Element.Text(tp.Text(tok(content, start)))


def expr(source, start=0, used=()):
    return Element.Expr(tp.Expr(tok("{{" + source + "}}", start), tok(source, start + 2), [tok(n) for n in used], []))


def foreign(content, start=0, provider="p", ordinal=0, control=False):
    return tp.ForeignSourcePart(tok(content, start), provider, ordinal, control)


def template(*elements):
    return Template(list(elements), [], [], [])
