import os
import pathlib
import subprocess
import sys

import pytest

from yelmo_core import _native


# Figures that tests leave for the terminal summary, by section title, in the order they came.
SUMMARY_SECTIONS = pytest.StashKey[dict]()


def pytest_configure(config):
    config.stash[SUMMARY_SECTIONS] = {}


def pytest_terminal_summary(terminalreporter):
    for title, lines in terminalreporter.config.stash.get(SUMMARY_SECTIONS, {}).items():
        if lines:
            terminalreporter.section(title)
            for line in lines:
                terminalreporter.write_line(line)


@pytest.fixture
def summary_lines(pytestconfig):
    """summary_lines(title, lines): shows `lines` under `title` in the test summary."""

    def add(title, lines):
        pytestconfig.stash[SUMMARY_SECTIONS].setdefault(title, []).extend(lines)

    return add


@pytest.fixture(scope="session")
def native():
    return _native


@pytest.fixture(scope="session")
def fixtures_dir():
    """The shared outside test data; tests that need it skip when it is absent."""
    path = pathlib.Path(os.environ.get("YELMO_FIXTURES", pathlib.Path(__file__).parents[1] / ".." / "shared" / "fixtures"))
    if not path.is_dir():
        pytest.skip("shared fixtures are not present")
    return path


@pytest.fixture
def run_python():
    """Runs code in a fresh interpreter with the same module path; returns the CompletedProcess."""

    def run(code, **env):
        full_env = dict(os.environ)
        full_env.pop("PYTHON_GIL", None)
        full_env.update(env)
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=full_env, timeout=120)

    return run


_ON_STACKS = """
import sys, threading
def attempt():
    try:
        exec(sys.argv[1], {})
        print("ok", flush=True)
    except BaseException as error:
        print(type(error).__name__ + ": " + str(error).replace("\\n", " "), flush=True)
attempt()
for kib in map(int, sys.argv[2:]):
    threading.stack_size(kib * 1024)
    thread = threading.Thread(target=attempt)
    thread.start()
    thread.join()
"""


@pytest.fixture
def run_on_stacks():
    """Runs `code` in a child process, first on its main thread, then on a new thread with each
    stack size of `stack_kib` (KiB). Returns the CompletedProcess; stdout has one line per run:
    "ok" or "<exception class>: <message>". A negative return code is the signal that ended it."""

    def run(code, stack_kib=(256, 128)):
        env = dict(os.environ)
        env.pop("PYTHON_GIL", None)
        command = [sys.executable, "-c", _ON_STACKS, code, *map(str, stack_kib)]
        return subprocess.run(command, capture_output=True, text=True, env=env, timeout=300)

    return run
