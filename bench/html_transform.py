"""Throughput of the three HTML passes on a 1 MB page full of tags and attributes.

Targets: mark_html and scan_alpine_html at least 500 MB/s, transform_html at least 200 MB/s.
The page has no Alpine attribute, so scan_alpine_html walks every tag.
"""

import time

from yelmo_core import _native

ht = _native.html_transform


def card(i):
    return (
        f'<article class="card card--{i % 7}" id="card-{i}" data-index="{i}" data-kind=\'product\'>'
        f'<header class="card__head"><h2 class="title">Item {i} &amp; friends</h2>'
        f'<a href="/items/{i}?ref=list&amp;page={i // 20}" class="link" rel="nofollow" title="Open {i}">open</a>'
        f"</header>"
        f'<img src="/img/{i}.webp" alt="Picture {i}" width="320" height="240" loading=lazy>'
        f'<ul class="tags"><li class="tag">new</li><li class="tag tag--hot">hot</li><li>€{i}.00</li></ul>'
        f'<form method="post" action="/cart"><input type="hidden" name="id" value="{i}">'
        f'<input type="number" name="qty" value="1" min="1" max="9"><button type="submit" class="btn">Add</button>'
        f"</form><!-- card {i} --><p class=\"desc\">A short description, with <em>emphasis</em> and "
        f"<strong>weight</strong>.<br>Second line.</p></article>\n"
    )


def page(size=1_000_000):
    head = ('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Shop</title>'
            '<link rel="stylesheet" href="/s.css"><style>.card>.title{color:red}</style></head><body>'
            '<main class="grid" id="main">\n')
    parts = [head]
    total = len(head)
    i = 0
    while total < size:
        chunk = card(i)
        if i % 50 == 25:
            chunk += f'<template y-render-id="c{i}"></template>'
        parts.append(chunk)
        total += len(chunk.encode())
        i += 1
    parts.append('<script>for (let i = 0; i < 3; i++) { if (a<b && c>d) f(i) }</script></main></body></html>')
    return "".join(parts)


def measure(fn, megabytes, rounds=40):
    """Throughput of the fastest of `rounds` calls (the least disturbed by other load)."""
    fn()  # warm up
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return megabytes / best


def main():
    html = page()
    mb = len(html.encode()) / 1e6
    tags = html.count("<")
    print(f"page: {mb:.2f} MB, {tags} '<' bytes")
    segments, placeholders = ht.mark_html(html, ["data-cid-c1"], "y-render-id")
    assert len(segments) == len(placeholders) + 1 and placeholders
    assert ht.scan_alpine_html([html]) == [False]
    out, captured = ht.transform_html(html, ["data-root"], ["data-v-1a2b"],
                                      track_added_attributes_for_tags_with_this_attribute="data-index")
    assert len(captured) > 100 and out.count('data-v-1a2b=""') > tags // 3

    rows = [
        ("mark_html", lambda: ht.mark_html(html, ["data-cid-c1", "data-y"], "y-render-id"), 500),
        ("scan_alpine_html", lambda: ht.scan_alpine_html([html]), 500),
        ("transform_html", lambda: ht.transform_html(html, ["data-root"], ["data-v-1a2b"]), 200),
        ("transform_html tracked", lambda: ht.transform_html(
            html, ["data-root"], ["data-v-1a2b"], track_added_attributes_for_tags_with_this_attribute="data-index"),
         200),
    ]
    for name, fn, target in rows:
        rate = measure(fn, mb)
        verdict = "ok" if rate >= target else "MISSED"
        print(f"{name:24s} {rate:8.0f} MB/s   target {target} MB/s   ratio {rate / target:5.2f}x  {verdict}")


if __name__ == "__main__":
    main()
