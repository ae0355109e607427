import importlib.util
import pathlib

import pytest


@pytest.fixture(scope="session")
def model():
    """The pure-Python reference model of the retirement pass (retirement_model.py)."""
    path = pathlib.Path(__file__).with_name("retirement_model.py")
    spec = importlib.util.spec_from_file_location("retirement_model", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
