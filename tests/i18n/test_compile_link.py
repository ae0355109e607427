"""Linking through CatalogCompiler.compile: a small project of two packages in three active
locales with a fallback chain, the selected locales and bundle entries it gives, its manifest and
source maps, and the failures of per-locale linking and of the format operations."""

import hashlib
import json

import pytest

from yelmo_core import _native

i18n = _native.i18n

CORE_EN = """\
# @param {str} $name - who is greeted
greeting = Hello, { $name }!
    .title = Welcome
farewell = Bye from { brand }
brand = Yelmo
uses-term = The { -secret }
-secret = Sesame
"""
CORE_DE = "greeting = Hallo, { $name }!\n    .title = Willkommen\nbrand = Yelmo DE\n"
SHOP_EN = """\
# @param {int} $count - items in the cart
items = { $count ->
    [0] No items
    [one] One item
   *[other] { NUMBER($count, profile: "plain") } items
}
"""
FORMATS = {"number": {"plain": {}}}


def catalog(path, source, package, locale, layer="app", precedence=0, **extra):
    return {"path": path, "package": package, "layer": layer, "precedence": precedence, "locale": locale,
            "source": source, **extra}


def project(**members):
    base = {
        "schema_version": 1,
        "active_locales": ["en", "de-AT", "de"],
        "fallbacks": {"de-AT": ["de"]},
        "packages": [{"name": "core", "source_locale": "en"}, {"name": "shop", "source_locale": "en",
                                                                "exports": ["items"]}],
        "catalogs": [catalog("core/de.ftl", CORE_DE, "core", "de"), catalog("shop/en.ftl", SHOP_EN, "shop", "en"),
                     catalog("core/en.ftl", CORE_EN, "core", "en")],
        "formats": FORMATS,
    }
    base.update(members)
    return base


def compile_project(**members):
    return json.loads(i18n.CatalogCompiler().compile(json.dumps(project(**members))).artifact_json())


def compile_error(document):
    compiler = i18n.CatalogCompiler()
    with pytest.raises(i18n.I18nCompileError) as caught:
        compiler.compile(json.dumps(document))
    return caught.value.code, str(caught.value), json.loads(caught.value.diagnostic_json)


def internal_id(locale, reference, package, layer, path):
    text = "\0".join(["v1", locale, reference, package, layer, path])
    return "yelmo-" + hashlib.sha256(text.encode()).hexdigest()[:20]


OUTPUTS = ["brand", "farewell", "greeting", "greeting.title", "items", "uses-term"]


@pytest.fixture(scope="module")
def artifact():
    return compile_project()


def test_every_active_locale_has_every_output(artifact):
    assert list(artifact["manifest"]) == ["de", "de-AT", "en"]
    for outputs in artifact["manifest"].values():
        assert list(outputs) == OUTPUTS
    assert artifact["stats"]["linked_outputs"] == 18
    assert list(artifact["artifacts"]) == ["de", "en"]


@pytest.mark.parametrize("locale, output, bundle", [
    ("de", "greeting", "de"), ("de", "farewell", "en"), ("de", "items", "en"),
    ("de-AT", "greeting.title", "de"), ("de-AT", "farewell", "en"), ("en", "greeting", "en"),
])
def test_selected_locale(artifact, locale, output, bundle):
    assert artifact["manifest"][locale][output]["bundle_locale"] == bundle


def test_manifest_entry(artifact):
    entry = artifact["manifest"]["de-AT"]["greeting"]
    assert entry["owner"] == "core" and entry["owner_source_locale"] == "en"
    assert entry["definition_path"] == "core/en.ftl"
    start = CORE_EN.index("greeting")
    assert (entry["definition_start"], entry["definition_end"]) == (start, start + len("greeting"))
    assert (entry["definition_line"], entry["definition_column"]) == (2, 1)
    assert entry["internal_id"] == internal_id("de", "greeting", "core", "app", "core/de.ftl")
    assert entry["contract"] == {"name": "str"}
    assert entry["interface"]["name"]["type_name"] == "str" and entry["interface"]["name"]["direct"] is True
    assert (entry["selected_layer"], entry["selected_path"]) == ("app", "core/de.ftl")
    title = artifact["manifest"]["en"]["greeting.title"]
    assert title["definition_start"] == CORE_EN.index("title")
    assert title["internal_id"] == internal_id("en", "greeting.title", "core", "app", "core/en.ftl")


def test_bundle_entries_are_written_once_in_internal_id_order(artifact):
    # In en, brand is reached from both brand and farewell.
    for text in artifact["artifacts"].values():
        ids = [line.split(" = ")[0] for line in text.splitlines() if line.startswith("yelmo-")]
        assert ids == sorted(ids) and len(ids) == len(set(ids))
    # greeting is reached from de and de-AT but written once.
    greeting = internal_id("de", "greeting", "core", "app", "core/de.ftl")
    assert artifact["artifacts"]["de"].count(greeting) == 1
    assert f"{greeting} = Hallo, {{ YELMO_TEXT($name) }}!\n" in artifact["artifacts"]["de"]


def test_references_and_terms_compile_to_internal_ids(artifact):
    en = artifact["artifacts"]["en"]
    brand = internal_id("en", "brand", "core", "app", "core/en.ftl")
    farewell = internal_id("en", "farewell", "core", "app", "core/en.ftl")
    assert f"{farewell} = Bye from {{ {brand} }}\n" in en
    term = "yelmo-term-" + hashlib.sha256("\0".join(["v1-term", "en", "secret", "core", "app", "core/en.ftl"])
                                         .encode()).hexdigest()[:20]
    assert f"{term} = Sesame\n" in en
    assert f"The {{ {term} }}" in en


def test_source_maps_point_into_bundle_and_source(artifact):
    maps = artifact["source_maps"]
    assert maps, "no source maps"
    keys = [(m["generated_locale"], m["internal_id"], m["authored_path"], m["authored_start"], m["generated_start"])
            for m in maps]
    assert keys == sorted(keys)
    sources = {"core/en.ftl": CORE_EN, "core/de.ftl": CORE_DE, "shop/en.ftl": SHOP_EN}
    for entry in maps:
        bundle = artifact["artifacts"][entry["generated_locale"]].encode()
        source = sources[entry["authored_path"]].encode()
        generated = bundle[entry["generated_start"]:entry["generated_end"]].decode()
        authored = source[entry["authored_start"]:entry["authored_end"]].decode()
        if entry["kind"] == "scalar":
            assert generated == f"YELMO_TEXT(${entry['detail']})" and authored == f"${entry['detail']}"
        if entry["kind"] == "number":
            assert generated == 'NUMBER($count, profile: "plain")' and entry["detail"] == "plain"
        line = bundle[:entry["generated_start"]].count(b"\n") + 1
        assert entry["generated_line"] == line
    kinds = {m["kind"] for m in maps}
    assert {"scalar", "number", "public-reference", "private-term", "plural-selector"} <= kinds


@pytest.mark.parametrize("defined_in, selected", [
    (["de-AT", "de", "en-GB", "en"], "de-AT"),
    (["de", "en-GB", "en"], "de"),
    (["en-GB", "en"], "en-GB"),
    (["en"], "en"),
    ([], "fr"),
])
def test_candidates_are_the_active_locale_its_fallbacks_depth_first_then_the_source_locale(defined_in, selected):
    catalogs = [catalog("fr.ftl", "m = M { x }\nx = X\n", "p", "fr")]
    catalogs += [catalog(f"{locale}.ftl", "m = M { x }\nx = X\n", "p", locale) for locale in defined_in]
    # Every candidate but the selected one lacks x, so the walk must move on at x, not at m.
    catalogs += [catalog(f"{locale}-m.ftl", "m = M { x }\n", "p", locale)
                 for locale in ["de-AT", "de", "en-GB", "en"] if locale not in defined_in]
    document = compile_project(active_locales=["de-AT"], fallbacks={"de-AT": ["de", "en"], "de": ["en-GB"]},
                               packages=[{"name": "p", "source_locale": "fr"}], catalogs=catalogs)
    assert document["manifest"]["de-AT"]["m"]["bundle_locale"] == selected


def test_same_request_twice_gives_the_same_revision():
    compiler = i18n.CatalogCompiler()
    first = compiler.compile(json.dumps(project()))
    second = compiler.compile(json.dumps(project()))
    assert first.revision == second.revision
    assert json.loads(second.artifact_json())["stats"]["reused_catalogs"] == 3


def test_internal_id_follows_the_defining_catalog_path():
    moved = project(catalogs=[catalog("core/de2.ftl", CORE_DE, "core", "de"),
                              catalog("shop/en.ftl", SHOP_EN, "shop", "en"),
                              catalog("core/en.ftl", CORE_EN, "core", "en")])
    entry = compile_project(**moved)["manifest"]["de"]["greeting"]
    assert entry["internal_id"] == internal_id("de", "greeting", "core", "app", "core/de2.ftl")


def test_missing_param_type_warning_is_a_diagnostic():
    source = "hi = Hi { $who }\n"
    document = compile_project(active_locales=["en"], fallbacks={}, packages=[{"name": "p", "source_locale": "en"}],
                               catalogs=[catalog("p.ftl", source, "p", "en")])
    [diagnostic] = document["diagnostics"]
    assert diagnostic["code"] == "yelmo.i18n.missing-param-type"
    assert (diagnostic["start"], diagnostic["end"]) == (11, 14)
    assert document["manifest"]["en"]["hi"]["contract"] == {"who": "scalar"}


def test_link_unit_catalogs_link_with_the_inputs_layer_and_precedence():
    compiler = i18n.CatalogCompiler()
    unit = compiler.compile_link_unit(json.dumps({
        "schema_version": 1, "active_locales": ["en"], "packages": [{"name": "lib", "source_locale": "en"}],
        "catalogs": [catalog("lib/en.ftl", "hello = Hello\nbye = Bye\n", "lib", "en")]}))
    override = catalog("app/lib-en.ftl", "hello = Hi\n", "lib", "en", layer="app", precedence=10)
    document = json.loads(compiler.compile(json.dumps({
        "schema_version": 1, "active_locales": ["en"], "packages": [], "catalogs": [override],
        "link_units": [{"artifact_json": unit, "layer": "vendor", "precedence": 0}]})).artifact_json())
    hello, bye = document["manifest"]["en"]["hello"], document["manifest"]["en"]["bye"]
    assert (hello["selected_layer"], hello["selected_path"]) == ("app", "app/lib-en.ftl")
    assert (bye["selected_layer"], bye["selected_path"]) == ("vendor", "lib/en.ftl")
    assert bye["internal_id"] == internal_id("en", "bye", "lib", "vendor", "lib/en.ftl")


def single_package(en, de=None, formats=None):
    catalogs = [catalog("en.ftl", en, "p", "en")]
    if de is not None:
        catalogs.append(catalog("de.ftl", de, "p", "de"))
    return {"schema_version": 1, "active_locales": ["en", "de"], "packages": [{"name": "p", "source_locale": "en"}],
            "catalogs": catalogs, "formats": formats or {}}


def test_translation_reference_argument_added():
    en = "a = A\n# @param {str} $x - x\nr = R { $x }\n"
    de = "a = A { r }\nr = R { $x }\n"
    code, message, diagnostic = compile_error(single_package(en, de))
    assert code == "I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED"
    assert message == "translation graph for a introduces $x through public reference r"
    assert (diagnostic["path"], diagnostic["message_id"], diagnostic["start"]) == ("de.ftl", "r", de.index("r ="))


def test_translation_reference_type_conflict():
    en = "# @param {str} $x - x\na = A { $x }\n# @param {int} $x - x\nr = R { NUMBER($x, profile: \"p\") }\n"
    de = "a = A { $x } { r }\nr = R { NUMBER($x, profile: \"p\") }\n"
    code, message, _ = compile_error(single_package(en, de, {"number": {"p": {}}}))
    assert code == "I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT"
    assert message == "translation graph for a needs $x as int, but its source interface declares str"


def test_required_slot_missing_in_a_translation():
    en = "# @param {Slot} $link - the link\nm = Click { $link }\n"
    de = "m = Klick\n"
    code, message, diagnostic = compile_error(single_package(en, de))
    assert code == "I18N_REQUIRED_SLOT_MISSING"
    assert message == "translation of m omits required Slot $link on a reachable path"
    assert (diagnostic["path"], diagnostic["message_id"], diagnostic["start"]) == ("de.ftl", "m", 0)


def test_no_candidate_completes_the_graph():
    document = {"schema_version": 1, "active_locales": ["en"],
                "packages": [{"name": "p", "source_locale": "en"}, {"name": "q", "source_locale": "fr"}],
                "catalogs": [catalog("p.ftl", "a = A { b }\n", "p", "en"), catalog("q.ftl", "b = B\n", "q", "fr")]}
    code, message, _ = compile_error(document)
    assert (code, message) == ("I18N_CANDIDATE_INCOMPLETE", "locale en is missing b")


@pytest.mark.parametrize("source, code, message", [
    ('# @param {int} $n - n\nm = { NUMBER($n, profile: "nope") }\n', "I18N_FORMAT_PROFILE_UNKNOWN",
     'unknown number format profile "nope"'),
    ('# @param {datetime} $d - d\nm = { DATETIME($d, profile: "short") }\n', "I18N_FORMAT_UNRATIFIED",
     "DATETIME in Fluent messages is not available until time-zone conversion and browser parity are checked"),
])
def test_format_operations_are_checked_after_linking(source, code, message):
    got_code, got_message, diagnostic = compile_error(single_package(source))
    assert (got_code, got_message) == (code, message)
    assert diagnostic["path"] is None


@pytest.mark.parametrize("locale, output, args, text", [
    ("de-AT", "greeting", {"name": ["str", "Ana"]}, "Hallo, \u2068Ana\u2069!"),
    ("de", "farewell", {}, "Bye from Yelmo"),
    ("de", "uses-term", {}, "The Sesame"),
    ("en", "items", {"count": ["int", "0"]}, "No items"),
    ("en", "items", {"count": ["int", "1"]}, "One item"),
])
def test_linked_catalog_resolves_in_the_selected_bundles(locale, output, args, text):
    compiled = i18n.CatalogCompiler().compile(json.dumps(project()))
    assert compiled.format(locale, output, json.dumps(args)) == text
