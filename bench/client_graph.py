"""canonical_json_and_revision on a realistic 100 KB client graph, against the standard-library
route hashlib.sha256(json.dumps(v, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode()).

Target: at least 2x faster than that route.
"""

import hashlib
import json
import time

from yelmo_core import _native

canonical = _native.client_graph.canonical_json_and_revision


def component(i):
    return {
        "id": f"c{i}",
        "type": ["ProductCard", "Button", "Modal", "ListItem"][i % 4],
        "parent": f"c{i // 4}" if i else None,
        "order": i,
        "props": {
            "title": f"Item {i} – “quoted” naïve",
            "price": 1999 + i,
            "discount": 10.0 if i % 3 == 0 else 0,
            "visible": i % 5 != 0,
            "href": f"/items/{i}?ref=list&page={i // 20}",
            "tags": ["new", "hot", "sale"][: i % 4],
            "meta": {"created": 1_700_000_000 + i, "author": "Ümit", "note": None},
        },
        "slots": {"default": [f"c{4 * i + k}" for k in range(1, 4)], "footer": []},
        "events": {"click": f"handle_{i}", "mouseover": None},
        "state": {"open": False, "count": i % 9, "label": "Zähler\n"},
    }


def graph(size=102_400):
    value = {"schema": 1, "root": "c0", "components": [], "strings": {}}
    i = 0
    while len(json.dumps(value, ensure_ascii=False).encode()) < size:
        for _ in range(20):
            value["components"].append(component(i))
            value["strings"][f"msg.{i:04d}"] = f"Message number {i} 😀"
            i += 1
    return value


def stdlib(value):
    text = json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    return text, hashlib.sha256(text.encode()).hexdigest()


def timings(fns, rounds=30, inner=10):
    """Fastest time of each function, the functions taking turns so that both see the same noise."""
    best = [float("inf")] * len(fns)
    for fn in fns:
        fn()
    for _ in range(rounds):
        for index, fn in enumerate(fns):
            start = time.perf_counter()
            for _ in range(inner):
                fn()
            best[index] = min(best[index], (time.perf_counter() - start) / inner)
    return best


def main():
    value = graph()
    text, revision = canonical(value)
    assert revision == hashlib.sha256(text.encode()).hexdigest()
    size = len(text.encode())
    ours, peer = timings([lambda: canonical(value), lambda: stdlib(value)])
    ratio = peer / ours
    verdict = "ok" if ratio >= 2 else "MISSED"
    print(f"graph: {size / 1000:.0f} KB of canonical JSON")
    print(f"canonical_json_and_revision {ours * 1e6:8.1f} us  ({size / ours / 1e6:6.0f} MB/s)")
    print(f"json.dumps + hashlib        {peer * 1e6:8.1f} us  ({size / peer / 1e6:6.0f} MB/s)")
    print(f"ratio {ratio:.2f}x   target 2x  {verdict}")


if __name__ == "__main__":
    main()
