"""A short tour of yelmo_core._native: its submodules and what each one holds.

Run with: tools/dev run examples/tour.py
"""

import json
import types

from yelmo_core import _native


def kind_of(value):
    if isinstance(value, type):
        return "exception" if issubclass(value, BaseException) else "class"
    if isinstance(value, types.BuiltinFunctionType):
        return "function"
    return type(value).__name__


def describe(value):
    if isinstance(value, (frozenset, types.MappingProxyType)):
        return f"{len(value)} entries"
    signature = getattr(value, "__text_signature__", None)
    return signature or ""


def main():
    print(f"yelmo_core._native: {len(_native.__all__)} submodules")
    for name in _native.__all__:
        submodule = getattr(_native, name)
        print(f"\n{name}")
        for item in submodule.__all__:
            value = getattr(submodule, item)
            print(f"  {kind_of(value):<10} {item}{describe(value)}")

    tp = _native.template_parser
    print("\nvoid elements:", ", ".join(sorted(tp.HTML_VOID_ELEMENTS)))
    print("structural tags:", ", ".join(tp.STRUCTURAL_TAG_ATTRIBUTE_NAMES))

    print("\n-- template tree values")
    token = tp.Token("hello", 0, 5, (1, 1))
    template = tp.Template([tp.TemplateElement.Text(tp.Text(token))], [], [], [])
    print(repr(token))
    print(repr(template))
    match template.elements[0]:
        case tp.TemplateElement.Text(text):
            print("first element is text:", text.token.content)

    print("\n-- parsing a template")
    parsed = tp.parse_template('<ul>{# people #}<li y-for="person in people">{{ person.name }}</li></ul>')
    print("used variables:", [v.content for v in parsed.used_variables])
    loop = parsed.elements[0]._0.body.elements[0]._0
    print("loop node:", loop.name, "introduces", [v.content for v in loop.introduced_variables])
    try:
        tp.parse_template("<div>{{ x </div>")
    except SyntaxError as error:
        print("syntax error, code", error.diagnostic.code, "at byte", error.diagnostic.start_index)
        print(error)

    print("\n-- compiling a template")
    print(tp.compile_template(tp.parse_template('<p class="greeting">Hi {{ name }}!</p>')))

    print("\n-- formatting a template")
    tf = _native.template_formatter
    print(tf.format_template('<div   class="card"  >\n<p>{{user.name|default}}</p>\n    </div>\n'), end="")
    try:
        tf.format_template("<div>{{ x </div>")
    except tf.TemplateFormatError as error:
        print("refused:", error.code, "at", error.range)

    print("\n-- browser expressions")
    print(tp.analyze_browser_source("open = !open; count += step", "statement"))

    print("\n-- finished-HTML passes")
    ht = _native.html_transform
    print(ht.transform_html("<div><p>x</p><script>a < b</script></div>", ["data-root"], ["data-all"]))
    segments, placeholders = ht.mark_html('<div>a<template data-ph="c1"></template>b</div>', ["data-r"], "data-ph")
    print(segments, placeholders)
    print(ht.scan_alpine_html(['<div x-data="{open: false}"></div>', "<p>plain</p>"]))

    print("\n-- sandbox rewrite")
    rewritten = _native.safe_eval.safe_eval("user.name.upper() if user else default")
    print(rewritten)
    calls = []

    def variable(context, source, span, name):
        calls.append(("variable", name))
        return context[name]

    def attribute(context, source, span, obj, name):
        calls.append(("attribute", name))
        return getattr(obj, name)

    def call(context, source, span, function, *args, **kwargs):
        calls.append(("call", getattr(function, "__name__", "?")))
        return function(*args, **kwargs)

    class User:
        name = "ada"

    sandbox = {"variable": variable, "attribute": attribute, "call": call,
               "context": {"user": User(), "default": "nobody"}, "source": None}
    print("evaluates to", repr(eval(rewritten, sandbox)), "through", calls)

    print("\n-- ownership tables")
    table = _native.ownership.RecordTable(lambda *fields: fields, 3)
    table.append((1, "header", None))
    table.append_values((2, "footer", None))
    print(len(table), "records:", list(table), "| a row object is kept until it changes:", table[1] is table[1])

    print("\n-- locales")
    i18n = _native.i18n
    for tag in ["en-us", "iw", "zh-hant-tw", "sr-Latn"]:
        print(f"  {tag!r:>14} -> {i18n.canonicalize_locale(tag)!r:<14} direction {i18n.locale_direction(i18n.canonicalize_locale(tag))}")

    catalog = i18n.TextCatalog("en", "hello = Hello\n    .title = Greeting\n", "tour.ftl")
    print("  text catalog:", catalog.entries(), "->", catalog.format("hello"), "/", catalog.format("hello", "title"))

    compiler = i18n.CatalogCompiler()
    print("  catalog analysis:", compiler.analyze_source(
        "app/en.ftl", "# @param {str} $name - Who to greet\nhello = Hello { $name } from { -brand }\n-brand = Yelmo\n"))

    print("\n-- compiled catalogs")
    source_en = ("# @param {str} $name - Who to greet\nhello = Hello, { $name }!\n"
                 "# @param {int} $count - How many\n"
                 "items = { $count ->\n    [one] One item\n   *[other] { NUMBER($count, profile: \"plain\") } items\n}\n")
    project = {
        "schema_version": 1, "active_locales": ["en", "de"], "fallbacks": {"de": ["en"]},
        "packages": [{"name": "app", "source_locale": "en"}],
        "formats": {"number": {"plain": {}}, "list": {"and": {"kind": "and", "length": "wide"}}},
        "catalogs": [
            {"path": "app/en.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "en", "source": source_en},
            {"path": "app/de.ftl", "package": "app", "layer": "app", "precedence": 0, "locale": "de",
             "source": "hello = Hallo, { $name }!\n"},
        ],
    }
    compiled = compiler.compile(json.dumps(project))
    print("  revision", compiled.revision[:16], "...")
    name = json.dumps({"name": {"type": "str", "value": "Ana"}})
    for locale in ["en", "de"]:
        counts = [compiled.format(locale, "items", json.dumps({"count": {"type": "int", "value": n}})) for n in ["1", "1234"]]
        print(f"  {locale}: {compiled.format(locale, 'hello', name)!r} {counts!r}")
    print("  resolve_json:", compiled.resolve_json("de", "items", json.dumps({"count": {"type": "int", "value": "2"}})))
    print("  numbers:", compiled.format_number("de", "plain", "1234.5"), compiled.parse_number_json("de", "plain", "1.234,5"))
    print("  list:", compiled.format_list("de", "and", ["Ana", "Ben", "Cleo"]))
    print("  link unit:", compiler.compile_link_unit(json.dumps(project))[:72], "...")

    print("\n-- client graph")
    print(_native.client_graph.canonical_json_and_revision({"b": [1, 2.0], "a": "é"}))


if __name__ == "__main__":
    main()
