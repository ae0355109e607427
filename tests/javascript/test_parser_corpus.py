"""Differential check of the JavaScript parser on the `test262-parser-tests` corpora: every file of
`pass/` and `pass-explicit/` must be accepted, every file of `fail/` and `early/` refused. The corpus
is installed with npm into the cache outside the checkout; the test skips when that is impossible.
The checker executable (js_check) parses one file per line and prints its verdict."""

import os
import pathlib
import shutil
import subprocess

import pytest

PACKAGE = "test262-parser-tests"

# Files whose verdict in the corpus predates the current language edition: the corpus refuses
# them, the current grammar accepts them.
KNOWN_ACCEPTED = {
    # Line and paragraph separators in string literals (allowed since the 2019 edition).
    "fail/647e21f8f157c338.js": "U+2029 in a string literal",
    "fail/8af69d8f15295ed2.js": "U+2028 in a string literal",
    # '\8' and '\9' in sloppy-mode strings (the 2021 edition's web-compatibility annex).
    "fail/0d5e450f1da8a92a.js": "\\9 in a sloppy-mode string",
    "fail/748656edbfb2d0bb.js": "\\8 in a sloppy-mode string",
    "fail/79f882da06f88c9f.js": "\\8 in a sloppy-mode string",
    "fail/92b6af54adef3624.js": "\\9 in a sloppy-mode string",
    # Class fields (the 2022 edition).
    "fail/98204d734f8c72b3.js": "class field without initializer",
    "fail/ef81b93cf9bdb4ec.js": "class field with initializer",
    # 'for (var x = 1 in o)' in sloppy code (the web-compatibility annex since the 2017 edition).
    "fail/e3fbcf63d7e43ead.js": "for-in var initializer in sloppy code",
    # A plain function declared twice in one block of sloppy code (the web-compatibility annex).
    "early/12a74c60f52a60de.js": "duplicate sloppy block function",
    "early/1aff49273f3e3a98.js": "duplicate sloppy block function",
    "early/be7329119eaa3d47.js": "duplicate sloppy block function",
    "early/ec31fa5e521c5df4.js": "duplicate sloppy block function",
}

CORPORA = [("pass", True), ("pass-explicit", True), ("fail", False), ("early", False)]


@pytest.fixture(scope="module")
def corpus():
    cache = pathlib.Path(os.environ.get("YELMO_CACHE", pathlib.Path.home() / ".cache" / "yelmo")) / "npm"
    root = cache / "node_modules" / PACKAGE
    if not (root / "pass").is_dir():
        npm = shutil.which("npm")
        if npm is None:
            pytest.skip("npm is not available")
        cache.mkdir(parents=True, exist_ok=True)
        try:
            subprocess.run([npm, "install", "--prefix", str(cache), "--no-audit", "--no-fund", PACKAGE],
                           capture_output=True, timeout=300, check=True)
        except (subprocess.SubprocessError, OSError):
            pytest.skip(f"{PACKAGE} could not be installed")
        if not (root / "pass").is_dir():
            pytest.skip(f"{PACKAGE} could not be installed")
    return root


@pytest.fixture(scope="module")
def checker():
    build = os.environ.get("YELMO_BUILD_DIR")
    path = pathlib.Path(build) / "bin" / "js_check" if build else None
    if path is None or not path.is_file():
        pytest.skip("the js_check executable is not built")
    return path


@pytest.mark.parametrize("folder, accept", CORPORA)
def test_corpus(corpus, checker, folder, accept):
    files = sorted((corpus / folder).glob("*.js"))
    assert files
    listing = "".join(f"{path}\n" for path in files)
    run = subprocess.run([str(checker)], input=listing, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    verdicts = {}
    for line in run.stdout.splitlines():
        verdict, path, *_ = line.split(" ", 2)
        verdicts[pathlib.Path(path).name] = verdict
    assert len(verdicts) == len(files)
    accepted = sum(1 for v in verdicts.values() if v == "accept")
    known = {name.split("/", 1)[1] for name in KNOWN_ACCEPTED if name.startswith(folder + "/")}
    print(f"\n{folder}: {accepted} accepted, {len(files) - accepted} refused of {len(files)}; "
          f"{len(known)} known failures")
    wrong = sorted(name for name, v in verdicts.items() if (v == "accept") != accept and name not in known)
    assert wrong == [], f"{folder}: {len(wrong)} unexpected verdicts: {wrong[:20]}"
    still = sorted(name for name in known if (verdicts.get(name) == "accept") == accept)
    assert still == [], f"{folder}: known failures that now pass, remove them: {still}"
