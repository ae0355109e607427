"""The module's Python surface: submodules, __all__, constants, registration facts."""

import importlib
import sys
import types

import pytest

from yelmo_core import _native

SUBMODULES = ["ownership", "html_transform", "client_graph", "i18n", "safe_eval", "template_formatter", "template_parser"]

TREE_CLASSES = [
    "ParseDiagnostic", "Token", "Comment", "HtmlAttrKind", "FillDataField", "FillDataPattern", "HtmlAttr",
    "HtmlStartTag", "HtmlEndTag", "Expr", "Text", "ForeignSourcePart", "Node", "TemplateElement",
    "StaticNamedSlot", "Template", "TagRules", "ForeignSpan", "ParseOptions",
]

ALL = {
    "ownership": ["Journal", "RecordTable", "UnsupportedRetirement"],
    "html_transform": ["transform_html", "mark_html", "scan_alpine_html"],
    "client_graph": ["canonical_json_and_revision"],
    "i18n": ["canonicalize_locale", "locale_direction", "TextCatalog", "CatalogCompiler", "CompiledCatalog",
             "I18nCompileError"],
    "safe_eval": ["safe_eval"],
    "template_formatter": ["format_template", "python_expression_provider", "prepare_embedded_format",
                           "finish_embedded_format", "_EmbeddedFormatPlan", "TemplateFormatError"],
    "template_parser": ["parse_template", "compile_template", "analyze_browser_source",
                        "analyze_component_scope_writes", "analyze_component_source", "analyze_component_members",
                        *TREE_CLASSES,
                        "HTML_VOID_ELEMENTS", "RESERVED_TAG_NAMES", "YELMO_DIRECTIVE_NAMES",
                        "STRUCTURAL_TAG_ATTRIBUTE_NAMES"],
}

# (submodule, name, text signature, first docstring line)
FUNCTIONS = [
    ("html_transform", "transform_html",
     "(html, root_attributes, all_attributes, *, check_end_names=False, "
     "track_added_attributes_for_tags_with_this_attribute=None)", "Transform given HTML string."),
    ("html_transform", "mark_html", "(html, root_attributes, placeholder_attr)",
     "Splice attributes onto root-level tags and split the HTML around child"),
    ("html_transform", "scan_alpine_html", "(html_fragments)", "Find actual Alpine attributes in a batch of HTML fragments."),
    ("client_graph", "canonical_json_and_revision", "(value)",
     "Canonicalize one strict client-graph JSON value and hash those exact bytes."),
    ("i18n", "canonicalize_locale", "(value)", "Parse a strict Unicode BCP 47 locale identifier and apply CLDR aliases."),
    ("i18n", "locale_direction", "(value)", "Return the writing direction derived from a canonical locale's likely script."),
    ("safe_eval", "safe_eval", "(source)", "Transform a Python expression string to make it safe for evaluation."),
    ("template_formatter", "format_template", "(source, *, options=None)",
     "Format authored Yelmo template text without app discovery or global state."),
    ("template_formatter", "python_expression_provider", "()",
     "Return the pinned identity of the built-in Python expression formatter."),
    ("template_formatter", "prepare_embedded_format", "(source)",
     "Prepare structural Yelmo output and discover safe embedded provider regions."),
    ("template_formatter", "finish_embedded_format", "(plan, results)",
     "Validate provider replies and atomically compose the prepared plan."),
    ("template_parser", "parse_template", "(input, lang=None, user_rules=None, *, options=None)",
     "Parse a Yelmo template string into a Template AST."),
    ("template_parser", "compile_template", "(template, lang=None)",
     "Compile a parsed Template AST into host-language source code."),
    ("template_parser", "analyze_browser_source", "(input, mode)",
     "Parse one Alpine expression/statement and return exact free identifier ranges."),
    ("template_parser", "analyze_component_scope_writes", "(input)",
     "Return direct synchronous `$component` scope writes and their source ranges."),
    ("template_parser", "analyze_component_source", "(input)",
     "Return detached source facts for runtime `$component` initializers."),
    ("template_parser", "analyze_component_members", "(input)",
     "Return proven context members and their exact authored UTF-8 byte ranges."),
]

# (submodule, class, __module__, text signature or None, docstring or None for no __doc__): the whole
# docstring for the built template tree classes, its first line for the others (TagRules and
# ParseDiagnostic, whose docstrings go on for many lines, are checked in tests/template_parser)
CLASSES = [
    ("ownership", "Journal", "yelmo_core._ownership",
     "(invocation_factory, queue_factory, active, enqueued, rendered)", None),
    ("ownership", "RecordTable", "yelmo_core._ownership", "(factory, width)", None),
    ("i18n", "TextCatalog", "builtins", "(locale, source, origin)",
     "A checked expression-free source unit kept for compatibility."),
    ("i18n", "CatalogCompiler", "builtins", "()", "Stateful parser cache for one complete project catalog graph."),
    ("i18n", "CompiledCatalog", "builtins", None, "Immutable checked project catalog and runtime."),
    ("template_formatter", "_EmbeddedFormatPlan", "builtins", None,
     "Opaque source-bound handle used to finish an embedded-formatting pass."),
    ("template_parser", "Token", "builtins", "(content, start_index, end_index, line_col)",
     "Represents a section in the template string.\n\nThe section may represent anything from variable references, "
     "Python expressions,\nentire components or tags, plain text, or even comments."),
    ("template_parser", "HtmlAttrKind", "builtins", None,
     "The kind of HTML attribute, determining how it should be processed"),
    ("template_parser", "Node", "builtins", None,
     "Represents a node in the template tree (AST version)\n\nA node can be:\n- An HTML element: `<div>...</div>`, "
     "`<img/>`\n- A component: `<y-MyComp>...</y-MyComp>`, `<y-img/>`"),
    ("template_parser", "TemplateElement", "builtins", None, "Represents a single element in a template"),
    ("template_parser", "Template", "builtins", "(elements, comments, used_variables, slots)",
     "Represents a complete parsed template"),
    ("template_parser", "TagRules", "builtins",
     "(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., slot_data_fields=...)",
     "Attribute validation rules for special tags"),
    ("template_parser", "ForeignSpan", "builtins", "(start_byte, end_byte, provider, ordinal=0, may_control_body=False)",
     "One half-open UTF-8 byte range whose syntax belongs to an external\ntemplate provider."),
    ("template_parser", "ParseOptions", "builtins", "(foreign_spans=..., source_offset=0, root_source=None)",
     "Optional parser inputs. The default is exactly the pre-interop parser."),
    ("template_parser", "ParseDiagnostic", "builtins", None, "Machine-readable details for one template parse failure."),
]


def test_module_has_submodules_in_order_and_no_functions_of_its_own():
    assert _native.__all__ == SUBMODULES
    assert _native.__doc__
    assert [n for n in vars(_native) if callable(getattr(_native, n)) and not isinstance(getattr(_native, n), types.ModuleType)] == []
    for name in SUBMODULES:
        sub = getattr(_native, name)
        assert isinstance(sub, types.ModuleType)
        assert sub.__name__ == name
        assert sub.__doc__ is None
        assert name not in sys.modules and f"yelmo_core._native.{name}" not in sys.modules


@pytest.mark.parametrize("submodule", SUBMODULES)
def test_submodule_all_lists_every_added_name_in_order(submodule):
    sub = getattr(_native, submodule)
    assert sub.__all__ == ALL[submodule]
    for name in sub.__all__:
        assert hasattr(sub, name)


def test_dotted_import_of_a_submodule_is_not_found():
    with pytest.raises(ModuleNotFoundError):
        importlib.import_module("yelmo_core._native.template_parser")


@pytest.mark.parametrize("submodule, name, signature, first_line", FUNCTIONS, ids=[f[1] for f in FUNCTIONS])
def test_function_registration(submodule, name, signature, first_line):
    function = getattr(getattr(_native, submodule), name)
    assert isinstance(function, types.BuiltinFunctionType)
    assert function.__name__ == name and function.__qualname__ == name
    assert function.__module__ == submodule
    assert function.__text_signature__ == signature
    assert function.__doc__.splitlines()[0] == first_line
    assert function.__self__ is getattr(_native, submodule)


@pytest.mark.parametrize("submodule, name, doc", [
    ("template_formatter", "format_template",
     "Format authored Yelmo template text without app discovery or global state.\n\n"
     "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
     "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
     "input."),
    ("html_transform", "scan_alpine_html", "Find actual Alpine attributes in a batch of HTML fragments."),
])
def test_whole_docstring_is_exact(submodule, name, doc):
    assert getattr(getattr(_native, submodule), name).__doc__ == doc


@pytest.mark.parametrize("submodule, name, module, signature, first_line", CLASSES, ids=[c[1] for c in CLASSES])
def test_class_registration(submodule, name, module, signature, first_line):
    cls = getattr(getattr(_native, submodule), name)
    assert isinstance(cls, type)
    assert cls.__name__ == name and cls.__qualname__ == name
    assert cls.__module__ == module
    assert cls.__text_signature__ == signature
    if first_line is None:
        assert cls.__doc__ is None
    elif submodule == "template_parser" and name not in ("TagRules", "ParseDiagnostic"):
        assert cls.__doc__ == first_line
    else:
        assert cls.__doc__.splitlines()[0] == first_line


def test_every_class_is_a_heap_type_without_dict_or_weakrefs():
    for submodule in SUBMODULES:
        sub = getattr(_native, submodule)
        for name in sub.__all__:
            cls = getattr(sub, name)
            if not isinstance(cls, type) or issubclass(cls, BaseException):
                continue
            assert cls.__flags__ & (1 << 9), name  # Py_TPFLAGS_HEAPTYPE
            assert cls.__dictoffset__ == 0 and cls.__weakrefoffset__ == 0, name


@pytest.mark.parametrize("name, subclassable", [("Token", False), ("Template", False), ("Node", True),
                                                ("TemplateElement", True), ("ParseOptions", False)])
def test_only_the_union_bases_can_be_subclassed(name, subclassable):
    cls = getattr(_native.template_parser, name)
    if subclassable:
        type("Sub", (cls,), {})
    else:
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


@pytest.mark.parametrize("cls", [_native.template_parser.ParseDiagnostic, _native.i18n.CompiledCatalog,
                                 _native.template_parser.HtmlAttrKind, _native.template_parser.Node,
                                 _native.template_formatter._EmbeddedFormatPlan])
def test_classes_without_a_constructor_refuse_instantiation(cls):
    with pytest.raises(TypeError, match="cannot create"):
        cls()


def test_constants_contents():
    tp = _native.template_parser
    assert tp.HTML_VOID_ELEMENTS == frozenset(
        ["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"])
    assert tp.RESERVED_TAG_NAMES == frozenset(["y-if", "y-elif", "y-else", "y-for", "y-empty", "y-raw", "y-fill", "y-slot"])
    assert tp.YELMO_DIRECTIVE_NAMES == frozenset(
        ["y-if", "y-elif", "y-else", "y-for", "y-empty", "y-bind", "#y-key", "#y-ignore", "$y-props", "y-$y-props"])
    assert "y-raw" in tp.RESERVED_TAG_NAMES and "y-raw" not in tp.YELMO_DIRECTIVE_NAMES
    mapping = tp.STRUCTURAL_TAG_ATTRIBUTE_NAMES
    assert list(mapping) == ["y-if", "y-elif", "y-else", "y-for", "y-empty", "y-raw", "y-fill", "y-slot"]
    assert dict(mapping) == {
        "y-if": frozenset({"cond"}), "y-elif": frozenset({"cond"}), "y-else": frozenset(),
        "y-for": frozenset({"each"}), "y-empty": frozenset(), "y-raw": frozenset(),
        "y-fill": frozenset({"name", "y-name", "data", "fallback", "y-bind"}),
        "y-slot": frozenset({"name", "y-name", "required", "y-required", "y-bind", "y-if", "y-elif", "y-else",
                             "y-for", "y-empty"}),
    }


def test_constants_are_immutable():
    tp = _native.template_parser
    for name in ["HTML_VOID_ELEMENTS", "RESERVED_TAG_NAMES", "YELMO_DIRECTIVE_NAMES"]:
        assert type(getattr(tp, name)) is frozenset
    mapping = tp.STRUCTURAL_TAG_ATTRIBUTE_NAMES
    assert type(mapping) is types.MappingProxyType
    with pytest.raises(TypeError):
        mapping["y-new"] = frozenset()
    with pytest.raises(TypeError):
        del mapping["y-if"]
    assert all(type(v) is frozenset for v in mapping.values())


@pytest.mark.parametrize("submodule, name, qualified, base", [
    ("ownership", "UnsupportedRetirement", "yelmo_core._ownership", Exception),
    ("i18n", "I18nCompileError", "yelmo_core.i18n", ValueError),
    ("template_formatter", "TemplateFormatError", "yelmo_core.template_formatter", ValueError),
])
def test_exception_types(submodule, name, qualified, base):
    exc = getattr(getattr(_native, submodule), name)
    assert exc.__module__ == qualified and exc.__name__ == name and exc.__qualname__ == name
    assert exc.__bases__ == (base,)
    assert exc.__doc__ is None
    assert repr(exc) == f"<class '{qualified}.{name}'>"
    err = exc("text")
    assert err.args == ("text",)
    err.code = "x"  # instances take the attributes the bindings set
    assert err.code == "x"


def test_unsupported_retirement_is_not_a_value_error():
    assert not issubclass(_native.ownership.UnsupportedRetirement, ValueError)


def test_reimport_returns_the_same_module():
    first = sys.modules["yelmo_core._native"]
    del sys.modules["yelmo_core._native"]
    try:
        again = importlib.import_module("yelmo_core._native")
    finally:
        sys.modules["yelmo_core._native"] = first
    assert again is first
    assert again.template_parser.Token is first.template_parser.Token


@pytest.mark.parametrize("gil_env, gil_enabled, warned", [(None, True, True), ("0", False, False)])
def test_import_declares_the_gil(run_python, gil_env, gil_enabled, warned):
    env = {} if gil_env is None else {"PYTHON_GIL": gil_env}
    code = ("import sys\nassert not sys._is_gil_enabled()\n"
            "from yelmo_core import _native\nprint(sys._is_gil_enabled())")
    result = run_python(code, **env)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(gil_enabled)
    assert ("RuntimeWarning" in result.stderr and "yelmo_core._native" in result.stderr) == warned


def test_a_second_interpreter_is_refused(run_python):
    code = """
from yelmo_core import _native
from concurrent import interpreters
interp = interpreters.create()
try:
    interp.exec("from yelmo_core import _native")
except interpreters.ExecutionFailed as failure:
    print(failure.excinfo.type.__name__)
    print(failure.excinfo.msg)
else:
    print("imported")
"""
    result = run_python(code, PYTHON_GIL="0")
    assert result.returncode == 0, result.stderr
    kind, message = result.stdout.splitlines()[:2]
    assert kind == "ImportError"
    # The free-threaded interpreter refuses single-phase modules in isolated interpreters itself;
    # where it lets the import through, the module's own guard refuses it.
    assert "subinterpreters" in message or "sub-interpreters" in message
