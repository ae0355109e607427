"""CompiledCatalog.browser_artifact_json and browser_parser_artifact_json over compiled catalogs:
output selection, partitions by bundle locale, the reference closure, revisions recomputed from
the documents' own members, the failures, and the browser Fluent runtime from npm as the oracle
that the cut bundles load and format there as on the server."""

import hashlib
import json
import subprocess

import pytest

from yelmo_core import _native

i18n = _native.i18n
RUNTIME = "@fluent/bundle@0.19.1"


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def digest(value):
    return hashlib.sha256(compact(value).encode()).hexdigest()


EN = """\
# @param {str} $name - who is greeted
welcome = Hello { $name }, { shared }
    .title = Welcome
welcome-back = Back again
shared = dear { -brand } friend
-brand = Yelmo
farewell = Bye
"""

DE = """\
welcome = Hallo { $name }
    .title = Willkommen
welcome-back = Wieder da
"""

FORMATS = {
    "number": {"plain": {}, "sci": {"input": {"notation": "decimal_or_scientific"}}},
    "percent": {"pct": {"input": {"affix": "required"}}},
    "date": {"short": {"length": "short"}},
}


def request(formats=FORMATS, messages=True):
    """Two requested locales, de falling back to en-US; without `messages`, no package or catalog
    at all (nothing to link, only the format registry)."""
    catalogs = [
        {"path": "app/en-US.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "en-US", "source": EN},
        {"path": "app/de.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "de", "source": DE},
    ]
    return {
        "schema_version": 1,
        "active_locales": ["en-US", "de"],
        "fallbacks": {"de": ["en-US"]},
        "packages": [{"name": "app", "source_locale": "en-US"}] if messages else [],
        "catalogs": catalogs if messages else [],
        "formats": formats,
    }


def compile_catalog(req):
    return i18n.CatalogCompiler().compile(json.dumps(req))


@pytest.fixture(scope="module")
def formats_catalog():
    return compile_catalog(request(messages=False))


@pytest.fixture(scope="module")
def catalog():
    return compile_catalog(request())


def browser(catalog, locale, req="{}"):
    text = catalog.browser_artifact_json(locale, req if isinstance(req, str) else json.dumps(req))
    doc = json.loads(text)
    assert text == compact(doc)  # compact, members in the order written
    return doc


def manifest(catalog, locale):
    return json.loads(catalog.artifact_json())["manifest"][locale]


# ---- the methods as class members ----

@pytest.mark.parametrize("name, signature", [
    ("browser_artifact_json", "($self, locale, request_json)"),
    ("browser_parser_artifact_json", "($self, locale)"),
])
def test_signatures_and_receiver(name, signature):
    method = getattr(i18n.CompiledCatalog, name)
    assert method.__text_signature__ == signature
    with pytest.raises(TypeError, match="CompiledCatalog"):
        method(object(), "en", "{}") if name == "browser_artifact_json" else method(object(), "en")


@pytest.mark.parametrize("call, message", [
    (lambda c: c.browser_artifact_json("en-US"),
     "CompiledCatalog.browser_artifact_json() missing 1 required positional argument: 'request_json'"),
    (lambda c: c.browser_artifact_json(1, "{}"), "argument 'locale': 'int' object cannot be cast as 'str'"),
    (lambda c: c.browser_artifact_json("en-US", b"{}"), "argument 'request_json': 'bytes' object cannot be cast as 'str'"),
    (lambda c: c.browser_parser_artifact_json(locale=None), "argument 'locale': 'NoneType' object cannot be cast as 'str'"),
    (lambda c: c.browser_parser_artifact_json("en", "x"),
     "CompiledCatalog.browser_parser_artifact_json() takes 1 positional arguments but 2 were given"),
])
def test_argument_errors(formats_catalog, call, message):
    with pytest.raises(TypeError) as caught:
        call(formats_catalog)
    assert str(caught.value) == message


# ---- browser artifact ----

def payload_revision(doc):
    return digest([1, RUNTIME, doc["catalog_revision"], doc["formats_revision"], doc["requested_locale"],
                   doc["messages"], doc["bundles"]])


def test_empty_request(formats_catalog):
    for req in ("{}", " [] ", '{"outputs":[],"messages":[]}'):
        doc = browser(formats_catalog, "en-US", req)
        assert list(doc) == ["schema_version", "runtime", "catalog_revision", "formats_revision", "requested_locale",
                             "messages", "bundles", "revision"]
        assert doc["schema_version"] == 1 and doc["runtime"] == RUNTIME
        assert doc["catalog_revision"] == formats_catalog.revision
        assert doc["formats_revision"] == formats_catalog.formats_revision
        assert doc["messages"] == {} and doc["bundles"] == {}
        assert doc["revision"] == payload_revision(doc)


def test_message_selects_itself_and_its_attributes_with_their_closure(catalog):
    entries = manifest(catalog, "en-US")
    doc = browser(catalog, "en-US", {"outputs": ["welcome.title"], "messages": ["welcome"]})
    assert list(doc["messages"]) == ["welcome", "welcome.title"]  # not welcome-back; welcome.title once
    for output, message in doc["messages"].items():
        entry = entries[output]
        assert message == {"bundle_locale": "en-US", "internal_id": entry["internal_id"], "contract": entry["contract"]}
    assert doc["messages"]["welcome"]["contract"] == {"name": "str"}
    assert list(doc["bundles"]) == ["en-US"]
    bundle = doc["bundles"]["en-US"]
    full = json.loads(catalog.artifact_json())["artifacts"]["en-US"]
    # Every cut entry is a whole entry of the compiled text, in the text's order; welcome reaches
    # shared and, through it, the private term; farewell and welcome-back stay out.
    lines = bundle.splitlines(keepends=True)
    ids = [line.split(" = ")[0] for line in lines if not line.startswith(" ")]
    positions = [full.index(f"{i} = ") for i in ids]
    assert positions == sorted(positions)
    assert all(full[full.index(f"{i} = "):].startswith(line) for i, line in zip(ids, lines))
    for excluded in ("farewell", "welcome-back"):
        assert f'{entries[excluded]["internal_id"]} = ' not in bundle
    assert f'{entries["shared"]["internal_id"]} = ' in bundle
    assert len(ids) == 4  # welcome, welcome.title, shared, -brand
    assert doc["revision"] == payload_revision(doc)


def test_fallback_output_comes_from_its_own_bundle(catalog):
    doc = browser(catalog, "de", {"outputs": ["farewell", "welcome"]})
    assert doc["requested_locale"] == "de"
    assert doc["messages"]["farewell"]["bundle_locale"] == "en-US"
    assert doc["messages"]["welcome"]["bundle_locale"] == "de"
    assert list(doc["bundles"]) == ["de", "en-US"]
    assert doc["bundles"]["en-US"].startswith(doc["messages"]["farewell"]["internal_id"] + " = Bye")


def test_output_is_deterministic_and_revision_tracks_content(catalog):
    req = {"messages": ["welcome", "farewell"]}
    first = catalog.browser_artifact_json("en-US", json.dumps(req))
    again = compile_catalog(request()).browser_artifact_json("en-US", json.dumps({"messages": ["farewell", "welcome"]}))
    assert first == again
    fewer = browser(catalog, "en-US", {"messages": ["welcome"]})
    assert fewer["revision"] != json.loads(first)["revision"]


@pytest.mark.parametrize("locale, req, code, message", [
    ("en-US", "{", "I18N_BROWSER_REQUEST_JSON", "invalid browser artifact request: EOF while parsing an object at line 1 column 1"),
    ("en-US", '{"outputs":[],"extra":1}', "I18N_BROWSER_REQUEST_JSON",
     "invalid browser artifact request: unknown field `extra`, expected `outputs` or `messages` at line 1 column 21"),
    ("en-US", '{"messages":[1]}', "I18N_BROWSER_REQUEST_JSON",
     "invalid browser artifact request: invalid type: integer `1`, expected a string at line 1 column 14"),
    ("en-US", "{} {}", "I18N_BROWSER_REQUEST_JSON", "invalid browser artifact request: trailing characters at line 1 column 4"),
    ("en-us", "{}", "I18N_BROWSER_LOCALE", 'browser artifact locale "en-us" is not compiled'),
    ("fr", "{}", "I18N_BROWSER_LOCALE", 'browser artifact locale "fr" is not compiled'),
    ("en-US", '{"outputs":["welcome","welcome"]}', "I18N_BROWSER_OUTPUT", 'browser output "welcome" is empty or repeated'),
    ("en-US", '{"outputs":[""]}', "I18N_BROWSER_OUTPUT", 'browser output "" is empty or repeated'),
    ("en-US", '{"messages":[""]}', "I18N_BROWSER_MESSAGE", 'browser message "" is empty or repeated'),
    ("en-US", '{"messages":["shared","shared"]}', "I18N_BROWSER_MESSAGE", 'browser message "shared" is empty or repeated'),
    ("en-US", '{"messages":["welc"]}', "I18N_BROWSER_MESSAGE", 'unknown browser message "welc" for locale "en-US"'),
    ("de", '{"outputs":["welcome.tooltip"]}', "I18N_BROWSER_OUTPUT", 'unknown browser output "welcome.tooltip" for locale "de"'),
])
def test_browser_artifact_errors(catalog, locale, req, code, message):
    with pytest.raises(i18n.I18nCompileError) as caught:
        catalog.browser_artifact_json(locale, req)
    assert caught.value.code == code
    assert caught.value.args == (message,)
    diagnostic = json.loads(caught.value.diagnostic_json)
    assert diagnostic["path"] is None and diagnostic["message_id"] is None and diagnostic["related"] == []


# ---- the browser runtime as the oracle ----

ORACLE_SCRIPT = """
import {FluentBundle, FluentResource} from %s;
let data = '';
process.stdin.on('data', chunk => data += chunk);
process.stdin.on('end', () => {
  const {doc, calls} = JSON.parse(data);
  const bundles = {};
  const errors = {};
  for (const [locale, text] of Object.entries(doc.bundles)) {
    const bundle = new FluentBundle(locale, {useIsolating: false, functions: {
      YELMO_TEXT: ([value]) => '\\u2068' + value + '\\u2069',
    }});
    errors[locale] = bundle.addResource(new FluentResource(text)).map(String);
    bundles[locale] = bundle;
  }
  const results = calls.map(([output, args]) => {
    const entry = doc.messages[output];
    const bundle = bundles[entry.bundle_locale];
    const message = bundle.getMessage(entry.internal_id);
    const formatErrors = [];
    const text = bundle.formatPattern(message.value, args, formatErrors);
    return {text, errors: formatErrors.map(String)};
  });
  process.stdout.write(JSON.stringify({errors, results}));
});
"""


@pytest.fixture(scope="session")
def browser_runtime(tmp_path_factory, npm_entry):
    """Formats outputs of a browser artifact in the browser Fluent runtime; skips without it."""
    node, entry = npm_entry(RUNTIME, "esm/index.js")
    script = tmp_path_factory.mktemp("bundle_oracle") / "format.mjs"
    script.write_text(ORACLE_SCRIPT % json.dumps(entry.as_uri()))

    def run(doc, calls):
        done = subprocess.run([node, str(script)], input=json.dumps({"doc": doc, "calls": calls}),
                              capture_output=True, text=True, timeout=120, check=True)
        return json.loads(done.stdout)

    return run



@pytest.mark.parametrize("locale", ["en-US", "de"])
def test_bundles_load_and_format_in_the_browser_runtime(catalog, browser_runtime, locale):
    doc = browser(catalog, locale, {"messages": ["welcome", "welcome-back", "farewell"]})
    calls = [[output, {"name": "Ada"} if output == "welcome" else {}] for output in doc["messages"]]
    ran = browser_runtime(doc, calls)
    assert ran["errors"] == {bundle: [] for bundle in doc["bundles"]}
    for (output, args), result in zip(calls, ran["results"]):
        assert result["errors"] == []
        message_id, _, attribute = output.partition(".")
        tagged = {name: ["str", value] for name, value in args.items()}
        assert result["text"] == catalog.format(locale, message_id, json.dumps(tagged), attribute or None), output


# ---- browser parser artifact ----

def semantic_revision(doc):
    return digest([1, doc["locale"], doc["formats_revision"], doc["number"], doc["percent"]])


def parser_doc(catalog, locale):
    text = catalog.browser_parser_artifact_json(locale)
    doc = json.loads(text)
    assert text == compact(doc)
    return doc


EN_NUMBERS = {"decimal": ".", "digits": list("0123456789"), "grouping": ",", "minus_prefix": "-", "minus_suffix": "",
              "notation": "decimal", "plus_prefix": "+", "plus_suffix": "", "primary_group": 3, "secondary_group": 3}


def test_parser_artifact_english(formats_catalog):
    doc = parser_doc(formats_catalog, "en")
    assert list(doc) == ["formats_revision", "locale", "number", "percent", "revision", "schema_version"]
    assert doc["formats_revision"] == formats_catalog.formats_revision and doc["schema_version"] == 1
    assert doc["number"] == {"plain": EN_NUMBERS, "sci": dict(EN_NUMBERS, notation="decimal_or_scientific")}
    assert list(doc["number"]["plain"]) == list(EN_NUMBERS)
    assert doc["percent"] == {"pct": {"affix": "required", "numbers": EN_NUMBERS, "patterns": [
        {"negative": True, "prefix": "-", "suffix": "%"},
        {"negative": False, "prefix": "+", "suffix": "%"},
        {"negative": False, "prefix": "", "suffix": "%"},
    ]}}
    assert doc["revision"] == semantic_revision(doc)


def test_parser_artifact_locales(formats_catalog):
    # Not canonicalised, and need not be a locale of the catalog.
    upper, lower = parser_doc(formats_catalog, "en-US"), parser_doc(formats_catalog, "en-us")
    assert (upper["locale"], lower["locale"]) == ("en-US", "en-us")
    assert upper["revision"] != lower["revision"] and upper["number"] == lower["number"]
    indian = parser_doc(formats_catalog, "hi-IN-u-nu-latn")["number"]["plain"]
    assert (indian["primary_group"], indian["secondary_group"]) == (3, 2)
    arabic = parser_doc(formats_catalog, "ar-EG")["percent"]["pct"]
    assert arabic["numbers"]["digits"] == [chr(0x660 + i) for i in range(10)]
    assert all("\u066a" in p["prefix"] + p["suffix"] and "%" not in p["prefix"] + p["suffix"] for p in arabic["patterns"])


def test_parser_artifact_revision_follows_profiles_only(formats_catalog):
    def parser_doc_of(formats, **changes):
        return parser_doc(compile_catalog(dict(request(formats, messages=False), **changes)), "en")

    base = parser_doc(formats_catalog, "en")
    # Another catalog with the same registry gives the same document.
    assert parser_doc_of(FORMATS, active_locales=["fr"], fallbacks={}) == base
    # Any registry change moves the formats revision, which the revision covers.
    more_kinds = parser_doc_of(dict(FORMATS, list={"and": {"kind": "and", "length": "wide"}}))
    assert more_kinds["formats_revision"] != base["formats_revision"] and more_kinds["revision"] != base["revision"]
    assert (more_kinds["number"], more_kinds["percent"]) == (base["number"], base["percent"])
    changed = {
        "no_percent": parser_doc_of({"number": FORMATS["number"]}),
        "renamed": parser_doc_of(dict(FORMATS, number={"plain2": {}, "sci": FORMATS["number"]["sci"]})),
        "affix": parser_doc_of(dict(FORMATS, percent={"pct": {"input": {"affix": "omit"}}})),
    }
    assert changed["no_percent"]["percent"] == {} and changed["no_percent"]["number"] == base["number"]
    assert changed["affix"]["percent"]["pct"]["affix"] == "omit"
    for doc in changed.values():
        assert doc["revision"] == semantic_revision(doc) and doc["revision"] != base["revision"]



@pytest.mark.parametrize("locale, message", [
    ("en_US", 'invalid format locale "en_US": The given language subtag is invalid'),
    ("", 'invalid format locale "": The given language subtag is invalid'),
    ("en-US-x", 'invalid format locale "en-US-x": Invalid extension'),
])
def test_parser_artifact_bad_locale(formats_catalog, locale, message):
    with pytest.raises(i18n.I18nCompileError) as caught:
        formats_catalog.browser_parser_artifact_json(locale)
    assert (caught.value.code, caught.value.args) == ("I18N_FORMAT_LOCALE", (message,))
