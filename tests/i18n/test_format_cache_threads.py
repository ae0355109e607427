"""A compiled catalog keeps the formatters and learned input data of each locale between calls.
Several threads without the GIL start on one fresh catalog at once, so they fill its cache
together and then read it; every result must equal the single-threaded result of another
catalog. Also: a catalog's results do not depend on what earlier calls left in its cache."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

from yelmo_core import _native

i18n = _native.i18n

FORMATS = {
    "number": {"plain": {}, "sci": {"input": {"notation": "decimal_or_scientific"}}},
    "percent": {"pct": {"input": {"affix": "required"}}},
    "currency": {"money": {}},
    "date": {"medium": {"length": "medium", "input": {"mode": "strict_text"}},
             "seg": {"length": "short", "input": {"mode": "segments"}}},
    "time": {"short": {"length": "short", "input": {"mode": "strict_text"}}},
    "datetime": {"zoned": {"length": "short", "time_zone_name": "short"},
                 "in_short": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}}},
    "relative_time": {"days": {"unit": "day"}},
    "list": {"and": {"kind": "and", "length": "wide"}},
    "unit": {"long": {"width": "long"}},
}

SOURCE = """\
# @param {Decimal} $n
total = Total: { NUMBER($n, profile: "plain") }
"""

# Runs in a child interpreter started with PYTHON_GIL=0; prints "ok" or what differed.
STRESS = textwrap.dedent("""
    import json, sys, threading
    from yelmo_core import _native
    i18n = _native.i18n
    assert not sys._is_gil_enabled(), "the GIL is on"
    request = json.loads(sys.argv[1])
    LOCALES = ["en", "de", "ar-EG", "hi-IN", "ja-u-ca-japanese", "th-u-nu-thai", "en-u-hc-h23", "fr-CH", "bad_locale"]

    def calls(catalog):
        out = []
        for loc in LOCALES:
            for value in ["0", "-1234.5", "+7", "0.125", "007", "1e3", "12345678901234567890.5"]:
                out.append(("format_number", lambda loc=loc, v=value: catalog.format_number(loc, "plain", v)))
                out.append(("format_percent", lambda loc=loc, v=value: catalog.format_percent(loc, "pct", v)))
                out.append(("format_currency", lambda loc=loc, v=value: catalog.format_currency(loc, "money", v, "EUR")))
                out.append(("format_unit", lambda loc=loc, v=value: catalog.format_unit(loc, "long", v, "meter")))
                out.append(("format_relative_time",
                            lambda loc=loc, v=value: catalog.format_relative_time(loc, "days", v, "day")))
                out.append(("format", lambda loc=loc, v=value: catalog.format(
                    "en", "total", json.dumps({"n": {"type": "decimal", "value": v}}))))
            for day in (1, 15, 28):
                out.append(("format_date", lambda loc=loc, d=day: catalog.format_date(loc, "medium", 2024, 2, d)))
                out.append(("format_datetime", lambda loc=loc, d=day: catalog.format_datetime(
                    loc, "zoned", 2024, 1, d, 0, 30, 0, 0, "Australia/Sydney", 39600, 1704029400)))
            out.append(("format_time", lambda loc=loc: catalog.format_time(loc, "short", 13, 47, 59, 0)))
            out.append(("format_list", lambda loc=loc: catalog.format_list(loc, "and", ["a", "b", "c"])))
            for text in ["1,234.5", "1.234,5", "12e3", "-"]:
                out.append(("parse_number_json", lambda loc=loc, t=text: catalog.parse_number_json(loc, "sci", t)))
                out.append(("parse_percent_json", lambda loc=loc, t=text: catalog.parse_percent_json(loc, "pct", t + "%")))
            for text in ["Feb 15, 2024", "15.02.2024", "2024/2/15"]:
                out.append(("parse_date_json", lambda loc=loc, t=text: catalog.parse_date_json(loc, "medium", t)))
            out.append(("parse_date_segments_json",
                        lambda loc=loc: catalog.parse_date_segments_json(loc, "seg", "2024", "2", "30")))
            for text in ["1:47 PM", "13:47"]:
                out.append(("parse_time_json", lambda loc=loc, t=text: catalog.parse_time_json(loc, "short", t)))
                out.append(("parse_datetime_json",
                            lambda loc=loc, t=text: catalog.parse_datetime_json(loc, "in_short", "2/15/24, " + t)))
        return out

    def outcome(call):
        try:
            return "ok:" + call()
        except i18n.I18nCompileError as error:
            return "error:" + error.code + ":" + str(error)

    expected = [outcome(call) for _, call in calls(i18n.CatalogCompiler().compile(json.dumps(request)))]
    shared = i18n.CatalogCompiler().compile(json.dumps(request))
    table = calls(shared)
    threads_count = 8
    barrier = threading.Barrier(threads_count)
    failures = []

    def work(k):
        order = list(range(len(table)))
        order = order[k::threads_count] + order  # each thread first fills its own share, then reads all
        barrier.wait()
        for _ in range(2):
            for i in order:
                got = outcome(table[i][1])
                if got != expected[i]:
                    failures.append((table[i][0], expected[i], got))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(threads_count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print("ok" if not failures else repr(failures[:5]))
""")


def request():
    return {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
            "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "en",
                          "source": SOURCE}],
            "formats": FORMATS}


def test_threads_without_the_gil_fill_and_read_one_cache():
    env = dict(os.environ, PYTHON_GIL="0")
    done = subprocess.run([sys.executable, "-c", STRESS, json.dumps(request())], capture_output=True, text=True,
                          env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "ok"


@pytest.mark.parametrize("warm_locale", ["en", "en-u-nu-arab", "EN", "en-u-nu-xxxx"])
def test_results_do_not_depend_on_earlier_calls(warm_locale):
    warm = i18n.CatalogCompiler().compile(json.dumps(request()))
    cold = i18n.CatalogCompiler().compile(json.dumps(request()))
    for value in ["1234.5", "-0.5", "007"]:
        warm.format_number(warm_locale, "plain", value)
        warm.format_percent(warm_locale, "pct", value)
    for locale in ["en", "en-u-nu-arab", "EN", "en-u-nu-xxxx"]:
        for value in ["1234.5", "-0.5", "007", "+3"]:
            assert warm.format_number(locale, "plain", value) == cold.format_number(locale, "plain", value)
            assert warm.format_percent(locale, "pct", value) == cold.format_percent(locale, "pct", value)
