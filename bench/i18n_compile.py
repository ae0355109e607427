"""CatalogCompiler.compile and compile_link_unit on generated projects of 1,000, 10,000 and 100,000
messages, in three shapes: small messages (about 40 bytes each: variables, NUMBER, selects, message
and term references, attributes, @param comments), long ones (about 800 bytes each, several lines
and placeables), and chains (each message references the next, in chains of 250, near the
reference-depth bound, so every output reaches up to 250 others).

Target: the time is linear in the project's size, so messages/s and MB/s stay flat from 1,000 to
100,000 messages. The last column gives each size's rate against the 1,000-message rate of the
same shape and road (1.00 is linear; a quadratic step shows as a rate that falls tenfold per row).

The roads:
  compile        a fresh compiler compiles the authored project (every catalog parsed)
  link_unit      a fresh compiler writes the project's link unit
  compile+unit   a fresh compiler compiles a request whose catalogs all come from that link unit

Each small project has catalogs of 500 messages in en and their translations in de (so twice the
messages are authored); each long and chain project has only en catalogs and de falls back to en.
Usage: bench/i18n_compile.py [MAX_MESSAGES]  (default 100000)
"""

import json
import sys
import time

from yelmo_core import _native

i18n = _native.i18n
CATALOG_SIZE = 500
FORMATS = {"number": {"plain": {}}}


def small_message(i, translated):
    word = "Hallo" if translated else "Hello"
    kind = i % 6
    if kind == 0:
        doc = "" if translated else "# @param {str} $name - who\n"
        return f"{doc}m{i} = {word} {{ $name }}\n"
    if kind == 1:
        doc = "" if translated else "# @param {int} $n - count\n"
        return f'{doc}m{i} = {{ NUMBER($n, profile: "plain") }} x\n'
    if kind == 2:
        return f"m{i} = {word} {{ m{i - 1} }}\n"
    if kind == 3:
        doc = "" if translated else "# @param {int} $n - count\n"
        return f"{doc}m{i} = {{ $n ->\n    [one] one\n   *[other] many\n}}\n"
    if kind == 4:
        return f"m{i} = {word} {{ -brand }}\n    .title = T{i}\n"
    return f"m{i} = {word} {i}\n"


LONG_TEXT = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
             "labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco ")


def long_message(i):
    return (f"# @param {{str}} $name - who\n# @param {{int}} $n - count\n"
            f"m{i} = {LONG_TEXT}{{ $name }} {LONG_TEXT}\n"
            f"    {LONG_TEXT}{{ NUMBER($n, profile: \"plain\") }} {LONG_TEXT}\n"
            f"    naïve café {{ $n ->\n        [one] {LONG_TEXT}\n       *[other] {LONG_TEXT}{{ $name }}\n    }}\n")


CHAIN = 250


def chain_message(i):
    if i % CHAIN == CHAIN - 1:
        return f"# @param {{str}} $x - x\nm{i} = end {{ $x }}\n"
    return f"m{i} = {{ m{i + 1} }}\n"


def catalogs(count, shape):
    result = []
    for first in range(0, count, CATALOG_SIZE):
        ids = range(first, min(count, first + CATALOG_SIZE))
        locales = ["en", "de"] if shape == "small" else ["en"]
        for locale in locales:
            if shape == "small":
                source = "".join(small_message(i, locale == "de") for i in ids)
            elif shape == "chain":
                source = "".join(chain_message(i) for i in ids)
            else:
                source = "".join(long_message(i) for i in ids)
            if shape == "small":
                source = "-brand = Yelmo\n" + source
            result.append({"path": f"app/{locale}/part{first // CATALOG_SIZE:04d}.ftl", "package": "app",
                           "layer": "app", "precedence": 0, "locale": locale, "source": source})
    return result


def request(catalog_list, link_units=()):
    return json.dumps({"schema_version": 1, "active_locales": ["en", "de"], "fallbacks": {"de": ["en"]},
                       "packages": [] if link_units else [{"name": "app", "source_locale": "en"}],
                       "catalogs": catalog_list, "formats": FORMATS,
                       "link_units": [{"artifact_json": unit, "layer": "lib", "precedence": 0}
                                      for unit in link_units]})


def best_of(fn, rounds):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    largest = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    sizes = [n for n in (1_000, 10_000, 100_000) if n <= largest]
    print(f"{'shape':6} {'road':13} {'messages':>9} {'MB':>8} {'seconds':>9} {'messages/s':>11} {'MB/s':>7} "
          f"{'vs 1k':>6}")
    for shape in ("small", "long", "chain"):
        base = {}
        for count in sizes:
            catalog_list = catalogs(count, shape)
            megabytes = sum(len(c["source"].encode()) for c in catalog_list) / 1e6
            authored = sum(c["source"].count("\nm") + c["source"].startswith("m") for c in catalog_list)
            text = request(catalog_list)
            unit = i18n.CatalogCompiler().compile_link_unit(text)
            linked = request([], [unit])
            rounds = 3 if count < 100_000 else 1
            roads = [
                ("compile", lambda: i18n.CatalogCompiler().compile(text)),
                ("link_unit", lambda: i18n.CatalogCompiler().compile_link_unit(text)),
                ("compile+unit", lambda: i18n.CatalogCompiler().compile(linked)),
            ]
            for road, fn in roads:
                seconds = best_of(fn, rounds)
                rate = authored / seconds
                base.setdefault(road, rate)
                print(f"{shape:6} {road:13} {authored:9d} {megabytes:8.2f} {seconds:9.3f} {rate:11.0f} "
                      f"{megabytes / seconds:7.2f} {rate / base[road]:6.2f}", flush=True)


if __name__ == "__main__":
    main()
