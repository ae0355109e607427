"""Per-call cost of CompiledCatalog's formatting and input-parsing methods and of formatting a
message with a NUMBER call, against the browser's cached `Intl` formatters and `@fluent/bundle`
under node, in the same run (the rounds alternate between ours and the peer).

Targets: each format_* method within 2x of node's cached `Intl` formatter for the same locale and
options; parse_number_json and parse_percent_json at most 5 us; parse_date_json and
parse_time_json at most 15 us; `format` of a message with NUMBER faster than `@fluent/bundle`.
The first call of a (locale, profile) builds what later calls reuse: its cost is printed too.
Every case runs in each of LOCALES; the parsers read what our formatters write in that locale.
The peer lines are skipped when node or the npm package is unavailable."""

import functools
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

from yelmo_core import _native

i18n = _native.i18n

FORMAT_RATIO = 2.0
PARSE_NUMBER_US = 5.0
PARSE_TEMPORAL_US = 15.0
RUNTIME = "@fluent/bundle@0.19.1"
LOCALES = ["en-US", "de-DE", "pl-PL", "ar-EG", "ja-JP"]

FORMATS = {
    "number": {"plain": {}},
    "percent": {"pct": {"input": {"affix": "required"}}},
    "currency": {"money": {}},
    "date": {"medium": {"length": "medium", "input": {"mode": "strict_text", "two_digit_year_start": 1950}}},
    "time": {"short": {"length": "short", "input": {"mode": "strict_text"}}},
    "datetime": {
        "zoned": {"length": "short", "time_zone_name": "short"},
        "in_short": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}},
    },
    "relative_time": {"days": {"unit": "day"}},
    "list": {"and": {"kind": "and", "length": "wide"}},
    "unit": {"long": {"width": "long"}},
}

SOURCE = """\
# @param {Decimal} $n
total = Total: { NUMBER($n, profile: "plain") }
"""
PEER_SOURCE = "total = Total: { NUMBER($n, minimumFractionDigits: 1) }\n"


def compile_catalog():
    request = {
        "schema_version": 1, "active_locales": LOCALES, "packages": [{"name": "app", "source_locale": LOCALES[0]}],
        "catalogs": [{"path": f"app/{locale}.ftl", "package": "app", "layer": "app", "precedence": 0,
                      "locale": locale, "source": SOURCE if locale == LOCALES[0] else SOURCE.split("\n", 1)[1]}
                     for locale in LOCALES],
        "formats": FORMATS,
    }
    return i18n.CatalogCompiler().compile(json.dumps(request))


def cases(catalog, locale):
    """(name, (our method, its arguments), the peer's JavaScript setup and call, or None, target); the
    parsers' inputs are what our formatters write in `locale`."""
    number = catalog.format_number(locale, "plain", "1234.5")
    percent = catalog.format_percent(locale, "pct", "0.256")
    date = catalog.format_date(locale, "medium", 1987, 11, 23)
    clock = catalog.format_time(locale, "short", 13, 47, 0, 0)
    stamp = catalog.format_datetime(locale, "in_short", 1987, 11, 23, 13, 47, 0, 0, "UTC", 0, 0)
    return [
        ("format_number", ("format_number", (locale, "plain", "1234.5")),
         ("new Intl.NumberFormat(L, {minimumFractionDigits: 1, maximumFractionDigits: 1})", "f.format('1234.5')"),
         "ratio"),
        ("format_percent", ("format_percent", (locale, "pct", "0.256")),
         ("new Intl.NumberFormat(L, {style: 'percent', minimumFractionDigits: 1, maximumFractionDigits: 1})",
          "f.format('0.256')"), "ratio"),
        ("format_currency", ("format_currency", (locale, "money", "1234.5", "EUR")),
         ("new Intl.NumberFormat(L, {style: 'currency', currency: 'EUR'})", "f.format('1234.5')"), "ratio"),
        ("format_date", ("format_date", (locale, "medium", 1987, 11, 23)),
         ("new Intl.DateTimeFormat(L, {year: 'numeric', month: 'short', day: 'numeric', timeZone: 'UTC'})",
          "f.format(express)"), "ratio"),
        ("format_time", ("format_time", (locale, "short", 13, 47, 59, 0)),
         ("new Intl.DateTimeFormat(L, {hour: 'numeric', minute: '2-digit', timeZone: 'UTC'})", "f.format(express)"),
         "ratio"),
        ("format_datetime", ("format_datetime", (locale, "zoned", 2026, 8, 10, 13, 5, 9, 0, "Europe/Paris",
                                                        7200, 1786359909)),
         ("new Intl.DateTimeFormat(L, {year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', "
          "minute: '2-digit', timeZoneName: 'short', timeZone: 'Europe/Paris'})", "f.format(express)"), "ratio"),
        ("format_relative_time", ("format_relative_time", (locale, "days", "-2", "day")),
         ("new Intl.RelativeTimeFormat(L, {numeric: 'always', style: 'long'})", "f.format(-2, 'day')"), "ratio"),
        ("format_list", ("format_list", (locale, "and", ["red", "green", "blue"])),
         ("new Intl.ListFormat(L, {type: 'conjunction', style: 'long'})", "f.format(['red', 'green', 'blue'])"),
         "ratio"),
        ("format_unit", ("format_unit", (locale, "long", "12.5", "kilometer-per-hour")),
         ("new Intl.NumberFormat(L, {style: 'unit', unit: 'kilometer-per-hour', unitDisplay: 'long', "
          "minimumFractionDigits: 1, maximumFractionDigits: 1})", "f.format('12.5')"), "ratio"),
        ("format (message with NUMBER)",
         ("format", (locale, "total", '{"n": {"type": "decimal", "value": "1234.5"}}')),
         ("bundle", "f.formatPattern(message.value, {n: 1234.5}, errors)"), "faster"),
        ("parse_number_json", ("parse_number_json", (locale, "plain", number)), None, PARSE_NUMBER_US),
        ("parse_percent_json", ("parse_percent_json", (locale, "pct", percent)), None, PARSE_NUMBER_US),
        ("parse_date_json", ("parse_date_json", (locale, "medium", date)), None, PARSE_TEMPORAL_US),
        ("parse_time_json", ("parse_time_json", (locale, "short", clock)), None, PARSE_TEMPORAL_US),
        ("parse_datetime_json", ("parse_datetime_json", (locale, "in_short", stamp)), None, None),
    ]


PEER_SCRIPT = """\
import { FluentBundle, FluentResource } from %(entry)s;
const express = Date.UTC(2026, 7, 10, 11, 5, 9);
const cases = %(cases)s;
const out = {};
for (const [L, name, setup, call] of cases) {
  let f;
  let message = null;
  const errors = [];
  if (setup === "bundle") {
    f = new FluentBundle(L, {useIsolating: true});
    f.addResource(new FluentResource(%(source)s));
    message = f.getMessage("total");
  } else {
    f = eval(setup);
  }
  const run = new Function("f", "message", "errors", "express",
                           "return function (n) { let r; for (let i = 0; i < n; i++) r = " + call + "; return r; };")(
      f, message, errors, express);
  run(2000);
  let loops = 1000;
  for (;;) {
    const t0 = process.hrtime.bigint();
    run(loops);
    if (Number(process.hrtime.bigint() - t0) > 5e7) break;
    loops *= 2;
  }
  let best = Infinity;
  for (let round = 0; round < 5; round++) {
    const t0 = process.hrtime.bigint();
    run(loops);
    best = Math.min(best, Number(process.hrtime.bigint() - t0) / loops / 1000);
  }
  out[L + " " + name] = best;
}
process.stdout.write(JSON.stringify(out));
"""


def find_peer():
    """(node, path of the runtime's entry module), or None when either is unavailable."""
    node, npm = shutil.which("node"), shutil.which("npm")
    cache = os.environ.get("YELMO_CACHE")
    if not node or not npm or not cache:
        return None
    prefix = pathlib.Path(cache) / "npm"
    entry = prefix / "node_modules" / "@fluent" / "bundle" / "esm" / "index.js"
    if not entry.exists():
        try:
            subprocess.run([npm, "install", "--prefix", str(prefix), RUNTIME], capture_output=True, timeout=180)
        except (OSError, subprocess.TimeoutExpired):
            pass
    return (node, entry) if entry.exists() else None


def peer_round(peer, script):
    node, _ = peer
    done = subprocess.run([node, str(script)], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError(done.stderr)
    return json.loads(done.stdout)


def time_call(function, seconds=0.05):
    """Microseconds per call: loops grow until one run takes `seconds`, then that run's rate."""
    loops = 16
    while True:
        start = time.perf_counter()
        for _ in range(loops):
            function()
        elapsed = time.perf_counter() - start
        if elapsed > seconds:
            return elapsed / loops * 1e6
        loops *= 2


def bound(catalog, call):
    """The method call as one callable without a Python frame of its own."""
    method, arguments = call
    return functools.partial(getattr(catalog, method), *arguments)


def first_call_us(locale, call):
    """What the first call of a fresh catalog costs (it builds what later calls reuse)."""
    best = float("inf")
    for _ in range(3):
        run = bound(compile_catalog(), call)
        start = time.perf_counter()
        run()
        best = min(best, (time.perf_counter() - start) * 1e6)
    return best


def main(rounds=5):
    catalog = compile_catalog()
    table = [(locale, name, call, js, target) for locale in LOCALES for name, call, js, target in cases(catalog, locale)]
    runs = {(locale, name): bound(catalog, call) for locale, name, call, _, _ in table}
    for run in runs.values():
        run()  # every case runs before it is timed
    first = {(locale, name): first_call_us(locale, call) for locale, name, call, _, _ in table}
    peer = find_peer()
    script = None
    if peer is not None:
        script = pathlib.Path(tempfile.mkdtemp()) / "peer.mjs"
        peer_cases = [[locale, name, js[0], js[1]] for locale, name, _, js, _ in table if js is not None]
        script.write_text(PEER_SCRIPT % {"entry": json.dumps(peer[1].as_uri()), "cases": json.dumps(peer_cases),
                                         "source": json.dumps(PEER_SOURCE)})
    ours = {key: float("inf") for key in runs}
    theirs = {}
    for _ in range(rounds):
        for key, run in runs.items():
            ours[key] = min(ours[key], time_call(run))
        if script is not None:
            for key, value in peer_round(peer, script).items():
                locale, name = key.split(" ", 1)
                theirs[locale, name] = min(theirs.get((locale, name), float("inf")), value)
    print(f"locales {', '.join(LOCALES)}; best of {rounds} rounds; microseconds per call")
    if script is None:
        print("peer: skipped (node or " + RUNTIME + " unavailable)")
    print(f"{'case':40} {'first':>9} {'ours':>8} {'peer':>8} {'ratio':>7}  target")
    for locale, name, _, js, target in table:
        key = (locale, name)
        line = f"{locale + ' ' + name:40} {first[key]:9.1f} {ours[key]:8.2f}"
        if isinstance(target, float):
            verdict = "met" if ours[key] <= target else "MISSED"
            print(f"{line} {'':>8} {'':>7}  <= {target:.0f} us: {verdict}")
        elif target is None:
            print(f"{line} {'':>8} {'':>7}  (none)")
        elif key in theirs:
            ratio = ours[key] / theirs[key]
            if target == "ratio":
                verdict = f"<= {FORMAT_RATIO:.0f}x: {'met' if ratio <= FORMAT_RATIO else 'MISSED'}"
            else:
                verdict = f"< 1x: {'met' if ratio < 1.0 else 'MISSED'}"
            print(f"{line} {theirs[key]:8.2f} {ratio:6.2f}x  {verdict}")
        else:
            print(f"{line} {'-':>8} {'-':>7}  peer skipped")


if __name__ == "__main__":
    main()
