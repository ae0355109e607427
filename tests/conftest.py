import json
import os
import pathlib
import subprocess
import sys

import pytest

from yelmo_core import _native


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


STACK_SIZES = (256 * 1024, 128 * 1024)

_STACK_RUNNER = """
import json, threading
{setup}
def outcome():
    try:
        return ["ok", repr({call})[:200]]
    except BaseException as error:
        return [type(error).__name__, getattr(error, "code", None), str(error)[:300]]
results = {{"main": outcome()}}
for size in {sizes}:
    threading.stack_size(size)
    box = []
    thread = threading.Thread(target=lambda: box.append(outcome()))
    thread.start()
    thread.join()
    results[str(size)] = box[0]
print(json.dumps(results))
"""


@pytest.fixture
def run_on_stacks(run_python):
    """Runs `setup` in a fresh interpreter, then evaluates `call` on its main thread and on threads
    started after threading.stack_size() of each of STACK_SIZES. Returns {"main" or the size:
    ["ok", repr] or [exception class name, its `code` or None, its text]}; a signal or a failed
    child fails the test."""

    def run(setup, call):
        process = run_python(_STACK_RUNNER.format(setup=setup, call=call, sizes=STACK_SIZES))
        assert process.returncode == 0, f"child ended with {process.returncode}: {process.stderr[-2000:]}"
        return json.loads(process.stdout.splitlines()[-1])

    return run
