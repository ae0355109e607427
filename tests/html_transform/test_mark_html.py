"""mark_html: root-level splices and the split around child placeholders."""

import pytest

from yelmo_core import _native

mark_html = _native.html_transform.mark_html
PH = "y-render-id"


def joined(result):
    segments, placeholders = result
    assert len(segments) == len(placeholders) + 1
    out = segments[0]
    for (_, html, _), segment in zip(placeholders, segments[1:]):
        out += html + segment
    return out


def test_placeholder_inside_root_gets_no_splice():
    assert mark_html('<div><template y-render-id="c2"></template></div>', ["data-cid-c1"], PH) == (
        ['<div data-cid-c1="">', "</div>"],
        [("c2", '<template y-render-id="c2"></template>', [])],
    )


def test_root_level_placeholder_gets_splice_and_a_copy_of_the_root_attributes():
    roots = ["x"]
    segments, placeholders = mark_html('<template y-render-id="c2"> \n </template ><span>t</span>', roots, PH)
    assert (segments, placeholders) == (
        ["", '<span x="">t</span>'],
        [("c2", '<template y-render-id="c2" x=""> \n </template >', ["x"])],
    )
    assert placeholders[0][2] is not roots


@pytest.mark.parametrize("html, roots, expected", [
    # Void elements do not nest.
    ("<br><p>x</p>", ["x"], '<br x=""><p x="">x</p>'),
    ("<br/><p/>x<p>y</p>", ["x"], '<br x=""/><p x=""/>x<p x="">y</p>'),
    ("<div></br><p>x</p></div><p>y</p>", ["x"], '<div x=""></br><p>x</p></div><p x="">y</p>'),
    ("<IMG src=a><P>b</P>", ["x"], '<IMG src=a x=""><P x="">b</P>'),
    # Raw text is not scanned; a self-closed raw-text tag has no body.
    ("<script>if (a<b) {}</script><p>q</p>", ["x"], '<script x="">if (a<b) {}</script><p x="">q</p>'),
    ("<script>x</scripts><p>q</p></SCRIPT ><i>", ["x"], '<script x="">x</scripts><p>q</p></SCRIPT ><i x="">'),
    ("<script/><p>q</p>", ["x"], '<script x=""/><p x="">q</p>'),
    ("<title>a<b>c", ["x"], '<title x="">a<b>c'),
    # Comments, CDATA, processing instructions and declarations pass through unscanned.
    ("<!-- <p> --><p>a</p><![CDATA[<b>]]><?pi <i> ?><!doctype html>", ["x"],
     '<!-- <p> --><p x="">a</p><![CDATA[<b>]]><?pi <i> ?><!doctype html>'),
    ("<!--><p>a</p>-->", ["x"], "<!--><p>a</p>-->"),
    # Text that is not markup.
    ("a < b <3 <", ["x"], "a < b <3 <"),
    ("<!-- <p> ", ["x"], "<!-- <p> "),
    ("", ["x"], ""),
    # A stray end tag makes every later tag non-root.
    ("</div><p>b</p><i></i>", ["x"], "</div><p>b</p><i></i>"),
    ("</div><p><p>c", ["x"], '</div><p><p x="">c'),
    # Insertion point: after the last attribute, before whitespace, "/>" or ">".
    ('<p a="1" >', ["x"], '<p a="1" x="" >'),
    ('<p a="1 ><b>', ["x"], '<p a="1 ><b> x=""'),
    ("<div/ ><p>", ["x"], '<div x=""/ ><p>'),
    ("<img src=a/><p>", ["x"], '<img src=a/ x=""><p x="">'),
    ("<p a = 'q' b\tc=d>", ["x", "y"], "<p a = 'q' b\tc=d x=\"\" y=\"\">"),
    ("<p a=", ["x"], '<p a= x=""'),
    ("<p", ["x"], '<p x=""'),
    # Vertical tab is not whitespace: it belongs to the name.
    ("<p\va=1>", ["x"], '<p\va=1 x="">'),
    # Non-ASCII passes through, also inside names and values.
    ('<pé a="ü">ö</pé><p>', ["x"], '<pé a="ü" x="">ö</pé><p x="">'),
    ("<é><p>", ["x"], '<é><p x="">'),  # "<" before a non-ASCII byte is text
    # Splice names are not escaped or checked.
    ("<p>", ['a"b', ""], '<p a"b="" ="">'),
    # No root attributes: no byte changes.
    ("<p a=1><i>", [], "<p a=1><i>"),
])
def test_splices(html, roots, expected):
    segments, placeholders = mark_html(html, roots, PH)
    assert (segments, placeholders) == ([expected], [])


@pytest.mark.parametrize("html", [
    '<template y-render-id="c2">x</template>',   # body not whitespace-only
    '<template y-render-id="c2"/></template>',   # closed by "/>"
    '<template y-render-id="c2"></templates>',
    '<template y-render-id="c2"></template',
    '<templat y-render-id="c2"></templat>',
    '<template y-render-idx="c2"></template>',
])
def test_not_a_placeholder(html):
    segments, placeholders = mark_html(html, ["x"], PH)
    assert placeholders == [] and len(segments) == 1
    assert ' x=""' in segments[0]


@pytest.mark.parametrize("html", [
    '<!-- <template y-render-id="c2"></template> -->',
    '<textarea><template y-render-id="c2"></template></textarea>',
])
def test_placeholders_in_comments_and_raw_text_are_text(html):
    segments, placeholders = mark_html(html, [], PH)
    assert (segments, placeholders) == ([html], [])


@pytest.mark.parametrize("html, expected_id", [
    ("<template Y-RENDER-ID=c3></TEMPLATE>", "c3"),
    ('<template y-render-id="a" y-render-id=\'b\'></template>', "b"),  # the last one wins
    ("<template y-render-id></template>", ""),
    ('<template y-render-id="&amp;é"></template>', "&amp;é"),  # as written, not decoded
    ("<TEMPLATE\ny-render-id = 'q'\n>\t\n</template\n>", "q"),
])
def test_placeholder_ids(html, expected_id):
    segments, placeholders = mark_html(html, [], PH)
    assert segments == ["", ""]
    assert placeholders == [(expected_id, html, [])]


def test_several_placeholders_split_in_document_order():
    html = ('<ul><template y-render-id="a"></template><li>1</li>'
            '<template y-render-id="b"> </template></ul><template y-render-id="c"></template>')
    result = mark_html(html, ["r"], PH)
    segments, placeholders = result
    assert segments == ['<ul r="">', "<li>1</li>", "</ul>", ""]
    assert [(p[0], p[2]) for p in placeholders] == [("a", []), ("b", []), ("c", ["r"])]
    assert joined(result) == html.replace("<ul>", '<ul r="">').replace(
        '"c">', '"c" r="">')


def test_empty_root_attributes_still_split():
    html = '<p><template y-render-id="a"></template></p>'
    assert mark_html(html, [], PH) == (["<p>", "</p>"], [("a", '<template y-render-id="a"></template>', [])])


@pytest.mark.parametrize("args, message", [
    ((1, [], PH), "argument 'html': 'int' object cannot be cast as 'str'"),
    (("x", "ab", PH), "argument 'root_attributes': a 'str' cannot be taken as a list"),
    (("x", [1], PH), "argument 'root_attributes': 'int' object cannot be cast as 'str'"),
    (("x", [], None), "argument 'placeholder_attr': 'NoneType' object cannot be cast as 'str'"),
])
def test_argument_types(args, message):
    with pytest.raises(TypeError) as caught:
        mark_html(*args)
    assert str(caught.value).startswith(message)


def test_lone_surrogate_raises_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        mark_html("<p>\ud800", [], PH)


def test_keywords_and_tuple_root_attributes():
    assert mark_html(html="<p>", root_attributes=("a", "b"), placeholder_attr=PH) == (['<p a="" b="">'], [])
