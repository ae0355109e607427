"""Our Python expression parser against the interpreter's own ``ast`` module.

Every expression of the standard library (see corpus.py) must parse to the same tree with the same
byte ranges (and print back to the same tree through our code generator), every text of REFUSED
must be refused by both parsers, and on texts made by small random edits of corpus expressions
both parsers must give the same verdict: the same tree or a refusal. Texts with CR LF line breaks
and comment lines around them must give the same position-free trees, and the token streams (kinds
and byte ranges, comments and line structure included) must match the interpreter's tokenize.
"""

import ast
import os
import pathlib
import subprocess
import sys
import warnings

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import corpus  # noqa: E402

REFUSED = [
    "",
    "   ",
    "# only a comment",
    "1 +",
    "a b",
    "x = 1",
    "x := 1",
    "yield x",
    "*a",
    "*a, b",
    "1\n+2",
    "f(a=1 b=2)",
    "(",
    ")",
    "[1, 2)",
    "{1: 2, 3}",
    "f(**k, *a)",
    "f(a=1, b)",
    "f(**k, b)",
    "f(x for x in y, 1)",
    "f(a.b=1)",
    "lambda *: 1",
    "lambda a=1, b: 0",
    "lambda **k, a: 0",
    "lambda a, /, /: 0",
    "lambda /: 0",
    "(a.b := 1)",
    "[x for 1 in y]",
    "[*a for a in b]",
    "a if b",
    "not",
    "a.1",
    "0777",
    "1__0",
    "1_",
    "0x",
    "0b102",
    "1e",
    "'abc",
    "'''abc",
    "\"a\nb\"",
    "b'\u00e9'",
    "b'a' 'b'",
    "t'a' 'b'",
    "f'{}'",
    "f'{x!z}'",
    "f'{x!r=}'",
    "f'}'",
    "f'{x'",
    "f'{x:{y'",
    "'\\N{no such character name}'",
    "'\\x4'",
    "$x",
    "a ? b",
    "x\\ y",
    "def f(): pass",
    "import os",
    "(a, b) = c",
    "a; b",
    "await",
    "print 'x'",
    "(" * 300 + ")" * 300,
]


@pytest.mark.parametrize("text", REFUSED)
def test_the_interpreter_refuses(text):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises((SyntaxError, ValueError, MemoryError)):
            ast.parse(text, mode="eval")


def test_parser_agrees_with_the_interpreter_on_the_standard_library(tmp_path, summary_lines):
    if "YELMO_BUILD_DIR" not in os.environ:
        pytest.skip("the checker executable is found through YELMO_BUILD_DIR (set by tools/dev test)")
    build = pathlib.Path(os.environ["YELMO_BUILD_DIR"])
    corpus_file = corpus.corpus_path(build)
    entries = corpus.read_entries(corpus_file)
    mutation_file = corpus.mutation_path(build, entries)
    surroundings_file = corpus.surroundings_path(build, entries)
    token_file = corpus.token_path(build, entries)
    refusals = tmp_path / "refusals.txt"
    corpus.write_entries(refusals, [(text.encode("utf-8"), "") for text in REFUSED])
    result = subprocess.run(
        [str(build / "python_syntax_corpus_check"), str(corpus_file), str(refusals), str(mutation_file),
         str(surroundings_file), str(token_file)],
        capture_output=True,
        text=True,
        timeout=600,
    )
    summary = [line for line in result.stdout.splitlines() if line.startswith("python_syntax ")]
    summary_lines("python expression parser vs the interpreter's ast", summary)
    assert result.returncode == 0, result.stdout[-8000:] + result.stderr[-2000:]
    assert len(summary) == 6
