"""A few seconds of the mutation fuzzer (fuzz_driver.py) with a fixed seed: child interpreters on
256 KiB and 128 KiB thread stacks, every entry point of the crash table. `tools/dev fuzz SECONDS`
runs the same driver for longer."""

import os
import pathlib
import subprocess
import sys

DRIVER = pathlib.Path(__file__).parent / "fuzz_driver.py"
SEED = 20261226


def test_fuzz_smoke_run_finds_no_failure(summary_lines, tmp_path):
    command = [sys.executable, str(DRIVER), "--seconds", "4", "--seed", str(SEED), "--workers", "2",
               "--stall", "20", "--shrink", "0", "--out", str(tmp_path)]
    done = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ), timeout=300)
    lines = done.stdout.strip().splitlines()
    summary_lines("fuzz smoke run", [line for line in lines if line.startswith("fuzz:")])
    assert done.returncode == 0, "\n".join(lines)
