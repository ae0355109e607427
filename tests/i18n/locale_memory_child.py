"""Child program of the locale memory test and benchmark: formats and parses with `count` distinct
locale texts of one family (one call per text, every method that reads a caller locale taken in
turn) and prints, as JSON, how much its resident size grew meanwhile.

Usage: locale_memory_child.py FAMILY COUNT"""
import json
import os
import sys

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


REGIONS = ["US", "DE", "TH", "IR", "IN", "JP", "QQ", "419", "ZZ", "AA"]
# The families of distinct texts: each text differs from the others only where ICU would key its
# tables by it.
TEXTS = {
    "private": lambda i: f"de-DE-x-{i:07d}",
    "keyword": lambda i: f"fr-u-zz-{i:07d}",
    "variant": lambda i: f"en-GB-v{i:07d}",
    "extension": lambda i: f"pt-BR-a-{i:07d}-t-en-h0-hybrid",
    "language": lambda i: "".join(chr(97 + i // 26 ** k % 26) for k in range(5)) + "-" + REGIONS[i % 10],
    "region": lambda i: ["de", "en", "ar", "zh-Hant", "sr-Latn"][i % 5] + "-" + REGIONS[i // 5 % 10]
                        + f"-x-{i:07d}",
}


def main(family, count):
    catalog = i18n.CatalogCompiler().compile(json.dumps(request()))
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


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
