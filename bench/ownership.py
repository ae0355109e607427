"""Per-render costs of the ownership tables, and retire_output against the Python reference model.

Prints nanoseconds per call for capture, bind, settle, retire_many, RecordTable.append_values and
item reads, with appending a tuple to a Python list as the peer of capture (target: capture within 3x
of it), and the time of retire_output over 10,000 journal rows against the reference model in
tests/ownership/retirement_model.py on the same data (target: at least 30x faster).
"""

import copy
import gc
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


RENDER_ROWS = 1000  # rows per journal or table in the per-call measurements: one render's worth
RENDERS = 200


def timed(run, repeat):
    """Best of `repeat` runs of `run()` in nanoseconds, with the collector paused as timeit does."""
    best = None
    for _ in range(repeat):
        gc.collect()
        gc.disable()
        try:
            start = time.perf_counter_ns()
            run()
            elapsed = time.perf_counter_ns() - start
        finally:
            gc.enable()
        best = elapsed if best is None else min(best, elapsed)
    return best


def per_render(make, each, repeat=9):
    """ns per call of `each(state, i)` over RENDER_ROWS calls on RENDERS fresh states from `make()`;
    making the states is not timed."""
    def run_all():
        states = [make() for _ in range(RENDERS)]
        start = time.perf_counter_ns()
        for state in states:
            each(state)
        return time.perf_counter_ns() - start

    best = None
    for _ in range(repeat):
        gc.collect()
        gc.disable()
        try:
            elapsed = run_all()
        finally:
            gc.enable()
        best = elapsed if best is None else min(best, elapsed)
    return best / (RENDERS * RENDER_ROWS)


def factory(*fields):
    return fields


VALUES = (1, 2, "parent", 3, 4, 5, 6, 7, 8, None, None, 11)
RECORD = tuple(range(13))


def new_journal():
    return own.Journal(factory, factory, "active", "enqueued", "rendered")


def captured_journal():
    journal = new_journal()
    for i in range(RENDER_ROWS):
        journal.capture(VALUES, i)
    return journal


def filled_table():
    table = own.RecordTable(factory, 13)
    for _ in range(RENDER_ROWS):
        table.append_values(RECORD)
    return table


def list_append(rows):
    append = rows.append
    for _ in range(RENDER_ROWS):
        append(VALUES)


def capture(journal):
    do = journal.capture
    for i in range(RENDER_ROWS):
        do(VALUES, i)


def bind(journal):
    do = journal.bind
    for i in range(RENDER_ROWS):
        do(i, "Cls", "render", i, False)


def settle(journal):
    do = journal.settle
    for i in range(RENDER_ROWS):
        do(i, i, "done")


ONE = [[i] for i in range(RENDER_ROWS)]


def retire_many(journal):
    do = journal.retire_many
    for i in range(RENDER_ROWS):
        do(ONE[i], i, "R", "Q", "F")


def append_values(table):
    do = table.append_values
    for _ in range(RENDER_ROWS):
        do(RECORD)


def item_reads(table):
    for i in range(RENDER_ROWS):
        table[i]


def read_table():
    table = filled_table()
    item_reads(table)
    return table


def per_call_costs():
    peer = per_render(list, list_append)
    rows = [
        ("list.append(tuple) [peer of capture]", peer),
        ("Journal.capture", per_render(new_journal, capture)),
        ("Journal.bind", per_render(captured_journal, bind)),
        ("Journal.settle", per_render(captured_journal, settle)),
        ("Journal.retire_many([i])", per_render(captured_journal, retire_many)),
        ("RecordTable.append_values", per_render(lambda: own.RecordTable(factory, 13), append_values)),
        ("RecordTable[i], first read (builds)", per_render(filled_table, item_reads)),
    ]
    rows.append(("RecordTable[i], cached row object", per_render(read_table, item_reads)))
    print(f"per-call costs, ns per call ({RENDER_ROWS} rows per journal or table, collector paused)")
    for name, ns in rows:
        print(f"  {name:40s} {ns:8.1f}")
    ratio = rows[1][1] / peer
    print(f"  capture / list.append = {ratio:.2f}x (target <= 3x): {'met' if ratio <= 3 else 'MISSED'}")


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


def retire_output_against_model(rows=10_000, repeat=9):
    model = load_model()
    data = render_data(rows)
    inputs = data[5]
    results = {}

    def native_once():
        journal, tables = native_objects(data)
        holder = {}
        elapsed = timed(lambda: holder.setdefault("r", journal.retire_output(tables, inputs, 0, STATES)), 1)
        results["native"] = holder["r"]
        return elapsed

    def model_once():
        plain_journal, plain_tables = model_objects(data)
        holder = {}
        elapsed = timed(lambda: holder.setdefault(
            "r", model.retire_output(plain_journal, "active", plain_tables, inputs, 0, STATES)), 1)
        results["model"] = holder["r"]
        return elapsed

    native_best = min(native_once() for _ in range(repeat))
    model_best = min(model_once() for _ in range(max(3, repeat // 3)))
    assert results["native"] == results["model"], "native and model disagree"
    moved, counter, _ = results["native"]
    ratio = model_best / native_best
    print(f"retire_output on {rows} journal rows and {sum(len(t) for t in data[1:5])} table records "
          f"({len(moved)} fills moved, {counter} queue entries retired)")
    print(f"  native {native_best / 1e6:8.3f} ms   model {model_best / 1e6:8.3f} ms   "
          f"speed-up {ratio:.1f}x (target >= 30x): {'met' if ratio >= 30 else 'MISSED'}")


if __name__ == "__main__":
    per_call_costs()
    retire_output_against_model()
