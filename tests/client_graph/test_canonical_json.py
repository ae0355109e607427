"""canonical_json_and_revision: the canonical bytes, key order, escapes, numbers and refusals."""

import hashlib
import random
import threading

import pytest

from yelmo_core import _native

canonical = _native.client_graph.canonical_json_and_revision


def text_of(value):
    text, revision = canonical(value)
    assert revision == hashlib.sha256(text.encode("utf-8", "surrogatepass")).hexdigest()
    return text


def test_example_and_revision():
    text, revision = canonical({"b": 1, "a": [True, None, 2.0]})
    assert text == '{"a":[true,null,2],"b":1}' and len(text.encode()) == 25
    assert revision == hashlib.sha256(b'{"a":[true,null,2],"b":1}').hexdigest()
    assert len(revision) == 64 and revision == revision.lower()


class Int(int):
    pass


class Float(float):
    pass


class Str(str):
    pass


class List(list):
    pass


class Dict(dict):
    pass


@pytest.mark.parametrize("value, expected", [
    (None, "null"),
    (True, "true"),
    (False, "false"),
    (0, "0"),
    (9007199254740991, "9007199254740991"),
    (Int(7), "7"),
    (5.0, "5"),
    (-0.0, "0"),
    (9007199254740991.0, "9007199254740991"),
    (Float(3.0), "3"),
    ([], "[]"),
    ({}, "{}"),
    ("", '""'),
    (List([1, [2, []]]), "[1,[2,[]]]"),
    (Dict(b=Str("x"), a={}), '{"a":{},"b":"x"}'),
    ([True, 1, 1.0], "[true,1,1]"),
])
def test_values(value, expected):
    assert text_of(value) == expected


@pytest.mark.parametrize("text, expected", [
    ("\b\t\n\f\r\"\\", r'"\b\t\n\f\r\"\\"'),
    ("\x00\x01\x0b\x1f", r'"\u0000\u0001\u000b\u001f"'),
    ("\x7f/</script>\u2028\u2029é€", '"\x7f/</script>\u2028\u2029é€"'),
    ("\U0001F600", '"\U0001F600"'),
    ("\ud800", r'"\ud800"'),
    ("\udc00x", r'"\udc00x"'),
    ("\ud83d\ud83d\ude00", '"\\ud83d\U0001F600"'),
    ("\ud83d\ude00", '"\U0001F600"'),  # a pair of separate code points joins into its character
    ("a\ud800\"", '"a\\ud800\\""'),
])
def test_string_escapes(text, expected):
    assert text_of(text) == expected
    assert text_of(Str(text)) == expected


def test_escapes_match_ecmascript_quoting_for_every_bmp_unit():
    # JSON.stringify leaves everything from U+0020 up unescaped except '"' and '\', escapes the
    # controls in short or \u form, and escapes lone surrogates.
    units = "".join(chr(c) for c in range(0x10000))
    text = text_of(units)[1:-1]
    short = {0x08: "\\b", 0x09: "\\t", 0x0A: "\\n", 0x0C: "\\f", 0x0D: "\\r", 0x22: '\\"', 0x5C: "\\\\"}
    expected = []
    for c in range(0x10000):
        if c in short:
            expected.append(short[c])
        elif c < 0x20 or 0xD800 <= c <= 0xDFFF:
            expected.append("\\u%04x" % c)
        else:
            expected.append(chr(c))
    # The only adjacent high+low pair in the walk is U+DBFF followed by U+DC00.
    joined = "".join(expected).replace("\\udbff\\udc00", "\U0010FC00")
    assert text == joined


@pytest.mark.parametrize("keys", [
    ["z", "\u00e9"],
    ["a", "ab"],
    ["\U0001F600", "\uff61"],
    ["", "B", "a", "b", "\x7f", "\u0100", "\ud7ff", "\U00010000", "\U0010FFFF", "\ue000", "\uffff"],
])
def test_key_order_is_utf16_code_units(keys):
    shuffled = list(reversed(keys))
    text = text_of(dict.fromkeys(shuffled, 0))
    assert text == text_of({k: 0 for k in keys})
    assert keys == sorted(keys, key=lambda k: k.encode("utf-16-be", "surrogatepass"))
    positions = [text.index('"' + k + '"') for k in keys]
    assert positions == sorted(positions)


def test_key_order_matches_utf16_sort_on_random_keys():
    rng = random.Random(8)
    alphabet = ["a", "b", "é", "\u0800", "\ud7ff", "\ue000", "\uff61", "\uffff", "\U00010000", "\U0001F600",
                "\U0010FFFF"]
    for _ in range(200):
        keys = {"".join(rng.choice(alphabet) for _ in range(rng.randint(0, 4))) for _ in range(rng.randint(1, 12))}
        value = {k: i for i, k in enumerate(keys)}
        ordered = sorted(keys, key=lambda k: k.encode("utf-16-be"))
        expected = "{" + ",".join('"%s":%d' % (k, value[k]) for k in ordered) + "}"
        assert text_of(value) == expected


def test_keys_with_lone_surrogates_sort_by_units_and_twins_keep_iteration_order():
    astral = "\U0001F600"
    split = "\ud83d\ude00"  # the same UTF-16 units as U+1F600, as two code points
    assert text_of({split: 1, "\uff61": 2, astral: 3, "\ud800": 4}) == (
        '{"\\ud800":4,"\U0001F600":1,"\U0001F600":3,"\uff61":2}')
    assert text_of({astral: 3, split: 1}) == '{"\U0001F600":3,"\U0001F600":1}'


def test_str_subclass_encode_is_used_for_lone_surrogates():
    class Loud(str):
        def encode(self, *args):
            raise LookupError("encode called with %r" % (args,))

    assert text_of(Loud("plain")) == '"plain"'  # well-formed text never calls it
    with pytest.raises(LookupError, match=r"encode called with \('utf-16-be', 'surrogatepass'\)"):
        canonical(Loud("\ud800"))
    with pytest.raises(LookupError):
        canonical({Loud("\udfff"): 1})

    class Odd(str):
        def encode(self, *args):
            return "not bytes"

    with pytest.raises(TypeError, match=r"'str' object cannot be cast as 'bytes'"):
        canonical([Odd("\ud800")])


RANGE = "integer is outside the client-graph range"
NOT_INT = "number is not a decoded integer"
KEYS = "client-graph object keys must be strings"
UNSUPPORTED = "unsupported client-graph JSON value "


@pytest.mark.parametrize("value, message", [
    (9007199254740992, RANGE),
    (-1, RANGE),
    (2**64, RANGE),
    (-(2**70), RANGE),
    (Int(-5), RANGE),
    (1.5, NOT_INT),
    (float("inf"), NOT_INT),
    (float("-inf"), NOT_INT),
    (float("nan"), NOT_INT),
    (-0.5, NOT_INT),
    (1e300, RANGE),
    (-1.0, RANGE),
    (9007199254740992.0, RANGE),
    ((1, 2), UNSUPPORTED + "tuple"),
    ({1: 2}, KEYS),
    ({"a": {1, 2}}, UNSUPPORTED + "set"),
    (b"x", UNSUPPORTED + "bytes"),
    (object(), UNSUPPORTED + "object"),
    (Int, UNSUPPORTED + "type"),
    ([1, (2,)], UNSUPPORTED + "tuple"),
])
def test_refusals(value, message):
    with pytest.raises(ValueError) as caught:
        canonical(value)
    assert str(caught.value) == message


@pytest.mark.parametrize("value, message", [
    # Keys are checked in iteration order before any value is looked at.
    ({"a": 1.5, 2: 0}, KEYS),
    ({"a": (), 1: 0, None: 0}, KEYS),
    # The first failing value in sorted key order is the one raised.
    ({"b": 1.5, "a": -1}, RANGE),
    ({"b": -1, "a": 1.5}, NOT_INT),
    ([(), 1.5], UNSUPPORTED + "tuple"),
    ([1.5, ()], NOT_INT),
    ([{"z": (), "y": {3}}], UNSUPPORTED + "set"),
])
def test_first_refusal_in_writing_order(value, message):
    with pytest.raises(ValueError) as caught:
        canonical(value)
    assert str(caught.value) == message


@pytest.mark.parametrize("make", [
    lambda: (lambda l: (l.append(l), l)[1])([]),
    lambda: (lambda d: (d.__setitem__("self", d), d)[1])({}),
    lambda: (lambda l: (l.append({"x": [l]}), l)[1])([]),
])
def test_self_containing_values_raise(make):
    with pytest.raises(RecursionError):
        canonical(make())


def test_deep_nesting_raises_rather_than_crashing():
    deep = []
    for _ in range(200_000):
        deep = [deep]
    with pytest.raises(RecursionError):
        canonical(deep)
    shallow = []
    for _ in range(100):
        shallow = [shallow]
    assert text_of(shallow) == "[" * 101 + "]" * 101


def test_deep_nesting_in_a_thread():
    deep = {}
    for _ in range(200_000):
        deep = {"k": deep}
    caught = []

    def run():
        try:
            canonical(deep)
        except RecursionError as error:
            caught.append(error)

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    assert len(caught) == 1


def test_list_shrinking_during_walk_ends_at_the_shorter_length():
    items = []

    # The walk calls back into Python only through a str subclass's encode: shrink the list there.
    class Mutating(str):
        def encode(self, *args):
            del items[1:]
            return str.encode(self, *args)

    items.extend([Mutating("\ud800"), 1, 2, 3])
    assert text_of(items) == '["\\ud800"]'


def test_equal_values_give_identical_bytes():
    a = {"x": [1, {"q": "é", "p": None}], "a": 2.0}
    b = {"a": 2, "x": [1.0, {"p": None, "q": "é"}]}
    assert canonical(a) == canonical(b)


def test_shared_containers_under_threads():
    graph = {"n%d" % i: [i, {"v": "x" * i}] for i in range(200)}
    expected = canonical(graph)
    results = []

    def run():
        for _ in range(50):
            results.append(canonical(graph))

    threads = [threading.Thread(target=run) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 200


def test_argument_binding():
    assert canonical(value=[1]) == text_and_revision("[1]")
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'value'"):
        canonical()


def text_and_revision(text):
    return text, hashlib.sha256(text.encode()).hexdigest()
