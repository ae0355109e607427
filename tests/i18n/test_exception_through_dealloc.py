"""An object freed while its method's exception is on the way out (a temporary receiver) must
neither swallow that exception nor report it as unraisable."""

CODE = """
from yelmo_core import _native
try:
    _native.i18n.CatalogCompiler().analyze_source("a.ftl", "broken")
except _native.i18n.I18nCompileError as error:
    print("caught", error.code)
"""


def test_temporary_receiver_keeps_the_raised_exception(run_python):
    done = run_python(CODE)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("caught I18N_")
    assert "Exception ignored" not in done.stderr
