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
