"""Time per byte of analyze_browser_source on a flat expression of 10 KB, 100 KB and 1 MB, and its
growth from the smallest to the largest (linear work keeps it near 1). In the same run, rounds
taking turns, node compiles the same wrapped text as a module (`vm.SourceTextModule`): the ratio
of the two times is printed per size. Each timing covers about 2 MB of text (many calls at the
small sizes) and the best of the rounds counts. Node is skipped when it is absent.

A second part times the component analyses over 1,000 and 16,000 initializers in one script.

Target: the time per byte at 1 MB at most 1.5 times the time per byte at 10 KB, and the time per
initializer at 16,000 at most 1.5 times that at 1,000."""

import json
import shutil
import subprocess
import time

from yelmo_core._native import template_parser

analyze = template_parser.analyze_browser_source

TARGET_GROWTH = 1.5
SIZES = [10_000, 100_000, 1_000_000]
ROUNDS = 7
PREFIX = "async function __yelmo_browser_expression__() { return (\n"
SUFFIX = "\n); }"

# A flat expression: operators, member chains, calls and literals, without nesting.
UNIT = "item.price * count + f(a, b.c) - x[0] / 2 || y?.z && 'text' + n "


def flat_expression(size):
    text = ("+ " + UNIT) * (size // (len(UNIT) + 2) + 1)
    return "1 " + text[: size - 2].rsplit("+", 1)[0]


# Reads a JSON list of sources; prints the seconds that compiling each as a module took. A comment
# with the round number keeps the engine's compilation cache from answering.
NODE_TIMER = r"""
const vm = require('vm');
let input = '';
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const { sources, loops, round } = JSON.parse(input);
  const times = sources.map((source, i) => {
    const texts = [];
    for (let k = 0; k < loops[i]; ++k) texts.push(source + '\n// ' + round + ' ' + k);
    const start = process.hrtime.bigint();
    for (const text of texts) new vm.SourceTextModule(text);
    return Number(process.hrtime.bigint() - start) / 1e9 / loops[i];
  });
  process.stdout.write(JSON.stringify(times));
});
"""


def loops_for(size):
    """Calls per timing, so that each timing covers about 2 MB of text."""
    return max(1, 2_000_000 // size)


def time_ours(text):
    """Seconds per call, over loops_for(len(text)) calls."""
    loops = loops_for(len(text))
    start = time.perf_counter()
    for _ in range(loops):
        ok, _ = analyze(text, "expression")
    elapsed = time.perf_counter() - start
    assert ok
    return elapsed / loops


def time_node(node, sources, round_number):
    loops = [loops_for(len(source)) for source in sources]
    run = subprocess.run([node, "--experimental-vm-modules", "--no-warnings", "-e", NODE_TIMER],
                         input=json.dumps({"sources": sources, "loops": loops, "round": round_number}),
                         capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        return None
    return json.loads(run.stdout)


def main():
    texts = [flat_expression(size) for size in SIZES]
    wrapped = [PREFIX + text + SUFFIX for text in texts]
    node = shutil.which("node")
    ours = [float("inf")] * len(SIZES)
    peer = [float("inf")] * len(SIZES) if node else None
    for text in texts:
        time_ours(text)  # warm up
    for round_number in range(ROUNDS):
        for i, text in enumerate(texts):
            ours[i] = min(ours[i], time_ours(text))
        if peer is not None:
            times = time_node(node, wrapped, round_number)
            if times is None:
                peer = None
            else:
                peer = [min(p, t) for p, t in zip(peer, times)]
    print(f"{'size':>10} {'ours ns/B':>10} {'node ns/B':>10} {'ours/node':>10}")
    for i, size in enumerate(SIZES):
        per_byte = ours[i] / len(texts[i]) * 1e9
        if peer is None:
            print(f"{len(texts[i]):>10} {per_byte:>10.2f} {'-':>10} {'-':>10}")
        else:
            node_per_byte = peer[i] / len(wrapped[i]) * 1e9
            print(f"{len(texts[i]):>10} {per_byte:>10.2f} {node_per_byte:>10.2f} {ours[i] / peer[i]:>10.2f}")
    growth = (ours[-1] / len(texts[-1])) / (ours[0] / len(texts[0]))
    verdict = "met" if growth <= TARGET_GROWTH else "MISSED"
    print(f"growth of time per byte, {SIZES[0] // 1000} KB to {SIZES[-1] // 1_000_000} MB: {growth:.2f} "
          f"(target <= {TARGET_GROWTH}: {verdict})")
    if peer is None:
        print("node: not measured (absent or unable to compile modules)")
    else:
        node_growth = (peer[-1] / len(wrapped[-1])) / (peer[0] / len(wrapped[0]))
        print(f"node's growth over the same sizes: {node_growth:.2f}")
    components()


def component_script(count):
    return "".join(f"$component(({{ scope, props }}) => {{ scope.v{k} = props.a + g{k} }});\n"
                   for k in range(count))


def components():
    """The component analyses over many initializers: time per initializer and its growth."""
    counts = [1_000, 16_000]
    scripts = [component_script(count) for count in counts]
    per_item = []
    for count, script in zip(counts, scripts):
        best = float("inf")
        loops = max(1, 16_000 // count)
        for _ in range(ROUNDS):
            start = time.perf_counter()
            for _ in range(loops):
                template_parser.analyze_component_source(script)
                template_parser.analyze_component_members(script)
            best = min(best, (time.perf_counter() - start) / loops)
        per_item.append(best / count)
        print(f"component source facts and members, {count:>6} initializers: {best * 1e3:8.2f} ms "
              f"({best / count * 1e6:.2f} us each)")
    growth = per_item[-1] / per_item[0]
    verdict = "met" if growth <= TARGET_GROWTH else "MISSED"
    print(f"growth of time per initializer, {counts[0]} to {counts[-1]}: {growth:.2f} "
          f"(target <= {TARGET_GROWTH}: {verdict})")


if __name__ == "__main__":
    main()
