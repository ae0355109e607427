"""A mutation fuzzer over the entry points of crash_cases.py, run in child interpreters on small
thread stacks.

    fuzz_driver.py --seconds S [--seed N] [--workers W] [--out DIR] [--stacks 262144,131072] [--stall S]
                   [--shrink S]

Each worker is a child interpreter whose one thread (started after `threading.stack_size(STACK)`)
takes inputs as JSON lines on stdin and answers each with its outcome. The parent mutates the seed
corpus of valid inputs (character edits, splices of other seeds, a substring repeated many times,
a pair of substrings repeated around the text between them to nest it deeply, the whole text
repeated), sends each input to a worker and reads the answer. A worker that dies (a signal, any
exit) or stalls (no answer within the stall limit) is a failure of the input it was running, and
so is an answer that is the module's panic exception or an unclear exception (SystemError,
MemoryError); the worker is then replaced. Each distinct failure is shrunk for a few seconds (cut
down while it still fails the same way) and written to the output directory as the input itself
(.txt) and a script that replays it (.py).

With a fixed seed the inputs are the same sequence on every run; the run length is set in seconds,
so a longer run tries a longer prefix. Prints the number of inputs tried and every failure; exits
with status 1 when there was one."""

import argparse
import hashlib
import json
import os
import pathlib
import random
import select
import subprocess
import sys
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import crash_cases  # noqa: E402

MAX_INPUT_CHARS = 300_000
# The whole text repeated may grow past that: one-line pages of a few MB are where a pass over the
# line per element shows.
MAX_REPEATED_CHARS = 4_000_000
STALL_SECONDS = 20.0  # an answer that takes longer is a stall (--stall)
CORPUS_LIMIT = 300  # inputs kept per entry point, seeds included
EXTRA = "()[]{}<>\"'=:;,.+-*/%!?&|^~`$#@\\ \n\t\r0123456789xyabf_" + "\u00e9\u20ac\U0001F600\u2028\u00a0\u0301\x00"


# --- the worker ---------------------------------------------------------------------------------

def worker_main(stack):
    crash_cases.set_stack(stack)

    def serve():
        for line in sys.stdin:
            request = json.loads(line)
            entry = crash_cases.entry_point(request["entry"])
            outcome = crash_cases.outcome_of(lambda: entry(request["input"]))
            outcome.pop("result", None)
            sys.stdout.write(json.dumps(outcome) + "\n")
            sys.stdout.flush()

    if stack == "main":
        serve()
    else:
        thread = threading.Thread(target=serve)
        thread.start()
        thread.join()


class Worker:
    """One child interpreter serving inputs on a thread of `stack` bytes."""

    def __init__(self, stack, stall_seconds):
        self.stack = stack
        self.stall_seconds = stall_seconds
        self.process = subprocess.Popen([sys.executable, str(HERE / "fuzz_driver.py"), "--worker", stack],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, bufsize=1, env=dict(os.environ))
        self._stderr = []
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.process.stderr:
            if "global interpreter lock" not in line:
                self._stderr.append(line.rstrip("\n"))
                del self._stderr[:-40]

    def stderr_tail(self):
        return self._stderr[-40:]

    def run(self, entry, text):
        """The outcome dict, or None when the worker died or stalled (see `death`)."""
        try:
            self.process.stdin.write(json.dumps({"entry": entry, "input": text}) + "\n")
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            return None
        ready, _, _ = select.select([self.process.stdout], [], [], self.stall_seconds)
        if not ready:
            self.process.kill()
            self.process.wait()
            self.death = f"stalled (no answer in {self.stall_seconds:g} s)"
            return None
        line = self.process.stdout.readline()
        if not line:
            status = self.process.wait()
            self.death = f"signal {-status}" if status < 0 else f"exit status {status}"
            return None
        return json.loads(line)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


# --- mutation -----------------------------------------------------------------------------------

def repeat_count(rng):
    return int(2 ** rng.uniform(1, 12))  # 2 .. 4096, log-uniform


def mutate(rng, text, donors):
    limit = MAX_INPUT_CHARS
    for _ in range(rng.randint(1, 4)):
        n = len(text)
        kind = rng.randrange(8)
        i = rng.randint(0, n)
        if kind == 0:  # insert a character
            text = text[:i] + rng.choice(EXTRA) + text[i:]
        elif kind == 1 and n:  # delete a range
            j = min(n, i + rng.randint(1, 8))
            text = text[:i] + text[j:]
        elif kind == 2 and n:  # replace a character
            i = min(i, n - 1)
            text = text[:i] + rng.choice(EXTRA) + text[i + 1:]
        elif kind == 3:  # splice in a piece of another input
            donor = rng.choice(donors)
            a = rng.randint(0, len(donor))
            b = min(len(donor), a + rng.randint(1, 40))
            text = text[:i] + donor[a:b] + text[i:]
        elif kind == 4 and n:  # one substring repeated: long input
            a = rng.randint(0, n - 1)
            b = min(n, a + rng.randint(1, 8))
            text = text[:b] + text[a:b] * repeat_count(rng) + text[b:]
        elif kind in (5, 6) and n >= 2:  # two substrings repeated around the text between: deep input
            a, b, c, d = sorted(rng.randint(0, n) for _ in range(4))
            if b - a > 12:
                a = b - rng.randint(1, 12)
            if d - c > 12:
                d = c + rng.randint(1, 12)
            k = repeat_count(rng)
            text = text[:b] + text[a:b] * k + text[b:c] + text[c:d] * k + text[c:]
        elif kind == 7 and n:  # the whole text repeated
            limit = MAX_REPEATED_CHARS
            text = text * min(repeat_count(rng), max(1, limit // n))
        if len(text) > limit:
            text = text[:limit]
    return text


# --- the run ------------------------------------------------------------------------------------

def failure_of(outcome):
    """A one-line description when `outcome` is a failure, else None."""
    if outcome["kind"] == "fault":
        return f"fault {outcome['type']}: {outcome['message'][:160]}"
    if outcome["kind"] == "raised" and outcome["type"] in crash_cases.UNCLEAR_EXCEPTIONS:
        return f"unclear exception {outcome['type']}: {outcome['message'][:160]}"
    return None


def shrink(entry, stack, text, description, stall_seconds, budget_seconds):
    """A shorter input that fails the same way (same first word of the description: "signal",
    "fault", ...), found by cutting out ever smaller chunks within `budget_seconds`; stalls are
    not shrunk (each try would take the stall limit)."""
    kind = description.split()[0]
    if budget_seconds <= 0 or kind == "stalled":
        return text
    deadline = time.monotonic() + budget_seconds
    worker = None

    def fails(candidate):
        nonlocal worker
        if worker is None:
            worker = Worker(stack, min(stall_seconds, 5.0))
        outcome = worker.run(entry, candidate)
        if outcome is None:
            same = worker.death.split()[0] == kind
            worker.close()
            worker = None
            return same
        found = failure_of(outcome)
        return found is not None and found.split()[0] == kind

    try:
        chunks = 2
        while time.monotonic() < deadline and len(text) > 1:
            size = max(1, len(text) // chunks)
            for start in range(0, len(text), size):
                if time.monotonic() >= deadline:
                    break
                candidate = text[:start] + text[start + size:]
                if candidate and fails(candidate):
                    text = candidate
                    chunks = max(chunks - 1, 2)
                    break
            else:
                if size == 1:
                    break
                chunks *= 2
    finally:
        if worker is not None:
            worker.close()
    return text


class Run:
    def __init__(self, seed, out_dir, shrink_seconds, stall_seconds):
        self.seed = seed
        self.out_dir = out_dir
        self.shrink_seconds = shrink_seconds
        self.stall_seconds = stall_seconds
        self.lock = threading.Lock()
        self.tried = 0
        self.seen = set()
        self.failures = {}  # signature -> (entry, stack, description, path)

    def record(self, entry, stack, description, text, stderr_tail):
        signature = hashlib.sha256(f"{entry}|{description.split(':')[0]}|{description[:60]}".encode()).hexdigest()[:12]
        with self.lock:
            if signature in self.seen:
                return
            self.seen.add(signature)
        original = len(text)
        text = shrink(entry, stack, text, description, self.stall_seconds, self.shrink_seconds)
        if len(text) < original:
            description += f" (input shrunk from {original} to {len(text)} characters)"
        with self.lock:
            self.out_dir.mkdir(parents=True, exist_ok=True)
            stem = self.out_dir / f"{signature}-{entry}"
            stem.with_suffix(".txt").write_text(text, encoding="utf-8", errors="surrogatepass")
            stem.with_suffix(".py").write_text(
                f"# Fuzz finding (seed {self.seed}): {entry} on a {stack}-byte thread stack: {description}\n"
                + "".join(f"# {line}\n" for line in stderr_tail[-12:])
                + "# Replay: tools/dev python THIS_FILE\n"
                f"import pathlib, sys\nsys.path.insert(0, {str(HERE)!r})\nimport crash_cases\n"
                f"text = pathlib.Path(__file__).with_suffix('.txt').read_text(encoding='utf-8', errors='surrogatepass')\n"
                f"crash_cases.set_stack({stack!r})\n"
                f"print(crash_cases.on_stack({stack!r}, lambda: crash_cases.entry_point({entry!r})(text)))\n",
                encoding="utf-8")
            self.failures[signature] = (entry, stack, description, str(stem.with_suffix(".py")))
            print(f"FAILURE {entry} (stack {stack}): {description}\n  reproducer {stem.with_suffix('.py')}", flush=True)


def fuzz_worker(run, index, stack, deadline, entries, stall_seconds):
    rng = random.Random(run.seed * 1000 + index)
    corpora = {entry: list(crash_cases.SEEDS.get(entry, ["x"])) for entry in entries}
    worker = Worker(stack, stall_seconds)
    try:
        while time.monotonic() < deadline:
            entry = rng.choice(entries)
            corpus = corpora[entry]
            text = mutate(rng, rng.choice(corpus), corpus)
            outcome = worker.run(entry, text)
            with run.lock:
                run.tried += 1
            if outcome is None:
                run.record(entry, stack, worker.death, text, worker.stderr_tail())
                worker.close()
                worker = Worker(stack, stall_seconds)
                continue
            description = failure_of(outcome)
            if description is not None:
                run.record(entry, stack, description, text, [])
            elif len(text) < 4000 and rng.random() < 0.1:
                if len(corpus) >= CORPUS_LIMIT:
                    corpus.pop(rng.randrange(len(crash_cases.SEEDS.get(entry, ["x"])), len(corpus)))
                corpus.append(text)
    finally:
        worker.close()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--worker", help=argparse.SUPPRESS)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--shrink", type=float, default=20.0, help="seconds spent shrinking each failing input")
    parser.add_argument("--stall", type=float, default=STALL_SECONDS, help="seconds after which an input stalls")
    parser.add_argument("--stacks", default=f"{256 * 1024},{128 * 1024}")
    parser.add_argument("--entries", default=",".join(crash_cases.ENTRY_NAMES))
    parser.add_argument("--out", default=None, help="directory for reproducers (created on the first failure)")
    args = parser.parse_args(argv)
    if args.worker is not None:
        worker_main(args.worker)
        return 0
    seed = args.seed if args.seed is not None else int(time.time()) % 1_000_000
    out_dir = pathlib.Path(args.out) if args.out else pathlib.Path(
        os.environ.get("YELMO_CACHE", "/tmp")) / "fuzz" / time.strftime(f"%Y%m%d-%H%M%S-seed{seed}")
    stacks = args.stacks.split(",")
    entries = args.entries.split(",")
    run = Run(seed, out_dir, args.shrink, args.stall)
    started = time.monotonic()
    deadline = started + args.seconds
    threads = [threading.Thread(target=fuzz_worker, args=(run, i, stacks[i % len(stacks)], deadline, entries,
                                                                args.stall))
               for i in range(args.workers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    elapsed = time.monotonic() - started
    print(f"fuzz: {run.tried} inputs tried in {elapsed:.1f} s over {len(entries)} entry points "
          f"(seed {seed}, {args.workers} workers, stacks {args.stacks}); {len(run.failures)} failures"
          + (f", reproducers in {out_dir}" if run.failures else ""), flush=True)
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
