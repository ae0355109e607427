"""Throughput of safe_eval on template-like expressions, against the interpreter's ast.parse plus
ast.unparse of the same texts in the same run (a lower bound for any rewrite done in Python).

Target: safe_eval at least 30 times faster. Prints both rates and the ratio."""

import ast
import time

from yelmo_core._native import safe_eval as safe_eval_module

safe_eval = safe_eval_module.safe_eval

TARGET = 30.0

# Expressions of the kind templates hold: reads, attribute and subscript chains, calls with
# keywords, filters written as calls, conditionals, comprehensions, f-strings and t-strings.
SHAPES = [
    "{v}",
    "{v}.name",
    "{v}.profile.display_name",
    "{v}['title']",
    "{v}[0].title",
    "{v}.items[:limit]",
    "len({v}) > 0",
    "{v} if {v} else default",
    "not {v}.hidden and {v}.visible",
    "format_price({v}.price, currency=request.currency)",
    "url_for('detail', pk={v}.pk, **extra)",
    "[tag.name for tag in {v}.tags if tag.visible]",
    "{{key: value for key, value in {v}.items()}}",
    "sum(line.total for line in {v}.lines)",
    "f'{{{v}.first}} {{{v}.last}}'",
    "f'{{{v}.price:.2f}} {{currency!r}}'",
    "t'Hello {{{v}.name!r:>10}}'",
    "(count := len({v})) and count > 1",
    "sorted({v}, key=lambda item: item.rank)[:3]",
    "{v}.get('a', {{}}).get('b')",
    "'active' if {v}.id == current.id else ''",
    "({v}.x, {v}.y, {v}.z)",
]
NAMES = ["user", "post", "order", "item", "page", "comment", "row", "entry"]
CORPUS = [shape.format(v=name) for name in NAMES for shape in SHAPES]


def ours():
    for text in CORPUS:
        safe_eval(text)


def peer():
    for text in CORPUS:
        ast.unparse(ast.parse(text, mode="eval"))


def loops_for(function, seconds):
    """How many passes over the corpus take about `seconds`."""
    function()  # warm up
    loops = 1
    while True:
        start = time.perf_counter()
        for _ in range(loops):
            function()
        if time.perf_counter() - start > seconds:
            return loops
        loops *= 2


def best_rates(functions, rounds=7, seconds=0.15):
    """Expressions per second of each function: the best of `rounds` timed runs, the functions
    taking turns so that a busy moment of the machine weighs on both alike."""
    loops = [loops_for(function, seconds) for function in functions]
    best = [float("inf")] * len(functions)
    for _ in range(rounds):
        for i, function in enumerate(functions):
            start = time.perf_counter()
            for _ in range(loops[i]):
                function()
            best[i] = min(best[i], (time.perf_counter() - start) / loops[i])
    return [len(CORPUS) / b for b in best]


def main():
    for text in CORPUS:
        compile(safe_eval(text), "<bench>", "eval")  # every corpus entry rewrites to valid Python
    ours_rate, peer_rate = best_rates([ours, peer])
    ratio = ours_rate / peer_rate
    print(f"corpus: {len(CORPUS)} expressions")
    print(f"safe_eval:              {ours_rate:12,.0f} expressions/s")
    print(f"ast.parse + ast.unparse: {peer_rate:12,.0f} expressions/s")
    print(f"ratio: {ratio:.1f}x (target {TARGET:.0f}x): {'met' if ratio >= TARGET else 'MISSED'}")


if __name__ == "__main__":
    main()
