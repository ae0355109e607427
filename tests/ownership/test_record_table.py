"""RecordTable: records, cached row objects, patching, item slots, iteration, slot-region placement."""

import gc

import pytest

from yelmo_core import _native

RecordTable = _native.ownership.RecordTable


def row(*fields):
    return ("row",) + fields


@pytest.fixture
def table():
    return RecordTable(row, 3)


def test_type_object():
    assert RecordTable.__module__ == "yelmo_core._ownership"
    assert [m for m in vars(RecordTable) if not m.startswith("__")] == [
        "set_tuple_constructor", "append", "append_values", "patch", "begin_slot_region"]
    assert RecordTable.begin_slot_region.__doc__ == (
        "Resolve and append one active fill placement without exporting source rows.")
    assert RecordTable.begin_slot_region.__text_signature__ == (
        "($self, fills, fill_index, parent_index, ids, site, active, captured)")


def test_append_reuses_the_tuple_and_append_values_builds_once(table):
    t = (1, 2, 3)
    table.append(t)
    assert table[-1] is t and table[0] is t
    table.append_values((4, 5, 6))
    first = table[1]
    assert first == row(4, 5, 6) and table[1] is first and table[-1] is first
    assert len(table) == 2


def test_tuple_constructor_gets_the_factory_and_fields(table):
    table.set_tuple_constructor(lambda factory, fields: (factory, fields))
    table.append_values((1, 2, 3))
    assert table[0] == (row, (1, 2, 3))


@pytest.mark.parametrize("call, error, message", [
    (lambda t: t.append((1, 2)), ValueError, "unexpected stored record width"),
    (lambda t: t.append_values((1, 2, 3, 4)), ValueError, "unexpected stored record width"),
    (lambda t: t.append([1, 2, 3]), TypeError, "argument 'value': 'list' object cannot be cast as 'tuple'"),
    (lambda t: t[2], IndexError, "record index is out of range"),
    (lambda t: t[-3], IndexError, "record index is out of range"),
    (lambda t: t[0:1], TypeError, "argument 'index': "),
    (lambda t: t[2**70], OverflowError, None),
    (lambda t: t.patch(7, []), IndexError, "record index is out of range"),
    (lambda t: t.patch(-3, []), IndexError, "record index is out of range"),
    (lambda t: t.patch(0, [(0, "a"), (5, "b")]), IndexError, "field index is out of range"),
    (lambda t: t.patch(0, "ab"), TypeError, "argument 'fields': "),
    (lambda t: t.patch(0, [[0, "a"]]), TypeError, "argument 'fields': 'list' object cannot be cast as 'tuple'"),
    (lambda t: t.patch(0, [(0, "a", 1)]), ValueError, "expected tuple of length 2, but got tuple of length 3"),
    (lambda t: t.patch(0, [(-1, "a")]), OverflowError, None),
    (lambda t: t.patch(9, [(0, "a", 1)]), ValueError, None),  # conversion comes before the record index
])
def test_errors_change_nothing(table, call, error, message):
    table.append((1, 2, 3))
    table.append((4, 5, 6))
    before = list(table)
    with pytest.raises(error) as caught:
        call(table)
    if message is not None:
        assert str(caught.value).startswith(message)
    assert list(table) == before and table[0] is before[0]


def test_patch_writes_in_order_and_drops_the_row_object(table):
    table.append((1, 2, 3))
    table.append((4, 5, 6))
    t = table[0]
    table.patch(-2, [(1, "x"), (1, "y")])
    assert table[0] == row(1, "y", 3) and table[0] is not t
    one = table[1]
    table.patch(1, [])
    assert table[1] is one


def test_item_assignment(table):
    table.append((1, 2, 3))
    t = (7, 8, 9)
    table[-1] = t
    assert table[0] is t
    with pytest.raises(ValueError, match="unexpected stored record width"):
        table[5] = (1, 2)  # width before index
    with pytest.raises(IndexError, match="record index is out of range"):
        table[5] = (1, 2, 3)
    with pytest.raises(TypeError, match="argument 'value'"):
        table[0] = [1, 2, 3]


@pytest.mark.parametrize("key", [0, "x", slice(None)])
def test_deletion_is_refused_first(key):
    empty = RecordTable(row, 2)
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del empty[key]


def test_iteration_is_a_snapshot(table):
    table.append_values((1, 2, 3))
    it = iter(table)
    table.append_values((4, 5, 6))
    assert list(it) == [row(1, 2, 3)]
    assert list(table) == [row(1, 2, 3), row(4, 5, 6)]
    assert table[1] is list(table)[1]


def test_iteration_keeps_objects_built_before_a_failure():
    calls = []

    def factory(value):
        calls.append(value)
        if value == 2:
            raise LookupError("no")
        return [value]

    t = RecordTable(factory, 1)
    for v in (1, 2):
        t.append_values((v,))
    with pytest.raises(LookupError):
        list(t)
    calls.clear()
    t[0]
    assert calls == []


def test_width_zero_and_width_conversion():
    t = RecordTable(lambda: "empty", 0)
    t.append(())
    t.append_values(())
    assert len(t) == 2 and t[0] == () and t[1] == "empty"
    with pytest.raises(OverflowError):
        RecordTable(row, -1)
    with pytest.raises(TypeError, match="argument 'width'"):
        RecordTable(row, "3")


def test_reentrant_factory_and_sequence_protocol():
    seen = []

    def factory(*fields):
        for probe in (lambda: len(t), lambda: t[0], lambda: t.append_values((0,))):
            try:
                probe()
            except RuntimeError as error:
                seen.append(str(error))
        return fields

    t = RecordTable(factory, 1)
    t.append_values((1,))
    t[0]
    assert seen == ["Already mutably borrowed", "Already borrowed", "Already borrowed"]
    import operator
    assert operator.getitem(t, -1) == (1,)
    assert len(t) == 1


def test_self_holding_tables_are_collected():
    gc.collect()
    flags = []

    class Marker:
        def __del__(self):
            flags.append(True)

    t = RecordTable(None, 2)
    t.append((t, Marker()))
    u = RecordTable(lambda *a: (u, a), 1)
    u.append_values((Marker(),))
    u[0]
    del t, u
    gc.collect()
    assert flags == [True, True]


# --- slot-region placement -------------------------------------------------------------------------

def fill_record(i, lifecycle="active"):
    return tuple(f"f{i}.{k}" for k in range(12)) + (lifecycle,)


@pytest.fixture
def fills():
    t = RecordTable(row, 13)
    t.append_values(fill_record(0))
    t.append_values(fill_record(1, "retired"))
    return t


def test_begin_slot_region_appends_from_the_fill(fills):
    regions = RecordTable(row, 11)
    assert regions.begin_slot_region(fills, 1, None, (1, 2, 3, 4), None, "active", "cap") is None
    assert len(regions) == 0
    assert regions.begin_slot_region(fills, 0, None, (1, 2, 3, 4), None, "active", "cap") == 0
    assert regions[0] == row(1, 2, 3, "f0.9", "f0.11", "f0.5", "f0.7", 4, "f0.9", None, "cap")
    assert regions.begin_slot_region(fills, -2, -1, (5, 6, 7, None), ("o1", "o2"), "active", "cap") == 1
    assert regions[1] == row(5, 6, 7, "o1", "o2", "f0.5", "f0.7", None, "f0.5", None, "cap")
    assert len(fills) == 2


@pytest.mark.parametrize("args, error, message", [
    ((0, -1, (1, 2, 3, 4), None), IndexError, "record index is out of range"),
    ((2, None, (1, 2, 3, 4), None), IndexError, "record index is out of range"),
    ((0, None, (1, 2, 3), None), ValueError, "unexpected region IDs or outlet fields"),
    ((0, None, (1, 2, 3, 4), (1, 2, 3)), ValueError, "unexpected region IDs or outlet fields"),
    ((0, None, [1, 2, 3, 4], None), TypeError, "argument 'ids': 'list' object cannot be cast as 'tuple'"),
    ((0, None, (1, 2, 3, 4), [1, 2]), TypeError, "argument 'site': 'list' object cannot be cast as 'tuple'"),
    (("0", None, (1, 2, 3, 4), None), TypeError, "argument 'fill_index'"),
    ((0, "x", (1, 2, 3, 4), None), TypeError, "argument 'parent_index'"),
])
def test_begin_slot_region_errors(fills, args, error, message):
    regions = RecordTable(row, 11)
    with pytest.raises(error) as caught:
        regions.begin_slot_region(fills, *args, "active", "cap")
    assert str(caught.value).startswith(message)
    assert len(regions) == 0


def test_begin_slot_region_table_checks(fills):
    regions = RecordTable(row, 11)
    with pytest.raises(ValueError, match="^expected region and logical fill tables$"):
        fills.begin_slot_region(regions, 0, None, (1, 2, 3, 4), None, "active", "cap")
    with pytest.raises(TypeError, match="^argument 'fills': 'list' object cannot be cast as 'RecordTable'$"):
        regions.begin_slot_region([], 0, None, (1, 2, 3, 4), None, "active", "cap")
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        regions.begin_slot_region(regions, 0, None, (1, 2, 3, 4), None, "active", "cap")


def test_begin_slot_region_equality_runs_under_the_borrows(fills):
    regions = RecordTable(row, 11)
    seen = []

    class Active:
        def __eq__(self, other):
            seen.append(len(fills))  # shared use of the fill table is fine
            with pytest.raises(RuntimeError, match="^Already borrowed$"):
                fills.append_values(fill_record(9))
            with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                len(regions)
            return True

    assert regions.begin_slot_region(fills, 0, None, (1, 2, 3, 4), None, Active(), "cap") == 0
    assert seen == [2]

    class Raises:
        def __eq__(self, other):
            raise KeyError("eq")

    with pytest.raises(KeyError):
        regions.begin_slot_region(fills, 0, None, (1, 2, 3, 4), None, Raises(), "cap")
    assert len(regions) == 1
