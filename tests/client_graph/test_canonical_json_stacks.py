"""canonical_json_and_revision of deeply nested lists and dicts on small thread stacks, in a child
interpreter on its main thread and on threads started with a 256 KiB and a 128 KiB stack: the
result or RecursionError, never a signal."""

import pytest

SETUP = """
import sys
from yelmo_core import _native
canonical = _native.client_graph.canonical_json_and_revision

def nested(depth, shape):
    value = 1
    for _ in range(depth):
        value = [value] if shape == "list" else {{"k": value}}
    return value

value = nested({depth}, "{shape}")
"""


@pytest.mark.parametrize("shape", ["list", "dict"])
@pytest.mark.parametrize("depth, on_main", [(100, "ok"), (900, "ok"), (5_000, None), (200_000, "RecursionError")])
def test_deep_values_on_small_stacks(run_on_stacks, shape, depth, on_main):
    results = run_on_stacks(SETUP.format(depth=depth, shape=shape), "canonical(value)[1]")
    if on_main is not None:
        assert results["main"][0] == on_main, results
    for stack, outcome in results.items():
        assert outcome[0] in ("ok", "RecursionError"), f"{stack}: {outcome}"
        if outcome[0] == "RecursionError":
            assert outcome[2].startswith("maximum recursion depth exceeded while writing client-graph JSON"), outcome
