"""Running out of memory inside the module. Each case runs in a child interpreter that caps its
address space just above what it uses, takes every byte the C heap can still give, and then raises
the cap a step at a time, trying the operation at each step. Every try that fails raises
MemoryError (never the module's internal fault, a catalog error or an abort, so trees freed while
an allocation failure unwinds are freed without memory), and once enough memory is back the
operation gives its ordinary result; the objects it used keep working afterwards (a compiler that
ran out of memory under its lock is not poisoned)."""

import json
import os
import resource
import subprocess
import sys

import pytest

HARNESS = r"""
import ctypes, json, resource, sys

libc = ctypes.CDLL(None)
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]
NEXT = ctypes.c_void_p
PAGE = resource.getpagesize()
HARD = resource.getrlimit(resource.RLIMIT_AS)[1]


def address_space():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[0]) * PAGE


# A chain of blocks of `size` bytes, `count` of them or as many as malloc gives; each block holds
# the address of the one before it.
def take(size, count=None):
    head, taken = None, 0
    while count is None or taken < count:
        block = libc.malloc(size)
        if not block:
            break
        NEXT.from_address(block).value = head
        head, taken = block, taken + 1
    return head


# Frees `count` blocks of the chain (all without a count); returns what is left of it.
def give_back(head, count=None):
    while head and count != 0:
        after = NEXT.from_address(head).value
        libc.free(head)
        head = after
        count = None if count is None else count - 1
    return head


namespace = {}
exec(sys.argv[1], namespace)
attempt, expected, steps = namespace["attempt"], namespace["expected"], []
resource.setrlimit(resource.RLIMIT_AS, (address_space() + (32 << 20), HARD))
# The memory handed back a step at a time: adjacent heap blocks, so that what is freed joins into
# room for allocations of any size.
room = take(512, 32768)
# Then everything else, in falling sizes, each size until malloc refuses, so that no free block of
# any size class is left.
rest = [take(size) for size in [1 << 26, 1 << 22, 1 << 20, 1 << 16, 1 << 12, *range(1032, 0, -16)]]
step = 1
while True:
    room = give_back(room, step)
    if room is None:  # all of it is back: now the rest too, and the cap goes
        rest = [give_back(head) for head in rest]
        resource.setrlimit(resource.RLIMIT_AS, (HARD, HARD))
    try:
        result = attempt()
    except BaseException as error:
        steps.append(type(error).__name__ if type(error) is MemoryError else repr(error)[:300])
        if room is None:
            break
    else:
        steps.append("ok" if result == expected else "wrong result: " + repr(result)[:300])
        break
    step = step * 9 // 8 + 1
give_back(room)
for head in rest:
    give_back(head)
resource.setrlimit(resource.RLIMIT_AS, (HARD, HARD))
try:
    again = "ok" if attempt() == expected else "wrong result"
except BaseException as error:
    again = repr(error)[:300]
print(json.dumps({"steps": steps, "again": again}))
"""

TEMPLATE = """
from yelmo_core import _native
tp, tf = _native.template_parser, _native.template_formatter
row = '<section class="a">' * 40 + '<p>{{ name }} and {{ ｉｔｅｍｓ[0] }}</p>' + '</section>' * 40
source = '<div>' + row * 60 + '</div>\\n'
"""

CATALOG = """
import json
from yelmo_core import _native
i18n = _native.i18n
sources = {"en": "".join(f"# @param {{str}} $x - x\\nm{i} = message {i} of {{ $x }}\\n" for i in range(3000)),
           "de": "".join(f"m{i} = Nachricht {i} von {{ $x }}\\n" for i in range(3000))}
request = json.dumps({"schema_version": 1, "active_locales": ["en", "de"],
                      "packages": [{"name": "app", "source_locale": "en"}],
                      "catalogs": [{"path": "a.ftl", "package": "app", "layer": "l", "precedence": 0,
                                    "locale": locale, "source": source} for locale, source in sources.items()]})
compiler = i18n.CatalogCompiler()
"""

FORMATS = """
import json
from yelmo_core import _native
formats = {"number": {"plain": {}}, "percent": {"pct": {"input": {"affix": "required"}}}, "currency": {"money": {}},
           "date": {"long": {"length": "long"}, "in": {"length": "short", "input": {"mode": "strict_text"}}},
           "datetime": {"zoned": {"length": "long", "time_zone_name": "long"}},
           "relative_time": {"days": {"unit": "day"}}, "list": {"and": {"kind": "and", "length": "wide"}},
           "unit": {"long": {"width": "long"}}}
catalog = _native.i18n.CatalogCompiler().compile(json.dumps(
    {"schema_version": 1, "active_locales": ["en"], "packages": [], "catalogs": [], "formats": formats}))
fresh = iter(range(10**9))

def attempt():
    # Locales the formatting library has not met yet, so that each try builds its data anew.
    out = []
    for base in ("de-DE", "ja-JP", "ar-EG", "ru-RU"):
        locale = f"{base}-x-m{next(fresh)}"
        out.append(catalog.format_number(locale, "plain", "1234567.891"))
        out.append(catalog.format_percent(locale, "pct", "0.125"))
        out.append(catalog.format_currency(locale, "money", "1234.5", "EUR"))
        out.append(catalog.format_date(locale, "long", 2026, 8, 10))
        out.append(catalog.format_datetime(locale, "zoned", 2026, 8, 10, 13, 5, 9, 0, "Europe/Paris", 7200,
                                           1786359909))
        out.append(catalog.format_relative_time(locale, "days", "-2", "day"))
        out.append(catalog.format_list(locale, "and", ["a", "b", "c"]))
        out.append(catalog.format_unit(locale, "long", "2", "meter"))
        out.append(catalog.parse_number_json(locale, "plain", out[0]))
        out.append(catalog.parse_date_json(locale, "in", "1/2/3"))
        out.append(_native.i18n.canonicalize_locale(base))
    return out
"""

# name -> (setup defining `attempt()` and `expected`, at least one try fails)
CASES = {
    "parse_template": (TEMPLATE + "attempt = lambda: tp.parse_template(source)\nexpected = attempt()", True),
    "format_template": (TEMPLATE + "attempt = lambda: tf.format_template(source)\nexpected = attempt()", True),
    "compile_template": (TEMPLATE + "tree = tp.parse_template(source)\n"
                         "attempt = lambda: tp.compile_template(tree)\nexpected = attempt()", True),
    # Freeing a large tree needs no memory at all: it works on the first try.
    "free a parsed tree": (TEMPLATE + "trees = [tp.parse_template(source) for _ in range(2)]\n"
                           "attempt = lambda: trees.pop() and None\nexpected = None", False),
    "CatalogCompiler.compile": (CATALOG + "def attempt():\n    compiler.clear()\n"
                                "    return compiler.compile(request).format('de', 'm2999', "
                                "'{\"x\": {\"type\": \"str\", \"value\": \"v\"}}')\nexpected = attempt()", True),
    "CatalogCompiler.compile_link_unit": (CATALOG + "def attempt():\n    compiler.clear()\n"
                                          "    return len(compiler.compile_link_unit(request))\n"
                                          "expected = attempt()", True),
    "formatting library": (FORMATS + "expected = None\nexpected = attempt()", True),
}


def _limits_unavailable():
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        return "the sanitizers reserve more address space than a cap allows"
    if not sys.platform.startswith("linux"):
        return "needs Linux's /proc and the C library's malloc"
    try:
        resource.setrlimit(resource.RLIMIT_AS, resource.getrlimit(resource.RLIMIT_AS))
    except (ValueError, OSError) as error:
        return f"cannot set an address-space limit: {error}"
    return None


@pytest.mark.parametrize("name", CASES)
def test_out_of_memory_raises_memory_error(name):
    reason = _limits_unavailable()
    if reason:
        pytest.skip(reason)
    setup, must_fail = CASES[name]
    env = dict(os.environ)
    env.pop("PYTHON_GIL", None)
    process = subprocess.run([sys.executable, "-c", HARNESS, setup], capture_output=True, text=True, env=env,
                             timeout=300)
    assert process.returncode == 0, f"child ended with {process.returncode}: {process.stderr[-3000:]}"
    report = json.loads(process.stdout.splitlines()[-1])
    steps = report["steps"]
    assert steps[-1] == "ok" and set(steps[:-1]) <= {"MemoryError"}, steps
    assert (len(steps) > 1) == must_fail, steps
    assert report["again"] == "ok"
