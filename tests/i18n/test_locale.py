"""canonicalize_locale and locale_direction: CLDR aliases, strict parsing with its exact messages,
the direction by likely script, and independence from the process's own locale."""

import pytest

from yelmo_core import _native

canonicalize_locale = _native.i18n.canonicalize_locale
locale_direction = _native.i18n.locale_direction


@pytest.mark.parametrize(
    "value, canonical",
    [
        ("en-US", "en-US"),
        ("EN-latn-us", "en-Latn-US"),
        ("und", "und"),
        ("iw", "he"),  # language alias
        ("sh", "sr-Latn"),  # one subtag replaced by two
        ("cmn", "zh"),
        ("mo", "ro"),
        ("de-DD", "de-DE"),  # region alias
        ("und-SU", "und-RU"),  # a region with several successors takes the likely one
        ("ja-Latn-hepburn-heploc", "ja-Latn-alalc97"),  # variant replaced together with another
        ("sgn-GR", "gss"),
        ("EN-US-U-CA-GREGORY", "en-US-u-ca-gregory"),
        ("en-u-nu-thai-ca-buddhist", "en-u-ca-buddhist-nu-thai"),
        ("en-u-ca-islamicc-kb-true", "en-u-ca-islamic-civil-kb"),
        ("en-t-iw", "en-t-he"),
        ("en-b-bbb-a-aaa-x-a-b", "en-a-aaa-b-bbb-x-a-b"),
        ("sl-rozaj-biske-1994", "sl-1994-biske-rozaj"),
    ],
)
def test_canonicalize_locale(value, canonical):
    assert canonicalize_locale(value) == canonical
    assert canonicalize_locale(value=canonical) == canonical


@pytest.mark.parametrize(
    "value, reason",
    [
        ("en_US", "The given language subtag is invalid"),
        (" en", "The given language subtag is invalid"),
        ("i-klingon", "The given language subtag is invalid"),
        ("root", "The given language subtag is invalid"),
        ("Latn-US", "The given language subtag is invalid"),
        ("en ", "The given language subtag is invalid"),
        ("en-", "Invalid subtag"),
        ("en--US", "Invalid subtag"),
        ("zh-min-nan", "Invalid subtag"),
        ("en-US-1901-1901", "Invalid subtag"),
        ("en-USA", "Invalid subtag"),
        ("en-u", "Invalid extension"),
        ("en-u-ca-", "Invalid extension"),
        ("en-t-h0", "Invalid extension"),
        ("en-a-x", "Invalid extension"),
        ("en-x", "Invalid extension"),
        ("en-x-toolongtag", "Invalid extension"),
        ("en-u-ca-gregory-u-nu-latn", "Duplicated extension"),
        ("en-a-bbb-A-ccc", "Duplicated extension"),
    ],
)
def test_invalid_identifiers(value, reason):
    message = f'invalid Unicode locale identifier "{value}": {reason}'
    for function in (canonicalize_locale, locale_direction):
        with pytest.raises(ValueError) as raised:
            function(value)
        assert type(raised.value) is ValueError and str(raised.value) == message


def test_messages_quote_the_input_in_debug_form():
    with pytest.raises(ValueError) as raised:
        canonicalize_locale('a\t"\\\u0301')
    assert str(raised.value) == 'invalid Unicode locale identifier "a\\t\\"\\\\\\u{301}": The given language subtag is invalid'


def test_empty_text():
    for function in (canonicalize_locale, locale_direction):
        with pytest.raises(ValueError, match="^locale must not be empty$"):
            function("")


@pytest.mark.parametrize(
    "value, direction",
    [
        ("en-US", "ltr"),
        ("ar", "rtl"),
        ("ar-Latn", "ltr"),  # the explicit script decides
        ("iw", "rtl"),  # after the alias to he
        ("fa-AF", "rtl"),
        ("pa-PK", "rtl"),  # language and region: Arabic script
        ("pa", "ltr"),
        ("zh-TW", "ltr"),
        ("sr", "ltr"),
        ("und", None),
        ("und-EG", "rtl"),  # only the region is known
        ("xyz-EG", "rtl"),  # unknown language: the region's entry
        ("xyz", None),
        ("und-ZZ", None),
        ("und-Zyyy", None),  # a script in neither table
        ("ar-Zinh", None),
        ("en-u-nu-arab", "ltr"),  # extensions play no part
    ],
)
def test_locale_direction(value, direction):
    assert locale_direction(value) == direction


def test_argument_errors():
    for function, name in ((canonicalize_locale, "canonicalize_locale"), (locale_direction, "locale_direction")):
        with pytest.raises(TypeError, match="^argument 'value': "):
            function(1)
        with pytest.raises(TypeError):
            function()
        with pytest.raises(UnicodeEncodeError):
            function("en-\ud800")

    class Text(str):
        pass

    assert canonicalize_locale(Text("EN")) == "en"
    assert type(canonicalize_locale(Text("EN"))) is str


FOREIGN_LOCALE_CHECK = """
import locale
try:
    locale.setlocale(locale.LC_ALL, "")
except locale.Error:
    pass
from yelmo_core._native import i18n
print(i18n.canonicalize_locale("und"), i18n.canonicalize_locale("EN-us"), i18n.canonicalize_locale("iw"),
      i18n.locale_direction("und"), i18n.locale_direction("xyz"), i18n.locale_direction("und-ZZ"),
      i18n.locale_direction("en"))
"""


@pytest.mark.parametrize("process_locale", ["de_DE.UTF-8", "ar_EG.UTF-8", "C"])
def test_results_do_not_depend_on_the_process_locale(run_python, process_locale):
    done = run_python(FOREIGN_LOCALE_CHECK, LC_ALL=process_locale, LANG=process_locale, LANGUAGE="ar")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["und", "en-US", "he", "None", "None", "None", "ltr"]
