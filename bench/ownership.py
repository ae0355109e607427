"""Per-render costs of the ownership tables, and retire_output against the Python reference model.

Prints nanoseconds per call for capture, bind, settle, retire_many, RecordTable.append_values and
item reads, with appending a tuple to a Python list as the peer of capture (target: capture within 3x
of it), and the time of retire_output over 10,000 journal rows against the reference model in
tests/ownership/retirement_model.py on the same data (target: at least 30x faster).
"""

import copy
import importlib.util
import pathlib
import random
import time

from yelmo_core import _native

own = _native.ownership
ROOT = pathlib.Path(__file__).resolve().parents[1]
STATES = ("cap", "RET", "QRET", "failed", "RRET")


def load_model():
    path = ROOT / "tests" / "ownership" / "retirement_model.py"
    spec = importlib.util.spec_from_file_location("retirement_model", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def best_ns(run, count, repeat=7):
    """Best of `repeat` runs of `run(count)`, in nanoseconds per call."""
    best = None
    for _ in range(repeat):
        start = time.perf_counter_ns()
        run(count)
        elapsed = (time.perf_counter_ns() - start) / count
        best = elapsed if best is None else min(best, elapsed)
    return best


def factory(*fields):
    return fields


def per_call_costs():
    n = 100_000
    values = (1, 2, "parent", 3, 4, 5, 6, 7, 8, None, None, 11)
    record = tuple(range(13))

    def list_append(count):
        rows = []
        append = rows.append
        for _ in range(count):
            append(values)

    def capture(count):
        journal = own.Journal(factory, factory, "active", "enqueued", "rendered")
        do = journal.capture
        for i in range(count):
            do(values, i)

    journal = own.Journal(factory, factory, "active", "enqueued", "rendered")
    for i in range(n):
        journal.capture(values, i)

    def bind(count):
        do = journal.bind
        for i in range(count):
            do(i, "Cls", "render", i, False)

    def settle(count):
        do = journal.settle
        for i in range(count):
            do(i, i, "done")

    one = [[i] for i in range(n)]

    def retire_many(count):
        do = journal.retire_many
        for i in range(count):
            do(one[i], i, "R", "Q", "F")

    def append_values(count):
        table = own.RecordTable(factory, 13)
        do = table.append_values
        for _ in range(count):
            do(record)

    table = own.RecordTable(factory, 13)
    for _ in range(n):
        table.append_values(record)

    def item_first_read(count):
        for i in range(count):
            table.patch(i, ())  # no pair: the cached object stays, so clear it by reassigning below
        for i in range(count):
            table[i]

    def item_cached_read(count):
        for i in range(count):
            table[i]

    peer = best_ns(list_append, n)
    rows = [
        ("list.append(tuple) [peer]", peer),
        ("Journal.capture", best_ns(capture, n)),
        ("Journal.bind", best_ns(bind, n)),
        ("Journal.settle", best_ns(settle, n)),
        ("Journal.retire_many([i])", best_ns(retire_many, n)),
        ("RecordTable.append_values", best_ns(append_values, n)),
        ("RecordTable[i] (cached row object)", best_ns(item_cached_read, n)),
    ]
    # A first read builds the row object through the factory.
    fresh = own.RecordTable(factory, 13)
    for _ in range(n):
        fresh.append_values(record)
    start = time.perf_counter_ns()
    for i in range(n):
        fresh[i]
    rows.append(("RecordTable[i] (first read, builds)", (time.perf_counter_ns() - start) / n))

    print("per-call costs (ns per call)")
    for name, ns in rows:
        print(f"  {name:40s} {ns:8.1f}")
    capture_ratio = rows[1][1] / peer
    print(f"  capture / list.append = {capture_ratio:.2f}x (target <= 3x): {'met' if capture_ratio <= 3 else 'MISSED'}")


def render_data(rows, seed=7):
    """A render of `rows` journal rows with relationship, link, fill and region records."""
    rng = random.Random(seed)
    names = ["root"] + [f"rel{i}" for i in range(rows // 4)]
    journal, rels, links, fills, regions = [], [], [], [], []
    for i in range(rows):
        parent = "root" if i < 50 else names[rng.randrange(1 + i // 4)]
        render = names[1 + i // 4] if i % 4 == 0 else None
        selectors = (names[rng.randrange(len(names))],) if i % 10 == 0 else ()
        inv = [i, rng.randrange(100), parent, 3, 4, 5, 6, 7, 8, render, i // 3 if i % 3 == 0 else None, 11,
               selectors, "active"]
        journal.append((inv, "failed" if i % 17 == 0 else "enqueued"))
    for k, name in enumerate(names):
        rels.append([rng.randrange(100), name, f"value{k}", 3, 4, names[k // 2] if k else None, 6, "active"])
    for i in range(rows // 5):
        links.append([rng.randrange(100), rng.randrange(rows), names[rng.randrange(len(names))],
                      names[rng.randrange(len(names))], "active"])
    for f in range(rows // 4):
        fills.append([f, rng.randrange(100), 2, f"slot{f}", 4, names[rng.randrange(len(names))], 6, 7, 8,
                      names[rng.randrange(len(names))], 10, 11, "active"])
    for x in range(rows // 3):
        regions.append([x, rng.randrange(100), rng.randrange(rows // 4), names[rng.randrange(len(names))], 4, 5, 6,
                        x // 2 if x % 2 else None, "outer", 9, "cap" if x % 5 else "open"])
    inputs = ("root", 80, set(names[1:rows // 40]), set(names[rows // 40: rows // 40 + 5]), {1, 2, 3})
    return journal, rels, links, fills, regions, inputs


def native_objects(data):
    journal_rows, rels, links, fills, regions, _ = data
    journal = own.Journal(factory, factory, "active", "enqueued", "rendered")
    for i, (inv, state) in enumerate(journal_rows):
        journal.capture(tuple(inv[:12]), i)
        journal.set_invocation(i, tuple(inv))
        journal.set_queue(i, (inv[0], i, inv[9], None, None, state))
    tables = []
    for records, width in zip((rels, links, fills, regions), (8, 5, 13, 11)):
        table = own.RecordTable(factory, width)
        for record in records:
            table.append_values(tuple(record))
        tables.append(table)
    return journal, tuple(tables)


def model_objects(data):
    journal_rows, rels, links, fills, regions, _ = data
    journal = [{"inv": list(inv), "enqueued_order": i, "queue_state": state, "bind_order": None,
                "settle_order": None} for i, (inv, state) in enumerate(journal_rows)]
    return journal, [copy.deepcopy(t) for t in (rels, links, fills, regions)]


def retire_output_against_model(rows=10_000, repeat=5):
    model = load_model()
    data = render_data(rows)
    inputs = data[5]
    native_best = model_best = None
    native_result = model_result = None
    for _ in range(repeat):
        journal, tables = native_objects(data)
        start = time.perf_counter_ns()
        native_result = journal.retire_output(tables, inputs, 0, STATES)
        elapsed = time.perf_counter_ns() - start
        native_best = elapsed if native_best is None else min(native_best, elapsed)

        plain_journal, plain_tables = model_objects(data)
        start = time.perf_counter_ns()
        model_result = model.retire_output(plain_journal, "active", plain_tables, inputs, 0, STATES)
        elapsed = time.perf_counter_ns() - start
        model_best = elapsed if model_best is None else min(model_best, elapsed)
    assert native_result == model_result, "native and model disagree"
    moved, counter, _ = native_result
    ratio = model_best / native_best
    print(f"retire_output on {rows} journal rows ({len(moved)} fills moved, {counter} queue entries retired)")
    print(f"  native {native_best / 1e6:8.3f} ms   model {model_best / 1e6:8.3f} ms   "
          f"speed-up {ratio:.1f}x (target >= 30x): {'met' if ratio >= 30 else 'MISSED'}")


if __name__ == "__main__":
    per_call_costs()
    retire_output_against_model()
