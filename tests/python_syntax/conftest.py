"""Shows the differential corpus figures of the Python expression parser in the test summary."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from syntax_summary import SUMMARY_KEY  # noqa: E402


def pytest_configure(config):
    config.stash[SUMMARY_KEY] = []


def pytest_terminal_summary(terminalreporter):
    lines = terminalreporter.config.stash.get(SUMMARY_KEY, [])
    if lines:
        terminalreporter.section("python expression parser vs the interpreter's ast")
        for line in lines:
            terminalreporter.write_line(line)
