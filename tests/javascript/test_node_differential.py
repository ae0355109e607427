"""Differential check of JavaScript validity against node's own parser, in the module goal (the goal
of the browser-script analyses): generated programs with destructuring and defaults, arrows,
classes, regular expressions with each flag, optional chains, `async` and `await` as names and as
keywords, labels and strict-mode early errors. Our verdict is `ok` of `analyze_component_source`,
which parses the text unchanged as a module and runs the scope analysis; node's is whether
`vm.SourceTextModule` compiles it. One node process checks every program. Skips without node."""

import itertools
import json
import random
import shutil
import subprocess

import pytest

from yelmo_core import _native

ours = _native.template_parser.analyze_component_source

# Reads a JSON list of sources on standard input and prints, for each, whether it compiles as a
# module (a SyntaxError is a refusal; anything else is reported as such).
NODE_CHECK = r"""
const vm = require('vm');
let input = '';
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const verdicts = JSON.parse(input).map((source) => {
    try { new vm.SourceTextModule(source); return true; }
    catch (e) { return e instanceof SyntaxError ? false : 'error: ' + e; }
  });
  process.stdout.write(JSON.stringify(verdicts));
});
"""

# Programs where node is known to differ from the current edition, by a text they contain.
NODE_DIFFERS = {
    # node's engine predates pattern modifiers (2025 edition): it refuses '(?i:a)'.
    "(?i:": "pattern modifiers are newer than node's engine",
    # node's engine predates repeated group names in separate alternatives (2025 edition).
    "(?<n>a)|(?<n>b)": "duplicate named groups are newer than node's engine",
}

PATTERNS = ["{ a }", "{ a = 1 }", "{ a: b }", "{ a: [b] }", "[a]", "[a, ...b]", "{ ...a }", "[a = 1]",
            "{ a: b = c }", "{ a: { b } = {} }", "[[a] = []]", "{ a } = {}", "[a] = []",
            "{ b: [c] = [] }", "{ a: (b) }", "[(a)]", "{ a: b.c }", "[...a, b]", "{ ...a, b }",
            "{ a, a }", "[a, a]", "{ await }", "{ yield }", "{ eval }", "{ arguments }", "{ let }",
            "{ async }", "{ static }", "{ 'a': b }", "{ [k]: b }", "{ a: await }"]
NAMES = ["a", "b", "x", "await", "yield", "eval", "arguments", "let", "async", "static", "of", "get",
         "implements", "enum", "\\u0061", "aw\\u0061it"]
BODIES = ["1", "a", "b", "{ let a }", "{ var a }", "{ let b }", "{ const c = 1 }", "{ 'use strict' }",
          "{ return a }", "await x", "{ await x }", "yield", "{ a = 1 }", "(a)", "{ function a() {} }"]


def destructuring_programs():
    for p in PATTERNS:
        yield f"({p}) => 1;"
        yield f"({p}, a) => 1;"
        for body in ("b", "{ let a }", "{ let b }", "{ var b }"):
            yield f"({p}) => {body};"
        yield f"async ({p}) => 1;"
        yield f"function f({p}) {{}}"
        yield f"function f({p}) {{ 'use strict' }}"
        yield f"let {p} = v;"
        yield f"const {p} = v;"
        yield f"({p} = v);"
        yield f"[{p}] = v;"
        yield f"for (const {p} of v) {{}}"
        yield f"for ({p} of v) {{}}"
        yield f"try {{}} catch ({p}) {{}}"
        yield f"class A {{ m({p}) {{}} }}"
        yield f"x = {{ m({p}) {{}} }};"


def arrow_programs():
    for name, body in itertools.product(NAMES, BODIES):
        yield f"({name}) => {body};"
        yield f"async ({name}) => {body};"
        yield f"{name} => {body};"
    for head in ("async (a, b)", "async ()", "(a, ...b)", "(...a, b)", "(a,)", "(,)", "async\n(a)",
                 "(a = await x)", "(a = yield)", "async (a = await x)", "(a)\n", "(a, a)", "((a))"):
        yield f"{head} => 1;"
        yield f"x = {head} => 1;"


def class_programs():
    heritages = ["B", "{x = 1}", "({x = 1})", "{x: 1}", "(a, b)", "a?.b", "new B()", "B()", "async () => 1",
                 "class {}", "null", "a = b", "yield", "await x"]
    for h in heritages:
        yield f"class A extends {h} {{}}"
        yield f"x = class extends {h} {{}};"
    members = ["constructor() {}", "constructor() { super() }", "m() { super.m() }", "static m() {}",
               "get x() {}", "set x(v) {}", "set x() {}", "get x(a) {}", "#p; m() { this.#p }",
               "m() { this.#q }", "#p; #p;", "get #p() {} set #p(v) {}", "static { await }",
               "static { let a; var a }", "static { arguments }", "x = arguments;", "x = this;",
               "static prototype() {}", "constructor() {} constructor() {}", "async constructor() {}",
               "*gen() { yield 1 }", "async m() { await 1 }", "static async *m() {}", "'constructor'() {}",
               "x = 1; y", "static x = 1", "[k] = 1", "#constructor() {}", "accessor", "async\nm() {}",
               "get\nm() {}", "m() { delete this.#p } #p", "static static() {}"]
    for m in members:
        yield f"class A {{ {m} }}"
        yield f"class A extends B {{ {m} }}"


REGEXPS = ["a", "[a-z]", "[z-a]", "(?<n>a)\\k<n>", "\\k<n>", "\\p{L}", "\\P{L}", "\\p{Script=Greek}",
           "\\p{RGI_Emoji}", "[\\p{RGI_Emoji}]", "[^\\p{RGI_Emoji}]", "\\u{1F600}", "\\u{110000}", "a{2,1}",
           "a{1,2}", "{", "}", "]", "[", "(", ")", "a**", "\\1(a)", "\\2(a)", "\\c", "\\cA", "[\\c]", "\\-",
           "[\\-]", "[a-\\d]", "\\8", "\\00", "(?=a)*", "(?<=a)*", "(?:a)", "(?<a>a)(?<a>b)", "[\\q{abc|d}]",
           "[(]", "[|]", "[a&&&b]", "[a-z--b]", "[[a-z]--[aeiou]]", "[\\w&&\\d]", "[a&&b&&c]", "[a--b--c]",
           "[^\\q{a|b}]", "[^\\q{ab}]", "[\\q{}]", "[a-]", "[-a]", "[!!]", "[a!!b]", "[\\&]", "[&]", "[]",
           "[^]", "[[]]", "[[a]b]", "[ab&&c]", "[a&&b--c]", "\\q{a}", "[\\q{a]", "(?<𝒜>a)", "\\b+", "^*",
           "a|*", "(?<a>)|(?<b>)", "(?i:a)", "(?<n>a)|(?<n>b)"]
FLAGS = ["", "u", "v", "g", "i", "m", "s", "y", "d", "gimsuyd", "uv", "gg", "x", "dgimsvy"]


def regexp_programs():
    for pattern, flags in itertools.product(REGEXPS, FLAGS):
        yield f"x = /{pattern}/{flags};"


def chain_programs():
    pieces = ["a?.b", "a?.[b]", "a?.()", "a?.b.c", "a?.b()", "new a?.b()", "new a()?.b", "a?.b = 1",
              "a?.b++", "a?.`t`", "a?.b`t`", "new async(x)?.b", "new async()", "new async", "new async => 1",
              "super?.x", "a?.#p", "delete a?.b", "(a?.b).c = 1", "a?.b.#p", "import.meta?.x",
              "a ?. 5 : 1", "a?.5:1", "(a?.b) = 1", "[a?.b] = v", "for (a?.b of v);", "a?.b\n`t`"]
    for p in pieces:
        yield f"x = {p};" if "=" not in p and "for" not in p else p + ";"
        yield p + ";"


def name_programs():
    statements = ["var {n} = 1;", "let {n} = 1;", "const {n} = 1;", "function {n}() {{}}", "class {n} {{}}",
                  "{n}: for (;;) break {n};", "{n}: {n}: ;", "{n}: for (;;) {{ continue {n} }}",
                  "{n}: {{ continue {n} }}", "x = {{ {n} }};", "x = {{ {n}: 1 }};", "x = a.{n};",
                  "import {{ {n} }} from 'm';", "import {{ x as {n} }} from 'm';", "export {{ {n} }};",
                  "export {{ x as {n} }}; var x;", "function f() {{ {n} }}", "async function f() {{ {n} }}",
                  "function* g() {{ {n} }}", "{n}++;", "{n} = 1;", "({n}) = 1;", "[{n}] = v;",
                  "async function f({n}) {{}}", "function* g({n}) {{}}", "x = async {n} => 1;",
                  "x = function {n}() {{}};", "x = async function {n}() {{}};", "x = function* {n}() {{}};",
                  "try {{}} catch ({n}) {{}}", "for (let {n} of v) {{}}", "({n}) => {{ 'use strict' }};",
                  "x = {{ {n}() {{}} }};", "x = {{ get {n}() {{}} }};", "x = {{ async {n}() {{}} }};"]
    for template, name in itertools.product(statements, NAMES):
        yield template.format(n=name)


def strict_programs():
    texts = ["with (a) {}", "delete x;", "delete (x);", "delete x.y;", "x = 010;", "x = 08;", "x = '\\01';",
             "x = '\\8';", "x = 0o10;", "eval = 1;", "arguments++;", "function f(a, a) {}", "let let = 1;",
             "var implements;", "yield = 1;", "x = `\\01`;", "x = tag`\\01`;", "'use strict'; x = 010;",
             "function f() { 'use strict'; with (a) {} }", "if (a) function f() {}", "label: function f() {}",
             "while (1) function f() {}", "let a; let a;", "let a; var a;", "var a; var a;", "const a = 1; a = 2;",
             "function a() {} function a() {}", "{ function a() {} function a() {} }", "let a; { var a; }",
             "try {} catch (e) { let e; }", "try {} catch (e) { var e; }", "try {} catch ([e]) { var e; }",
             "for (let a;;) { var a; }", "export { undeclared };", "export default 1; export default 2;",
             "export let a; export { a };", "import x from 'm'; let x;", "<!-- c", "x\n--> c",
             "await x;", "for await (x of y) {}", "function f() { await x; }", "new.target;",
             "function f() { new.target }", "return 1;", "break;", "continue;", "x: x: ;",
             "a: { break a; }", "a: while (1) { continue a; }", "a: { continue a; }", "super.x;",
             "import('m');", "import.meta;", "x = { __proto__: 1, __proto__: 2 };",
             "({ __proto__: a, __proto__: b } = c);", "x = a ?? b || c;", "x = (a ?? b) || c;", "x = -a ** 2;",
             "x = (-a) ** 2;", "x = async () => await;", "x = () => { 'use strict'; 010 };", "#x in y;",
             "class A { #x; m() { return #x in this } }", "x = 1 ++ 2;", "x = a\n++b;", "throw\nx;",
             "x = `${a}`;", "x = `\\unicode`;", "x = tag`\\unicode`;", "x = a ? (b) : c => d;",
             "x = a ? b => c : d => e;", "({a}) = 1;", "({a} = 1) = 2;", "[...a,] = b;", "({...{a}} = b);",
             "[...[a]] = b;", "({...(a)} = b);", "({...a.b} = c);", "for (let [a] = 1 of b);",
             "for (var a = 1 in b);", "for (let of x);", "for (async of x);", "for (async of => 1;;);",
             "let\n[a] = b;", "x = async\nfunction f() {};", "x = (async\n() => 1);", "x = (a, b) => { };",
             "x = ({ get a() {}, set a(v) {} });", "x = { a() { super.x } };", "x = { a: function() { super.x } };",
             "x = function() { super.x };", "x = { async *[k]() { yield await 1 } };", "x = a => a\n(b);",
             "x = () => {}\n(b);", "x = () => {} + 1;", "x = () => {}?.a;", "x = async () => {}\n`t`;",
             "x = a\n?.b;", "x = a?.\nb;", "x = `${`${a}`}`;", "x = '\\u{10FFFF}';", "x = '\\u{110000}';",
             "x = 1_000;", "x = 1__0;", "x = 0_1;", "x = 1n;", "x = 1.5n;", "x = 0x1n;", "x = 1e3n;"]
    return texts


GENERATORS = [destructuring_programs, arrow_programs, class_programs, regexp_programs, chain_programs,
              name_programs, strict_programs]


def generated_programs():
    programs = []
    for generator in GENERATORS:
        programs.extend(generator())
    # Random compositions of the same pieces: a few statements in one module.
    rng = random.Random(20261227)
    pool = list(programs)
    for _ in range(1500):
        programs.append("\n".join(rng.choice(pool) for _ in range(rng.randint(2, 4))))
    return list(dict.fromkeys(programs))


@pytest.fixture(scope="module")
def node_verdicts():
    node = shutil.which("node")
    if node is None:
        pytest.skip("node is not available")
    programs = generated_programs()
    run = subprocess.run([node, "--experimental-vm-modules", "--no-warnings", "-e", NODE_CHECK],
                         input=json.dumps(programs), capture_output=True, text=True, timeout=300)
    if run.returncode != 0 or not run.stdout.startswith("["):
        pytest.skip(f"node could not check modules: {run.stderr[-500:]}")
    verdicts = json.loads(run.stdout)
    assert len(verdicts) == len(programs)
    return list(zip(programs, verdicts))


def test_node_checked_every_program(node_verdicts):
    errors = [(p, v) for p, v in node_verdicts if not isinstance(v, bool)]
    assert errors == []
    # Both verdicts occur often, so the comparison means something.
    accepted = sum(1 for _, v in node_verdicts if v is True)
    assert 0.2 * len(node_verdicts) < accepted < 0.8 * len(node_verdicts)


def test_validity_agrees_with_node(node_verdicts):
    disagreements = []
    known = 0
    for program, verdict in node_verdicts:
        if any(text in program for text in NODE_DIFFERS):
            known += 1
            continue
        mine = ours(program)[0]
        if mine != verdict:
            disagreements.append((program, "ours" if mine else "node"))
    print(f"\n{len(node_verdicts)} programs, {known} in the classes where node differs")
    assert disagreements == [], f"{len(disagreements)} disagreements (who accepts): {disagreements[:30]}"
