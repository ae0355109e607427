"""canonical_json_and_revision of deeply nested lists and dicts on small thread stacks, in a child
interpreter on its main thread and on threads started with a 256 KiB and a 128 KiB stack: the
result or RecursionError, never a signal."""

import pytest

SETUP = """
from yelmo_core import _native
canonical = _native.client_graph.canonical_json_and_revision

def nested(depth, shape):
    value = 1
    for _ in range(depth):
        value = [value] if shape == "list" else {{"k": value}}
    return value

canonical(nested({depth}, "{shape}"))
"""


@pytest.mark.parametrize("shape", ["list", "dict"])
@pytest.mark.parametrize("depth, on_main", [(100, "ok"), (900, "ok"), (5_000, None), (200_000, "RecursionError")])
def test_deep_values_on_small_stacks(run_on_stacks, shape, depth, on_main):
    process = run_on_stacks(SETUP.format(depth=depth, shape=shape))
    assert process.returncode == 0, f"child ended with {process.returncode}: {process.stderr[-2000:]}"
    runs = process.stdout.splitlines()
    assert len(runs) == 3, process.stdout
    if on_main is not None:
        assert runs[0].split(":")[0] == on_main, runs
    for run in runs:
        assert run in ("ok", "RecursionError: maximum recursion depth exceeded while writing client-graph JSON"), runs
