"""Resident memory stays flat over any number of distinct locale texts: what the locale data library
keeps per locale name must come from a bounded set, whatever the caller writes (private use,
unknown keywords, variants, regions or languages without data). Each case runs in a child
interpreter that reads its own resident size; results for the reduced locales must stay those of
the text as written (checked against fixed expectations below)."""

import json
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
    "time": {"short": {"length": "short", "input": {"mode": "strict_text"}},
             "seg": {"length": "medium", "input": {"mode": "segments"}}},
    "datetime": {"zoned": {"length": "long", "time_zone_name": "long"},
                 "in_short": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}},
                 "seg": {"length": "short", "time_zone_name": "none", "input": {"mode": "segments"}}},
    "relative_time": {"days": {"unit": "day"}},
    "list": {"and": {"kind": "and", "length": "wide"}},
    "unit": {"long": {"width": "long"}},
}


def request():
    return {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
            "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "en",
                          "source": "hello = Hello\n"}],
            "formats": FORMATS}


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(json.dumps(request()))


# One call per text, the methods taken in turn; every method that reads a caller locale is here.
CHILD = textwrap.dedent("""
    import json, os, sys
    from yelmo_core import _native
    i18n = _native.i18n
    catalog = i18n.CatalogCompiler().compile(sys.argv[1])
    family, count = sys.argv[2], int(sys.argv[3])
    REGIONS = ["US", "DE", "TH", "IR", "IN", "JP", "QQ", "419", "ZZ", "AA"]
    TEXTS = {
        "private": lambda i: f"de-DE-x-{i:07d}",
        "keyword": lambda i: f"fr-u-zz-{i:07d}",
        "variant": lambda i: f"en-GB-v{i:07d}",
        "extension": lambda i: f"pt-BR-a-{i:07d}-t-en-h0-hybrid",
        "language": lambda i: "".join(chr(97 + i // 26 ** k % 26) for k in range(5)) + "-" + REGIONS[i % 10],
        "region": lambda i: ["de", "en", "ar", "zh-Hant", "sr-Latn"][i % 5] + "-" + REGIONS[i // 5 % 10]
                            + f"-x-{i:07d}",
    }
    text = TEXTS[family]
    METHODS = [
        lambda l: catalog.format_list(l, "and", ["a", "b"]),
        lambda l: catalog.format_number(l, "plain", "1234.5"),
        lambda l: catalog.format_percent(l, "pct", "0.5"),
        lambda l: catalog.format_currency(l, "money", "12.5", "EUR"),
        lambda l: catalog.format_date(l, "medium", 2024, 2, 15),
        lambda l: catalog.format_time(l, "short", 13, 47, 0, 0),
        lambda l: catalog.format_datetime(l, "zoned", 2024, 7, 1, 9, 5, 0, 0, "Europe/Paris", 7200, 1719817500),
        lambda l: catalog.format_relative_time(l, "days", "-3", "day"),
        lambda l: catalog.format_unit(l, "long", "2", "meter"),
        lambda l: catalog.parse_number_json(l, "sci", "1,234.5"),
        lambda l: catalog.parse_percent_json(l, "pct", "25%"),
        lambda l: catalog.parse_date_json(l, "medium", "Feb 15, 2024"),
        lambda l: catalog.parse_date_segments_json(l, "seg", "2024", "2", "15"),
        lambda l: catalog.parse_time_json(l, "short", "1:47 PM"),
        lambda l: catalog.parse_time_segments_json(l, "seg", "1", "47", "05", "PM"),
        lambda l: catalog.parse_datetime_json(l, "in_short", "2/15/24, 13:47"),
        lambda l: catalog.parse_datetime_segments_json(l, "seg", "2024", "2", "15", "13", "47", None, None),
        lambda l: catalog.browser_parser_artifact_json(l),
        lambda l: i18n.canonicalize_locale(l),
        lambda l: i18n.locale_direction(l),
    ]

    def rss():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    def run(first, last):
        for i in range(first, last):
            for method in (METHODS if i < first + 20 else [METHODS[i % len(METHODS)]]):
                method(text(i))

    run(count, count + 400)  # the library's own first-use data, and its bounded caches filled
    before = rss()
    run(0, count)
    print(json.dumps({"growth": rss() - before}))
""")

COUNT = 6000
SLACK = 2 * 2**20  # allocator noise; the unbounded tables grew about 1 KiB per text


@pytest.mark.parametrize("family", ["private", "keyword", "variant", "extension", "language", "region"])
def test_resident_memory_is_flat_over_distinct_locale_texts(family):
    done = subprocess.run([sys.executable, "-c", CHILD, json.dumps(request()), family, str(COUNT)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    growth = json.loads(done.stdout)["growth"]
    assert growth < SLACK, f"{family}: resident memory grew {growth / 2**20:.1f} MiB over {COUNT} texts"


# The reduction keeps what each part of the text decides: the data locale's own data, the
# region's calendar, hour cycle and currency, the language's plural rules, the kept keywords.
@pytest.mark.parametrize("locale, method, args, expected", [
    ("de-DE-x-0000001", "format_number", ("plain", "1234.5"), "1.234,5"),
    ("fr-u-zz-abcdef", "format_list", ("and", ["a", "b", "c"]), "a, b et c"),
    ("en-GB-fonipa", "format_date", ("medium", 2024, 2, 15), "15 Feb 2024"),
    ("en-US-posix", "format_number", ("plain", "1234.5"), "1234.5"),
    ("de-US", "format_time", ("short", 13, 47, 0, 0), "1:47\u202fPM"),
    ("de-DE", "format_time", ("short", 13, 47, 0, 0), "13:47"),
    # The region's calendar, with the patterns of the language's own default calendar.
    ("en-TH", "format_date", ("medium", 2024, 2, 15), "Feb 15, 2567"),
    ("en-u-rg-thzzzz-x-1", "format_date", ("medium", 2024, 2, 15), "Feb 15, 2567"),
    ("en-u-ca-buddhist-x-1", "format_date", ("medium", 2024, 2, 15), "Feb 15, 2567 BE"),
    ("en-u-hc-h23-zz-abc", "format_time", ("short", 13, 47, 0, 0), "13:47"),
    ("ar-u-nu-latn-x-q", "format_number", ("plain", "12.5"), "12.5"),
    ("xyzzy-JP", "format_time", ("short", 13, 47, 0, 0), "13:47"),
    # Portuguese plural rules (the chain by truncation) with the data of pt-PT.
    ("pt-Latn-PT", "format_unit", ("long", "0.5", "day"), "0,5 dia"),
    ("pt-PT", "format_unit", ("long", "0.5", "day"), "0,5 dias"),
    ("pt-BR", "format_unit", ("long", "0.5", "day"), "0,5 dia"),
])
def test_reduced_locale_keeps_the_results_of_the_text_as_written(catalog, locale, method, args, expected):
    assert getattr(catalog, method)(locale, *args) == expected
