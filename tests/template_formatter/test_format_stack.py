"""Deep templates and deep expressions on small thread stacks: format_template and
prepare_embedded_format give their result or a clear Python exception, never a signal. Each case
runs in a child process, on the main thread and on threads started after threading.stack_size()."""

import textwrap

import pytest

DEEP = {
    "divs": "<div>" * 150 + "x" + "</div>" * 150,
    "divs100": "<div>" * 100 + "x" + "</div>" * 100,
    "spans": "<span>" * 120 + "x" + "</span>" * 120,
    "ifs": '<y-if cond="a">' * 60 + "x" + "</y-if>" * 60,
    "parens": "{{ " + "(" * 180 + "a" + ")" * 180 + " }}",
    "calls": "{{ " + "f(" * 150 + "a" + ")" * 150 + " }}",
    "lists": "{{ " + "[a, " * 150 + "b" + "]" * 150 + " }}",
    "attribute": '<p y-if="' + "(" * 150 + "a" + ")" * 150 + '">x</p>',
}

# Stack KiB; 0 is the main thread.
RUNS = [0, 256, 128]

CODE = textwrap.dedent(r'''
    import ast, os, threading
    from yelmo_core import _native
    tf = _native.template_formatter
    size, sources = int(os.environ["STACK_KIB"]), ast.literal_eval(os.environ["SOURCES"])

    def run():
        for name, source in sources.items():
            for entry in (tf.format_template, tf.prepare_embedded_format):
                try:
                    entry(source)
                    outcome = "result"
                except tf.TemplateFormatError as error:
                    outcome = error.code
                print(name, entry.__name__, outcome, flush=True)

    if size:
        threading.stack_size(size * 1024)
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    else:
        run()
''')


@pytest.mark.parametrize("size", RUNS, ids=[f"stack{size}k" for size in RUNS])
def test_deep_input_never_crashes(run_python, size):
    result = run_python(CODE, STACK_KIB=str(size), SOURCES=repr(DEEP))
    assert result.returncode == 0, result.stderr[-2000:]
    lines = result.stdout.split("\n")[:-1]
    assert len(lines) == 2 * len(DEEP)
    outcomes = {tuple(line.split()[:2]): line.split()[2] for line in lines}
    # A result, the formatter's refusal of a too deep template, or the parser's own bound (a
    # syntax error); never an internal fault.
    assert set(outcomes.values()) <= {"result", "yelmo.format.unsupported", "yelmo.format.syntax"}
    if size == 0:
        # The main thread meets only the fixed bounds.
        assert outcomes[("divs", "format_template")] == "yelmo.format.unsupported"
        assert all(outcomes[(name, "format_template")] == "result" for name in DEEP if name != "divs")
