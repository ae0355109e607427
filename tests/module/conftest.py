"""Shows the figures of the fuzz smoke run in the test summary."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from smoke_summary import FUZZ_SUMMARY_KEY  # noqa: E402


def pytest_configure(config):
    config.stash[FUZZ_SUMMARY_KEY] = []


def pytest_terminal_summary(terminalreporter):
    lines = terminalreporter.config.stash.get(FUZZ_SUMMARY_KEY, [])
    if lines:
        terminalreporter.section("fuzz smoke run")
        for line in lines:
            terminalreporter.write_line(line)
