"""Throughput of format_template, and the growth of its time on inputs that used to be quadratic.

First it formats pages of 10 KB to 1 MB made of sections with attributes, "{{ }}" expressions,
y-for, y-if and comments (every check of the formatter runs: the repeated runs, the contract
projection, the reparse and the idempotence check). The figure must stay linear in the size.
Target: at least 1 MB/s (a 100 KB page in under 100 ms).

Then the same on minified pages, written on one line: sections of cards, and the pages above with
their line breaks and indentation taken out. Target: the 1 MB page of cards at 1 MB/s or better,
with the time per byte of input plus output near constant.

Then it runs each input shape that once made the formatter quadratic at two sizes ten times apart
and prints the growth of the time per byte of input plus output (near 1 when linear); a refused
input counts as no output.

There is no peer formatter for this template language; the page figures are the target's own.
"""

import re
import sys
import time

from yelmo_core import _native

tf = _native.template_formatter

ROUNDS = 3
TARGET_MB_PER_S = 1.0


def section(i):
    return (
        f'<section class="card card-{i}" id="s{i}" data-index="{i}">\n'
        f"  {{# section {i}: a listing with a heading #}}\n"
        f'  <h2 class="title" title="Section {i}">{{{{ titles[{i}] | default("Untitled") }}}}</h2>\n'
        f'  <ul class="items">\n'
        f'    <y-for each="item in groups[{i}].items">\n'
        f'      <li class="item" data-id="{{{{ item.id }}}}">{{{{ item.name }}}}: {{{{ price(item, {i}) }}}}</li>\n'
        f"    </y-for>\n"
        f"  </ul>\n"
        f'  <y-if cond="user.ok and count > {i}">\n'
        f'    <p class="hello">{{{{ user.name if user.ok else "Guest" }}}}</p>\n'
        f"  </y-if>\n"
        f"  <y-else>\n"
        f"    <p>{{{{ [x.label for x in extras if x.visible] }}}}</p>\n"
        f"  </y-else>\n"
        f"  <!-- end of section {i} -->\n"
        f"</section>\n"
    )


def parts_of(size, part):
    parts, total = [], 0
    while total < size:
        parts.append(part(len(parts)))
        total += len(parts[-1].encode())
    return "".join(parts)


def page(size):
    return parts_of(size, section)


def card(i):
    return (
        f'<section class="card" id="c{i}"><h2 title="t{i}">{{{{ title }}}}</h2><y-for each="item in items">'
        f'<p class="row {i}">{{{{ item.name }}}} costs {{{{ item.price }}}}</p></y-for><y-if cond="user.admin">'
        f'<a href="/edit/{i}">edit</a></y-if><!-- note {i} --></section>'
    )


def minified_cards(size):
    return "<div>" + parts_of(size - len("<div></div>"), card) + "</div>"


def minified_page(size):
    return re.sub(r">\s+<", "><", page(size).replace("\n", ""))


def best_time(fn, rounds=ROUNDS):
    best = float("inf")
    result = None
    for _ in range(rounds):
        start = time.perf_counter()
        result = fn()
        best = min(best, time.perf_counter() - start)
    return best, result


def throughput():
    print("format_template on pages of sections (best of %d):" % ROUNDS)
    worst = float("inf")
    per_byte = []
    for size in (10_000, 100_000, 1_000_000):
        source = page(size)
        n = len(source.encode())
        seconds, _ = best_time(lambda: tf.format_template(source), rounds=ROUNDS if size < 1_000_000 else 2)
        rate = n / seconds / 1e6
        worst = min(worst, rate)
        per_byte.append(seconds / n)
        print("  %8d bytes: %8.1f ms  %6.2f MB/s" % (n, seconds * 1e3, rate))
    print("  growth of time per byte, 10 KB -> 1 MB: %.2f" % (per_byte[-1] / per_byte[0]))
    # For scale: one parse of the 100 KB page (a format parses its input and its output six times).
    source = page(100_000)
    parse, _ = best_time(lambda: _native.template_parser.parse_template(source))
    print("  for scale, parse_template of the 100 KB page: %.1f ms" % (parse * 1e3))
    met = "met" if worst >= TARGET_MB_PER_S else "MISSED"
    print("  slowest: %.2f MB/s (target: at least %.1f MB/s): %s" % (worst, TARGET_MB_PER_S, met))


def minified():
    print("format_template on minified pages, one line each (best of %d):" % ROUNDS)
    for name, make in (("cards", minified_cards), ("sections", minified_page)):
        figures = []
        for size in (10_000, 100_000, 1_000_000):
            source = make(size)
            n = len(source.encode())
            seconds, out = best_time(lambda: tf.format_template(source), rounds=ROUNDS if size < 1_000_000 else 2)
            total = n + len(out.encode())
            figures.append((n, seconds, seconds / total))
            print("  %-8s %8d bytes in, %8d out: %8.1f ms  %6.2f MB/s  %6.1f ns per byte in and out"
                  % (name, n, total - n, seconds * 1e3, n / seconds / 1e6, seconds / total * 1e9))
        growth = ", ".join("%.2f" % (b[2] / a[2]) for a, b in zip(figures, figures[1:]))
        print("  %-8s growth of time per byte in and out, per ten times the size: %s" % (name, growth))
        if name == "cards":
            n, seconds, _ = figures[-1]
            rate = n / seconds / 1e6
            met = "met" if rate >= TARGET_MB_PER_S else "MISSED"
            print("  %-8s 1 MB page: %.2f MB/s (target: at least %.1f MB/s): %s" % (name, rate, TARGET_MB_PER_S, met))


MIXED = "{{ a if b else c }}{{ [x for x in y if x] }}{{ f(*a, **k) }}{{ lambda: 1 }}"

# name, the source for a repeat count, the entry point, base count (the second is ten times more)
SHAPES = [
    # These lay out as a staircase: the output grows with the square of the count.
    ("self-closing tags on one line", lambda n: '<b a="c"/>' * n, tf.format_template, 20),
    ("tags with end tags on one line", lambda n: '<b a="c"></b>' * n, tf.format_template, 20),
    ("calls on one line", lambda n: "{{ f(a, b) }}" * n, tf.format_template, 20),
    ("mixed expressions on one line", lambda n: MIXED * n, tf.format_template, 8),
    ("directive tags on one line", lambda n: '<div y-if="a">{{ b }}></div>' * n, tf.format_template, 20),
    ("embedded plan of y-for tags", lambda n: '<li y-for="x in xs">{{ x.y }}</li>' * n,
     tf.prepare_embedded_format, 20),
    ("embedded plan on one line", lambda n: "<script>a()</script>" + '<i a="b">x</i>' * n,
     tf.prepare_embedded_format, 25),
    ("block tags on one line", lambda n: "<div><p>x</p></div>" * n, tf.format_template, 100),
    ("comments between blocks", lambda n: "<div>{# c #}</div>\n" * n, tf.format_template, 300),
    ("skipped elements", lambda n: "{# fmt: skip #}<p  a = '1'>{{x}}</p>\n" * n, tf.format_template, 300),
    ("suppressed regions", lambda n: "{# fmt: off #}<p  a = '1'>{{x}}</p>{# fmt: on #}\n" * n,
     tf.format_template, 300),
    # One-line pages that formatted or were refused only after work growing with the square of
    # the line: the refusals are true staircases past the output budget.
    ("minified cards", lambda n: "<div>" + "".join(card(i) for i in range(n)) + "</div>", tf.format_template, 40),
    ("links in paragraphs", lambda n: '<p><a href="/x" class="c">t</a></p>' * n, tf.format_template, 1000),
    ("directive paragraphs", lambda n: '<p y-if="a">x</p>' * n, tf.format_template, 100),
    ("refused: mixed expressions", lambda n: MIXED * n, tf.format_template, 1000),
    ("refused: loops of conditions",
     lambda n: '<div y-for="(i, j) in pairs"><span y-if="i > j">{{ i - j }}</span></div>' * n,
     tf.format_template, 1000),
    ("refused: links", lambda n: '<a href="/x" class="c">t</a>' * n, tf.format_template, 10_000),
]

# Skipped elements on one long line (protection keeps their start tags as written, whatever their
# column), runs of "fmt: skip" before one target, and long single values: a y-for clause and a y-fill data binding of many items. The
# clause's token and layout lists outgrow the processor's caches between its two sizes, which
# shows as a growth somewhat above 1 while its instructions per byte stay the same.
SHAPES += [
    ("skipped elements on one line", lambda n: "{# fmt: skip #}<p  a='1'>x</p>" * n, tf.format_template, 3_300),
    ("skips before one element", lambda n: "{# fmt: skip #} " * n + "<p  a='1'>x</p>", tf.format_template, 3_000),
    ("skips before one attribute", lambda n: "<p " + "{# fmt: skip #} " * n + "a='1'>x</p>", tf.format_template,
     3_000),
    ("a y-for clause of n items", lambda n: '<y-for each="x in [' + "a, " * n + 'b]">t</y-for>',
     tf.format_template, 20_000),
    ("a y-fill binding of n names",
     lambda n: '<y-C><y-fill name="s" data="{' + ", ".join(f"f{i}" for i in range(n)) + '}">t</y-fill></y-C>',
     tf.format_template, 10_000),
]


def refused_or(run):
    def call(source):
        try:
            return run(source)
        except tf.TemplateFormatError:
            return None
    return call


def output_size(result):
    if result is None:
        return 0
    if isinstance(result, str):
        return len(result.encode())
    return len(result.formatted_source.encode())


def growth():
    print("growth of time per byte (input plus output) at two sizes ten times apart (near 1 is linear):")
    for name, make, run, base in SHAPES:
        figures = []
        for count in (base, base * 10):
            source = make(count)
            seconds, result = best_time(lambda: refused_or(run)(source))
            size = len(source.encode()) + output_size(result)
            figures.append((size, seconds, seconds / size))
        (s1, t1, p1), (s2, t2, p2) = figures
        print("  %-31s %8d B %9.2f ms  %9d B %9.2f ms  growth %.2f" % (name, s1, t1 * 1e3, s2, t2 * 1e3, p2 / p1))


def main():
    throughput()
    minified()
    growth()
    sys.stdout.flush()


if __name__ == "__main__":
    main()
