"""safe_eval prints the rewrite while walking the parse; the rewrite plus the code generator
(safe_eval_transform, the template parser's path) is the reference. The two must agree, text for
text and message for message, on the parser's standard-library corpus, its mutated and surrounded
texts (most of them refused), and every text of the safe_eval tables here."""

import os
import pathlib
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
sys.path.insert(0, str(pathlib.Path(__file__).parents[1] / "python_syntax"))
import corpus  # noqa: E402
import test_safe_eval  # noqa: E402
import test_sandbox_eval  # noqa: E402


def table_texts():
    """Every str of every parametrize table of the safe_eval tests: the sources, and the expected
    texts too (rewriting a rewritten text is one more case)."""
    texts = []
    for module in (test_safe_eval, test_sandbox_eval):
        for value in list(vars(module).values()):
            for mark in getattr(value, "pytestmark", []):
                if mark.name != "parametrize":
                    continue
                for case in mark.args[1]:
                    values = case.values if hasattr(case, "values") else case
                    values = values if isinstance(values, (tuple, list)) else (values,)
                    texts.extend(v for v in values if isinstance(v, str))
    return texts


def test_direct_printing_agrees_with_the_rewrite(tmp_path):
    if "YELMO_BUILD_DIR" not in os.environ:
        pytest.skip("the checker executable is found through YELMO_BUILD_DIR (set by tools/dev test)")
    build = pathlib.Path(os.environ["YELMO_BUILD_DIR"])
    corpus_file = corpus.corpus_path(build)
    entries = corpus.read_entries(corpus_file)
    tables = tmp_path / "tables.txt"
    texts = table_texts()
    assert len(texts) > 200
    corpus.write_entries(tables, [(text.encode("utf-8", "surrogatepass"), "") for text in texts])
    files = [tables, corpus_file, corpus.mutation_path(build, entries), corpus.surroundings_path(build, entries)]
    result = subprocess.run([str(build / "safe_eval_direct_printing_check"), *map(str, files)],
                            capture_output=True, text=True, timeout=300)
    print(result.stdout)
    assert result.returncode == 0, result.stdout[-8000:] + result.stderr[-2000:]
