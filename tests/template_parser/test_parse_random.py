"""Random template-like text: every parse either returns a tree whose tokens match the source or
fails with SyntaxError/ValueError carrying a diagnostic; nothing else may escape."""

import random

import pytest

from parse_helpers import tp

PIECES = ["<div", "<y-card", "<y-fill", "<y-if", "<y-else", "<y-for", "<br", "</div>", "</y-card>", "</y-fill>",
          "</y-if>", "</y-for>", ">", "/>", " ", "\n", "\r\n", "é", 'name="a"', "data='{ a, **b }'", 'each="x in xs"',
          'cond="x"', 'y-show="x.y"', "#y-key='k'", "{{ x }}", "{{", "}}", "{#", "#}", "<!-- c -->", "<script>",
          "</script>", "<y-raw>", "</y-raw>", 'y-c="<>{{ t }}</>"', "text", "=", '"', "'", "<", "$y-props='p'"]


def tokens_of(template):
    stack = [template]
    while stack:
        current = stack.pop()
        for element in current.elements:
            value = element[0]
            if hasattr(value, "start_tag"):
                yield value.start_tag.token
                for attr in value.start_tag.attrs:
                    yield attr.token
                if hasattr(value, "body"):
                    stack.append(value.body)
            else:
                yield value.token
        yield from current.used_variables


@pytest.mark.parametrize("seed", range(8))
def test_random_text_never_escapes_the_error_model(seed):
    rng = random.Random(seed)
    for _ in range(250):
        source = "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 25)))
        data = source.encode()
        options = None
        if data and rng.random() < 0.3:
            start = rng.randrange(len(data))
            end = rng.randint(start, len(data))
            options = tp.ParseOptions([tp.ForeignSpan(start, end, "p", 0, rng.random() < 0.5)])
        try:
            template = tp.parse_template(source, options=options)
        except (SyntaxError, ValueError) as error:
            diagnostic = error.diagnostic
            assert diagnostic.message == str(error)
            if diagnostic.code == "yelmo.parse.syntax":
                assert 0 <= diagnostic.start_index <= diagnostic.end_index <= len(data)
            continue
        for token in tokens_of(template):
            assert data[token.start_index:token.end_index].decode() == token.content
