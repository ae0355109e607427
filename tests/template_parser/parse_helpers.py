"""Helpers shared by the parse_template tests: parse, expect a failure, read its detail line."""

import pytest

from yelmo_core import _native

tp = _native.template_parser


def parse(source, *args, **kwargs):
    return tp.parse_template(source, *args, **kwargs)


def detail(message):
    """The error text after the rendering: the last line's text after ' = ' for a located error,
    the text after 'Parse error: ' otherwise."""
    last = message.split("\n")[-1]
    if "\n" in message and " = " in last:
        return last.split(" = ", 1)[1]
    return message.removeprefix("Parse error: ")


def failure(source, *args, error=None, **kwargs):
    """Parses `source`, which must fail; returns (exception, detail text)."""
    with pytest.raises((SyntaxError, ValueError)) as info:
        tp.parse_template(source, *args, **kwargs)
    if error is not None:
        assert type(info.value) is error
    return info.value, detail(str(info.value))


def element_kinds(template):
    return [type(e).__name__ for e in template.elements]


def names(tokens):
    return [t.content for t in tokens]


def node_of(element):
    return element[0]
