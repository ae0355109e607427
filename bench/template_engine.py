"""Template engine throughput: `parse_template` and `parse_template` plus `compile_template` on
generated pages (sections with attributes, `{{ }}` expressions, `y-for`, `y-if` and comments) of
10 KB to 1 MB, against Jinja2's `Environment.parse` and `Environment.compile` on a page of the same
shape (the same sections written with `{% for %}`, `{% if %}` and `{# #}`) measured in the same
run, best of interleaved rounds. Prints MB/s, the ratio to the peer and the growth of time per
byte with the page size (1.00 is linear).

Targets: parse >= 30 MB/s and >= 30x Jinja2's parse; parse plus compile >= 15 MB/s and >= 30x
Jinja2's compile.

A second table times inputs that once took time quadratic in their size, each at two sizes ten
times apart, and prints the growth of the time per byte (it must stay near 1).

The peer is Debian's python3-jinja2 and python3-markupsafe, fetched with `apt-get download` into
the cache directory and unpacked with `dpkg-deb -x`; its lines are skipped when they cannot be
had (markupsafe's compiled speedup is built for another interpreter; its pure-Python fallback
serves)."""

import glob
import os
import random
import subprocess
import sys
import time

from yelmo_core._native import template_parser as tp

SIZES = [10_000, 100_000, 1_000_000]
TARGET_PARSE_MBS = 30.0
TARGET_COMPILE_MBS = 15.0
TARGET_RATIO = 30.0
PEER_PACKAGES = ["python3-jinja2", "python3-markupsafe"]

WORDS = "alpha beta gamma delta order invoice customer total shipping account profile settings".split()


def cache_dir():
    cache = os.environ.get("YELMO_CACHE")
    if not cache:
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        cache = os.path.join(base, "yelmo")
    return os.path.join(cache, "bench-peer-jinja2")


def load_peer():
    """The Jinja2 module from the unpacked Debian packages, or None with a reason."""
    root = cache_dir()
    tree = os.path.join(root, "tree")
    if not glob.glob(os.path.join(tree, "usr/lib/python3/dist-packages/jinja2/__init__.py")):
        try:
            os.makedirs(root, exist_ok=True)
            subprocess.run(["apt-get", "download", *PEER_PACKAGES], cwd=root, check=True,
                           capture_output=True, timeout=120)
            for deb in glob.glob(os.path.join(root, "*.deb")):
                subprocess.run(["dpkg-deb", "-x", deb, tree], check=True, capture_output=True, timeout=60)
        except (OSError, subprocess.SubprocessError) as error:
            return None, f"cannot fetch {' and '.join(PEER_PACKAGES)}: {error}"
    sys.path.insert(0, os.path.join(tree, "usr/lib/python3/dist-packages"))
    try:
        import jinja2  # noqa: PLC0415 (only importable after the path is set)
    except Exception as error:  # a broken unpack must not end the bench
        return None, f"cannot import jinja2: {error!r}"
    return jinja2, None


class Page:
    """Builds the same page twice: in this engine's syntax and in the peer's."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.ours = []
        self.peer = []
        self.size = 0
        self.section = 0

    def emit(self, ours, peer=None):
        self.ours.append(ours)
        self.peer.append(ours if peer is None else peer)
        self.size += len(ours.encode("utf-8"))

    def word(self):
        return self.rng.choice(WORDS)

    def expr(self):
        w = self.word()
        r = self.rng.random()
        if r < 0.4:
            return f"{{{{ {w} }}}}"
        if r < 0.7:
            return f"{{{{ {w}.{self.word()} }}}}"
        if r < 0.85:
            return f"{{{{ format_price({w}['total'], currency='EUR') }}}}"
        return f"{{{{ {w} if {self.word()} else 'none' }}}}"

    def text(self):
        return " ".join(self.word() for _ in range(self.rng.randint(3, 10)))

    def section_block(self):
        self.section += 1
        n = self.section
        w = self.word()
        self.emit(f'<section class="card {w}" id="s{n}" data-kind="{self.word()}">\n')
        self.emit(f'  <h2 title="{{{{ {self.word()}.title }}}}">{self.text()} {self.expr()}</h2>\n')
        self.emit("  {# " + self.text() + " #}\n")
        self.emit(f'  <p class="lead">{self.text()} {self.expr()} {self.text()}</p>\n')
        self.emit(
            f'  <ul class="rows">\n    <li y-for="row in {w}s" class="row {self.word()}">'
            f"{{{{ row.name }}}} {self.text()} {{{{ row.total }}}}</li>\n  </ul>\n",
            f'  <ul class="rows">\n    {{% for row in {w}s %}}<li class="row {self.word()}">'
            f"{{{{ row.name }}}} {self.text()} {{{{ row.total }}}}</li>{{% endfor %}}\n  </ul>\n",
        )
        cond = f"{self.word()} and not {self.word()}"
        self.emit(
            f'  <div y-if="{cond}" class="note">{self.text()} {self.expr()}</div>\n',
            f'  {{% if {cond} %}}<div class="note">{self.text()} {self.expr()}</div>{{% endif %}}\n',
        )
        self.emit(f'  <a href="/{w}/{{{{ {self.word()}.id }}}}" class="more">{self.text()}</a>\n</section>\n')

    def build(self, target):
        self.emit("<main>\n")
        while self.size < target - 20:
            self.section_block()
        self.emit("</main>\n")
        return "".join(self.ours), "".join(self.peer)


def best_time(fn, arg, budget):
    """Best of repeated calls within about `budget` seconds (at least three calls)."""
    best = float("inf")
    spent = 0.0
    calls = 0
    while calls < 3 or spent < budget:
        start = time.perf_counter()
        fn(arg)
        elapsed = time.perf_counter() - start
        best = min(best, elapsed)
        spent += elapsed
        calls += 1
    return best


def throughput(jinja2):
    env = jinja2.Environment() if jinja2 else None
    rows = []
    for size in SIZES:
        ours_src, peer_src = Page(seed=7).build(size)
        nbytes = len(ours_src.encode("utf-8"))
        peer_bytes = len(peer_src.encode("utf-8"))
        tp.parse_template(ours_src)  # warm up, and fail early on a bad page
        budget = 0.5 if size < 1_000_000 else 1.5
        best = {"parse": float("inf"), "compile": float("inf"),
                "peer_parse": float("inf"), "peer_compile": float("inf")}
        for _round in range(3):  # interleaved, so a noisy stretch hits both sides
            best["parse"] = min(best["parse"], best_time(tp.parse_template, ours_src, budget))
            best["compile"] = min(best["compile"],
                                  best_time(lambda s: tp.compile_template(tp.parse_template(s)), ours_src, budget))
            if env is not None:
                best["peer_parse"] = min(best["peer_parse"], best_time(env.parse, peer_src, budget / 2))
                best["peer_compile"] = min(best["peer_compile"], best_time(env.compile, peer_src, budget / 2))
        rows.append((nbytes, peer_bytes, best))
    return rows


def mbs(nbytes, seconds):
    return nbytes / seconds / 1e6


def print_throughput(rows, have_peer):
    print(f"{'page':>8} {'bytes':>9} {'parse MB/s':>11} {'peer MB/s':>10} {'ratio':>7} "
          f"{'+compile MB/s':>14} {'peer MB/s':>10} {'ratio':>7}")
    verdicts = []
    for nbytes, peer_bytes, best in rows:
        parse = mbs(nbytes, best["parse"])
        compiled = mbs(nbytes, best["compile"])
        if have_peer:
            peer_parse = mbs(peer_bytes, best["peer_parse"])
            peer_compile = mbs(peer_bytes, best["peer_compile"])
            print(f"{nbytes // 1000:>6}KB {nbytes:>9} {parse:>11.1f} {peer_parse:>10.2f} {parse / peer_parse:>6.1f}x "
                  f"{compiled:>14.1f} {peer_compile:>10.2f} {compiled / peer_compile:>6.1f}x")
            verdicts.append((parse, parse / peer_parse, compiled, compiled / peer_compile))
        else:
            print(f"{nbytes // 1000:>6}KB {nbytes:>9} {parse:>11.1f} {'-':>10} {'-':>7} {compiled:>14.1f} "
                  f"{'-':>10} {'-':>7}")
            verdicts.append((parse, None, compiled, None))
    first, last = rows[0], rows[-1]
    size_ratio = last[0] / first[0]
    for label, key in (("parse", "parse"), ("parse+compile", "compile")):
        growth = (last[2][key] / first[2][key]) / size_ratio
        print(f"growth {first[0] // 1000} KB -> {last[0] // 1000} KB ({label}): time per byte x{growth:.2f} "
              f"(1.00 is linear)")
    parse_ok = all(v[0] >= TARGET_PARSE_MBS for v in verdicts)
    compile_ok = all(v[2] >= TARGET_COMPILE_MBS for v in verdicts)
    print(f"target parse >= {TARGET_PARSE_MBS:.0f} MB/s: {'met' if parse_ok else 'MISSED'}; "
          f"parse+compile >= {TARGET_COMPILE_MBS:.0f} MB/s: {'met' if compile_ok else 'MISSED'}")
    if have_peer:
        parse_ratio_ok = all(v[1] >= TARGET_RATIO for v in verdicts)
        compile_ratio_ok = all(v[3] >= TARGET_RATIO for v in verdicts)
        print(f"target {TARGET_RATIO:.0f}x the peer: parse {'met' if parse_ratio_ok else 'MISSED'}, "
              f"parse+compile {'met' if compile_ratio_ok else 'MISSED'}")


# Inputs that were quadratic once: (name, small n, builder of the input for n, call, size of the
# work for n). The size is the input's bytes, except for deep nesting, where every node lists the
# used variables of its whole subtree: there the output (variable tokens written into the lists of
# nodes and bodies, 2n^2 + 3n for n levels) grows with the square of the depth, and the work must
# stay linear in it.
def foreign_spans_case(n):
    source = "ab" * n
    spans = [tp.ForeignSpan(2 * i, 2 * i + 1, "p", i, False) for i in range(n)]
    return source, tp.ParseOptions(spans)


QUADRATIC = [
    ("foreign spans 'ab'*n, a span per 'a'", 8_000, foreign_spans_case,
     lambda case: tp.parse_template(case[0], options=case[1]), None),
    ("'<p {# c #} a=\"1\"></p>'*n on one line", 2_000, lambda n: '<p {# c #} a="1"></p>' * n, tp.parse_template,
     None),
    ("n nested <div y-if=...>{{ v }}", 80,
     lambda n: "".join(f'<div y-if="c{i}">{{{{ v{i} }}}}' for i in range(n)) + "</div>" * n, tp.parse_template,
     lambda n: 2 * n * n + 3 * n),
    ("y-for each=\"x in [a, a, ...]\" (n items)", 33_000,
     lambda n: '<y-for each="x in [' + "a, " * n + 'b]">t</y-for>', tp.parse_template, None),
    ("y-for each=\"v0, v1, ... in xs\" (n names)", 10_000,
     lambda n: '<y-for each="' + ", ".join(f"v{i}" for i in range(n)) + ' in xs">t</y-for>', tp.parse_template,
     None),
    ("y-fill data=\"{f0, f1, ...}\" (n fields)", 12_000,
     lambda n: '<y-C><y-fill name="s" data="{' + ", ".join(f"f{i}" for i in range(n)) + '}">t</y-fill></y-C>',
     tp.parse_template, None),
]


def case_bytes(case):
    source = case[0] if isinstance(case, tuple) else case
    return len(source.encode("utf-8"))


def print_quadratic():
    print()
    print(f"{'once quadratic':>40} {'n':>7} {'bytes':>9} {'work':>9} {'best ms':>9} {'ns/work':>8} {'growth':>7}")
    for name, small, build, call, work in QUADRATIC:
        figures = []
        for n in (small, small * 10):
            case = build(n)
            nbytes = case_bytes(case)
            units = work(n) if work else nbytes
            seconds = best_time(call, case, 1.0)
            figures.append((n, nbytes, units, seconds))
        growth = (figures[1][3] / figures[1][2]) / (figures[0][3] / figures[0][2])
        for i, (n, nbytes, units, seconds) in enumerate(figures):
            tail = f"x{growth:.2f}" if i == 1 else ""
            print(f"{name if i == 0 else '':>40} {n:>7} {nbytes:>9} {units:>9} {seconds * 1e3:>9.2f} "
                  f"{seconds * 1e9 / units:>8.1f} {tail:>7}")
    print("work: input bytes, or for deep nesting the variable tokens written; growth: time per unit of work at")
    print("10x the size over time per unit at the small size (1.00 is linear)")


def main():
    jinja2, reason = load_peer()
    if jinja2 is None:
        print(f"peer skipped: {reason}")
    else:
        print(f"peer: Jinja2 {jinja2.__version__} (Environment.parse, Environment.compile)")
    print_throughput(throughput(jinja2), jinja2 is not None)
    print_quadratic()


if __name__ == "__main__":
    main()
