"""transform_html: attributes added through the event reader and writer, tracked attributes, errors."""

import pytest

from yelmo_core import _native

transform = _native.html_transform.transform_html


def test_docstring_example():
    assert transform('<div data-id="123"><p>Hello</p></div>', ["data-root-id"], ["data-v-123"],
                     track_added_attributes_for_tags_with_this_attribute="data-id") == (
        '<div data-id="123" data-root-id="" data-v-123=""><p data-v-123="">Hello</p></div>',
        {"123": ["data-root-id", "data-v-123"]},
    )


@pytest.mark.parametrize("html, roots, alls, expected", [
    # Void elements come out self-closed, their end tags are dropped, and they do not nest.
    ("<br></br><p>z</p>", ["r"], ["a"], '<br r="" a=""/><p r="" a="">z</p>'),
    ('<img src="a"><input>', ["r"], ["a"], '<img src="a" r="" a=""/><input r="" a=""/>'),
    ("<div><br><p>x</p></div><p>y</p>", ["r"], [], '<div r=""><br/><p>x</p></div><p r="">y</p>'),
    ("<IMG src=a><P>b</P>", ["r"], [], '<IMG src=a r=""/><P r="">b</P>'),
    ("<div><br></br></div>", ["r"], [], '<div r=""><br/></div>'),
    # Insertion point: after everything written in the tag.
    ('<p a="1"  >t</p>', ["r"], [], '<p a="1"   r="">t</p>'),
    ("<a/><b></b>", ["r"], [], '<a r=""/><b r=""></b>'),
    ("<br />", ["r"], [], '<br  r=""/>'),
    ("<img src=a/>", ["r"], [], '<img src=a r=""/>'),
    # Names are added as given: no escaping, no check against existing attributes.
    ('<p r="1">', ["r"], ["r", 'x"y'], '<p r="1" r="" r="" x"y="">'),
    # A stray end tag (the reader matched it with an open void tag) makes the depth negative.
    ("<br></p><p>x</p><p>y</p>", ["r"], [], '<br r=""/></p><p>x</p><p>y</p>'),
    ("<br></p><p><p>y", ["r"], [], '<br r=""/></p><p><p r="">y'),
    # Elements left open are fine.
    ("<div><p>", ["r"], ["a"], '<div r="" a=""><p a="">'),
    ("", ["r"], ["a"], ""),
    # A quote opens a value only right after "=": an apostrophe inside an unquoted value is text,
    # a quote elsewhere opens nothing, a quoted ">" does not end the tag.
    ("<p title=don't>x</p>", ["r"], [], "<p title=don't r=\"\">x</p>"),
    ('<p "a>b">', ["r"], [], '<p "a r="">b">'),
    ('<p a="x>y">z</p>', ["r"], [], '<p a="x>y" r="">z</p>'),
    # Any "<" begins markup.
    ("< b>", ["r"], [], '< b r="">'),
])
def test_added_attributes(html, roots, alls, expected):
    assert transform(html, roots, alls) == (expected, {})


@pytest.mark.parametrize("html, expected", [
    ("\ufeff<p>a</p>", "<p>a</p>"),
    ("\ufeff\ufeffa", "\ufeffa"),
    ("a\ufeff", "a\ufeff"),
    ("<!doctype html>", "<!DOCTYPE html>"),
    ("<!DOCTYPE   html >", "<!DOCTYPE html >"),
    ("<!DocType\n\fhtml>", "<!DOCTYPE html>"),
    ("<!DOCTYPEhtml>", "<!DOCTYPE html>"),
    ("<span>a</span >", "<span>a</span>"),
    ("<span>a</span\t\n\f\r >", "<span>a</span>"),
    # Unchanged: whitespace and quoting inside tags, comments, CDATA, instructions, references.
    ("<p  a = 'x'\tb=\"y\" c=d e>t</p >", "<p  a = 'x'\tb=\"y\" c=d e>t</p>"),
    ("<!-- a -- b --><!----><![CDATA[ <x> & ]]><?xml version=\"1.0\"?><?pi x?><??>",
     "<!-- a -- b --><!----><![CDATA[ <x> & ]]><?xml version=\"1.0\"?><?pi x?><??>"),
    ("a &amp; &nbsp; & &#x20; &; b", "a &amp; &nbsp; & &#x20; &; b"),
    ("é<p é='ü'>€😀</p>", "é<p é='ü'>€😀</p>"),
])
def test_normalisation(html, expected):
    assert transform(html, [], []) == (expected, {})


@pytest.mark.parametrize("html, roots, alls, expected", [
    ("<script>if (a<b && c>d) f()</script>", ["k"], [], '<script k="">if (a<b && c>d) f()</script>'),
    ("<script>a < b</script><p>x</p>", ["r"], ["a"], '<script r="" a="">a < b</script><p r="" a="">x</p>'),
    ("<style>p>a{}</style><textarea><p>x</p></textarea><title>a<b</title>", [], ["a"],
     '<style a="">p>a{}</style><textarea a=""><p>x</p></textarea><title a="">a<b</title>'),
    ("<SCRIPT>x</scripts></script\n><i>", ["r"], [], '<SCRIPT r="">x</scripts></script><i r="">'),
    ("<script>never closed <p>", ["r"], [], '<script r="">never closed <p>'),
    ("<script/><p>x</p>", ["r"], [], '<script r=""/><p r="">x</p>'),
    ("<div><script></script></div>", ["r"], ["a"], '<div r="" a=""><script a=""></script></div>'),
    ("<script><!-- </script>", ["r"], [], '<script r=""><!-- </script>'),
])
def test_raw_text_bodies_are_copied_unchanged(html, roots, alls, expected):
    assert transform(html, roots, alls) == (expected, {})


def test_raw_text_end_tag_still_checked():
    assert transform("<script>x</script>", [], [], check_end_names=True) == ("<script>x</script>", {})
    with pytest.raises(ValueError, match=r"^ill-formed document: expected `</script>`, but `</SCRIPT>` was found$"):
        transform("<script>x</SCRIPT>", [], [], check_end_names=True)


S = "syntax error: "
I = "ill-formed document: "
TAG = S + "tag not closed: `>` not found before end of input"
COMMENT = S + "comment not closed: `-->` not found before end of input"
CDATA = S + "CDATA not closed: `]]>` not found before end of input"
DOCTYPE = S + "DOCTYPE not closed: `>` not found before end of input"
PI = S + "processing instruction or xml declaration not closed: `?>` not found before end of input"
UNKNOWN = S + "unknown or missed symbol in markup"
NO_NAME = I + "`<!DOCTYPE>` declaration does not contain a name of a document type"


@pytest.mark.parametrize("html, message", [
    ("<div", TAG),
    ("a < b", TAG),
    ("<", TAG),
    ("<p>x<", TAG),
    ("</div", TAG),
    ('<div a="x>', TAG),
    ("<div a='x>y", TAG),
    ("<!-- x", COMMENT),
    ("<!-->", COMMENT),
    ("<!-", COMMENT),
    ("<![CDATA[x]]", CDATA),
    ("<![CD", CDATA),
    ("<!DOCTYPE html", DOCTYPE),
    ("<!doc", DOCTYPE),
    ('<?xml version="1.0"', PI),
    ("<?>", PI),
    ("<!x>", UNKNOWN),
    ("<!-x->", UNKNOWN),
    ("<![cdata[x]]>", UNKNOWN),
    ("<!", UNKNOWN),
    ("<!DOCTYPE>", NO_NAME),
    ("<!DOCTYPE \n >", NO_NAME),
    ("</div>", I + "close tag `</div>` does not match any open tag"),
    ("<p></p></p>", I + "close tag `</p>` does not match any open tag"),
    ("</br>", I + "close tag `</br>` does not match any open tag"),
    ("<a/></a >", I + "close tag `</a>` does not match any open tag"),
])
def test_reader_errors(html, message):
    with pytest.raises(ValueError) as caught:
        transform(html, ["r"], ["a"])
    assert str(caught.value) == message


@pytest.mark.parametrize("html, passes, message", [
    ("<div></span>", False, "expected `</div>`, but `</span>` was found"),
    ("<div></DIV>", False, "expected `</div>`, but `</DIV>` was found"),
    ("<div><br></div>", False, "expected `</br>`, but `</div>` was found"),
    ("<span>a</span\v>", False, "expected `</span>`, but `</span\v>` was found"),  # vertical tab is no space
    ("<p>a</p >", True, None),
    ("<div><br/></div>", True, None),
    ("<div\fclass=a><br></br></div>", True, None),
    ("<div><p>open", True, None),
])
def test_check_end_names(html, passes, message):
    transform(html, [], [])  # never an error without the check
    if passes:
        transform(html, [], [], check_end_names=True)
    else:
        with pytest.raises(ValueError) as caught:
            transform(html, [], [], check_end_names=True)
        assert str(caught.value) == I + message


def tracked(html, roots=("r",), alls=("a",), name="data-id"):
    return transform(html, list(roots), list(alls), track_added_attributes_for_tags_with_this_attribute=name)[1]


@pytest.mark.parametrize("html, roots, alls, expected", [
    ('<p DATA-ID="1">', ["r"], ["a"], {}),
    ("<p data-id=1>", ["r"], ["a"], {}),
    ("<p data-id>", ["r"], ["a"], {}),
    ('<div><p data-id="1"></p></div>', ["r"], [], {"1": []}),
    ('<p data-id="1"></p><p data-id="2"></p><div><i data-id="1"></i></div>', ["r"], ["a"],
     {"1": ["a"], "2": ["r", "a"]}),
    ("<p data-id = 'v' data-id=\"w\">", [], [], {"v": []}),
    ('<p data-id="a>b">', [], [], {"a>b": []}),
    ('<p data-id="&amp;é">', [], [], {"&amp;é": []}),
    ('<p a=1 b c="x" =d data-id="7">', [], [], {"7": []}),
    ('<br data-id="3"><x data-id="4"/>', ["r"], [], {"3": ["r"], "4": ["r"]}),
    # An added attribute with the tracked name is found with the empty value.
    ("<p>", ["data-id"], ["a"], {"": ["data-id", "a"]}),
    ("<div><p></p></div>", [], ["data-id"], {"": ["data-id"]}),
    # A name already walked past (even malformed) makes a later one a repeat, which is skipped.
    ('<p data-id data-id="2">', [], [], {}),
    ("<p data-id=1>", [], ["data-id"], {}),
    ('<p data-id="1">', [], ["data-id"], {"1": ["data-id"]}),
    # Attributes start after the first whitespace of the tag.
    ('<p/data-id="1">', [], [], {}),
])
def test_tracked_attributes(html, roots, alls, expected):
    assert tracked(html, roots, alls) == expected


def test_tracked_value_seen_again_keeps_its_position():
    result = tracked('<p data-id="b"></p><p data-id="a"></p><div><p data-id="b"></p></div>')
    assert list(result.items()) == [("b", ["a"]), ("a", ["r", "a"])]


def test_tracking_off_or_empty_input():
    assert transform("", [], [], track_added_attributes_for_tags_with_this_attribute="data-id") == ("", {})
    assert transform('<p data-id="1">', [], [], track_added_attributes_for_tags_with_this_attribute=None) == (
        '<p data-id="1">', {})


@pytest.mark.parametrize("call, message", [
    (lambda: transform(1, [], []), "argument 'html': 'int' object cannot be cast as 'str'"),
    (lambda: transform("", "ab", []),
     "argument 'root_attributes': a 'str' cannot be taken as a list: pass a list or tuple of items"),
    (lambda: transform("", [], [None]), "argument 'all_attributes': 'NoneType' object cannot be cast as 'str'"),
    (lambda: transform("", [], [], check_end_names=1),
     "argument 'check_end_names': 'int' object cannot be cast as 'bool'"),
    (lambda: transform("", [], [], track_added_attributes_for_tags_with_this_attribute=1),
     "argument 'track_added_attributes_for_tags_with_this_attribute': 'int' object cannot be cast as 'str'"),
    (lambda: transform("", [], [], True), "transform_html() takes 3 positional arguments but 4 were given"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message
