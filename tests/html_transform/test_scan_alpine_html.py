"""scan_alpine_html: start tags with Alpine attributes, one answer per fragment."""

import pytest

from yelmo_core import _native

scan = _native.html_transform.scan_alpine_html

ALPINE = [
    "<div x-data>", "<div X-Data>", '<div :class="a">', '<div @click="f">', "<div/x-data>",
    "<script x-data></script>", '<p>a</p><div x-on:click="">', "<<div x-data>", "<script/><div x-data>",
    "<div :>", "<div @>", "<div x->", "<div a='>' x-show=1>", "<img src=a x-ref=b>", "<br><p x-text=t>",
    "<div\tx-data\f>",
]
NOT_ALPINE = [
    "<div x>", "<div xa-b>", '<div a="x-data">', "<!-- <div x-data> -->", "<style><div x-data></style>",
    "<!-- open <div x-data>", "<?x <div x-data>", "</p x-data>", "<1 x-data>", "",
    "<div a=x-data>", "<textarea><p x-data></textarea>", "<![CDATA[<p x-data>]]>", "<!doctype x-data>",
    "<div\vx-data>", "<div a='x-data' b=\":c\">", "<title><p x-data>",
]


@pytest.mark.parametrize("fragment", ALPINE)
def test_alpine(fragment):
    assert scan([fragment]) == [True]


@pytest.mark.parametrize("fragment", NOT_ALPINE)
def test_not_alpine(fragment):
    assert scan([fragment]) == [False]


def test_batch_keeps_length_and_order():
    batch = NOT_ALPINE + ALPINE + NOT_ALPINE[:3]
    assert scan(batch) == [False] * len(NOT_ALPINE) + [True] * len(ALPINE) + [False] * 3
    assert scan(tuple(ALPINE[:2])) == [True, True]
    assert scan([]) == []


@pytest.mark.parametrize("arg, message", [
    ("<div x-data>", "argument 'html_fragments': a 'str' cannot be taken as a list"),
    (["<p>", 3], "argument 'html_fragments': 'int' object cannot be cast as 'str'"),
    (5, "argument 'html_fragments': 'int' object cannot be cast as 'Sequence'"),
])
def test_argument_types(arg, message):
    with pytest.raises(TypeError) as caught:
        scan(arg)
    assert str(caught.value).startswith(message)
