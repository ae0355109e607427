"""The parser inputs TagRules, ForeignSpan and ParseOptions, the ParseDiagnostic class, and
shared reading of tree objects from several threads without the GIL."""

import textwrap

import pytest

from yelmo_core import _native

tp = _native.template_parser
TagRules, ForeignSpan, ParseOptions = tp.TagRules, tp.ForeignSpan, tp.ParseOptions


def check_raises(error, text, build, *args, **kwargs):
    """Calls build(*args, **kwargs): it must raise exactly `error`, whose text is `text` or, for a
    text ending in ": ", begins with it (None: any text)."""
    with pytest.raises(error) as info:
        build(*args, **kwargs)
    assert type(info.value) is error
    if text is not None:
        assert str(info.value).startswith(text)
        if not text.endswith(": "):
            assert str(info.value) == text


# --- TagRules -----------------------------------------------------------------------------------

def rules_fields(rules):
    return (rules.allowed_attrs, rules.required_attrs, rules.allowed_slots, rules.required_slots,
            rules.slot_data_fields)


@pytest.mark.parametrize("args, kwargs, fields, text", [
    ((), {}, (None, [], None, [], {}),
     "TagRules(allowed_attrs=None, required_attrs=[], allowed_slots=None, required_slots=[], slot_data_fields={})"),
    (([["id", "y-id"]], [["id", "y-id"]], ["default"], ["default"]), {},
     ([["id", "y-id"]], [["id", "y-id"]], ["default"], ["default"], {}),
     'TagRules(allowed_attrs=Some([["id", "y-id"]]), required_attrs=[["id", "y-id"]], '
     'allowed_slots=Some(["default"]), required_slots=["default"], slot_data_fields={})'),
    ((), {"allowed_attrs": []}, ([], [], None, [], {}),
     "TagRules(allowed_attrs=Some([]), required_attrs=[], allowed_slots=None, required_slots=[], "
     "slot_data_fields={})"),
    ((), {"allowed_attrs": None, "allowed_slots": None}, (None, [], None, [], {}), None),
    ((), {"allowed_slots": ("a", "b"), "required_attrs": (("x",), ["y", "y"])}, (None, [["x"], ["y", "y"]],
                                                                              ["a", "b"], [], {}), None),
    ((), {"allowed_attrs": [["id", "y-id"]], "slot_data_fields": {"default": ["item"]}},
     ([["id", "y-id"]], [], None, [], {"default": ["item"]}),
     'TagRules(allowed_attrs=Some([["id", "y-id"]]), required_attrs=[], allowed_slots=None, required_slots=[], '
     'slot_data_fields={"default": ["item"]})'),
    ((), {"slot_data_fields": {"b": ["x"], "a": [], "\u00e9": ("q\"",)}},
     (None, [], None, [], {"a": [], "b": ["x"], "\u00e9": ['q"']}),
     'TagRules(allowed_attrs=None, required_attrs=[], allowed_slots=None, required_slots=[], '
     'slot_data_fields={"a": [], "b": ["x"], "\u00e9": ["q\\""]})'),
])
def test_tag_rules_fields_and_repr(args, kwargs, fields, text):
    rules = TagRules(*args, **kwargs)
    assert rules_fields(rules) == fields
    if text is not None:
        assert repr(rules) == text


def test_tag_rules_slot_data_fields_come_in_byte_order():
    rules = TagRules(slot_data_fields={"b": ["x"], "a": [], "B": []})
    assert list(rules.slot_data_fields) == ["B", "a", "b"]
    assert repr(rules).endswith('slot_data_fields={"B": [], "a": [], "b": ["x"]})')


@pytest.mark.parametrize("kwargs, error, text", [
    ({"required_attrs": None}, TypeError, "argument 'required_attrs': 'NoneType' object cannot be cast as 'Sequence'"),
    ({"required_slots": None}, TypeError, "argument 'required_slots': 'NoneType' object cannot be cast as 'Sequence'"),
    ({"slot_data_fields": None}, TypeError, "argument 'slot_data_fields': 'NoneType' object cannot be cast as 'dict'"),
    ({"slot_data_fields": [("a", [])]}, TypeError, "argument 'slot_data_fields': 'list' object cannot be cast as 'dict'"),
    ({"allowed_slots": "default"}, TypeError, "argument 'allowed_slots': "),
    ({"allowed_attrs": ["id"]}, TypeError, "argument 'allowed_attrs': "),
    ({"allowed_attrs": [[1]]}, TypeError, "argument 'allowed_attrs': 'int' object cannot be cast as 'str'"),
    ({"required_slots": 5}, TypeError, "argument 'required_slots': 'int' object cannot be cast as 'Sequence'"),
    ({"slot_data_fields": {1: []}}, TypeError, "argument 'slot_data_fields': 'int' object cannot be cast as 'str'"),
    ({"slot_data_fields": {"a": "x"}}, TypeError, "argument 'slot_data_fields': "),
    ({"allowed_slots": ["\ud800"]}, UnicodeEncodeError, None),
])
def test_tag_rules_argument_errors(kwargs, error, text):
    check_raises(error, text, TagRules, **kwargs)


def test_tag_rules_binding_errors():
    check_raises(TypeError, "TagRules.__new__() takes from 0 to 5 positional arguments but 6 were given", TagRules,
                 None, [], None, [], {}, 1)


def test_tag_rules_keep_copies():
    groups = [["id"]]
    data = {"a": ["x"]}
    rules = TagRules(allowed_attrs=groups, slot_data_fields=data)
    groups[0].append("y-id")
    data["a"].append("y")
    data["b"] = []
    read = rules.allowed_attrs
    read.append(["z"])
    rules.slot_data_fields["a"].append("q")
    assert rules_fields(rules) == ([["id"]], [], None, [], {"a": ["x"]})
    assert rules.allowed_attrs is not rules.allowed_attrs


def test_tag_rules_accepts_a_dict_subclass():
    class Ordered(dict):
        pass

    assert TagRules(slot_data_fields=Ordered(a=["x"])).slot_data_fields == {"a": ["x"]}


class _GrowsDict(list):
    """A field list whose iteration adds a key to the dict being read."""

    def __init__(self, target, items):
        super().__init__(items)
        self.target = target

    def __iter__(self):
        self.target["added"] = []
        return super().__iter__()


class _SwapsKey(list):
    """A field list whose iteration replaces one key by another, leaving the size unchanged."""

    def __init__(self, target, items):
        super().__init__(items)
        self.target = target

    def __iter__(self):
        del self.target["a"]
        self.target["c"] = []
        return super().__iter__()


@pytest.mark.parametrize("mutator, text", [
    (_GrowsDict, "dictionary changed size during iteration"),
    (_SwapsKey, "dictionary keys changed during iteration"),
])
def test_tag_rules_refuse_a_dict_changed_while_it_is_read(mutator, text):
    data = {}
    data["a"] = mutator(data, ["x"])
    data["b"] = []
    with pytest.raises(BaseException) as info:
        TagRules(slot_data_fields=data)
    assert type(info.value).__name__ == "InternalFault" and not isinstance(info.value, Exception)
    assert str(info.value) == text


# --- ForeignSpan and ParseOptions ---------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, error, text", [
    ((True, 5, "p"), {}, TypeError, "start_byte must be an integer, not bool"),
    ((0, True, "p"), {}, TypeError, "end_byte must be an integer, not bool"),
    ((0, -1, "p"), {}, TypeError, "end_byte must be a non-negative integer"),
    (("0", 5, "p"), {}, TypeError, "start_byte must be a non-negative integer"),
    ((2**32, 5, "p"), {}, TypeError, "start_byte must be a non-negative integer"),
    ((True, 5, 7), {}, TypeError, "argument 'provider': 'int' object cannot be cast as 'str'"),
    ((True, 5, "p"), {"ordinal": -1}, OverflowError, None),
    ((True, 5, "p"), {"ordinal": "1"}, TypeError, "argument 'ordinal': "),
    ((True, 5, "p"), {"may_control_body": 1}, TypeError,
     "argument 'may_control_body': 'int' object cannot be cast as 'bool'"),
    ((0, 5), {}, TypeError, "ForeignSpan.__new__() missing 1 required positional argument: 'provider'"),
    ((0, 5, "p", 0, False, 1), {}, TypeError,
     "ForeignSpan.__new__() takes from 3 to 5 positional arguments but 6 were given"),
])
def test_foreign_span_argument_errors(args, kwargs, error, text):
    check_raises(error, text, ForeignSpan, *args, **kwargs)


@pytest.mark.parametrize("span, fields, text", [
    (ForeignSpan(3, 9, "legacy"), (3, 9, "legacy", 0, False),
     'ForeignSpan(start_byte=3, end_byte=9, provider="legacy", ordinal=0, may_control_body=false)'),
    (ForeignSpan(0, 5, "p", ordinal=True, may_control_body=True), (0, 5, "p", 1, True),
     'ForeignSpan(start_byte=0, end_byte=5, provider="p", ordinal=1, may_control_body=true)'),
    (ForeignSpan(9, 3, ""), (9, 3, "", 0, False), None),
    (ForeignSpan(0, 1, 'a"b'), (0, 1, 'a"b', 0, False),
     'ForeignSpan(start_byte=0, end_byte=1, provider="a\\"b", ordinal=0, may_control_body=false)'),
])
def test_foreign_span_fields_and_repr(span, fields, text):
    assert (span.start_byte, span.end_byte, span.provider, span.ordinal, span.may_control_body) == fields
    if text is not None:
        assert repr(span) == text


@pytest.mark.parametrize("kwargs, error, text", [
    ({"foreign_spans": "ab"}, TypeError, "argument 'foreign_spans': "),
    ({"foreign_spans": None}, TypeError, "argument 'foreign_spans': 'NoneType' object cannot be cast as 'Sequence'"),
    ({"foreign_spans": [1]}, TypeError, "argument 'foreign_spans': 'int' object cannot be cast as 'ForeignSpan'"),
    ({"source_offset": -1}, OverflowError, None),
    ({"source_offset": 2**32}, OverflowError, "out of range integral type conversion attempted"),
    ({"root_source": 5}, TypeError, "argument 'root_source': 'int' object cannot be cast as 'str'"),
    ({"offset": 1}, TypeError, "ParseOptions.__new__() got an unexpected keyword argument 'offset'"),
])
def test_parse_options_argument_errors(kwargs, error, text):
    check_raises(error, text, ParseOptions, **kwargs)


@pytest.mark.parametrize("options, fields, text", [
    (ParseOptions(), ([], 0, None), "ParseOptions(foreign_spans=[], source_offset=0, root_source=None)"),
    (ParseOptions([ForeignSpan(3, 9, "legacy")]), ([(3, 9, "legacy")], 0, None),
     'ParseOptions(foreign_spans=[ForeignSpan { start_byte: 3, end_byte: 9, provider: "legacy", ordinal: 0, '
     'may_control_body: false }], source_offset=0, root_source=None)'),
    (ParseOptions((ForeignSpan(0, 1, "p"),), True, "a\nb"), ([(0, 1, "p")], 1, "a\nb"),
     'ParseOptions(foreign_spans=[ForeignSpan { start_byte: 0, end_byte: 1, provider: "p", ordinal: 0, '
     'may_control_body: false }], source_offset=1, root_source=Some("a\\nb"))'),
])
def test_parse_options_fields_and_repr(options, fields, text):
    spans = [(s.start_byte, s.end_byte, s.provider) for s in options.foreign_spans]
    assert (spans, options.source_offset, options.root_source) == fields
    assert repr(options) == text


def test_parse_options_reads_give_new_span_objects():
    span = ForeignSpan(3, 9, "legacy")
    options = ParseOptions([span])
    first, second = options.foreign_spans, options.foreign_spans
    assert first is not second and first[0] is not second[0] and first[0] is not span
    assert first[0] != second[0]  # spans compare by identity
    first.clear()
    assert len(options.foreign_spans) == 1


@pytest.mark.parametrize("cls, doc", [
    (TagRules, None),
    (ForeignSpan, "One half-open UTF-8 byte range whose syntax belongs to an external\ntemplate provider."),
    (ParseOptions, "Optional parser inputs. The default is exactly the pre-interop parser."),
    (tp.ParseDiagnostic, None),
])
def test_input_docstrings(cls, doc):
    if doc is not None:
        assert cls.__doc__ == doc
    else:
        assert cls.__doc__.splitlines()[0] in ("Attribute validation rules for special tags",
                                               "Machine-readable details for one template parse failure.")


def test_tag_rules_docstring_and_property_docs():
    assert TagRules.__doc__.startswith("Attribute validation rules for special tags\n\n"
                                       "Used to define custom attribute validation rules for user-defined tags.\n\n"
                                       "# Examples\n\n```")
    assert TagRules.allowed_attrs.__doc__.startswith(
        'Allowed attributes. List of lists where inner lists mean "one of" (mutually exclusive).\n'
        "- If `None`, any attributes allowed.\n")
    assert TagRules.required_attrs.__doc__.startswith(
        'Required attributes. List of lists where inner lists mean "one of"\n'
        "(at least one from each inner list must be present).\n- If `[]`, no attributes required.\n")
    assert TagRules.allowed_slots.__doc__.startswith(
        "Allowed slot names (for `<y-fill>` tags).\n- If `None`, any slot names allowed.\n")
    assert TagRules.required_slots.__doc__.startswith("Required slot names.\n- If `[]`, no slots required.\n")
    assert TagRules.slot_data_fields.__doc__.startswith(
        "Statically known slot-data fields, keyed by slot name.\n"
        "- A missing slot key means its data shape is unknown and is not checked.\n"
        "- A present key with an empty list means the slot has a known empty shape.\n")
    assert ParseOptions.source_offset.__doc__ == "Absolute byte origin of `input` inside `root_source`."
    assert ParseOptions.root_source.__doc__ == "Original outer source for a projected nested parse."
    assert ParseOptions.foreign_spans.__doc__ is None and ForeignSpan.provider.__doc__ is None


def test_parse_diagnostic_class():
    diagnostic = tp.ParseDiagnostic
    with pytest.raises(TypeError):
        diagnostic()
    assert diagnostic.__doc__.startswith(
        "Machine-readable details for one template parse failure.\n\n"
        "Indices are half-open UTF-8 byte offsets in the complete template source.\n")
    assert [(name, getattr(diagnostic, name).__doc__) for name in (
        "code", "message", "start_index", "end_index", "start_line", "start_column", "end_line", "end_column")] == [
        ("code", "Stable identifier for the broad failure category."),
        ("message", "The same rendered text carried by the Python exception."),
        ("start_index", "Inclusive UTF-8 byte offset, when the parser has a source position."),
        ("end_index", "Exclusive UTF-8 byte offset, when the parser has a source position."),
        ("start_line", "1-based start line, when the parser has a source position."),
        ("start_column", "1-based start column, when the parser has a source position."),
        ("end_line", "1-based end line, when the parser has a source position."),
        ("end_column", "1-based end column, when the parser has a source position."),
    ]


# --- shared readers without the GIL -------------------------------------------------------------

def test_shared_readers_never_conflict_without_the_gil(run_python):
    code = textwrap.dedent("""
        import sys
        import threading
        from yelmo_core import _native

        tp = _native.template_parser
        assert not sys._is_gil_enabled()

        def tok(content, start=0):
            return tp.Token(content, start, start + len(content), (1, start + 1))

        tag = tp.HtmlStartTag(tok("<div>"), tok("div", 1), [tp.HtmlAttr(
            tok("a"), tok("a"), None, None, None, tp.HtmlAttrKind.Static, [], [tok("v")])], False, [])
        body = tp.Template([tp.TemplateElement.Text(tp.Text(tok("hi")))], [], [tok("v")], [])
        node = tp.Node.WithBody(tag, tp.HtmlEndTag(tok("</div>"), tok("div"), []), body, [], [], [], False)
        template = tp.Template([tp.TemplateElement.Node(node)], [], [tok("v")], [])
        rules = tp.TagRules([["id", "y-id"]], slot_data_fields={"default": ["item"]})
        options = tp.ParseOptions([tp.ForeignSpan(0, 1, "p")], 2, "root")
        shared = (template, rules, options)
        expected = [repr(obj) for obj in shared]

        def read(count):
            for _ in range(count):
                assert [repr(obj) for obj in shared] == expected
                element = template.elements[0]
                assert element._0.body == body and element[0].start_tag == tag
                assert template == tp.Template(template.elements, [], template.used_variables, [])
                assert rules.slot_data_fields == {"default": ["item"]}
                assert options.foreign_spans[0].provider == "p"

        threads_count = 8
        barrier = threading.Barrier(threads_count)
        failures = []

        def worker():
            barrier.wait()
            try:
                read(300)
            except BaseException as failure:
                failures.append(repr(failure))

        threads = [threading.Thread(target=worker) for _ in range(threads_count)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print(failures or "ok")
    """)
    result = run_python(code, PYTHON_GIL="0")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "ok"
