"""Resident memory of the formatting and input-parsing methods over 100,000 distinct locale texts
per family (private use, unknown keywords, variants, other extensions, languages and regions
without data), each family in a fresh child interpreter; one call per text, every method that
reads a caller locale taken in turn.

Target: flat, at most 2 MiB of growth per family (what the locale data library keeps must come
from a bounded set of locales, whatever texts callers pass). There is no peer for this figure."""

import json
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "i18n"))

import locale_memory_child as child  # noqa: E402

COUNT = 100_000
TARGET = 2 * 2**20


def main():
    for family in child.TEXTS:
        start = time.perf_counter()
        done = subprocess.run([sys.executable, child.__file__, family, str(COUNT)], capture_output=True, text=True,
                              check=True)
        growth = json.loads(done.stdout)["growth"]
        verdict = "ok" if growth <= TARGET else "MISSED"
        print(f"{family:10} {COUNT} texts: RSS {growth / 2**20:+7.2f} MiB ({growth / COUNT:6.1f} B per text), "
              f"{time.perf_counter() - start:5.1f} s  target <= {TARGET / 2**20:.0f} MiB: {verdict}", flush=True)


if __name__ == "__main__":
    main()
