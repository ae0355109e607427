"""CompiledCatalog's formatting and input-parsing methods as Python sees them: the method table,
argument binding and conversion (and that it comes before any catalog work), the profiles of a
compiled registry reaching every method, and failures raised as I18nCompileError.

The locale-data behaviour of each core (patterns, ranges, issue codes) is covered by the native
units; here each method is run through a compiled catalog on its main paths."""

import json
import threading

import pytest

from yelmo_core import _native

i18n = _native.i18n

FORMATS = {
    "number": {"plain": {}, "sci": {"input": {"notation": "decimal_or_scientific"}}},
    "percent": {"pct": {"input": {"affix": "required"}}, "bare": {"input": {"affix": "omit"}}},
    "currency": {"money": {}},
    "date": {
        "short": {"length": "short"},
        "weekday": {"fields": "weekday", "length": "long"},
        "in_short": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
        "seg_medium": {"fields": "year_month_day", "length": "medium", "input": {"mode": "segments"}},
    },
    "time": {
        "short": {"length": "short"},
        "in_short": {"length": "short", "input": {"mode": "strict_text"}},
        "seg_short": {"length": "short", "input": {"mode": "segments"}},
    },
    "datetime": {
        "plain": {"length": "medium", "time_zone_name": "none"},
        "zoned": {"length": "short", "time_zone_name": "short"},
        "in_short": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}},
        "seg_short": {"length": "short", "time_zone_name": "none", "input": {"mode": "segments"}},
    },
    "relative_time": {"days": {"unit": "day"}},
    "list": {"and": {"kind": "and", "length": "wide"}, "or": {"kind": "or", "length": "wide"}},
    "unit": {"long": {"width": "long"}, "short": {"width": "short"}},
}

METHODS = [
    ("format_number", "($self, locale, profile, value)"),
    ("parse_number_json", "($self, locale, profile, input)"),
    ("format_percent", "($self, locale, profile, value)"),
    ("parse_percent_json", "($self, locale, profile, input)"),
    ("format_currency", "($self, locale, profile, value, currency)"),
    ("format_date", "($self, locale, profile, year, month, day)"),
    ("parse_date_json", "($self, locale, profile, input)"),
    ("parse_date_segments_json", "($self, locale, profile, year, month, day)"),
    ("format_time", "($self, locale, profile, hour, minute, second, nanosecond)"),
    ("parse_time_json", "($self, locale, profile, input)"),
    ("parse_time_segments_json", "($self, locale, profile, hour, minute, second, day_period)"),
    ("format_datetime", "($self, locale, profile, year, month, day, hour, minute, second, nanosecond, "
                        "time_zone, offset_seconds, epoch_seconds)"),
    ("parse_datetime_json", "($self, locale, profile, input)"),
    ("parse_datetime_segments_json", "($self, locale, profile, year, month, day, hour, minute, second, day_period)"),
    ("format_relative_time", "($self, locale, profile, value, unit)"),
    ("format_list", "($self, locale, profile, values)"),
    ("format_unit", "($self, locale, profile, value, unit)"),
]

NNBSP = "\u202f"  # what English short times write before the day period

# Zone arguments that a profile without a zone name never looks at.
NO_ZONE = ("Not/AZone", 100000, 0)


@pytest.fixture(scope="module")
def catalog():
    request = {"schema_version": 1, "active_locales": ["en"], "packages": [], "catalogs": [], "formats": FORMATS}
    return i18n.CatalogCompiler().compile(json.dumps(request))


def valid(value):
    return json.dumps({"state": "valid", "value": value, "error": None}, separators=(",", ":"))


def issue(state, code):
    return json.dumps({"state": state, "value": None, "error": code}, separators=(",", ":"))


def test_method_table():
    cls = i18n.CompiledCatalog
    names = [name for name, value in vars(cls).items() if callable(value) and not name.startswith("__")]
    start = names.index("format_number")
    assert names[start:start + len(METHODS)] == [name for name, _ in METHODS]
    for name, signature in METHODS:
        method = getattr(cls, name)
        assert method.__text_signature__ == signature
        assert method.__doc__ is None


@pytest.mark.parametrize("call, expected", [
    (lambda c: c.format_number("en", "plain", "1234567.891"), "1,234,567.891"),
    (lambda c: c.format_number(value="-0", profile="plain", locale="en"), "-0"),
    (lambda c: c.format_percent("en", "pct", "0.125"), "12.5%"),
    (lambda c: c.format_currency("en", "money", "1234.5", "JPY"), "¥1,235"),
    (lambda c: c.format_currency("en", "money", "2", "USD"), "$2.00"),
    (lambda c: c.format_date("en", "short", 1987, 11, 23), "11/23/1987"),
    (lambda c: c.format_date("en", "weekday", 2026, 8, 10), "Monday"),
    (lambda c: c.format_time("en", "short", 13, 47, 59, 0), f"1:47{NNBSP}PM"),
    (lambda c: c.format_datetime("en", "plain", 2026, 8, 10, 13, 5, 9, 0, *NO_ZONE), f"Aug 10, 2026, 1:05:09{NNBSP}PM"),
    (lambda c: c.format_datetime("en", "zoned", 2026, 8, 10, 13, 5, 9, 0, "America/Los_Angeles", -25200, 1786392309),
     f"8/10/2026, 1:05{NNBSP}PM PDT"),
    (lambda c: c.format_relative_time("en", "days", "-2", "day"), "2 days ago"),
    (lambda c: c.format_list("en", "and", ["a", "b", "c"]), "a, b, and c"),
    (lambda c: c.format_list("en", "or", ("a", "b", "c")), "a, b, or c"),
    (lambda c: c.format_list("en", "and", []), ""),
    (lambda c: c.format_unit("en", "long", "2", "meter"), "2 meters"),
    # A locale that no catalog declares, and one without data of its own, format through fallback.
    (lambda c: c.format_list("de", "and", ["a", "b", "c"]), "a, b und c"),
    (lambda c: c.format_unit("xx", "short", "3", "kilogram"), "3 kg"),
])
def test_formatting(catalog, call, expected):
    result = call(catalog)
    assert type(result) is str and result == expected


@pytest.mark.parametrize("call, expected", [
    (lambda c: c.parse_number_json("en", "plain", "1,234.50"), valid("1234.50")),
    (lambda c: c.parse_number_json("en", "sci", "1.5E-3"), valid("0.0015")),
    (lambda c: c.parse_number_json("en", "plain", "1e5"), issue("invalid", "foreign_or_invalid_digit")),
    (lambda c: c.parse_number_json("de", "plain", "1,5"), valid("1.5")),
    (lambda c: c.parse_percent_json("en", "pct", "12.5%"), valid("0.125")),
    (lambda c: c.parse_percent_json("en", "pct", "5"), issue("incomplete", "missing_percent_affix")),
    (lambda c: c.parse_percent_json("en", "bare", "12.5"), valid("0.125")),
    (lambda c: c.parse_date_json("en", "in_short", "11/23/87"), valid({"year": 1987, "month": 11, "day": 23})),
    (lambda c: c.parse_date_json("en", "in_short", "11/23"), issue("incomplete", "unfinished_date_separator")),
    (lambda c: c.parse_date_segments_json("en", "seg_medium", "1987", "Nov", "23"),
     valid({"year": 1987, "month": 11, "day": 23})),
    (lambda c: c.parse_date_segments_json("en", "seg_medium", "1987", "", "23"),
     issue("incomplete", "missing_month_name")),
    (lambda c: c.parse_time_json("en", "in_short", f"1:05{NNBSP}PM"),
     valid({"hour": 13, "minute": 5, "second": 0, "nanosecond": 0})),
    (lambda c: c.parse_time_segments_json("en", "seg_short", "12", "05", None, "AM"),
     valid({"hour": 0, "minute": 5, "second": 0, "nanosecond": 0})),
    (lambda c: c.parse_time_segments_json("en", "seg_short", "1", "5", None, None),
     issue("incomplete", "missing_day_period")),
    (lambda c: c.parse_time_segments_json("en", "seg_short", "1", "5", "30", "PM"), issue("invalid", "unexpected_second")),
    (lambda c: c.parse_datetime_json("en", "in_short", f"8/10/2026, 1:05{NNBSP}PM"),
     valid({"year": 2026, "month": 8, "day": 10, "hour": 13, "minute": 5, "second": 0, "nanosecond": 0})),
    (lambda c: c.parse_datetime_segments_json("en", "seg_short", "2026", "8", "10", "1", "5", None, "PM"),
     valid({"year": 2026, "month": 8, "day": 10, "hour": 13, "minute": 5, "second": 0, "nanosecond": 0})),
    # A date issue wins over a time issue.
    (lambda c: c.parse_datetime_segments_json("en", "seg_short", "", "8", "10", "x", "5", None, "PM"),
     issue("incomplete", "missing_date_field")),
])
def test_parsing_answers_in_json(catalog, call, expected):
    result = call(catalog)
    assert type(result) is str and result == expected


@pytest.mark.parametrize("call, code, message", [
    # Profiles are looked up by kind and exact name, before the locale is read.
    (lambda c: c.format_time("en", "weekday", 1, 0, 0, 0), "I18N_FORMAT_PROFILE_UNKNOWN",
     'unknown time format profile "weekday"'),
    (lambda c: c.format_list("en", "And", []), "I18N_FORMAT_PROFILE_UNKNOWN", 'unknown list format profile "And"'),
    (lambda c: c.format_number("en_US", "nope", "x"), "I18N_FORMAT_PROFILE_UNKNOWN",
     'unknown number format profile "nope"'),
    (lambda c: c.parse_percent_json("en", "", ""), "I18N_FORMAT_PROFILE_UNKNOWN", 'unknown percent format profile ""'),
    (lambda c: c.format_number("", "plain", "1"), "I18N_FORMAT_LOCALE",
     'invalid format locale "": The given language subtag is invalid'),
    (lambda c: c.parse_number_json("en_US", "plain", "1"), "I18N_FORMAT_LOCALE",
     'invalid format locale "en_US": The given language subtag is invalid'),
    (lambda c: c.format_number("en", "plain", "1,000"), "I18N_FORMAT_NUMBER_VALUE",
     'invalid exact decimal "1,000": Failed to parse the input string'),
    (lambda c: c.format_currency("en_US", "money", "x", "usd"), "I18N_CURRENCY_CODE",
     'currency code must be exactly three uppercase ASCII letters; got "usd"'),
    (lambda c: c.format_date("en", "short", 2023, 2, 29), "I18N_DATE_VALUE",
     "The day = 29 argument is out of range 1..=28"),
    (lambda c: c.format_date("en", "short", 2023, 13, 1), "I18N_DATE_VALUE",
     "The month = 13 argument is out of range 1..=12"),
    (lambda c: c.format_time("en", "short", 1, 0, 0, 4294967295), "I18N_TIME_VALUE",
     "The Nanosecond = 4294967295 argument is out of range 0..=999999999"),
    (lambda c: c.format_datetime("en", "zoned", 2026, 8, 10, 13, 5, 9, 0, *NO_ZONE), "I18N_TIME_ZONE_DATA",
     'the IANA time-zone identifier is not recognised by the locale data: "Not/AZone"'),
    (lambda c: c.format_datetime("en", "zoned", 2026, 8, 10, 13, 5, 9, 0, "Europe/Paris", -64801, 0),
     "I18N_TIME_ZONE_OFFSET", "invalid UTC offset: The time zone offset was invalid. Must be within ±18:00:00."),
    (lambda c: c.format_relative_time("en_US", "days", "x", "Day"), "I18N_RELATIVE_TIME_UNIT",
     "relative-time profile \"days\" requires unit 'day'; got \"Day\""),
    (lambda c: c.format_unit("en_US", "long", "1", "kilometer_per_hour"), "I18N_UNIT_ID",
     "unit ID \"kilometer_per_hour\" must use lowercase ASCII letters, digits, and '-'"),
    (lambda c: c.format_unit("en", "long", "1", "xyz"), "I18N_FORMAT_DATA", None),
    (lambda c: c.parse_date_json("en", "seg_medium", ""), "I18N_DATE_INPUT_MODE",
     'date format profile "seg_medium" does not declare strict_text input'),
    (lambda c: c.parse_time_segments_json("en", "short", "1", "2", None, None), "I18N_TIME_INPUT_MODE",
     'time format profile "short" does not declare an input mode'),
    (lambda c: c.parse_datetime_segments_json("en", "in_short", "", "", "", "", "", None, None),
     "I18N_TEMPORAL_INPUT_MODE", 'datetime format profile "in_short" does not declare segments input'),
])
def test_failures_raise_i18n_compile_error(catalog, call, code, message):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call(catalog)
    error = caught.value
    assert error.code == code
    if message is not None:
        assert error.args == (message,)
    diagnostic = json.loads(error.diagnostic_json)
    assert list(diagnostic) == ["code", "message", "path", "start", "end", "line", "column", "message_id", "related"]
    assert diagnostic["code"] == code and diagnostic["message"] == str(error)
    assert [diagnostic[key] for key in ("path", "start", "end", "line", "column", "message_id")] == [None] * 6
    assert diagnostic["related"] == []


RANGE = "out of range integral type conversion attempted"


@pytest.mark.parametrize("call, error, message", [
    (lambda c: c.format_number("en", "plain"), TypeError,
     "CompiledCatalog.format_number() missing 1 required positional argument: 'value'"),
    (lambda c: c.format_unit("en", "long", "1", "meter", "x"), TypeError,
     "CompiledCatalog.format_unit() takes 4 positional arguments but 5 were given"),
    (lambda c: c.format_unit("en", "long", "1", unit="meter", value="2"), TypeError,
     "CompiledCatalog.format_unit() got multiple values for argument 'value'"),
    (lambda c: c.parse_date_json("en", "in_short", text="1"), TypeError,
     "CompiledCatalog.parse_date_json() got an unexpected keyword argument 'text'"),
    (lambda c: c.format_number(1, "plain", "1"), TypeError, "argument 'locale': 'int' object cannot be cast as 'str'"),
    (lambda c: c.format_currency("en", "money", "1", b"USD"), TypeError,
     "argument 'currency': 'bytes' object cannot be cast as 'str'"),
    (lambda c: c.format_list("en", "and", "abc"), TypeError,
     "argument 'values': a 'str' cannot be taken as a list: pass a list or tuple of items"),
    (lambda c: c.format_list("en", "and", ["a", 1]), TypeError, "argument 'values': 'int' object cannot be cast as 'str'"),
    (lambda c: c.format_list("en", "and", 5), TypeError, "argument 'values': 'int' object cannot be cast as 'Sequence'"),
    (lambda c: c.format_date("en", "short", "1987", 11, 23), TypeError,
     "argument 'year': 'str' object cannot be interpreted as an integer"),
    (lambda c: c.format_time("en", "short", 1, 2.0, 3, 0), TypeError,
     "argument 'minute': 'float' object cannot be interpreted as an integer"),
    (lambda c: c.parse_time_segments_json("en", "seg_short", "1", "2", 3, None), TypeError,
     "argument 'second': 'int' object cannot be cast as 'str'"),
    (lambda c: c.parse_datetime_segments_json("en", "seg_short", "", "", "", None, "", None, None), TypeError,
     "argument 'hour': 'NoneType' object cannot be cast as 'str'"),
    (lambda c: c.format_date("en", "short", 2000, 256, 1), OverflowError, RANGE),
    (lambda c: c.format_date("en", "short", 2000, 1, -1), OverflowError, RANGE),
    (lambda c: c.format_date("en", "short", 2**31, 1, 1), OverflowError, RANGE),
    (lambda c: c.format_time("en", "short", 1, 0, 0, 2**32), OverflowError, RANGE),
    (lambda c: c.format_time("en", "short", 1, 0, 0, -1), OverflowError, None),
    (lambda c: c.format_datetime("en", "plain", 2026, 1, 1, 0, 0, 0, 0, "UTC", -2**31 - 1, 0), OverflowError, RANGE),
    (lambda c: c.format_datetime("en", "plain", 2026, 1, 1, 0, 0, 0, 0, "UTC", 0, 2**63), OverflowError, None),
    # A conversion failure comes before the unknown profile and the bad locale.
    (lambda c: c.format_date("", "nope", 2000, 1, "x"), TypeError,
     "argument 'day': 'str' object cannot be interpreted as an integer"),
    (lambda c: c.format_list("", "nope", "abc"), TypeError,
     "argument 'values': a 'str' cannot be taken as a list: pass a list or tuple of items"),
])
def test_argument_errors(catalog, call, error, message):
    with pytest.raises(error) as caught:
        call(catalog)
    assert type(caught.value) is error
    if message is not None:
        assert str(caught.value) == message


def test_integer_arguments_take_index_objects_and_keywords(catalog):
    class Index:
        def __init__(self, value):
            self.value = value

        def __index__(self):
            return self.value

    assert catalog.format_date("en", "short", Index(1987), Index(11), Index(23)) == "11/23/1987"
    # Range failures that the conversion lets through are the core's (month 0, year -10000).
    with pytest.raises(i18n.I18nCompileError, match=r"The month = 0 argument is out of range 1\.\.=12"):
        catalog.format_date("en", "short", 2000, 0, 1)
    with pytest.raises(i18n.I18nCompileError, match="The year = -10000 argument"):
        catalog.format_date("en", "short", -10000, 1, 1)
    arguments = dict(locale="en", profile="plain", year=2026, month=8, day=10, hour=13, minute=5, second=9,
                     nanosecond=0, time_zone="", offset_seconds=0, epoch_seconds=-2**63)
    assert catalog.format_datetime(**arguments) == f"Aug 10, 2026, 1:05:09{NNBSP}PM"


def test_lone_surrogate_is_the_encoding_error(catalog):
    with pytest.raises(UnicodeEncodeError):
        catalog.format_number("en", "plain", "\ud800")
    with pytest.raises(UnicodeEncodeError):
        catalog.format_list("en", "and", ["a", "\udfff"])
    with pytest.raises(UnicodeEncodeError):
        catalog.parse_time_segments_json("en", "seg_short", "1", "2", None, "\ud800")


def test_receiver_must_be_a_compiled_catalog():
    with pytest.raises(TypeError):
        i18n.CompiledCatalog.format_number(object(), "en", "plain", "1")


def test_threads_share_one_catalog(catalog):
    expected = [catalog.format_number("en", "plain", str(i * 1001)) for i in range(40)]
    results = {}

    def work(k):
        results[k] = [catalog.format_number("en", "plain", str(i * 1001)) for i in range(40)]
        catalog.parse_date_json("en", "in_short", "11/23/1987")

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(results[k] == expected for k in range(6))
