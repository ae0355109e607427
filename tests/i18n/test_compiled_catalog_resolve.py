"""CompiledCatalog message resolution from Python: format, resolve_json, _resolve and
resolve_rich_json, their argument binding, receiver check and errors."""

import json

import pytest

from yelmo_core import _native

i18n = _native.i18n


def request(**members):
    base = {"schema_version": 1, "active_locales": ["en"], "packages": [], "catalogs": []}
    base.update(members)
    return json.dumps(base)


@pytest.fixture(scope="module")
def empty():
    return i18n.CatalogCompiler().compile(request(active_locales=["en", "de"]))


def error_of(call):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call()
    return caught.value.code, str(caught.value)


def test_catalog_state_is_fixed(empty):
    again = i18n.CatalogCompiler().compile(request(active_locales=["en", "de"]))
    assert empty.schema_version == 1
    assert (empty.revision, empty.formats_revision) == (again.revision, again.formats_revision)
    assert empty.artifact_json() == empty.artifact_json() == again.artifact_json()


@pytest.mark.parametrize("call, key, locale", [
    (lambda c: c.format("en", "hello"), "hello", "en"),
    (lambda c: c.resolve_json("en", "hello", "{}", "title"), "hello.title", "en"),
    (lambda c: c._resolve("de", "hello", attribute=""), "hello.", "de"),
    (lambda c: c.format("EN", "hello", args_json="not json"), "hello", "EN"),
    (lambda c: c.resolve_rich_json("en", "hello", "{}", "[]"), "hello", "en"),
    (lambda c: c.resolve_rich_json("en", "hello", "{}", "{}", attribute="a"), "hello.a", "en"),
])
def test_missing_outputs_are_found_before_the_arguments_are_read(empty, call, key, locale):
    assert error_of(lambda: call(empty)) == ("I18N_OUTPUT_MISSING", f"no compiled output {key} for {locale}")


@pytest.mark.parametrize("call, name", [
    (lambda c: c.format(1, "hello"), "locale"),
    (lambda c: c.resolve_json("en", None), "message_id"),
    (lambda c: c._resolve("en", "hello", None), "args_json"),
    (lambda c: c.format("en", "hello", "{}", 3), "attribute"),
    (lambda c: c.resolve_rich_json("en", "hello", "{}", b"[]"), "slot_names_json"),
])
def test_text_arguments_are_checked_by_name(empty, call, name):
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        call(empty)


def test_rich_resolution_requires_its_json_arguments(empty):
    with pytest.raises(TypeError):
        empty.resolve_rich_json("en", "hello")
    with pytest.raises(TypeError):
        empty.format("en")


@pytest.mark.parametrize("name", ["format", "resolve_json", "_resolve", "resolve_rich_json"])
def test_receiver_must_be_a_compiled_catalog(name):
    with pytest.raises(TypeError):
        getattr(i18n.CompiledCatalog, name)(object(), "en", "hello", "{}", "[]")
