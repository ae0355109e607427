"""The stash key under which the differential test leaves its figures for the terminal summary."""

import pytest

SUMMARY_KEY = pytest.StashKey[list]()
