"""Journal: capture, bind, settle, retirement of rows, cached row objects, errors and borrows."""

import gc

import pytest

from yelmo_core import _native

Journal = _native.ownership.Journal


def inv(*fields):
    return ("inv",) + fields


def queue(*fields):
    return ("queue",) + fields


def values(i=0):
    return (i, i + 100, "parent", 3, 4, 5, 6, 7, 8, None, None, 11)


@pytest.fixture
def journal():
    return Journal(inv, queue, "active", "enqueued", "rendered")


def test_type_object():
    assert Journal.__module__ == "yelmo_core._ownership"
    assert [m for m in vars(Journal) if not m.startswith("__")] == [
        "set_tuple_constructor", "capture", "bind", "settle", "retire_many", "retire_output", "invocation", "queue",
        "invocations", "queues", "set_invocation", "set_queue"]
    assert Journal.capture.__text_signature__ == "($self, values, enqueued_order)"
    assert Journal.invocations.__text_signature__ == "($self)"
    assert Journal.__flags__ & (1 << 14)  # Py_TPFLAGS_HAVE_GC


def test_capture_appends_rows_and_builds_objects(journal):
    assert [journal.capture(values(i), 50 + i) for i in range(3)] == [0, 1, 2]
    assert len(journal) == 3
    assert journal.invocation(1) == inv(*values(1), (), "active")
    assert journal.queue(1) == queue(1, 51, None, None, None, "enqueued")
    assert journal.invocations() == [inv(*values(i), (), "active") for i in range(3)]
    assert journal.queues() == [queue(i, 50 + i, None, None, None, "enqueued") for i in range(3)]


@pytest.mark.parametrize("count", [11, 13, 0])
def test_capture_needs_twelve_fields(journal, count):
    with pytest.raises(ValueError, match="^capture requires twelve invocation fields$"):
        journal.capture(tuple(range(count)), 0)
    assert len(journal) == 0


def test_capture_takes_tuple_subclasses_by_keyword(journal):
    import collections
    Point = collections.namedtuple("Point", [f"f{i}" for i in range(12)])
    assert journal.capture(values=Point(*values()), enqueued_order=0) == 0


def test_bind_non_selector_and_cache_rules(journal):
    journal.capture(values(), 1)
    first = journal.invocation(0)
    assert journal.invocation(0) is first
    q = journal.queue(0)
    assert journal.bind(0, "Cls", "r", 9, False) == "parent"
    again = journal.invocation(0)
    assert again is not first and again[7] == "Cls" and again[10] == "r"
    assert journal.queue(0) is not q
    assert journal.queue(0) == queue(0, 1, "r", 9, None, "rendered")


def test_selector_binds_extend_position_12_and_keep_queue(journal):
    journal.capture(values(), 1)
    q = journal.queue(0)
    first = journal.invocation(0)
    journal.bind(0, "ignored", "a", 1, True)
    journal.bind(0, "ignored", "b", 2, True)
    assert journal.invocation(0)[13] == ("a", "b")
    assert journal.invocation(0) is not first
    assert journal.queue(0) is q


def test_settle_drops_only_the_queue_object(journal):
    journal.capture(values(), 1)
    i, q = journal.invocation(0), journal.queue(0)
    journal.settle(0, 7, "done")
    assert journal.invocation(0) is i
    assert journal.queue(0) is not q and journal.queue(0) == queue(0, 1, None, None, 7, "done")


def test_set_queue_and_set_invocation(journal):
    journal.capture(values(), 1)
    t = ("x", 2, "y", 3, 4, "state")
    journal.set_queue(0, t)
    assert journal.queue(0) is t
    journal.settle(0, 8, "s")
    assert journal.queue(0) == queue(0, 2, None, 3, 8, "s")  # items 0 and 2 are not stored
    t14 = tuple(range(14))
    journal.set_invocation(0, t14)
    assert journal.invocation(0) is t14
    assert journal.queue(0) == queue(0, 2, 9, 3, 8, "s")
    journal.set_queue(0, (0, 2, 0, None, None, "s"))
    journal.set_invocation(0, t14)  # drops the queue object
    assert journal.queue(0) == queue(0, 2, 9, None, None, "s")


def test_set_invocation_with_a_non_tuple_selector_slot(journal):
    journal.capture(values(), 1)
    journal.set_invocation(0, tuple(range(14)))
    with pytest.raises(TypeError, match="^'int' object cannot be cast as 'tuple'$"):
        journal.bind(0, "c", "r", 1, True)
    assert journal.invocation(0) == tuple(range(14))


@pytest.mark.parametrize("call, error, message", [
    (lambda j: j.invocation(5), IndexError, "journal row index is out of range"),
    (lambda j: j.queue(1), IndexError, "journal row index is out of range"),
    (lambda j: j.settle(3, 0, 0), IndexError, "journal row index is out of range"),
    (lambda j: j.invocation(-1), OverflowError, None),
    (lambda j: j.invocation("0"), TypeError, "argument 'index': "),
    (lambda j: j.bind(0, 0, 0, 0, 1), TypeError, "argument 'selector': 'int' object cannot be cast as 'bool'"),
    (lambda j: j.capture([0] * 12, 0), TypeError, "argument 'values': 'list' object cannot be cast as 'tuple'"),
    (lambda j: j.set_invocation(0, [0] * 14), TypeError, "'list' object cannot be cast as 'tuple'"),
    (lambda j: j.set_invocation(0, (0,) * 13), ValueError, "invocation requires fourteen fields"),
    (lambda j: j.set_invocation(4, (0,) * 14), IndexError, "journal row index is out of range"),
    (lambda j: j.set_queue(0, (0,) * 5), ValueError, "queue requires six fields"),
    (lambda j: j.set_queue(0, None), TypeError, "'NoneType' object cannot be cast as 'tuple'"),
    (lambda j: j.retire_many("01", 0, 0, 0, 0), TypeError, "argument 'indexes': "),
    (lambda j: j.retire_many(5, 0, 0, 0, 0), TypeError, "argument 'indexes': "),
    (lambda j: j.retire_many([-1], 0, 0, 0, 0), OverflowError, None),
    (lambda j: j.retire_output([], (), 0, ()), TypeError, "argument 'tables': 'list' object cannot be cast as 'tuple'"),
    (lambda j: j.retire_output((), (), 0, []), TypeError, "argument 'states': 'list' object cannot be cast as 'tuple'"),
    (lambda j: j.capture(values()), TypeError, "Journal.capture() missing 1 required positional argument: 'enqueued_order'"),
])
def test_errors(journal, call, error, message):
    journal.capture(values(), 1)
    before = (journal.invocations(), journal.queues())
    with pytest.raises(error) as caught:
        call(journal)
    if message is not None:
        assert str(caught.value).startswith(message)
    assert (journal.invocations(), journal.queues()) == before


def test_retire_many_counts_orders_and_keeps_failed_queues(journal):
    for i in range(3):
        journal.capture(values(i), i)
    journal.settle(1, 4, "F")
    objects = [journal.queue(i) for i in range(3)]
    assert journal.retire_many([0, 1, 2], 10, "R", "Q", "F") == 12
    assert [journal.invocation(i)[14] for i in range(3)] == ["R"] * 3
    assert [journal.queue(i)[5:] for i in range(3)] == [(11, "Q"), (4, "F"), (12, "Q")]
    assert journal.queue(1) is objects[1]
    order = object()
    assert journal.retire_many([], order, "R", "Q", "F") is order
    assert journal.retire_many((2, 2), 0, "R", "Q", "F") == 2  # a repeated index is retired again


def test_retire_many_stops_at_a_missing_row(journal):
    for i in range(3):
        journal.capture(values(i), i)
    with pytest.raises(IndexError, match="journal row index is out of range"):
        journal.retire_many([0, 99, 1], 0, "R", "Q", "F")
    assert journal.invocation(0)[14] == "R" and journal.invocation(1)[14] == "active"


def test_retire_many_passes_python_errors_through(journal):
    journal.capture(values(), 1)

    class Bad:
        def __eq__(self, other):
            raise KeyError("eq")

    journal.settle(0, 1, Bad())
    with pytest.raises(KeyError, match="eq"):
        journal.retire_many([0], 0, "R", "Q", "F")
    assert journal.invocation(0)[14] == "R"  # step 2 stays done
    journal.settle(0, 1, "x")
    with pytest.raises(TypeError):
        journal.retire_many([0], "order", "R", "Q", "F")


def test_tuple_constructor(journal):
    calls = []

    def constructor(factory, fields):
        calls.append((factory, fields))
        return ("made", fields)

    journal.capture(values(), 1)
    cached = journal.invocation(0)
    journal.set_tuple_constructor(constructor)
    assert journal.invocation(0) is cached
    journal.settle(0, 2, "s")
    assert journal.queue(0) == ("made", (0, 1, None, None, 2, "s"))
    assert calls == [(queue, (0, 1, None, None, 2, "s"))]
    journal.set_tuple_constructor(None)
    journal.settle(0, 3, "s")
    assert journal.queue(0) == queue(0, 1, None, None, 3, "s")


def test_factory_errors_cache_nothing(journal):
    journal.capture(values(), 1)
    journal.capture(values(1), 1)
    journal.set_tuple_constructor(lambda factory, fields: 1 / fields[0])
    with pytest.raises(ZeroDivisionError):
        journal.invocations()
    journal.set_tuple_constructor(lambda factory, fields: fields[0])
    assert journal.invocations() == [0, 1]


def test_reentrant_factories_meet_the_borrow(journal):
    seen = []

    def asks_length(*fields):
        try:
            len(journal)
        except RuntimeError as error:
            seen.append(str(error))
        try:
            journal.capture(values(), 0)
        except RuntimeError as error:
            seen.append(str(error))
        return fields

    j = Journal(asks_length, asks_length, 0, 0, 0)
    journal = j
    j.capture(values(), 1)
    j.invocation(0)
    assert seen == ["Already mutably borrowed", "Already borrowed"]
    assert len(j) == 1


def test_retire_many_reentrant_equality(journal):
    journal.capture(values(), 1)

    class Probe:
        def __eq__(self, other):
            with pytest.raises(RuntimeError, match="^Already borrowed$"):
                journal.queue(0)
            return False

    journal.settle(0, 1, Probe())
    assert journal.retire_many([0], 5, "R", "Q", "F") == 6


def test_cycles_through_rows_and_factories_are_collected():
    gc.collect()
    flags = []

    class Marker:
        def __del__(self):
            flags.append(True)

    j = Journal(None, None, None, None, None)
    j.capture((j, Marker()) + (0,) * 10, j)
    j2 = Journal(lambda *a: (j2,) + a, None, None, None, None)  # held through the factory's closure
    j2.capture((Marker(),) + (0,) * 11, 0)
    j2.invocation(0)
    del j, j2
    gc.collect()
    assert flags == [True, True]


def test_constructor_binding():
    with pytest.raises(TypeError, match=r"Journal.__new__\(\) missing 1 required positional argument: 'rendered'"):
        Journal(1, 2, 3, 4)
    j = Journal(invocation_factory=1, queue_factory=2, active=3, enqueued=4, rendered=5)
    assert len(j) == 0
