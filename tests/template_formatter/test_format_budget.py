"""The output budget of format_template and prepare_embedded_format: a long line of inline tags lays
out as a staircase whose size grows with the square of the line, and a run whose formatted text
would grow past 32 MiB plus 32 bytes per input byte is refused while it lays out, never written
out. A one-line page whose formatted text is small formats, however wide its line."""

import pytest

from yelmo_core import _native

tf = _native.template_formatter
ENTRIES = [tf.format_template, tf.prepare_embedded_format]


def budget(size):
    return 32 * 2**20 + 32 * size


def staircase(count):
    return '<y-slot name="s">d</y-slot>' * count


MIXED = "{{ a if b else c }}{{ [x for x in y if x] }}{{ f(*a, **k) }}{{ lambda: 1 }}"

REFUSED = {
    # Each tag's attribute goes on a line of its own at the column the tag before it ends at:
    # about 11.7 * count**2 bytes, past the budget from about 1,700 tags on.
    "staircase": staircase(2000),
    # One tag at column 150,000 with 15,000 attributes, each on its own line: over 2 GB in one tag.
    "one wide tag": "x" * 150_000 + "<span " + " ".join(f"a{i}" for i in range(15_000)) + ">y</span>",
    # Expressions in block form, each indented past the one before it.
    "expressions": MIXED * 4000,
    "directive tags": '<div y-for="(i, j) in pairs"><span y-if="i > j">{{ i - j }}</span></div>' * 4000,
    "links": '<a href="/x" class="c">t</a>' * 30_000,
}


@pytest.mark.parametrize("entry", ENTRIES, ids=lambda entry: entry.__name__)
@pytest.mark.parametrize("name", REFUSED)
def test_layout_past_the_budget_is_refused(entry, name):
    source = REFUSED[name]
    size = len(source.encode())
    with pytest.raises(tf.TemplateFormatError) as info:
        entry(source)
    error = info.value
    assert (error.code, error.range, error.diagnostic) == ("yelmo.format.unsupported", None, None)
    assert error.message == f"Formatted output would exceed {budget(size)} bytes for an input of {size} bytes"


@pytest.mark.parametrize("entry", ENTRIES, ids=lambda entry: entry.__name__)
def test_large_staircases_within_the_budget_still_format(entry):
    # 5,400 bytes in, 468,744 out: far more growth than any written template has, well in budget.
    result = entry(staircase(200))
    out = result if isinstance(result, str) else result.formatted_source
    assert len(out.encode()) == 468_744
    assert out.endswith("\n" + " " * 2253 + ">d</y-slot>")


def card(i):
    return (
        f'<section class="card" id="c{i}"><h2 title="t{i}">{{{{ title }}}}</h2><y-for each="item in items">'
        f'<p class="row {i}">{{{{ item.name }}}} costs {{{{ item.price }}}}</p></y-for><y-if cond="user.admin">'
        f'<a href="/edit/{i}">edit</a></y-if><!-- note {i} --></section>'
    )


# One-line pages whose elements, laid out from their columns on the long line, would each be
# indented tens of thousands of columns deep, while their formatted text is small.
MINIFIED = {
    "sections": ("<div>" + "".join(card(i) for i in range(250)) + "</div>", 144_302),
    "links in paragraphs": ('<p><a href="/x" class="c">t</a></p>' * 1000, 35_999),
    # A true staircase, but within the budget.
    "directive paragraphs": ('<p y-if="a">x</p>' * 1450, 12_825_710),
}


@pytest.mark.parametrize("name", MINIFIED)
def test_minified_pages_format(name):
    source, size = MINIFIED[name]
    out = tf.format_template(source)
    assert len(out.encode()) == size
    assert tf.format_template(out) == out


def test_minified_page_layout():
    # Each section goes on a line of its own; its inline body stays on the line, so the tag that
    # passes the width is laid out from the column it has there, not from its column on the input.
    out = tf.format_template("<div>" + card(0) + card(1) + "</div>")
    head = '<section class="card" id="c{i}"><h2 title="t{i}">{{{{ title }}}}</h2><y-for each="item in items">'
    head += '<p class="row {i}">{{{{ item.name }}}} costs {{{{ item.price }}}}</p></y-for><y-if'
    column = 2 + len(head.format(i=0)) - len("<y-if")
    lines = [
        "  " + head.format(i=i) + "\n" + " " * (column + 2) + 'cond="user.admin"\n' + " " * column
        + f'><a href="/edit/{i}">edit</a></y-if><!-- note {i} --></section>'
        for i in (0, 1)
    ]
    assert out == "<div>\n" + "\n".join(lines) + "\n</div>"
