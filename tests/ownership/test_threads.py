"""Free-threaded use: threads that share a journal and tables meet only the borrow errors; private
tables end exactly as a single-threaded run leaves them."""

import textwrap

CODE = textwrap.dedent(r'''
    import sys, threading
    from yelmo_core import _native
    assert not sys._is_gil_enabled()
    own = _native.ownership
    BORROW = {"Already borrowed", "Already mutably borrowed"}
    STATES = ("cap", "RET", "QRET", "failed", "RRET")

    def private_run(seed):
        journal = own.Journal(lambda *a: a, lambda *a: a, "active", "enqueued", "rendered")
        tables = [own.RecordTable(lambda *a: a, w) for w in (8, 5, 13, 11)]
        for i in range(200):
            journal.capture((i, i % 7, "root" if i % 3 else f"r{i % 5}", 3, 4, 5, 6, 7, 8,
                             f"r{(i + seed) % 5}", None, 11), i)
            if i % 4 == 0:
                journal.bind(i, "C", f"r{i % 5}", i, i % 8 == 0)
            tables[0].append_values((i % 9, f"r{i % 5}", i, 3, 4, None, 6, "active"))
            tables[2].append_values((i, i % 9, 2, "slot", 4, "root", 6, 7, 8, f"r{i % 5}", 10, 11, "active"))
            tables[3].begin_slot_region(tables[2], i, None, (i, 20, i, None), None, "active", "cap")
        result = journal.retire_output(tuple(tables), ("root", 6, {"r1", "r2"}, {"r3"}, set()), seed, STATES)
        for i in range(0, 200, 10):
            tables[1].append((i, i, "root", "r1", "active"))
        return (result, journal.invocations(), journal.queues(), [list(t) for t in tables])

    expected = {seed: private_run(seed) for seed in range(4)}
    shared_journal = own.Journal(lambda *a: a, lambda *a: a, "active", "enqueued", "rendered")
    shared_table = own.RecordTable(lambda *a: a, 3)
    shared_tables = tuple(own.RecordTable(lambda *a: a, w) for w in (8, 5, 13, 11))
    for i in range(100):
        shared_journal.capture((10**8 + i, i, "root", 3, 4, 5, 6, 7, 8, None, None, 11), i)
        shared_table.append_values((i, i, i))
    failures = []
    results = {}
    barrier = threading.Barrier(8)

    def guarded(call):
        try:
            call()
        except RuntimeError as error:
            if str(error) not in BORROW:
                failures.append(repr(error))
        except Exception as error:
            failures.append(repr(error))

    def shared_worker(n):
        barrier.wait()
        for i in range(3000):
            guarded(lambda: shared_journal.capture((n * 10**6 + i, i, "root", 3, 4, 5, 6, 7, 8, None, None, 11), i))
            guarded(lambda: len(shared_journal))
            guarded(lambda: shared_journal.invocation(i % 50))
            guarded(lambda: shared_journal.bind(i % 50, "C", "r", i, bool(i % 2)))
            guarded(lambda: shared_table.append_values((n, i, None)))
            guarded(lambda: shared_table[i % 100])
            guarded(lambda: shared_table.patch(-1, [(2, i)]))
            guarded(lambda: list(shared_table) if i % 200 == 0 else len(shared_table))
            if i % 100 == 0:
                guarded(lambda: shared_journal.retire_output(shared_tables, ("root", 10**9, set(), set(), set()),
                                                             0, STATES))

    def private_worker(seed):
        barrier.wait()
        try:
            results[seed] = private_run(seed)
        except Exception as error:
            failures.append(repr(error))

    threads = [threading.Thread(target=shared_worker, args=(n,)) for n in range(4)]
    threads += [threading.Thread(target=private_worker, args=(seed,)) for seed in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures[:5]
    assert results == expected
    # Rows are whole: every record still has its width and every journal row its fields.
    assert all(len(r) == 3 for r in shared_table)
    assert all(len(r) == 14 for r in shared_journal.invocations())
    print("ok", len(shared_journal), len(shared_table))
''')


def test_threads_share_and_keep_private_tables(run_python):
    result = run_python(CODE, PYTHON_GIL="0")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ok ")
