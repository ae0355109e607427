"""Parse throughput of our Python expression parser against the interpreter's ast.parse.

Both parse every expression of the differential corpus (the standard library's expressions, see
tests/python_syntax/corpus.py) in the same run; ours runs in the C++ bench executable so that the
figure is the parser's own, ast.parse is timed here in eval mode. Prints both and the ratio.
Target: ours at least 10 times faster.
"""

import ast
import os
import pathlib
import subprocess
import sys
import time
import warnings

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python_syntax"))
import corpus  # noqa: E402

ROUNDS = 3


def main():
    build = pathlib.Path(os.environ["YELMO_BUILD_DIR"])
    corpus_file = corpus.corpus_path(build)
    sources = [source.decode("utf-8") for source in corpus.read_sources(corpus_file)]
    total_bytes = sum(len(s.encode("utf-8")) for s in sources)

    best_peer = float("inf")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for _ in range(ROUNDS):
            start = time.perf_counter()
            for source in sources:
                ast.parse(source, mode="eval")
            best_peer = min(best_peer, time.perf_counter() - start)

    result = subprocess.run(
        [str(build / "python_syntax_bench"), str(corpus_file), str(ROUNDS)],
        capture_output=True, text=True, check=True,
    )
    fields = dict(item.split("=") for item in result.stdout.split())
    ours = float(fields["seconds"])
    if int(fields["failures"]) != 0:
        print("warning: our parser refused %s corpus entries" % fields["failures"])

    mib = total_bytes / (1 << 20)
    print("corpus: %d expressions, %.1f MiB" % (len(sources), mib))
    print("ours (python_syntax::parse_expression): %.3f s  (%.1f MiB/s)" % (ours, mib / ours))
    print("peer (ast.parse mode='eval'):           %.3f s  (%.1f MiB/s)" % (best_peer, mib / best_peer))
    print("ratio: ours is %.1fx faster (target: at least 10x)" % (best_peer / ours))


if __name__ == "__main__":
    main()
