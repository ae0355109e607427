"""An object freed while an exception is in flight (the temporary receiver of a call that raised)
leaves that exception to its caller: deallocation neither reports nor clears it."""

import pytest

from yelmo_core import _native


def test_temporary_receiver_of_a_failing_call_keeps_the_exception():
    with pytest.raises(TypeError, match="argument 'path'"):
        _native.i18n.CatalogCompiler().analyze_source(1, "")
    with pytest.raises(_native.i18n.I18nCompileError):
        _native.i18n.CatalogCompiler().analyze_source("a.ftl", "x = {")
