"""The stash key under which the fuzz smoke run leaves its figures for the terminal summary."""

import pytest

FUZZ_SUMMARY_KEY = pytest.StashKey[list]()
