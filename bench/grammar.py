"""Template grammar throughput: generates realistic template pages (nested tags with attributes,
expressions, template and markup comments, loops, fills, script/style/raw bodies) of 10 KB to
1 MB, times the `template` rule over each with the C++ bench executable, and prints MB/s and how
the time per byte grows with the page size (it must stay flat: matching is linear). A second
table times pathological pages, 100 KB and 1 MB of openings that are never closed (each one
would otherwise be scanned to the end of the page), matching and failing."""

import os
import random
import subprocess
import sys
import tempfile

SIZES = [10_000, 30_000, 100_000, 300_000, 1_000_000]
SECONDS_PER_PAGE = 1.0

WORDS = "alpha beta gamma delta order invoice customer total shipping account profile settings".split()
TAGS = ["div", "section", "article", "ul", "li", "span", "p", "a", "table", "tr", "td", "form", "label"]
COMPONENTS = ["c-card", "c-button", "UserBadge", "c-modal"]


class Page:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.parts = []
        self.size = 0

    def emit(self, text):
        self.parts.append(text)
        self.size += len(text.encode("utf-8"))

    def word(self):
        return self.rng.choice(WORDS)

    def expr(self):
        r = self.rng.random()
        w = self.word()
        if r < 0.3:
            return f"{{{{ {w} }}}}"
        if r < 0.5:
            return f"{{{{ {w}.{self.word()}|default('—') }}}}"
        if r < 0.7:
            return f"{{{{ format_price(item['{w}'], currency=\"EUR\") }}}}"
        if r < 0.85:
            return f"{{{{ {{'k': {w}, 'v': [x for x in {self.word()}s if x]}} }}}}"
        return f"{{{{ f'{{{w}}} items' # count\n }}}}"

    def attrs(self):
        out = []
        for _ in range(self.rng.randint(0, 4)):
            r = self.rng.random()
            w = self.word()
            if r < 0.3:
                out.append(f'class="{w} {self.word()}-{self.rng.randint(1, 9)}"')
            elif r < 0.45:
                out.append(f"id={w}{self.rng.randint(1, 99)}")
            elif r < 0.6:
                out.append(f"data-{w}='{{{{ {self.word()} }}}}'")
            elif r < 0.7:
                out.append(f'y-if="{w} and not {self.word()}"')
            elif r < 0.8:
                out.append(f"#y-key={{{{ {w}.id }}}}")
            elif r < 0.9:
                out.append("hidden")
            else:
                out.append(f'title="{w}"{{# {self.word()} #}}')
        return "".join(" " + a for a in out)

    def text(self):
        n = self.rng.randint(3, 12)
        words = " ".join(self.word() for _ in range(n))
        if self.rng.random() < 0.3:
            words += " — café & co. < 5 > 3"
        return words

    def block(self, depth, indent):
        pad = "  " * indent
        # Leaves grow likelier with depth, so pages nest about six levels deep.
        r = self.rng.random() * (1.0 - min(0.6, 0.1 * depth))
        if depth > 8 or r < 0.25:
            self.emit(f"{pad}{self.text()} {self.expr()}\n")
        elif r < 0.3:
            self.emit(f"{pad}{{# {self.text()} #}}\n")
        elif r < 0.33:
            self.emit(f"{pad}<!-- {self.text()} -->\n")
        elif r < 0.38:
            w = self.word()
            self.emit(f'{pad}<y-for each="{w} in {w}s">\n')
            self.children(depth + 1, indent + 1)
            self.emit(f"{pad}</y-for>\n")
        elif r < 0.42:
            comp = self.rng.choice(COMPONENTS)
            self.emit(f'{pad}<{comp} title="{self.word()}">\n')
            self.emit(f'{pad}  <y-fill name="body" data="{{ row, meta as info, **rest }}">{self.expr()}</y-fill>\n')
            self.emit(f"{pad}</{comp}>\n")
        elif r < 0.44:
            self.emit(f"{pad}<img src=\"/static/{self.word()}.png\" alt='{self.word()}' />\n")
        else:
            tag = self.rng.choice(TAGS)
            self.emit(f"{pad}<{tag}{self.attrs()}>\n")
            self.children(depth + 1, indent + 1)
            self.emit(f"{pad}</{tag}>\n")

    def children(self, depth, indent):
        for _ in range(self.rng.randint(1, 4)):
            self.block(depth, indent)

    def build(self, target):
        self.emit("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <title>{{ page_title }}</title>\n")
        self.emit("  <style>\n    .card { color: red; } /* {{ theme }} */\n  </style>\n")
        self.emit("  <script>\n    const data = {{ data|tojson }};\n    if (a < b && b > c) { run(); }\n  </script>\n")
        self.emit("</head>\n<body>\n")
        while self.size < target - 300:
            self.block(0, 1)
            if self.rng.random() < 0.02:
                self.emit("  <y-raw>{{ not parsed }} <b>raw</b></y-raw>\n")
        self.emit("  <textarea name=notes>{{ notes }}</textarea>\n</body>\n</html>\n")
        return "".join(self.parts)


# Pathological pages: (name, repeated unit, tail that makes the match fail or "").
PATHOLOGICAL = [
    ("unclosed <script>", "<script>a", ""),
    ("unclosed <y-raw>", "<y-raw>a", ""),
    ("unclosed <!--", "<!-- a >", ""),
    ("unclosed <script>, failing", "<script>a", "{{"),
]
PATHOLOGICAL_SIZES = [100_000, 1_000_000]


def run_bench(binary, paths, seconds):
    out = subprocess.run([binary, str(seconds), *paths], check=True, capture_output=True, text=True)
    return [line.split() for line in out.stdout.splitlines()]


def main():
    build_dir = os.environ.get("YELMO_BUILD_DIR")
    if not build_dir:
        sys.exit("YELMO_BUILD_DIR is not set (run through tools/dev bench grammar)")
    binary = os.path.join(build_dir, "grammar_bench")
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for size in SIZES:
            path = os.path.join(tmp, f"page_{size}.html")
            with open(path, "w", encoding="utf-8") as f:
                f.write(Page(seed=1).build(size))  # one seed: every page begins alike
            paths.append(path)
        rows = run_bench(binary, paths, SECONDS_PER_PAGE)
        bad_paths, bad_names = [], []
        for name, unit, tail in PATHOLOGICAL:
            for size in PATHOLOGICAL_SIZES:
                path = os.path.join(tmp, f"bad_{len(bad_paths)}.html")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(unit * (size // len(unit)) + tail)
                bad_paths.append(("!" if tail else "") + path)
                bad_names.append(name)
        bad_rows = run_bench(binary, bad_paths, 0.3)
    print(f"{'page':>10} {'bytes':>9} {'pairs':>8} {'best ms':>9} {'median ms':>10} {'MB/s best':>10} "
          f"{'MB/s median':>12} {'ns/byte':>8}")
    for _path, nbytes, best, median, pairs in rows:
        nbytes, best, median = int(nbytes), float(best), float(median)
        ns_per_byte = median * 1e9 / nbytes
        print(f"{nbytes // 1000:>8}KB {nbytes:>9} {int(pairs):>8} {best * 1e3:>9.3f} {median * 1e3:>10.3f} "
              f"{nbytes / best / 1e6:>10.1f} {nbytes / median / 1e6:>12.1f} {ns_per_byte:>8.2f}")
    first, last = rows[0], rows[-1]
    size_ratio = int(last[1]) / int(first[1])
    for label, column in (("best", 2), ("median", 3)):
        time_ratio = float(last[column]) / float(first[column])
        print(f"growth 10 KB -> 1 MB ({label}): size x{size_ratio:.1f}, time x{time_ratio:.1f} "
              f"(time per byte x{time_ratio / size_ratio:.2f}; 1.00 is linear)")
    print()
    print(f"{'pathological page':>28} {'bytes':>9} {'best ms':>9} {'MB/s best':>10}")
    for name, (_path, nbytes, best, _median, _pairs) in zip(bad_names, bad_rows):
        print(f"{name:>28} {int(nbytes):>9} {float(best) * 1e3:>9.3f} {int(nbytes) / float(best) / 1e6:>10.1f}")

if __name__ == "__main__":
    main()
