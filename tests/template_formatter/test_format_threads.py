"""format_template and the embedded-format plan from several threads without the GIL, sharing one
options object and one plan."""

import textwrap

CODE = textwrap.dedent(r'''
    import sys, threading
    from yelmo_core import _native
    assert not sys._is_gil_enabled()
    tf = _native.template_formatter
    source = "<div><p  a = 'b'>{{x}}</p><script>f()</script></div>" * 10
    options = _native.template_parser.ParseOptions([], 0, None)
    expected = tf.format_template(source, options=options)
    plan = tf.prepare_embedded_format(source)
    replies = [("unchanged", plan.id, r[0], None, None, None) for r in plan.requests]
    barrier = threading.Barrier(8)
    failures = []

    def work():
        barrier.wait()
        for _ in range(10):
            if tf.format_template(source, options=options) != expected:
                failures.append("different text")
            if tf.finish_embedded_format(plan, replies)[0] != plan.formatted_source:
                failures.append("different composition")
            try:
                tf.format_template("<div>")
                failures.append("no error")
            except tf.TemplateFormatError as e:
                if e.code != "yelmo.format.syntax":
                    failures.append(e.code)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads: t.start()
    for t in threads: t.join()
    print("failures", failures)
''')


def test_parallel_formatting_shares_options_and_plans(run_python):
    result = run_python(CODE, PYTHON_GIL="0")
    assert result.returncode == 0, result.stderr
    assert "failures []" in result.stdout
