"""CatalogCompiler.compile and compile_link_unit: the request checks, locale declarations, the
parse cache counts, link units, and the compiled artifact they hand to CompiledCatalog."""

import hashlib
import json

import pytest

from yelmo_core import _native

i18n = _native.i18n


@pytest.fixture
def compiler():
    return i18n.CatalogCompiler()


def request(**members):
    base = {"schema_version": 1, "active_locales": ["en"], "packages": [], "catalogs": []}
    base.update(members)
    return json.dumps(base)


def catalog(path, source, package="app", locale="en", layer="app", precedence=0, **extra):
    return {"path": path, "package": package, "layer": layer, "precedence": precedence, "locale": locale,
            "source": source, **extra}


def package(name="app", source_locale="en", **extra):
    return {"name": name, "source_locale": source_locale, **extra}


def compile_error(call):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call()
    return caught.value.code, str(caught.value)


def artifact(compiled):
    return json.loads(compiled.artifact_json())


def test_request_without_catalogs_gives_a_compiled_catalog(compiler):
    formats = {"number": {"plain": {}}, "list": {"and": {"kind": "and", "length": "wide"}}}
    compiled = compiler.compile(request(active_locales=["en", "de"], formats=formats))
    assert type(compiled) is i18n.CompiledCatalog
    text = compiled.artifact_json()
    assert text.startswith('{"schema_version":1,"compiler_version":"0.1.0","revision":"')
    document = json.loads(text)
    assert list(document) == ["schema_version", "compiler_version", "revision", "artifacts", "manifest",
                              "source_maps", "stats", "formats", "formats_revision", "diagnostics"]
    assert document["manifest"] == {"de": {}, "en": {}}
    assert document["artifacts"] == {} and document["source_maps"] == [] and document["diagnostics"] == []
    assert list(document["formats"]["number"]) == ["plain"]
    assert compiled.revision == document["revision"] and len(compiled.revision) == 64
    assert compiled.formats_revision == document["formats_revision"]
    assert compiled.schema_version == 1


def test_revision_is_the_digest_of_the_semantic_array(compiler):
    document = artifact(compiler.compile(request()))
    semantic = ["0.1.0", document["artifacts"], document["manifest"], document["source_maps"],
                document["diagnostics"], document["formats"], document["formats_revision"]]
    text = json.dumps(semantic, separators=(",", ":"), ensure_ascii=False)
    assert document["revision"] == hashlib.sha256(text.encode()).hexdigest()


def test_request_that_is_not_utf8_encodable(compiler):
    with pytest.raises(UnicodeEncodeError):
        compiler.compile('{"x":"\ud800"}')


@pytest.mark.parametrize("text, code, message", [
    ("{", "I18N_REQUEST_JSON", None),
    (request() + " x", "I18N_REQUEST_JSON", None),
    (request(schema_version=2, active_locales=[]), "I18N_SCHEMA_VERSION", "expected schema_version 1, got 2"),
    (request(active_locales=[], link_units=[{"artifact_json": "{", "layer": "l", "precedence": 0}]),
     "I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty"),
    (request(active_locales=["fr", "fr"]), "I18N_ACTIVE_LOCALE_DUPLICATE", "active locale fr is declared more than once"),
    (request(active_locales=["en_US", "en_US"]), "I18N_LOCALE_INVALID", None),
    (request(active_locales=["iw"]), "I18N_LOCALE_NONCANONICAL", "active_locales must use canonical locale he, got iw"),
    (request(packages=[package(source_locale="EN")]), "I18N_LOCALE_NONCANONICAL",
     "package app source_locale must use canonical locale en, got EN"),
    (request(catalogs=[catalog("a.ftl", "", locale="iw")]), "I18N_LOCALE_NONCANONICAL",
     "catalog a.ftl locale must use canonical locale he, got iw"),
    (request(fallbacks={"de": ["en"]}), "I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale de"),
    (request(active_locales=["en", "de"], fallbacks={"de": ["fr"]}), "I18N_FALLBACK_UNKNOWN_LOCALE",
     "fallback graph names undeclared locale fr"),
    (request(active_locales=["en", "de"], fallbacks={"de": ["en", "en"]}), "I18N_FALLBACK_DUPLICATE",
     "fallback en is repeated for de"),
    (request(formats={"number": {"a b": {}}}), "I18N_FORMAT_PROFILE_NAME", None),
])
def test_request_failures(compiler, text, code, message):
    got_code, got_message = compile_error(lambda: compiler.compile(text))
    assert got_code == code
    if message is not None:
        assert got_message == message
    if code == "I18N_REQUEST_JSON":
        assert got_message.startswith("invalid compile request: ")
        assert " at line 1 column " in got_message


def test_declared_locales_include_package_source_locales_and_repeated_fallbacks_per_key(compiler):
    fallbacks = {"de": ["fr"], "en": ["fr"], "fr": []}
    compiled = compiler.compile(request(active_locales=["en", "de"], packages=[package("lib", "fr")],
                                        fallbacks=fallbacks))
    assert artifact(compiled)["manifest"] == {"de": {}, "en": {}}


def stats(compiled):
    return artifact(compiled)["stats"]


def counts(compiled):
    s = stats(compiled)
    return s["parsed_catalogs"], s["reused_catalogs"], s["invalidated_catalogs"], s["evicted_catalogs"]


def test_parse_cache_counts_across_compiles(compiler):
    a = catalog("a.ftl", "a = A\n")
    b = catalog("b.ftl", "b = B\n", locale="de")
    two = request(active_locales=["en", "de"], packages=[package()], catalogs=[a, b])
    first = compiler.compile(two)
    assert counts(first) == (2, 0, 0, 0)
    second = compiler.compile(two)
    assert counts(second) == (0, 2, 0, 0)
    assert second.revision == first.revision
    # The artifacts differ only in their stats.
    strip = lambda c: {k: v for k, v in artifact(c).items() if k != "stats"}
    assert strip(first) == strip(second)
    changed = request(active_locales=["en", "de"], packages=[package()], catalogs=[a, dict(b, source="b = C\n")])
    assert counts(compiler.compile(changed)) == (1, 1, 1, 0)
    assert counts(compiler.compile(request(packages=[package()], catalogs=[a]))) == (0, 1, 0, 1)
    assert counts(compiler.compile(request(packages=[package()], catalogs=[dict(a, precedence=1)]))) == (1, 0, 0, 1)
    compiler.clear()
    assert counts(compiler.compile(two)) == (2, 0, 0, 0)
    assert counts(compiler.compile(request())) == (0, 0, 0, 2)


def test_same_key_twice_in_one_request_is_parsed_once(compiler):
    same = catalog("a.ftl", "")
    assert counts(compiler.compile(request(packages=[package()], catalogs=[same, same]))) == (1, 1, 0, 0)


def test_failed_analysis_keeps_the_earlier_parse(compiler):
    good = request(packages=[package()], catalogs=[catalog("a.ftl", "a = A\n")])
    compiler.compile(good)
    code, _ = compile_error(lambda: compiler.compile(request(packages=[package()],
                                                             catalogs=[catalog("a.ftl", "a = {\n")])))
    assert code == "I18N_FTL_SYNTAX"
    assert counts(compiler.compile(good)) == (0, 1, 0, 0)


# --- link units -------------------------------------------------------------------------------

def link_unit_of(compiler, source="hello = Hello\n", **members):
    return compiler.compile_link_unit(request(packages=[package("lib")],
                                              catalogs=[catalog("lib.ftl", source, package="lib")], **members))


def link_input(text, layer="vendor", precedence=0):
    return {"artifact_json": text, "layer": layer, "precedence": precedence}


def test_link_unit_document(compiler):
    text = link_unit_of(compiler, "# note\nhello = Hi { $name }\n")
    assert type(text) is str
    unit = json.loads(text)
    assert list(unit) == ["schema_version", "compiler_version", "revision", "packages", "catalogs"]
    assert unit["packages"] == [{"name": "lib", "source_locale": "en", "exports": []}]
    [entry] = unit["catalogs"]
    assert list(entry) == ["path", "package", "locale", "source_digest", "diagnostic_layout", "missing_param_type",
                           "parsed"]
    assert entry["missing_param_type"] == "warning"
    assert entry["source_digest"] == hashlib.sha256(b"# note\nhello = Hi { $name }\n").hexdigest()
    assert entry["parsed"]["digest"] == entry["source_digest"]
    message = entry["parsed"]["messages"]["hello"]
    assert message["id"] == {"name": ["hello", 7, 12]}
    assert message["comment"] == {"content": [["note", 2, 6]]}
    assert message["value"]["elements"] == [
        {"type": "TextElement", "value": ["Hi ", 15, 18]},
        {"type": "Placeable", "expression": {"type": "VariableReference", "id": {"name": ["name", 21, 25]}}},
    ]
    semantic = json.dumps(["0.1.0", unit["packages"], unit["catalogs"]], separators=(",", ":"), ensure_ascii=False)
    assert unit["revision"] == hashlib.sha256(semantic.encode()).hexdigest()


def test_link_unit_of_a_package_without_catalogs(compiler):
    text = compiler.compile_link_unit(request(packages=[package("lib")]))
    unit = json.loads(text)
    assert unit["catalogs"] == []
    semantic = '["0.1.0",[{"name":"lib","source_locale":"en","exports":[]}],[]]'
    assert unit["revision"] == hashlib.sha256(semantic.encode()).hexdigest()
    compiler.compile(request(link_units=[link_input(text)]))


@pytest.mark.parametrize("source, layout", [
    ("t = (名)\n", "    (\u20ac)\n"),
    ("a = \u00fc\n", "    \u00e9\n"),
    ("a =\tb\r\nc = \"\\\" \U0001f600\n", "     \r\n    \"\\\" \U00010000\n"),
])
def test_diagnostic_layout(compiler, source, layout):
    [entry] = json.loads(link_unit_of(compiler, source))["catalogs"]
    assert entry["diagnostic_layout"] == layout
    assert len(layout.encode()) == len(source.encode())


def test_link_unit_read_back_rewrites_to_the_same_revision(compiler):
    # Reading a unit re-writes every tree it read to check the revision, so a unit whose trees
    # hold every node kind verifies only when reading and writing agree byte for byte.
    source = ("# @param {Decimal} $n - count\n# @param {str} $s - s\nshop = { $n ->\n    [0] none\n   *[other] { NUMBER($n, profile: \"p\") } "
              "{ -brand } { other.title } { \"q\\\"\" } { 1.5 } { { $s } }\n}\n    .title = T\n"
              "-brand = B\n    .short = b\nother = O\n    .title = X\n")
    formats = {"number": {"p": {}}}
    text = link_unit_of(compiler, source, formats=formats)
    assert text == link_unit_of(i18n.CatalogCompiler(), source, formats=formats)
    reordered = json.dumps(json.loads(text), indent=2, sort_keys=True)
    compiler.compile(request(link_units=[link_input(reordered)], formats=formats))


def test_link_unit_catalogs_are_ordered_by_cache_key(compiler):
    catalogs = [catalog("z.ftl", "", package="a-b"), catalog("y.ftl", "", package="a", precedence=9),
                catalog("x.ftl", "", package="a", precedence=10), catalog("w.ftl", "", package="a", precedence=-1)]
    text = compiler.compile_link_unit(request(packages=[package("a"), package("a-b")], catalogs=catalogs))
    assert [c["path"] for c in json.loads(text)["catalogs"]] == ["w.ftl", "x.ftl", "y.ftl", "z.ftl"]


def test_compile_link_unit_refuses_nested_units_before_the_lock(compiler):
    kept = request(packages=[package()], catalogs=[catalog("a.ftl", "a = A\n")])
    compiler.compile(kept)
    nested = request(link_units=[link_input("{}")])
    code, message = compile_error(lambda: compiler.compile_link_unit(nested))
    assert (code, message) == ("I18N_LINK_UNIT_NESTED",
                               "a package link unit must be compiled directly from authored catalogs")
    assert counts(compiler.compile(kept)) == (0, 1, 0, 0)  # the refusal left the cache alone
    # compile reads the same unit instead (and fails on its contents).
    assert compile_error(lambda: compiler.compile(nested))[0] == "I18N_LINK_UNIT_JSON"


def tamper(text, change):
    unit = json.loads(text)
    change(unit)
    return json.dumps(unit)


def recompute_revision(unit):
    semantic = json.dumps(["0.1.0", unit["packages"], unit["catalogs"]], separators=(",", ":"), ensure_ascii=False)
    unit["revision"] = hashlib.sha256(semantic.encode()).hexdigest()


def set_digest(unit, value):
    unit["catalogs"][0]["source_digest"] = value


def rename_key(unit):
    messages = unit["catalogs"][0]["parsed"]["messages"]
    messages["other"] = messages.pop("hello")


def change_text(unit):
    unit["catalogs"][0]["parsed"]["messages"]["hello"]["value"]["elements"][0]["value"] = ["Hellp", 8, 13]


def bidi_text(unit):
    unit["catalogs"][0]["parsed"]["messages"]["hello"]["value"]["elements"][0]["value"] = ["Hel\u202e", 8, 14]
    recompute_revision(unit)


@pytest.mark.parametrize("change, code, message", [
    (lambda u: u.update(schema_version=2, compiler_version="9"), "I18N_LINK_UNIT_SCHEMA",
     "expected link-unit schema 1, got 2"),
    (lambda u: u.update(compiler_version="0.2.0"), "I18N_LINK_UNIT_COMPILER",
     'link unit uses compiler "0.2.0", expected "0.1.0"'),
    (change_text, "I18N_LINK_UNIT_REVISION", "link-unit semantic revision does not match its contents"),
    (lambda u: set_digest(u, "0" * 64), "I18N_LINK_UNIT_REVISION", None),
    (lambda u: (set_digest(u, "0" * 64), recompute_revision(u)), "I18N_LINK_UNIT_SOURCE_DIGEST",
     "link catalog lib.ftl has inconsistent source digests"),
    (lambda u: (rename_key(u), recompute_revision(u)), "I18N_LINK_UNIT_MESSAGE_ID",
     "link catalog lib.ftl has inconsistent message metadata"),
    (bidi_text, "I18N_BIDI_CONTROL_CATALOG", "compiled Fluent text contains a prohibited bidi-control character"),
    (lambda u: u["catalogs"][0].update(extra=1), "I18N_LINK_UNIT_JSON", None),
    (lambda u: u["catalogs"][0]["parsed"]["messages"]["hello"]["id"].update(name=["hello", 10, 12]),
     "I18N_LINK_UNIT_JSON", None),
    (lambda u: u["catalogs"][0]["parsed"]["messages"]["hello"]["id"].update(name=["hello", 12, 10]),
     "I18N_LINK_UNIT_JSON", None),
])
def test_link_unit_verification(compiler, change, code, message):
    text = tamper(link_unit_of(compiler), change)
    got_code, got_message = compile_error(lambda: compiler.compile(request(link_units=[link_input(text)])))
    assert got_code == code
    if message is not None:
        assert got_message == message
    if code == "I18N_LINK_UNIT_JSON":
        assert got_message.startswith("invalid compiled link unit: ")


@pytest.mark.parametrize("name", [["hello", 10, 15], ["hello", 100, 105]])
def test_link_unit_texts_must_fit_the_layout(compiler, name):
    # A text inside a character or past the end of the layout is refused, and the compiler stays
    # usable: no position is ever placed between the bytes of a character.
    def point_inside(unit):
        unit["catalogs"][0]["parsed"]["messages"]["hello"]["id"]["name"] = name
        recompute_revision(unit)
    text = tamper(link_unit_of(compiler, "hello = H\u00e9\n"), point_inside)
    code, message = compile_error(lambda: compiler.compile(request(link_units=[link_input(text)])))
    assert (code, message) == ("I18N_LINK_UNIT_JSON", "invalid compiled link unit: invalid compiled Fluent source range")
    compiler.compile(request())


def test_bad_text_range_message(compiler):
    text = tamper(link_unit_of(compiler),
                  lambda u: u["catalogs"][0]["parsed"]["messages"]["hello"]["id"].update(name=["abc", 10, 12]))
    _, message = compile_error(lambda: compiler.compile(request(link_units=[link_input(text)])))
    assert message.startswith("invalid compiled link unit: invalid compiled Fluent source range at line ")


def test_link_unit_reader_leniency(compiler):
    def loosen(unit):
        message = unit["catalogs"][0]["parsed"]["messages"]["hello"]
        del message["comment"]
        message["id"]["extra"] = True
        message["value"]["elements"][0] = {"value": message["value"]["elements"][0]["value"], "type": "TextElement"}
    text = tamper(link_unit_of(compiler), loosen)
    compiler.compile(request(link_units=[link_input(text)]))


def test_compiles_from_several_threads_share_one_cache(compiler):
    import threading
    text = request(packages=[package()], catalogs=[catalog("a.ftl", "a = A\n"), catalog("b.ftl", "b = B\n")])
    revisions = []
    barrier = threading.Barrier(6)

    def work():
        barrier.wait()
        for _ in range(10):
            revisions.append(compiler.compile(text).revision)
            compiler.clear()

    threads = [threading.Thread(target=work) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(set(revisions)) == 1 and len(revisions) == 60
