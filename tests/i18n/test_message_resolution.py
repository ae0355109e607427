"""Message resolution over compiled catalogs: the argument checks in their order, provenance
and fallback, the three result forms, rich results cut at Slot markers, and calls from several
threads on one catalog."""

import json
import threading

import pytest

from yelmo_core import _native

i18n = _native.i18n

SOURCE_EN = """\
# @param {str} $name
hello = Hello, { $name }!
    .title = Greeting
# @param {int} $count
items = { $count ->
    [0] no items
    [one] { NUMBER($count, profile: "plain") } item
   *[other] { NUMBER($count, profile: "plain") } items
}
# @param {int} $place
place = { NUMBER($place, type: "ordinal") ->
    [one] first
    [two] second
   *[other] later
}
# @param {str} $s
# @param {int} $i
# @param {Decimal} $d
kinds = { $s }|{ NUMBER($i, profile: "plain") }|{ NUMBER($d, profile: "plain") }|{ $sc }
# @param {Slot} $link
rich = Read { $link } now
# @param {Slot} $a
# @param {Slot} $b
edges = { $a } and { $b }{ $a }
refers = [{ hello }]
-brand = Yelmo
about = About { -brand }
# @param {str} $g
pick = { $g ->
    [masculine] He
   *[other] They
}
multi =
    First
    second { "quoted \\u0041" }
"""

SOURCE_DE = """\
hello = Hallo, { $name }!
"""


def request():
    catalogs = [
        {"path": "app/en.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "en", "source": SOURCE_EN},
        {"path": "app/de.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "de", "source": SOURCE_DE},
    ]
    return json.dumps({"schema_version": 1, "active_locales": ["en", "de", "de-AT"],
                       "fallbacks": {"de-AT": ["de"]},
                       "packages": [{"name": "app", "source_locale": "en"}], "catalogs": catalogs,
                       "formats": {"number": {"plain": {}}}})


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(request())


def args(**values):
    return json.dumps({name: {"type": wire, "value": value} for name, (wire, value) in values.items()})


KINDS = {"s": ("str", "S"), "i": ("int", "-5"), "d": ("decimal", "2.50"), "sc": ("int", "7")}


def kinds(**changes):
    return args(**{**KINDS, **changes})


def error_of(call):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call()
    return caught.value.code, str(caught.value)


FSI, PDI = "\u2068", "\u2069"


@pytest.mark.parametrize("locale, message_id, args_json, attribute, text", [
    ("en", "hello", args(name=("str", "Ann")), None, f"Hello, {FSI}Ann{PDI}!"),
    ("en", "hello", '{"name": ["str", "Ann"]}', None, f"Hello, {FSI}Ann{PDI}!"),
    ("en", "hello", "{}", "title", "Greeting"),
    ("en", "items", args(count=("int", "0")), None, "no items"),
    ("en", "items", args(count=("int", "1")), None, f"{FSI}1{PDI} item"),
    ("en", "items", args(count=("int", "1234")), None, f"{FSI}1,234{PDI} items"),
    ("en", "place", args(place=("int", "2")), None, "second"),
    ("en", "place", args(place=("int", "4")), None, "later"),
    ("en", "kinds", kinds(), None, f"{FSI}S{PDI}|{FSI}-5{PDI}|{FSI}2.50{PDI}|{FSI}7{PDI}"),
    ("en", "kinds", kinds(sc=("decimal", "0.5")), None, f"{FSI}S{PDI}|{FSI}-5{PDI}|{FSI}2.50{PDI}|{FSI}0.5{PDI}"),
    ("en", "refers", args(name=("str", "Ann")), None, f"[Hello, {FSI}Ann{PDI}!]"),
    ("de", "hello", args(name=("str", "Ann")), None, f"Hallo, {FSI}Ann{PDI}!"),
    ("en", "about", "{}", None, "About Yelmo"),
    ("en", "pick", args(g=("str", "masculine")), None, "He"),
    ("en", "pick", args(g=("str", "one")), None, "They"),
    ("en", "multi", "{}", None, "First\nsecond quoted A"),
])
def test_format(catalog, locale, message_id, args_json, attribute, text):
    assert catalog.format(locale, message_id, args_json, attribute) == text


@pytest.mark.parametrize("locale, message_id, args_json, attribute, code, message", [
    ("EN", "hello", "{}", None, "I18N_OUTPUT_MISSING", "no compiled output hello for EN"),
    ("en", "items", "{}", "title", "I18N_OUTPUT_MISSING", "no compiled output items.title for en"),
    ("en", "items", "{}", None, "I18N_ARGUMENT_SET", 'message items expected args {"count"}, got {}'),
    ("en", "items", args(count=("int", "1"), extra=("str", "x")), None, "I18N_ARGUMENT_SET",
     'message items expected args {"count"}, got {"count", "extra"}'),
    ("en", "items", '{"count": ["int"]}', None, "I18N_ARGUMENT_JSON", None),
    ("en", "items", '{"count": {"type": "int", "value": "1", "x": 1}}', None, "I18N_ARGUMENT_JSON", None),
    ("en", "items", "[]", None, "I18N_ARGUMENT_JSON", None),
    ("en", "kinds", kinds(i=("int", "5.0")), None, "I18N_ARGUMENT_VALUE", "$i has an invalid int wire value"),
    ("en", "kinds", kinds(i=("int", "05")), None, "I18N_ARGUMENT_VALUE", "$i has an invalid int wire value"),
    ("en", "kinds", kinds(i=("int", "-0")), None, "I18N_ARGUMENT_VALUE", "$i has an invalid int wire value"),
    ("en", "kinds", kinds(d=("Decimal", "1")), None, "I18N_ARGUMENT_TAG", "$d expects wire type decimal, got Decimal"),
    ("en", "kinds", kinds(sc=("slot", "x")), None, "I18N_ARGUMENT_TAG", "$sc expects a safe scalar wire type, got slot"),
    ("en", "kinds", kinds(sc=("datetime", "2024-05-01T10:00:00Z")), None, "I18N_ARGUMENT_TAG",
     "$sc expects a safe scalar wire type, got datetime"),
    ("en", "kinds", kinds(s=("str", "a\u202eb")), None, "I18N_ARGUMENT_BIDI",
     "$s contains a prohibited bidi-control character"),
    ("en", "kinds", kinds(s=("str", "a\rb")), None, "I18N_ARGUMENT_PARAGRAPH", "$s contains a paragraph boundary"),
    ("en", "kinds", kinds(s=("str", "\n\u202e")), None, "I18N_ARGUMENT_BIDI",
     "$s contains a prohibited bidi-control character"),
])
def test_resolution_errors(catalog, locale, message_id, args_json, attribute, code, message):
    got_code, got_message = error_of(lambda: catalog.format(locale, message_id, args_json, attribute))
    assert got_code == code
    if message is not None:
        assert got_message == message
    else:
        assert got_message.startswith("invalid message args: ")


def test_provenance_and_fallback(catalog):
    hello = args(name=("str", "Ann"))
    document = json.loads(catalog.resolve_json("de-AT", "hello", hello))
    assert list(document) == ["text", "requested_locale", "selected_locale", "owner", "owner_source_locale",
                              "selected_layer", "selected_path", "used_fallback"]
    assert document == {"text": f"Hallo, {FSI}Ann{PDI}!", "requested_locale": "de-AT", "selected_locale": "de",
                        "owner": "app", "owner_source_locale": "en", "selected_layer": "app",
                        "selected_path": "app/de.ftl", "used_fallback": True}
    assert " " not in catalog.resolve_json("de", "hello", hello).replace("Hallo, ", "")
    assert catalog._resolve("de-AT", "hello", hello) == (f"Hallo, {FSI}Ann{PDI}!", "de", True)
    assert catalog._resolve("de", "hello", hello) == (f"Hallo, {FSI}Ann{PDI}!", "de", False)


def rich(catalog, message_id, slots, args_json="{}"):
    return json.loads(catalog.resolve_rich_json("en", message_id, args_json, json.dumps(slots)))


def test_rich_segments(catalog):
    result = rich(catalog, "rich", ["link", "link"])
    assert result["segments"] == [{"type": "text", "value": "Read "}, {"type": "slot", "name": "link"},
                                  {"type": "text", "value": " now"}]
    assert rich(catalog, "edges", ["b", "a"])["segments"] == [
        {"type": "slot", "name": "a"}, {"type": "text", "value": " and "}, {"type": "slot", "name": "b"},
        {"type": "slot", "name": "a"}]
    plain = json.loads(catalog.resolve_json("en", "hello", args(name=("str", "Ann"))))
    hello = rich(catalog, "hello", [], args(name=("str", "Ann")))
    assert hello["segments"] == [{"type": "text", "value": plain.pop("text")}]
    del hello["segments"]
    assert hello == plain
    once = catalog.resolve_rich_json("en", "rich", "{}", '["link"]')
    assert once == catalog.resolve_rich_json("en", "rich", "{}", '["link"]')
    assert "__YELMO_SLOT_" not in once


@pytest.mark.parametrize("message_id, args_json, slots_json, code, message", [
    ("rich", "{}", "{}", "I18N_SLOT_NAMES_JSON", None),
    ("rich", "{}", "[]", "I18N_SLOT_SET", 'message rich expected Slots {"link"}, got {}'),
    ("rich", args(link=("slot", "__YELMO_SLOT__")), '["link"]', "I18N_SLOT_ARGUMENT_COLLISION",
     "Slot names must not also appear in scalar message arguments"),
    ("rich", "[", '["link"]', "I18N_ARGUMENT_JSON", None),
])
def test_rich_errors(catalog, message_id, args_json, slots_json, code, message):
    got_code, got_message = error_of(lambda: catalog.resolve_rich_json("en", message_id, args_json, slots_json))
    assert got_code == code
    if message is not None:
        assert got_message == message


def test_slot_values_are_checked_in_plain_resolution(catalog):
    assert error_of(lambda: catalog.format("en", "rich", args(link=("slot", "word"))))[0] == "I18N_ARGUMENT_VALUE"
    assert catalog.format("en", "rich", args(link=("slot", "__YELMO_SLOT__"))) == "Read __YELMO_SLOT__ now"


def test_calls_from_several_threads_share_one_catalog(catalog):
    expected = {n: catalog.format("en", "items", args(count=("int", str(n)))) for n in range(50)}
    failures = []

    def work():
        for _ in range(20):
            for n, text in expected.items():
                if catalog.format("en", "items", args(count=("int", str(n)))) != text:
                    failures.append(n)
            json.loads(catalog.resolve_rich_json("en", "rich", "{}", '["link"]'))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
