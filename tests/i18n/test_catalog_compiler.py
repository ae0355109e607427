"""CatalogCompiler as a class: its facts, clear(), and the
I18nCompileError that its catalog failures raise."""

import json
import threading

import pytest

from yelmo_core import _native

i18n = _native.i18n


@pytest.fixture
def compiler():
    return i18n.CatalogCompiler()


def test_class_facts():
    cls = i18n.CatalogCompiler
    assert cls.__text_signature__ == "()"
    assert cls.__doc__ == "Stateful parser cache for one complete project catalog graph."
    methods = [name for name, value in vars(cls).items() if callable(value) and not name.startswith("__")]
    assert methods == ["compile", "compile_link_unit", "analyze_source", "clear"]
    assert cls.compile.__text_signature__ == "($self, request_json)"
    assert cls.compile_link_unit.__text_signature__ == "($self, request_json)"
    assert cls.analyze_source.__text_signature__ == "($self, path, source)"
    assert cls.clear.__text_signature__ == "($self)"
    for name in methods:
        assert getattr(cls, name).__doc__ is None


@pytest.mark.parametrize("call, message", [
    (lambda c: i18n.CatalogCompiler(x=1), "CatalogCompiler.__new__() got an unexpected keyword argument 'x'"),
    (lambda c: c.analyze_source("a.ftl"), "CatalogCompiler.analyze_source() missing 1 required positional argument: 'source'"),
    (lambda c: c.analyze_source("a", "b", "c"), "CatalogCompiler.analyze_source() takes 2 positional arguments but 3 were given"),
    (lambda c: c.analyze_source(path="a", source="b", other=1),
     "CatalogCompiler.analyze_source() got an unexpected keyword argument 'other'"),
    (lambda c: c.analyze_source(1, ""), "argument 'path': 'int' object cannot be cast as 'str'"),
    (lambda c: c.analyze_source("a", b"x"), "argument 'source': 'bytes' object cannot be cast as 'str'"),
    (lambda c: c.compile(), "CatalogCompiler.compile() missing 1 required positional argument: 'request_json'"),
    (lambda c: c.compile_link_unit("{}", 1),
     "CatalogCompiler.compile_link_unit() takes 1 positional arguments but 2 were given"),
    (lambda c: c.clear(1), "CatalogCompiler.clear() takes no arguments (1 given)"),
])
def test_argument_errors(compiler, call, message):
    with pytest.raises(TypeError) as caught:
        call(compiler)
    assert str(caught.value) == message


def test_method_on_another_object_is_a_type_error():
    with pytest.raises(TypeError, match="CatalogCompiler"):
        i18n.CatalogCompiler.clear(object())
    with pytest.raises(TypeError, match="CatalogCompiler"):
        i18n.CatalogCompiler.analyze_source(object(), "a", "b")


def test_source_with_lone_surrogate_is_an_encoding_error(compiler):
    with pytest.raises(UnicodeEncodeError):
        compiler.analyze_source("a.ftl", "a = \ud800\n")


def test_clear_returns_none_and_keeps_the_compiler_usable(compiler):
    assert compiler.clear() is None
    assert compiler.clear() is None
    assert json.loads(compiler.analyze_source("a.ftl", "a = b\n"))["definitions"] == [
        {"kind": "message", "token": "a", "start": 0, "end": 1}]


def test_compile_error_shape(compiler):
    source = 'a = x\n# é\n\u00e9 = y\n'
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.analyze_source("dir/ü.ftl", source)
    error = caught.value
    assert isinstance(error, ValueError)
    assert type(error).__qualname__ == "I18nCompileError" and type(error).__module__ == "yelmo_core.i18n"
    assert error.args == ('Expected one of "a-zA-Z"',)
    assert type(error.code) is str and type(error.diagnostic_json) is str
    assert not hasattr(error, "message")
    diagnostic = json.loads(error.diagnostic_json)
    assert list(diagnostic) == ["code", "message", "path", "start", "end", "line", "column", "message_id", "related"]
    assert diagnostic["code"] == error.code == "I18N_FTL_SYNTAX"
    assert diagnostic["message"] == str(error)
    assert diagnostic["path"] == "dir/ü.ftl"
    assert "ü" in error.diagnostic_json  # written as UTF-8, not as an escape
    assert (diagnostic["start"], diagnostic["end"], diagnostic["line"], diagnostic["column"]) == (11, 13, 3, 1)


def test_raw_bidi_control_diagnostic_json_is_exact(compiler):
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.analyze_source("a.ftl", "a = \u200e\n")
    assert caught.value.diagnostic_json == (
        '{"code":"I18N_BIDI_CONTROL_CATALOG","message":"authored catalog contains a prohibited bidi-control '
        'character","path":"a.ftl","start":4,"end":7,"line":1,"column":5,"message_id":null,"related":[]}')


def test_message_escaping_in_diagnostic_json(compiler):
    # The Junk message names the path, so the path's characters reach the message.
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.analyze_source('q"b\\n\nc\x01', "a = {\n")
    diagnostic_json = caught.value.diagnostic_json
    assert '"path":"q\\"b\\\\n\\nc\\u0001"' in diagnostic_json
    assert json.loads(diagnostic_json)["path"] == 'q"b\\n\nc\x01'


def test_analyze_source_runs_beside_other_threads(compiler):
    source = "".join(f"m{i} = {{ -t }} {{ m{i + 1} }}\n" for i in range(200)) + "-t = T\n"
    expected = compiler.analyze_source("a.ftl", source)
    results = []
    barrier = threading.Barrier(8)

    def work():
        barrier.wait()
        for _ in range(20):
            results.append(compiler.analyze_source("a.ftl", source))
            compiler.clear()

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 160
