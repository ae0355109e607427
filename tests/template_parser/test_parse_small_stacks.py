"""Deep templates on threads with small stacks: each case runs in a child process, on the main
thread and on threads started after threading.stack_size(256 KiB) and (128 KiB). Every run ends
with the result or a clear Python exception (the errors of the depth bounds), never a signal."""

import json
import textwrap

import pytest

CODE = textwrap.dedent(r'''
    import json, sys, threading
    from yelmo_core._native import template_parser as tp

    def nested_divs(n):
        return "<div>" * n + "x" + "</div>" * n

    def nested_conditions(n):
        return "".join(f'<div y-if="c{i}">{{{{ v{i} }}}}' for i in range(n)) + "</div>" * n

    def nested_loops(n):
        return "".join(f'<li y-for="x{i} in xs{i}">' for i in range(n)) + "{{ x0 }}" + "</li>" * n

    CASES = {
        "parse 300 divs": lambda: tp.parse_template(nested_divs(300)),
        "parse 1000 divs": lambda: tp.parse_template(nested_divs(1000)),
        "parse 1100 divs": lambda: tp.parse_template(nested_divs(1100)),
        "parse 1000 conditions": lambda: tp.parse_template(nested_conditions(1000)),
        "parse 1000 loops": lambda: tp.parse_template(nested_loops(1000)),
        "parse 900 brace groups": lambda: tp.parse_template("{{ " + "{" * 900 + "}" * 900 + " }}"),
        "compile 1000 divs": lambda: tp.compile_template(tp.parse_template(nested_divs(1000))),
        "compile 300 divs": lambda: tp.compile_template(tp.parse_template(nested_divs(300))),
        "compile 1000 conditions": lambda: tp.compile_template(tp.parse_template(nested_conditions(1000))),
        "compile 1000 loops": lambda: tp.compile_template(tp.parse_template(nested_loops(1000))),
    }

    def outcome(name):
        try:
            CASES[name]()
            return "ok"
        except Exception as error:
            return type(error).__name__ + ": " + str(error).splitlines()[-1].strip()

    name = sys.argv[1]
    results = {"main": outcome(name)}
    for size in (256 * 1024, 128 * 1024):
        threading.stack_size(size)
        box = {}
        thread = threading.Thread(target=lambda: box.update(result=outcome(name)))
        thread.start()
        thread.join()
        results[str(size // 1024)] = box.get("result", "no result")
    print(json.dumps(results))
''')

DEPTH_ERROR = "SyntaxError: = node bodies nest more than 1024 levels deep"
CALL_LIMIT = "SyntaxError: = Failed to parse template: call limit reached"

# (case, what the main thread gives, what a small stack may give instead of it)
CASES = [
    ("parse 300 divs", "ok", None),
    ("parse 1000 divs", "ok", None),
    ("parse 1100 divs", DEPTH_ERROR, None),
    ("parse 1000 conditions", "ok", None),
    ("parse 1000 loops", "ok", None),
    ("parse 900 brace groups", None, CALL_LIMIT),
    ("compile 300 divs", "ok", None),
    ("compile 1000 divs", "ok", None),
    ("compile 1000 conditions", "ok", None),
    ("compile 1000 loops", "ok", None),
]


@pytest.mark.parametrize("case, on_main, short_stack", CASES, ids=[c[0] for c in CASES])
def test_deep_templates_on_small_stacks(run_python, case, on_main, short_stack):
    result = run_python(CODE.replace("sys.argv[1]", repr(case)))
    assert result.returncode == 0, result.stderr[-2000:]
    outcomes = json.loads(result.stdout.strip().splitlines()[-1])
    if on_main is not None:
        assert outcomes["main"] == on_main
    for size in ("256", "128"):
        allowed = {outcomes["main"], short_stack}
        assert outcomes[size] in allowed, (size, outcomes)
