"""analyze_component_source, analyze_component_scope_writes and analyze_component_members."""

import pytest

from yelmo_core import _native

tp = _native.template_parser
source_facts = tp.analyze_component_source
scope_writes = tp.analyze_component_scope_writes
members = tp.analyze_component_members


def at(text, needle, nth=0):
    """Byte range of the nth occurrence of `needle` in `text`."""
    data, sub = text.encode(), needle.encode()
    index = -1
    for _ in range(nth + 1):
        index = data.index(sub, index + 1)
    return index, index + len(sub)


# --- analyze_component_source -------------------------------------------------------------------

def test_source_facts_of_one_initializer():
    src = "$component(({ scope, props: p }) => { scope.title = p.name; fetchAll(); })"
    assert source_facts(src) == (
        True,
        [("fetchAll", 60, 68)],
        [("scope", "scope", 14, 19, [(38, 43)]), ("props", "p", 28, 29, [(52, 53)])],
        [("title", 44, 49, 52, 58)],
    )


@pytest.mark.parametrize(
    "src",
    ["", "window.x = 1", "init(() => {})", "function $component() {} $component(() => { a })"],
)
def test_source_without_initializers(src):
    assert source_facts(src) == (True, [], [], [])


@pytest.mark.parametrize("src", ["let a; let a;", "$component(() => {", "with (a) {}", "var x = 08"])
def test_refused_sources(src):
    assert source_facts(src) == (False, [], [], [])
    assert scope_writes(src) == []


def test_free_identifiers_only_inside_initializers():
    src = "window.a; $component(() => { b; b; c(window) }); d"
    ok, refs, _, _ = source_facts(src)
    assert ok
    assert refs == [("b", 29, 30), ("b", 32, 33), ("c", 35, 36), ("window", 37, 43)]


def test_identical_initializers_stay_distinct():
    src = "$component(() => x); $component(() => x)"
    ok, refs, _, _ = source_facts(src)
    assert ok and refs == [("x", 17, 18), ("x", 38, 39)]


def test_binding_references_include_writes_and_nested_uses():
    src = "$component(({ state = {} }) => { state = 1; () => state })"
    ok, _, bindings, _ = source_facts(src)
    assert ok
    assert bindings == [("state", "state", *at(src, "state"), [at(src, "state", 1), at(src, "state", 2)])]


# --- initializer scan: calls and candidates -----------------------------------------------------

@pytest.mark.parametrize(
    "src, count",
    [
        ("$component(init)", 0),
        ("function $component() {} $component(() => {})", 0),
        ("function f($component) { $component(() => {}) }", 0),
        ("$component()", 0),
        ("$component(...parts)", 0),
        ("new $component(() => {})", 0),
        ("$component`x`", 0),
        ("($component)(() => {})", 1),
        ("$component((function () {}))", 1),
        ("$component?.(() => {})", 1),
        ("f(() => $component(() => {}))", 1),
        ("$component({ init() {}, init: () => {} })", 2),
        ("$component({ get init() { return marker } })", 1),
        ('$component({ "init": () => {} })', 1),
        ('$component({ ["init"]: () => {}, [init]: () => {} })', 1),
        ("$component({ init: { init() {} } })", 1),
        ("$component(class {})", 0),
    ],
)
def test_initializers_found(src, count):
    # Each initializer's range holds the free name `marker` placed in it.
    probe = src.replace("{}", "{ marker }").replace("=> {}", "=> marker")
    ok, refs, _, _ = source_facts(probe)
    assert ok
    assert len([r for r in refs if r[0] == "marker"]) == count


@pytest.mark.parametrize(
    "params, bindings",
    [
        ("ctx", []),
        ("[scope]", []),
        ("", []),
        ("{ scope, props: p, state = {}, ...rest }", [("scope", "scope"), ("props", "p"), ("state", "state")]),
        ("{ a: { b }, [k]: c, 'd': e = 1 }", [("d", "e")]),
        ("{ 1.50: x, 1e3: y }", [("1.5", "x"), ("1000", "y")]),
    ],
)
def test_context_bindings(params, bindings):
    src = f"$component(({params}) => 0)"
    ok, _, got, _ = source_facts(src)
    assert ok
    assert [(b[0], b[1]) for b in got] == bindings


# --- scope writes ---------------------------------------------------------------------------------

def writes_of(body, params="{ scope }"):
    src = f"$component(({params}) => {{ {body} }})"
    return src, scope_writes(src)


@pytest.mark.parametrize(
    "body, names",
    [
        ("scope.a = 1", ["a"]),
        ("scope.count += 1; scope.count++; [scope.a] = pair; ({ b: scope.b } = o)", []),
        ("scope.a.b = 1", []),
        ("scope.a = scope.b = 1", ["a", "b"]),
        ("scope.a = 1; scope = other; scope.b = 2", ["a"]),
        ("setTimeout(() => { scope.late = 1 })", []),
        ("function f() { scope.x = 1 }", []),
        ("if (c) { scope.x = 1 } else for (;;) scope.y = 2", ["x", "y"]),
        ("class K { static { scope.s = 1 } m() { scope.m = 1 } f = scope.f = 1 }", ["s", "f"]),
        ("Object.assign(scope, { a: 1, b, c() {}, get d() {}, ...e })", ["a", "b", "c", "d"]),
        ("Object.assign(scope, ({ a: 1 })); Object.assign(scope); Object.assign(other, { z: 1 })", []),
        ('Object["assign"](scope, { a: 1 }); Object?.assign(scope, { b: 1 }); Object.assign?.(scope, { c: 1 })',
         ["a", "b", "c"]),
        ("{ let scope = {}; scope.shadow = 1 }", []),
        ("(scope).p = 1; scope[`t`] = 2; scope[k] = 3; scope.#x", None),
    ],
)
def test_scope_writes(body, names):
    src, writes = writes_of(body)
    if names is None:  # '#x' outside a class refuses the script
        assert writes == []
        return
    assert [w[0] for w in writes] == names


def test_scope_write_ranges():
    src, writes = writes_of('scope["a"] = 1; scope.b = x + y; scope[`c`] = 3')
    assert writes == [
        ("a", *at(src, '"a"'), *at(src, "1")),
        ("b", at(src, "b =")[0], at(src, "b =")[0] + 1, *at(src, "x + y")),
        ("c", *at(src, "`c`"), *at(src, "3")),
    ]
    src, writes = writes_of("Object.assign(scope, { a: 1, b })")
    a, b = at(src, "a:")[0], at(src, "b }")[0]
    assert writes == [("a", a, a + 1, *at(src, "1")), ("b", b, b + 1, b, b + 1)]


def test_scope_binding_under_another_name():
    src, writes = writes_of("s.x = 1; scope.y = 2", params="{ scope: s = fallback }")
    assert [w[0] for w in writes] == ["x"]


def test_writes_sorted_and_unique():
    src = "$component(({ scope }) => { scope.b = 1; scope.a = 2 }); $component(({ scope }) => scope.c = 3)"
    assert [w[0] for w in scope_writes(src)] == ["b", "a", "c"]


# --- members --------------------------------------------------------------------------------------

def members_of(init):
    src = f"$component({init})"
    ok, found = members(src)
    assert ok
    return src, found


def test_members_with_ranges():
    src, found = members_of('({ scope }) => { scope.count; scope["label"]; }')
    assert found == [
        ("scope", "count", *at(src, "scope", 1), *at(src, "count")),
        ("scope", "label", *at(src, "scope", 2), *at(src, "label")),
    ]


@pytest.mark.parametrize(
    "init, expected",
    [
        ('({ scope }) => scope["l\\u0061bel"]', []),
        ('({ scope }) => scope["a\\\nb"]', []),
        ('({ scope }) => scope["é"]', [("scope", "é")]),
        ("({ scope = {} }) => scope.x", []),
        ("({ scope }) => { scope = {}; scope.x }", []),
        ("({ scope }) => { [scope] = [1]; scope.x }", []),
        ("({ ctx: scope }) => scope.x", []),
        ("({ props: p }) => p.title", [("props", "title")]),
        ("({ data }) => () => data.items", [("data", "items")]),
        ("({ state }) => function (x = state.d) { class K { m() { state.e } } }", [("state", "d"), ("state", "e")]),
        ("({ scope }) => { scope.a.b; scope[key]; scope?.x; scope.n++; (scope).x }",
         [("scope", "a"), ("scope", "x"), ("scope", "n"), ("scope", "x")]),
        ("({ scope }) => { let scope2 = scope; scope2.x; { let scope; scope.y } }", []),
        ("{ ...base, init({ scope }) { scope.x } }", []),
        ("{ init({ scope }) { scope.x }, init: 1 }", []),
        ("{ get init() { return 1 }, x: 1 }", []),
        ("{ [k]: 1, init({ scope }) { scope.x } }", []),
        ("{ init({ scope }) { scope.x } }", [("scope", "x")]),
    ],
)
def test_member_rules(init, expected):
    _, found = members_of(init)
    assert [(m[0], m[1]) for m in found] == expected


def test_members_of_refused_script():
    assert members("let a; let a;") == (False, [])
    assert members("") == (True, [])


@pytest.mark.parametrize("fn", [source_facts, scope_writes, members])
def test_component_arguments(fn):
    with pytest.raises(TypeError) as info:
        fn(3)
    assert str(info.value).startswith("argument 'input': ")
    with pytest.raises(UnicodeEncodeError):
        fn("\udc00")
    fn(input="")


def test_deep_input_in_a_thread_with_a_small_stack():
    """Nesting past the parser's bounds is refused; the deepest accepted trees are walked without
    running out of a 2 MiB thread stack (8 MiB under the sanitizers, whose frames are several
    times larger)."""
    import os
    import threading

    chain = "$component(({ scope }) => { scope.x = a" + " + a" * 3900 + " })"
    calls = "$component(({ scope }) => " + "f(function () { " * 100 + "scope.y" + " })" * 100 + ")"
    deep = "$component(() => " + "(" * 3000 + "a" + ")" * 3000 + ")"
    results = {}

    def work():
        results["chain"] = (scope_writes(chain), len(source_facts(chain)[1]))
        results["calls"] = members(calls)
        results["deep"] = source_facts(deep)

    sanitized = "libasan" in os.environ.get("LD_PRELOAD", "")
    old = threading.stack_size((8 if sanitized else 2) << 20)
    try:
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(old)
    assert results["chain"][0][0][0] == "x" and results["chain"][1] == 3901
    ok, found = results["calls"]
    assert ok and [(m[0], m[1]) for m in found] == [("scope", "y")]
    assert results["deep"] == (False, [], [], [])


THREADS_CODE = r'''
import sys, threading
from yelmo_core._native import template_parser as tp
assert not sys._is_gil_enabled()
sources = [
    "$component(({ scope, props: p }) => { scope.title = p.name; fetchAll(); })",
    "$component({ init({ scope, data }) { scope.n = data.items; Object.assign(scope, { a: 1 }) } })",
    "let a; let a;",
]
def run(src):
    return (tp.analyze_component_source(src), tp.analyze_component_members(src),
            tp.analyze_component_scope_writes(src), tp.analyze_browser_source(src, "statement"))
expected = [run(s) for s in sources]
barrier = threading.Barrier(8)
failures = []
def worker():
    barrier.wait()
    for i in range(300):
        k = i % len(sources)
        if run(sources[k]) != expected[k]:
            failures.append(k)
threads = [threading.Thread(target=worker) for _ in range(8)]
for t in threads: t.start()
for t in threads: t.join()
assert not failures, failures[:5]
print("ok")
'''


def test_analyses_from_threads_without_the_gil(run_python):
    result = run_python(THREADS_CODE, PYTHON_GIL="0")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ok")
