"""Resident memory stays flat over any number of distinct locale texts: what the locale data library
keeps per locale name must come from a bounded set, whatever the caller writes (private use,
unknown keywords, variants, regions or languages without data). Each case runs in a child
interpreter that reads its own resident size; results for the reduced locales must stay those of
the text as written (checked against fixed expectations below)."""

import json
import pathlib
import subprocess
import sys

import pytest

from yelmo_core import _native

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import locale_memory_child as child  # noqa: E402

i18n = _native.i18n


@pytest.fixture(scope="module")
def catalog():
    return i18n.CatalogCompiler().compile(json.dumps(child.request()))


COUNT = 6000
SLACK = 2 * 2**20  # allocator noise; the unbounded tables grew about 1 KiB per text


@pytest.mark.parametrize("family", list(child.TEXTS))
def test_resident_memory_is_flat_over_distinct_locale_texts(family):
    done = subprocess.run([sys.executable, child.__file__, family, str(COUNT)],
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
    # Names without a bundle whose parent is another bundle than their truncation.
    ("es-JP", "format_number", ("plain", "1234.5"), "1,234.5"),
    ("pt-FR-x-1", "format_number", ("plain", "1234.5"), "1234,5"),
    ("ht", "format_list", ("and", ["a", "b", "c"]), "a, b et c"),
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
