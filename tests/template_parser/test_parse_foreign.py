"""Projected parses with foreign spans: option validation, masking, foreign elements in text, the
position rules inside tags and attribute values, and the claim check."""

import pytest

from parse_helpers import element_kinds, failure, node_of, parse, tp

ForeignSpan, ParseOptions = tp.ForeignSpan, tp.ParseOptions


def span(source, piece, provider="outside", ordinal=0, control=False, occurrence=0):
    start = source.encode().index(piece.encode())
    for _ in range(occurrence):
        start = source.encode().index(piece.encode(), start + 1)
    return ForeignSpan(start, start + len(piece.encode()), provider, ordinal, control)


def with_spans(source, *spans, **kwargs):
    return parse(source, options=ParseOptions(list(spans)), **kwargs)


def foreign_failure(source, *spans):
    return failure(source, options=ParseOptions(list(spans)))


def test_projected_slice_positions_are_root_positions():
    root = "0123456789abc\n{{ a }}<p>x</p>"
    source = root[10:]
    t = parse(source, options=ParseOptions([], 10, root))
    text = t.elements[0][0]
    assert (text.token.start_index, text.token.line_col) == (10, (1, 11))
    expr = t.elements[1][0]
    assert (expr.token.start_index, expr.token.line_col) == (14, (2, 1))


def test_projected_grammar_failure_is_rebased():
    root = "xxxxx{{ a "
    exc, _ = failure(root[5:], options=ParseOptions([], 5, root), error=SyntaxError)
    assert exc.diagnostic.start_index == 10


@pytest.mark.parametrize("options, input, message", [
    (ParseOptions([], 5), "1234567", "Projected template range 5..12 is invalid for 7 root-source bytes"),
    (ParseOptions([], 0, "abcd"), "abx", "Projected template input does not match root_source bytes 0..3"),
    (ParseOptions([ForeignSpan(0, 1, "")]), "abc", "Foreign span provider must be a non-empty string"),
    (ParseOptions([ForeignSpan(2, 2, "p")]), "abc",
     'Foreign span for provider "p" must satisfy start_byte < end_byte, got 2..2'),
    (ParseOptions([ForeignSpan(1, 9, "p")]), "abc", 'Foreign span for provider "p" is out of bounds for 3 source bytes: 1..9'),
    (ParseOptions([ForeignSpan(1, 2, 'a"b')]), "éa",
     'Foreign span for provider "a\\"b" must begin and end on UTF-8 boundaries: 1..2'),
    (ParseOptions([ForeignSpan(0, 1, "p")], 1, "xabc"), "abc",
     'Foreign span for provider "p" falls outside projected template bytes 1..4: 0..1'),
    (ParseOptions([ForeignSpan(0, 1, "p"), ForeignSpan(0, 1, "p")]), "abc",
     'Foreign span claim ID is duplicated for provider "p", ordinal 0'),
    (ParseOptions([ForeignSpan(0, 2, "p"), ForeignSpan(0, 2, "q")]), "abc",
     'Foreign spans overlap: provider "p" owns 0..2, provider "q" owns 0..2'),
    # Out of document order: judged in sorted order, claims compared across the whole list.
    (ParseOptions([ForeignSpan(2, 3, "p", 7), ForeignSpan(0, 1, "q", 7), ForeignSpan(1, 2, "p", 7)]), "abc",
     'Foreign span claim ID is duplicated for provider "p", ordinal 7'),
    (ParseOptions([ForeignSpan(1, 3, "q"), ForeignSpan(0, 2, "p", 1)]), "abc",
     'Foreign spans overlap: provider "p" owns 0..2, provider "q" owns 1..3'),
])
def test_projection_refusals(options, input, message):
    exc, text = failure(input, options=options, error=ValueError)
    assert text == message
    assert exc.diagnostic.code == "yelmo.parse.value"


def test_unordered_spans_with_shared_ordinals_across_providers_are_accepted():
    t = with_spans("ab", ForeignSpan(1, 2, "p", 0), ForeignSpan(0, 1, "q", 0))
    assert [e[0].token.content for e in t.elements] == ["a", "b"]


@pytest.mark.parametrize("provider, quoted", [
    ('q"\\\t\r\n', '"q\\"\\\\\\t\\r\\n"'),
    ("a\x00\x1f\x7f\x85b", '"a\\u{0}\\u{1f}\\u{7f}\\u{85}b"'),  # Cc
    ("a\u00ad\u200b\u2060\ufeffb", '"a\\u{ad}\\u{200b}\\u{2060}\\u{feff}b"'),  # Cf
    ("a\u2028\u2029b", '"a\\u{2028}\\u{2029}b"'),  # Zl, Zp
    ("a\ue000\U000f0000b", '"a\\u{e000}\\u{f0000}b"'),  # Co
    ("a\u0378\U0010fffeb", '"a\\u{378}\\u{10fffe}b"'),  # Cn
    ("é\u00a0 z→😀", '"é\u00a0 z→😀"'),  # printable, spaces included, stay as they are
])
def test_provider_quoted_form_escapes_unprintable_characters(provider, quoted):
    _, text = failure("abc", options=ParseOptions([ForeignSpan(2, 2, provider)]), error=ValueError)
    assert text == f"Foreign span for provider {quoted} must satisfy start_byte < end_byte, got 2..2"


def test_spans_in_text_become_foreign_elements_and_keep_their_characters():
    source = "a {% if x %} b"
    t = with_spans(source, span(source, "{% if x %}", control=True))
    assert element_kinds(t) == ["TemplateElement_Text", "TemplateElement_Foreign", "TemplateElement_Text"]
    part = t.elements[1][0]
    assert (part.token.content, part.provider, part.ordinal, part.may_control_body) == ("{% if x %}", "outside", 0, True)


def test_masking_keeps_line_breaks():
    source = "a\r\nb {{ x }}"
    t = with_spans(source, ForeignSpan(0, 4, "p"))
    assert t.elements[-1][0].token.line_col == (2, 3)


def test_span_over_a_whole_expression_is_foreign():
    source = "x {{ a }} y"
    t = with_spans(source, span(source, "{{ a }}"))
    assert element_kinds(t)[1] == "TemplateElement_Foreign"
    assert t.used_variables == []


@pytest.mark.parametrize("source, piece, message", [
    ("x {{ a }} y", "a", "FOREIGN_SPAN_UNSUPPORTED_POSITION: foreign source must own the complete template expression"),
    ("x {# a #} y", "a", 'FOREIGN_SPAN_UNSUPPORTED_POSITION: provider "outside" span 5..6 has no supported Yelmo source '
                         "owner"),
    ("text <div", "div", 'FOREIGN_SPAN_UNSUPPORTED_POSITION: provider "outside" span 6..9 cannot own a tag name'),
    ('<div y-if="a" {{ s }}></div>', "{{ s }}",
     "FOREIGN_SPAN_UNSUPPORTED_POSITION: a foreign raw start tag cannot also use Yelmo dynamic or extension-owned "
     "attributes"),
    ('<div data-YEV-x="1" {{ s }}></div>', "{{ s }}",
     "FOREIGN_SPAN_UNSUPPORTED_POSITION: a foreign raw start tag cannot also use Yelmo dynamic or extension-owned "
     "attributes"),
    ('<y-card a="1" {{ s }}></y-card>', "{{ s }}",
     "FOREIGN_SPAN_UNSUPPORTED_POSITION: foreign source cannot create or remove component inputs between attributes"),
    ("<div {{ s }}/>", "{{ s }}",
     "FOREIGN_SPAN_UNSUPPORTED_POSITION: foreign source on a non-void self-closing tag would bypass Yelmo's expansion "
     "semantics"),
    ('<div ab="1"></div>', "b",
     "FOREIGN_SPAN_UNSUPPORTED_POSITION: foreign source cannot own a tag name, attribute name, or partial attribute"),
    ('<div y-show="{{ s }}"></div>', "{{ s }}",
     "FOREIGN_SPAN_UNSUPPORTED_POSITION: a Yelmo expression attribute cannot contain foreign source"),
    ('<div #y-key="{{ s }}"></div>', "{{ s }}",
     "FOREIGN_SPAN_UNSUPPORTED_POSITION: framework metadata attributes remain Yelmo-owned expressions"),
])
def test_foreign_position_refusals(source, piece, message):
    assert foreign_failure(source, span(source, piece))[1] == message


def test_tag_name_check_needs_an_open_tag():
    for source in ("a > {{x}}", "a <b></b> {{x}}", "plain {{x}}"):
        with_spans(source, span(source, "{{x}}"))


def test_static_attribute_value_span_is_claimed_once():
    source = '<div class="{{ c }}" {{ s }}><br {{ t }}></div>'
    t = with_spans(source, span(source, "{{ c }}"), span(source, "{{ s }}", ordinal=1), span(source, "{{ t }}", ordinal=2))
    node = node_of(t.elements[0])
    assert [p.token.content for p in node.start_tag.attrs[0].foreign_parts] == ["{{ c }}"]
    assert [p.token.content for p in node.start_tag.foreign_parts] == ["{{ s }}"]
    br = node_of(node.body.elements[0])
    assert [p.ordinal for p in br.start_tag.foreign_parts] == [2]


@pytest.mark.parametrize("source, piece", [
    ('<y-card title="{{ t }}"></y-card>', "{{ t }}"),
    ('<div y-content="<>a {% x %} b</>"></div>', "{% x %}"),
])
def test_span_inside_a_component_static_value_or_a_template_value(source, piece):
    node = node_of(with_spans(source, span(source, piece)).elements[0])
    assert node.start_tag.attrs[0].foreign_parts[0].token.content == piece


def test_span_in_a_raw_block_splits_its_body():
    source = "<y-raw>a {{ z }} b</y-raw>"
    node = node_of(with_spans(source, span(source, "{{ z }}")).elements[0])
    assert [type(e).__name__ for e in node.body.elements] == [
        "TemplateElement_Text", "TemplateElement_Foreign", "TemplateElement_Text"]


def test_non_controlling_foreign_content_next_to_fills():
    source = '<y-card><y-fill name="a"></y-fill>{% x %}</y-card>'
    _, text = foreign_failure(source, span(source, "{% x %}"))
    assert text.startswith("Non-controlling foreign content cannot appear next to '<y-fill>' tags.")
    with_spans(source, span(source, "{% x %}", control=True))
