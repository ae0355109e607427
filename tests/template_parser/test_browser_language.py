"""The browser-script analyses agree with the language: names bound inside destructuring defaults,
the early errors that follow from them, the `v` flag's class sets, shorthand initializers outside
patterns, `new async(...)`, parenthesized assignment targets, inputs of any length, and threads with
small stacks."""

import textwrap

import pytest

from test_browser_component import at
from yelmo_core import _native

tp = _native.template_parser
analyze = tp.analyze_browser_source


@pytest.mark.parametrize(
    "source, refs",
    [
        # A binding inside a pattern with a default is a binding, not a free reference.
        ("({ b } = {}) => b", []),
        ("([b] = []) => b", []),
        ("({ b: [c] = [] }) => c", []),
        ("({ b: { c: [d = e] } } = f) => d", [("e", 16, 17), ("f", 25, 26)]),
        ("([b, ...c] = [x]) => b + c", [("x", 14, 15)]),
        ("({ ...r } = {}) => r", []),
        ("async ({ b } = {}) => b", []),
        ("({ b } = {}) => { b = 1 }", []),
        # The same patterns as assignment targets still write the outer names.
        ("({ b } = {})", [("b", 3, 4)]),
        ("[b] = []", [("b", 1, 2)]),
        # 'new async(x)' calls the name `async` as a constructor.
        ("new async(x)?.b", [("async", 4, 9), ("x", 10, 11)]),
        ("new async()", [("async", 4, 9)]),
        # `async` before 'in', 'instanceof' or 'of' is the name itself.
        ("async in o", [("async", 0, 5), ("o", 9, 10)]),
        ("async instanceof C", [("async", 0, 5), ("C", 17, 18)]),
        ("async of => of", []),
        ("new import.meta", []),
        # Regular expressions with the 'v' flag.
        ("/[\\q{abc|d}]/v", []),
        ("/[[a-z]--[aeiou]]/v", []),
        ("/[\\w&&\\d]/v", []),
        ("/[a&&b&&c]/v", []),
        ("/[\\p{RGI_Emoji}--\\q{a}]/v", []),
        ("/[^\\q{a|b}]/v", []),
        ("/[\\q{}\\-&]/v", []),
        ("/\\p{RGI_Emoji}/v", []),
        ("/[^[\\p{L}--\\p{N}]]/v", []),
        ("/[(]/u.test(s)", [("s", 12, 13)]),
    ],
)
def test_valid_sources(source, refs):
    assert analyze(source, "expression") == (True, refs)


@pytest.mark.parametrize(
    "source",
    [
        # Early errors that follow once the pattern's names are bindings.
        "({ b } = {}, b) => 1",
        "([b] = [], b) => 1",
        "({ b } = {}) => { let b }",
        "({ eval } = {}) => 1",
        "({ a: x.y } = {}) => 1",
        "({ a: (b) } = {}) => 1",
        "([(b)] = []) => 1",
        "async ({ await } = {}) => 1",
        # An arrow's expression body in a for head takes no 'in': 'in c' is left outside.
        "(() => { for (a => b in c;;); })()",
        "(() => { for (async (a) => b in c;;); })()",
        "new import('m')",
        # 'for await' only in async code or at the module's top level, never in a plain arrow.
        "() => { for await (x of y); }",
        # A shorthand initializer is valid only in a pattern.
        "class A extends {x = 1} {}",
        "class A extends ({x = 1}) {}",
        # The 'v' flag's class-set grammar.
        "/[(]/v",
        "/[|]/v",
        "/[a&&&b]/v",
        "/[a-z--b]/v",
        "/[^\\p{RGI_Emoji}]/v",
        "/[^\\q{ab}]/v",
        "/[\\P{RGI_Emoji}]/v",
        "/[a-]/v",
        "/[-a]/v",
        "/[a--]/v",
        "/[ab&&c]/v",
        "/[a&&b--c]/v",
        "/[!!]/v",
        "/[\\q{a]/v",
        "/[[a]/v",
        "/\\p{RGI_Emoji}/u",
        "/[\\q{a}]/u",
    ],
)
def test_refused_sources(source):
    assert analyze(source, "expression") == (False, [])


def test_component_default_pattern_reports_nothing():
    assert tp.analyze_component_source("$component(({ a } = {}) => a)") == (True, [], [], [])
    assert tp.analyze_component_source("$component(({ b } = {}, b) => 1)") == (False, [], [], [])


@pytest.mark.parametrize(
    "body, names",
    [
        # A reassignment ends the tracking, parenthesized or not.
        ("scope.a = 1; (scope) = o; scope.b = 2", ["a"]),
        ("scope.a = 1; ((scope)) = o; scope.b = 2", ["a"]),
        ("scope.a = 1; scope = o; scope.b = 2", ["a"]),
        # A parenthesized member target is the target itself.
        ("(scope.a) = 1", ["a"]),
        ("((scope).b) = 1; ((scope['c'])) = 2", ["b", "c"]),
        ("(scope.a) += 1", []),
    ],
)
def test_parenthesized_write_targets(body, names):
    src = "$component(({ scope }) => { " + body + " })"
    assert [w[0] for w in tp.analyze_component_scope_writes(src)] == names


def test_parenthesized_write_target_ranges():
    src = "$component(({ scope }) => { (scope.a) = 1 })"
    assert tp.analyze_component_scope_writes(src) == [("a", *at(src, "a)"[0]), *at(src, "1"))]


@pytest.mark.parametrize(
    "init",
    ["({ scope }) => { (scope) = {}; scope.x }", "({ scope }) => { [(scope)] = [{}]; scope.x }",
     "({ scope }) => { ((scope))++; scope.x }"],
)
def test_parenthesized_alias_writes_disqualify(init):
    assert tp.analyze_component_members("$component(" + init + ")") == (True, [])


@pytest.mark.parametrize(
    "link, refs",
    [("+a", 5001), ("&&a", 5001), (".b", 1), ("[i]", 5001), ("()", 1), ("(a)", 5001), ("`t`", 1), (",a", 5001)],
)
def test_length_is_not_nesting(link, refs):
    source = "a" + link * 5000
    ok, found = analyze(source, "expression")
    assert ok and len(found) == refs and found[0] == ("a", 0, 1)


def test_long_chains_in_component_scripts():
    chain = "$component(({ scope, props }) => { scope.x = props.a" + " + props.a" * 20000 + " })"
    ok, refs, bindings, writes = tp.analyze_component_source(chain)
    assert ok and refs == [] and len(bindings[1][4]) == 20001 and writes[0][0] == "x"
    ok, members = tp.analyze_component_members(chain)
    assert ok and len(members) == 20002
    calls = "$component(({ scope }) => { scope.y = f" + "()" * 20000 + " })"
    assert [w[0] for w in tp.analyze_component_scope_writes(calls)] == ["y"]


def test_many_initializers():
    src = "".join(f"$component(({{ scope }}) => {{ scope.v{k} = g }});\n" for k in range(16000))
    ok, refs, bindings, writes = tp.analyze_component_source(src)
    assert ok and len(refs) == 16000 and len(bindings) == 16000 and len(writes) == 16000
    ok, members = tp.analyze_component_members(src)
    assert ok and len(members) == 16000


# --- threads with small stacks -------------------------------------------------------------------

STACK_CODE = textwrap.dedent(r'''
    import sys, threading
    from yelmo_core._native import template_parser as tp
    A = [lambda s: tp.analyze_browser_source(s, "expression"), lambda s: tp.analyze_browser_source(s, "statement"),
         tp.analyze_component_source, tp.analyze_component_scope_writes, tp.analyze_component_members]
    COMPONENT = A[2:]
    cases = [
        (A[0], "({a:" * 150 + "1" + "})" * 150),
        *[(f, "(" * 400 + "a" + ")" * 400) for f in A],
        *[(f, "[" * 400) for f in COMPONENT],
        *[(f, "a(" * 400) for f in COMPONENT],
        *[(f, "$component(({ scope }) => " + "[" * 300 + "scope.x" + "]" * 300 + ")") for f in COMPONENT],
        *[(f, "$component(({ scope }) => " + "f(function () { " * 200 + "scope.y = 1" + " })" * 200 + ")")
          for f in COMPONENT],
        (A[1], "{" * 500 + "}" * 500),
        (A[0], "/" + "(" * 250 + ")" * 250 + "/"),
        (A[0], "/[" + "[" * 250 + "]" * 250 + "]/v"),
        (A[0], "a" + "+a" * 20000),
        (A[0], "-" * 900 + "a"),
    ]
    def negative(result):
        return result == [] if isinstance(result, list) else result[0] is False and not any(result[1:])
    main = [f(s) for f, s in cases]
    size = STACK_KIB
    if size:
        threading.stack_size(size * 1024)
        out = {}
        def work():
            out["r"] = [f(s) for f, s in cases]
        t = threading.Thread(target=work)
        t.start()
        t.join()
        small = out["r"]
    else:
        small = main
    bad = [k for k, (m, r) in enumerate(zip(main, small)) if not (r == m or negative(r))]
    print("bad", bad, "negative", sum(1 for r in small if negative(r)))
''')


@pytest.mark.parametrize("stack_kib", [0, 128, 256])
def test_small_stacks_give_the_negative_result(run_python, stack_kib):
    """Deep input on the main thread of a child process and on threads with 128 and 256 KiB
    stacks: the result, or the negative result of the nesting bound; never a signal."""
    result = run_python(STACK_CODE.replace("STACK_KIB", str(stack_kib)))
    assert result.returncode == 0, (result.returncode, result.stderr[-2000:])
    assert result.stdout.startswith("bad []"), result.stdout
