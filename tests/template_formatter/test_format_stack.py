"""Deep templates and deep expressions on small thread stacks: format_template and
prepare_embedded_format give their result or a clear Python exception, never a signal. Each case
runs in a child process, on the main thread and on threads started after threading.stack_size()."""

import hashlib
import os
import textwrap

import pytest

from yelmo_core import _native

tf = _native.template_formatter

DEEP = {
    "divs": "<div>" * 150 + "x" + "</div>" * 150,
    "divs100": "<div>" * 100 + "x" + "</div>" * 100,
    "spans": "<span>" * 120 + "x" + "</span>" * 120,
    "ifs": '<y-if cond="a">' * 60 + "x" + "</y-if>" * 60,
    "parens": "{{ " + "(" * 180 + "a" + ")" * 180 + " }}",
    "calls": "{{ " + "f(" * 150 + "a" + ")" * 150 + " }}",
    "lists": "{{ " + "[a, " * 150 + "b" + "]" * 150 + " }}",
    "attribute": '<p y-if="' + "(" * 150 + "a" + ")" * 150 + '">x</p>',
    "divs1024": "<div>" * 1024 + "x" + "</div>" * 1024,
    "nested": "<p y-t='<>" + "<b>" * 300 + "y" + "</b>" * 300 + "</>'>" + "<i>" * 300 + "z" + "</i>" * 300 + "</p>",
}

# The cases deep in template structure only (the others are deep Python expressions).
TEMPLATE_NESTING = {"divs", "divs100", "spans", "ifs", "divs1024", "nested"}

# Pages a small thread stack formats: the walk itself needs no stack per level, the checks little.
SHALLOW = {
    "page": "<html><body>" + '<div class="c">' * 46 + "<p>{{ user.name }}</p>" + "</div>" * 46 + "</body></html>",
    "controls": '<y-if cond="a">' * 48 + "{{ f(a,b) }}" + "</y-if>" * 48,
    "nested": "<div y-t='<>" + "<b>" * 24 + "{# c #}y" + "</b>" * 24 + "</>'>" + "<i>" * 24 + "z" + "</i>" * 24 + "</div>",
}

# Stack KiB; 0 is the main thread.
RUNS = [0, 256, 128]

CODE = textwrap.dedent(r'''
    import ast, hashlib, os, threading
    from yelmo_core import _native
    tf = _native.template_formatter
    TOO_DEEP = "template nesting is too deep to format"
    size, sources = int(os.environ["STACK_KIB"]), ast.literal_eval(os.environ["SOURCES"])

    def run():
        for name, source in sources.items():
            for entry in (tf.format_template, tf.prepare_embedded_format):
                try:
                    result = entry(source)
                    text = result if isinstance(result, str) else result.formatted_source
                    outcome = "result:" + hashlib.sha256(text.encode()).hexdigest()
                except tf.TemplateFormatError as error:
                    outcome = error.code + (":too-deep" if error.message == TOO_DEEP else "")
                print(name, entry.__name__, outcome, flush=True)

    if size:
        threading.stack_size(size * 1024)
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    else:
        run()
''')


def outcomes_on(run_python, size, sources):
    result = run_python(CODE, STACK_KIB=str(size), SOURCES=repr(sources))
    assert result.returncode == 0, result.stderr[-2000:]
    lines = result.stdout.split("\n")[:-1]
    assert len(lines) == 2 * len(sources)
    return {tuple(line.split()[:2]): line.split()[2] for line in lines}


def main_thread_outcome(source):
    return "result:" + hashlib.sha256(tf.format_template(source).encode()).hexdigest()


@pytest.mark.parametrize("size", RUNS, ids=[f"stack{size}k" for size in RUNS])
def test_deep_input_never_crashes(run_python, size):
    outcomes = outcomes_on(run_python, size, DEEP)
    # A result, the formatter's refusal of a template too deep for the thread's stack, or the
    # parser's own bound (a syntax error); never an internal fault.
    assert {o.split(":")[0] for o in outcomes.values()} <= {"result", "yelmo.format.unsupported", "yelmo.format.syntax"}
    for (name, entry), outcome in outcomes.items():
        if size == 0 and entry == "format_template":
            # The main thread formats every nesting the parser accepts.
            assert outcome.startswith("result:"), name
        if outcome.startswith("result:") and entry == "format_template" and name in TEMPLATE_NESTING:
            # Whatever thread formats a deep template, the text is the same.
            assert outcome == main_thread_outcome(DEEP[name]), (name, size)


# The sanitizers' frames are several times larger: their threads get stacks as many times larger.
STACK_SCALE = 8 if "libasan" in os.environ.get("LD_PRELOAD", "") else 1


@pytest.mark.parametrize("size", [128, 256], ids=["stack128k", "stack256k"])
def test_small_stacks_format_ordinary_depths(run_python, size):
    outcomes = outcomes_on(run_python, size * STACK_SCALE, SHALLOW)
    for (name, entry), outcome in outcomes.items():
        assert outcome.startswith("result:"), (name, entry, outcome)
        if entry == "format_template":
            assert outcome == main_thread_outcome(SHALLOW[name]), name


# Deep Python expressions whose template the expression parser still reads on a small stack, so
# only the layout of the expression is in question; every kind of bracket, wide and narrow.
DEEP_PYTHON = {
    "lists": "{{ " + "[a, " * 150 + "b" + "]" * 150 + " }}",
    "lists100": "{{ " + "[a, " * 100 + "b" + "]" * 100 + " }}",
    "wide_lists": "{{ " + "[alpha_beta_gamma, " * 120 + "b" + "]" * 120 + " }}",
    "parens": "{{ " + "(" * 190 + "a" + ")" * 190 + " }}",
    "calls": "{{ " + "f(" * 100 + ", ".join(f"arg_{i}" for i in range(40)) + ")" * 100 + " }}",
    "dicts": "{{ " + "{k: " * 120 + "v" + "}" * 120 + " }}",
    "condition": '<p y-if="' + "[a, " * 150 + "b" + "]" * 150 + '">x</p>',
    "loop": '<y-for each="x in ' + "[a, " * 150 + "b" + "]" * 150 + '">t</y-for>',
}


@pytest.mark.parametrize("size", [128, 256], ids=["stack128k", "stack256k"])
def test_small_stacks_lay_out_python_as_the_main_thread(run_python, size):
    outcomes = outcomes_on(run_python, size * STACK_SCALE, DEEP_PYTHON)
    for (name, entry), outcome in outcomes.items():
        # The layout never depends on the thread: its text, or the refusal of a template too deep.
        assert outcome in {main_thread_outcome(DEEP_PYTHON[name]), "yelmo.format.unsupported:too-deep"}, (name, entry)
