"""Random markup through all three passes: no crash, and the invariants that hold for any input."""

import random

from yelmo_core import _native

ht = _native.html_transform

PIECES = ["<", ">", "/", "=", '"', "'", " ", "\t", "\f", "\v", "!", "?", "-", "--", "[CDATA[", "]]", "DOCTYPE",
          "a", "p", "br", "x-d", ":c", "@e", "script", "title", "template", "y-render-id", "é", "😀", "&", "\n"]


def fragments(count, seed=8):
    rng = random.Random(seed)
    for _ in range(count):
        yield "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 40)))


def test_random_markup():
    for html in fragments(3000):
        segments, placeholders = ht.mark_html(html, [], "y-render-id")
        assert len(segments) == len(placeholders) + 1
        joined = segments[0] + "".join(p[1] + s for p, s in zip(placeholders, segments[1:]))
        assert joined == html  # no root attributes: the split changes no byte
        marked, _ = ht.mark_html(html, ["k"], "y-render-id")
        assert "".join(marked).replace(' k=""', "") == "".join(segments)

        assert ht.scan_alpine_html([html]) in ([True], [False])
        for check in (False, True):
            try:
                out, captured = ht.transform_html(html, ["r"], ["a"], check_end_names=check,
                                                  track_added_attributes_for_tags_with_this_attribute="a")
            except ValueError as error:
                assert str(error).startswith(("syntax error: ", "ill-formed document: "))
            else:
                assert isinstance(out, str) and all(v == ["r", "a"] or v == ["a"] for v in captured.values())
