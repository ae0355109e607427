"""TextCatalog: construction from a locale and a text-only Fluent source, with every refusal and its
exact message, entries() and format() of values and attributes, the class facts and argument errors."""

import threading
import weakref

import pytest

from yelmo_core._native import i18n

TextCatalog = i18n.TextCatalog

TAIL = "; TextCatalog accepts only text values and attributes"

SOURCE = """\
### Resource comment
## Group comment

# Attached comment with a left-to-right mark \u200e that is not checked
hello = Hello, world!
    .title = Greeting
    .aria-label = Say hello
zeta = Last
    .b = B
    .a = A
    .B = upper
    .a_ = under
    .a- = dash
attrs-only =
    .label = Only a label
multi =
    First line
      indented more
    Last line
Alpha = Capital first
"""


@pytest.fixture(scope="module")
def catalog():
    return TextCatalog("en-US", SOURCE, "app/en.ftl")


def refusal(locale, source, origin="o"):
    with pytest.raises(ValueError) as raised:
        TextCatalog(locale, source, origin)
    assert type(raised.value) is ValueError and len(raised.value.args) == 1
    return str(raised.value)


def format_refusal(catalog, *args, **kwargs):
    with pytest.raises(ValueError) as raised:
        catalog.format(*args, **kwargs)
    assert type(raised.value) is ValueError and len(raised.value.args) == 1
    return str(raised.value)


# --- construction -------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "locale",
    ["en", "EN-latn-us", "und", "iw", "de-DD-u-co-phonebk", "en-u-ca-gregory-x-private", "sl-rozaj-biske-1994", "zh-t-iw"],
)
def test_valid_locales_are_accepted(locale):
    assert TextCatalog(locale, "a = b", "o").format("a") == "b"


@pytest.mark.parametrize(
    "locale, reason",
    [
        ("", "The given language subtag is invalid"),
        ("en_US", "The given language subtag is invalid"),
        (" en", "The given language subtag is invalid"),
        ("en-", "Invalid subtag"),
        ("en-USA", "Invalid subtag"),
        ("en-u", "Invalid extension"),
        ("en-u-ca-gregory-u-nu-latn", "Duplicated extension"),
    ],
)
def test_invalid_locales(locale, reason):
    assert refusal(locale, "a = b") == f'invalid Fluent locale "{locale}": {reason}'


def test_invalid_locale_is_reported_before_the_source_is_parsed_and_is_debug_quoted():
    assert refusal('e\t"n\\', "-term = {") == 'invalid Fluent locale "e\\t\\"n\\\\": The given language subtag is invalid'


@pytest.mark.parametrize(
    "source",
    [
        "a = {",
        "a =",
        "a = b\nb = { $x\n",
        "-t = x\nbad line\n",  # the syntax error wins over the term that comes first
        "a = x\na = y\n}\n",  # and over the duplicate
        "a = b\n  .t =",
    ],
)
def test_syntax_errors_are_invalid_source(source):
    message = refusal("en", source, "dir/é.ftl")
    assert message.startswith("invalid Fluent source in dir/é.ftl: [ParseError { range: ")
    assert message.endswith("]") and "\n" not in message


def test_syntax_error_reason_lists_every_error_with_its_entry():
    message = refusal("en", "a =\nb = ok\nc = {\n", "o")
    assert message == (
        "invalid Fluent source in o: ["
        'ParseError { range: 0..3, entry: 0..4, kind: E0005, message: "Expected a message field for \\"a\\"" }, '
        'ParseError { range: 17..17, entry: 11..17, kind: E0028, message: "Expected an inline expression" }]'
    )


@pytest.mark.parametrize(
    "placeable",
    [
        "{ $name }",
        '{ "literal" }',
        "{ 42 }",
        "{ other }",
        "{ other.attr }",
        "{ -term }",
        "{ NUMBER(1) }",
        "{ { nested } }",
        "{ $n ->\n    [one] One\n   *[other] Many\n  }",
    ],
)
def test_placeables_are_unsupported_in_values_and_attributes(placeable):
    assert refusal("en", f"hello = Hi {placeable}\n", "o") == f'unsupported Fluent expression in o, message "hello"{TAIL}'
    assert (
        refusal("en", f"hello = Hi\n    .title = {placeable}\n", "o")
        == f'unsupported Fluent expression in o, message "hello".title{TAIL}'
    )


BIDI_CONTROLS = "\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"


@pytest.mark.parametrize("control", list(BIDI_CONTROLS), ids=[f"U+{ord(c):04X}" for c in BIDI_CONTROLS])
def test_bidi_controls_are_refused(control):
    assert refusal("en", f"hello = a{control}b\n", "o") == 'authored bidi-control character in o, message "hello"'
    assert (
        refusal("en", f"hello = ab\n    .label = x\n    .title = {control}\n", "o")
        == 'authored bidi-control character in o, message "hello".title'
    )


def test_other_format_characters_and_comments_may_hold_what_values_may_not():
    source = "# \u200e { $x } -term\n## \u2068\n### \u202e\nhello = zero\u200bwidth\u2028separator\n"
    assert TextCatalog("en", source, "o").format("hello") == "zero\u200bwidth\u2028separator"


@pytest.mark.parametrize(
    "source, expected",
    [
        ("hello = { $x }\u200e\n", 'unsupported Fluent expression in o, message "hello"' + TAIL),
        ("hello = \u200e{ $x }\n", 'authored bidi-control character in o, message "hello"'),
        # the value is checked before the attributes, attributes in source order
        ("hello = \u200e\n    .a = { $x }\n", 'authored bidi-control character in o, message "hello"'),
        ("hello = x\n    .b = { $x }\n    .a = \u200e\n", 'unsupported Fluent expression in o, message "hello".b' + TAIL),
        # entries in source order: the first bad one is reported
        ("a = { $x }\n-t = y\n", 'unsupported Fluent expression in o, message "a"' + TAIL),
        ("-t = y\na = { $x }\n", 'unsupported Fluent term "t" in o; use CatalogCompiler for linked terms'),
        ("a = x\na = { $y }\n", 'duplicate Fluent message ID "a" in o'),
        ("a = x\n    .t = \u200e\n    .t = y\n", 'authored bidi-control character in o, message "a".t'),
        ("a = x\n    .t = y\n    .t = \u200e\n", 'duplicate Fluent attribute "t" on message "a" in o'),
    ],
)
def test_first_problem_in_source_order_is_reported(source, expected):
    assert refusal("en", source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("-brand = Yelmo\n", 'unsupported Fluent term "brand" in o; use CatalogCompiler for linked terms'),
        ("a = x\n-unused = y\n    .attr = z\n", 'unsupported Fluent term "unused" in o; use CatalogCompiler for linked terms'),
        ("hello = one\nother = x\nhello = two\n", 'duplicate Fluent message ID "hello" in o'),
        ("hello = x\n    .title = a\n    .alt = b\n    .title = c\n", 'duplicate Fluent attribute "title" on message "hello" in o'),
    ],
)
def test_terms_and_repeated_definitions_are_refused(source, expected):
    assert refusal("en", source) == expected


def test_origin_is_written_plain_in_messages():
    origin = 'dir "x"\\\t\u200e.ftl'
    assert refusal("en", "a = {$x}", origin) == f'unsupported Fluent expression in {origin}, message "a"{TAIL}'


def test_lone_surrogates_raise_the_encoding_error():
    for args in (("en\ud800", "a = b", "o"), ("en", "a = \ud800", "o"), ("en", "a = b", "\ud800")):
        with pytest.raises(UnicodeEncodeError):
            TextCatalog(*args)


# --- entries and origin -------------------------------------------------------------------------


def test_entries_in_byte_order_with_sorted_attributes(catalog):
    assert catalog.entries() == [
        ("Alpha", True, []),
        ("attrs-only", False, ["label"]),
        ("hello", True, ["aria-label", "title"]),
        ("multi", True, []),
        ("zeta", True, ["B", "a", "a-", "a_", "b"]),
    ]


def test_entries_results_are_fresh_objects(catalog):
    first = catalog.entries()
    first[0][2].append("x")
    first.clear()
    assert catalog.entries()[2] == ("hello", True, ["aria-label", "title"])
    entry = catalog.entries()[0]
    assert type(entry) is tuple and type(entry[0]) is str and type(entry[1]) is bool and type(entry[2]) is list


@pytest.mark.parametrize("source", ["", "# only a comment\n", "### resource\n\n## group\n\n# standalone\n", "\n\n   \n"])
def test_sources_without_messages_have_no_entries(source):
    assert TextCatalog("en", source, "o").entries() == []


def test_origin_is_returned_unchanged(catalog):
    assert catalog.origin == "app/en.ftl"
    assert TextCatalog("en", "", "").origin == ""
    assert TextCatalog("en", "", "  ünï \"q\" \n").origin == '  ünï "q" \n'


# --- format -------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "args, kwargs, text",
    [
        (("hello",), {}, "Hello, world!"),
        (("hello", None), {}, "Hello, world!"),
        (("hello",), {"attribute": None}, "Hello, world!"),
        ((), {"message_id": "hello", "attribute": "title"}, "Greeting"),
        (("hello", "aria-label"), {}, "Say hello"),
        (("attrs-only", "label"), {}, "Only a label"),
        (("multi",), {}, "First line\n  indented more\nLast line"),
        (("zeta", "B"), {}, "upper"),
    ],
)
def test_format(catalog, args, kwargs, text):
    result = catalog.format(*args, **kwargs)
    assert type(result) is str and result == text


@pytest.mark.parametrize(
    "source, text",
    [
        ("a = x\r\n  y\r\n", "x\ny"),
        ("a =\n    indented\n      deeper\n\n    after blank\n", "indented\n  deeper\n\nafter blank"),
        ("a = trailing   \n", "trailing"),
        ("a = \u00e9\U0001f600 \\u0041 \\ \"\n", "\u00e9\U0001f600 \\u0041 \\ \""),
    ],
)
def test_format_returns_the_parsed_text(source, text):
    assert TextCatalog("en", source, "o").format("a") == text


@pytest.mark.parametrize(
    "args, expected",
    [
        (("nope",), 'unknown Fluent message ID "nope"'),
        (("HELLO",), 'unknown Fluent message ID "HELLO"'),
        (("-t",), 'unknown Fluent message ID "-t"'),
        (("a\t\"\u200e",), 'unknown Fluent message ID "a\\t\\"\\u{200e}"'),
        (("nope", "title"), 'unknown Fluent message ID "nope"'),
        (("attrs-only",), 'message "attrs-only" has no main value'),
        (("attrs-only", None), 'message "attrs-only" has no main value'),
        (("hello", "Title"), 'message "hello" has no attribute "Title"'),
        (("multi", "title"), 'message "multi" has no attribute "title"'),
        (("hello", 'x"\n'), 'message "hello" has no attribute "x\\"\\n"'),
        (("hello", ""), 'message "hello" has no attribute ""'),
    ],
)
def test_format_refusals(catalog, args, expected):
    assert format_refusal(catalog, *args) == expected


def test_concurrent_reads_of_one_catalog():
    shared = TextCatalog("en", SOURCE, "o")
    barrier = threading.Barrier(8)
    failures = []

    def read():
        barrier.wait()
        for _ in range(200):
            if shared.format("hello", "title") != "Greeting" or len(shared.entries()) != 5 or shared.origin != "o":
                failures.append(True)

    threads = [threading.Thread(target=read) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


# --- class facts and argument errors ------------------------------------------------------------


def test_class_facts(catalog):
    assert TextCatalog.__text_signature__ == "(locale, source, origin)"
    assert TextCatalog.__doc__ == "A checked expression-free source unit kept for compatibility."
    assert TextCatalog.__module__ == "builtins" and TextCatalog.__base__ is object
    assert [name for name in vars(TextCatalog) if not name.startswith("__")] == ["entries", "format", "origin"]
    assert TextCatalog.entries.__text_signature__ == "($self)"
    assert TextCatalog.format.__text_signature__ == "($self, message_id, attribute=None)"
    assert TextCatalog.origin.__doc__ is None
    with pytest.raises(AttributeError):
        catalog.origin = "other"
    with pytest.raises(AttributeError):
        del catalog.origin
    with pytest.raises(AttributeError):
        catalog.extra = 1
    with pytest.raises(TypeError):
        weakref.ref(catalog)
    with pytest.raises(TypeError):
        type("Sub", (TextCatalog,), {})
    with pytest.raises(TypeError):
        object.__new__(TextCatalog)  # no catalog without its checks


def test_keyword_arguments_and_str_subclasses():
    class Text(str):
        pass

    built = TextCatalog(origin=Text("o"), source=Text("a = b\n  .t = c"), locale=Text("en"))
    assert type(built.origin) is str and built.origin == "o"
    assert built.format(Text("a"), attribute=Text("t")) == "c"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: TextCatalog(1, "", "o"), "argument 'locale': 'int' object cannot be cast as 'str'"),
        (lambda: TextCatalog("en", b"a = b", "o"), "argument 'source': 'bytes' object cannot be cast as 'str'"),
        (lambda: TextCatalog("en", "", None), "argument 'origin': 'NoneType' object cannot be cast as 'str'"),
        (lambda: TextCatalog("en", ""), "TextCatalog.__new__() missing 1 required positional argument: 'origin'"),
        (lambda: TextCatalog(), "TextCatalog.__new__() missing 3 required positional arguments: 'locale', 'source', and 'origin'"),
        (lambda: TextCatalog("en", "", "o", 1), "TextCatalog.__new__() takes 3 positional arguments but 4 were given"),
        (lambda: TextCatalog("en", "", "o", name="x"), "TextCatalog.__new__() got an unexpected keyword argument 'name'"),
        (lambda: TextCatalog("en", "", "o", locale="en"), "TextCatalog.__new__() got multiple values for argument 'locale'"),
    ],
)
def test_constructor_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda c: c.format(1), "argument 'message_id': 'int' object cannot be cast as 'str'"),
        (lambda c: c.format(None), "argument 'message_id': 'NoneType' object cannot be cast as 'str'"),
        (lambda c: c.format("hello", 1), "argument 'attribute': 'int' object cannot be cast as 'str'"),
        (lambda c: c.format(), "TextCatalog.format() missing 1 required positional argument: 'message_id'"),
        (lambda c: c.format("a", "b", "c"), "TextCatalog.format() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda c: c.format("a", attr="b"), "TextCatalog.format() got an unexpected keyword argument 'attr'"),
        (lambda c: c.entries(1), "TextCatalog.entries() takes no arguments (1 given)"),
    ],
)
def test_method_argument_errors(catalog, call, message):
    with pytest.raises(TypeError) as raised:
        call(catalog)
    assert str(raised.value) == message


def test_methods_refuse_other_receivers():
    for call in (lambda: TextCatalog.format(object(), "a"), lambda: TextCatalog.entries("x")):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError):
        TextCatalog.origin.__get__(1)
