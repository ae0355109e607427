"""Entry points that take nested or long input, the deep inputs they are tried with, and the child
process that runs them on small thread stacks.

Shared by the crash table (test_crash_table.py) and the fuzz driver (fuzz_driver.py). Imported in a
child interpreter only: a case that crashes takes the child with it, never the test session.

Run as a script it is the child: `crash_cases.py STACK CASE_ID...` runs each named case in a thread
of STACK bytes ("main": on the main thread) and writes one JSON line when a case starts and one
with its outcome when it ends, flushed at once, so that the parent can tell which case a signal
interrupted."""

import json
import sys
import threading

# An outcome's `kind`: "ok" (returned), "raised" (an Exception subclass), "fault" (any other
# BaseException: the module's panic exception InternalFault, SystemExit...).
# Exceptions that are not a clear answer to bad input even though they derive from Exception.
UNCLEAR_EXCEPTIONS = ("SystemError", "MemoryError")


def native():
    from yelmo_core import _native
    return _native


# --- entry points: each takes one text ----------------------------------------------------------

_CATALOG_REQUEST = {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "p", "source_locale": "en"}],
                    "catalogs": []}


def _request_with_source(source):
    request = dict(_CATALOG_REQUEST)
    request["catalogs"] = [{"path": "p/en.ftl", "package": "p", "layer": "app", "precedence": 0, "locale": "en",
                            "source": source}]
    return json.dumps(request)


_compiled = []


def compiled_catalog():
    """A small compiled catalog, made once per process (on first use, in whichever thread)."""
    if not _compiled:
        source = "m = Hello { $x }\nplain = Plain\n"
        _compiled.append(native().i18n.CatalogCompiler().compile(_request_with_source(source)))
    return _compiled[0]


def _compile_and_format(source):
    compiled = native().i18n.CatalogCompiler().compile(_request_with_source(source))
    results = []
    for message_id in sorted(json.loads(compiled.artifact_json())["manifest"].get("en", {})):
        try:
            results.append(compiled.format("en", message_id, '{"x": 1}'))
        except Exception as error:  # a clear refusal of this message; the others still run
            results.append(type(error).__name__)
    return results


def _text_catalog(source):
    catalog = native().i18n.TextCatalog("en", source, "o.ftl")
    return [catalog.format(entry[0]) for entry in catalog.entries()[:5] if entry[1]]


def _tree_walk(source):
    """Parses, then reads the whole tree back: repr, equality with itself and every body."""
    template = native().template_parser.parse_template(source)
    repr(template)
    assert template == template
    pending = [template]
    while pending:
        current = pending.pop()
        for element in current.elements:
            node = element[0] if type(element).__name__ == "TemplateElement_Node" else None
            if node is not None and type(node).__name__ == "Node_WithBody":
                pending.append(node.body)
    return True


def _json_value(text):
    """The value of a JSON text, or the text itself (a JSON string) when it is not one."""
    try:
        return json.loads(text)
    except ValueError:
        return text


def _entry_points():
    n = native()
    tp, tf, ht = n.template_parser, n.template_formatter, n.html_transform
    i18n = n.i18n
    return {
        "safe_eval": n.safe_eval.safe_eval,
        "parse_template": tp.parse_template,
        "compile_template": lambda s: tp.compile_template(tp.parse_template(s)),
        "format_template": tf.format_template,
        "prepare_embedded_format": tf.prepare_embedded_format,
        "tree_walk": _tree_walk,
        "browser_expression": lambda s: tp.analyze_browser_source(s, "expression"),
        "browser_statement": lambda s: tp.analyze_browser_source(s, "statement"),
        "component_source": tp.analyze_component_source,
        "component_members": tp.analyze_component_members,
        "component_scope_writes": tp.analyze_component_scope_writes,
        "transform_html": lambda s: ht.transform_html(s, ["data-r"], ["data-a"]),
        "transform_html_checked": lambda s: ht.transform_html(
            s, ["data-r"], ["data-a"], check_end_names=True,
            track_added_attributes_for_tags_with_this_attribute="id"),
        "mark_html": lambda s: ht.mark_html(s, ["data-r"], "y-render-id"),
        "scan_alpine_html": lambda s: ht.scan_alpine_html([s]),
        "analyze_source": lambda s: i18n.CatalogCompiler().analyze_source("a.ftl", s),
        "text_catalog": _text_catalog,
        "compile": _compile_and_format,
        "compile_request_json": lambda s: i18n.CatalogCompiler().compile(s),
        "compile_link_unit": lambda s: i18n.CatalogCompiler().compile_link_unit(_request_with_source(s)),
        "format_args_json": lambda s: compiled_catalog().format("en", "m", s),
        "resolve_rich_json": lambda s: compiled_catalog().resolve_rich_json("en", "m", s, "[]"),
        "canonical_json": lambda s: n.client_graph.canonical_json_and_revision(_json_value(s)),
    }


_entries = {}


def entry_point(name):
    if not _entries:
        _entries.update(_entry_points())
    return _entries[name]


ENTRY_NAMES = ["safe_eval", "parse_template", "compile_template", "format_template", "prepare_embedded_format",
               "tree_walk", "browser_expression", "browser_statement", "component_source", "component_members",
               "component_scope_writes", "transform_html", "transform_html_checked", "mark_html",
               "scan_alpine_html", "analyze_source", "text_catalog", "compile", "compile_request_json",
               "compile_link_unit", "format_args_json", "resolve_rich_json", "canonical_json"]

# Small valid inputs per entry point: the fuzz driver's seed corpus.
SEEDS = {
    "safe_eval": ["x", "a.b(c)[d]", "-x ** 2", "not a and b or c", "[x for x in y if x]", "f(*a, **k)",
                  "lambda a, b=1: a + b", "a if b else c", "{'k': (1, 2.5, 'v')}", "f'{x!r:>{w}}'", "(y := 1)",
                  "a < b <= c", "x[1:2, ::3]", "t'{a}'"],
    "parse_template": ["<div>{{ x }}</div>", "<p a=\"{{ v }}\" b='c'>t</p>", "{# c #}<br>",
                       "<div y-if=\"a\">{{ b }}</div>", "<li y-for=\"x in xs\">{{ x.y }}</li>",
                       "<y-C><y-fill name=\"s\" data=\"{a, **r}\">{{ a }}</y-fill></y-C>",
                       "<y-slot name=\"s\">d</y-slot>", "<script>let a = 1;</script>", "<!-- c --><hr/>",
                       "<div :class=\"{a: b}\" @click=\"f($event)\" x-data=\"{o: 1}\"></div>"],
    "browser_expression": ["a + b", "({a: 1, b: [c, d]})", "f(x => x.y)", "a ? b : c", "`t${u}`", "$refs.x"],
    "browser_statement": ["a = 1; b()", "if (a) { b = c } else d()", "for (let i of xs) f(i)",
                          "async () => { await x }"],
    "component_source": ["{ count: 0, inc() { this.count++ } }", "$component({ a: 1, get b() { return 2 } })",
                         "() => ({ x: [1, 2] })"],
    "transform_html": ["<div><p>a</p><br></div>", "<!DOCTYPE html><html><body id=\"x\">t</body></html>",
                       "<ul><li>1<li>2</ul>", "<script>if (a < b) {}</script><!-- c -->", "<?pi x?><![CDATA[a]]>"],
    "scan_alpine_html": ["<div x-data=\"{}\" :a=\"b\" @c=\"d\"></div>", "<p>no</p>", "<!-- x-a --><b x-on:y></b>"],
    "analyze_source": ["m = Hello { $x }\n", "-t = T\n    .a = A\nm = { -t.a }\n",
                       "m = { $n ->\n    [one] One\n   *[other] { NUMBER($n) } many\n}\n",
                       "# @param {number} $n - n\nm = { $n }\n    .title = T\n"],
    "format_args_json": ['{"x": 1}', '{"x": "s"}', '{"x": [1, {"y": null}]}', '{}'],
    "canonical_json": ['{"b": 1, "a": [true, null, 2.0]}', '[1, "x", {"k": []}]', '"s"'],
}
for _name in ("compile_template", "format_template", "prepare_embedded_format", "tree_walk"):
    SEEDS[_name] = SEEDS["parse_template"]
for _name in ("component_members", "component_scope_writes"):
    SEEDS[_name] = SEEDS["component_source"] + ["this.a = 1", "$component.x.y = 2"]
for _name in ("transform_html_checked", "mark_html"):
    SEEDS[_name] = SEEDS["transform_html"] + ["<div><template y-render-id=\"c1\"> </template></div>"]
for _name in ("text_catalog", "compile", "compile_link_unit"):
    SEEDS[_name] = SEEDS["analyze_source"]
SEEDS["resolve_rich_json"] = SEEDS["format_args_json"]
SEEDS["compile_request_json"] = [json.dumps(_CATALOG_REQUEST), _request_with_source("m = M\n")]


# --- the crash table's cases --------------------------------------------------------------------

def _nested_placeables(depth, leaf="$x"):
    return "m = " + "{ " * depth + leaf + " }" * depth + "\n"


def _nested_selects(depth):
    return "m = " + "{ $x ->\n *[a] " * depth + "v" + "\n}" * depth + "\n"


def _nested_calls(depth):
    return "m = { " + "NUMBER(" * depth + "$x" + ")" * depth + " }\n"


def _reference_chain(length):
    lines = [f"m{i} = {{ m{i + 1} }}" for i in range(length)] + [f"m{length} = end"]
    return "\n".join(lines) + "\n"


def _term_chain(length):
    lines = ["m = { -t0 }"] + [f"-t{i} = {{ -t{i + 1} }}" for i in range(length)] + [f"-t{length} = end"]
    return "\n".join(lines) + "\n"


def _deep_json_array(depth):
    return "[" * depth + "]" * depth


def _deep_json_object(depth):
    return '{"a":' * depth + "1" + "}" * depth


def _deep_request(depth):
    request = json.dumps(_CATALOG_REQUEST)
    return request[:-1] + ', "formats": ' + _deep_json_object(depth) + "}"


# (group, case id, entry point, input builder). Inputs are built in the child, so ids stay short.
TEXT_CASES = [
    # expressions
    ("expressions", "power-3000", "safe_eval", lambda: "x" + "**x" * 3000),
    ("expressions", "power-100000", "safe_eval", lambda: "x" + "**x" * 100000),
    ("expressions", "unary-minus-100000", "safe_eval", lambda: "-" * 100000 + "x"),
    ("expressions", "not-50000", "safe_eval", lambda: "not " * 50000 + "x"),
    ("expressions", "await-tilde-mix-30000", "safe_eval", lambda: "-~+" * 30000 + "x"),
    ("expressions", "parens-400", "safe_eval", lambda: "(" * 400 + "x" + ")" * 400),
    ("expressions", "parens-100000", "safe_eval", lambda: "(" * 100000 + "x" + ")" * 100000),
    ("expressions", "lists-400", "safe_eval", lambda: "[" * 400 + "]" * 400),
    ("expressions", "dicts-300", "safe_eval", lambda: "{1:" * 300 + "1" + "}" * 300),
    ("expressions", "calls-400", "safe_eval", lambda: "f(" * 400 + ")" * 400),
    ("expressions", "subscripts-400", "safe_eval", lambda: "x[" * 400 + "0" + "]" * 400),
    ("expressions", "lambdas-3000", "safe_eval", lambda: "lambda: " * 3000 + "1"),
    ("expressions", "conditionals-3000", "safe_eval", lambda: "a if b else " * 3000 + "c"),
    ("expressions", "walrus-parens-300", "safe_eval", lambda: "(y := " * 300 + "1" + ")" * 300),
    ("expressions", "fstring-nesting", "safe_eval", lambda: "f'{" * 30 + "x" + "}'" * 30),
    ("expressions", "attribute-chain-100000", "safe_eval", lambda: "x" + ".a" * 100000),
    ("expressions", "sum-100000", "safe_eval", lambda: "1" + "+1" * 100000),
    ("expressions", "comparison-chain-50000", "safe_eval", lambda: "a" + "<a" * 50000),
    ("expressions", "invalid-utf8-cut", "safe_eval", lambda: "0x\u00e9"),
    # templates
    ("templates", "expr-power-3000", "parse_template", lambda: "{{ x" + "**x" * 3000 + " }}"),
    ("templates", "expr-parens-400", "parse_template", lambda: "{{ " + "(" * 400 + "x" + ")" * 400 + " }}"),
    ("templates", "div-300", "parse_template", lambda: "<div>" * 300 + "</div>" * 300),
    ("templates", "div-600", "parse_template", lambda: "<div>" * 600 + "</div>" * 600),
    ("templates", "div-1023", "parse_template", lambda: "<div>" * 1023 + "</div>" * 1023),
    ("templates", "div-2000", "parse_template", lambda: "<div>" * 2000 + "</div>" * 2000),
    ("templates", "y-if-400", "parse_template", lambda: '<div y-if="a">{{ v }}' * 400 + "</div>" * 400),
    ("templates", "y-for-300", "parse_template", lambda: "".join(
        f'<li y-for="x{i} in x{i - 1}">' for i in range(300)) + "{{ x299 }}" + "</li>" * 300),
    ("templates", "unclosed-div-3000", "parse_template", lambda: "<div>" * 3000),
    ("templates", "attr-expr-power", "parse_template", lambda: '<p y-if="x' + "**x" * 3000 + '"></p>'),
    ("templates", "y-for-clause-parens", "parse_template", lambda: '<p y-for="x in ' + "(" * 400 + "y" + ")" * 400
     + '"></p>'),
    ("templates", "alpine-attr-deep", "parse_template", lambda: '<p :a="' + "(" * 400 + "a" + ")" * 400 + '"></p>'),
    ("templates", "fill-nesting-200", "parse_template", lambda: '<y-C><y-fill name="s">' * 200
     + "x" + "</y-fill></y-C>" * 200),
    ("templates", "invalid-utf8-cut", "parse_template", lambda: "{{ 0x\u00e9 }}"),
    ("templates", "compile-div-300", "compile_template", lambda: "<div>" * 300 + "</div>" * 300),
    ("templates", "compile-div-1023", "compile_template", lambda: "<div>" * 1023 + "</div>" * 1023),
    ("templates", "compile-y-if-400", "compile_template", lambda: '<div y-if="a">{{ v }}' * 400 + "</div>" * 400),
    ("templates", "format-div-150", "format_template", lambda: "<div>" * 150 + "x" + "</div>" * 150),
    ("templates", "format-div-lines-300", "format_template", lambda: "<div>\n" * 300 + "x\n" + "</div>\n" * 300),
    ("templates", "format-expr-power-3000", "format_template", lambda: "{{ x" + "**x" * 3000 + " }}"),
    ("templates", "format-expr-parens-400", "format_template", lambda: "{{ " + "(" * 400 + "x" + ")" * 400 + " }}"),
    ("templates", "format-expr-lists-300", "format_template", lambda: "{{ " + "[" * 300 + "]" * 300 + " }}"),
    ("templates", "embedded-div-150", "prepare_embedded_format", lambda: "<div>" * 150 + "<script>a()</script>"
     + "</div>" * 150),
    # trees built by parsing, then read back
    ("trees", "parsed-div-300-walk", "tree_walk", lambda: "<div>" * 300 + "</div>" * 300),
    ("trees", "parsed-div-1000-walk", "tree_walk", lambda: "<div>" * 1000 + "</div>" * 1000),
    # JavaScript
    ("javascript", "object-150-expression", "browser_expression", lambda: "({a:" * 150 + "1" + "})" * 150),
    ("javascript", "object-3000-expression", "browser_expression", lambda: "({a:" * 3000 + "1" + "})" * 3000),
    ("javascript", "parens-400-expression", "browser_expression", lambda: "(" * 400 + "a" + ")" * 400),
    ("javascript", "parens-400-statement", "browser_statement", lambda: "(" * 400 + "a" + ")" * 400),
    ("javascript", "parens-100000-expression", "browser_expression", lambda: "(" * 100000 + "a" + ")" * 100000),
    ("javascript", "arrays-400-expression", "browser_expression", lambda: "[" * 400 + "]" * 400),
    ("javascript", "unary-100000-expression", "browser_expression", lambda: "!" * 100000 + "a"),
    ("javascript", "arrows-3000-expression", "browser_expression", lambda: "a=>" * 3000 + "a"),
    ("javascript", "ternary-3000-expression", "browser_expression", lambda: "a?b:" * 3000 + "c"),
    ("javascript", "assign-3000-expression", "browser_expression", lambda: "a=" * 3000 + "b"),
    ("javascript", "template-literal-200", "browser_expression", lambda: "`${" * 200 + "a" + "}`" * 200),
    ("javascript", "member-chain-100000", "browser_expression", lambda: "a" + ".b" * 100000),
    ("javascript", "blocks-400-statement", "browser_statement", lambda: "{" * 400 + "}" * 400),
    ("javascript", "ifs-3000-statement", "browser_statement", lambda: "if(a)" * 3000 + ";"),
    ("javascript", "functions-300-statement", "browser_statement", lambda: "function f(){" * 300 + "}" * 300),
    ("javascript", "parens-400-component", "component_source", lambda: "(" * 400 + "a" + ")" * 400),
    ("javascript", "arrays-400-component", "component_source", lambda: "[" * 400 + "]" * 400),
    ("javascript", "calls-400-component", "component_source", lambda: "a(" * 400 + ")" * 400),
    ("javascript", "object-150-component", "component_source", lambda: "({a:" * 150 + "1" + "})" * 150),
    ("javascript", "parens-400-members", "component_members", lambda: "(" * 400 + "a" + ")" * 400),
    ("javascript", "arrays-400-members", "component_members", lambda: "[" * 400 + "]" * 400),
    ("javascript", "calls-400-members", "component_members", lambda: "a(" * 400 + ")" * 400),
    ("javascript", "parens-400-scope-writes", "component_scope_writes", lambda: "(" * 400 + "a" + ")" * 400),
    ("javascript", "arrays-400-scope-writes", "component_scope_writes", lambda: "[" * 400 + "]" * 400),
    ("javascript", "calls-400-scope-writes", "component_scope_writes", lambda: "a(" * 400 + ")" * 400),
    ("javascript", "functions-300-scope-writes", "component_scope_writes",
     lambda: "function f(){" * 300 + "this.a=1" + "}" * 300),
    # HTML
    ("html", "transform-div-300", "transform_html", lambda: "<div>" * 300 + "</div>" * 300),
    ("html", "transform-div-100000", "transform_html", lambda: "<div>" * 100000 + "</div>" * 100000),
    ("html", "transform-checked-div-100000", "transform_html_checked", lambda: "<div>" * 100000 + "</div>" * 100000),
    ("html", "transform-unclosed-100000", "transform_html", lambda: "<div>" * 100000),
    ("html", "transform-long-attribute", "transform_html", lambda: '<p a="' + "x" * 1000000 + '">'),
    ("html", "mark-div-100000", "mark_html", lambda: "<div>" * 100000 + "</div>" * 100000),
    ("html", "mark-placeholders-20000", "mark_html", lambda: '<div><template y-render-id="c"> </template>' * 20000),
    ("html", "scan-div-100000", "scan_alpine_html", lambda: "<div>" * 100000 + "</div>" * 100000),
    ("html", "scan-attributes-100000", "scan_alpine_html", lambda: "<p " + "a " * 100000 + "x-b>"),
    # Fluent sources
    ("fluent", "analyze-placeables-150", "analyze_source", lambda: _nested_placeables(150)),
    ("fluent", "analyze-placeables-3000", "analyze_source", lambda: _nested_placeables(3000)),
    ("fluent", "analyze-selects-300", "analyze_source", lambda: _nested_selects(300)),
    ("fluent", "analyze-calls-400", "analyze_source", lambda: _nested_calls(400)),
    ("fluent", "analyze-reference-chain-3000", "analyze_source", lambda: _reference_chain(3000)),
    ("fluent", "text-catalog-placeables-150", "text_catalog", lambda: _nested_placeables(150, '"a"')),
    ("fluent", "text-catalog-placeables-3000", "text_catalog", lambda: _nested_placeables(3000, '"a"')),
    ("fluent", "text-catalog-selects-300", "text_catalog", lambda: _nested_selects(300)),
    ("fluent", "text-catalog-reference-chain-3000", "text_catalog", lambda: _reference_chain(3000)),
    ("fluent", "text-catalog-term-chain-3000", "text_catalog", lambda: _term_chain(3000)),
    # compile requests
    ("compile", "compile-placeables-150", "compile", lambda: _nested_placeables(150)),
    ("compile", "compile-placeables-3000", "compile", lambda: _nested_placeables(3000)),
    ("compile", "compile-selects-300", "compile", lambda: _nested_selects(300)),
    ("compile", "compile-calls-400", "compile", lambda: _nested_calls(400)),
    ("compile", "compile-reference-chain-3000", "compile", lambda: _reference_chain(3000)),
    ("compile", "compile-term-chain-3000", "compile", lambda: _term_chain(3000)),
    ("compile", "link-unit-placeables-3000", "compile_link_unit", lambda: _nested_placeables(3000)),
    ("compile", "link-unit-reference-chain-3000", "compile_link_unit", lambda: _reference_chain(3000)),
    ("compile", "request-deep-array", "compile_request_json", lambda: _deep_json_array(100000)),
    ("compile", "request-deep-formats", "compile_request_json", lambda: _deep_request(10000)),
    # JSON values
    ("json", "format-args-array-100000", "format_args_json", lambda: '{"x": ' + _deep_json_array(100000) + "}"),
    ("json", "format-args-object-100000", "format_args_json", lambda: _deep_json_object(100000)),
    ("json", "format-args-array-400", "format_args_json", lambda: '{"x": ' + _deep_json_array(400) + "}"),
    ("json", "rich-args-array-100000", "resolve_rich_json", lambda: '{"x": ' + _deep_json_array(100000) + "}"),
]


# Cases that need more than one text: each is (group, id, run, allowed), `allowed` the outcomes
# that pass ("ok" and exception class names; None: a result or any clear exception).

def _tree_kit():
    tp = native().template_parser
    token = lambda s: tp.Token(s, 0, len(s), (1, 1))  # noqa: E731
    start = tp.HtmlStartTag(token("<div>"), token("div"), [], False, [])
    end = tp.HtmlEndTag(token("</div>"), token("div"), [])

    def nest(depth, leaf="x"):
        template = tp.Template([tp.TemplateElement.Text(tp.Text(token(leaf)))], None, [], None)
        for _ in range(depth):
            node = tp.Node.WithBody(start, end, template, [], [], [], False)
            template = tp.Template([tp.TemplateElement.Node(node)], None, [], None)
        return template

    return tp, start, end, nest


def _tree_build():
    _, _, _, nest = _tree_kit()
    nest(1023)
    return True


def _tree_bound():
    tp, start, end, nest = _tree_kit()
    try:
        tp.Node.WithBody(start, end, nest(1024), [], [], [], False)
    except ValueError as error:
        assert str(error) == "node bodies nest more than 1024 levels deep", str(error)
        return True
    raise AssertionError("a body nested 1024 levels deep was accepted")


def _tree_eq():
    _, _, _, nest = _tree_kit()
    assert nest(1023) == nest(1023)
    assert nest(1023) != nest(1023, leaf="y")
    return True


def _tree_elements():
    _, _, _, nest = _tree_kit()
    template = nest(1023)
    depth = 0
    while template.elements:
        element = template.elements[0]
        if type(element).__name__ != "TemplateElement_Node":
            break
        template = element[0].body
        depth += 1
    assert depth == 1023, depth
    return depth


def _tree_copy():
    tp, _, _, nest = _tree_kit()
    template = nest(1023)
    copied = tp.Template(template.elements, template.comments, template.used_variables, template.slots)
    assert copied == template
    node = template.elements[0]._0
    assert tp.TemplateElement.Node(node)._0.body == node.body
    return True


def _tree_free():
    _, _, _, nest = _tree_kit()
    template = nest(1023)
    del template
    return True


def _tree_repr(kind):
    def run():
        _, _, _, nest = _tree_kit()
        template = nest(1023)
        value = {"template": template, "element": template.elements[0], "node": template.elements[0]._0}[kind]
        text = repr(value)
        assert text.count("WithBody") == 1023, text.count("WithBody")  # every level, whatever the start
        return len(text)
    return run


def _canonical_nested_list():
    value = []
    for _ in range(100000):
        value = [value]
    return native().client_graph.canonical_json_and_revision(value)


def _canonical_nested_dict():
    value = {}
    for _ in range(100000):
        value = {"a": value}
    return native().client_graph.canonical_json_and_revision(value)


CALL_CASES = [
    ("trees", "build-1023", _tree_build, ("ok",)),
    ("trees", "bound-1024-valueerror", _tree_bound, ("ok",)),
    ("trees", "eq-1023", _tree_eq, ("ok",)),
    ("trees", "elements-and-bodies-1023", _tree_elements, ("ok",)),
    ("trees", "copy-1023", _tree_copy, ("ok",)),
    ("trees", "free-1023", _tree_free, ("ok",)),
    ("trees", "repr-template-1023", _tree_repr("template"), ("ok", "RecursionError")),
    ("trees", "repr-element-1023", _tree_repr("element"), ("ok", "RecursionError")),
    ("trees", "repr-node-1023", _tree_repr("node"), ("ok", "RecursionError")),
    ("json", "canonical-list-100000", _canonical_nested_list, None),
    ("json", "canonical-dict-100000", _canonical_nested_dict, None),
]


def all_cases():
    """{case id: (group, run, allowed)}; ids are unique across groups."""
    cases = {}
    for group, case_id, entry, build in TEXT_CASES:
        cases[f"{group}/{case_id}"] = (group, (lambda e, b: lambda: entry_point(e)(b()))(entry, build), None)
    for group, case_id, run, allowed in CALL_CASES:
        cases[f"{group}/{case_id}"] = (group, run, allowed)
    return cases


# --- running one call on a stack of a given size ------------------------------------------------

def outcome_of(call):
    """Runs `call` and describes how it ended, as a JSON-ready dict."""
    try:
        result = call()
    except Exception as error:
        return {"kind": "raised", "type": type(error).__name__, "message": str(error)[:300]}
    except BaseException as error:  # the panic exception, or anything else not meant for callers
        return {"kind": "fault", "type": type(error).__name__, "message": str(error)[:300]}
    try:
        shown = repr(result)[:120]
    except Exception as error:  # a deep tree's repr on a small stack, for one
        shown = f"<{type(result).__name__} whose repr raised {type(error).__name__}>"
    return {"kind": "ok", "result": shown}


def on_stack(stack, call):
    """The outcome of `call` on a new thread of `stack` bytes, or on this thread for "main"."""
    if stack == "main":
        return outcome_of(call)
    box = []
    thread = threading.Thread(target=lambda: box.append(outcome_of(call)))
    thread.start()
    thread.join()
    return box[0] if box else {"kind": "fault", "type": "NoOutcome", "message": "the thread left no outcome"}


def set_stack(stack):
    if stack != "main":
        threading.stack_size(int(stack))


def child_main(argv):
    stack, ids = argv[0], argv[1:]
    set_stack(stack)
    cases = all_cases()
    out = sys.stdout
    for case_id in ids:
        out.write(json.dumps({"id": case_id, "phase": "start"}) + "\n")
        out.flush()
        outcome = on_stack(stack, cases[case_id][1])
        out.write(json.dumps({"id": case_id, "phase": "done", **outcome}) + "\n")
        out.flush()


if __name__ == "__main__":
    child_main(sys.argv[1:])
