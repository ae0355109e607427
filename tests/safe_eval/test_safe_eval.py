"""safe_eval: the sandbox rewrite of one Python expression, as Python sees it."""

import pytest

from yelmo_core._native import safe_eval as safe_eval_module

safe_eval = safe_eval_module.safe_eval


def V(start, end, name):
    return f"variable(context, source, ({start}, {end}), '{name}')"


# (source, exact output). Ranges are byte offsets into the source.
REWRITES = [
    # names and literals
    ("x", V(0, 1, "x")),
    ("my_var + 1", f"{V(0, 6, 'my_var')} + 1"),
    ("é + 1", f"{V(0, 2, 'é')} + 1"),
    ("1 + 2.5j", "1 + 2.5j"),
    ("True, False, None, ...", "(True, False, None, ...)"),
    ("b'x' + r'\\d'", "b'x' + r'\\d'"),
    ("-x ** 2", f"-{V(1, 2, 'x')} ** 2"),
    ("not x", f"not {V(4, 5, 'x')}"),
    ("a if b else c", f"{V(0, 1, 'a')} if {V(5, 6, 'b')} else {V(12, 13, 'c')}"),
    ("a < b <= c", f"{V(0, 1, 'a')} < {V(4, 5, 'b')} <= {V(9, 10, 'c')}"),
    ("a and b or c", f"{V(0, 1, 'a')} and {V(6, 7, 'b')} or {V(11, 12, 'c')}"),
    ("{**a, 'k': b}", f"{{**{V(3, 4, 'a')}, 'k': {V(11, 12, 'b')}}}"),
    ("[*a, b]", f"[*{V(2, 3, 'a')}, {V(5, 6, 'b')}]"),
    ("a, b", f"({V(0, 1, 'a')}, {V(3, 4, 'b')})"),
    ("", "()"),
    ("  \n ", "()"),
    # attribute and subscript chains
    ("obj.attr[key]",
     f"subscript(context, source, (0, 13), attribute(context, source, (0, 8), {V(0, 3, 'obj')}, 'attr'), "
     f"{V(9, 12, 'key')})"),
    ("a.b.c[d][e:f, g]",
     "subscript(context, source, (0, 16), subscript(context, source, (0, 8), attribute(context, source, (0, 5), "
     f"attribute(context, source, (0, 3), {V(0, 1, 'a')}, 'b'), 'c'), {V(6, 7, 'd')}), "
     f"(slice(context, source, (9, 12), {V(9, 10, 'e')}, {V(11, 12, 'f')}, None), {V(14, 15, 'g')}))"),
    ("a[b[c]]",
     f"subscript(context, source, (0, 7), {V(0, 1, 'a')}, subscript(context, source, (2, 6), {V(2, 3, 'b')}, "
     f"{V(4, 5, 'c')}))"),
    ("f(x).y[0]",
     "subscript(context, source, (0, 9), attribute(context, source, (0, 6), call(context, source, (0, 4), "
     f"{V(0, 1, 'f')}, {V(2, 3, 'x')}), 'y'), 0)"),
    # calls
    ("f()", f"call(context, source, (0, 3), {V(0, 1, 'f')})"),
    ("f(1, 2, a=3, *args, **kwargs)",
     f"call(context, source, (0, 29), {V(0, 1, 'f')}, 1, 2, a=3, *{V(14, 18, 'args')}, **{V(22, 28, 'kwargs')})"),
    ("f(*args, a=3, **kwargs)",
     f"call(context, source, (0, 23), {V(0, 1, 'f')}, *{V(3, 7, 'args')}, a=3, **{V(16, 22, 'kwargs')})"),
    ("obj.m(x)(y)",
     "call(context, source, (0, 11), call(context, source, (0, 8), attribute(context, source, (0, 5), "
     f"{V(0, 3, 'obj')}, 'm'), {V(6, 7, 'x')}), {V(9, 10, 'y')})"),
    # slices
    ("obj[1:2]", f"subscript(context, source, (0, 8), {V(0, 3, 'obj')}, slice(context, source, (4, 7), 1, 2, None))"),
    ("obj[::2]",
     f"subscript(context, source, (0, 8), {V(0, 3, 'obj')}, slice(context, source, (4, 7), None, None, 2))"),
    ("obj[:]",
     f"subscript(context, source, (0, 6), {V(0, 3, 'obj')}, slice(context, source, (4, 5), None, None, None))"),
    ("obj[1:10:2]",
     f"subscript(context, source, (0, 11), {V(0, 3, 'obj')}, slice(context, source, (4, 10), 1, 10, 2))"),
    ("obj[a:b, ::c]",
     f"subscript(context, source, (0, 13), {V(0, 3, 'obj')}, (slice(context, source, (4, 7), {V(4, 5, 'a')}, "
     f"{V(6, 7, 'b')}, None), slice(context, source, (9, 12), None, None, {V(11, 12, 'c')})))"),
    # lambda scoping
    ("lambda x: x + my_var", f"lambda x: x + {V(14, 20, 'my_var')}"),
    ("(lambda x=y: x)", f"lambda x={V(10, 11, 'y')}: x"),
    ("lambda *a, b=c, **k: (a, b, k, d)", f"lambda *a, b={V(13, 14, 'c')}, **k: (a, b, k, {V(31, 32, 'd')})"),
    ("lambda a, /, b, *, c=d: a + b + c", f"lambda a, /, b, *, c={V(21, 22, 'd')}: a + b + c"),
    ("lambda x: lambda y: x + y + z", f"lambda x: lambda y: x + y + {V(28, 29, 'z')}"),
    # comprehension scoping
    ("[x for x in x]", f"[x for x in {V(12, 13, 'x')}]"),
    ("[y for x in items]", f"[{V(1, 2, 'y')} for x in {V(12, 17, 'items')}]"),
    ("[y for x in a for y in x]", f"[y for x in {V(12, 13, 'a')} for y in x]"),
    ("[a for a, (b, c) in pairs]", f"[a for (a, (b, c)) in {V(20, 25, 'pairs')}]"),
    ("[x for x in a if x if y]", f"[x for x in {V(12, 13, 'a')} if x if {V(22, 23, 'y')}]"),
    ("{x for x in s if x > t}", f"{{x for x in {V(12, 13, 's')} if x > {V(21, 22, 't')}}}"),
    ("{k: v for k, v in d.items() if k}",
     "{k: v for (k, v) in call(context, source, (18, 27), attribute(context, source, (18, 25), "
     f"{V(18, 19, 'd')}, 'items')) if k}}"),
    ("(x for x in y)", f"(x for x in {V(12, 13, 'y')})"),
    ("x for x in y", f"(x for x in {V(11, 12, 'y')})"),
    ("[lambda: x for x in a]", f"[lambda: x for x in {V(20, 21, 'a')}]"),
    # assignment expressions
    ("(x := 1) + x", f"assign(context, source, (1, 7), 'x', 1) + {V(11, 12, 'x')}"),
    ("(y := f(x))", f"assign(context, source, (1, 10), 'y', call(context, source, (6, 10), {V(6, 7, 'f')}, {V(8, 9, 'x')}))"),
    ("[(y := x) for x in a]", f"[assign(context, source, (2, 8), 'y', x) for x in {V(19, 20, 'a')}]"),
    # f-strings
    ('f"Hello {price!r:.2f}"', f"format(context, source, (0, 22), 'Hello {{}}', ({V(9, 14, 'price')}, 'r', '.2f'))"),
    ('f"{x:{w}}"', f"format(context, source, (0, 10), '{{}}', ({V(3, 4, 'x')}, None, ('{{}}', {V(6, 7, 'w')})))"),
    ('f"{x:>{w}.{p}f}"',
     f"format(context, source, (0, 16), '{{}}', ({V(3, 4, 'x')}, None, ('>{{}}.{{}}f', {V(7, 8, 'w')}, "
     f"{V(11, 12, 'p')})))"),
    ('f"{x=}"', f"format(context, source, (0, 7), '{{}}', ({V(3, 4, 'x')}, None, ''))"),
    ('f"{x = !s:>4}"', f"format(context, source, (0, 14), '{{}}', ({V(3, 4, 'x')}, 's', '>4'))"),
    ('f"{{a}} {b}"', f"format(context, source, (0, 12), '{{a}} {{}}', ({V(9, 10, 'b')}, None, ''))"),
    ('"a" f"b{c}"', f"format(context, source, (0, 11), 'ab{{}}', ({V(8, 9, 'c')}, None, ''))"),
    ('f"{a}" "x" f"{b!s}"',
     f"format(context, source, (0, 19), '{{}}x{{}}', ({V(3, 4, 'a')}, None, ''), ({V(14, 15, 'b')}, 's', ''))"),
    ('f"plain"', "format(context, source, (0, 8), 'plain')"),
    ("f'{d[\"k\"]}'", f"format(context, source, (0, 11), '{{}}', (subscript(context, source, (3, 9), {V(3, 4, 'd')}, \"k\"), None, ''))"),
    ("f\"it's {x}\"", f"format(context, source, (0, 11), \"it's {{}}\", ({V(8, 9, 'x')}, None, ''))"),
    ('f"{x!a}\\n"', f"format(context, source, (0, 10), '{{}}\\n', ({V(3, 4, 'x')}, 'a', ''))"),
    # decoded literal text goes back out in repr() escapes, lone surrogates included
    (r'f"\N{DIGIT ONE}\x00\t{x}"', f"format(context, source, (0, 25), '1\\x00\\t{{}}', ({V(22, 23, 'x')}, None, ''))"),
    (r'f"{x}" "\udfff"', f"format(context, source, (0, 15), '{{}}\\udfff', ({V(3, 4, 'x')}, None, ''))"),
    # t-strings
    (r't"\ud800{x}"', f"template(context, source, (0, 12), '\\ud800', interpolation(context, source, (8, 11), {V(9, 10, 'x')}, '', None, ''))"),
    ('t"Hello {name!r:>10}"',
     f"template(context, source, (0, 21), 'Hello ', interpolation(context, source, (8, 20), {V(9, 13, 'name')}, "
     "'', 'r', '>10'))"),
    ('t"{x:{w}}"',
     f"template(context, source, (0, 10), interpolation(context, source, (2, 9), {V(3, 4, 'x')}, '', None, "
     f"'{{}}'.format({V(6, 7, 'w')})))"),
    ('t"{x:>{w}.{p}f}"',
     f"template(context, source, (0, 16), interpolation(context, source, (2, 15), {V(3, 4, 'x')}, '', None, "
     f"'>{{}}.{{}}f'.format({V(7, 8, 'w')}, {V(11, 12, 'p')})))"),
    # A literal brace of a t-string format spec is doubled for the str.format call that the
    # rewritten expression itself runs; without nested fields the text stays as it is.
    ('t"{x:\\x7b0.__class__\\x7d{y}}"',
     f"template(context, source, (0, 29), interpolation(context, source, (2, 28), {V(3, 4, 'x')}, '', None, "
     f"'{{{{0.__class__}}}}{{}}'.format({V(25, 26, 'y')})))"),
    ('t"{x:\\x7b}"', f"template(context, source, (0, 11), interpolation(context, source, (2, 10), {V(3, 4, 'x')}, '', None, '{{'))"),
    ('f"{x:\\x7b0\\x7d{y}}"',
     f"format(context, source, (0, 19), '{{}}', ({V(3, 4, 'x')}, None, ('{{0}}{{}}', {V(15, 16, 'y')})))"),
    ('t"a{b}c"', f"template(context, source, (0, 8), 'a', interpolation(context, source, (3, 6), {V(4, 5, 'b')}, '', None, ''), 'c')"),
    ('t"a" t"{b!a}"',
     f"template(context, source, (0, 13), 'a', interpolation(context, source, (7, 12), {V(8, 9, 'b')}, '', 'a', ''))"),
    ('t"{x=}"', f"template(context, source, (0, 7), interpolation(context, source, (2, 6), {V(3, 4, 'x')}, '', None, ''))"),
    # several lines and comments
    ("f(\n    a,\n    b,  # second\n)", f"call(context, source, (0, 28), {V(0, 1, 'f')}, {V(7, 8, 'a')}, {V(14, 15, 'b')})"),
    ("x  # note", V(0, 1, "x")),
]


@pytest.mark.parametrize(("source", "expected"), REWRITES)
def test_rewrite_text(source, expected):
    out = safe_eval(source)
    assert out == expected
    compile(out, "<safe_eval>", "eval")


def test_free_variable_reads_are_kept_apart_from_bound_names():
    # Every name the sandbox call needs besides its own must stay plain, and every free read turns
    # into a variable call: the output compiles and names nothing else.
    out = safe_eval("[(a, b, c) for a in x for b in a if b] + [lambda q, *r, **s: (q, r, s, t)]")
    code = compile(out, "<safe_eval>", "eval")
    names = set(code.co_names)
    for const in code.co_consts:
        if hasattr(const, "co_names"):
            names |= set(const.co_names)
    assert names <= {"variable", "context", "source", "call", "attribute", "subscript", "slice", "assign", "format"}


def test_a_scope_binding_many_names():
    # Past sixteen names a scope keeps its names another way: reads inside stay plain, a nested
    # scope that binds one of them again releases only its own binding, and once the scope ends
    # the same names are free reads again.
    inner = ", ".join(f"p{i}" for i in range(20))
    source = f"(lambda {inner}: [({inner}, p3, free) for p3 in p4] + [p3]), p3"
    free = source.index("free")
    outer = source.rindex("p3")
    out = safe_eval(source)
    assert out == (f"(lambda {inner}: [({inner}, p3, {V(free, free + 4, 'free')}) for p3 in p4] + [p3], "
                   f"{V(outer, outer + 2, 'p3')})")
    compile(out, "<safe_eval>", "eval")


RECONSTRUCTED_ERRORS = [
    # the front end's duplicate keyword, with its range and snippet in the author's text
    ("f(a=1, a=2)", "Parse error: Duplicate keyword argument a at byte range 7..10: 'a=2'"),
    ("f(g(b=1, b=2), a=1, a=2)", "Parse error: Duplicate keyword argument b at byte range 9..12: 'b=2'"),
    ("lambda: f(a=1, a=2)", "Parse error: Duplicate keyword argument a at byte range 15..18: 'a=2'"),
    ('f"{f(a=1, a=2)}"', "Parse error: Duplicate keyword argument a at byte range 10..13: 'a=2'"),
    # rebinding
    ("[(x := 1) for x in y]", "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"),
    ("{k: (k := 1) for k, v in y}",
     "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'k'"),
    ("lambda p: (p := 2)", "SyntaxError: assignment expression cannot rebind lambda parameter 'p'"),
    ("lambda *p: [(p := 2) for q in r]", "SyntaxError: assignment expression cannot rebind lambda parameter 'p'"),
    # refused constructs
    ("[x async for x in y]", "Validation Error: Async comprehensions are not allowed for security reasons"),
    ("{x: 1 for x in a async for y in x}", "Validation Error: Async comprehensions are not allowed for security reasons"),
    # a reserved name bound by a lambda parameter or a comprehension target
    ("[obj.x for context in [fake]]",
     "Validation Error: Comprehension target 'context' would shadow a name of the sandbox"),
    ("[1 for a, (b, source) in pairs]",
     "Validation Error: Comprehension target 'source' would shadow a name of the sandbox"),
    ("{variable for variable in a}",
     "Validation Error: Comprehension target 'variable' would shadow a name of the sandbox"),
    ("lambda call: 1", "Validation Error: Lambda parameter 'call' would shadow a name of the sandbox"),
    ("lambda a, /, attribute=1: 1", "Validation Error: Lambda parameter 'attribute' would shadow a name of the sandbox"),
    ("lambda *, subscript: 1", "Validation Error: Lambda parameter 'subscript' would shadow a name of the sandbox"),
    ("lambda *slice: 1", "Validation Error: Lambda parameter 'slice' would shadow a name of the sandbox"),
    ("lambda **assign: 1", "Validation Error: Lambda parameter 'assign' would shadow a name of the sandbox"),
    ("lambda format: 1", "Validation Error: Lambda parameter 'format' would shadow a name of the sandbox"),
    ("lambda template: 1", "Validation Error: Lambda parameter 'template' would shadow a name of the sandbox"),
    ("(lambda interpolation: 1)", "Validation Error: Lambda parameter 'interpolation' would shadow a name of the sandbox"),
    # last error wins: traversal order, children before their node, generators before the element
    ("[(x := 1) for x in y] + (lambda p: (p := 2))",
     "SyntaxError: assignment expression cannot rebind lambda parameter 'p'"),
    ("(lambda p: (p := 2)) + [(x := 1) for x in y]",
     "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"),
    ("[(x := 1) for x in [y async for y in z]]",
     "SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"),
    ("lambda context: (context := 1)", "SyntaxError: assignment expression cannot rebind lambda parameter 'context'"),
    ("(lambda p: (p := 2))(lambda source: 1)", "Validation Error: Lambda parameter 'source' would shadow a name of the sandbox"),
]


@pytest.mark.parametrize(("source", "message"), RECONSTRUCTED_ERRORS)
def test_error_text(source, message):
    with pytest.raises(SyntaxError) as caught:
        safe_eval(source)
    assert caught.type is SyntaxError
    assert caught.value.args == (message,)


# Refusals whose text carries the parser's message or a node rendering: the fixed part is checked.
@pytest.mark.parametrize(("source", "prefix", "inside"), [
    ("await x", "Validation Error: Unsupported expression: ", "await"),
    ("(yield x)", "Validation Error: Unsupported expression: ", "yield"),
    ("(yield from x)", "Validation Error: Unsupported expression: ", "yield"),
    ("(yield x) + (await y)", "Validation Error: Unsupported expression: ", "await"),
    ("[x for [x] in y]", "Validation Error: Unsupported target type in comprehension: ", "x"),
    ("[x for *x, y in z]", "Validation Error: Unsupported target type in comprehension: ", "x"),
    ("[x for x.a in y]", "Validation Error: Unsupported target type in comprehension: ", "a"),
    ("[x for x[0] in y]", "Validation Error: Unsupported target type in comprehension: ", "x"),
    ("x = 1", "Parse error: ", ""),
    ("a b", "Parse error: ", ""),
    ("f(", "Parse error: ", ""),
    ("'unterminated", "Parse error: ", ""),
])
def test_error_prefix(source, prefix, inside):
    with pytest.raises(SyntaxError) as caught:
        safe_eval(source)
    (message,) = caught.value.args
    assert message.startswith(prefix), message
    assert inside.lower() in message[len(prefix):].lower()


# A text that closes the wrapper's parenthesis early is refused, pointing at that parenthesis.
@pytest.mark.parametrize(("source", "message"), [
    ("x)(y", "Parse error: unmatched ')' at byte range 1..2: ')'"),
    ("a) + (b", "Parse error: unmatched ')' at byte range 1..2: ')'"),
    (")(", "Parse error: unmatched ')' at byte range 0..1: ')'"),
    ("f(x)) * (y", "Parse error: unmatched ')' at byte range 4..5: ')'"),
    ("x\n)(\ny", "Parse error: unmatched ')' at byte range 2..3: ')'"),
])
def test_wrapper_escape_is_refused(source, message):
    with pytest.raises(SyntaxError) as caught:
        safe_eval(source)
    assert caught.value.args == (message,)


def test_argument_binding():
    assert safe_eval(source="x") == V(0, 1, "x")
    with pytest.raises(TypeError, match=r"^argument 'source': 'int' object cannot be cast as 'str'$"):
        safe_eval(1)
    with pytest.raises(TypeError, match=r"^safe_eval\(\) missing 1 required positional argument: 'source'$"):
        safe_eval()
    with pytest.raises(UnicodeEncodeError):
        safe_eval("x + '\ud800'")


DOC = (
    "Transform a Python expression string to make it safe for evaluation.\n"
    "\n"
    "This function takes a Python expression string and transforms it into safe code\n"
    "by wrapping potentially unsafe operations (like variable access, function calls,\n"
    "attribute access, etc.) with sandboxed function calls.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- source (str): The Python expression string to transform.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- str: The transformed Python expression as a string.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- SyntaxError: If the input is not valid Python syntax or contains forbidden constructs.\n"
    "\n"
    "**Examples:**\n"
    "\n"
    '    >>> safe_eval("my_var + 1")\n'
    "    'variable(\"my_var\") + 1'\n"
    "\n"
    '    >>> safe_eval("lambda x: x + my_var")\n'
    "    'lambda x: x + variable(\"my_var\")'\n"
    "\n"
    "**Transformations:**\n"
    "\n"
    "The following transformations are applied to make expressions safe for evaluation:\n"
    "\n"
    '1. **Variable access** - `my_var` → `variable("my_var")`\n'
    "2. **Function calls** - `foo(1, 2, a=3, *args, **kwargs)` → `call(foo, 1, 2, a=x, *args, **kwargs)`\n"
    '3. **Attribute access** - `obj.attr` → `attribute(obj, "attr")`\n'
    "4. **Subscript access** - `obj[key]` → `subscript(obj, key)`\n"
    '5. **Walrus operator** - `(x := value)` → `assign("x", value)`\n'
    "\n"
    "Because of the changes above, we also need to transform:\n"
    "\n"
    "6. **Slice notation** - `obj[1:10:2]` → `subscript(obj, slice(1, 10, 2))`\n"
    "   - Because slice syntax is valid only inside square brackets.\n"
    '7. **F-strings** - `f"Hello {price!r:.2f}"` → `format("Hello {}", (variable("price"), "r", ".2f"))`\n'
    "   - To avoid issues with quote escaping and enable error reporting\n"
    '8. **T-strings** - `t"Hello {name!r:>10}"` → `template("Hello ", interpolation(variable("name"), "expr", "r", ">10"))`\n'
    "   - To avoid issues with quote escaping"
)


def test_docstring_and_signature():
    import inspect

    assert safe_eval.__doc__ == DOC
    assert safe_eval.__text_signature__ == "(source)"
    assert str(inspect.signature(safe_eval)) == "(source)"
    assert safe_eval.__module__ == "safe_eval"


# Deep input is either rewritten or refused with a clear error, never a crash.
@pytest.mark.parametrize(("source", "rewritten"), [
    ("a" + ".b" * 990, True),
    ("f" + "()" * 990, True),
    ("[" * 60 + "x" + " for x in y]" * 60, True),
    ("lambda a: " * 150 + "b", True),
    ("+".join(["x"] * 990), True),
    ("a" + ".b" * 5000, False),
    ("+".join(["x"] * 5000), False),
    ("(" * 500 + "x" + ")" * 500, False),
    ("-" * 500 + "x", False),
])
def test_deep_input(source, rewritten):
    if rewritten:
        assert safe_eval(source).startswith(("attribute(", "call(", "[", "lambda", "variable("))
    else:
        with pytest.raises(SyntaxError, match="^Parse error: "):
            safe_eval(source)


def test_threads_get_the_same_answers():
    import threading

    sources = ['f"{a!r:>{w}}"', "[x for x in y if x > z]", "lambda q: q + r", "x)(y", "(yield)"]

    def answer(source):
        try:
            return safe_eval(source)
        except SyntaxError as error:
            return error.args

    expected = [answer(source) for source in sources]
    results = []
    barrier = threading.Barrier(6)

    def run():
        barrier.wait()
        results.append(all([answer(s) for s in sources] == expected for _ in range(300)))

    threads = [threading.Thread(target=run) for _ in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True] * 6
