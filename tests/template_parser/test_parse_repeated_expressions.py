"""A template repeats its expression texts; the parser analyses each text once and rebases what it
found onto every occurrence. Each occurrence must come out as if analysed on its own: its names and
comments at its own offsets, lines and columns, and its own error where the stack it has left is
shorter than where the text was first met."""

import json
import textwrap

import pytest

from parse_helpers import parse


def line_col(source, offset):
    before = source.encode("utf-8")[:offset].decode("utf-8")
    line = before.count("\n") + 1
    return line, len(before) - (before.rfind("\n") + 1) + 1


def collect(template, out):
    """(content, start, end, line, column) of every expression name and comment token of the tree."""
    def add(tokens, comments):
        for token in tokens:
            out.append((token.content, token.start_index, token.end_index, *token.line_col))
        for comment in comments:
            add([comment.token, comment.value], [])

    for element in template.elements:
        inner = element[0]
        kind = type(inner).__name__
        if kind == "Expr":
            add(inner.used_variables, inner.comments)
        elif kind.startswith("Node_"):
            for attr in inner.start_tag.attrs:
                add(attr.used_variables, attr.comments)
            if kind == "Node_WithBody":
                collect(inner.body, out)
    return out


REPEATS = [
    "{{ row.name }}<p>{{ row.name }}</p>\n  {{ row.name }}",
    "{{ f(a,  # one\n b) }} x {{ f(a,  # one\n b) }}\n\n{{ f(a,  # one\n b) }}",
    '<p y-a="x + y">{{ x + y }}</p>\n<p y-a="x + y" y-b="x + y"></p>',
    '<y-if cond="a and not b">{{ a and not b }}</y-if>\n<y-if cond="a and not b">q</y-if>',
    '<li y-for="row in rows">{{ row.name }}</li>\n  <li y-for="k, v in pairs">{{ k }}</li><li y-for="row in rows"></li>',
    "{{ \u00e9t\u00e9 + z }} \u00e9 {{ \u00e9t\u00e9 + z }}\n\u00e9\u00e9{{ \u00e9t\u00e9 + z }}",
    "<div #y-key=\"item.id\">{{ item.id }}</div><div #y-key=\"item.id\"></div>",
]


@pytest.mark.parametrize("source", REPEATS)
def test_every_occurrence_has_its_own_positions(source):
    tokens = collect(parse(source), [])
    raw = source.encode("utf-8")
    assert len(tokens) >= 3
    for content, start, end, line, column in tokens:
        assert raw[start:end].decode("utf-8") == content
        assert (line, column) == line_col(source, start)
    # Occurrences of one text give the same names in the same order, shifted by their offsets.
    texts = [t[0] for t in tokens if not t[0].startswith("#")]
    assert len(texts) > len(set(texts))


# On a small stack an expression deep enough fails inside a nested template while it parses at
# the top level: the analysis kept from the top-level occurrence must not serve the nested one.
SMALL_STACK = textwrap.dedent(r'''
    import json, threading
    from yelmo_core._native import template_parser as tp

    def detail(source):
        try:
            tp.parse_template(source)
            return None
        except Exception as error:
            return str(error).splitlines()[-1]

    def sweep(out):
        for n in range(10, 512, 3):
            text = "x" + ".a" * n
            top = "{{ " + text + " }}"
            nested = "<div y-b='<>{{ " + text + " }}</>'></div>"
            out.append([detail(top), detail(nested), detail(top + nested)])

    results = {}
    for size in (128, 256, 512):
        threading.stack_size(size * 1024)
        rows = []
        thread = threading.Thread(target=sweep, args=(rows,))
        thread.start()
        thread.join()
        results[size] = rows
    print(json.dumps(results))
''')


def test_a_kept_analysis_serves_no_occurrence_with_less_stack(run_python):
    result = run_python(SMALL_STACK)
    assert result.returncode == 0, result.stderr[-2000:]
    results = json.loads(result.stdout.strip().splitlines()[-1])
    exercised = 0
    for rows in results.values():
        for top, nested, both in rows:
            if top is None:
                # The nested occurrence reports exactly what it reports alone.
                assert both == nested
                exercised += nested is not None
    assert exercised > 0
