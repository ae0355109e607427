"""Differential check of JavaScript validity against node's own parser, in the module goal (the goal
of the browser-script analyses): generated programs with destructuring and defaults, arrows,
classes, regular expressions with each flag, optional chains, `async` and `await` as names and as
keywords, labels and strict-mode early errors: tables of shapes crossed with names, flags and
bodies, random nestings from a small grammar, and random compositions of both. Our verdict is `ok` of `analyze_component_source`,
which parses the text unchanged as a module and runs the scope analysis; node's is whether
`vm.SourceTextModule` compiles it. One node process checks every program. Skips without node."""

import itertools
import json
import re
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

# Programs where node is known to differ from the current edition, found by a pattern of their text.
NODE_DIFFERS = [
    # node's engine predates pattern modifiers (2025 edition): it refuses '(?i:a)'.
    (re.compile(r"\(\?-?[ims]+(-[ims]+)?:"), "pattern modifiers are newer than node's engine"),
    # node's engine predates repeated group names in separate alternatives (2025 edition).
    (re.compile(r"\(\?<(\w+)>[^()]*\)\|\(\?<\1>"), "duplicate named groups are newer than node's engine"),
    # node is lax: a call as the target of an assignment, update or for-in/of head ('f() = 1',
    # '++f()') is a runtime error there, for old scripts, but an early error of the language.
    (re.compile(r"^\w+\(\) *(=|\+=|\+\+)|^\+\+\w+\(|^for \(\w+\(\) (in|of) ", re.M),
     "a call as an assignment target is only a runtime error in node"),
]


def node_differs(program):
    return any(pattern.search(program) for pattern, _ in NODE_DIFFERS)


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
             "([a.b] = []) => 1;", "({a} = {}, ...a) => 1;", "({ a } = {}) => { 'use strict' };",
             "(a = {x = 1}) => 1;", "({x = 1} = {x = 1}) => 1;", "({ a: x = {b = 1} } = {}) => 1;",
             "function f({ a } = {}, a) {}", "function f({ a } = {}) { let a }", "new async?.b;",
             "new (async(x));", "class A extends {x = 1}.y {}", "class A extends [{x = 1}] {}",
             "class A extends ({x = 1} = {}) {}", "class A extends B({x = 1}) {}", "x = a ? {x = 1} : b;",
             "((a.b)) = 1;", "({a}) = 1;", "([a]) = 1;", "(a.b)++;",
             "for (async in x);", "for await (async of x);", "x = async instanceof B;", "x = async of => 1;",
             "x = async x\n=> 1;", "x = new import.meta;", "x = new import.meta.x();", "x = new import('m');",
             "f() = 1;", "++f();", "f()++;", "for (f() in x);", "[f()] = x;", "for (a => b in c;;);",
             "for (a => (b in c);;);", "for (x of a => b in c);", "for (a ? b : d => e in f;;);",
             "x = 1_000;", "x = 1__0;", "x = 0_1;", "x = 1n;", "x = 1.5n;", "x = 0x1n;", "x = 1e3n;"]
    return texts


class Gen:
    """Random programs from a small grammar: nested expressions, patterns and statements."""

    NAMES = ["a", "b", "x", "await", "yield", "eval", "arguments", "let", "async", "of", "static"]
    FLAGS = ["", "u", "v", "g", "i", "s", "y", "d", "uv"]
    REGEX = ["a", "[a-z]", "(?<n>a)\\k<n>", "\\p{L}", "[\\q{ab}]", "[a--b]", "a{2}", "(", "\\1", "[^\\p{RGI_Emoji}]"]
    BINARY = ["+", "-", "*", "/", "%", "**", "??", "||", "&&", "|", "&", "==", "===", "<", ">>>", "in", "instanceof", ","]

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def pick(self, items):
        return self.rng.choice(items)

    def name(self):
        return self.pick(self.NAMES)

    def expr(self, d):
        r = self.rng.random()
        if d <= 0 or r < 0.25:
            return self.pick([self.name(), "1", "'s'", "`t`", "010", "1n", "this", "null",
                              f"/{self.pick(self.REGEX)}/{self.pick(self.FLAGS)}", "new.target", "import.meta"])
        e = lambda: self.expr(d - 1)
        forms = [
            lambda: f"{e()} {self.pick(self.BINARY)} {e()}",
            lambda: f"{self.pick(['!', '-', 'typeof ', 'delete ', 'await ', 'void ', '...'])}{e()}",
            lambda: f"{e()}{self.pick(['?.x', '?.[b]', '?.()', '.y', '[0]', '(a)', '`t`', '.#p'])}",
            # Updates of names and members only, parenthesized so that no call can follow onto the
            # target: node refuses no call there (see NODE_DIFFERS).
            lambda: self.pick([f"(++{self.name()})", f"({self.name()}--)", f"(++{e()}.z)", f"(({e()}).w++)"]),
            lambda: f"new {e()}{self.pick(['', '()', '(a)'])}",
            lambda: f"({e()})",
            # A default only where it is one (parameters, elements): a default written at the top
            # of a declaration's pattern would make its value a target ('var a = f() = 1').
            lambda: f"({self.pattern(d - 1)}{self.pick(['', ' = ' + e()])}) => "
                    f"{self.pick([e(), '{ ' + self.stmt(d - 1) + ' }'])}",
            lambda: f"async ({self.pattern(d - 1)}) => {e()}",
            lambda: f"{self.name()} => {e()}",
            lambda: f"async {self.name()} => {e()}",
            lambda: f"{self.pick(['function', 'async function', 'function*'])} ({self.pattern(d - 1)}) {{ {self.stmt(d - 1)} }}",
            lambda: f"class {self.pick(['', 'extends ' + e()])} {{ {self.member(d - 1)} }}",
            lambda: "{ " + ", ".join(self.prop(d - 1) for _ in range(self.rng.randint(0, 3))) + " }",
            lambda: "[" + ", ".join(self.pick([e(), "", "..." + e()]) for _ in range(self.rng.randint(0, 3))) + "]",
            lambda: f"{self.pattern(d - 1)} = {e()}",
            lambda: f"{self.name()} {self.pick(['+=', '??=', '**='])} {e()}",
            lambda: f"{e()} ? {e()} : {e()}",
            lambda: f"yield {e()}",
            lambda: f"`a${{{e()}}}b`",
            lambda: f"{e()}`x${{{e()}}}`",
            lambda: f"{e()}(...{e()}, {e()})",
            lambda: f"{e()}?.{self.name()}({e()})?.[{e()}]",
            lambda: f"import({e()})",
            lambda: f"function* () {{ yield {self.pick(['', '*'])} {e()}; {self.stmt(d - 1)} }}",
            lambda: f"async function () {{ await {e()}; {self.stmt(d - 1)} }}",
            lambda: f"{{ m() {{ return super.{self.name()} }}, get [{e()}]() {{}}, set v({self.pattern(d - 1)}) {{}} }}",
            lambda: f"class {{ #m() {{}} static #x = {e()}; t() {{ return #x in this }} }}",
            lambda: f"function () {{ 'use strict'; {self.stmt(d - 1)} }}",
            lambda: f"({self.pattern(d - 1)}) => {{ 'use strict' }}",
            lambda: f"{e()}\n{self.pick(['[0]', '`t`', '++b', '.c', '?.d'])}",
        ]
        return self.pick(forms)()

    def prop(self, d):
        e = lambda: self.expr(d)
        return self.pick([self.name(), f"b: {e()}", f"[{e()}]: {e()}", f"...{e()}", "m() {}",
                          "get x() {}", "set x(v) {}", f"{self.name()} = {e()}", "async *g() {}", "__proto__: 1"])

    def member(self, d):
        e = lambda: self.expr(d)
        return self.pick(["", "constructor() { super() }", "m() { super.m() }", f"x = {e()}", "#p = 1; m() { this.#p }",
                          f"static {{ {self.stmt(d)} }}", "get x() {}", f"[{e()}]() {{}}", "static async *m() {}",
                          f"m({self.pattern(d)}) {{ {self.stmt(d)} }}"])

    def pattern(self, d):
        if d <= 0 or self.rng.random() < 0.3:
            return self.name()
        p = lambda: self.pattern(d - 1)
        e = lambda: self.expr(d - 1)
        forms = [
            lambda: "{ " + ", ".join(self.pick([self.name(), f"b: {p()}", f"c = {e()}", f"[{e()}]: {p()}"])
                                     for _ in range(self.rng.randint(0, 2))) + self.pick(["", ", ...r"]) + " }",
            lambda: "[" + ", ".join(self.pick([p(), "", f"{p()} = {e()}"]) for _ in range(self.rng.randint(0, 2)))
                    + self.pick(["", ", ...r"]) + "]",
            lambda: f"{p()}, {p()}",
        ]
        return self.pick(forms)()

    def stmt(self, d):
        e = lambda: self.expr(d - 1)
        s = lambda: self.stmt(d - 1)
        p = lambda: self.pattern(d - 1)
        if d <= 0:
            return self.pick([f"{self.name()};", ";", "break;", "continue;", "return;", "debugger;"])
        forms = [
            lambda: f"{e()};",
            lambda: f"{self.pick(['let', 'const', 'var'])} {p()} = {e()};",
            lambda: f"if ({e()}) {s()} else {s()}",
            lambda: f"for ({self.pick(['let ', 'const ', 'var ', ''])}{p()} {self.pick(['of', 'in'])} {e()}) {s()}",
            lambda: f"for (;;) {s()}",
            lambda: f"while ({e()}) {s()}",
            lambda: f"{self.name()}: {s()}",
            lambda: f"{{ {s()} {s()} }}",
            lambda: f"try {{ {s()} }} catch ({p()}) {{ {s()} }}",
            lambda: f"function {self.name()}({p()}) {{ {s()} }}",
            lambda: f"class {self.name()} {{ {self.member(d - 1)} }}",
            lambda: f"switch ({e()}) {{ case {e()}: {s()} default: {s()} }}",
            lambda: f"return {e()};",
            lambda: f"with ({e()}) {s()}",
            lambda: f"{self.name()}: for (;;) {{ {self.pick(['break', 'continue'])} {self.name()}; {s()} }}",
            lambda: f"for ({self.pick(['let', 'var', ''])} {p()} = {e()}; {e()}; {e()}) {s()}",
            lambda: f"for ({e()} in {e()};;) {s()}",
            lambda: f"export {self.pick(['', 'default '])}{self.pick(['function f() {}', 'class C {}', 'let q = 1;', '{ a as b };', e() + ';'])}",
            lambda: f"import {self.pick(['x', '{ x as y }', '* as ns', 'x, { y }', '{ default as d }'])} from 'm';",
            lambda: f"'use strict'; {s()}",
            lambda: f"do {s()} while ({e()})",
            lambda: f"throw {e()};",
            lambda: f"if ({e()}) function g() {{}}",
            lambda: f"let\n{p()} = {e()};",
            lambda: f"{self.name()}\n{self.pick(['++', '(a)', '=> 1', '`t`'])}",
        ]
        return self.pick(forms)()


# Statements whose validity depends on where they stand, in each kind of place.
PLACES = ["{}", "function f() {{ {} }}", "function* g() {{ {} }}", "async function h() {{ {} }}",
            "async function* k() {{ {} }}", "x = () => {{ {} }};", "x = async () => {{ {} }};",
            "class C {{ m() {{ {} }} }}", "class C extends B {{ constructor() {{ {} }} }}", "class C {{ static {{ {} }} }}",
            "class C {{ x = () => {{ {} }} }}", "x = {{ m() {{ {} }} }};", "x = {{ *m() {{ {} }} }};",
            "l: for (;;) {{ {} }}", "switch (a) {{ case 1: {} }}", "x = function* () {{ x = () => {{ {} }} }};",
            "class C extends B {{ constructor() {{ x = () => {{ {} }} }} }}", "x = {{ get y() {{ {} }} }};",
            "function f(a = () => {{ {} }}) {{}}", "x = class {{ static m() {{ {} }} }};"]
PLACED = ["yield;", "yield 1;", "x = yield;", "await x;", "x = await;", "var await;", "var yield;", "super();",
         "super.x;", "arguments;", "new.target;", "return;", "break;", "continue;", "break l;", "continue l;",
         "let arguments;", "x = y => yield;", "x = async y => await y;", "x = (y = await 1) => y;",
         "x = (y = yield) => y;", "function* n() { yield* x }", "x = { await };", "x = { yield };",
         "for await (x of y);", "x = function await() {};", "x = function yield() {};", "class await {}",
         "label: x;", "await: x;", "yield: x;", "x = this.#p;", "x = () => super.x;", "x = () => new.target;",
         "x = () => arguments;", "eval = 1;", "let eval;", "x = async function* () { yield await 1 };",
         "x = { async *[yield]() {} };", "x = class { [await 1]() {} };", "x = class { [yield]() {} };",
         "x = class { static [arguments]() {} };", "x = class { y = await; };", "x = class { y = yield; };"]


def context_programs():
    for place, statement in itertools.product(PLACES, PLACED):
        yield place.format(statement)


def grammar_programs():
    grammar = Gen(20261226)
    return [grammar.stmt(grammar.rng.randint(1, 4)) for _ in range(4000)]


GENERATORS = [destructuring_programs, arrow_programs, class_programs, regexp_programs, chain_programs,
              name_programs, strict_programs, context_programs, grammar_programs]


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
        if node_differs(program):
            known += 1
            continue
        mine = ours(program)[0]
        if mine != verdict:
            disagreements.append((program, "ours" if mine else "node"))
    print(f"\n{len(node_verdicts)} programs, {known} in the classes where node differs")
    assert disagreements == [], f"{len(disagreements)} disagreements (who accepts): {disagreements[:30]}"
