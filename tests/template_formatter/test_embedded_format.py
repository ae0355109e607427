"""The embedded-format plan: preparation (requests, notices, the id) and finishing (reply checks,
composition at the plan's indentation, verification of the composed text)."""

import hashlib

import pytest

from yelmo_core import _native

tf = _native.template_formatter
TemplateFormatError = tf.TemplateFormatError

INTERPOLATION = ("yelmo.format.embedded-interpolation-unsupported",
                 "embedded body contains Yelmo interpolation or comment syntax without a context-safe placeholder "
                 "adapter")
ALTERNATE = ("yelmo.format.embedded-language-unsupported", "embedded body has an alternate or dynamic language")
MULTILINE = ("yelmo.format.embedded-language-unsupported",
             "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely")
SENTINEL = ("yelmo.format.embedded-language-unsupported",
            "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely")
SUPPRESSED = ("yelmo.format.embedded-suppressed", "embedded body is protected by a formatter directive")


def plan_id(text):
    return "sha256:" + hashlib.sha256(b"yelmo-embedded-format-plan-v1\0" + text.encode()).hexdigest()


def test_plan_without_embedded_bodies():
    source = "<div><p>a</p></div>"
    plan = tf.prepare_embedded_format(source)
    assert plan.formatted_source == tf.format_template(source)
    assert plan.id == plan_id(plan.formatted_source)
    assert (plan.requests, plan.notices) == ([], [])
    assert tf.finish_embedded_format(plan, []) == (plan.formatted_source, [], [])
    assert tf.prepare_embedded_format("<div>\n<p>a</p></div>").id == plan.id


def test_plan_of_a_long_line_of_directive_tags_is_a_fixed_point():
    # Each start tag past the width goes multi-line and moves the next one right.
    plan = tf.prepare_embedded_format('<li y-for="x in xs">{{ x.y }}</li>' * 12)
    assert plan.formatted_source.count('y-for="x in xs"\n') == 9
    assert plan.formatted_source == tf.format_template(plan.formatted_source)
    again = tf.prepare_embedded_format(plan.formatted_source)
    assert (again.formatted_source, again.id, again.requests) == (plan.formatted_source, plan.id, [])


def test_requests_number_every_region_and_skip_blank_bodies():
    plan = tf.prepare_embedded_format("<div><script>  </script><style>\n    p { }\n</style></div>")
    [(region, language, context, body, normalized, (start, end), indent, newline)] = plan.requests
    assert (region, language, context, body, normalized, indent, newline) == \
        ("style-body-1", "css", "style-body", "\n    p { }\n", "p { }", 4, "\n")
    assert plan.formatted_source.encode()[start:end] == body.encode()
    assert plan.notices == []
    assert plan.requests == plan.requests and plan.requests is not plan.requests


@pytest.mark.parametrize("body, notice, language", [
    ("<script>a({{x}})</script>", INTERPOLATION, "javascript"),
    ("<script>a() {# c #}</script>", INTERPOLATION, "javascript"),
    ("<script type='text/x-template'>a</script>", ALTERNATE, None),
    ("<script>`a\nb`</script>", MULTILINE, "javascript"),
    ("<script>\n#!/bin/node\n</script>", SENTINEL, "javascript"),
    ("{# fmt: skip #}<script>a</script>", SUPPRESSED, "javascript"),
    ("{# fmt: off #}<script type='x'>{{a}}</script>", SUPPRESSED, None),
])
def test_unsuitable_bodies_become_notices(body, notice, language):
    plan = tf.prepare_embedded_format(body)
    assert plan.requests == []
    assert plan.notices == [notice + ("script-body-0", language)]


def test_request_indent_and_newline_follow_the_formatted_text():
    assert tf.prepare_embedded_format("<script>a()</script>").requests[0][6:] == (2, "\n")
    plan = tf.prepare_embedded_format("<div>\r<script>a()</script></div>\n")
    assert plan.requests[0][6:] == (4, "\r")
    assert tf.prepare_embedded_format("<script>x</script>#!").requests[0][4] == "x"


def test_prepare_refuses_a_template_that_does_not_format():
    with pytest.raises(TemplateFormatError) as info:
        tf.prepare_embedded_format("<div>")
    assert info.value.code == "yelmo.format.syntax"
    with pytest.raises(TypeError, match="source"):
        tf.prepare_embedded_format(1)


@pytest.fixture
def plan():
    return tf.prepare_embedded_format("<div><script>a()</script><style>p{}</style></div>")


def reply(plan, region, status="formatted", text=None, provider=None, message=None, plan_id=None):
    return (status, plan_id or plan.id, region, text, provider, message)


def test_formatted_bodies_are_placed_at_the_plan_indentation(plan):
    text, notices, providers = tf.finish_embedded_format(plan, [
        reply(plan, "script-body-0", text="call(a);\n\ncall(b);\n", provider="b"),
        reply(plan, "style-body-1", text="p {}", provider="a"),
    ])
    assert text == ("<div>\n  <script>\n    call(a);\n    \n    call(b);\n  </script>\n"
                    "  <style>\n    p {}\n  </style>\n</div>")
    assert (notices, providers) == ([], ["a", "b"])


def test_unchanged_unavailable_and_empty_replies(plan):
    text, notices, providers = tf.finish_embedded_format(plan, [
        reply(plan, "style-body-1", "unavailable", message="no css formatter"),
        reply(plan, "script-body-0", text="\n \n"),
    ])
    assert text == "<div>\n  <script></script>\n  <style>p{}</style>\n</div>"
    assert notices == [("yelmo.format.provider-unavailable", "no css formatter", "style-body-1", "css")]
    assert providers == []


@pytest.mark.parametrize("replies, message, ranged", [
    (lambda p: [reply(p, "script-body-0", "error", text="x", message="m"), reply(p, "style-body-1", "unchanged")],
     "an error embedded result cannot carry formatted output", False),
    (lambda p: [reply(p, "script-body-0", "unchanged", message=""), reply(p, "style-body-1", "unchanged")],
     "an unchanged embedded result cannot carry output fields", False),
    (lambda p: [reply(p, "script-body-0", "Formatted", text="x")],
     'unknown embedded result status "Formatted"', False),
    (lambda p: [reply(p, "script-body-0", "unchanged")], "embedded result count 1 does not match request count 2",
     False),
    (lambda p: [reply(p, "nope", "unchanged", plan_id="sha256:x"), reply(p, "style-body-1", "unchanged")],
     "embedded result belongs to a different plan", False),
    (lambda p: [reply(p, "script-body-0", "unchanged"), reply(p, "script-body-0", "unchanged")],
     'duplicate embedded result for "script-body-0"', False),
    (lambda p: [reply(p, "script-body-0", "unchanged"), reply(p, "style-body-9", "unchanged")],
     'unknown embedded region ID "style-body-9"', False),
    (lambda p: [reply(p, "script-body-0", "error", message="boom"), reply(p, "style-body-1", text="p {}")],
     'provider failed for "script-body-0": boom', True),
    (lambda p: [reply(p, "script-body-0", text="a('</SCRIPT>')"), reply(p, "style-body-1", "unchanged")],
     'provider output for "script-body-0" contains forbidden delimiter "</script"', True),
    (lambda p: [reply(p, "script-body-0", text="a() {# c"), reply(p, "style-body-1", "unchanged")],
     'provider output for "script-body-0" contains forbidden Yelmo delimiter "{#"', True),
    (lambda p: [reply(p, "script-body-0", text="`a\nb`"), reply(p, "style-body-1", "unchanged")],
     'provider output for "script-body-0" contains language bytes that cannot be reframed safely', True),
])
def test_reply_contract_violations(plan, replies, message, ranged):
    with pytest.raises(TemplateFormatError) as info:
        tf.finish_embedded_format(plan, replies(plan))
    error = info.value
    assert (error.code, error.message, error.diagnostic) == ("yelmo.format.provider-invalid", message, None)
    assert error.range == ((plan.requests[0][5]) if ranged else None)


def test_style_output_may_mention_the_script_end_tag(plan):
    text, _, _ = tf.finish_embedded_format(plan, [reply(plan, "script-body-0", "unchanged"),
                                                 reply(plan, "style-body-1", text="/* </script */ p {}")])
    assert "/* </script */ p {}" in text


def test_finish_argument_errors(plan):
    with pytest.raises(TypeError, match="plan"):
        tf.finish_embedded_format(object(), [])
    with pytest.raises(TypeError, match="results"):
        tf.finish_embedded_format(plan, "ab")
    with pytest.raises(TypeError, match="results"):
        tf.finish_embedded_format(plan, [("unchanged", plan.id, "script-body-0", None, None)])


def test_composed_text_that_is_no_fixed_point_is_refused():
    # Emptying the body joins the end tag to the start tag, which then counts toward its width and
    # would move the attribute onto its own line: the composed text is refused, not returned.
    source = "<style a='" + "v" * 86 + "'>p{}</style>"
    plan = tf.prepare_embedded_format(source)
    assert plan.formatted_source == source
    with pytest.raises(TemplateFormatError) as info:
        tf.finish_embedded_format(plan, [reply(plan, "style-body-0", text="")])
    assert info.value.code == "yelmo.format.provider-invalid"
    assert info.value.message == "composed embedded output changed the stable outer Yelmo layout"
    assert info.value.range is None
