"""Rewritten expressions evaluated against a small recording sandbox: the sandbox functions receive
the context, the author's source, the construct's byte range and the construct's own parts."""

import pytest

from yelmo_core._native import safe_eval as safe_eval_module

safe_eval = safe_eval_module.safe_eval


class Recorder:
    """The nine sandbox functions over a dict of variables; every call is logged with the text of
    the source its range covers."""

    def __init__(self, source):
        self.source = source
        self.log = []

    def _note(self, kind, span, *parts):
        start, end = span
        self.log.append((kind, self.source.encode()[start:end].decode(), *parts))

    def scope(self, variables):
        def variable(context, source, span, name):
            assert source == self.source
            self._note("variable", span, name)
            return context[name]

        def call(context, source, span, function, *args, **kwargs):
            self._note("call", span, args, kwargs)
            return function(*args, **kwargs)

        def attribute(context, source, span, obj, name):
            self._note("attribute", span, name)
            return getattr(obj, name)

        def subscript(context, source, span, obj, key):
            self._note("subscript", span, key)
            return obj[key]

        def slice_(context, source, span, lower, upper, step):
            self._note("slice", span, lower, upper, step)
            return slice(lower, upper, step)

        def assign(context, source, span, name, value):
            self._note("assign", span, name, value)
            context[name] = value
            return value

        def format_(context, source, span, text, *fields):
            self._note("format", span, text, fields)
            values = []
            for value, conversion, spec in fields:
                if conversion is not None:
                    value = {"r": repr, "s": str, "a": ascii}[conversion](value)
                if isinstance(spec, tuple):
                    spec = spec[0].format(*spec[1:])
                values.append(format(value, spec))
            # Literal braces arrive single, so the pieces are joined by hand, not with str.format.
            pieces = text.split("{}")
            return "".join(piece + value for piece, value in zip(pieces, values + [""]))

        def template(context, source, span, *parts):
            self._note("template", span)
            return parts

        def interpolation(context, source, span, value, expression, conversion, spec):
            self._note("interpolation", span, value, expression, conversion, spec)
            return (value, conversion, spec)

        return {"context": dict(variables), "source": self.source, "variable": variable, "call": call,
                "attribute": attribute, "subscript": subscript, "slice": slice_, "assign": assign,
                "format": format_, "template": template, "interpolation": interpolation}

    def run(self, variables):
        scope = self.scope(variables)
        value = eval(safe_eval(self.source), scope)
        return value, scope["context"]


class Box:
    def __init__(self, **fields):
        self.__dict__.update(fields)


def test_chain_receives_ranges_and_parts():
    rec = Recorder("obj.items[key](2, *rest, k=v)")
    value, _ = rec.run({"obj": Box(items={"a": lambda *a, **k: (a, k)}), "key": "a", "rest": [3], "v": 4})
    assert value == ((2, 3), {"k": 4})
    assert rec.log == [
        ("variable", "obj", "obj"),
        ("attribute", "obj.items", "items"),
        ("variable", "key", "key"),
        ("subscript", "obj.items[key]", "a"),
        ("variable", "rest", "rest"),
        ("variable", "v", "v"),
        ("call", "obj.items[key](2, *rest, k=v)", (2, 3), {"k": 4}),
    ]


def test_slices_and_walrus():
    rec = Recorder("(n := len(xs)) and xs[1:n:2]")
    value, context = rec.run({"xs": [0, 1, 2, 3, 4], "len": len})
    assert value == [1, 3]
    assert context["n"] == 5
    assert ("assign", "n := len(xs)", "n", 5) in rec.log
    assert ("slice", "1:n:2", 1, 5, 2) in rec.log


def test_scopes_keep_bound_names_plain():
    rec = Recorder("[f(x, y) for x in xs if x > low] + [(lambda y: y * k)(3)]")
    value, _ = rec.run({"xs": [1, 5, 7], "low": 2, "k": 10, "f": lambda a, b: a + b, "y": 100})
    assert value == [105, 107, 30]
    reads = [entry[2] for entry in rec.log if entry[0] == "variable"]
    assert "x" not in reads
    assert reads.count("xs") == 1 and reads.count("low") == 3 and reads.count("y") == 2


def test_fstring_fields_reach_format():
    rec = Recorder('f"{name!r:>{width}} {{literal}} {price:.2f}"')
    value, _ = rec.run({"name": "ab", "width": 6, "price": 3.14159})
    assert value == "  'ab' {literal} 3.14"
    kind, text, template, fields = rec.log[-1]
    assert (kind, template) == ("format", "{} {literal} {}")
    assert fields == (("ab", "r", (">{}", 6)), (3.14159, None, ".2f"))


def test_tstring_parts_reach_template():
    rec = Recorder('t"Hi {name!r:>{w}}!"')
    value, _ = rec.run({"name": "ab", "w": 5})
    assert value == ("Hi ", ("ab", "r", ">5"), "!")
    assert ("interpolation", "{name!r:>{w}}", "ab", "", "r", ">5") in rec.log


def test_multiline_source_ranges_are_byte_offsets():
    rec = Recorder("fn(\n  é,  # comment\n  b.c\n)")
    value, _ = rec.run({"fn": lambda *a: a, "é": 1, "b": Box(c=2)})
    assert value == (1, 2)
    assert ("variable", "é", "é") in rec.log
    assert ("attribute", "b.c", "c") in rec.log


def test_tstring_spec_braces_stay_text():
    # A brace written as an escape in a format spec must not become a str.format field of the
    # rewritten expression (that would read attributes past the sandbox); the sandbox receives the
    # same format spec text the interpreter's own t-string holds.
    source = 't"{x:\\x7b0.__class__\\x7d{y}}"'
    rec = Recorder(source)
    value, _ = rec.run({"x": 1, "y": 5})
    expected = eval(source, {"x": 1, "y": 5}).interpolations[0].format_spec
    assert expected == "{0.__class__}5"
    assert value == ((1, None, expected),)
