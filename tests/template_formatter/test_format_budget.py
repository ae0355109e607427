"""The output budget of format_template and prepare_embedded_format: a long line of inline tags lays
out as a staircase whose size grows with the square of the line, and a run whose text would grow
past 32 MiB plus 32 bytes per input byte is refused while it lays out, never written out."""

import pytest

from yelmo_core import _native

tf = _native.template_formatter
ENTRIES = [tf.format_template, tf.prepare_embedded_format]


def budget(size):
    return 32 * 2**20 + 32 * size


def staircase(count):
    return '<y-slot name="s">d</y-slot>' * count


REFUSED = {
    # The first pass indents each tag's attribute at its column on the one input line: about
    # 27 * count**2 bytes, past the budget from about 1,100 tags on.
    "staircase": staircase(2000),
    # One tag at column 150,000 with 15,000 attributes, each on its own line: over 2 GB in one tag.
    "one wide tag": "x" * 150_000 + "<span " + " ".join(f"a{i}" for i in range(15_000)) + ">y</span>",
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
