"""parse_template from several threads without the GIL, sharing one rules dict and options."""

import textwrap

CODE = textwrap.dedent(r'''
    import sys, threading
    from yelmo_core import _native
    assert not sys._is_gil_enabled()
    tp = _native.template_parser
    rules = {"y-card": tp.TagRules(required_slots=["title"])}
    source = '<y-card><y-fill name="title" data="{ row }">{{ row }} {{ other }}</y-fill></y-card>' * 20
    options = tp.ParseOptions([], 0, None)
    expected = tp.parse_template(source, None, rules, options=options)
    barrier = threading.Barrier(8)
    failures = []

    def work():
        barrier.wait()
        for _ in range(30):
            if tp.parse_template(source, None, rules, options=options) != expected:
                failures.append("different tree")
            try:
                tp.parse_template("<y-card></y-card>", user_rules=rules)
                failures.append("no error")
            except SyntaxError as e:
                if e.diagnostic.code != "yelmo.parse.syntax":
                    failures.append(e.diagnostic.code)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads: t.start()
    for t in threads: t.join()
    print("failures", failures)
''')


def test_parallel_parses_share_rules_and_options(run_python):
    result = run_python(CODE, PYTHON_GIL="0")
    assert result.returncode == 0, result.stderr
    assert "failures []" in result.stdout
