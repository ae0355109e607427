"""Results that must be exact whatever the size or the moment: plural categories of long decimals in
every form of plural rule, and the plural form and every digit of long counts of days and units, the ISO-8601 calendar's dates with every field set, date-times in the
first hour of a daylight-time New Year and before a zone's history, every written digit of a long
number, and the numbering system, hour cycle and grouping that a parser shares with its formatter."""

import json

import pytest

from yelmo_core import _native

i18n = _native.i18n

CATEGORIES = ["zero", "one", "two", "few", "many"]
VARIANTS = "".join(f"    [{name}] {name}\n" for name in CATEGORIES) + "   *[other] other\n"
SOURCE = (
    "# @param {Decimal} $n\n"
    "card = { $n ->\n" + VARIANTS + "}\n"
    "# @param {Decimal} $n\n"
    'ord = { NUMBER($n, type: "ordinal") ->\n' + VARIANTS + "}\n"
)
PLURAL_LOCALES = ["en", "fr", "ar-EG", "ru", "pl", "cs", "lt", "lv", "br", "sl", "is", "mk", "kw", "it", "he", "cy"]

FIELD_SETS = ["year", "month", "day", "weekday", "year_month", "month_day", "day_weekday", "month_day_weekday",
              "year_month_day", "year_month_day_weekday"]
LENGTHS = ["short", "medium", "long"]

FORMATS = {
    "number": {"plain": {}},
    "percent": {"pct": {"input": {"affix": "required"}}},
    "date": {
        **{f"{fields}_{length}": {"fields": fields, "length": length} for fields in FIELD_SETS for length in LENGTHS},
        **{f"in_{length}": {"length": length, "input": {"mode": "strict_text"}} for length in LENGTHS},
    },
    "time": {
        "in_short": {"length": "short", "input": {"mode": "strict_text"}},
        "seg_short": {"length": "short", "input": {"mode": "segments"}},
    },
    "datetime": {
        "zoned": {"length": "medium", "time_zone_name": "short"},
        "zoned_long": {"length": "medium", "time_zone_name": "long"},
        "in_short": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}},
    },
    "relative_time": {"days": {"unit": "day"}},
    "unit": {"long": {"width": "long"}, "short": {"width": "short"}},
}


@pytest.fixture(scope="module")
def catalog():
    catalogs = [{"path": f"app/{locale}.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": locale,
                 "source": SOURCE if locale == "en" else SOURCE.replace("# @param {Decimal} $n\n", "")}
                for locale in PLURAL_LOCALES]
    request = {"schema_version": 1, "active_locales": PLURAL_LOCALES,
               "packages": [{"name": "app", "source_locale": "en"}], "catalogs": catalogs, "formats": FORMATS}
    return i18n.CatalogCompiler().compile(json.dumps(request))


def valid(value):
    return json.dumps({"state": "valid", "value": value, "error": None}, separators=(",", ":"))


Z20 = "0" * 20


# (locale, message, value, category): long integers and long fractions against the locale's
# CLDR rules; each row's neighbours differ only in the digits the rule reads.
@pytest.mark.parametrize("locale, message, value, category", [
    ("en", "ord", "9007199254740993", "few"),
    ("en", "ord", "123456789012345673", "few"),
    ("en", "ord", "10000000000000000000001", "one"),
    ("en", "ord", "1" + "0" * 3000 + "2", "two"),
    ("en", "ord", "1" + Z20 + "12", "other"),
    ("en", "card", "1" + Z20 + ".0", "other"),
    ("fr", "card", "1000000000000000000", "many"),
    ("fr", "card", "1000000000000000001", "other"),
    ("fr", "card", "1000000000000000000.0", "other"),
    ("fr", "card", "1" + Z20 + "1.5", "other"),
    ("ar-EG", "card", "1000000000000000000000103", "few"),
    ("ar-EG", "card", "1000000000000000000000111", "many"),
    ("ar-EG", "card", "1000000000000000000000100", "other"),
    ("ar-EG", "card", "1000000000000000000000002", "other"),
    ("ru", "card", "1" + Z20 + "1", "one"),
    ("ru", "card", "1" + Z20 + "11", "many"),
    ("ru", "card", "1" + Z20 + "22", "few"),
    ("ru", "card", "1" + Z20 + "21.0", "other"),
    ("pl", "card", "1" + Z20 + "1", "many"),
    ("pl", "card", "1" + Z20 + "24", "few"),
    ("cs", "card", "1" + Z20 + "3", "other"),
    ("cs", "card", "3." + Z20 + "0", "many"),
    ("lt", "card", "1." + "0" * 25 + "1", "many"),
    ("lt", "card", "1." + "0" * 25, "one"),
    ("lv", "card", "1" + Z20 + "0", "zero"),
    ("lv", "card", "0." + "3" * 30 + "1", "one"),
    ("lv", "card", "0." + "3" * 30 + "11", "one"),
    ("lv", "card", "0." + "3" * 30 + "12", "other"),
    ("br", "card", "1" + "0" * 24, "many"),
    ("br", "card", "1" + "0" * 23 + "1", "one"),
    ("br", "card", "1" + "0" * 23 + "71", "other"),
    ("sl", "card", "1" + Z20 + "103", "few"),
    ("sl", "card", "1" + Z20 + "101", "one"),
    ("sl", "card", "1" + Z20 + "102", "two"),
    ("is", "card", "0." + "0" * 25 + "1", "one"),
    ("is", "card", "0." + "0" * 25 + "11", "other"),
    ("is", "card", "1" + Z20 + "1", "one"),
    ("mk", "card", "0." + "2" * 25 + "1", "one"),
    ("mk", "card", "0." + "2" * 25 + "11", "other"),
    ("kw", "card", "7" + Z20 + "100000", "two"),
    ("kw", "card", "7" + Z20 + "01000", "two"),
    ("kw", "card", "7" + Z20 + "21", "many"),
    ("it", "ord", "800", "many"),
    ("it", "ord", "1" + Z20 + "800", "other"),
    ("he", "card", "0.5", "one"),
    ("he", "card", "1" + Z20 + "2", "other"),
    ("cy", "card", "1" + Z20 + "3", "other"),
])
def test_plural_category_of_long_decimals(catalog, locale, message, value, category):
    args = json.dumps({"n": ["decimal", value]})
    assert catalog.format(locale, message, args) == category


NB = "\u00a0"


# (locale, value, text): every digit of the count as written, the plural form of that exact number,
# and the locale's minimum grouping (pl, es, it, pt-PT and hu group four-digit counts not at all).
@pytest.mark.parametrize("locale, value, text", [
    ("en", "9007199254740993", "in 9,007,199,254,740,993 days"),
    ("en", "-9007199254740993", "9,007,199,254,740,993 days ago"),
    ("en", "0.1234567890123456789", "in 0.1234567890123456789 days"),
    ("en", "1." + "0" * 25, "in 1." + "0" * 25 + " days"),
    ("ru", "10000000000000000001", f"через 10{NB}000{NB}000{NB}000{NB}000{NB}000{NB}001 день"),
    ("ru", "-99999999999999999991", f"99{NB}999{NB}999{NB}999{NB}999{NB}999{NB}991 день назад"),
    ("ru", "1" + Z20 + "12", "через 10" + f"{NB}000" * 6 + f"{NB}012 дней"),
    ("pl", "1000000000000000001", f"za 1{NB}000{NB}000{NB}000{NB}000{NB}000{NB}001 dni"),
    ("pl", "1000", "za 1000 dni"),
    ("pl", "-1000", "1000 dni temu"),
    ("pl", "10000", f"za 10{NB}000 dni"),
    ("es", "1000", "dentro de 1000 días"),
    ("it", "1000", "tra 1000 giorni"),
    ("pt-PT", "-1000", "há 1000 dias"),
    ("hu", "1000", "1000 nap múlva"),
    ("lv", "0.01770903513412316471", "pēc 0,01770903513412316471 dienas"),
    ("ar", "1", "خلال يوم واحد"),
    ("ar", "1.00000000000000000001", "خلال 1.00000000000000000001 يوم"),
    ("ar-EG", "-3", "قبل ٣ أيام"),
    # The number pattern's own literal text is written once, with the number.
    ("az-u-nu-arab", "-3", f"standart{NB}onluq{NB}kəsr٣ gün öncə"),
    ("az-u-nu-arabext", "1" + Z20 + "1", f"standart{NB}onluq{NB}kəsr۱" + "۰" * 20 + "۱ gün ərzində"),
])
def test_relative_days_keep_every_digit_and_form(catalog, locale, value, text):
    assert catalog.format_relative_time(locale, "days", value, "day") == text


@pytest.mark.parametrize("locale, profile, value, unit, text", [
    ("pl", "long", "1000000000000000001", "day", f"1{NB}000{NB}000{NB}000{NB}000{NB}000{NB}001 dni"),
    ("pl", "long", "-1000000000000000002", "day", f"-1{NB}000{NB}000{NB}000{NB}000{NB}000{NB}002 dni"),
    ("ru", "long", "99999999999999999991", "day", f"99{NB}999{NB}999{NB}999{NB}999{NB}999{NB}991 день"),
    ("ru", "short", "99999999999999999991", "day", f"99{NB}999{NB}999{NB}999{NB}999{NB}999{NB}991 дн."),
    ("lv", "long", "0.01770903513412316471", "day", "0,01770903513412316471 diena"),
    ("ar", "long", "1.00000000000000000001", "day", "1.00000000000000000001 يوم"),
    ("ar", "long", "1", "day", "يوم"),
    ("en", "long", "1." + "0" * 25, "meter", "1." + "0" * 25 + " meters"),
    ("lt", "long", "1." + "0" * 25 + "1", "day", "1," + "0" * 25 + "1 dienos"),
    ("lt", "long", "1." + "0" * 25, "day", "1," + "0" * 25 + " diena"),
    ("sl", "long", "1" + Z20 + "102", "day", "100" + ".000" * 6 + ".102 dneva"),
    ("az-u-nu-arab", "long", "-3", "day", f"-standart{NB}onluq{NB}kəsr٣ gün"),
    ("az-u-nu-arab", "short", "2.5", "meter", f"standart{NB}onluq{NB}kəsr٢٫٥ m"),
])
def test_unit_names_take_the_form_of_the_exact_number(catalog, locale, profile, value, unit, text):
    assert catalog.format_unit(locale, profile, value, unit) == text


ISO_MONTHS = {"en": ("Nov", "November"), "de": ("Nov.", "November"), "fr": ("nov.", "novembre"), "ja": ("11月", "11月")}


@pytest.mark.parametrize("language", sorted(ISO_MONTHS))
@pytest.mark.parametrize("fields", FIELD_SETS)
def test_iso8601_dates_show_every_field(catalog, language, fields):
    locale = language + "-u-ca-iso8601"
    for length in LENGTHS:
        text = catalog.format_date(locale, f"{fields}_{length}", 1987, 11, 23)
        assert text and "  " not in text and text == text.strip(), (length, text)
        if "year" in fields:
            assert "1987" in text
        if "day" in fields.replace("weekday", ""):
            assert "23" in text
        if "month" in fields:
            shown = {"short": "11", "medium": ISO_MONTHS[language][0], "long": ISO_MONTHS[language][1]}[length]
            assert shown.rstrip(".") in text, (length, text)


def test_iso8601_dates_have_exact_texts_and_read_back(catalog):
    assert catalog.format_date("en-u-ca-iso8601", "year_month_day_medium", 1987, 11, 23) == "1987 Nov 23"
    assert catalog.format_date("en-u-ca-iso8601", "month_long", 1987, 11, 23) == "November"
    assert catalog.format_date("en-u-ca-iso8601", "year_month_day_short", 1987, 11, 23) == "1987-11-23"
    for language in ISO_MONTHS:
        for length in LENGTHS:
            locale = language + "-u-ca-iso8601"
            text = catalog.format_date(locale, f"year_month_day_{length}", 2024, 2, 29)
            assert catalog.parse_date_json(locale, f"in_{length}", text) == valid({"year": 2024, "month": 2, "day": 29})


# The first hour of 1 January in daylight time, and the last hour of the same day, in three zones:
# the shown date and time are the given fields, the name the daylight one.
@pytest.mark.parametrize("locale, zone, year, offset, epoch, shown", [
    ("en-AU", "Australia/Sydney", 2024, 39600, 1704029400, "1 Jan 2024, 12:30:00\u202fam AEDT"),
    ("pt-BR", "America/Sao_Paulo", 2018, -7200, 1514773800, "1 de jan. de 2018, 00:30:00 BRST"),
    ("en-NZ", "Pacific/Auckland", 2024, 46800, 1704022200, "1 Jan 2024, 12:30:00\u202fam NZDT"),
])
def test_daylight_new_year_shows_the_given_fields(catalog, locale, zone, year, offset, epoch, shown):
    assert catalog.format_datetime(locale, "zoned", year, 1, 1, 0, 30, 0, 0, zone, offset, epoch) == shown
    first = catalog.format_datetime(locale, "zoned", year, 1, 1, 0, 0, 0, 0, zone, offset, epoch)
    last = catalog.format_datetime(locale, "zoned", year, 1, 1, 23, 59, 59, 0, zone, offset, epoch)
    assert first.replace("12:00:00", "12:30:00").replace("00:00:00", "00:30:00") == shown
    assert last.endswith(shown.rsplit(" ", 1)[1]) and ("11:59:59\u202fpm" in last or "23:59:59" in last)
    long_name = catalog.format_datetime(locale, "zoned_long", year, 1, 1, 0, 30, 0, 0, zone, offset, epoch)
    assert long_name.startswith(shown.rsplit(" ", 1)[0])


# An instant before the zone's recorded history (its local mean time) moves neither the shown
# fields nor the standard name: the zone's standard offset is then read at the shown moment.
@pytest.mark.parametrize("epoch, offset, name", [
    (-2**40, 3600, "Central European Standard Time"),
    (-2**40, 7200, "Central European Summer Time"),
    (-2**35, 3600, "Central European Standard Time"),
    (1704065400, 3600, "Central European Standard Time"),
])
def test_instant_before_the_zone_history_keeps_the_fields(catalog, epoch, offset, name):
    text = catalog.format_datetime("en", "zoned", 2024, 1, 1, 0, 30, 0, 0, "Europe/Paris", offset, epoch)
    assert text == f"Jan 1, 2024, 12:30:00\u202fAM GMT+{offset // 3600}"
    long_text = catalog.format_datetime("en", "zoned_long", 2024, 1, 1, 0, 30, 0, 0, "Europe/Paris", offset, epoch)
    assert long_text == f"Jan 1, 2024, 12:30:00\u202fAM {name}"


@pytest.mark.parametrize("locale, value, digits", [
    ("en", "0" * 1200 + "1", 1201),
    ("en", "1" + "0" * 1200, 1201),
    ("en", "0." + "0" * 1200, 1201),
    ("en", "-" + "0" * 1000 + "1.5", 1002),
    ("en", "1." + "0" * 1100 + "1" + "0" * 200, 1302),
    ("hi", "0" * 1200 + "1", 1201),
    ("ar-EG", "0" * 1200 + "1", 1201),
    ("en", "9" * 32768, 32768),
])
def test_every_written_digit_shows(catalog, locale, value, digits):
    text = catalog.format_number(locale, "plain", value)
    assert sum(ch.isdigit() for ch in text) == digits
    assert json.loads(catalog.parse_number_json(locale, "plain", text))["value"] == value


def test_grouping_of_leading_zeros_follows_the_locale(catalog):
    assert catalog.format_number("en", "plain", "0" * 1000 + "1") == "00," + "000," * 332 + "001"
    assert catalog.format_number("hi", "plain", "0" * 1000 + "1") == "00," * 499 + "001"


@pytest.mark.parametrize("locale", ["en-u-nu-xxxx", "en-u-nu", "en-u-nu-roman", "zh-u-nu-traditio", "ta-u-nu-traditio",
                                    "ar-u-nu-native", "ar-EG-u-nu-latn", "hi-u-nu-deva", "ar-u-nu-finance"])
def test_numbering_system_is_shared_by_formatters_and_parsers(catalog, locale):
    number = catalog.format_number(locale, "plain", "1234.5")
    assert json.loads(catalog.parse_number_json(locale, "plain", number)) == {"state": "valid", "value": "1234.5",
                                                                               "error": None}
    percent = catalog.format_percent(locale, "pct", "0.25")
    assert json.loads(catalog.parse_percent_json(locale, "pct", percent))["value"] == "0.25"
    relative = catalog.format_relative_time(locale, "days", "2", "day")
    assert "II" not in relative and "二" not in relative
    date = catalog.format_date(locale, "year_month_day_short", 2024, 2, 29)
    assert catalog.parse_date_json(locale, "in_short", date) == valid({"year": 2024, "month": 2, "day": 29})


def test_numbering_keywords_reach_the_formatters(catalog):
    assert catalog.format_number("en-u-nu-xxxx", "plain", "12") == "12"
    assert catalog.format_relative_time("en-u-nu-roman", "days", "2", "day") == "in 2 days"
    assert catalog.format_number("ar-u-nu-native", "plain", "12") == "\u0661\u0662"
    assert catalog.format_number("en-u-nu-arab", "plain", "12") == "\u0661\u0662"


@pytest.mark.parametrize("locale", ["bn", "mr", "bn-IN", "hi", "en-IN"])
@pytest.mark.parametrize("ratio, read_back", [("0.25", "0.25"), ("-12345.678", "-12345.678"), ("100000", "100000.00")])
def test_percent_reads_its_own_grouping(catalog, locale, ratio, read_back):
    text = catalog.format_percent(locale, "pct", ratio)
    assert catalog.parse_percent_json(locale, "pct", text) == valid(read_back)


@pytest.mark.parametrize("locale, hour, minute, text", [
    ("en-u-hc-h24", 0, 30, "24:30"),
    ("en-u-hc-h24", 13, 5, "13:05"),
    ("en-u-hc-h11", 0, 30, "0:30\u202fAM"),
    ("en-u-hc-h11", 12, 0, "0:00\u202fPM"),
    ("zh-Hant", 0, 30, "上午12:30"),
    ("zh-Hant", 13, 5, "下午1:05"),
    ("yue", 0, 0, "上晝12:00"),
    ("ja-u-hc-h11", 0, 30, "午前0:30"),
])
def test_time_input_reads_the_formatters_hour_cycle(catalog, locale, hour, minute, text):
    assert catalog.format_time(locale, "in_short", hour, minute, 0, 0) == text
    expected = valid({"hour": hour, "minute": minute, "second": 0, "nanosecond": 0})
    assert catalog.parse_time_json(locale, "in_short", text) == expected


@pytest.mark.parametrize("locale, text, code", [
    ("en-u-hc-h24", "25:00", "time_field_out_of_range"),
    ("en-u-hc-h11", "13:00\u202fPM", "hour_out_of_range"),
    ("en", "0:30\u202fAM", "hour_out_of_range"),
    ("zh-Hant", "中午12:00", "unknown_day_period"),
])
def test_time_input_still_refuses_what_no_cycle_writes(catalog, locale, text, code):
    assert json.loads(catalog.parse_time_json(locale, "in_short", text))["error"] == code


def test_abutting_day_period_in_date_time_and_segments(catalog):
    text = catalog.format_datetime("zh-Hant", "in_short", 2024, 2, 29, 0, 30, 0, 0, "", 0, 0)
    assert json.loads(catalog.parse_datetime_json("zh-Hant", "in_short", text))["value"] == {
        "year": 2024, "month": 2, "day": 29, "hour": 0, "minute": 30, "second": 0, "nanosecond": 0}
    assert catalog.parse_time_segments_json("en-u-hc-h24", "seg_short", "24", "00", None, None) == valid(
        {"hour": 0, "minute": 0, "second": 0, "nanosecond": 0})


# Locale data quirks that the parsers still read back: a week-based year in the Burmese Indian-calendar
# date (the calendar year is shown around the Saka new year), and Dzongkha's abbreviated December,
# written "12" in Latin digits among Tibetan ones.
@pytest.mark.parametrize("locale, profile, date, shown", [
    ("my-u-ca-indian", "short", (2024, 3, 20), "၁၉၄၅"),
    ("my-u-ca-indian", "short", (2024, 3, 21), "၁၉၄၆"),
    ("my-u-ca-indian", "short", (2025, 3, 22), "၁၉၄၇"),
    ("dz", "medium", (2024, 12, 7), " 12 "),
    ("dz", "medium", (2024, 11, 7), " ༡༡ "),
])
def test_locale_data_quirks_read_back(catalog, locale, profile, date, shown):
    text = catalog.format_date(locale, f"year_month_day_{profile}", *date)
    assert shown in text
    year, month, day = date
    assert catalog.parse_date_json(locale, f"in_{profile}", text) == valid({"year": year, "month": month, "day": day})
