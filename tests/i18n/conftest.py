import os
import pathlib
import shutil
import subprocess

import pytest


@pytest.fixture(scope="session")
def npm_entry():
    """Finds a module of an npm package used as a test oracle: `find("@scope/name@1.2.3",
    "esm/index.js")` gives (node, path of that file). The package is installed at test time into the
    npm cache outside the checkout; the test skips when node, npm or the package is unavailable."""

    def find(spec, inner_path):
        node = shutil.which("node")
        npm = shutil.which("npm")
        cache = os.environ.get("YELMO_CACHE")
        if not node or not npm or not cache:
            pytest.skip("node, npm or YELMO_CACHE missing")
        prefix = pathlib.Path(cache) / "npm"
        entry = prefix / "node_modules" / spec.rsplit("@", 1)[0] / inner_path
        if not entry.exists():
            try:
                subprocess.run([npm, "install", "--prefix", str(prefix), spec], capture_output=True, timeout=180)
            except (OSError, subprocess.TimeoutExpired):
                pass
        if not entry.exists():
            pytest.skip(f"{spec} is not available")
        return node, entry

    return find
