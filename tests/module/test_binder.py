"""The argument binder's texts, through the module's registered callables."""

import pytest

from yelmo_core import _native

tp = _native.template_parser


@pytest.mark.parametrize("call, message", [
    (lambda: tp.parse_template(), "parse_template() missing 1 required positional argument: 'input'"),
    (lambda: tp.parse_template("a", None, None, None),
     "parse_template() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: tp.parse_template("a", foo=1), "parse_template() got an unexpected keyword argument 'foo'"),
    (lambda: tp.parse_template("a", input="b"), "parse_template() got multiple values for argument 'input'"),
    (lambda: _native.html_transform.mark_html(html="x"),
     "mark_html() missing 2 required positional arguments: 'root_attributes' and 'placeholder_attr'"),
    (lambda: _native.client_graph.canonical_json_and_revision(1, 2),
     "canonical_json_and_revision() takes 1 positional arguments but 2 were given"),
    (lambda: _native.ownership.Journal(1),
     "Journal.__new__() missing 4 required positional arguments: 'queue_factory', 'active', 'enqueued', and 'rendered'"),
    (lambda: _native.i18n.CatalogCompiler(1), "CatalogCompiler.__new__() takes 0 positional arguments but 1 was given"),
])
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


def test_keyword_only_parameter_is_not_positional():
    with pytest.raises(TypeError, match=r"takes from 1 to 3 positional arguments but 4 were given"):
        tp.parse_template("x", "python", None, None)


def test_python_expression_provider_takes_no_arguments():
    with pytest.raises(TypeError, match="takes no arguments"):
        _native.template_formatter.python_expression_provider(1)
