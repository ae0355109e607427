"""No deep or long input crashes the interpreter, on the main thread or on a small thread stack.

Every entry point that takes nested or long input is called with deep inputs (crash_cases.py) in a
child interpreter: once on its main thread and once each in threads started after
`threading.stack_size(256 * 1024)` and `(128 * 1024)`. A case passes with a result or a clear Python
exception (an Exception subclass other than SystemError and MemoryError); it fails with the
module's panic exception, a signal, another nonzero death or a stall.

One child per group and stack runs all of the group's cases and reports each as a JSON line. When a
child dies, the case it was running is retried alone; the rest of the group runs in a new child."""

import json
import os
import pathlib
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

HERE = pathlib.Path(__file__).parent
sys.path.insert(0, str(HERE))
import crash_cases  # noqa: E402

STACKS = {"main": "main", "256k": str(256 * 1024), "128k": str(128 * 1024)}
CHILD_SECONDS = 600  # a whole group in one child, sanitizer builds included

CASES = crash_cases.all_cases()
GROUPS = sorted({group for group, _, _ in CASES.values()})


def stderr_digest(stderr):
    """The lines of a dead child's stderr that say why: a sanitizer's verdict, else the last few."""
    lines = [line for line in stderr.strip().splitlines() if "global interpreter lock" not in line]
    verdicts = [line for line in lines if line.startswith(("==", "SUMMARY:")) and "Sanitizer" in line]
    if not verdicts:
        return "\n".join(lines[-6:])
    frames = [line.strip() for line in lines if line.strip().startswith(("#0 ", "#1 ", "#2 ", "#3 "))]
    return "\n".join(verdicts[:1] + frames[:4])


def run_child(stack, ids):
    """Runs the cases `ids` in one child; returns ({id: outcome}, the id it died in or None, stderr tail)."""
    command = [sys.executable, str(HERE / "crash_cases.py"), stack, *ids]
    try:
        done = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ), timeout=CHILD_SECONDS)
        stdout, stderr, status = done.stdout, done.stderr, done.returncode
    except subprocess.TimeoutExpired as expired:
        stdout = expired.stdout.decode() if isinstance(expired.stdout, bytes) else (expired.stdout or "")
        stderr = expired.stderr.decode() if isinstance(expired.stderr, bytes) else (expired.stderr or "")
        status = "stalled"
    outcomes, running = {}, None
    for line in stdout.splitlines():
        try:
            record = json.loads(line)
        except ValueError:
            continue
        if record.get("phase") == "start":
            running = record["id"]
        elif record.get("phase") == "done":
            outcomes[record["id"]] = record
            running = None
    if status == 0 and running is None:
        return outcomes, None, ""
    death = "stalled" if status == "stalled" else (f"signal {-status}" if status < 0 else f"exit status {status}")
    culprit = running if running is not None else next((i for i in ids if i not in outcomes), None)
    tail = stderr_digest(stderr)
    if culprit is not None:
        outcomes[culprit] = {"kind": "died", "type": death, "message": tail}
    return outcomes, culprit, tail


def run_group(group, stack):
    ids = [case_id for case_id, (g, _, _) in CASES.items() if g == group]
    results, remaining = {}, ids
    while remaining:
        outcomes, culprit, _ = run_child(stack, remaining)
        if culprit is not None and len(remaining) > 1:
            # Name the culprit on its own: a case that dies only after others ran says so.
            alone, _, _ = run_child(stack, [culprit])
            if alone.get(culprit, {}).get("kind") != "died":
                first = outcomes[culprit]
                outcomes[culprit] = dict(first, message=f"died only after the cases before it in its group "
                                                         f"(alone: {alone.get(culprit)})\n{first['message']}")
        results.update(outcomes)
        remaining = [case_id for case_id in remaining if case_id not in results]
        if culprit is None:
            break
    return results


@pytest.fixture(scope="session")
def crash_results():
    jobs = [(group, stack) for group in GROUPS for stack in STACKS]
    with ThreadPoolExecutor(max_workers=min(len(jobs), max(2, (os.cpu_count() or 2) // 2))) as pool:
        futures = {job: pool.submit(run_group, job[0], STACKS[job[1]]) for job in jobs}
        return {job: future.result() for job, future in futures.items()}


def verdict(outcome, allowed):
    """None when the outcome passes, else the reason it fails."""
    if outcome is None:
        return "no outcome was reported"
    kind = outcome["kind"]
    if kind in ("died", "fault"):
        return f"{kind}: {outcome['type']}: {outcome['message']}"
    if kind == "raised" and outcome["type"] in crash_cases.UNCLEAR_EXCEPTIONS:
        return f"unclear exception {outcome['type']}: {outcome['message']}"
    if allowed is not None:
        name = "ok" if kind == "ok" else outcome["type"]
        if name not in allowed:
            return f"{name} where {allowed} was expected: {outcome.get('message', outcome.get('result'))}"
    return None


@pytest.mark.parametrize("stack", list(STACKS))
@pytest.mark.parametrize("case_id", list(CASES))
def test_deep_input_gives_a_result_or_a_clear_exception(crash_results, case_id, stack):
    group, _, allowed = CASES[case_id]
    outcome = crash_results[(group, stack)].get(case_id)
    reason = verdict(outcome, allowed)
    assert reason is None, f"{case_id} on the {stack} stack: {reason}"
