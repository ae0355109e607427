"""Deep catalog input on small thread stacks: Fluent sources, compile requests, link units, message
arguments and compiled messages nested up to their bounds and past them, each run in a child
interpreter on its main thread and on threads started with a 256 KiB and a 128 KiB stack. Every run
ends with the result or a Python exception, never a signal; past its bound a walk fails the same way
on every stack, and within it a small stack gives the result or that same failure."""

import json

import pytest

PRELUDE = """
import json
from yelmo_core import _native
i18n = _native.i18n

def nested(depth, inner="$x"):
    return "{ " * depth + inner + " }" * depth

def calls(depth):
    return "{ " + "F(" * depth + "$x" + ")" * depth + " }"

def selects(depth):
    return "{ $x ->\\n  [a] a\\n *[b] " * depth + "{ $x }" + "\\n }" * depth

def request(source, link_units=()):
    return json.dumps({"schema_version": 1, "active_locales": ["en"],
                       "packages": [] if link_units else [{"name": "app", "source_locale": "en"}],
                       "catalogs": [] if source is None else [{"path": "a.ftl", "package": "app", "layer": "l",
                                                                "precedence": 0, "locale": "en", "source": source}],
                       "link_units": [{"artifact_json": unit, "layer": "lib", "precedence": 0} for unit in link_units]})

def message(pattern):
    return request("# @param {str} $x - x\\nm = " + pattern + "\\n")

def chain(length):
    lines = [f"m{i} = {{ m{i + 1} }}" for i in range(length)]
    return "\\n".join(lines + ["# @param {str} $x - x", f"m{length} = end {{ $x }}", ""])

ARGS = '{"x": {"type": "str", "value": "v"}}'
"""

FLUENT_DEPTH = "nested too deeply"
JSON_DEPTH = "recursion limit exceeded"

# name -> (setup making `case()` for depth {d}, depth within the bound, depths past it, the text
# of the failure at the bound)
CASES = {
    "analyze_source placeables": ("case = lambda: i18n.CatalogCompiler().analyze_source('a.ftl', 'm = ' + nested({d}))",
                                  100, (101, 20_000), FLUENT_DEPTH),
    "analyze_source call arguments": ("case = lambda: i18n.CatalogCompiler().analyze_source('a.ftl', 'm = ' + calls({d}))",
                                      99, (100, 20_000), FLUENT_DEPTH),
    "compile placeables": ("case = lambda: i18n.CatalogCompiler().compile(message(nested({d}))).format('en', 'm', ARGS)",
                           99, (101, 20_000), FLUENT_DEPTH),
    "compile selects": ("case = lambda: i18n.CatalogCompiler().compile(message(selects({d}))).format('en', 'm', ARGS)",
                        98, (101, 5_000), FLUENT_DEPTH),
    "compile_link_unit placeables": ("case = lambda: len(i18n.CatalogCompiler().compile_link_unit(message(nested({d}))))",
                                     100, (101,), FLUENT_DEPTH),
    "compile_link_unit selects": ("case = lambda: len(i18n.CatalogCompiler().compile_link_unit(message(selects({d}))))",
                                  98, (101,), FLUENT_DEPTH),
    "compile_link_unit call arguments": ("case = lambda: len(i18n.CatalogCompiler().compile_link_unit(message(calls({d}))))",
                                         99, (100,), FLUENT_DEPTH),
    # Past the bound the chain is "longer than 256 references"; a small stack may refuse earlier,
    # saying so (test_reference_chain_refused_for_want_of_stack): both are the same refusal.
    "compile reference chain": ("case = lambda: i18n.CatalogCompiler().compile(request(chain({d}))).format('en', 'm0', ARGS)",
                                200, (300, 3_000), "reference chain to m"),
    # Unknown members of a parsed catalog are skipped, which reads any JSON value.
    "link unit JSON": ("unit = i18n.CatalogCompiler().compile_link_unit(request('m = x\\n'))\n"
                       "assert unit.endswith('}}}}]}}')  # the parsed catalog, its link catalog, the list, the unit\n"
                       "text = request(None, [unit[:-4] + ', \"extra\": ' + '[' * {d} + ']' * {d} + '}}}}]}}'])\n"
                       "case = lambda: i18n.CatalogCompiler().compile(text)",
                       100, (200, 100_000), JSON_DEPTH),
}


# Runs the setup once, on the main thread, and the case on each stack; prints one JSON line a run.
CASE = """
import json, sys
if not hasattr(sys, "_stack_case"):
    namespace = {{}}
    exec({setup!r}, namespace)
    sys._stack_case = namespace["case"]
try:
    print(json.dumps(["ok", repr(sys._stack_case())[:200]]))
except BaseException as error:
    print(json.dumps([type(error).__name__, getattr(error, "code", None), str(error)[:300]]))
"""


def outcomes(run_on_stacks, setup):
    """{"main", "256 KiB", "128 KiB": ["ok", repr] or [class name, `code` or None, text]}."""
    process = run_on_stacks(CASE.format(setup=PRELUDE + setup))
    assert process.returncode == 0, f"child ended with {process.returncode}: {process.stderr[-2000:]}"
    lines = [json.loads(line) for line in process.stdout.splitlines() if line.startswith("[")]
    assert len(lines) == 3, process.stdout
    return dict(zip(("main", "256 KiB", "128 KiB"), lines))


def kind(outcome, bound_text):
    """An outcome's class, the code of a catalog error, and whether it is the failure at the bound."""
    if outcome[0] == "ok":
        return ("ok",)
    return (outcome[0], outcome[1], bound_text in outcome[2])


@pytest.mark.parametrize("name", CASES)
def test_deep_input_on_small_stacks(run_on_stacks, name):
    setup, within, beyond, bound_text = CASES[name]
    for depth in beyond:
        results = outcomes(run_on_stacks, setup.format(d=depth))
        assert {kind(outcome, bound_text) for outcome in results.values()} == {kind(results["main"], bound_text)}, results
        assert kind(results["main"], bound_text)[-1] is True, results
    failure = kind(results["main"], bound_text)
    results = outcomes(run_on_stacks, setup.format(d=within))
    assert kind(results["main"], bound_text) != failure, results
    for stack, outcome in results.items():
        assert kind(outcome, bound_text) in (kind(results["main"], bound_text), failure), f"{stack}: {outcome}"


# A link unit and a compiled catalog made on the main thread, whose trees nest to the compiler's
# bound, read and resolved on small stacks.
DEEP_ON_MAIN = {
    "link unit with a deep tree": ("unit = i18n.CatalogCompiler().compile_link_unit(message(nested(99)))\n"
                                   "case = lambda: i18n.CatalogCompiler().compile(request(None, [unit])).format("
                                   "'en', 'm', ARGS)"),
    "format a deep message": ("catalog = i18n.CatalogCompiler().compile(message(nested(99)))\n"
                              "case = lambda: catalog.format('en', 'm', ARGS)"),
    "format a deep select": ("catalog = i18n.CatalogCompiler().compile(message(selects(98)))\n"
                             "case = lambda: catalog.resolve_rich_json('en', 'm', ARGS, '[]')"),
    "compile a cached deep parse": ("compiler = i18n.CatalogCompiler()\ntext = message(selects(98))\n"
                                    "compiler.compile(text)\ncase = lambda: compiler.compile(text).revision"),
}


@pytest.mark.parametrize("name", DEEP_ON_MAIN)
def test_trees_made_on_the_main_thread_on_small_stacks(run_on_stacks, name):
    results = outcomes(run_on_stacks, DEEP_ON_MAIN[name])
    assert results["main"][0] == "ok", results
    for stack, outcome in results.items():
        assert outcome[0] in ("ok", "I18nCompileError"), f"{name} on {stack}: {outcome}"


def test_reference_chain_refused_for_want_of_stack(run_on_stacks):
    results = outcomes(run_on_stacks, "case = lambda: i18n.CatalogCompiler().compile(request(chain(200)))")
    assert results["main"][0] == "ok", results
    refused = [outcome for outcome in results.values() if outcome[0] != "ok"]
    assert refused, results  # a 128 KiB stack does not hold 200 references
    for outcome in refused:
        assert outcome[:2] == ["I18nCompileError", "I18N_REFERENCE_DEPTH"], results
        assert outcome[2].startswith("reference chain to m") and outcome[2].endswith(
            " is nested too deeply for this thread's stack"), results
    past = outcomes(run_on_stacks, "case = lambda: i18n.CatalogCompiler().compile(request(chain(300)))")
    assert past["main"][2] == "reference chain to m256 is longer than 256 references", past
