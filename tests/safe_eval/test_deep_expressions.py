"""Deep and long Python expressions on every stack: the main thread of a child process and threads
started with small stacks. Each run gives a result or a clear exception, never a signal."""

import pytest

from yelmo_core._native import safe_eval as safe_eval_module
from yelmo_core._native import template_formatter, template_parser

safe_eval = safe_eval_module.safe_eval

SAFE_EVAL = "from yelmo_core._native import safe_eval as m; m.safe_eval({})"
PARSE = "from yelmo_core._native import template_parser as m; m.parse_template({})"
FORMAT = "from yelmo_core._native import template_formatter as m; m.format_template({})"

# (entry, source expression, what the main thread gives: "ok" or the exception class)
DEEP = [
    (SAFE_EVAL, "'x' + '**x' * 100000", "SyntaxError"),
    (SAFE_EVAL, "'x' + '**x' * 3000", "SyntaxError"),
    (SAFE_EVAL, "'x' + '**x' * 990", "ok"),
    (SAFE_EVAL, "'x' + '**-x' * 190", "ok"),
    (SAFE_EVAL, "'-~' * 90 + 'x'", "ok"),
    (SAFE_EVAL, "'-' * 100000 + 'x'", "SyntaxError"),
    (SAFE_EVAL, "'not ' * 190 + 'x'", "ok"),
    (SAFE_EVAL, "'a' + '.b' * 990", "ok"),
    (SAFE_EVAL, "'f' + '()' * 990", "ok"),
    (SAFE_EVAL, "'x' + '[0]' * 990", "ok"),
    (SAFE_EVAL, "'+'.join(['x'] * 990)", "ok"),
    (SAFE_EVAL, "'+'.join(['x'] * 100000)", "SyntaxError"),
    (SAFE_EVAL, "'(' * 190 + 'x' + ')' * 190", "ok"),
    (SAFE_EVAL, "'[' * 199 + ']' * 199", "ok"),
    (SAFE_EVAL, "'lambda a: ' * 150 + 'b'", "ok"),
    (SAFE_EVAL, "'x if c else ' * 190 + 'x'", "ok"),
    (SAFE_EVAL, "'f(k=1, k=2, x=' * 60 + 'y' + ')' * 60", "SyntaxError"),
    (SAFE_EVAL, "'f\"{' * 149 + 'x' + '}\"' * 149", "SyntaxError"),
    (SAFE_EVAL, "'f\"{x:{y:{z}}}' + '\"'", "ok"),
    (PARSE, "'{{ x' + '**x' * 3000 + ' }}'", "SyntaxError"),
    (PARSE, "'{{ a' + '.b' * 990 + ' }}'", "ok"),
    (PARSE, "'<p y-if=\"' + '-' * 150 + 'x\"></p>'", "ok"),
    (FORMAT, "'{{ x' + '**x' * 3000 + ' }}'", "TemplateFormatError"),
    (FORMAT, "'{{ x' + '**x' * 400 + ' }}'", "ok"),
]


@pytest.mark.parametrize(("entry", "source", "main_thread"), DEEP)
def test_deep_expressions_never_crash(run_on_stacks, entry, source, main_thread):
    result = run_on_stacks(entry.format(source))
    assert result.returncode == 0, f"ended by signal {-result.returncode}: {result.stderr[-2000:]}"
    outcomes = result.stdout.splitlines()
    assert len(outcomes) == 3, result.stdout + result.stderr[-2000:]
    assert outcomes[0].split(":")[0] == main_thread, outcomes[0]
    # A small stack gives the main thread's answer, or refuses what it takes with the depth error.
    refused = "TemplateFormatError" if entry is FORMAT else "SyntaxError"
    for outcome in outcomes[1:]:
        if outcome != outcomes[0]:
            assert outcome.startswith(refused + ":") and "nested too deeply" in outcome, outcome


def test_small_stack_refusal_is_the_depth_error(run_on_stacks):
    result = run_on_stacks(SAFE_EVAL.format("'a' + '.b' * 990"), stack_kib=(128,))
    assert result.returncode == 0, result.stderr[-2000:]
    main, small = result.stdout.splitlines()
    assert main == "ok"
    assert small.startswith("SyntaxError: Parse error: expression is nested too deeply at byte range 0..")


# Error texts quote a slice of the input: every slice cuts on a character boundary.
UTF8_SLICES = [
    ("0xé", "invalid hexadecimal literal at byte range 0..4: '0xé'"),
    ("0b€", "invalid binary literal at byte range 0..5: '0b€'"),
    ("0o😀", "invalid octal literal at byte range 0..6: '0o😀'"),
    ("0x\u2028", "invalid hexadecimal literal at byte range 0..5: '0x\u2028'"),
    ("1_é", "invalid decimal literal at byte range 1..2: '_'"),
    ("0x_é", "invalid hexadecimal literal at byte range 2..3: '_'"),
    ("1é", "invalid decimal literal at byte range 1..3: 'é'"),
    ("x€", "invalid character '€' (U+20AC) at byte range 1..4: '€'"),
]


@pytest.mark.parametrize("source", [s for s, _ in UTF8_SLICES])
@pytest.mark.parametrize("template", ["{{{{ {} }}}}", '<div y-if="{}"></div>', '<div y-for="x in {}"></div>',
                                      '<p y-text="{}">x</p>'])
def test_template_error_slices_keep_characters_whole(template, source):
    text = template.format(source)
    with pytest.raises(SyntaxError, match="Failed to parse expression: Parse error: "):
        template_parser.parse_template(text)
    with pytest.raises(template_formatter.TemplateFormatError, match="Failed to parse expression: Parse error: "):
        template_formatter.format_template(text)


# Refused like the interpreter refuses them (format specifiers nested too deeply, a bare
# assignment expression as a slice bound or a dict key), and the slices above.
@pytest.mark.parametrize(("source", "message"), UTF8_SLICES + [
    ('f"{x:{y:{z:{w}}}}"', "f-string: expressions nested too deeply at byte range 11..12: '{'"),
    ('t"{x:{y:{z:{w}}}}"', "t-string: expressions nested too deeply at byte range 11..12: '{'"),
    ('f"{x:{y:{z:{w"', "f-string: expressions nested too deeply at byte range 11..12: '{'"),
    ('f"{x:a{y:b{z:c{w}d}e}f}"', "f-string: expressions nested too deeply at byte range 14..15: '{'"),
    ('f"{x:{y:{z!r:{w}}}}"', "f-string: expressions nested too deeply at byte range 13..14: '{'"),
    ('x[v := a:b]', "invalid syntax at byte range 8..9: ':'"),
    ('{v := a: 1}', "invalid syntax at byte range 7..8: ':'"),
    ('x[(v := a):=b]', "cannot use assignment expressions with named expression at byte range 3..9: 'v := a'"),
])
def test_error_texts(source, message):
    with pytest.raises(SyntaxError) as caught:
        safe_eval(source)
    assert str(caught.value) == "Parse error: " + message


@pytest.mark.parametrize("source", [
    "x[(v := a):b]", "x[(v := a):(w := b):(u := c)]", "x[a, (v := b):c]", "x[((v := a)):b]", "x[(v := a)::]",
    "f((v := a), k=(w := b))", "{(v := a): 1}", 'f"{x:{y:{z}}}"', 't"{x:{y:{z}}}"', 'f"{x:{y}{{z}}}"',
])
def test_accepted_like_the_interpreter(source):
    assert safe_eval(source)
