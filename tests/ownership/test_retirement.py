"""Journal.retire_output: strict inputs, the retirement walk's outcomes, write-back, borrows, and a
differential run against the pure-Python reference model."""

import random

import pytest

from yelmo_core import _native

own = _native.ownership
WIDTHS = (8, 5, 13, 11)
STATES = ("cap", "RET", "QRET", "failed", "RRET")


def as_tuple(*fields):
    return fields


def as_list(*fields):
    return list(fields)


class Render:
    """A journal and four tables built from plain rows, plus the same rows for the model."""

    def __init__(self, journal=(), rel=(), link=(), fill=(), region=()):
        self.journal = own.Journal(as_tuple, as_tuple, "active", "enqueued", "rendered")
        self.rows = []
        for i, (inv, state) in enumerate(journal):
            inv = list(inv) + [None] * (12 - len(inv)) if len(inv) < 12 else list(inv)
            if len(inv) == 12:
                inv += [(), "active"]
            self.journal.capture(tuple(inv[:12]), 1000 + i)
            self.journal.set_invocation(i, tuple(inv))
            self.journal.set_queue(i, (inv[0], 1000 + i, inv[9], None, None, state))
            self.rows.append({"inv": list(inv), "enqueued_order": 1000 + i, "queue_state": state,
                              "bind_order": None, "settle_order": None})
        self.tables = []
        self.plain = []
        for records, width in zip((rel, link, fill, region), WIDTHS):
            table = own.RecordTable(as_list, width)
            for record in records:
                table.append_values(tuple(record))
            self.tables.append(table)
            self.plain.append([list(r) for r in records])

    def retire(self, root="root", cutoff=10, candidates=(), kept=(), kept_regions=(), order=0, states=STATES):
        self.inputs = (root, cutoff, set(candidates), set(kept), set(kept_regions))
        self.order, self.states = order, states
        return self.journal.retire_output(tuple(self.tables), self.inputs, order, states)

    def snapshot(self):
        return (self.journal.invocations(), self.journal.queues(), [list(t) for t in self.tables])

    def model_snapshot(self):
        invocations = [tuple(r["inv"]) for r in self.rows]
        queues = [(r["inv"][0], r["enqueued_order"], r["inv"][9], r["bind_order"], r["settle_order"],
                   r["queue_state"]) for r in self.rows]
        return (invocations, queues, self.plain)


def inv(invocation_id, parent, render=None, order=1, region=None, selectors=()):
    fields = [invocation_id, order, parent, 3, 4, 5, 6, 7, 8, render, region, 11, tuple(selectors), "active"]
    return (fields, "enqueued")


def rel(relationship_id, order=1, parent=None, lifecycle="active", owner_value=None):
    return [order, relationship_id, owner_value or f"value-{relationship_id}", 3, 4, parent, 6, lifecycle]


def fill(fill_id, order=1, parent=None, owner=None, slot="slot"):
    return [fill_id, order, 2, slot, 4, parent, 6, 7, 8, owner, 10, 11, "active"]


def region(region_id, fill_id, order=1, owner=None, parent=None, state="cap"):
    return [region_id, order, fill_id, owner, 4, 5, 6, parent, "outer", 9, state]


# --- inputs ----------------------------------------------------------------------------------------

def test_empty_render_returns_the_order_object_and_changes_nothing():
    r = Render()
    order = 2**64 - 1
    moved, counter, any_moved = r.retire(order=order)
    assert moved == [] and counter is order and any_moved is False


@pytest.mark.parametrize("tables, inputs, states", [(3, 5, 5), (4, 4, 5), (4, 5, 4), (5, 5, 5)])
def test_shapes_are_checked_first(tables, inputs, states):
    r = Render()
    with pytest.raises(ValueError, match="^retirement needs four tables, five inputs and five states$"):
        r.journal.retire_output((None,) * tables, (None,) * inputs, None, (None,) * states)


def test_table_arguments():
    r = Render()
    t = r.tables
    good = ("root", 1, set(), set(), set())
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        r.journal.retire_output((t[0], t[0], t[2], t[3]), good, 0, STATES)
    with pytest.raises(ValueError, match="^unexpected ownership table width$"):
        r.journal.retire_output((t[1], t[0], t[2], t[3]), good, 0, STATES)
    with pytest.raises(TypeError, match="^'list' object cannot be cast as 'RecordTable'$"):
        r.journal.retire_output((t[0], [], t[2], t[3]), good, 0, STATES)
    assert len(t[0]) == 0  # every borrow was released


U = own.UnsupportedRetirement
EXACT_STR = "relationship IDs require exact str values"
EXACT_INT = "relationship IDs and orders require exact int values"
FIT = "relationship IDs and orders must fit u64"


class Text(str):
    pass


@pytest.mark.parametrize("change, error, message", [
    ({"order": True}, U, EXACT_INT),
    ({"order": 1.0}, U, EXACT_INT),
    ({"order": -1}, U, FIT),
    ({"order": 2**64}, U, FIT),
    ({"root": Text("root")}, U, EXACT_STR),
    ({"root": "\ud800"}, U, "relationship ID is not representable as UTF-8"),
    ({"cutoff": 2**64}, U, FIT),
    ({"candidates": {1}}, U, EXACT_STR),
    ({"candidates": ["a"]}, TypeError, "'list' object cannot be cast as 'set'"),
    ({"kept": frozenset()}, TypeError, "'frozenset' object cannot be cast as 'set'"),
    ({"kept": [1]}, TypeError, "'list' object cannot be cast as 'set'"),
    ({"kept_regions": {"a"}}, U, EXACT_INT),
    ({"kept_regions": {-5}}, U, FIT),
])
def test_strict_inputs(change, error, message):
    r = Render(journal=[inv(1, "root")], rel=[rel("root")])
    before = r.snapshot()
    args = {"candidates": (), "kept": (), "kept_regions": (), "order": 0, "root": "root", "cutoff": 10}
    args.update(change)
    inputs = (args["root"], args["cutoff"], args["candidates"] if not isinstance(args["candidates"], tuple) else set(),
              args["kept"] if not isinstance(args["kept"], tuple) else set(),
              args["kept_regions"] if not isinstance(args["kept_regions"], tuple) else set())
    with pytest.raises(error) as caught:
        r.journal.retire_output(tuple(r.tables), inputs, args["order"], STATES)
    assert type(caught.value) is error and caught.value.args == (message,)
    assert r.snapshot() == before


def test_unsupported_retirement_is_the_module_class():
    assert U.__module__ == "yelmo_core._ownership" and U.__bases__ == (Exception,)


@pytest.mark.parametrize("rows, error, message", [
    ({"journal": [inv(1, Text("root"))]}, U, EXACT_STR),
    ({"journal": [inv(1, "root", selectors=[1])]}, U, EXACT_STR),
    ({"journal": [inv(True, "root")]}, U, EXACT_INT),
    ({"journal": [inv(1, "root", region="r")]}, U, EXACT_INT),
    ({"rel": [rel("a", order=-1)]}, U, FIT),
    ({"link": [[0, 1, "a", None, 4]]}, U, EXACT_STR),
    ({"fill": [fill(1, slot=None)]}, U, "slot names require exact str values"),
    ({"fill": [fill(1, slot=Text("s"))]}, U, "slot names require exact str values"),
    ({"fill": [fill(None, slot=None)]}, U, "slot names require exact str values"),  # the slot name is first
    ({"region": [region(1, 1, parent="x")]}, U, EXACT_INT),
    ({"journal": [inv(1, "root"), inv(1, "a")], "fill": [fill(2), fill(2)]}, ValueError, "duplicate invocation ID"),
    ({"fill": [fill(2), fill(2)], "region": [region(3, 2), region(3, 2)]}, ValueError, "duplicate fill ID"),
    ({"region": [region(3, 2), region(3, 2)]}, ValueError, "duplicate region ID"),
])
def test_strict_rows(rows, error, message):
    r = Render(**rows)
    before = r.snapshot()
    with pytest.raises(error) as caught:
        r.retire()
    assert type(caught.value) is error and caught.value.args == (message,)
    assert r.snapshot() == before


def test_shared_ids_across_tables_are_accepted():
    r = Render(journal=[inv(7, "x")], fill=[fill(7)], region=[region(7, 7)])
    assert r.retire()[0] == []


def test_selector_slot_must_be_a_tuple():
    r = Render(journal=[inv(1, "root")])
    r.journal.set_invocation(0, (1, 1, "root") + (0,) * 6 + (None, None, 0, ["a"], "active"))
    with pytest.raises(TypeError, match="^'list' object cannot be cast as 'tuple'$"):
        r.retire()


def test_raising_comparison_stops_before_anything_is_written():
    class Bad:
        def __eq__(self, other):
            raise KeyError("boom")

    r = Render(journal=[inv(1, "root")], rel=[rel("root"), rel("a", lifecycle=Bad())])
    before = r.snapshot()
    with pytest.raises(KeyError, match="boom"):
        r.retire()
    assert r.snapshot() == before


def test_everything_stays_borrowed_while_python_code_runs():
    seen = []

    class Probe:
        def __eq__(self, other):
            for probe in (lambda: len(r.journal), lambda: r.journal.invocation(0), lambda: len(r.tables[3]),
                          lambda: r.tables[0][0]):
                try:
                    probe()
                except RuntimeError as error:
                    seen.append(str(error))
            return False

    r = Render(journal=[inv(1, "root")], rel=[rel("root", lifecycle=Probe())])
    r.retire()
    assert seen == ["Already mutably borrowed", "Already borrowed", "Already mutably borrowed", "Already borrowed"]


def test_candidate_sets_use_the_callers_methods():
    calls = []

    class Tracking(set):
        def copy(self):
            calls.append("copy")
            return Tracking(self)

        def difference(self, other):
            calls.append(("difference", set(other)))
            return Tracking(super().difference(other))

    r = Render(journal=[inv(1, "root", render="a"), inv(2, "a", render="k")], rel=[rel("k", parent="p")])
    inputs = ("root", 10, Tracking({"a", "p", "z"}), {"k"}, set())
    r.journal.retire_output(tuple(r.tables), inputs, 0, STATES)
    assert calls == ["copy", ("difference", {"k", "p", "a", "root"}), ("difference", {"root"})]


# --- outcomes --------------------------------------------------------------------------------------

def test_chain_retires_invocations_and_regions():
    r = Render(journal=[inv(1, "root", render="r"), inv(2, "r", render="s")],
               rel=[rel("root"), rel("r"), rel("s")],
               region=[region(10, 99, owner="s"), region(11, 99, parent=10)])
    moved, counter, any_moved = r.retire(order=5)
    assert (moved, counter, any_moved) == ([], 7, False)
    invocations, queues, tables = r.snapshot()
    assert [i[13] for i in invocations] == ["RET", "RET"]
    assert sorted(q[4] for q in queues) == [6, 7] and {q[5] for q in queues} == {"QRET"}
    assert [x[7] for x in tables[0]] == ["active", "RET", "RET"]  # the root's own row stays
    assert [x[10] for x in tables[3]] == ["RRET", "RRET"]


def test_cutoff_and_kept_relationships_stop_the_walk():
    r = Render(journal=[inv(1, "root", render="r", order=20), inv(2, "r"), inv(3, "root", render="k"),
                        inv(4, "k"), inv(5, "root")],
               rel=[rel("k")])
    r.retire(kept={"k"})
    invocations = r.snapshot()[0]
    assert [i[13] for i in invocations] == ["active", "active", "active", "active", "RET"]


def test_failed_queue_keeps_its_fields():
    r = Render(journal=[inv(1, "root"), (inv(2, "root")[0], "failed"), inv(3, "root")])
    assert r.retire(order=10)[1] == 12
    invocations, queues, _ = r.snapshot()
    assert all(i[13] == "RET" for i in invocations)
    assert queues[1][4:] == (None, "failed")


def test_fill_moves_to_the_root_without_an_owner_row():
    r = Render(fill=[fill(1, parent="root", owner="gone", slot="main")],
               region=[region(5, 1, order=50, owner="gone"), region(6, 1, order=50, parent=5)])
    moved, counter, any_moved = r.retire()
    assert moved == [("root", "main", 1)] and any_moved is True
    fills, regions = r.snapshot()[2][2:]
    assert (fills[0][9], fills[0][10], fills[0][12]) == ("root", None, "active")
    assert (regions[0][3], regions[0][8]) == ("root", "root")
    assert (regions[1][3], regions[1][8]) == ("root", "outer")  # a parent region ID keeps column 8


def test_fill_moves_to_an_active_owner_and_keeps_owned_regions():
    r = Render(rel=[rel("o", owner_value="OV"), rel("p", order=99)],
               fill=[fill(1, parent="root", owner="o")],
               region=[region(5, 1, order=50, owner="p"), region(6, 1, order=50, owner="x")])
    moved, _, any_moved = r.retire()
    assert moved == [("o", "slot", 1)] and any_moved is True
    fills, regions = r.snapshot()[2][2:]
    assert fills[0][9:11] == ["o", "OV"]
    assert regions[0][3] == "p" and regions[1][3] == "o"


def test_fills_left_alone_or_retired():
    r = Render(fill=[fill(1, parent="root", owner="k"), fill(2, parent="root"), fill(3, parent="root", order=50),
                     fill(4, parent="root")],
               region=[region(7, 2, order=1), region(8, 4, order=50, state="open")])
    r.retire(kept={"k"}, kept_regions={7})
    fills, regions = r.snapshot()[2][2:]
    assert [f[12] for f in fills] == ["active", "active", "active", "RET"]
    assert [x[10] for x in regions] == ["cap", "open"]  # 7 is kept; 8 is newer than the cutoff


def test_links_retire_with_their_invocation_or_source():
    r = Render(journal=[inv(1, "root", render="r")],
               link=[[1, 1, "t", "x", "active"], [1, 9, "t", "r", "active"], [50, 1, "t", "r", "active"],
                     [1, 9, "t", "y", "active"]])
    r.retire()
    assert [x[4] for x in r.snapshot()[2][1]] == ["RET", "RET", "active", "active"]


def test_candidates_above_a_kept_relationship_are_not_walked():
    r = Render(journal=[inv(1, "c"), inv(2, "k", render="c2")], rel=[rel("k", parent="c"), rel("c")])
    r.retire(candidates={"c"}, kept={"k"})
    invocations, _, tables = r.snapshot()
    assert [i[13] for i in invocations] == ["active", "active"]
    assert [x[7] for x in tables[0]] == ["active", "active"]


# --- the differential run against the reference model ---------------------------------------------

def generate(rng):
    names = ["root"] + [f"r{i}" for i in range(rng.randint(1, 8))]

    def name():
        return rng.choice(names)

    def maybe(make, p=0.35):
        return None if rng.random() < p else make()

    def order():
        return rng.randint(0, 12)

    def ids(count, pool):
        chosen = rng.sample(range(pool), count)
        if chosen and rng.random() < 0.03:
            chosen.append(chosen[0])
        return chosen

    invocation_ids = ids(rng.randint(0, 14), 60)
    fill_ids = ids(rng.randint(0, 6), 30)
    region_ids = ids(rng.randint(0, 8), 30)
    journal = [([i, order(), rng.choice(["root", name()]), 3, 4, 5, 6, 7, 8, maybe(name), maybe(lambda: rng.choice(region_ids + [999])),
                 11, tuple(name() for _ in range(rng.choice([0, 0, 1, 2]))), "active"],
                rng.choice(["enqueued", "failed", "rendered"])) for i in invocation_ids]
    rels = [[order(), name(), f"value{k}", 3, 4, maybe(name), 6, rng.choice(["active", "active", "old"])]
            for k in range(rng.randint(0, 10))]
    links = [[order(), rng.choice(invocation_ids + [777]), name(), name(), "active"] for _ in range(rng.randint(0, 5))]
    fills = [[f, order(), 2, f"slot{f}", 4, maybe(name), 6, 7, 8, maybe(name), 10, 11, "active"] for f in fill_ids]
    regions = [[x, order(), rng.choice(fill_ids + [555]), maybe(name), 4, 5, 6,
                maybe(lambda: rng.choice(region_ids + [444]), 0.6), "outer", 9, rng.choice(["cap", "cap", "open"])]
               for x in region_ids]
    r = Render(journal=journal, rel=rels, link=links, fill=fills, region=regions)
    args = dict(root=rng.choice(names + ["elsewhere"]), cutoff=rng.randint(2, 10),
                candidates=set(rng.sample(names, rng.randint(0, len(names)))),
                kept=set(rng.sample(names, rng.randint(0, min(2, len(names))))),
                kept_regions=set(rng.sample(region_ids + [123], rng.randint(0, min(2, len(region_ids) + 1)))), order=rng.randint(0, 100))
    return r, args


def run_model(model, r):
    try:
        return model.retire_output(r.rows, "active", r.plain, r.inputs, r.order, r.states), None
    except Exception as error:  # noqa: BLE001 - the native call must fail the same way
        return None, (type(error).__name__, error.args)


@pytest.mark.parametrize("seed", range(300))
def test_matches_the_reference_model(model, seed):
    rng = random.Random(seed)
    r, args = generate(rng)
    before = r.snapshot()
    try:
        native, native_error = r.retire(**args), None
    except Exception as error:  # noqa: BLE001
        native, native_error = None, (type(error).__name__, error.args)
    expected, expected_error = run_model(model, r)
    assert native_error == expected_error
    if native_error is not None:
        assert r.snapshot() == before
        return
    assert native == expected
    assert r.snapshot() == r.model_snapshot()


def test_a_retirement_inside_a_comparison_of_another_keeps_both_intact():
    inner = Render(journal=[inv(1, "root", render="r"), inv(2, "r")], rel=[rel("r")])
    inner_result = []

    class Nested:
        def __eq__(self, other):
            if not inner_result:
                inner_result.append(inner.retire(order=100))
            return other == "active"

    outer = Render(journal=[inv(1, "root", render="a"), inv(2, "a", render="b")],
                   rel=[rel("a", lifecycle=Nested()), rel("b")])
    outer.retire(order=5)
    assert inner_result[0] == ([], 102, False)
    assert [i[13] for i in inner.snapshot()[0]] == ["RET", "RET"]
    invocations, queues, tables = outer.snapshot()
    assert [i[13] for i in invocations] == ["RET", "RET"] and sorted(q[4] for q in queues) == [6, 7]
    assert [x[7] for x in tables[0]][1] == "RET"


def test_equal_texts_from_distinct_objects_are_one_relationship():
    def fresh(text):
        return "".join(list(text))  # a new str object with the same text

    r = Render(journal=[inv(1, fresh("root"), render=fresh("child")), inv(2, fresh("child"))],
               rel=[rel(fresh("child"))], fill=[fill(1, parent=fresh("child"), slot="s")])
    r.retire(root=fresh("root"))
    invocations, _, tables = r.snapshot()
    assert [i[13] for i in invocations] == ["RET", "RET"]
    assert tables[0][0][7] == "RET" and tables[2][0][12] == "RET"
