"""format_template on Python expressions: the layout of the built-in expression formatter (spacing,
splits at brackets and at delimiters, trailing commas, comments, literals) inside "{{ }}" and in
Python-valued attributes, each result checked for idempotence, and what is still refused."""

import pytest

from yelmo_core import _native

tf = _native.template_formatter


def fmt(source):
    return tf.format_template(source)


def block(*lines):
    """A "{{ }}" block at column 0 holding the given lines (already indented past the delimiters)."""
    return "{{\n" + "".join(f"  {line}\n" for line in lines) + "}}"


LONG_ARGS = "argument_number_one, argument_number_two, argument_number_three"

EXPRESSIONS = [
    # Spacing: keyword "=" and unpacking hug, power hugs simple operands only, signs stay on.
    ("{{ f( *args , key = 1 , **kw ) }}", "{{ f(*args, key=1, **kw) }}"),
    ("{{ [ *a , *b ] }}{{ { **a , 'b' : 1 } }}", "{{ [*a, *b] }}{{ {**a, 'b': 1} }}"),
    ("{{ x ** 2 }}{{ f(x) ** 2 }}{{ - x ** - y }}{{ a.b ** c.d }}", "{{ x**2 }}{{ f(x) ** 2 }}{{ -x**-y }}{{ a.b**c.d }}"),
    ("{{ lambda  a , b = 1 , * rest , ** kw : a }}{{ lambda : 0 }}", "{{ lambda a, b=1, *rest, **kw: a }}{{ lambda: 0 }}"),
    ("{{ x if y else(z) }}{{ not(x) }}{{ print (a) }}{{ a . b }}{{ 1 .real }}",
     "{{ x if y else (z) }}{{ not (x) }}{{ print(a) }}{{ a.b }}{{ 1 .real }}"),
    ("{{ a  is  not  b }}{{ a  not  in  b }}{{ ( x := f( y ) ) }}", "{{ a is not b }}{{ a not in b }}{{ (x := f(y)) }}"),
    # Slices: simple bounds hug the colon, complex ones space it like an operator.
    ("{{ a[x + 1:] }}{{ a[b.c:] }}{{ a[lo+1 : hi] }}", "{{ a[x + 1 :] }}{{ a[b.c :] }}{{ a[lo + 1 : hi] }}"),
    ("{{ a[1 : 9] }}{{ a[-1 :] }}{{ a[ : : 2] }}{{ a[i, j : k] }}", "{{ a[1:9] }}{{ a[-1:] }}{{ a[::2] }}{{ a[i, j:k] }}"),
    # A comma is followed by a space before a slice that starts with its colon, too.
    ("{{ x[a, :] }}{{ x[a:b,::3] }}{{ x[:, 0] }}{{ x[a,:,b] }}", "{{ x[a, :] }}{{ x[a:b, ::3] }}{{ x[:, 0] }}{{ x[a, :, b] }}"),
    # Comprehensions and conditionals on one line.
    ("{{ [x  for  x  in  xs  if  x] }}{{ {k: v for k, v in d} }}{{ (y for y in ys) }}",
     "{{ [x for x in xs if x] }}{{ {k: v for k, v in d} }}{{ (y for y in ys) }}"),
    # Literals stay as written.
    ("{{ 0XFF + 0xabc + 1E5 + 10J + 0O17 + 1_000 }}", "{{ 0XFF + 0xabc + 1E5 + 10J + 0O17 + 1_000 }}"),
    ("{{ f'{x!r:>{w}}' + f\"{  spaced  }\" + t'{y}' + U\"u\" + rb'\\d' }}",
     "{{ f'{x!r:>{w}}' + f\"{  spaced  }\" + t'{y}' + U\"u\" + rb'\\d' }}"),
    # One-element tuples keep their comma without exploding; other trailing commas explode.
    ("{{ t[a,] }}{{ (a,) }}", "{{ t[a,] }}{{ (a,) }}"),
    ("{{ f(a,) }}", block("f(", "  a,", ")")),
    ("{{ {'a': [1, 2,], 'b': (3,)} }}", block("{", "  'a': [", "    1,", "    2,", "  ],", "  'b': (3,),", "}")),
    # Long calls: the arguments go to one indented line, or one per line with a trailing comma.
    ("{{ some_function_name(" + LONG_ARGS + ", argument_four) }}",
     block("some_function_name(", "  " + LONG_ARGS + ", argument_four", ")")),
    ("{{ some_function_name(" + LONG_ARGS + ", argument_number_four, argument_five) }}",
     block("some_function_name(", "  argument_number_one,", "  argument_number_two,", "  argument_number_three,",
           "  argument_number_four,", "  argument_five,", ")")),
    ("{{ render_component(*positional_arguments_list, template=template_name, **keyword_arguments_dict) }}",
     block("render_component(", "  *positional_arguments_list, template=template_name, **keyword_arguments_dict", ")")),
    ("{{ sorted(users, key=lambda user: (user.last_name, user.first_name, user.identifier), reverse=True) }}",
     block("sorted(", "  users, key=lambda user: (user.last_name, user.first_name, user.identifier), reverse=True",
           ")")),
    # Outermost brackets split first; the last bracket whose opening line fits is chosen.
    ("{{ outer_function(inner_function(deeply_nested_function(argument_value_number_one, argument_two))) }}",
     block("outer_function(", "  inner_function(deeply_nested_function(argument_value_number_one, argument_two))", ")")),
    ("{{ mapping_value_name['some_key_value']['another_key_value']['third_key_value']['fourth_key_value'] }}",
     block("mapping_value_name['some_key_value']['another_key_value']['third_key_value'][", "  'fourth_key_value'",
           "]")),
    ("{{ function_name(" + "x" * 92 + ") }}", block("function_name(", "  " + "x" * 92, ")")),
    # Nested collections: a display with several elements goes one element per line.
    ("{{ {'alpha': compute(first_value, second_value), 'beta': [one, two, three], 'gamma': lookup[key]} }}",
     block("{", "  'alpha': compute(first_value, second_value),", "  'beta': [one, two, three],",
           "  'gamma': lookup[key],", "}")),
    ("{{ [[first_inner_value, second_inner_value], [third_inner_value, fourth_inner_value], [fifth_one]] }}",
     block("[", "  [first_inner_value, second_inner_value],", "  [third_inner_value, fourth_inner_value],",
           "  [fifth_one],", "]")),
    # Comprehensions and conditionals split before their clauses.
    ("{{ [item.name for item in collection_of_items if item.is_visible and item.owner == current_user] }}",
     block("[", "  item.name", "  for item in collection_of_items", "  if item.is_visible and item.owner == current_user",
           "]")),
    ("{{ aaaa if bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb else cccccccccccccccccccccccccccc if dddddddddddddddddd else e }}",
     block("(", "  aaaa", "  if bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "  else cccccccccccccccccccccccccccc",
           "  if dddddddddddddddddd", "  else e", ")")),
    # Bracket-free operator chains split at the lowest-binding operator inside parentheses.
    ("{{ " + " + ".join(["value"] * 17) + " }}", block("(", "  value", *["  + value"] * 16, ")")),
    ("{{ first_value_long_name * second_value_long_name + third_value_long_name * fourth_value_long_name_x }}",
     block("(", "  first_value_long_name * second_value_long_name", "  + third_value_long_name * fourth_value_long_name_x",
           ")")),
    ("{{ value_number_one == value_number_two and value_number_three != value_four or not value_five_sixs }}",
     block("(", "  value_number_one == value_number_two", "  and value_number_three != value_four",
           "  or not value_five_sixs", ")")),
    ("{{ object_with_long_name.method_number_one(argument).method_number_two(argument).third(argument_x) }}",
     block("(", "  object_with_long_name.method_number_one(argument)", "  .method_number_two(argument)",
           "  .third(argument_x)", ")")),
    ("{{ \"implicit concatenation of a long string \" \"with another long string part \" \"and more and more\" }}",
     block("(", "  \"implicit concatenation of a long string \"", "  \"with another long string part \"",
           "  \"and more and more\"", ")")),
    # A bare tuple that must split keeps the parentheses it needs.
    ("{{ alpha_value_number_one, beta_value_number_two, gamma_value_number_three, delta_value_four, epsilon }}",
     block("(", "  alpha_value_number_one,", "  beta_value_number_two,", "  gamma_value_number_three,",
           "  delta_value_four,", "  epsilon,", ")")),
    # What cannot be split stays on its line, however long.
    ("{{ " + "x" * 104 + " }}", "{{ " + "x" * 104 + " }}"),
    # The budget counts the rest of the line and the indentation of the element.
    ("<div><p>{{ some_helper_function(first_argument_value, second_argument_value, third_value_long) }}</p></div>",
     "<div>\n  <p>{{\n    some_helper_function(first_argument_value, second_argument_value, third_value_long)\n  }}</p>\n"
     "</div>"),
]

COMMENTS = [
    # A comment ending a line stays after its token; own-line comments stay on their own lines.
    ("{{ x  # a comment\n}}", block("x  # a comment")),
    ("{{\n  # leading note\n  compute(alpha, beta)  #trailing note\n}}",
     block("# leading note", "compute(alpha, beta)  # trailing note")),
    ("{{ f(a,  # about a\n  b) }}", block("f(", "  a,  # about a", "  b,", ")")),
    ("{{ f(  # after open\n  a) }}", block("f(  # after open", "  a", ")")),
    ("{{ f(\n  a,  # one\n  # standalone\n  b,\n) }}", block("f(", "  a,  # one", "  # standalone", "  b,", ")")),
    # No comma is put between an element and its comment.
    ("{{ [\n  a,\n  b  # about b\n] }}", block("[", "  a,", "  b  # about b", "]")),
    ("{{ [\n  a,\n  b\n  # closing note\n] }}", block("[", "  a,", "  b", "  # closing note", "]")),
    # A comment between tokens that no split separates breaks the line right after it.
    ("{{ f(a  # c\n, b) }}", block("f(", "  a  # c", "  ,", "  b,", ")")),
    ("{{ (a.  # c\n  b) }}", block("(", "  a.  # c", "  b", ")")),
    # A comment at either end of a whole expression keeps it from splitting at its own operators,
    # since the parentheses that split needs would separate the comment from its token.
    ("{{\n  # note\n  " + " + ".join(["operand_value"] * 7) + "\n}}",
     block("# note", " + ".join(["operand_value"] * 7))),
    ("{{ " + ", ".join(["element_value"] * 7) + "  # note\n}}", block(", ".join(["element_value"] * 7) + "  # note")),
]

# Expressions the parser reads inside its "(" ... ")" wrapper: they may span lines outside any bracket.
WRAPPED = [
    ('{{ user.name\n if user.ok\n else "Guest" }}', block('user.name if user.ok else "Guest"')),
    ("{{ a +\n b }}", block("a + b")),
    ("{{ x  # note\n}}", block("x  # note")),
    ("{{ first_operand_value\n and " + " and ".join(["operand_number_%d" % i for i in range(6)]) + " }}",
     block("(", "  first_operand_value", *["  and operand_number_%d" % i for i in range(6)], ")")),
    ("<p y-show=\"a and\n not b\">x</p>", "<p y-show=\"a and not b\">x</p>"),
    ("<p #y-key=\"a,\n b\">x</p>", "<p #y-key=\"a, b\">x</p>"),
]

ATTRIBUTES = [
    ("<p #y-key=\"item.identifier,item.version\">x</p>", "<p #y-key=\"item.identifier, item.version\">x</p>"),
    ("<p y-if=\"a  **  b\">x</p>", "<p y-if=\"a**b\">x</p>"),
    ("<p y-if=\"lambda: 1\">x</p>", "<p y-if=\"lambda: 1\">x</p>"),
    ("<p y-if=\"user.is_authenticated and user.has_permission('edit_document') and document.is_editable_by(user)\">x"
     "</p>",
     "<p\n  y-if=\"(\n    user.is_authenticated\n    and user.has_permission('edit_document')\n"
     "    and document.is_editable_by(user)\n  )\"\n>x</p>"),
    # y-for clauses: the loop clause is formatted as the inside of a generator expression.
    ("<y-for each=\"(key,value) in sorted(mapping.items(), key=lambda pair: pair[0])\">{{ key }}</y-for>",
     "<y-for each=\"(key, value) in sorted(mapping.items(), key=lambda pair: pair[0])\">{{ key }}</y-for>"),
    ("<li y-for=\"x in xs  # each x\n\">{{ x }}</li>", "<li y-for=\"x in xs  # each x\">{{ x }}</li>"),
    ("<li y-for=\"item_name_value, item_index_value in enumerate(some_collection.filter(predicate_function))\">"
     "{{ x }}</li>",
     "<li\n  y-for=\"item_name_value, item_index_value in enumerate(\n      some_collection.filter(predicate_function)\n"
     "    )\"\n>{{ x }}</li>"),
]


@pytest.mark.parametrize("source, expected", EXPRESSIONS + COMMENTS + WRAPPED + ATTRIBUTES)
def test_python_layout_and_idempotence(source, expected):
    assert fmt(source) == expected
    assert fmt(expected) == expected


def test_block_lines_use_the_document_newline():
    source = "<div>\r\n  {{ some_function_name(" + LONG_ARGS + ", argument_four) }}\r\n</div>"
    out = fmt(source)
    assert out == ("<div>\r\n  {{\r\n    some_function_name(\r\n      " + LONG_ARGS + ", argument_four\r\n    )\r\n"
                   "  }}\r\n</div>")
    assert fmt(out) == out


@pytest.mark.parametrize("source", [
    # Later lines of such a literal would take the block's indentation, changing its value.
    '{{ """multi\nline""" }}',
    "{{ f'''{x}\n''' }}",
    "<p y-if=\"'a\\\nb'\">x</p>",
])
def test_strings_spanning_lines_are_refused(source):
    with pytest.raises(tf.TemplateFormatError) as info:
        fmt(source)
    error = info.value
    assert error.code == "yelmo.format.unsupported" and error.diagnostic is None
    start, end = error.range
    assert 0 <= start < end <= len(source.encode())


def random_expression(rng, depth=0):
    """A random expression over calls, displays, subscripts, operators, lambdas, conditionals,
    comprehensions and comments at line ends inside brackets."""
    def name():
        return rng.choice(["a", "value", "item_name", "another_longer_name", "x1"]) + "_" * rng.randint(0, 1)

    def sub():
        return random_expression(rng, depth + 1) if depth < 4 and rng.random() < 0.6 else name()

    def items(n):
        parts = [sub() for _ in range(n)]
        if parts and rng.random() < 0.2:
            parts[rng.randrange(len(parts))] += "  # note\n"
        return ", ".join(parts) + ("," if parts and rng.random() < 0.15 else "")

    kind = rng.randrange(10)
    if kind == 0:
        return f"{name()}({items(rng.randint(0, 4))})"
    if kind == 1:
        return f"[{items(rng.randint(0, 4))}]"
    if kind == 2:
        return "{" + ", ".join(f"'{name()}': {sub()}" for _ in range(rng.randint(1, 3))) + "}"
    if kind == 3:
        return f"{sub()} {rng.choice(['+', '*', '-', '==', 'and', 'or', '**', '|', 'in'])} {sub()}"
    if kind == 4:
        return f"({sub()} if {sub()} else {sub()})"
    if kind == 5:
        return f"[{sub()} for {name()} in {sub()} if {sub()}]"
    if kind == 6:
        return f"(lambda {name()}, *rest: {sub()})"
    if kind == 7:
        return f"{sub()}[{rng.choice([sub(), sub() + ':' + sub(), ':' + sub()])}]"
    if kind == 8:
        return f"{sub()}.{name()}({items(rng.randint(0, 2))})"
    return f"f(*{sub()}, key={sub()}, **{name()})"


@pytest.mark.parametrize("seed", range(6))
def test_random_expressions_are_formatted_and_idempotent(seed):
    import random
    rng = random.Random(seed)
    for _ in range(60):
        expr = random_expression(rng)
        for source in ("{{ " + expr + "\n}}", "<div>\n  <p>{{ " + expr + "\n}}</p>\n</div>" + "z" * 40,
                       "<li y-for=\"item, index in " + expr + "\n\">{{ item }}</li>",
                       "<p y-if=\"" + expr + "\n\">x</p>"):
            out = fmt(source)
            assert fmt(out) == out, source
